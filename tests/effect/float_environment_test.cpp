// The host's floating-point settings neither change the output bits nor
// come back changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effect/core/delta_modulator.h"
#include "effect/core/float_environment.h"

#if VEXOBIT_HAS_MXCSR
#include <xmmintrin.h>

namespace {

using vexobit::DeltaModulator;

// Subnormal input and gains, huge gains and plain sound: every place where
// flushing, another rounding or a trap would show.
struct Render {
    float inputGain, outputGain, sampleRate, rateSetting;
};

// Every block of `blockFrames` runs under `host` (0: the default settings);
// answers the output and the state, and counts blocks after which the
// settings differ.
std::vector<float> render(const Render& r, unsigned host, int blockFrames, int& changedBlocks) {
    std::vector<float> input(3000);
    for (std::size_t i = 0; i < input.size(); ++i) {
        const float tone = static_cast<float>((i * 37) % 101) / 60.0f - 0.8f;
        input[i] = (i / 500) % 2 == 0 ? tone : tone * 1e-39f;
    }
    DeltaModulator dm;
    dm.setParameter(DeltaModulator::kInputGain, r.inputGain);
    dm.setParameter(DeltaModulator::kOutputGain, r.outputGain);
    dm.setParameter(DeltaModulator::kRateSetting, r.rateSetting);
    std::vector<float> out0(input.size());
    const unsigned original = _mm_getcsr();
    for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(blockFrames)) {
        const auto frames = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(blockFrames), input.size() - at));
        if (host != 0) _mm_setcsr(host);
        dm.process(input.data() + at, out0.data() + at, frames, r.sampleRate);
        const unsigned after = _mm_getcsr();
        _mm_setcsr(original);
        if (host != 0 && after != host) ++changedBlocks;
    }
    out0.push_back(dm.state().inputSum);
    out0.push_back(dm.state().tickPhase);
    out0.push_back(dm.state().tickPeriod);
    return out0;
}

TEST(FloatEnvironment, HostSettingsDoNotChangeTheBitsAndComeBackAsTheyWere) {
    constexpr unsigned kDaz = 0x0040, kFtz = 0x8000, kTowardZero = 0x6000, kUpward = 0x4000;
    constexpr unsigned kUnmaskInvalidAndOverflow = 0x1f80 & ~(0x0080u | 0x0400u);
    const Render renders[] = {{1.0f, 1.0f, 44100.0f, 0.99f},       {3e38f, 1e-40f, 48000.0f, 0.0f},
                              {1e-40f, 3e38f, 22050.0f, 0.5f},     {1.0f, 1e-39f, 8000.0f, 0.99f},
                              {2.0f, 0.7f, 96000.0f, 0.3f}};
    const unsigned hostSettings[] = {0x1f80 | kDaz | kFtz, 0x1f80 | kTowardZero, 0x1f80 | kUpward | kFtz,
                                     kUnmaskInvalidAndOverflow, 0x1f80 | kDaz | 0x3f /* status flags set */};
    // Long blocks, and the short ones a host playing live passes, which
    // take a loop of their own.
    const int blockSizes[] = {300, 16, 5};
    for (const Render& r : renders) {
        for (const int blockFrames : blockSizes) {
            SCOPED_TRACE(testing::Message() << "gains " << r.inputGain << " / " << r.outputGain << " at " << r.sampleRate
                                            << ", blocks of " << blockFrames);
            int changedBlocks = 0;
            const std::vector<float> expected = render(r, 0, blockFrames, changedBlocks);
            for (const unsigned host : hostSettings) {
                SCOPED_TRACE(testing::Message() << "host MXCSR 0x" << std::hex << host);
                const std::vector<float> got = render(r, host, blockFrames, changedBlocks);
                EXPECT_EQ(changedBlocks, 0);
                EXPECT_EQ(0, std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)));
            }
        }
    }
}

}  // namespace
#endif
