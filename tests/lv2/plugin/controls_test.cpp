// How the LV2 controls map onto the core's parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effect/core/rate_table.h"
#include "effect/core/rate_text.h"
#include "lv2/controls.h"

namespace vexobit::lv2 {
namespace {

// The README's table of rate settings for VST 2.4 users rounds these
// values; each one must land inside its entry's slice, not on an edge.
TEST(Lv2Controls, EveryRateEntryMapsToTheSettingThatSelectsIt) {
    for (int entry = 0; entry < kRateCount; ++entry) {
        SCOPED_TRACE(rateText(entry).data());
        const float setting = coreValueOf(DeltaModulator::kRateSetting, static_cast<float>(entry));
        EXPECT_EQ(setting, (static_cast<float>(entry) + 0.5f) / 32.0f);
        EXPECT_EQ(selectRateEntry(setting), entry);
        // Rounded to three decimals, as the README prints it, it still selects the entry.
        EXPECT_EQ(selectRateEntry(std::round(setting * 1000.0f) / 1000.0f), entry);
    }
}

TEST(Lv2Controls, GainEndsAreExact) {
    EXPECT_EQ(coreValueOf(DeltaModulator::kInputGain, kMinDecibels), 0.0f);
    EXPECT_EQ(coreValueOf(DeltaModulator::kOutputGain, kMinDecibels), 0.0f);
    EXPECT_EQ(coreValueOf(DeltaModulator::kInputGain, 0.0f), 1.0f);
    EXPECT_EQ(coreValueOf(DeltaModulator::kOutputGain, 0.0f), 1.0f);
    EXPECT_NEAR(coreValueOf(DeltaModulator::kInputGain, kMaxDecibels), 15.8489f, 1e-3f);
    // Just above silence is small but not zero.
    EXPECT_GT(coreValueOf(DeltaModulator::kInputGain, std::nextafter(kMinDecibels, 0.0f)), 0.0f);
}

TEST(Lv2Controls, ValuesOutsideTheRangeAreClampedAndNanIsTheDefault) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        int index;
        float raw;
        float clamped;
    };
    const Case cases[] = {
        {DeltaModulator::kInputGain, kNan, 0.0f},
        {DeltaModulator::kInputGain, -kInf, -90.0f},
        {DeltaModulator::kInputGain, -1000.0f, -90.0f},
        {DeltaModulator::kInputGain, 24.5f, 24.0f},
        {DeltaModulator::kInputGain, kInf, 24.0f},
        {DeltaModulator::kInputGain, -6.5f, -6.5f},
        {DeltaModulator::kOutputGain, kNan, 0.0f},
        {DeltaModulator::kOutputGain, -90.5f, -90.0f},
        {DeltaModulator::kOutputGain, 1e30f, 24.0f},
        {DeltaModulator::kRateSetting, kNan, 31.0f},
        {DeltaModulator::kRateSetting, -kInf, 0.0f},
        {DeltaModulator::kRateSetting, -0.4f, 0.0f},
        {DeltaModulator::kRateSetting, 2.4f, 2.0f},
        {DeltaModulator::kRateSetting, 2.5f, 3.0f},
        {DeltaModulator::kRateSetting, 30.6f, 31.0f},
        {DeltaModulator::kRateSetting, 32.0f, 31.0f},
        {DeltaModulator::kRateSetting, kInf, 31.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << kControls[static_cast<std::size_t>(c.index)].symbol << " = " << c.raw);
        EXPECT_EQ(clampControl(c.index, c.raw), c.clamped);
    }
}

}  // namespace
}  // namespace vexobit::lv2
