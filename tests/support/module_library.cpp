/*
 * Opens a shared library with the platform's loader, keeps the native handle for symbol lookups,
 * and on failure keeps the loader's message instead. Each platform branch defines the same
 * constructor, destructor and symbol().
 */
#include "tests/support/module_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdint>

namespace vexobit::test {

#if defined(_WIN32)

ModuleLibrary::ModuleLibrary(const std::string& path) {
    handle = LoadLibraryA(path.c_str());
    // The error code is turned into text together with the path, so error() names both the cause
    // and the file.
    if (!handle) loadError = "LoadLibrary failed with error " + std::to_string(GetLastError()) + ": " + path;
}

ModuleLibrary::~ModuleLibrary() {
    if (handle) FreeLibrary(static_cast<HMODULE>(handle));
}

void* ModuleLibrary::symbol(const char* name) const {
    if (!handle) return nullptr;
    // FARPROC is a code address of one fixed type; pass it on as a plain
    // address, as dlsym does.
    const FARPROC address = GetProcAddress(static_cast<HMODULE>(handle), name);
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address));
}

#else

ModuleLibrary::ModuleLibrary(const std::string& path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        // dlerror can answer null, in which case the message falls back to naming the path.
        loadError = why ? why : "dlopen failed: " + path;
    }
}

ModuleLibrary::~ModuleLibrary() {
    if (handle) dlclose(handle);
}

// Without a handle, the lookup answers null instead of calling dlsym.
void* ModuleLibrary::symbol(const char* name) const { return handle ? dlsym(handle, name) : nullptr; }

#endif

}  // namespace vexobit::test
