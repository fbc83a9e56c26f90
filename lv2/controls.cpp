/*
 * Turns the host's raw control port values into core parameters: clampControl bounds a value,
 * coreValueOf maps it to a linear gain or a rate setting, and applyControls runs both only for
 * ports whose bits changed, feeding each result to every modulator.
 */
#include "lv2/controls.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vexobit::lv2 {

float clampControl(int index, float value) noexcept {
    const ControlSpec& spec = kControls[static_cast<std::size_t>(index)];
    if (std::isnan(value)) return spec.defaultValue;
    const float clamped = std::clamp(value, spec.minimum, spec.maximum);
    // Halves round up, whatever rounding mode the host left set.
    return spec.enumeration ? std::floor(clamped + 0.5f) : clamped;
}

float coreValueOf(int index, float clamped) noexcept {
    if (kControls[static_cast<std::size_t>(index)].enumeration) return rateSettingOfEntry(static_cast<int>(clamped));
    return gainFromDecibels(clamped);
}

void applyControls(ControlPorts& controls, DeltaModulator* modulators, int count) noexcept {
    for (int index = 0; index < DeltaModulator::kNumParameters; ++index) {
        const float* port = controls.port[index];
        const float raw = port ? *port : kControls[static_cast<std::size_t>(index)].defaultValue;
        const auto bits = std::bit_cast<std::uint32_t>(raw);
        // Zeroed applied bits match 0.0f, so without anyApplied a port at 0 dB would never reach
        // the modulators; comparing bits also lets a repeated NaN count as unchanged.
        if (controls.anyApplied && bits == controls.applied[index]) continue;
        controls.applied[index] = bits;
        const float value = coreValueOf(index, clampControl(index, raw));
        for (int k = 0; k < count; ++k) modulators[k].setParameter(index, value);
    }
    controls.anyApplied = true;
}

}  // namespace vexobit::lv2
