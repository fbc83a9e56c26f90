// The descriptors of the bundle's plug-ins, in kPlugins order. Linked into
// the bundle's binary and, for tests that drive a plug-in without a host,
// into the test programs.
#pragma once

#include <cstdint>

#include <lv2/core/lv2.h>

namespace vexobit::lv2 {

const LV2_Descriptor* stereoDescriptor() noexcept;
const LV2_Descriptor* monoDescriptor() noexcept;

// Descriptor `index` of the bundle, or null past the last.
const LV2_Descriptor* descriptorAt(std::uint32_t index) noexcept;

}  // namespace vexobit::lv2
