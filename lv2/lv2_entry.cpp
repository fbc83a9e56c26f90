// The bundle binary's one exported symbol.
#include <lv2/core/lv2.h>

#include "lv2/descriptors.h"

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return vexobit::lv2::descriptorAt(index); }
