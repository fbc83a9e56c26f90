// The Vexobit effect object: construction and its forwarding to the core.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "effect/vexobit.h"

namespace {

TEST(Vexobit, FreshRecordAnnouncesTheEffect) {
    // No host callback is passed; the record still announces three parameters and stereo in and
    // out, and its object field leads back to this instance.
    Vexobit effect(nullptr);
    const AEffect& e = *effect.getAeffect();
    EXPECT_EQ(e.magic, fourCharCode('V', 's', 't', 'P'));
    EXPECT_EQ(e.numPrograms, 1);
    EXPECT_EQ(e.numParams, 3);
    EXPECT_EQ(e.numInputs, 2);
    EXPECT_EQ(e.numOutputs, 2);
    EXPECT_EQ(e.flags, 0x10);
    EXPECT_EQ(e.ioRatio, 1.0f);
    EXPECT_EQ(e.uniqueID, 0x76786274);
    EXPECT_EQ(e.version, 1);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.object, static_cast<void*>(&effect));
    EXPECT_EQ(effect.getSampleRate(), 44100.0f);
}

TEST(Vexobit, ParametersGoToTheCore) {
    Vexobit effect(nullptr);
    AEffect* e = effect.getAeffect();
    // Calls go through the record's function pointers, as a host makes them, and land in the
    // core's storage: 2.0 comes back unclamped, and index 7 is dropped and reads 0.
    e->setParameter(e, 0, 0.25f);
    e->setParameter(e, 1, 0.5f);
    e->setParameter(e, 2, 2.0f);
    e->setParameter(e, 7, 0.5f);
    EXPECT_EQ(e->getParameter(e, 0), 0.25f);
    EXPECT_EQ(e->getParameter(e, 1), 0.5f);
    EXPECT_EQ(e->getParameter(e, 2), 2.0f);
    EXPECT_EQ(e->getParameter(e, 7), 0.0f);
}

TEST(Vexobit, ReadsOnlyTheFirstInputAndUsesTheHostSampleRate) {
    std::vector<float> first(2048), secondA(2048, 0.0f), secondB(2048, 0.9f);
    // A repeating ramp of 101 steps from -0.8 to about 0.87 fills the first channel; the second
    // holds either silence or a constant 0.9.
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<float>((i * 37) % 101) / 60.0f - 0.8f;

    auto render = [&](std::vector<float>& second, float rate) {
        // A fresh effect for each render, so no state carries from one render into the next.
        Vexobit effect(nullptr);
        AEffect* e = effect.getAeffect();
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, rate);
        std::vector<float> out0(first.size()), out1(first.size());
        float* ins[] = {first.data(), second.data()};
        float* outs[] = {out0.data(), out1.data()};
        e->processReplacing(e, ins, outs, static_cast<VstInt32>(first.size()));
        // Both outputs carry the same signal, taken from the first input alone.
        EXPECT_EQ(0, std::memcmp(out0.data(), out1.data(), out0.size() * sizeof(float)));
        return out0;
    };
    const auto a = render(secondA, 44100.0f);
    const auto b = render(secondB, 44100.0f);
    // Changing the second input leaves the output the same bit for bit, but changing only the host
    // rate to 96 kHz must change it.
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
    const auto c = render(secondA, 96000.0f);
    EXPECT_NE(0, std::memcmp(a.data(), c.data(), a.size() * sizeof(float)));
}

// Hosts pass null channel arrays with empty blocks; the rate still takes
// effect, and nothing is read or written.
TEST(Vexobit, EmptyBlockOrMissingChannelsTouchNoPointer) {
    Vexobit effect(nullptr);
    AEffect* e = effect.getAeffect();
    // The rate is set before any processing and takes effect even through blocks that carry no
    // frames.
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 96000.0f);
    e->processReplacing(e, nullptr, nullptr, 0);
    EXPECT_EQ(effect.core().state().tickPeriod, static_cast<float>(96000.0 / 33143.9));
    float* noChannels[] = {nullptr, nullptr};
    e->processReplacing(e, noChannels, noChannels, 0);
    // 64 frames with null channel pointers, and a negative count, must read and write nothing and
    // leave the tick phase at 0.
    e->processReplacing(e, noChannels, noChannels, 64);
    e->processReplacing(e, nullptr, nullptr, -5);
    EXPECT_EQ(effect.core().state().tickPhase, 0.0f);
}

// The host sets the rate from its own thread while the audio thread
// processes; under ThreadSanitizer any unsynchronised access is reported.
TEST(Vexobit, SampleRateChangesWhileAnotherThreadProcesses) {
    Vexobit effect(nullptr);
    AEffect* e = effect.getAeffect();
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> in(256, 0.5f), out0(256), out1(256);
        float* ins[] = {in.data(), in.data()};
        float* outs[] = {out0.data(), out1.data()};
        // 2000 blocks of 256 frames give the main thread time to change the rate many times.
        for (int block = 0; block < 2000; ++block) e->processReplacing(e, ins, outs, 256);
        done.store(true);
    });
    const float rates[] = {8000.0f, 44100.0f, 22050.0f, 192000.0f};
    // Cycles through four rates until the audio thread has finished.
    for (int i = 0; !done.load(); ++i) e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, rates[i % 4]);
    audio.join();
    const float period = effect.core().state().tickPeriod;
    // Whichever rate came last, the period must lie between its values at 8 kHz and 192 kHz with a
    // table rate near 33144, and the phase must be below it.
    EXPECT_GT(period, 8000.0f / 33144.0f);
    EXPECT_LT(period, 192000.0f / 33143.0f);
    EXPECT_LT(effect.core().state().tickPhase, period);
}

}  // namespace
