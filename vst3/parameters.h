// Vexobit's three VST3 parameters: what the host shows of them, how their
// normalized values map onto the core's parameters, and their texts both
// ways. Parameter IDs are the core's parameter indices: 0 input gain,
// 1 tick rate, 2 output gain.
//
// The mapping is chosen so a VST3 setting sounds, bit for bit, like the same
// setting of the VST 2.4 module:
// - Gains: the normalized value is the linear gain, as a VST 2.4 host value
//   is (0 is silence, 1 is 0 dB); the core gets it rounded to a float.
// - Tick rate: a list of the 32 rate table entries (stepCount 31). Entry e
//   is the normalized value e / 31; a value v selects entry
//   min(31, floor(v x 32)), so every entry owns an equal slice of 0..1. The
//   core gets the entry's middle setting, rateSettingOfEntry(e).
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "effect/core/delta_modulator.h"
#include "effect/core/rate_table.h"
#include "vst3/vst3_abi.h"

namespace vexobit::vst3 {

constexpr int kParameterCount = DeltaModulator::kNumParameters;
constexpr ParamID kInputGainId = DeltaModulator::kInputGain;
constexpr ParamID kTickRateId = DeltaModulator::kRateSetting;
constexpr ParamID kOutputGainId = DeltaModulator::kOutputGain;

struct ParameterSpec {
    const char* title;
    const char* shortTitle;
    const char* units;
    int32 stepCount;  // 0: continuous
    ParamValue defaultNormalized;
    int32 flags;  // ParameterFlags
};

constexpr int kDefaultRateEntry = kRateCount - 1;  // NTSC $F, the VST 2.4 module's default too

// In parameter ID order.
inline constexpr std::array<ParameterSpec, kParameterCount> kParameters = {{
    {"Input gain", "In", "dB", 0, 1.0, kCanAutomate},
    {"Tick rate", "Rate", "Hz", kRateCount - 1, static_cast<ParamValue>(kDefaultRateEntry) / (kRateCount - 1),
     kCanAutomate | kIsList},
    {"Output gain", "Out", "dB", 0, 1.0, kCanAutomate},
}};

constexpr bool knownParameter(ParamID id) { return id < static_cast<ParamID>(kParameterCount); }

// The host's view of parameter `index` (0..2).
void describeParameter(int index, ParameterInfo& info) noexcept;

// A normalized value into 0..1; NaN stays NaN for the caller to refuse.
ParamValue clampNormalized(ParamValue value) noexcept;

// The rate table entry a normalized tick-rate value selects, and back.
int rateEntryOf(ParamValue normalized) noexcept;
ParamValue normalizedOfRateEntry(int entry) noexcept;

// What the core's parameter `id` is set to for a normalized value in 0..1:
// the linear gain, or the rate setting of the selected entry.
float coreValueOf(ParamID id, ParamValue normalized) noexcept;

// The plain value a host may show beside the normalized one: the linear gain
// (the VST 2.4 value) for the gains, the entry 0..31 for the tick rate.
// Unknown IDs answer the value unchanged.
ParamValue plainOf(ParamID id, ParamValue normalized) noexcept;
ParamValue normalizedOfPlain(ParamID id, ParamValue plain) noexcept;

// The parameter's value as the other formats show it: the gain in decibels,
// four characters ("0.00", "-6.0", "-20.", "-oo"), or the rate's label
// ("NTSC $F - 33143.90"). NUL-terminated.
constexpr int kValueTextBytes = 32;
std::array<char, kValueTextBytes> textOf(ParamID id, ParamValue normalized) noexcept;

// The normalized value a text stands for, or nothing for a text that is not
// one. Gains: a number of decibels ("-6", "-6.0 dB"), "-oo" or "-inf" for
// silence; values above 0 dB give 0 dB. The gain found is the loudest whose
// display shows no more than the number typed (10^(dB / 20) as a float, a
// few units in the last place lower where the display would otherwise cut
// it to the next step), so a display read back shows the same text. Tick rate: a rate's whole label
// or its chip and number ("NTSC $F"), with or without a trailing "Hz".
std::optional<ParamValue> normalizedOfText(ParamID id, std::string_view text) noexcept;

}  // namespace vexobit::vst3
