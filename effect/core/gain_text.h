// A gain as every format's parameter display shows it: the linear gain in
// decibels, four characters at most ("0.00", "-6.0", "-20.", "-oo").
#pragma once

#include <array>

namespace vexobit {

// Four characters and the terminator.
constexpr int kGainTextBytes = 5;

// Gains of 0 and below read "-oo", NaN "NaN", and ones too loud for the
// digits (infinity) "Huge". Decimals are cut, not rounded.
std::array<char, kGainTextBytes> gainText(float gain) noexcept;

}  // namespace vexobit
