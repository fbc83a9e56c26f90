// The module's factory: one class, Vexobit, an audio effect whose component
// is also its processor and controller. The factory lives as long as the
// module; its reference count is kept for hosts that watch it, but the last
// release frees nothing.
#pragma once

#include "vst3/vst3_abi.h"

namespace vexobit::vst3 {

// What the factory tells hosts.
inline constexpr char kVendor[] = "Dorvi";
inline constexpr char kVendorUrl[] = "";
inline constexpr char kVendorEmail[] = "";
inline constexpr char kClassName[] = "Vexobit";
inline constexpr char kSubCategories[] = "Fx|Distortion";
// The project version, as CMake passes it ("0.1.0").
extern const char* const kClassVersion;

// The factory, with a reference added for the caller.
IPluginFactory* acquireFactory() noexcept;

// References the factory holds now: one per acquireFactory or addRef not yet
// released.
uint32 factoryReferences() noexcept;

}  // namespace vexobit::vst3
