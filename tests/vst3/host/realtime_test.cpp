// process() uses no heap: not in any arrangement, not with parameter changes
// at many offsets, not with buffers laid out in place or crossed, not with
// buses missing.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/heap_probe.h"
#include "tests/vst3/support/render.h"

namespace vexobit::test::vst3 {
namespace {

// Each arrangement gets a fresh Instance. The automation pass and the direct process calls after
// it all run on that instance before heapCalls is read once, so an allocation in any of those
// calls fails that arrangement.
TEST(Vst3Realtime, ProcessUsesNoHeap) {
    const char* why = nullptr;
    // Skipping rather than passing keeps a platform without a heap probe from reporting a clean
    // result it never measured.
    if (!heapWatched(&why)) GTEST_SKIP() << "the heap cannot be watched here: " << why;
    const int frames = 4096;
    const std::vector<float> signal = testSignal(frames, 9);
    struct Arrangement {
        SpeakerArrangement in;
        SpeakerArrangement out;
        int inChannels;
        int outChannels;
    };
    for (const Arrangement& a : {Arrangement{kArrangementStereo, kArrangementStereo, 2, 2},
                                 Arrangement{kArrangementMono, kArrangementMono, 1, 1},
                                 Arrangement{kArrangementMono, kArrangementStereo, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << a.inChannels << " in, " << a.outChannels << " out");
        Instance plugin;
        ASSERT_EQ(plugin.arrange(a.in, a.out), kResultOk);
        ASSERT_EQ(plugin.start(96000), kResultOk);
        std::vector<std::vector<float>> inputs(static_cast<std::size_t>(a.inChannels), signal);
        std::vector<std::vector<float>> outputs(static_cast<std::size_t>(a.outChannels), std::vector<float>(frames));
        std::vector<Automation> automation;
        // A point every 97 frames gives offsets 0, 97, …, 4074, which is 43 points in the
        // 4096-frame block. The id cycles through 0, 1 and 2, and the value is at % 1000 / 1000.
        // For example, at = 1067 gives id 2 and value 0.067.
        for (int at = 0; at < frames; at += 97)
            automation.push_back({at, static_cast<ParamID>(at % 3), (at % 1000) / 1000.0});
        render(plugin, inputs, a.outChannels, {0.9, 3, 0.9}, {0, 4}, automation);

        // In place, crossed, and with buses or channels missing.
        std::vector<const float*> in;
        std::vector<float*> out;
        // Input and output pointers name the same buffers, so the plug-in must read each input
        // sample before it overwrites it.
        for (auto& channel : outputs) {
            in.push_back(channel.data());
            out.push_back(channel.data());
        }
        ASSERT_EQ(plugin.process(in, out, frames), kResultOk);
        // After reversing, output channel i writes into input channel n-1-i, so the channels are
        // crossed. With one output channel the reverse changes nothing.
        std::reverse(out.begin(), out.end());
        ASSERT_EQ(plugin.process(in, out, frames), kResultOk);
        // An empty input or output list stands for a missing bus. A zero-frame call with neither
        // bus must still succeed.
        ASSERT_EQ(plugin.process({}, out, frames), kResultOk);
        ASSERT_EQ(plugin.process(in, {}, frames), kResultOk);
        ASSERT_EQ(plugin.process({}, {}, 0), kResultOk);
        EXPECT_EQ(plugin.heapCalls, 0) << "heap calls inside process, watched by " << heap::mechanism();
    }
}

}  // namespace
}  // namespace vexobit::test::vst3
