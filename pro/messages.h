// The Layout plug-in's messages and result codes, which every part of it shares: the one
// information line all messages go through, and the outcomes the readers and the writer
// return to the stage that reports them.  Includes nothing of the plug-in.
#pragma once

namespace qpro {

// One information line through the message service of the latest activation.
void showInfo(const char *text);

// Outcome of reading a motion or envelope file.
enum KeyFileStatus {
    KEYFILE_OK = 0,
    KEYFILE_UNREADABLE, // no name, the file is not a regular file that can be read, or it does
                        // not read whole: its header, and every key its key count announces
    KEYFILE_WRONG_TAG   // the first word is not the file's tag ("LWMO" or "LWEN")
};

// The lines the scene writer shows, once for every block that would use the file.
constexpr const char kInvalidMotionFile[] = "Invalid Motion file!";
constexpr const char kInvalidEnvelopeFile[] = "Invalid Envelope file!";
// A number the scene would hold is not finite: the scene is not written.
constexpr const char kSceneValuesOutOfRange[] = "Scene values out of range!";

}  // namespace qpro
