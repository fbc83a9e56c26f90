// The sound: bit for bit the core's (and so the VST 2.4 module's) at every
// setting, host rate and block split, in each bus arrangement; and what
// process() does with the buffers hosts really pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "tests/vst3/support/render.h"

namespace vexobit::test::vst3 {
namespace {

// Exact comparison, with no tolerance; -0.0f also counts as zero.
bool allZero(const std::vector<float>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; });
}

// One parameterized sound case: the host rate, the three parameter values and how the render is
// split into blocks.
struct RateCase {
    float sampleRate;
    Setting setting;
    Blocks blocks;
};

// A non-zero blocks.fixed means fixed-size blocks of that length. Zero means random block lengths
// drawn from blocks.seed.
std::string describe(const RateCase& c) {
    return testing::PrintToString(c.sampleRate) + " Hz, input " + testing::PrintToString(c.setting.inputGain) +
           ", entry " + std::to_string(c.setting.rateEntry) + ", output " +
           testing::PrintToString(c.setting.outputGain) +
           (c.blocks.fixed ? ", blocks of " + std::to_string(c.blocks.fixed)
                           : ", random blocks, seed " + std::to_string(c.blocks.seed));
}

// Googletest finds this PrintTo by argument-dependent lookup and uses it to print failing
// parameters, instead of dumping their bytes.
void PrintTo(const RateCase& c, std::ostream* out) { *out << describe(c); }

// There are 11 rates times 5 settings, giving 55 random-split cases with seeds 1 to 55. Two
// fixed-split cases at 44100 Hz follow, with blocks of 1 frame and of 4096 frames, for 57 cases in
// all.
std::vector<RateCase> rateCases() {
    const float rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    // Each Setting gives input gain, rate entry and output gain, in that order, as describe prints
    // them.
    const Setting settings[] = {
        {1.0, 31, 1.0},   // the default: NTSC $F
        {1.0, 0, 1.0},    // PAL $0, the slowest rate, slewing hard
        {0.5, 9, 0.25},   // gains below unity
        {0.7, 16, 0.0},   // silent output
        {0.0, 25, 1.0},   // silent input through the gain
    };
    std::vector<RateCase> cases;
    std::uint32_t seed = 1;
    for (float rate : rates)
        for (const Setting& setting : settings) cases.push_back({rate, setting, {0, seed++}});
    cases.push_back({44100, {1.0, 31, 1.0}, {1, 0}});
    cases.push_back({44100, {1.0, 31, 1.0}, {4096, 0}});
    return cases;
}

class Vst3Sound : public testing::TestWithParam<RateCase> {};

TEST_P(Vst3Sound, StereoEachChannelIsTheCoresOutput) {
    const RateCase& c = GetParam();
    SCOPED_TRACE(describe(c));
    // Half a second of audio, for example 22050 frames at 44100 Hz.
    const int frames = static_cast<int>(c.sampleRate / 2);
    // Seeds 2s+1 and 2s+2 give the two channels different signals. The fixed-split cases have seed
    // 0, so they use signals 1 and 2.
    const Channels inputs = {testSignal(frames, c.blocks.seed * 2 + 1), testSignal(frames, c.blocks.seed * 2 + 2)};
    Instance plugin;
    ASSERT_EQ(plugin.start(c.sampleRate), kResultOk);
    // Each output channel is compared with the core run on its own input alone. This shows that
    // the channels do not affect each other and that block splits change nothing.
    const Channels outputs = render(plugin, inputs, 2, c.setting, c.blocks);
    for (std::size_t channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel == 0 ? "left" : "right");
        // firstDifference answers -1 when the two sample runs match exactly; otherwise the failure
        // shows where the first mismatch is.
        EXPECT_EQ(firstDifference(outputs[channel], coreOutput(inputs[channel], c.setting, c.sampleRate)), -1);
    }
}

// Test names such as rate44100_entry31_in1000_out1000_random7 (gains in
// thousandths).
std::string caseName(const testing::TestParamInfo<RateCase>& info) {
    // Gains are rounded to thousandths, so 0.7 becomes "700" (700.5 truncated). Test names must
    // not contain a dot, and this keeps them readable.
    const RateCase& c = info.param;
    auto thousandths = [](ParamValue gain) { return std::to_string(static_cast<int>(gain * 1000 + 0.5)); };
    return "rate" + std::to_string(static_cast<int>(c.sampleRate)) + "_entry" + std::to_string(c.setting.rateEntry) +
           "_in" + thousandths(c.setting.inputGain) + "_out" + thousandths(c.setting.outputGain) +
           (c.blocks.fixed ? "_blocks" + std::to_string(c.blocks.fixed) : "_random" + std::to_string(c.blocks.seed));
}

// Every case from rateCases() becomes one test, named by caseName.
INSTANTIATE_TEST_SUITE_P(RatesSettingsAndSplits, Vst3Sound, testing::ValuesIn(rateCases()), caseName);

// The VST 2.4 output is rendered in blocks of 512 from a mono input, and gives a left and a right
// channel.
TEST(Vst3Sound, MatchesTheVst24ModuleAtTheSameSettings) {
    struct Case {
        float sampleRate;
        Setting setting;
    };
    const Case cases[] = {
        {44100, {1.0, 31, 1.0}}, {48000, {0.8, 3, 0.9}}, {96000, {1.0, 20, 0.5}}, {22050, {0.35, 31, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe({c.sampleRate, c.setting, {512, 0}}));
        const int frames = static_cast<int>(c.sampleRate / 2);
        const std::vector<float> left = testSignal(frames, 11);
        const std::vector<float> right = testSignal(frames, 12);
        const Vst2Output vst2Left = vst2Output(left, c.setting, c.sampleRate, 512);
        const Vst2Output vst2Right = vst2Output(right, c.setting, c.sampleRate, 512);
        {
            // Mono to stereo is the VST 2.4 module's own layout.
            Instance plugin;
            // With one input channel, both VST3 outputs must match the VST 2.4 module's left and
            // right for the same input.
            ASSERT_EQ(plugin.arrange(kArrangementMono, kArrangementStereo), kResultOk);
            ASSERT_EQ(plugin.start(c.sampleRate), kResultOk);
            const Channels out = render(plugin, {left}, 2, c.setting, {512, 0});
            EXPECT_EQ(firstDifference(out[0], vst2Left.left), -1);
            EXPECT_EQ(firstDifference(out[1], vst2Left.right), -1);
        }
        {
            Instance plugin;
            ASSERT_EQ(plugin.start(c.sampleRate), kResultOk);
            // Stereo in with random blocks, seed 5. Each channel must equal the VST 2.4 left
            // output of its own input, despite the different block split.
            const Channels out = render(plugin, {left, right}, 2, c.setting, {0, 5});
            EXPECT_EQ(firstDifference(out[0], vst2Left.left), -1);
            EXPECT_EQ(firstDifference(out[1], vst2Right.left), -1);
        }
    }
}

// The mono output, and each side of the mono-to-stereo output, must equal the core's output for
// the one input.
TEST(Vst3Sound, MonoToMonoAndMonoToStereo) {
    const float rate = 48000;
    const Setting setting{0.9, 12, 0.8};
    const std::vector<float> input = testSignal(24000, 3);
    const std::vector<float> expected = coreOutput(input, setting, rate);
    {
        Instance plugin;
        ASSERT_EQ(plugin.arrange(kArrangementMono, kArrangementMono), kResultOk);
        ASSERT_EQ(plugin.start(rate), kResultOk);
        const Channels out = render(plugin, {input}, 1, setting, {0, 8});
        EXPECT_EQ(firstDifference(out[0], expected), -1);
    }
    {
        Instance plugin;
        ASSERT_EQ(plugin.arrange(kArrangementMono, kArrangementStereo), kResultOk);
        ASSERT_EQ(plugin.start(rate), kResultOk);
        const Channels out = render(plugin, {input}, 2, setting, {0, 9});
        EXPECT_EQ(firstDifference(out[0], expected), -1);
        EXPECT_EQ(firstDifference(out[1], expected), -1);
    }
}

// The channel count of bus 0 in the given direction. If getBusInfo fails, the test records the
// failure and the zero-initialized info gives 0.
int32 busChannels(Instance& plugin, BusDirection dir) {
    BusInfo info{};
    EXPECT_EQ(plugin.c().getBusInfo(plugin.component, kAudio, dir, 0, &info), kResultOk);
    return info.channelCount;
}

// By default there is one stereo audio bus each way and no event buses. Bus index 1, event buses
// and a null info pointer are refused. An audio bus can be deactivated, but event buses cannot be
// activated.
TEST(Vst3Buses, OneMainAudioBusEachWayFollowingTheArrangement) {
    Instance plugin;
    EXPECT_EQ(plugin.c().getBusCount(plugin.component, kAudio, kInput), 1);
    EXPECT_EQ(plugin.c().getBusCount(plugin.component, kAudio, kOutput), 1);
    EXPECT_EQ(plugin.c().getBusCount(plugin.component, kEvent, kInput), 0);
    EXPECT_EQ(plugin.c().getBusCount(plugin.component, kEvent, kOutput), 0);
    BusInfo info{};
    ASSERT_EQ(plugin.c().getBusInfo(plugin.component, kAudio, kOutput, 0, &info), kResultOk);
    EXPECT_EQ(info.mediaType, kAudio);
    EXPECT_EQ(info.direction, kOutput);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(info.flags, kDefaultActive);
    // Only the first unit of the bus name is checked.
    EXPECT_EQ(info.name[0], u'O');
    EXPECT_EQ(busChannels(plugin, kInput), 2);
    EXPECT_EQ(plugin.c().getBusInfo(plugin.component, kAudio, kInput, 1, &info), kInvalidArgument);
    EXPECT_EQ(plugin.c().getBusInfo(plugin.component, kEvent, kInput, 0, &info), kInvalidArgument);
    EXPECT_EQ(plugin.c().getBusInfo(plugin.component, kAudio, kInput, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(plugin.c().activateBus(plugin.component, kAudio, kInput, 0, 0), kResultOk);
    EXPECT_EQ(plugin.c().activateBus(plugin.component, kEvent, kInput, 0, 1), kInvalidArgument);

    // After mono to stereo, both getBusInfo and getBusArrangement report the new layout.
    ASSERT_EQ(plugin.arrange(kArrangementMono, kArrangementStereo), kResultOk);
    EXPECT_EQ(busChannels(plugin, kInput), 1);
    EXPECT_EQ(busChannels(plugin, kOutput), 2);
    SpeakerArrangement arrangement = 0;
    EXPECT_EQ(plugin.p().getBusArrangement(plugin.processor, kInput, 0, &arrangement), kResultOk);
    EXPECT_EQ(arrangement, kArrangementMono);
    EXPECT_EQ(plugin.p().getBusArrangement(plugin.processor, kOutput, 0, &arrangement), kResultOk);
    EXPECT_EQ(arrangement, kArrangementStereo);
    EXPECT_EQ(plugin.p().getBusArrangement(plugin.processor, kOutput, 1, &arrangement), kInvalidArgument);
}

TEST(Vst3Buses, OtherArrangementsAreRefusedAndChangeNothing) {
    constexpr SpeakerArrangement k51 = 0x3F;
    constexpr SpeakerArrangement kLeftOnly = kSpeakerL;
    struct Case {
        const char* what;
        std::vector<SpeakerArrangement> in;
        std::vector<SpeakerArrangement> out;
    };
    const Case cases[] = {
        {"stereo to mono", {kArrangementStereo}, {kArrangementMono}},
        {"5.1 to 5.1", {k51}, {k51}},
        {"stereo to 5.1", {kArrangementStereo}, {k51}},
        {"a lone left speaker", {kLeftOnly}, {kLeftOnly}},
        {"empty", {kArrangementEmpty}, {kArrangementEmpty}},
        {"no input bus", {}, {kArrangementStereo}},
        {"no output bus", {kArrangementStereo}, {}},
        {"two input buses", {kArrangementStereo, kArrangementStereo}, {kArrangementStereo}},
    };
    // Starting from mono to mono means a refused case that changed the buses anyway would show as
    // a channel count other than 1.
    Instance plugin;
    ASSERT_EQ(plugin.arrange(kArrangementMono, kArrangementMono), kResultOk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = c.in;
        auto out = c.out;
        // The copies give data() pointers to pass. The "no input bus" and "no output bus" cases
        // pass a count of 0.
        EXPECT_EQ(plugin.p().setBusArrangements(plugin.processor, in.data(), static_cast<int32>(in.size()), out.data(),
                                                static_cast<int32>(out.size())),
                  kResultFalse);
        EXPECT_EQ(busChannels(plugin, kInput), 1);
        EXPECT_EQ(busChannels(plugin, kOutput), 1);
    }
    // Not while active, not even an arrangement it takes otherwise.
    ASSERT_EQ(plugin.start(44100), kResultOk);
    EXPECT_EQ(plugin.arrange(kArrangementStereo, kArrangementStereo), kResultFalse);
    EXPECT_EQ(busChannels(plugin, kOutput), 1);
    plugin.stop();
    EXPECT_EQ(plugin.arrange(kArrangementStereo, kArrangementStereo), kResultOk);
    EXPECT_EQ(busChannels(plugin, kOutput), 2);
}

// Only 32-bit samples are accepted. A 64-bit setup is simply declined with kResultFalse, but zero,
// negative, NaN, infinite and huge rates are invalid arguments. The processor reports no latency.
TEST(Vst3Processing, OnlyThirtyTwoBitSamplesAndUsableRates) {
    Instance plugin;
    EXPECT_EQ(plugin.p().canProcessSampleSize(plugin.processor, kSample32), kResultTrue);
    EXPECT_EQ(plugin.p().canProcessSampleSize(plugin.processor, kSample64), kResultFalse);
    ProcessSetup wide{kRealtime, kSample64, 512, 44100};
    EXPECT_EQ(plugin.p().setupProcessing(plugin.processor, &wide), kResultFalse);
    for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(rate);
        ProcessSetup setup{kRealtime, kSample32, 512, rate};
        EXPECT_EQ(plugin.p().setupProcessing(plugin.processor, &setup), kInvalidArgument);
    }
    EXPECT_EQ(plugin.p().setupProcessing(plugin.processor, nullptr), kInvalidArgument);
    EXPECT_EQ(plugin.p().getLatencySamples(plugin.processor), 0u);

    ASSERT_EQ(plugin.start(44100), kResultOk);
    // Zeroed ProcessData. A 64-bit sample size, a negative frame count and a null data pointer are
    // each refused even after start.
    ProcessData data{};
    data.symbolicSampleSize = kSample64;
    EXPECT_EQ(plugin.p().process(plugin.processor, &data), kInvalidArgument);
    data.symbolicSampleSize = kSample32;
    data.numSamples = -1;
    EXPECT_EQ(plugin.p().process(plugin.processor, &data), kInvalidArgument);
    EXPECT_EQ(plugin.p().process(plugin.processor, nullptr), kInvalidArgument);
}

// The same signal through buffers laid out as hosts lay them out gives the
// same output as through separate buffers.
TEST(Vst3Processing, InPlaceAndCrossedBuffersGiveTheSameOutput) {
    // The expected output comes from the core on separate buffers. Each layout makes outputs share
    // memory with inputs, so the plug-in must get the same result when its writes land on inputs
    // it has not yet read.
    const int frames = 3000;
    const Setting setting{1.0, 22, 1.0};
    const std::vector<float> left = testSignal(frames, 21);
    const std::vector<float> right = testSignal(frames, 22);
    const std::vector<float> expectedLeft = coreOutput(left, setting, 44100);
    const std::vector<float> expectedRight = coreOutput(right, setting, 44100);
    enum class Layout { kInPlace, kCrossed, kLeftOutOnRightIn };
    for (Layout layout : {Layout::kInPlace, Layout::kCrossed, Layout::kLeftOutOnRightIn}) {
        SCOPED_TRACE(static_cast<int>(layout));
        Instance plugin;
        ASSERT_EQ(plugin.start(44100), kResultOk);
        std::vector<float> a = left;
        std::vector<float> b = right;
        std::vector<float> spare(frames, 0.0f);
        // Every parameter is set at sample offset 0 through the parameter changes, so the whole
        // block uses the setting. The rate entry is sent as its normalized value.
        ParameterChanges changes;
        changes.add({0, 0, setting.inputGain});
        changes.add({1, 0, normalizedOfEntry(setting.rateEntry)});
        changes.add({2, 0, setting.outputGain});
        switch (layout) {
        case Layout::kInPlace:
            ASSERT_EQ(plugin.process({a.data(), b.data()}, {a.data(), b.data()}, frames, &changes), kResultOk);
            EXPECT_EQ(firstDifference(a, expectedLeft), -1);
            EXPECT_EQ(firstDifference(b, expectedRight), -1);
            break;
        case Layout::kCrossed:
            // Left out over the right input and right out over the left input.
            ASSERT_EQ(plugin.process({a.data(), b.data()}, {b.data(), a.data()}, frames, &changes), kResultOk);
            EXPECT_EQ(firstDifference(b, expectedLeft), -1);
            EXPECT_EQ(firstDifference(a, expectedRight), -1);
            break;
        case Layout::kLeftOutOnRightIn:
            ASSERT_EQ(plugin.process({a.data(), b.data()}, {b.data(), spare.data()}, frames, &changes), kResultOk);
            EXPECT_EQ(firstDifference(b, expectedLeft), -1);
            EXPECT_EQ(firstDifference(spare, expectedRight), -1);
            break;
        }
    }
}

// Setting{} takes its defaults from the struct's member initializers, and coreOutput is run with
// the same defaults.
TEST(Vst3Processing, MissingBuffersAreHandled) {
    const int frames = 2048;
    const Setting setting{};
    const std::vector<float> signal = testSignal(frames, 31);
    const std::vector<float> silence(frames, 0.0f);
    {
        SCOPED_TRACE("no input bus: the input is silence");
        Instance plugin;
        ASSERT_EQ(plugin.start(44100), kResultOk);
        // The outputs start at 9.0, so any sample the plug-in fails to write would show up in the
        // comparison.
        std::vector<float> l(frames, 9.0f), r(frames, 9.0f);
        ASSERT_EQ(plugin.process({}, {l.data(), r.data()}, frames), kResultOk);
        EXPECT_EQ(firstDifference(l, coreOutput(silence, setting, 44100)), -1);
        EXPECT_EQ(firstDifference(r, coreOutput(silence, setting, 44100)), -1);
    }
    {
        SCOPED_TRACE("a null input channel: that channel's input is silence");
        Instance plugin;
        ASSERT_EQ(plugin.start(44100), kResultOk);
        std::vector<float> l(frames), r(frames);
        ASSERT_EQ(plugin.process({signal.data(), nullptr}, {l.data(), r.data()}, frames), kResultOk);
        EXPECT_EQ(firstDifference(l, coreOutput(signal, setting, 44100)), -1);
        EXPECT_EQ(firstDifference(r, coreOutput(silence, setting, 44100)), -1);
    }
    {
        SCOPED_TRACE("a null output channel is skipped");
        Instance plugin;
        ASSERT_EQ(plugin.start(44100), kResultOk);
        std::vector<float> r(frames);
        ASSERT_EQ(plugin.process({signal.data(), signal.data()}, {nullptr, r.data()}, frames), kResultOk);
        EXPECT_EQ(firstDifference(r, coreOutput(signal, setting, 44100)), -1);
    }
    {
        SCOPED_TRACE("no output bus, and 0 frames with no buses at all");
        Instance plugin;
        ASSERT_EQ(plugin.start(44100), kResultOk);
        EXPECT_EQ(plugin.process({signal.data(), signal.data()}, {}, frames), kResultOk);
        EXPECT_EQ(plugin.process({}, {}, 0), kResultOk);
        // A bus whose channel pointers are all null, with a non-zero frame count, must still
        // process without error.
        float* none[2] = {nullptr, nullptr};
        EXPECT_EQ(plugin.process({nullptr, nullptr}, {none[0], none[1]}, frames), kResultOk);
        // The bus counts say 1 while the input and output arrays are null; process must still
        // answer kResultOk.
        ProcessData data{};
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;  // buses counted, arrays missing
        EXPECT_EQ(plugin.p().process(plugin.processor, &data), kResultOk);
    }
}

// Bit 0 of the output silence flags stands for the left channel and bit 1 for the right. Left gets
// the loud signal and right gets zeros, so only the right may become silent. Within the 20 blocks
// of 512 frames, about 232 ms at 44100 Hz, it must reach exact zero at least once.
TEST(Vst3Processing, SilenceFlagsMarkChannelsThatAreExactlyZero) {
    Instance plugin;
    ASSERT_EQ(plugin.start(44100), kResultOk);
    const int block = 512;
    const std::vector<float> loud = testSignal(block, 41);
    const std::vector<float> quiet(block, 0.0f);
    std::vector<float> l(block), r(block);
    uint64 flags = 0;
    ASSERT_EQ(plugin.process({loud.data(), quiet.data()}, {l.data(), r.data()}, block, nullptr, &flags), kResultOk);
    EXPECT_EQ(flags & 1, 0u);
    // A fresh channel fed silence toggles quietly before the quiet rule
    // holds it at exactly zero; the flag follows the samples.
    bool sawSilentRight = false;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(plugin.process({loud.data(), quiet.data()}, {l.data(), r.data()}, block, nullptr, &flags),
                  kResultOk);
        EXPECT_EQ((flags >> 1) & 1, allZero(r) ? 1u : 0u) << "block " << i;
        EXPECT_EQ(flags & 1, allZero(l) ? 1u : 0u) << "block " << i;
        sawSilentRight = sawSilentRight || allZero(r);
    }
    EXPECT_TRUE(sawSilentRight);
}

// After stop and start, the reused instance must produce exactly what a fresh core produces from
// the second signal, with nothing carried over from the first render.
TEST(Vst3Processing, ActivationStartsTheSignalAfresh) {
    const float rate = 44100;
    const Setting setting{1.0, 7, 1.0};
    const std::vector<float> first = testSignal(5000, 51);
    const std::vector<float> second = testSignal(5000, 52);
    Instance reused;
    ASSERT_EQ(reused.start(rate), kResultOk);
    render(reused, {first, first}, 2, setting, {512, 0});
    reused.stop();
    ASSERT_EQ(reused.start(rate), kResultOk);
    const Channels again = render(reused, {second, second}, 2, setting, {512, 0});
    const std::vector<float> fresh = coreOutput(second, setting, rate);
    EXPECT_EQ(firstDifference(again[0], fresh), -1);
    EXPECT_EQ(firstDifference(again[1], fresh), -1);
}

// After the input falls silent the output is exactly zero once the
// reported tail has passed, at every rate, so hosts that stop calling a
// plug-in with silent input after its tail lose nothing.
TEST(Vst3Processing, OutputIsSilentOnceTheTailHasPassed) {
    for (float rate : {8000.0f, 44100.0f, 192000.0f}) {
        for (int entry : {0, 15, 31}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, entry " << entry);
            Instance plugin;
            ASSERT_EQ(plugin.start(rate), kResultOk);
            // The tail is read after start, at the rate just set, since the check below scales
            // with the rate.
            const uint32 tail = plugin.p().getTailSamples(plugin.processor);
            // For example, at 44100 Hz the tail must exceed 882 samples.
            EXPECT_GT(tail, static_cast<uint32>(rate / 50)) << "at least the 20 ms of the quiet rule";
            std::vector<float> signal(static_cast<std::size_t>(rate / 4), 0.95f);
            // A quarter second at 0.95, then the reported tail plus 1000 frames of zeros, so there
            // is audio left to check after the tail.
            signal.resize(signal.size() + tail + 1000, 0.0f);
            const Channels out = render(plugin, {signal, signal}, 2, {1.0, entry, 1.0}, {256, 0});
            const std::size_t silentFrom = static_cast<std::size_t>(rate / 4) + tail;
            // Only the left channel is checked, from the end of the loud part plus the tail to the
            // end.
            EXPECT_TRUE(std::all_of(out[0].begin() + static_cast<std::ptrdiff_t>(silentFrom), out[0].end(),
                                    [](float s) { return s == 0.0f; }));
        }
    }
}

}  // namespace
}  // namespace vexobit::test::vst3
