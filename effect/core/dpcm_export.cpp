/*
 * Turns the channel's ticks into NES DPCM bits. process() runs mono input through a PlainModel,
 * which calls onTick() once per tick. onTick() picks each bit, packs it while under the stored
 * limit, and moves keptBits forward except over trailing quiet. samples() then splits the kept
 * bits into hardware-sized samples and pads the last one.
 */
#include "effect/core/dpcm_export.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "effect/core/rate_table.h"

namespace vexobit::dpcm {

namespace {

constexpr std::int32_t kChunkFrames = 1024;

// Bits are packed least significant first, and `index` must fall within the stored bytes.
bool bitAt(const std::vector<std::uint8_t>& bits, std::int64_t index) {
    return (bits[static_cast<std::size_t>(index / 8)] >> (index % 8)) & 1;
}

}  // namespace

float monoMean(const float* frame, int channels) noexcept {
    double sum = 0.0;
    for (int c = 0; c < channels; ++c) sum += frame[c];
    return static_cast<float>(sum / channels);
}

double secondsOf(std::int64_t bits, int rateEntry) {
    return static_cast<double>(bits) / rateTable[static_cast<std::size_t>(rateEntry)];
}

Encoder::Encoder(float inputGain, float rateSetting, float inputRate, std::int64_t storedBitLimit)
    : sampleRate(inputRate),
      entry(selectRateEntry(rateSetting)),
      storedLimit(storedBitLimit),
      scratch(kChunkFrames) {
    channel.inputGain = inputGain;
    channel.rateSetting = rateSetting;
    channel.tickListener = this;
}

double Encoder::tickRate() const { return rateTable[static_cast<std::size_t>(entry)]; }

// The channel's audio goes to scratch and is thrown away, since only the ticks it reports matter
// here; chunking keeps scratch at kChunkFrames.
void Encoder::process(const float* input, std::int32_t frames) {
    for (std::int32_t done = 0; done < frames;) {
        const std::int32_t n = std::min(kChunkFrames, frames - done);
        channel.process(input + done, scratch.data(), n, sampleRate);
        done += n;
    }
}

void Encoder::onTick(const ChannelTick& tick) {
    const int counterLevel = tick.level + kMiddleLevel;
    const int up = levelAfter(level, true);
    const int down = levelAfter(level, false);
    // Pairs compare distance to the counter first, then distance to the middle. For example, at
    // level 66 with the counter at 64, up (68) ranks (4,4) and down (64) ranks (0,0), so the bit
    // is 0.
    const auto rank = [&](int candidate) {
        return std::pair{std::abs(candidate - counterLevel), std::abs(candidate - kMiddleLevel)};
    };
    // On a full tie, such as level 64 with the counter at 64 (both rank (2,2)), the channel's own
    // step decides.
    bool bit = tick.stepUp;
    if (rank(up) < rank(down)) bit = true;
    else if (rank(down) < rank(up)) bit = false;

    // Past the limit, bits are only counted; a new zero byte starts at every eighth bit.
    if (writtenBits < storedLimit) {
        if (writtenBits % 8 == 0) bits.push_back(0);
        if (bit) bits.back() = static_cast<std::uint8_t>(bits.back() | (1u << (writtenBits % 8)));
    }
    // This is taken before the increment, so it is true only when every bit made so far is kept.
    const bool followsKept = keptBits == writtenBits;
    ++writtenBits;
    level = levelAfter(level, bit);
    // A held tick is written only while it brings the level back to the
    // middle right after the last tick that was not held.
    if (!tick.heldAtZero || (followsKept && keptLevel != kMiddleLevel)) {
        keptBits = writtenBits;
        keptLevel = level;
    }
}

std::vector<Sample> Encoder::samples() const {
    std::vector<Sample> parts;
    if (!allStored()) return parts;
    int at = kMiddleLevel;
    std::int64_t next = 0;
    // The do-while always makes at least one sample, so with no kept bits the result is one byte
    // of padding.
    do {
        Sample part;
        part.rateIndex = rateIndexOf(entry);
        part.startLevel = at;
        // Each part holds at most 32648 channel bits, and lengthValueFor rounds its bytes up to 16
        // n + 1.
        part.channelBits = std::min(kMaxSampleBits, keptBits - next);
        part.lengthValue = lengthValueFor((part.channelBits + 7) / 8);
        part.bytes.assign(static_cast<std::size_t>(sampleBytes(part.lengthValue)), 0);
        const auto put = [&](std::int64_t index, bool bit) {
            if (bit) part.bytes[static_cast<std::size_t>(index / 8)] |= static_cast<std::uint8_t>(1u << (index % 8));
            at = levelAfter(at, bit);
        };
        for (std::int64_t i = 0; i < part.channelBits; ++i) put(i, bitAt(bits, next + i));
        // Padding: toward the middle (down when there), then back.
        const std::int64_t total = 8 * static_cast<std::int64_t>(part.bytes.size());
        // From the middle, padding goes down and then back up: 64, 62, 64, and so on.
        bool toward = at < kMiddleLevel;
        for (std::int64_t i = part.channelBits; i < total; ++i, toward = !toward) put(i, toward);
        part.endLevel = at;
        next += part.channelBits;
        parts.push_back(std::move(part));
    } while (next < keptBits);
    return parts;
}

}  // namespace vexobit::dpcm
