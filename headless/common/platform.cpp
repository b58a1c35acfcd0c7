// POSIX and Win32 spellings of the hosts' few operating-system needs.
#include "platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <limits.h>
#include <unistd.h>
#endif

#include <cstdlib>

#include "base/files.h"

namespace qh {

#ifdef _WIN32

// An empty result stands for an empty `path` and for a null from `fileWideName` alike. The
// converted name is copied into `out` before its buffer is freed here.
std::wstring widePath(const std::string &path) {
    if (path.empty()) return std::wstring();
    wchar_t *wide = fileWideName(path.c_str());
    std::wstring out = wide ? std::wstring(wide) : std::wstring();
    std::free(wide);
    return out;
}

namespace {

std::string utf8(const wchar_t *text, size_t length) {
    // The first call only measures: `length` carries no terminator, so `n` counts text bytes
    // alone, 2 for a single U+00E9. A failure gives 0 and so an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, (int)length, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, (int)length, out.data(), n, nullptr, nullptr);
    return out;
}

bool isConsole(DWORD which) {
    DWORD mode = 0;
    // The query succeeds only on a console handle; the mode itself is not used.
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

std::string executablePath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), (DWORD)buf.size());
        if (n == 0) return std::string();
        // A full buffer means the name was cut short, so only a smaller count is accepted;
        // otherwise 260 characters become 520 and the call is repeated.
        if (n < buf.size()) return utf8(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

// A file, a pipe or the NUL device is not a console even where the runtime's isatty says so.
bool stdinIsTerminal() { return isConsole(STD_INPUT_HANDLE); }
bool stderrIsTerminal() { return isConsole(STD_ERROR_HANDLE); }

// Windows would read a narrow string in the ANSI code page, hence the wide form.
std::filesystem::path nativePath(const std::string &path) { return std::filesystem::path(widePath(path)); }

#else

std::string executablePath() {
    char buf[PATH_MAX];
    long n = gFileOperations.readLink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0) return std::string();
    // The link's text has no terminator, so its length comes from `n`.
    return std::string(buf, size_t(n));
}

bool stdinIsTerminal() { return isatty(STDIN_FILENO); }
bool stderrIsTerminal() { return isatty(STDERR_FILENO); }

std::filesystem::path nativePath(const std::string &path) { return std::filesystem::path(path); }

#endif

}  // namespace qh
