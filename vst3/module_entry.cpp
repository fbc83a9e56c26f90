// The module's exported entry points. Linked into the module itself: an
// entry point in a static library would be dropped by the linker.
#include "vst3/factory.h"

using vexobit::vst3::IPluginFactory;

VST3_EXPORT IPluginFactory* VST3_CALL GetPluginFactory() { return vexobit::vst3::acquireFactory(); }

// The module keeps no global state beyond its factory, so loading and
// unloading have nothing to set up or tear down.
#if defined(_WIN32)
VST3_EXPORT bool InitDll() { return true; }
VST3_EXPORT bool ExitDll() { return true; }
#else
VST3_EXPORT bool ModuleEntry(void* /*sharedLibraryHandle*/) { return true; }
VST3_EXPORT bool ModuleExit() { return true; }
#endif
