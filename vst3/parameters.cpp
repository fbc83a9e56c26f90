#include "vst3/parameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "effect/core/gain_text.h"
#include "effect/core/rate_text.h"
#include "text/number_text.h"
#include "vst3/string128.h"

namespace vexobit::vst3 {

namespace {

bool isGain(ParamID id) { return id == kInputGainId || id == kOutputGainId; }

// Neighbouring float gains differ by about 1e-6 dB; 10^(dB / 20) rounded
// to a float lands within a few of them of the typed value.
constexpr int kMaxNudges = 16;

ParamValue normalizedOfDecibels(double decibels) {
    // "-0.0" is how the display shows anything just below 0 dB.
    if (decibels == 0.0 && std::signbit(decibels)) return std::nextafter(1.0f, 0.0f);
    if (decibels >= 0.0) return 1.0;
    // Every level down to silence: unlike the LV2 controls, whose range
    // ends at -90 dB, a VST3 gain reaches down to 0 in its linear value.
    float gain = static_cast<float>(std::pow(10.0, decibels / 20.0));
    // The display (gainText) cuts the decibels it works out toward zero, so a
    // gain whose decibels come out a hair above the number typed (-2.0999999
    // for "-2.1", shown as "-2.0") would show one step louder than typed:
    // step down to the loudest gain at or below the typed number.
    for (int i = 0; i < kMaxNudges && gain > 0.0f && numbertext::decibelsOf(gain) > decibels; ++i)
        gain = std::nextafter(gain, 0.0f);
    return static_cast<ParamValue>(gain);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// `text` without a trailing unit (any case) and the spaces before it.
std::string_view withoutUnit(std::string_view text, std::string_view unit) {
    if (text.size() >= unit.size() && equalsIgnoringCase(text.substr(text.size() - unit.size()), unit))
        return trimmed(text.substr(0, text.size() - unit.size()));
    return text;
}

std::optional<ParamValue> gainOfText(std::string_view text) {
    text = withoutUnit(trimmed(text), "dB");
    if (equalsIgnoringCase(text, "-oo") || equalsIgnoringCase(text, "-inf")) return 0.0;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double decibels = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), decibels);
    if (error != std::errc{} || end != text.data() + text.size() || std::isnan(decibels)) return std::nullopt;
    return normalizedOfDecibels(decibels);
}

std::optional<ParamValue> rateOfText(std::string_view text) {
    text = withoutUnit(trimmed(text), "Hz");
    for (int entry = 0; entry < kRateCount; ++entry) {
        const auto label = rateText(entry);
        const std::string_view whole(label.data());
        const std::string_view chipAndNumber = whole.substr(0, whole.find(" - "));
        if (equalsIgnoringCase(text, whole) || equalsIgnoringCase(text, chipAndNumber))
            return normalizedOfRateEntry(entry);
    }
    return std::nullopt;
}

}  // namespace

void describeParameter(int index, ParameterInfo& info) noexcept {
    const ParameterSpec& spec = kParameters[static_cast<std::size_t>(index)];
    std::memset(&info, 0, sizeof info);
    info.id = static_cast<ParamID>(index);
    writeString(spec.title, info.title);
    writeString(spec.shortTitle, info.shortTitle);
    writeString(spec.units, info.units);
    info.stepCount = spec.stepCount;
    info.defaultNormalizedValue = spec.defaultNormalized;
    info.unitId = kRootUnitId;
    info.flags = spec.flags;
}

ParamValue clampNormalized(ParamValue value) noexcept {
    if (std::isnan(value)) return value;
    return std::clamp(value, 0.0, 1.0);
}

int rateEntryOf(ParamValue normalized) noexcept {
    const ParamValue scaled = normalized * kRateCount;
    if (!(scaled >= 0.0)) return 0;
    if (scaled >= kRateCount - 1) return kRateCount - 1;
    return static_cast<int>(scaled);
}

ParamValue normalizedOfRateEntry(int entry) noexcept {
    return static_cast<ParamValue>(std::clamp(entry, 0, kRateCount - 1)) / (kRateCount - 1);
}

float coreValueOf(ParamID id, ParamValue normalized) noexcept {
    if (id == kTickRateId) return rateSettingOfEntry(rateEntryOf(normalized));
    return static_cast<float>(normalized);
}

ParamValue plainOf(ParamID id, ParamValue normalized) noexcept {
    if (id == kTickRateId) return rateEntryOf(normalized);
    return normalized;
}

ParamValue normalizedOfPlain(ParamID id, ParamValue plain) noexcept {
    if (id != kTickRateId) return plain;
    if (std::isnan(plain)) return normalizedOfRateEntry(0);
    return normalizedOfRateEntry(static_cast<int>(std::clamp(std::round(plain), 0.0, kRateCount - 1.0)));
}

std::array<char, kValueTextBytes> textOf(ParamID id, ParamValue normalized) noexcept {
    std::array<char, kValueTextBytes> text{};
    if (id == kTickRateId) {
        const auto label = rateText(rateEntryOf(normalized));
        std::memcpy(text.data(), label.data(), label.size());
    } else if (isGain(id)) {
        const auto shown = gainText(static_cast<float>(normalized));
        std::memcpy(text.data(), shown.data(), shown.size());
    }
    return text;
}

std::optional<ParamValue> normalizedOfText(ParamID id, std::string_view text) noexcept {
    if (id == kTickRateId) return rateOfText(text);
    if (isGain(id)) return gainOfText(text);
    return std::nullopt;
}

}  // namespace vexobit::vst3
