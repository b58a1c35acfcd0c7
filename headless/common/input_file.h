// Reading the hosts' own input files: scripts and object files.
#pragma once

#include <string>

namespace qh {

// Reads the whole file `path`, opened for reading only, into `bytes`.  A regular file is read
// to its end, and so is a pipe, so that `--script <(generate-script)` works; a folder or a
// device is refused before it is opened.  On failure returns false with a short reason that
// follows the file's name in a message: "cannot be read (No such file or directory)",
// "is a folder, not a file", "is a device, not a file".
bool readInputFile(const std::string &path, std::string &bytes, std::string &error);

}  // namespace qh
