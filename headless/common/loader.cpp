// Loads a plug-in library the way the package does: the exported descriptor, its three
// identification words, the startup result, the server list up to its all-zero record.
// On Linux through dlopen/dlsym, on Windows through LoadLibrary/GetProcAddress.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>

#include "host_core.h"
#include "platform.h"

namespace qh {

namespace {

#ifdef _WIN32
// The system's text for the last error, on one line.
std::string lastErrorText() {
    // The code is fetched before any other call, since a later system call could replace it.
    DWORD code = GetLastError();
    char *text = nullptr;
    // With the allocate flag Windows creates the buffer itself and stores its address in `text`,
    // hence the cast of `&text` and the `LocalFree` below. Inserts are ignored because no
    // arguments are passed for them.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string why = n && text ? std::string(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' '))
        why.pop_back();
    return why;
}

void *openLibrary(const std::string &path, std::string *why) {
    std::wstring wide = widePath(path);
    // No error dialog box for a library that is missing or damaged: the host reports it.
    UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE handle = LoadLibraryW(wide.c_str());
    // The reason is read before the error mode is restored, so that call cannot disturb the last
    // error.
    if (!handle) *why = lastErrorText();
    SetErrorMode(previous);
    return reinterpret_cast<void *>(handle);
}
void *findSymbol(void *handle, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void *openLibrary(const std::string &path, std::string *why) {
    // `RTLD_NOW` resolves every function the library needs here, so a missing one fails the load
    // rather than a later call into the plug-in.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *text = dlerror();
        *why = text ? text : "unknown reason";
    }
    return handle;
}
void *findSymbol(void *handle, const char *name) { return dlsym(handle, name); }
void closeLibrary(void *handle) { dlclose(handle); }
#endif

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// All three fields must be null: a record with only some of them missing does not end the list,
// and `findServer` passes over it if it lacks a name or an `activate`.
bool isEnd(const ServerRecord &s) { return !s.className && !s.serverName && !s.activate; }

// A list longer than this has lost its all-zero end record.
constexpr int kMaxServers = 256;

}  // namespace

// Whatever was loaded before is released first, so after a failure the module is empty, not still
// holding the old library. The members are set only once startup has succeeded.
bool PluginModule::load(const std::string &path, std::string *error) {
    unload();
    std::string cannot;
    void *handle = openLibrary(path, &cannot);
    if (!handle) {
        *error = "cannot open the library (" + cannot + ")";
        return false;
    }
    // Closes the library on each refusal after the open. `shutdown` is not called, even when it
    // was `startup` that failed.
    auto refuse = [&](const std::string &why) {
        closeLibrary(handle);
        *error = why;
        return false;
    };
    auto *d = static_cast<const ModuleDescriptor *>(findSymbol(handle, QDL_DESCRIPTOR_SYMBOL));
    if (!d) return refuse("it exports no " QDL_DESCRIPTOR_SYMBOL);
    if (d->sync != QDL_MODULE_SYNC)
        return refuse("sync word " + hex(d->sync) + ", expected " + hex(QDL_MODULE_SYNC));
    if (d->moduleFormat != QDL_MODULE_FORMAT)
        return refuse("module format " + std::to_string(d->moduleFormat) + ", expected " +
                      std::to_string(QDL_MODULE_FORMAT));
    if (d->machine != QDL_MODULE_MACHINE)
        return refuse("machine word " + hex(d->machine) + ", expected " + hex(QDL_MODULE_MACHINE));
    if (!d->startup) return refuse("the descriptor has no startup function");
    if (!d->servers) return refuse("the descriptor has no server list");
    // At most 255 servers pass: with 255 the end record is found at index 255, while with 256 `n`
    // reaches the limit and the list is refused. `findServer` has no limit of its own and relies
    // on this check.
    int n = 0;
    while (n < kMaxServers && !isEnd(d->servers[n])) ++n;
    if (n == kMaxServers) return refuse("the server list has no all-zero end record");
    int started = d->startup();
    if (started != QDL_STARTUP_OK)
        return refuse("startup returned " + std::to_string(started) + ", expected " +
                      std::to_string(QDL_STARTUP_OK));
    handle_ = handle;
    descriptor_ = d;
    return true;
}

// The record lies in the library's own memory, so the pointer is valid only until `unload`.
const ServerRecord *PluginModule::findServer(const std::string &className) const {
    if (!descriptor_) return nullptr;
    for (const ServerRecord *s = descriptor_->servers; !isEnd(*s); ++s)
        if (s->className && s->activate && className == s->className) return s;
    return nullptr;
}

void PluginModule::unload() {
    if (!handle_) return;
    // Shutdown is the library's own code, so it must run before the library is closed.
    if (descriptor_ && descriptor_->shutdown) descriptor_->shutdown();
    closeLibrary(handle_);
    handle_ = nullptr;
    descriptor_ = nullptr;
}

}  // namespace qh
