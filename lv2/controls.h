// The three controls every Vexobit LV2 plug-in has, how a host sees them and
// how they map onto the core's parameters. Shared by the plug-ins (which
// apply them once per run) and the generator that writes their TTL, so the
// ranges and labels a host shows are the ones the code clamps to.
#pragma once

#include <array>
#include <cstdint>

#include "effect/core/decibels.h"
#include "effect/core/delta_modulator.h"
#include "effect/core/rate_table.h"

namespace vexobit::lv2 {

// A control port as the TTL declares it. Port indices follow the core's
// parameter indices: 0 input gain, 1 tick rate, 2 output gain.
struct ControlSpec {
    const char* symbol;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    bool decibels;     // units:db, mapped with gainFromDecibels()
    bool enumeration;  // integer index of a rate table entry, with a label per entry
};

// The gain ranges: the lowest value is silence (exactly 0), the highest
// leaves headroom to drive the counter into its slew limit.
constexpr float kMinDecibels = kSilenceDecibels;
constexpr float kMaxDecibels = 24.0f;
constexpr int kDefaultRateEntry = kRateCount - 1;  // NTSC $F, the module's default too

inline constexpr std::array<ControlSpec, DeltaModulator::kNumParameters> kControls = {{
    {"input_gain", "Input gain", kMinDecibels, kMaxDecibels, 0.0f, true, false},
    {"tick_rate", "Tick rate", 0.0f, static_cast<float>(kRateCount - 1), static_cast<float>(kDefaultRateEntry),
     false, true},
    {"output_gain", "Output gain", kMinDecibels, kMaxDecibels, 0.0f, true, false},
}};
static_assert(DeltaModulator::kInputGain == 0 && DeltaModulator::kRateSetting == 1 &&
              DeltaModulator::kOutputGain == 2);

// A control value as a host sent it, into the control's range: NaN gives the
// default, anything else is clamped; the rate index is rounded to the
// nearest entry.
float clampControl(int index, float value) noexcept;

// The core parameter value for a clamped control value: linear gain for the
// gains, rate setting for the tick rate.
float coreValueOf(int index, float clamped) noexcept;

// The three control ports of an instance and what was last made of them:
// a control is clamped and converted (a pow for the gains) only when its
// port's value changes, not on every run.
struct ControlPorts {
    const float* port[DeltaModulator::kNumParameters] = {};
    // The port values the modulators were last set from, as bits; none
    // before the first run.
    std::uint32_t applied[DeltaModulator::kNumParameters] = {};
    bool anyApplied = false;
};

// Reads the control ports (null: the default); where a value changed since
// the last call, clamps it and sets it on every modulator given.
void applyControls(ControlPorts& controls, DeltaModulator* modulators, int count) noexcept;

}  // namespace vexobit::lv2
