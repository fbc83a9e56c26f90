// The DPCM export and playback next to the core, over generated cases: runs
// of sound, silence and small offsets the quiet rule takes for silence, at
// every tick rate and host rates from 8 to 192 kHz. Decoded by the tests' own
// decoder, the samples give the channel's counter exactly until the quiet
// rule first holds it and within 2 of it after; split samples go on where the
// one before ended; the playback is the plain model's output (and so the
// plug-in's) over that same stretch. Every case prints its seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effect/core/dpcm_export.h"
#include "effect/core/dpcm_playback.h"
#include "effect/core/plain_model.h"
#include "tests/support/dpcm_reference.h"

namespace vexobit::test {
namespace {

constexpr int kCases = 120;

class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed) {}
    std::uint64_t next() {
        std::uint64_t x = state += 0x9e3779b97f4a7c15ULL;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    float between(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() >> 40) * 0x1p-24f; }

private:
    std::uint64_t state;
};

// Runs of tones, noise, silence and offsets near the quiet rule's edge
// (targets of -3 to 3 after the gain), the counter's hardest case: it is
// held at 0 and has to follow again.
std::vector<float> generatedInput(Random& rng, int sampleRate, float gain, double seconds) {
    std::vector<float> out;
    const auto total = static_cast<std::size_t>(seconds * sampleRate);
    while (out.size() < total) {
        const auto frames = static_cast<std::size_t>(rng.between(0.005f, 0.12f) * static_cast<float>(sampleRate));
        const int kind = rng.below(5);
        const float level = rng.between(0.1f, 1.2f);
        const float offset = rng.between(-3.9f, 3.9f) / 64.0f / gain;
        const double step = rng.between(0.001f, 0.2f);
        for (std::size_t i = 0; i < frames && out.size() < total; ++i) {
            float x = 0.0f;
            if (kind == 0) x = static_cast<float>(level * std::sin(step * static_cast<double>(i)));
            if (kind == 1) x = level * rng.between(-1.0f, 1.0f);
            if (kind == 3) x = offset;
            if (kind == 4) x = offset + rng.between(-0.5f, 0.5f) / 64.0f / gain;
            out.push_back(x);
        }
    }
    return out;
}

std::string bytesOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Dpcm, GeneratedCasesDecodeToTheCounterAndPlayAsTheChannelUntilTheQuietRuleHolds) {
    constexpr float kSampleRates[] = {8000.0f, 11025.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
    for (int n = 0; n < kCases; ++n) {
        const std::uint64_t seed = 0xd3c0'0000ULL + static_cast<std::uint64_t>(n);
        Random rng(seed);
        const float sampleRate = kSampleRates[rng.below(7)];
        const int entry = rng.below(kRateCount);
        const float setting = rateSettingOfEntry(entry);
        const float gain = rng.between(0.25f, 1.5f);
        // Now and then longer than one sample, for the split.
        const double seconds = rng.below(6) == 0 ? 1.6 * dpcm::kMaxSampleBits / rateTable[entry] : rng.between(0.1f, 0.8f);
        const std::vector<float> input = generatedInput(rng, static_cast<int>(sampleRate), gain, seconds);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + std::to_string(sampleRate) + " Hz, entry " +
                     std::to_string(entry) + ", gain " + std::to_string(gain));

        dpcm::Encoder encoder(gain, setting, sampleRate);
        // In uneven pieces: the channel's ticks do not depend on them.
        for (std::size_t at = 0; at < input.size();) {
            const auto piece = std::min<std::size_t>(input.size() - at, 1 + static_cast<std::size_t>(rng.below(3000)));
            encoder.process(input.data() + at, static_cast<std::int32_t>(piece));
            at += piece;
        }
        const std::vector<dpcm::Sample> samples = encoder.samples();
        const ChannelRun channel = runChannel(input, sampleRate, gain, setting);

        std::string whole;
        int level = 64;
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const dpcm::Sample& sample = samples[k];
            ASSERT_TRUE(isSampleLength(sample.bytes.size())) << sample.bytes.size();
            if (k + 1 < samples.size()) {
                ASSERT_EQ(sample.bytes.size(), 4081u);
            }
            ASSERT_EQ(sample.startLevel, level) << "sample " << k;
            ASSERT_EQ(sample.rateIndex, entry % 16);
            ASSERT_EQ(sample.lengthValue, static_cast<int>((sample.bytes.size() - 1) / 16));
            whole += bytesOf(sample.bytes);
            level = decodeDpcm(whole).back();
            ASSERT_EQ(sample.endLevel, level);
        }
        const std::vector<int> decoded = decodeDpcm(whole);
        ASSERT_GT(static_cast<long>(decoded.size()), channel.lastFreeTick);
        const long compared = std::min<long>(static_cast<long>(decoded.size()), static_cast<long>(channel.counter.size()));
        for (long t = 0; t < compared; ++t) {
            const int off = decoded[static_cast<std::size_t>(t)] - channel.counter[static_cast<std::size_t>(t)];
            if (channel.firstHeldTick < 0 || t < channel.firstHeldTick) {
                ASSERT_EQ(off, 0) << "tick " << t;
            } else {
                ASSERT_LE(std::abs(off), 2) << "tick " << t;
            }
        }

        // The bytes played at the input's rate against the channel itself.
        PlainModel model;
        model.inputGain = gain;
        model.rateSetting = setting;
        model.outputGain = 0.8f;
        std::vector<float> expected(input.size());
        model.process(input.data(), expected.data(), static_cast<std::int32_t>(input.size()), sampleRate);
        dpcm::Player player(std::vector<std::uint8_t>(whole.begin(), whole.end()), 64, setting, 0.8f, sampleRate);
        std::vector<float> played(input.size());
        const std::int32_t got = player.render(played.data(), static_cast<std::int32_t>(played.size()));
        const auto stretch = static_cast<std::size_t>(
            std::min<long>(got, channel.firstHeldFrame < 0 ? static_cast<long>(input.size()) : channel.firstHeldFrame));
        EXPECT_EQ(std::memcmp(played.data(), expected.data(), stretch * sizeof(float)), 0) << stretch << " frames";
    }
}

}  // namespace
}  // namespace vexobit::test
