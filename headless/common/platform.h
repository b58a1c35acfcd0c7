// The few things the hosts need from the operating system that POSIX and Windows spell
// differently: where the running program is, whether a stream is a terminal, and file names
// for the calls outside the file table.  The file operations themselves (creating, syncing,
// replacing, checking for regular files) are the table's, in base/files.h.  Everything else in the hosts is standard C++.
#pragma once

#include <filesystem>
#include <string>

namespace qh {

// The characters that end a folder name in a path the hosts are given: '/' everywhere, and '\\'
// too on Windows.
#ifdef _WIN32
inline constexpr const char *kPathSeparators = "/\\";
#else
inline constexpr const char *kPathSeparators = "/";
#endif

// The file name ending of a plug-in library: ".so" on Linux, ".dll" on Windows.
#ifdef _WIN32
inline constexpr const char *kPluginSuffix = ".dll";
#else
inline constexpr const char *kPluginSuffix = ".so";
#endif

// The full path of the running executable, or "" when the system does not say.
std::string executablePath();

// Whether standard input / standard error is an interactive terminal (a console on Windows).
bool stdinIsTerminal();
bool stderrIsTerminal();

// A UTF-8 name as the standard library's file calls take it (UTF-16 on Windows, converted by
// the file table's own routine).
std::filesystem::path nativePath(const std::string &path);

#ifdef _WIN32
// A UTF-8 name as the wide-character APIs take it.
std::wstring widePath(const std::string &path);
#endif

}  // namespace qh
