// Gains in decibels, for formats whose hosts show controls in dB: the core
// and the VST 2.4 parameters take linear gains. One formula for every
// format, so a setting moved between them gives the same bits.
#pragma once

#include <cmath>

namespace vexobit {

// At or below this a gain control means silence: exactly 0.
constexpr float kSilenceDecibels = -90.0f;

// 10^(dB / 20), worked out in double and rounded once to float; 0 at or below
// kSilenceDecibels. 0 dB gives exactly 1.
inline float gainFromDecibels(float decibels) noexcept {
    if (!(decibels > kSilenceDecibels)) return 0.0f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(decibels) / 20.0));
}

}  // namespace vexobit
