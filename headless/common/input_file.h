// Reading the hosts' own input files: scripts and object files.
#pragma once

#include <string>

namespace qh {

// Reads the whole file `path`, opened for reading only, into `bytes`.  A regular file is read
// to its end, and so is a pipe, so that `--script <(generate-script)` works; a folder or a
// device is refused before it is opened.  On failure returns false with a short reason:
// `kCannotOpen` or `kCannotRead`, which callers put before the file's name as the hosts always
// have ("cannot open rocks.lwo"), or a refusal that follows the name ("is a folder, not a file",
// "is a device, not a file").
bool readInputFile(const std::string &path, std::string &bytes, std::string &error);

inline constexpr const char kCannotOpen[] = "cannot open";
inline constexpr const char kCannotRead[] = "cannot read";

}  // namespace qh
