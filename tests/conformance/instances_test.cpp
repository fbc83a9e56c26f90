// Many instances at once, on one thread and on several, and instances
// created and closed over and over.
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "tests/conformance/conformance_host.h"

namespace conformance {
namespace {

struct Settings {
    float inputGain, rateSetting, outputGain;
};

// The moduli 7, 32 and 9 differ, so the combinations vary. For i=10: input 0.25+0.125*3=0.625,
// rate 10/31, output 1-0.0625*1=0.9375.
Settings settingsFor(std::size_t i) {
    // Different tick rates, gains from quiet to hot.
    return {0.25f + 0.125f * static_cast<float>(i % 7), static_cast<float>(i % 32) / 31.0f,
            1.0f - 0.0625f * static_cast<float>(i % 9)};
}

// Parameter indices 0, 1 and 2 take input gain, rate setting and output gain.
void apply(Plugin& plugin, const Settings& s) {
    plugin.setParameter(0, s.inputGain);
    plugin.setParameter(1, s.rateSetting);
    plugin.setParameter(2, s.outputGain);
}

// Output of one instance fed `signal` alone, in blocks of `block`.
std::vector<float> processAlone(const Settings& s, const std::vector<float>& signal, std::size_t block) {
    // A fresh instance for each call gives the reference output for one set of settings.
    Plugin plugin;
    apply(plugin, s);
    std::vector<float> result(signal.size());
    StereoBuffer out(block);
    for (std::size_t at = 0; at < signal.size(); at += block) {
        const std::size_t n = std::min(block, signal.size() - at);
        std::vector<float> input(signal.begin() + static_cast<std::ptrdiff_t>(at),
                                 signal.begin() + static_cast<std::ptrdiff_t>(at + n));
        // The mono signal feeds both inputs; only the left output is kept.
        float* inputs[2] = {input.data(), input.data()};
        plugin.process(inputs, out.channels(), static_cast<VstInt32>(n));
        std::memcpy(result.data() + at, out.channel(0), n * sizeof(float));
    }
    return result;
}

using InstancesTest = ConformanceTest;

// If instances share state, running 32 of them block by block in turn gives output that differs
// from each one run alone.
TEST_F(InstancesTest, InterleavedInstancesKeepIndependentState) {
    constexpr std::size_t kInstances = 32;
    constexpr std::size_t kFrames = 8192;
    constexpr std::size_t kBlock = 256;
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::vector<std::vector<float>> signals, outputs;
    for (std::size_t i = 0; i < kInstances; ++i) {
        plugins.push_back(std::make_unique<Plugin>());
        ASSERT_NE(plugins.back()->record(), nullptr);
        apply(*plugins.back(), settingsFor(i));
        // Each instance gets its own seed, so the signals differ.
        signals.push_back(makeSignal(kFrames, seed() + static_cast<std::uint32_t>(i)));
        outputs.emplace_back(kFrames);
    }
    for (std::size_t i = 0; i < kInstances; ++i) {
        SCOPED_TRACE(::testing::Message() << "instance " << i);
        // Exact equality: a written parameter must read back unchanged.
        EXPECT_EQ(plugins[i]->getParameter(0), settingsFor(i).inputGain);
        EXPECT_EQ(plugins[i]->getParameter(1), settingsFor(i).rateSetting);
        EXPECT_EQ(plugins[i]->getParameter(2), settingsFor(i).outputGain);
    }
    // Block by block, every instance in turn.
    StereoBuffer out(kBlock);
    // 8192 frames are 32 full blocks of 256, so each slice of the signal is in range.
    for (std::size_t at = 0; at < kFrames; at += kBlock) {
        for (std::size_t i = 0; i < kInstances; ++i) {
            std::vector<float> input(signals[i].begin() + static_cast<std::ptrdiff_t>(at),
                                     signals[i].begin() + static_cast<std::ptrdiff_t>(at + kBlock));
            float* inputs[2] = {input.data(), input.data()};
            // All instances share one output buffer, so each block is copied out before the next
            // instance writes to it.
            plugins[i]->process(inputs, out.channels(), kBlock);
            std::memcpy(outputs[i].data() + at, out.channel(0), kBlock * sizeof(float));
        }
    }
    for (std::size_t i = 0; i < kInstances; ++i) {
        SCOPED_TRACE(::testing::Message() << "instance " << i << ", seed " << seed());
        // The comparison is exact because processing is deterministic for the same settings and
        // signal.
        EXPECT_EQ(outputs[i], processAlone(settingsFor(i), signals[i], kBlock));
    }
}

TEST_F(InstancesTest, InstancesOnSeparateThreadsMatchASingleThread) {
    constexpr std::size_t kThreads = 4;
    constexpr std::size_t kFrames = 16384;
    std::vector<std::vector<float>> signals, expected, actual(kThreads);
    for (std::size_t t = 0; t < kThreads; ++t) {
        signals.push_back(makeSignal(kFrames, seed() + 100 + static_cast<std::uint32_t>(t)));
        // The reference is computed single-threaded, with the same 512-frame blocks the threads
        // use.
        expected.push_back(processAlone(settingsFor(t), signals[t], 512));
    }
    std::vector<std::unique_ptr<Plugin>> plugins;
    for (std::size_t t = 0; t < kThreads; ++t) {
        plugins.push_back(std::make_unique<Plugin>());
        ASSERT_NE(plugins.back()->record(), nullptr);
        apply(*plugins.back(), settingsFor(t));
        actual[t].resize(kFrames);
    }
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        // The threads call processReplacing directly instead of Plugin::process, so the shared
        // HostLog flag and the heap watch are not set from several threads.
        threads.emplace_back([&, t] {
            AEffect* e = plugins[t]->record();
            std::vector<float> input(512), left(512), right(512);
            for (std::size_t at = 0; at < kFrames; at += 512) {
                std::copy_n(signals[t].begin() + static_cast<std::ptrdiff_t>(at), 512, input.begin());
                float* inputs[2] = {input.data(), input.data()};
                float* outputs[2] = {left.data(), right.data()};
                e->processReplacing(e, inputs, outputs, 512);
                std::copy(left.begin(), left.end(), actual[t].begin() + static_cast<std::ptrdiff_t>(at));
            }
        });
    }
    // All threads are joined before actual is read.
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(::testing::Message() << "thread " << t << ", seed " << seed());
        EXPECT_EQ(actual[t], expected[t]);
    }
}

TEST_F(InstancesTest, CreateAndCloseInALoop) {
    constexpr int kRounds = 400;
    std::vector<float> input = makeSignal(64, seed());
    StereoBuffer out(input.size());
    float* inputs[2] = {input.data(), input.data()};
    for (int round = 0; round < kRounds; ++round) {
        // Created and closed straight away, never switched on.
        const VstPluginMainProc entry = module().function<VstPluginMainProc>(round % 2 ? "main" : "VSTPluginMain");
        ASSERT_NE(entry, nullptr);
        AEffect* bare = entry(hostCallback);
        ASSERT_NE(bare, nullptr);
        ASSERT_EQ(bare->dispatcher(bare, effClose, 0, 0, nullptr, 0.0f), 1);
        // The full life: opened, switched on, one block, switched off, closed.
        Plugin plugin;
        ASSERT_NE(plugin.record(), nullptr);
        plugin.process(inputs, out.channels(), static_cast<VstInt32>(input.size()));
        // The output must stay finite and within ±1.
        ASSERT_TRUE(finiteWithin(out.channel(0), out.frames(), 1.0f));
    }
    // A rolling window of live instances, the oldest closed first.
    std::deque<std::unique_ptr<Plugin>> window;
    for (int round = 0; round < kRounds; ++round) {
        window.push_back(std::make_unique<Plugin>());
        ASSERT_NE(window.back()->record(), nullptr);
        window.back()->process(inputs, out.channels(), static_cast<VstInt32>(input.size()));
        // At most eight instances are alive at once: adding a ninth closes the oldest, and the
        // last eight are closed when the window goes out of scope.
        if (window.size() > 8) window.pop_front();
    }
}

}  // namespace
}  // namespace conformance
