// Parameter changes inside a block take effect at their sample offsets: the
// output equals the core run up to each offset and changed there.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "tests/vst3/support/render.h"

namespace vexobit::test::vst3 {
namespace {

// Parameter ids as the plug-in numbers them; tick-rate values are given as normalized table
// entries through normalizedOfEntry.
constexpr ParamID kInputGain = 0;
constexpr ParamID kTickRate = 1;
constexpr ParamID kOutputGain = 2;

TEST(Vst3Automation, ChangesTakeEffectAtTheirSampleOffsets) {
    const float rate = 48000;
    const int frames = 24000;
    const Setting start{0.8, 31, 1.0};
    // Twelve seeds give twelve different automation runs and input signals.
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // Random changes of every parameter at random frames, several per
        // block, some at the same frame, through random block splits.
        std::mt19937 random(seed);
        std::vector<Automation> automation;
        // The step is random() % 700, which can be 0, so several changes can share a frame; at a
        // mean step near 350, 24000 frames carry about 69 changes.
        for (int frame = 0; frame < frames; frame += static_cast<int>(random() % 700)) {
            const auto id = static_cast<ParamID>(random() % 3);
            // Tick-rate values are exact entries 0..31; the other parameters get 0..1 in steps of
            // 0.001.
            const ParamValue value = id == kTickRate ? normalizedOfEntry(static_cast<int>(random() % 32))
                                                     : static_cast<ParamValue>(random() % 1001) / 1000.0;
            automation.push_back({frame, id, value});
        }
        const std::vector<float> left = testSignal(frames, seed);
        const std::vector<float> right = testSignal(frames, seed + 100);
        Instance plugin;
        ASSERT_EQ(plugin.start(rate), kResultOk);
        // Each channel is compared with the core run on that channel alone, with the same starting
        // setting and automation.
        const Channels out = render(plugin, {left, right}, 2, start, {0, seed}, automation);
        EXPECT_EQ(firstDifference(out[0], coreOutput(left, start, rate, automation)), -1);
        EXPECT_EQ(firstDifference(out[1], coreOutput(right, start, rate, automation)), -1);
    }
}

// One block, changes placed by hand, compared with the core.
struct EdgeCase {
    const char* what;
    std::vector<Change> changes;            // as the host sends them
    std::vector<Automation> takesEffectAs;  // what the core must see
};

TEST(Vst3Automation, ChangesOutsideTheBlockOrOutOfRange) {
    const int frames = 1000;
    const float rate = 44100;
    constexpr ParamValue kNan = std::numeric_limits<ParamValue>::quiet_NaN();
    // Each case sends its changes in the first of two blocks and states the automation the core
    // must see to match.
    const EdgeCase cases[] = {
        {"an offset below 0 counts as the block's start",
         {{kOutputGain, -50, 0.25}},
         {{0, kOutputGain, 0.25}}},
        {"an offset at the block's end takes effect after it",
         {{kOutputGain, frames, 0.25}},
         {{frames, kOutputGain, 0.25}}},
        {"values beyond 0..1 are clamped",
         {{kInputGain, 50, 0.5}, {kInputGain, 100, 7.5}, {kOutputGain, 300, -2.0}},
         {{50, kInputGain, 0.5}, {100, kInputGain, 1.0}, {300, kOutputGain, 0.0}}},
        {"NaN is ignored, the point after it is not",
         {{kOutputGain, 100, kNan}, {kOutputGain, 400, 0.5}},
         {{400, kOutputGain, 0.5}}},
        {"an unknown parameter is ignored",
         {{7, 100, 0.0}, {kInputGain, 200, 0.3}},
         {{200, kInputGain, 0.3}}},
        {"the tick rate changes at its offset",
         {{kTickRate, 333, normalizedOfEntry(2)}},
         {{333, kTickRate, normalizedOfEntry(2)}}},
    };
    // The input spans two blocks; the second, sent without changes, is where a change at offset
    // `frames` has to show.
    const std::vector<float> input = testSignal(2 * frames, 77);
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Instance plugin;
        ASSERT_EQ(plugin.start(rate), kResultOk);
        ParameterChanges changes;
        for (const Change& change : c.changes) changes.add(change);
        std::vector<float> l(2 * frames), r(2 * frames);
        // Both channels get the same input, so each must equal the one expected run.
        ASSERT_EQ(plugin.process({input.data(), input.data()}, {l.data(), r.data()}, frames, &changes), kResultOk);
        ASSERT_EQ(plugin.process({input.data() + frames, input.data() + frames}, {l.data() + frames, r.data() + frames},
                                 frames),
                  kResultOk);
        // The plug-in starts at its defaults here, so the core also starts from a default Setting.
        const std::vector<float> expected = coreOutput(input, Setting{}, rate, c.takesEffectAs);
        EXPECT_EQ(firstDifference(l, expected), -1);
        EXPECT_EQ(firstDifference(r, expected), -1);
    }
}

TEST(Vst3Automation, ABlockOfNoFramesStillAppliesItsChanges) {
    Instance plugin;
    ASSERT_EQ(plugin.start(44100), kResultOk);
    ParameterChanges changes;
    changes.add({kOutputGain, 0, 0.0});
    // No buffers and no frames; the change must still be taken in, as the next block shows.
    ASSERT_EQ(plugin.process({}, {}, 0, &changes), kResultOk);
    const std::vector<float> input = testSignal(800, 5);
    std::vector<float> l(800), r(800);
    ASSERT_EQ(plugin.process({input.data(), input.data()}, {l.data(), r.data()}, 800), kResultOk);
    // An output gain of 0 must give exact silence on every frame.
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](float s) { return s == 0.0f; }));
}

// The controller's copy of a parameter is the host's view; the sound follows
// only the processor's, which changes through process().
TEST(Vst3Automation, ControllerValuesDoNotReachTheSound) {
    Instance plugin;
    ASSERT_EQ(plugin.start(44100), kResultOk);
    // Only the controller is told; the processor receives no change through process().
    ASSERT_EQ(plugin.e().setParamNormalized(plugin.controller, kOutputGain, 0.0), kResultOk);
    const std::vector<float> input = testSignal(1000, 6);
    std::vector<float> l(1000), r(1000);
    ASSERT_EQ(plugin.process({input.data(), input.data()}, {l.data(), r.data()}, 1000), kResultOk);
    // The output equals the core at its default setting, so the controller's value had no effect
    // on the sound.
    EXPECT_EQ(firstDifference(l, coreOutput(input, Setting{}, 44100)), -1);
}

}  // namespace
}  // namespace vexobit::test::vst3
