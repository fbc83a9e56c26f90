// The audio thread's rules: processReplacing neither touches the heap nor
// calls the host, and the host may write parameters from another thread
// while audio runs.
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "tests/conformance/conformance_host.h"
#include "tests/support/heap_probe.h"

namespace conformance {
namespace {

using RealtimeTest = ConformanceTest;

// The probe must see the module's own heap use, or its silence during
// processing proves nothing.
TEST_F(RealtimeTest, HeapProbeSeesTheModuleAllocate) {
    const VstPluginMainProc entry = module().function<VstPluginMainProc>("VSTPluginMain");
    ASSERT_NE(entry, nullptr);
    AEffect* e = nullptr;
    {
        heap::Watch watch;
        e = entry(hostCallback);
    }
    ASSERT_NE(e, nullptr);
    EXPECT_GT(heap::count(), 0) << "creating an instance went unseen by " << heap::mechanism();
    heap::reset();
    {
        heap::Watch watch;
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
    EXPECT_GT(heap::count(), 0) << "closing an instance went unseen by " << heap::mechanism();
    heap::reset();
}

TEST_F(RealtimeTest, ProcessingNeitherUsesTheHeapNorCallsTheHost) {
    Plugin plugin;
    ASSERT_NE(plugin.record(), nullptr);
    std::mt19937 random(seed());
    std::uniform_int_distribution<VstInt32> size(0, Plugin::kMaxBlock);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> signal = makeSignal(Plugin::kMaxBlock, seed());
    StereoBuffer out(signal.size());
    float* inputs[2] = {signal.data(), signal.data()};
    const long callsBefore = hostLog().calls.load();
    for (int block = 0; block < 64; ++block) {
        // Automation between blocks, as from the audio thread.
        {
            heap::Watch watch;
            for (VstInt32 p = 0; p < 3; ++p) {
                plugin.setParameter(p, unit(random));
                plugin.getParameter(p);
            }
        }
        plugin.process(inputs, block % 2 ? inputs : out.channels(), size(random));
    }
    EXPECT_EQ(heap::count(), 0) << "heap used in processReplacing or a parameter access, seed " << seed();
    EXPECT_EQ(hostLog().callsDuringAudio.load(), 0);
    EXPECT_EQ(hostLog().calls.load(), callsBefore) << "the host was called from the audio path";
}

// The audio thread runs from before the host's first write until after its
// last, so every write lands while blocks are processed however the two
// threads are scheduled; the counts decide when each stops, never a clock.
TEST_F(RealtimeTest, ParameterWritesFromAnotherThreadWhileAudioRuns) {
    Plugin plugin;
    ASSERT_NE(plugin.record(), nullptr);
    constexpr int kWriteRounds = 2000;
    constexpr int kMinBlocks = 400;
    std::atomic<bool> audioRunning{false};
    std::atomic<bool> hostDone{false};
    float lastWritten[3] = {};
    std::thread host([&] {
        std::mt19937 random(seed());
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        while (!audioRunning.load()) std::this_thread::yield();
        for (int round = 0; round < kWriteRounds; ++round) {
            for (VstInt32 p = 0; p < 3; ++p) plugin.setParameter(p, lastWritten[p] = unit(random));
            plugin.getParameter(round % 3);
        }
        hostDone.store(true);
    });
    std::mt19937 random(seed() + 1);
    std::uniform_int_distribution<VstInt32> size(1, 1024);
    std::vector<float> signal = makeSignal(1024, seed());
    StereoBuffer out(signal.size());
    float* inputs[2] = {signal.data(), signal.data()};
    bool sane = true;
    for (int block = 0; block < kMinBlocks || !hostDone.load(); ++block) {
        const VstInt32 n = size(random);
        plugin.process(inputs, out.channels(), n);
        // Output gain never exceeds 1 here, so neither may the output.
        sane = sane && finiteWithin(out.channel(0), static_cast<std::size_t>(n), 1.0f);
        audioRunning.store(true);
    }
    host.join();
    EXPECT_TRUE(sane) << "seed " << seed();
    // No write was lost: the host's last values are the parameters now.
    for (VstInt32 p = 0; p < 3; ++p) EXPECT_EQ(plugin.getParameter(p), lastWritten[p]) << "parameter " << p;
}

}  // namespace
}  // namespace conformance
