// The tick rate as musicians read it: chip, rate number and rate in Hz, for
// example "NTSC $F - 33143.90". Every format shows the same text: the VST 2.4
// parameter display, the LV2 scale points and the web page's rate list.
#pragma once

#include <array>

namespace vexobit {

// "NTSC $F - 33143.90": 18 characters and the terminator.
constexpr int kRateTextBytes = 19;

// The text of rate table entry `entry` (0..31; others are clamped into the
// table), NUL-terminated.
std::array<char, kRateTextBytes> rateText(int entry) noexcept;

}  // namespace vexobit
