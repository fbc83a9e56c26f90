// A host saves and restores state and works the controls on its main
// thread while the audio thread processes. The two overlap by construction:
// the audio thread runs blocks from before the main thread starts until
// after it is done. The tsan build checks the accesses; every build checks
// that each saved state is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "tests/vst3/support/render.h"

namespace vexobit::test::vst3 {
namespace {

TEST(Vst3Threads, StateAndControlsOnTheMainThreadWhileTheAudioRuns) {
    Instance plugin;
    ASSERT_EQ(plugin.start(48000), kResultOk);
    Instance source;
    const std::vector<std::uint8_t> quiet = source.saveState();  // the defaults
    ParameterChanges changes;
    changes.add({0, 0, 0.25});
    changes.add({1, 0, normalizedOfEntry(3)});
    changes.add({2, 0, 0.5});
    ASSERT_EQ(source.process({}, {}, 0, &changes), kResultOk);
    const std::vector<std::uint8_t> loud = source.saveState();

    std::atomic<bool> done{false};
    std::promise<void> audioStarted;
    long blocks = 0;
    std::thread audio([&] {
        const std::vector<float> input = testSignal(256, 1);
        std::vector<float> l(256), r(256);
        bool first = true;
        while (!done.load()) {
            EXPECT_EQ(plugin.process({input.data(), input.data()}, {l.data(), r.data()}, 256), kResultOk);
            ++blocks;
            if (first) audioStarted.set_value();
            first = false;
        }
    });
    audioStarted.get_future().wait();
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(plugin.restoreState(i % 2 ? loud : quiet), kResultOk);
        const std::vector<std::uint8_t> saved = plugin.saveState();
        // Values are restored one by one, so a state saved meanwhile may mix
        // the two; every one of its values is one of theirs.
        ASSERT_EQ(saved.size(), quiet.size());
        for (std::size_t at = 8; at < 32; at += 8) {
            const bool fromQuiet = std::equal(saved.begin() + at, saved.begin() + at + 8, quiet.begin() + at);
            const bool fromLoud = std::equal(saved.begin() + at, saved.begin() + at + 8, loud.begin() + at);
            EXPECT_TRUE(fromQuiet || fromLoud) << "value at byte " << at;
        }
        EXPECT_EQ(plugin.e().setParamNormalized(plugin.controller, static_cast<ParamID>(i % 3), (i % 10) / 10.0),
                  kResultOk);
        String128 text;
        EXPECT_EQ(plugin.e().getParamStringByValue(plugin.controller, 1, (i % 32) / 31.0, text), kResultOk);
    }
    done = true;
    audio.join();
    EXPECT_GT(blocks, 0);
    EXPECT_EQ(plugin.heapCalls, 0);
}

}  // namespace
}  // namespace vexobit::test::vst3
