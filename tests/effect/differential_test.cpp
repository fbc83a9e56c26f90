// The shipping signal path against the plain per-frame model, bit for bit,
// over generated cases: many signals, gains, every tick rate, sample rates
// from 8000 to 192000 Hz and far beyond on both sides, odd and empty blocks, in place and not, with the
// parameters changing between blocks. Every case prints its seed, so a
// failure can be replayed alone (VEXOBIT_DIFF_SEED=<seed> runs just that case).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "effect/core/delta_modulator.h"
#include "effect/core/rate_table.h"
#include "effect/core/plain_model.h"
#include "effect/core/vector_path.h"

namespace vexobit::test {
namespace {

constexpr int kCases = 3000;
constexpr std::uint64_t kBaseSeed = 0x5eed'0f'de17a0ULL;
// Written past the end of every output buffer; must survive each block.
constexpr std::uint32_t kCanaryBits = 0x7fbadbadU;
constexpr int kGuardFrames = 8;

std::uint64_t splitMix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A small generator whose output depends only on the seed, on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed) {}
    std::uint64_t next() { return state = splitMix(state); }
    // 0 <= result < n
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    // Uniform in [0, 1), 24 bits.
    float unit() { return static_cast<float>(next() >> 40) * 0x1p-24f; }
    float between(float lo, float hi) { return lo + (hi - lo) * unit(); }

private:
    std::uint64_t state;
};

float fromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

enum class Signal { kNoise, kSine, kConstant, kSilence, kDenormal, kHuge, kSpecials, kCount };

const char* signalName(Signal s) {
    switch (s) {
    case Signal::kNoise: return "noise";
    case Signal::kSine: return "sine";
    case Signal::kConstant: return "constant";
    case Signal::kSilence: return "silence";
    case Signal::kDenormal: return "denormal";
    case Signal::kHuge: return "huge";
    case Signal::kSpecials: return "specials";
    default: return "?";
    }
}

float specialValue(Random& rng) {
    switch (rng.below(7)) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return -std::numeric_limits<float>::quiet_NaN();
    case 2: return fromBits(0x7fc00000U | static_cast<std::uint32_t>(rng.next() & 0x3fffffU));  // NaN payload
    case 3: return std::numeric_limits<float>::infinity();
    case 4: return -std::numeric_limits<float>::infinity();
    case 5: return std::numeric_limits<float>::max();
    default: return -0.0f;
    }
}

// A signal generator that keeps its phase and level across blocks.
struct SignalSource {
    Signal kind = Signal::kNoise;
    float level = 0.5f;
    double phase = 0.0;
    double step = 0.01;
    int specialsPercent = 0;

    void fill(Random& rng, float* out, int frames) {
        for (int i = 0; i < frames; ++i) {
            float x = 0.0f;
            switch (kind) {
            case Signal::kNoise: x = level * rng.between(-1.0f, 1.0f); break;
            case Signal::kSine:
                x = static_cast<float>(level * std::sin(phase));
                phase += step;
                break;
            case Signal::kConstant: x = level; break;
            case Signal::kSilence: x = 0.0f; break;
            case Signal::kDenormal:
                x = fromBits((static_cast<std::uint32_t>(rng.next()) & 0x807fffffU));
                break;
            case Signal::kHuge: x = (rng.chance(50) ? 1.0f : -1.0f) * rng.between(1e30f, 3e38f); break;
            case Signal::kSpecials: x = specialValue(rng); break;
            default: break;
            }
            if (specialsPercent > 0 && rng.chance(specialsPercent)) x = specialValue(rng);
            out[i] = x;
        }
    }

    void pick(Random& rng) {
        kind = static_cast<Signal>(rng.below(static_cast<int>(Signal::kCount)));
        static constexpr float kLevels[] = {0.5f, 1.0f, 2.0f, -2.0f, 2.5f, -3.0f, 0.03f, 0.0f, 1e-3f, 40.0f};
        level = rng.chance(50) ? kLevels[rng.below(10)] : rng.between(-4.0f, 4.0f);
        step = rng.between(0.0001f, 3.0f);
        specialsPercent = rng.chance(10) ? 1 + rng.below(5) : 0;
    }
};

float pickSampleRate(Random& rng) {
    static constexpr float kCommon[] = {8000.0f,  11025.0f, 16000.0f, 22050.0f,  32000.0f,
                                        44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};
    const int roll = rng.below(100);
    if (roll < 3) {
        static constexpr float kUnusable[] = {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                                              std::numeric_limits<float>::infinity()};
        return kUnusable[rng.below(4)];
    }
    if (roll < 8) {
        // Far outside audio use, both ends, and the bounds the path takes them to.
        static constexpr float kExtreme[] = {1.0f, 500.0f, 1000.0f, 4000.0f, 768000.0f, 3072000.0f, 1e7f, 1e38f};
        return kExtreme[rng.below(8)];
    }
    if (roll < 60) return kCommon[rng.below(11)];
    return rng.between(8000.0f, 192000.0f);
}

float pickRateSetting(Random& rng) {
    const int roll = rng.below(100);
    if (roll < 60) {
        // The middle of one table entry's band.
        return (static_cast<float>(rng.below(kRateCount)) + 0.5f) / 31.999f;
    }
    if (roll < 75) {
        static constexpr float kEdges[] = {0.0f, 0.5f, 0.99f, 1.0f, 1.0f / 31.999f, 31.0f / 31.999f};
        return kEdges[rng.below(6)];
    }
    if (roll < 92) return rng.unit();
    static constexpr float kOutside[] = {-0.5f, 1.5f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity()};
    return kOutside[rng.below(6)];
}

float pickGain(Random& rng) {
    const int roll = rng.below(100);
    if (roll < 40) return 1.0f;
    if (roll < 75) return rng.between(-4.0f, 4.0f);
    // Subnormal, tiny and huge gains: products through and around the
    // subnormal range, where the path avoids subnormal arithmetic.
    static constexpr float kOdd[] = {0.0f, -0.0f, 0.5f, 1e30f, 1e-40f, -1.0f,
                                     std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     3e38f, -1e-45f, 0x1p-126f, 1e-30f, 0.7f};
    return kOdd[rng.below(13)];
}

int pickFrames(Random& rng) {
    const int roll = rng.below(100);
    if (roll < 8) return 0;
    if (roll < 10) return -1 - rng.below(5);
    if (roll < 20) return 1;
    if (roll < 35) return 2 + rng.below(6);
    if (roll < 45) {
        static constexpr int kHostSizes[] = {64, 128, 256, 512, 1024, 4096};
        return kHostSizes[rng.below(rng.chance(90) ? 5 : 6)];
    }
    return 1 + 2 * rng.below(500);  // odd sizes up to 999
}

std::string describe(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (0x%08x)", static_cast<double>(v), std::bit_cast<std::uint32_t>(v));
    return text;
}

// Bit for bit, except that all NaNs are alike: which operand's NaN an
// addition or product passes on is up to the compiler's operand order (it
// treats both as commutative), so a NaN's sign and payload carry no meaning.
bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

void expectSameState(const DeltaModulatorState& real, const PlainModel& model) {
    EXPECT_TRUE(sameBits(real.inputSum, model.inputSum))
        << "inputSum " << describe(real.inputSum) << " vs " << describe(model.inputSum);
    EXPECT_TRUE(sameBits(real.tickPhase, model.tickPhase))
        << "tickPhase " << describe(real.tickPhase) << " vs " << describe(model.tickPhase);
    EXPECT_TRUE(sameBits(real.tickPeriod, model.tickPeriod))
        << "tickPeriod " << describe(real.tickPeriod) << " vs " << describe(model.tickPeriod);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(sameBits(real.levelHistory[k], model.levelHistory[k]))
            << "levelHistory[" << k << "] " << describe(real.levelHistory[k]) << " vs "
            << describe(model.levelHistory[k]);
    }
    EXPECT_EQ(real.deltaLevel, model.deltaLevel);
    EXPECT_EQ(real.quietTicks, model.quietTicks);
}

// Compares `frames` outputs and reports the first differing frame only.
void expectSameOutput(const char* what, const float* real, const float* model, int frames) {
    if (frames <= 0) return;
    for (int i = 0; i < frames; ++i) {
        if (!sameBits(real[i], model[i])) {
            ADD_FAILURE() << what << " differs first at frame " << i << ": " << describe(real[i]) << " vs model "
                          << describe(model[i]);
            return;
        }
    }
}

void expectCanaries(const char* what, const std::vector<float>& buffer, int frames) {
    const int start = frames > 0 ? frames : 0;
    for (int i = start; i < start + kGuardFrames; ++i) {
        if (std::bit_cast<std::uint32_t>(buffer[static_cast<std::size_t>(i)]) != kCanaryBits) {
            ADD_FAILURE() << what << " written past the block at frame " << i;
            return;
        }
    }
}

void runCase(std::uint64_t seed) {
    Random rng(seed);
    DeltaModulator real;
    PlainModel model;
    SignalSource source;
    source.pick(rng);
    float sampleRate = pickSampleRate(rng);
    // Long single-signal cases reach the quiet limit and the counter's ends.
    const bool longCase = rng.chance(15);
    const int blocks = longCase ? 2 + rng.below(3) : 1 + rng.below(10);

    for (int block = 0; block < blocks; ++block) {
        if (block > 0 && rng.chance(10)) sampleRate = pickSampleRate(rng);
        if (block == 0 || rng.chance(40)) {
            const float setting = pickRateSetting(rng);
            real.setParameter(DeltaModulator::kRateSetting, setting);
            model.rateSetting = setting;
        }
        if (block == 0 || rng.chance(30)) {
            const float gain = pickGain(rng);
            real.setParameter(DeltaModulator::kInputGain, gain);
            model.inputGain = gain;
        }
        if (block == 0 || rng.chance(30)) {
            const float gain = pickGain(rng);
            real.setParameter(DeltaModulator::kOutputGain, gain);
            model.outputGain = gain;
        }
        if (!longCase && rng.chance(20)) source.pick(rng);
        const int frames = longCase ? 300 + rng.below(1500) : pickFrames(rng);
        const bool inPlace = rng.chance(50);
        SCOPED_TRACE(testing::Message() << "block " << block << ": " << frames << " frames, "
                                        << signalName(source.kind) << ", level " << source.level
                                        << (inPlace ? ", in place" : ", separate") << ", sample rate " << sampleRate
                                        << ", rate setting " << model.rateSetting << ", gains " << model.inputGain
                                        << " / " << model.outputGain);

        const auto size = static_cast<std::size_t>((frames > 0 ? frames : 0) + kGuardFrames);
        std::vector<float> input(size, fromBits(kCanaryBits));
        source.fill(rng, input.data(), frames > 0 ? frames : 0);
        const std::vector<float> original = input;

        std::vector<float> output = inPlace ? input : std::vector<float>(size, fromBits(kCanaryBits));
        const float* in = inPlace ? output.data() : input.data();
        real.process(in, output.data(), frames, sampleRate);

        std::vector<float> want(size, fromBits(kCanaryBits));
        model.process(original.data(), want.data(), frames, sampleRate);

        expectSameOutput("output", output.data(), want.data(), frames);
        expectCanaries("output", output, frames);
        if (!inPlace) {
            EXPECT_EQ(0, std::memcmp(input.data(), original.data(), size * sizeof(float))) << "input changed";
        }
        expectSameState(real.state(), model);
        if (testing::Test::HasFailure()) return;
    }
}

void runAllCases() {
    if (const char* only = std::getenv("VEXOBIT_DIFF_SEED")) {
        const std::uint64_t seed = std::strtoull(only, nullptr, 0);
        SCOPED_TRACE(testing::Message() << "seed 0x" << std::hex << seed);
        runCase(seed);
        return;
    }
    for (int i = 0; i < kCases && !testing::Test::HasFailure(); ++i) {
        const std::uint64_t seed = splitMix(kBaseSeed + static_cast<std::uint64_t>(i));
        SCOPED_TRACE(testing::Message() << "case " << i << ", seed 0x" << std::hex << seed);
        runCase(seed);
    }
}

// The instruction set the processor would get (the widest it has).
TEST(DifferentialTest, MatchesPlainModelBitForBit) { runAllCases(); }

const char* pathName(VectorPath path) {
    switch (path) {
    case VectorPath::kAvx512: return "Avx512";
    case VectorPath::kAvx2: return "Avx2";
    default: return "Baseline";
    }
}

// Every instruction set this build and processor can run, the others as well.
class VectorPathTest : public testing::TestWithParam<VectorPath> {
protected:
    void SetUp() override {
        if (!selectVectorPath(GetParam())) GTEST_SKIP() << "not available on this build or processor";
    }
    void TearDown() override { selectVectorPath(chosen); }

private:
    VectorPath chosen = vectorPath();
};

// One block of random input within +-amplitude through both, compared
// output and state.
void expectSameRandomBlock(DeltaModulator& real, PlainModel& model, Random& rng, int frames, float sampleRate,
                           float amplitude) {
    std::vector<float> input(static_cast<std::size_t>(frames));
    for (float& x : input) x = rng.between(-amplitude, amplitude);
    std::vector<float> output(input.size()), want(input.size());
    real.process(input.data(), output.data(), frames, sampleRate);
    model.process(input.data(), want.data(), frames, sampleRate);
    expectSameOutput("output", output.data(), want.data(), frames);
    expectSameState(real.state(), model);
}

TEST_P(VectorPathTest, MatchesPlainModelBitForBit) {
    ASSERT_EQ(GetParam(), vectorPath());
    runAllCases();
}

// Periods with few bits, where the phase reached lands on the period itself
// every few frames: that frame ticks. Random host rates almost never give one.
TEST_P(VectorPathTest, PhaseReachingThePeriodExactly) {
    static constexpr float kPeriods[] = {1.5f, 1.25f, 1.75f, 1.125f, 1.875f, 0.75f, 2.5f};
    static constexpr int kBlocks[] = {16, 1, 37, 512, 64, 3, 1000};
    for (const int entry : {31, 15, 0}) {
        const double rate = rateTable[static_cast<std::size_t>(entry)];
        for (const float period : kPeriods) {
            // A host rate whose period is exactly this one.
            const auto sampleRate = static_cast<float>(period * rate);
            SCOPED_TRACE(testing::Message() << "entry " << entry << ", period " << period);
            ASSERT_EQ(period, static_cast<float>(sampleRate / rate));
            const float setting = (static_cast<float>(entry) + 0.5f) / 31.999f;
            DeltaModulator real;
            PlainModel model;
            real.setParameter(DeltaModulator::kRateSetting, setting);
            model.rateSetting = setting;
            Random rng(0x7e51 + static_cast<std::uint64_t>(entry));
            for (const int frames : kBlocks) {
                expectSameRandomBlock(real, model, rng, frames, sampleRate, 0.9f);
                if (HasFailure()) return;
            }
        }
    }
}

// A host playing live: blocks of 128 frames or fewer, most of them whole
// groups, through sound, into the quiet hold and out of it again, at
// the usual rates, with the output gain at its default of exactly 1 and not.
// The silence starts at every place within a group, so the hold takes over
// at every tick of one, with the last levels before it still in the history
// of the first group held.
TEST_P(VectorPathTest, ShortBlocksIntoAndOutOfTheQuietHold) {
    static constexpr std::size_t kBlocks[] = {16, 16, 16, 7, 16, 1, 32, 16, 13, 48, 16, 16,
                                              2, 15, 24, 17, 33, 64, 49, 128, 100, 65, 127};
    static constexpr float kSampleRates[] = {44100.0f, 48000.0f};
    static constexpr float kOutputGains[] = {1.0f, 0.5f, -2.0f};
    constexpr int kFrames = 8000;
    constexpr int kSoundAgainAt = 5600;  // 60 ms of silence or more; the hold comes after 20
    for (int silenceAt = 3000; silenceAt < 3016; ++silenceAt) {
        std::vector<float> input(kFrames, 0.0f);
        for (int i = 0; i < kFrames; ++i) {
            const bool sound = i < silenceAt || i >= kSoundAgainAt;
            if (sound) input[static_cast<std::size_t>(i)] = static_cast<float>(0.6 * std::sin(0.013 * i));
        }
        for (const float sampleRate : kSampleRates) {
            for (const float gain : kOutputGains) {
                SCOPED_TRACE(testing::Message() << "silence from frame " << silenceAt << ", sample rate " << sampleRate
                                                << ", output gain " << gain);
                DeltaModulator real;
                PlainModel model;
                real.setParameter(DeltaModulator::kOutputGain, gain);
                model.outputGain = gain;
                std::vector<float> output(input.size()), want(input.size());
                model.process(input.data(), want.data(), kFrames, sampleRate);
                for (std::size_t done = 0, block = 0; done < input.size(); ++block) {
                    const std::size_t n = std::min(kBlocks[block % std::size(kBlocks)], input.size() - done);
                    real.process(input.data() + done, output.data() + done, static_cast<std::int32_t>(n), sampleRate);
                    done += n;
                }
                expectSameOutput("output", output.data(), want.data(), kFrames);
                expectSameState(real.state(), model);
                if (HasFailure()) return;
            }
        }
    }
}

// The rate switched between the entries with a period of one to two frames
// at every block: a phase carried from the longer period may lie beyond the
// shorter one, and the next frames tick until it is back below it.
TEST_P(VectorPathTest, RateSwitchedBetweenTheFastestEntriesEveryBlock) {
    static constexpr int kBlocks[] = {16, 7, 16, 32, 1, 64, 16, 100, 16, 512};
    for (const float sampleRate : {44100.0f, 48000.0f}) {
        for (const int other : {30, 14, 15}) {
            SCOPED_TRACE(testing::Message() << "entries 31 and " << other << ", sample rate " << sampleRate);
            DeltaModulator real;
            PlainModel model;
            Random rng(0xf1 + static_cast<std::uint64_t>(other));
            for (int block = 0; block < 200; ++block) {
                const float setting = rateSettingOfEntry(block % 2 == 0 ? 31 : other);
                real.setParameter(DeltaModulator::kRateSetting, setting);
                model.rateSetting = setting;
                expectSameRandomBlock(real, model, rng, kBlocks[block % std::size(kBlocks)], sampleRate, 0.8f);
                if (HasFailure()) return;
            }
        }
    }
}

// Every tick's input sum a float next to k/64 of the phase it is divided
// by, so the average lands on a step of the target or a rounding away from
// one, with k mostly the step just above the counter's level (or, below 0,
// the level itself), where truncating a quotient worked out another way than
// by the division would turn the counter round. Inputs between ticks are 0,
// so each tick's sum is its own frame's input.
TEST_P(VectorPathTest, AveragesOnTheStepsOfTheTarget) {
    static constexpr int kBlocks[] = {16, 16, 5, 16, 32, 64, 16, 1, 48, 512};
    for (const float sampleRate : {44100.0f, 48000.0f}) {
        for (const int entry : {31, 15}) {
            SCOPED_TRACE(testing::Message() << "entry " << entry << ", sample rate " << sampleRate);
            const float setting = rateSettingOfEntry(entry);
            PlainModel model;
            model.rateSetting = setting;
            model.process(nullptr, nullptr, 0, sampleRate);
            Random rng(0xa5e + static_cast<std::uint64_t>(entry));
            constexpr int kFrames = 4000;
            std::vector<float> input(kFrames), want(kFrames), output(kFrames);
            for (int i = 0; i < kFrames; ++i) {
                const float reached = model.tickPhase + 1.0f;
                float& x = input[static_cast<std::size_t>(i)];
                if (reached >= model.tickPeriod) {
                    const int level = model.deltaLevel;
                    int k = (rng.chance(50) ? 1 : -1) * (1 + rng.below(70));
                    if (rng.chance(70)) k = level >= 0 ? level + 1 : level;
                    x = static_cast<float>(k) * reached / 64.0f;
                    if (rng.chance(20)) x = std::nextafter(x, rng.chance(50) ? 1e9f : -1e9f);
                }
                model.process(&x, &want[static_cast<std::size_t>(i)], 1, sampleRate);
            }
            DeltaModulator real;
            real.setParameter(DeltaModulator::kRateSetting, setting);
            for (int done = 0, block = 0; done < kFrames; ++block) {
                const int n = std::min(kBlocks[block % std::size(kBlocks)], kFrames - done);
                real.process(input.data() + done, output.data() + done, n, sampleRate);
                done += n;
            }
            expectSameOutput("output", output.data(), want.data(), kFrames);
            expectSameState(real.state(), model);
            if (HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, VectorPathTest,
                         testing::Values(VectorPath::kBaseline, VectorPath::kAvx2, VectorPath::kAvx512),
                         [](const testing::TestParamInfo<VectorPath>& info) { return std::string(pathName(info.param)); });

// Products kept off subnormal arithmetic, and plain ones, on every
// instruction set: the same bits.
class SubnormalGuardTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { guardSubnormals(GetParam()); }
    void TearDown() override {
        guardSubnormals(guarded);
        selectVectorPath(path);
    }

private:
    bool guarded = subnormalGuarded();
    VectorPath path = vectorPath();
};

TEST_P(SubnormalGuardTest, MatchesPlainModelBitForBit) {
    ASSERT_EQ(GetParam(), subnormalGuarded());
    for (const VectorPath path : {VectorPath::kBaseline, VectorPath::kAvx2, VectorPath::kAvx512}) {
        if (!selectVectorPath(path)) continue;  // not on this build or processor
        SCOPED_TRACE(pathName(path));
        runAllCases();
    }
}

// A subnormal input gain whose products reach the normal range: below
// 2^-125 they still have the subnormals' steps of 2^-149, above it every
// other step, and a loop that takes them in whole steps must stop where the
// steps widen. Inputs near 1, 2 and 4 times the largest subnormal gain's
// 2^-126 put whole blocks on each side of those edges.
TEST_P(SubnormalGuardTest, SubnormalGainProductsUpToTheWiderSteps) {
    const float gain = std::bit_cast<float>(std::uint32_t{0x007fffff});
    for (const VectorPath path : {VectorPath::kBaseline, VectorPath::kAvx2, VectorPath::kAvx512}) {
        if (!selectVectorPath(path)) continue;
        for (const float around : {1.0f, 2.0f, 4.0f, -2.0f}) {
            SCOPED_TRACE(testing::Message() << pathName(path) << ", inputs around " << around);
            DeltaModulator real;
            PlainModel model;
            real.setParameter(DeltaModulator::kInputGain, gain);
            model.inputGain = gain;
            Random rng(0x5b + static_cast<std::uint64_t>(around * 4.0f + 16.0f));
            std::vector<float> input(2048), output(input.size()), want(input.size());
            for (float& x : input) x = around * rng.between(0.995f, 1.005f);
            // The products reach the output only through the sums, which the
            // state shows between blocks; blocks of 37 end all over groups.
            for (std::size_t done = 0; done < input.size(); done += 37) {
                const auto n = static_cast<std::int32_t>(std::min<std::size_t>(37, input.size() - done));
                real.process(input.data() + done, output.data() + done, n, 44100.0f);
                model.process(input.data() + done, want.data() + done, n, 44100.0f);
                expectSameState(real.state(), model);
                if (HasFailure()) return;
            }
            expectSameOutput("output", output.data(), want.data(), static_cast<int>(input.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Products, SubnormalGuardTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Guarded") : std::string("Plain");
                         });

// Every table entry at every common host rate, through the quiet limit and
// both ends of the counter, so no entry is left to chance.
TEST(DifferentialTest, EveryTickRateAtEveryHostRate) {
    static constexpr float kHostRates[] = {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
    static constexpr float kLevels[] = {0.0f, 0.5f, 2.0f, -2.0f};
    for (int entry = 0; entry < kRateCount && !HasFailure(); ++entry) {
        for (const float sampleRate : kHostRates) {
            for (const float level : kLevels) {
                SCOPED_TRACE(testing::Message() << "entry " << entry << ", sample rate " << sampleRate << ", level "
                                                << level);
                const float setting = (static_cast<float>(entry) + 0.5f) / 31.999f;
                DeltaModulator real;
                PlainModel model;
                real.setParameter(DeltaModulator::kRateSetting, setting);
                model.rateSetting = setting;
                std::vector<float> input(1500, level);
                std::vector<float> output(1500), want(1500);
                // Two blocks: the second starts with the phase carried over.
                real.process(input.data(), output.data(), 701, sampleRate);
                real.process(input.data() + 701, output.data() + 701, 799, sampleRate);
                model.process(input.data(), want.data(), 1500, sampleRate);
                expectSameOutput("output", output.data(), want.data(), 1500);
                expectSameState(real.state(), model);
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace vexobit::test
