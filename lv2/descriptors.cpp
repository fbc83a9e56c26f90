/*
 * Maps a descriptor index to the bundle's plug-ins: 0 stereo, 1 mono, null past them.
 */
#include "lv2/descriptors.h"

#include "lv2/plugins.h"

namespace vexobit::lv2 {

const LV2_Descriptor* descriptorAt(std::uint32_t index) noexcept {
    switch (index) {
    case 0: return stereoDescriptor();
    case 1: return monoDescriptor();
    default: return nullptr;
    }
}

}  // namespace vexobit::lv2
