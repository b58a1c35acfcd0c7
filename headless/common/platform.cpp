// POSIX and Win32 spellings of the hosts' few operating-system needs.
#include "platform.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <limits.h>
#include <unistd.h>
#endif

#include <cstdio>

namespace qh {

#ifdef _WIN32

std::wstring widePath(const std::string &path) {
    if (path.empty()) return std::wstring();
    UINT page = CP_UTF8;
    int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, path.data(), (int)path.size(), nullptr, 0);
    if (n <= 0) {
        page = CP_ACP;
        n = MultiByteToWideChar(page, 0, path.data(), (int)path.size(), nullptr, 0);
    }
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(page, 0, path.data(), (int)path.size(), wide.data(), n);
    return wide;
}

namespace {

std::string utf8(const wchar_t *text, size_t length) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, (int)length, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, (int)length, out.data(), n, nullptr, nullptr);
    return out;
}

bool isConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

std::string executablePath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), (DWORD)buf.size());
        if (n == 0) return std::string();
        if (n < buf.size()) return utf8(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

// A file, a pipe or the NUL device is not a console even where the runtime's isatty says so.
bool stdinIsTerminal() { return isConsole(STD_INPUT_HANDLE); }
bool stderrIsTerminal() { return isConsole(STD_ERROR_HANDLE); }

std::FILE *openFile(const std::string &path, const char *mode) {
    std::wstring wideMode;
    for (const char *m = mode; *m; ++m) wideMode.push_back(wchar_t(*m));
    return _wfopen(widePath(path).c_str(), wideMode.c_str());
}

std::filesystem::path nativePath(const std::string &path) { return std::filesystem::path(widePath(path)); }

bool replaceFile(const std::string &source, const std::string &target) {
    return MoveFileExW(widePath(source).c_str(), widePath(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool syncFile(std::FILE *file) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) != 0;
}

#else

std::string executablePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, size_t(n));
}

bool stdinIsTerminal() { return isatty(STDIN_FILENO); }
bool stderrIsTerminal() { return isatty(STDERR_FILENO); }

std::FILE *openFile(const std::string &path, const char *mode) { return std::fopen(path.c_str(), mode); }

std::filesystem::path nativePath(const std::string &path) { return std::filesystem::path(path); }

bool replaceFile(const std::string &source, const std::string &target) {
    return std::rename(source.c_str(), target.c_str()) == 0;
}

bool syncFile(std::FILE *file) { return fsync(fileno(file)) == 0; }

#endif

}  // namespace qh
