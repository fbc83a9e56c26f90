// Host rates below the channel's tick rate: a frame then holds several
// ticks, and the channel must still sound as it does above the tick rate,
// keep its phase within one period, and leave nothing behind that spoils a
// later, higher host rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "effect/core/delta_modulator.h"
#include "effect/core/rate_table.h"

namespace {

using vexobit::DeltaModulator;
using vexobit::kRateCount;
using vexobit::rateTable;

constexpr float kLowHostRates[] = {8000.0f, 11025.0f, 22050.0f, 32000.0f};

float settingFor(int entry) { return vexobit::rateSettingOfEntry(entry); }

// Runs `input` in blocks of `blockSize`, checking after every block that the
// phase lies in [0, period). Answers outputs[0].
std::vector<float> run(DeltaModulator& dm, const std::vector<float>& input, float sampleRate, int blockSize = 512) {
    std::vector<float> out0(input.size());
    for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(blockSize)) {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(blockSize), input.size() - at));
        dm.process(input.data() + at, out0.data() + at, n, sampleRate);
        const auto& s = dm.state();
        EXPECT_GE(s.tickPhase, 0.0f) << "after frame " << at + static_cast<std::size_t>(n);
        EXPECT_LT(s.tickPhase, s.tickPeriod) << "after frame " << at + static_cast<std::size_t>(n);
    }
    return out0;
}

std::vector<float> sine(float hertz, float level, float sampleRate, std::size_t frames) {
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        x[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(i) / sampleRate));
    }
    return x;
}

double mean(const std::vector<float>& x, std::size_t from) {
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i) sum += x[i];
    return sum / static_cast<double>(x.size() - from);
}

double rms(const std::vector<float>& x, std::size_t from) {
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

double decibels(double ratio) { return 20.0 * std::log10(ratio); }

// Mean output level of a constant 0.5 over the second half of a second.
double settledLevel(float sampleRate, int entry) {
    DeltaModulator dm;
    dm.setParameter(DeltaModulator::kRateSetting, settingFor(entry));
    const auto frames = static_cast<std::size_t>(sampleRate);
    return mean(run(dm, std::vector<float>(frames, 0.5f), sampleRate), frames / 2);
}

TEST(BelowTickRate, ConstantHalfKeepsItsLevelAtEveryFasterTickRate) {
    for (const float sampleRate : kLowHostRates) {
        for (int entry = 0; entry < kRateCount; ++entry) {
            if (rateTable[static_cast<std::size_t>(entry)] <= sampleRate) continue;
            SCOPED_TRACE(testing::Message() << sampleRate << " Hz, entry " << entry);
            const double level = settledLevel(sampleRate, entry);
            EXPECT_GE(level, 0.25);
            EXPECT_LE(level, 0.6);
        }
    }
}

// Across a period of one frame the level changes no more than it does
// between neighbouring host rates on either side.
TEST(BelowTickRate, LevelMeetsTheLevelJustAboveOneFramePerTick) {
    for (const int entry : {15, 24, 31}) {
        const auto tickRate = static_cast<float>(rateTable[static_cast<std::size_t>(entry)]);
        SCOPED_TRACE(testing::Message() << "entry " << entry);
        const double below = settledLevel(tickRate * 0.995f, entry);
        const double above = settledLevel(tickRate * 1.005f, entry);
        const double further = settledLevel(tickRate * 1.02f, entry);
        EXPECT_NEAR(below, above, 0.05);
        EXPECT_NEAR(above, further, 0.05);
    }
}

TEST(BelowTickRate, SineKeepsItsLoudness) {
    // The default and the fastest PAL rate; slower ones slew-limit a 200 Hz
    // sine at 0.7 whatever the host rate.
    for (const float sampleRate : kLowHostRates) {
        for (const int entry : {31, 15}) {
            SCOPED_TRACE(testing::Message() << sampleRate << " Hz, entry " << entry);
            DeltaModulator dm;
            dm.setParameter(DeltaModulator::kRateSetting, settingFor(entry));
            const auto input = sine(200.0f, 0.7f, sampleRate, static_cast<std::size_t>(sampleRate));
            const auto out = run(dm, input, sampleRate);
            const double gain = decibels(rms(out, input.size() / 4) / rms(input, input.size() / 4));
            EXPECT_GE(gain, -6.0);
            EXPECT_LE(gain, 3.0);
        }
    }
}

TEST(BelowTickRate, SilenceAfterSoundEndsInExactZero) {
    for (const float sampleRate : kLowHostRates) {
        SCOPED_TRACE(sampleRate);
        DeltaModulator dm;
        const auto frames = static_cast<std::size_t>(sampleRate / 2);
        auto input = sine(200.0f, 0.7f, sampleRate, frames);
        input.resize(2 * frames, 0.0f);
        const auto out = run(dm, input, sampleRate, 100);
        EXPECT_NE(rms(std::vector<float>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(frames)), 0), 0.0);
        // 20 ms of quiet ticks and three more; 50 ms is plenty.
        for (std::size_t i = frames + frames / 10; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
    }
}

// Whatever the input and however the rate jumps, the phase ends every block
// within one period.
TEST(BelowTickRate, PhaseStaysWithinOnePeriod) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> hostile = {0.5f, nan, inf, -inf, 3e38f, -3e38f, 1e-40f, 0.0f, -0.0f, 1.0f};
    DeltaModulator dm;
    std::vector<float> input(4000);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = hostile[i % hostile.size()];
    // Slow and fast tick rates and host rates in turn: a long carried phase
    // meets a period shorter than a frame.
    for (int round = 0; round < 3; ++round) {
        for (const float setting : {0.0f, 1.0f, 0.3f, 0.99f}) {
            for (const float sampleRate : {192000.0f, 8000.0f, 44100.0f, 22050.0f}) {
                SCOPED_TRACE(testing::Message() << setting << " at " << sampleRate << " Hz");
                dm.setParameter(DeltaModulator::kRateSetting, setting);
                const auto out = run(dm, input, sampleRate, 333);
                for (const float y : out) ASSERT_TRUE(std::isfinite(y));
            }
        }
    }
}

// An hour at 22.05 kHz, then the host switches to 44.1 kHz: the instance plays
// at once as a fresh one does.
TEST(BelowTickRate, LongRunAtALowRateLeavesNothingBehind) {
    DeltaModulator dm;
    const auto hourBlock = sine(200.0f, 0.7f, 22050.0f, 22050);
    std::vector<float> out0(hourBlock.size());
    for (int second = 0; second < 3600; ++second) {
        dm.process(hourBlock.data(), out0.data(), static_cast<std::int32_t>(hourBlock.size()), 22050.0f);
    }
    EXPECT_LT(dm.state().tickPhase, dm.state().tickPeriod);

    const auto input = sine(200.0f, 0.7f, 44100.0f, 4410);
    DeltaModulator fresh;
    const auto settled = run(dm, input, 44100.0f);
    const auto reference = run(fresh, input, 44100.0f);
    // From the first 20 ms on, loud as a fresh instance.
    EXPECT_NEAR(decibels(rms(settled, 882) / rms(reference, 882)), 0.0, 0.5);
}

// Host rates far outside audio use are taken as the nearest rate the path is
// built for: it never stalls, and a real rate afterwards plays at once.
TEST(BelowTickRate, AbsurdHostRatesAreBoundedAndLeaveNothingBehind) {
    struct Case {
        float absurd;
        float boundary;
    };
    for (const Case c : {Case{1e38f, 3072000.0f}, Case{1e9f, 3072000.0f}, Case{1.0f, 1000.0f}, Case{1e-30f, 1000.0f}}) {
        SCOPED_TRACE(c.absurd);
        DeltaModulator dm;
        DeltaModulator bound;
        const std::vector<float> input(50000, 0.5f);
        std::vector<float> got(input.size()), want(input.size());
        dm.process(input.data(), got.data(), 50000, c.absurd);
        bound.process(input.data(), want.data(), 50000, c.boundary);
        EXPECT_EQ(dm.state().tickPeriod, bound.state().tickPeriod);
        EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(float)));

        // A bounded phase: at 44.1 kHz the ticks resume within 20 ms.
        const auto tone = sine(200.0f, 0.7f, 44100.0f, 8820);
        const auto out = run(dm, tone, 44100.0f);
        DeltaModulator fresh;
        const auto reference = run(fresh, tone, 44100.0f);
        EXPECT_NEAR(decibels(rms(out, 4410) / rms(reference, 4410)), 0.0, 1.0);
    }
}

}  // namespace
