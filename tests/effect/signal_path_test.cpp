// The delta-modulation signal path at the checkpoints its behaviour defines
// exactly, and its safety with hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "effect/core/delta_modulator.h"
#include "effect/core/rate_table.h"

namespace {

using vexobit::DeltaModulator;

constexpr float kDefaultRate = 44100.0f;

// Runs `input` through the modulator in blocks of `blockSize`; answers outputs[0].
std::vector<float> run(DeltaModulator& dm, const std::vector<float>& input, int blockSize = 512,
                       float sampleRate = kDefaultRate) {
    std::vector<float> out0(input.size());
    for (std::size_t at = 0; at < input.size(); at += blockSize) {
        // The last block takes whatever is left, so a size that does not divide the input still
        // covers every frame exactly once.
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(blockSize, input.size() - at));
        dm.process(input.data() + at, out0.data() + at, n, sampleRate);
    }
    return out0;
}

// Feeds a constant one frame at a time and records the counter after every tick.
std::vector<std::int32_t> countersForConstant(DeltaModulator& dm, float value, int frames,
                                              float sampleRate = kDefaultRate) {
    std::vector<std::int32_t> counters;
    float out0;
    for (int i = 0; i < frames; ++i) {
        const float phaseBefore = dm.state().tickPhase;
        dm.process(&value, &out0, 1, sampleRate);
        // A phase that grew by less than the one frame just fed marks a frame in which a tick
        // fell; only then is the counter recorded, so the vector holds one entry per such frame.
        if (dm.state().tickPhase < phaseBefore + 1.0f) counters.push_back(dm.state().deltaLevel);
    }
    return counters;
}

// Index 0 is the input gain, 1 the rate setting and 2 the output gain, as the later tests set
// them; any other index reads as 0.
TEST(SignalPath, FreshInstanceHasItsDefaults) {
    DeltaModulator dm;
    EXPECT_EQ(dm.getParameter(0), 1.0f);
    EXPECT_EQ(dm.getParameter(1), 0.99f);
    EXPECT_EQ(dm.getParameter(2), 1.0f);
    EXPECT_EQ(dm.getParameter(3), 0.0f);
    EXPECT_EQ(dm.getParameter(-1), 0.0f);
    EXPECT_EQ(dm.state().deltaLevel, 0);
    EXPECT_EQ(dm.state().inputSum, 0.0f);
}

// Values outside 0..1, negative or huge, come back exactly as stored; sets to indices 3 and -1 are
// dropped, so index 3 still reads 0.
TEST(SignalPath, ParametersAreStoredUnchangedAndOtherIndicesIgnored) {
    DeltaModulator dm;
    dm.setParameter(0, 3.5f);
    dm.setParameter(1, -0.25f);
    dm.setParameter(2, 1e9f);
    dm.setParameter(3, 0.5f);
    dm.setParameter(-1, 0.5f);
    EXPECT_EQ(dm.getParameter(0), 3.5f);
    EXPECT_EQ(dm.getParameter(1), -0.25f);
    EXPECT_EQ(dm.getParameter(2), 1e9f);
    EXPECT_EQ(dm.getParameter(3), 0.0f);
}

TEST(SignalPath, DefaultSettingTicksAtTheFastestNtscRate) {
    DeltaModulator dm;
    float in = 0, out0;
    // A block of zero frames writes nothing, yet the tick period is still derived from the host
    // rate.
    dm.process(&in, &out0, 0, kDefaultRate);
    // The default setting 0.99 picks entry 31, as the rate-selection test shows, so the period is
    // 44100 / 33143.9, about 1.33 frames.
    EXPECT_EQ(dm.state().tickPeriod, static_cast<float>(44100.0 / 33143.9));
    EXPECT_GT(dm.state().tickPeriod, 1.0f);
    EXPECT_LT(dm.state().tickPeriod, 2.0f);
}

TEST(SignalPath, SilenceSettlesToExactZero) {
    DeltaModulator dm;
    const auto out = run(dm, std::vector<float>(2000, 0.0f));
    // Before the quiet rule takes over the counter toggles 0, -2, 0, -2.
    EXPECT_NE(out[100], 0.0f);
    // Up to frame 880 the output keeps within plus or minus 2/64, with 1e-3 of slack below, the
    // span of a counter stepping between 0 and -2.
    for (int i = 0; i < 880; ++i) {
        ASSERT_GE(out[i], -2.0f / 64.0f - 1e-3f) << i;
        ASSERT_LE(out[i], 2.0f / 64.0f) << i;
    }
    int firstOfTheZeroTail = 2000;
    while (firstOfTheZeroTail > 0 && out[firstOfTheZeroTail - 1] == 0.0f) --firstOfTheZeroTail;
    EXPECT_GT(firstOfTheZeroTail, 870);
    EXPECT_LE(firstOfTheZeroTail, 890);
}

TEST(SignalPath, SilenceCounterToggles) {
    DeltaModulator dm;
    // 40 frames at about 1.33 frames per tick give about 30 ticks, more than the 20 required, and
    // the first tick already lands on -2.
    const auto counters = countersForConstant(dm, 0.0f, 40);
    ASSERT_GE(counters.size(), 20u);
    for (std::size_t i = 0; i < counters.size(); ++i) EXPECT_EQ(counters[i], i % 2 == 0 ? -2 : 0) << i;
}

TEST(SignalPath, FullScaleInputDrivesTheCounterToItsLimits) {
    struct Case {
        float input;
        std::int32_t limit;
        std::size_t tickReached;  // 1-based
        float output;
    };
    // The counter moves by 2 per tick from 0: 31 ticks reach 62 and 32 ticks reach -64, its two
    // ends; inputs far beyond full scale get there no sooner.
    const Case cases[] = {{2.0f, 62, 31, 62.0f / 64.0f}, {5.0f, 62, 31, 62.0f / 64.0f},
                          {-2.0f, -64, 32, -1.0f}, {-40.0f, -64, 32, -1.0f}};
    for (const auto& c : cases) {
        for (float outputGain : {1.0f, 0.5f}) {
            SCOPED_TRACE(testing::Message() << "input " << c.input << " output gain " << outputGain);
            DeltaModulator dm;
            dm.setParameter(2, outputGain);
            const auto counters = countersForConstant(dm, c.input, 100);
            ASSERT_GT(counters.size(), c.tickReached + 5);
            // The tick before must still be short of the limit, so the limit is first reached
            // exactly at tickReached.
            EXPECT_NE(counters[c.tickReached - 2], c.limit);
            EXPECT_EQ(counters[c.tickReached - 1], c.limit);
            for (std::size_t i = c.tickReached; i < counters.size(); ++i) ASSERT_EQ(counters[i], c.limit);
            // With the counter pinned, 16 more frames on the same instance give exactly limit / 64
            // times the output gain, for example 62/64 x 0.5 = 0.484375.
            const auto out = run(dm, std::vector<float>(16, c.input));
            for (float y : out) EXPECT_EQ(y, c.output * outputGain);
        }
    }
}

TEST(SignalPath, ConstantHalfSettlesBelowItsNominalLevel) {
    struct Case {
        float rateSetting;
        std::int32_t low, high;
    };
    // The average divides by the carried-over phase, so the counter sits
    // below 0.5 x 64 = 32, far below at the fastest rate.
    for (const Case& c : {Case{0.99f, 18, 26}, Case{0.0f, 28, 32}}) {
        SCOPED_TRACE(c.rateSetting);
        DeltaModulator dm;
        dm.setParameter(1, c.rateSetting);
        const auto counters = countersForConstant(dm, 0.5f, 20000);
        // The first 200 ticks are skipped while the counter climbs from 0 in steps of 2; after
        // that it must stay inside the case's band.
        for (std::size_t i = 200; i < counters.size(); ++i) {
            ASSERT_GE(counters[i], c.low) << i;
            ASSERT_LE(counters[i], c.high) << i;
        }
    }
}

TEST(RateSelection, SettingsMapToTableEntries) {
    struct Case {
        float setting;
        int entry;
    };
    // The cases fit the setting times 31.999 rounded down: 0.5 gives 15.9995 and so entry 15, and
    // 1.0 gives 31.999, still entry 31.
    const Case cases[] = {
        {0.0f, 0}, {0.5f, 15}, {0.99f, 31}, {1.0f, 31}, {16.0f / 31.999f, 16}, {9.5f / 31.999f, 9},
        // Outside 0..1 and NaN stay inside the table.
        {-0.5f, 0}, {-1e30f, 0}, {1.5f, 31}, {1e30f, 31},
        {std::numeric_limits<float>::infinity(), 31}, {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(vexobit::selectRateEntry(c.setting), c.entry);
        // The modulator must pick the same entry by itself: after one frame its period equals
        // 44100 over that entry's table rate.
        DeltaModulator dm;
        dm.setParameter(1, c.setting);
        float in = 0, out0;
        dm.process(&in, &out0, 1, kDefaultRate);
        EXPECT_EQ(dm.state().tickPeriod, static_cast<float>(44100.0 / vexobit::rateTable[c.entry]));
    }
}

TEST(TickTarget, SaturatesAndMapsNanToZero) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float average;
        std::int32_t target;
    };
    // The cases fit the average times 64 cut toward zero, so 0.03 gives 1.92 and thus 1; results
    // past the int32 range saturate and NaN gives 0.
    const Case cases[] = {
        {0.0f, 0}, {0.5f, 32}, {-0.5f, -32}, {0.03f, 1}, {-0.03f, -1},
        {1e30f, std::numeric_limits<std::int32_t>::max()}, {-1e30f, std::numeric_limits<std::int32_t>::min()},
        {inf, std::numeric_limits<std::int32_t>::max()}, {-inf, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {33554432.0f, std::numeric_limits<std::int32_t>::max()},  // x 64 = 2^31
        {-33554432.0f, std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.average);
        EXPECT_EQ(vexobit::tickTarget(c.average), c.target);
    }
}

TEST(SignalPath, HugeFiniteInputStillMovesTheCounterTheRightWay) {
    for (float big : {1e30f, 3e38f, -1e30f, -3e38f}) {
        SCOPED_TRACE(big);
        DeltaModulator dm;
        // With an input gain of 10, an input of 3e38 scales past the largest float, and the
        // counter still has to move the right way.
        dm.setParameter(0, 10.0f);
        const auto out = run(dm, std::vector<float>(200, big));
        // Positive input ends at the top of the counter's range, 62, and negative input at the
        // bottom, -64.
        EXPECT_EQ(dm.state().deltaLevel, big > 0 ? 62 : -64);
        for (float y : out) ASSERT_TRUE(std::isfinite(y));
    }
}

TEST(SignalPath, NonFiniteInputRecoversOnceTheInputIsClean) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
        SCOPED_TRACE(bad);
        DeltaModulator dm;
        std::vector<float> input(4000, 0.25f);
        // Frames 100 to 299 carry the bad value; every frame, bad ones included, must stay finite
        // and no larger than 1.1.
        for (int i = 100; i < 300; ++i) input[i] = bad;
        const auto out = run(dm, input);
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out[i])) << i;
            ASSERT_LE(std::fabs(out[i]), 1.1f) << i;
        }
    }
}

TEST(SignalPath, UnusableSampleRateKeepsTheOutputFinite) {
    for (float rate : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(rate);
        DeltaModulator dm;
        std::vector<float> input(1000, 0.5f), out0(1000);
        dm.process(input.data(), out0.data(), 1000, rate);
        // Zero, negative, NaN and infinite rates all leave the period as at 44.1 kHz with the
        // default setting, 44100 / 33143.9.
        EXPECT_EQ(dm.state().tickPeriod, static_cast<float>(44100.0 / 33143.9));
        for (float y : out0) ASSERT_TRUE(std::isfinite(y));
    }
}

TEST(SignalPath, EmptyOrNegativeBlockWritesNothing) {
    for (std::int32_t frames : {0, -1, -512}) {
        SCOPED_TRACE(frames);
        DeltaModulator dm;
        float in[4] = {1, 1, 1, 1}, out0[4] = {7, 7, 7, 7};
        // Zero or negative counts leave the 7s in place, yet the rate is still taken, 96000 /
        // 33143.9 or about 2.9 frames per tick, while phase and sum stay 0.
        dm.process(in, out0, frames, 96000.0f);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out0[i], 7.0f);
        }
        EXPECT_EQ(dm.state().tickPeriod, static_cast<float>(96000.0 / 33143.9));
        EXPECT_EQ(dm.state().tickPhase, 0.0f);
        EXPECT_EQ(dm.state().inputSum, 0.0f);
    }
}

std::vector<float> musicLikeNoise(std::size_t n, unsigned seed) {
    std::vector<float> v(n);
    unsigned x = seed;
    float smooth = 0;
    for (auto& s : v) {
        // A 32-bit linear congruential step that wraps modulo 2^32; the top 24 bits over 2^23,
        // minus 1, fall in [-1, 1), then get smoothed and scaled by 4, often past full scale.
        x = x * 1664525u + 1013904223u;
        smooth = 0.9f * smooth + 0.1f * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
        s = smooth * 4.0f;
    }
    return v;
}

TEST(SignalPath, InPlaceEqualsSeparateBuffersAndBlockSplitsDoNotMatter) {
    const auto input = musicLikeNoise(5000, 7);
    DeltaModulator reference;
    // One block over all 5000 frames is the reference that every split must match bit for bit.
    const auto expected = run(reference, input, 5000);

    for (int blockSize : {1, 3, 64, 511, 4096}) {
        SCOPED_TRACE(blockSize);
        DeltaModulator split;
        const auto out = run(split, input, blockSize);
        EXPECT_EQ(0, std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)));

        DeltaModulator inPlace;
        std::vector<float> buffer = input;
        for (std::size_t at = 0; at < buffer.size(); at += blockSize) {
            const auto n = static_cast<std::int32_t>(std::min<std::size_t>(blockSize, buffer.size() - at));
            // The output overwrites the input in place; the result must still equal the
            // separate-buffer reference.
            inPlace.process(buffer.data() + at, buffer.data() + at, n, kDefaultRate);
        }
        EXPECT_EQ(0, std::memcmp(buffer.data(), expected.data(), buffer.size() * sizeof(float)));
    }
}

// The counter spans -1..62/64; the cubic overshoots a level by at most
// 1/256 where the counter turns at an end of its range.
TEST(SignalPath, OutputIsBoundedByTheCounterRangeAndTheOvershootTimesGain) {
    constexpr float kLowest = -(1.0f + 1.0f / 256.0f);
    constexpr float kHighest = 62.0f / 64.0f + 1.0f / 256.0f;
    const struct {
        const char* name;
        std::vector<float> input;
    } cases[] = {
        {"hot noise", musicLikeNoise(20000, 3)},
        {"constant -1.5", std::vector<float>(20000, -1.5f)},
        {"constant 1.5", std::vector<float>(20000, 1.5f)},
        {"huge square", [] {
             std::vector<float> v(20000);
             // A square of plus or minus 1e30 that flips every 300 frames drives the counter from
             // end to end again and again.
             for (std::size_t i = 0; i < v.size(); ++i) v[i] = (i / 300) % 2 ? 1e30f : -1e30f;
             return v;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeltaModulator dm;
        // An input gain of 8 drives every case hard, and an output gain of 0.5 halves the bounds
        // checked below.
        dm.setParameter(0, 8.0f);
        dm.setParameter(2, 0.5f);
        const auto out = run(dm, c.input);
        const auto [low, high] = std::minmax_element(out.begin(), out.end());
        EXPECT_GE(*low, 0.5f * kLowest);
        EXPECT_LE(*high, 0.5f * kHighest);
        // The output must also span more than 0.3, so a nearly silent output cannot pass the
        // bounds.
        EXPECT_GT(*high - *low, 0.3f);
    }
    // The overshoot is real: a constant -1.5 reaches below the counter's end.
    DeltaModulator dm;
    // At the default gains, the lowest value must go below -1, the counter's end at -64/64.
    const auto out = run(dm, std::vector<float>(5000, -1.5f));
    EXPECT_LT(*std::min_element(out.begin(), out.end()), -1.0f);
}

}  // namespace
