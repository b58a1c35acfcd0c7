// The Layout plug-in's messages and result codes, which every part of it shares: the one
// information line all messages go through, and the outcomes the readers and the writer
// return to the stage that reports them.  Includes nothing of the plug-in.
#pragma once

namespace qpro {

// One information line through the message service of the latest activation.
void showInfo(const char *text);

// Result codes of the plug-in's functions: PRO_OK (0) for success, a named code for each kind
// of failure.  None reaches the host, whose activation always returns 0.
enum ProResult {
    PRO_OK = 0,
    PRO_CANNOT_OPEN,    // a file to read is missing, cannot be read, or is not a regular file
    PRO_MALFORMED,      // a file's contents are refused: a project, or a token or key of a key file
    PRO_NO_MEMORY,      // memory for a table, a block or a record was not there
    PRO_CANNOT_CREATE,  // an output file (its temporary beside the target) cannot be created
    PRO_CANNOT_WRITE,   // writing, flushing or putting an output file in place failed
    PRO_OUT_OF_RANGE,   // a number the scene would hold is not finite: nothing is written
    PRO_REFUSED,        // production stopped before writing, on the settings or the targets
    PRO_NO_PANEL        // the host gave no panel, or refused one of its controls
};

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
