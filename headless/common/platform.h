// The few things the hosts need from the operating system that POSIX and Windows spell
// differently: where the running program is, whether a stream is a terminal, and opening and
// replacing files by UTF-8 names.  Everything else in the hosts is standard C++.
#pragma once

#include <cstdio>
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

// fopen by a UTF-8 name (on Windows the name is converted to UTF-16 here; a name that is not
// valid UTF-8 is taken in the system's code page, as the runtime's own fopen would).
std::FILE *openFile(const std::string &path, const char *mode);

// A UTF-8 name as the standard library's file streams take it (UTF-16 on Windows, converted as
// openFile does).
std::filesystem::path nativePath(const std::string &path);

// Replaces `target` by `source` in one step, also when `target` exists (a plain rename fails
// then on Windows); on Windows the move is written through to the disk before it returns.
// False when it fails, with the target unchanged.
bool replaceFile(const std::string &source, const std::string &target);

// Forces what was written to `file` onto the disk (fsync / FlushFileBuffers).
bool syncFile(std::FILE *file);

#ifdef _WIN32
// A UTF-8 name as the wide-character APIs take it.
std::wstring widePath(const std::string &path);
#endif

}  // namespace qh
