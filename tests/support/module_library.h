// A shared library (a plug-in module of any format) opened by path with the
// platform's own loader, as a host opens it: dlopen on Linux, LoadLibrary on
// Windows. Closed at the end of the scope. Knows nothing of any plug-in
// interface: callers look up the entry points their format defines.
#pragma once

#include <string>
#include <type_traits>

namespace vexobit::test {

class ModuleLibrary {
public:
    // Opens `path` with every symbol bound at once and none made visible to
    // other libraries (RTLD_NOW | RTLD_LOCAL), so a module's names cannot
    // stand in for the host's. A bare file name, without a folder, is looked
    // up along the loader's search path.
    explicit ModuleLibrary(const std::string& path);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    bool loaded() const { return handle != nullptr; }
    // Why opening failed, in the loader's words; empty when it did not.
    const std::string& error() const { return loadError; }
    // The address of the exported symbol `name`, or null when the library
    // has no such export or is not loaded.
    void* symbol(const char* name) const;
    // The exported function `name` as the function pointer type Function,
    // e.g. function<VstPluginMainProc>("VSTPluginMain"); null as symbol().
    template <typename Function>
        requires std::is_function_v<std::remove_pointer_t<Function>>
    Function function(const char* name) const {
        // An exported function's address is a code address; loaders hand
        // it out as a data pointer, which POSIX lets a program convert back.
        return reinterpret_cast<Function>(symbol(name));
    }
    // dlopen's handle or the HMODULE; null when not loaded.
    void* nativeHandle() const { return handle; }

private:
    void* handle = nullptr;
    std::string loadError;
};

}  // namespace vexobit::test
