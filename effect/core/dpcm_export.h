// What the channel plays, as DPCM samples the NES plays back the same: the
// channel runs over the input as the plug-in runs it, and every tick's step
// becomes one bit, so decoding the bytes (dpcm_format.h) from level 64 gives
// the channel's counter tick for tick.
//
// Where the hardware cannot follow: the quiet rule holds the counter at
// exactly 0, and the hardware's level moves by 2 on every bit. There each bit
// is the one that keeps the level nearest the counter; between two as near,
// the one nearer the middle (where the quiet rule sends the counter, so a
// later hold never finds the level 4 away); between two as near as that, the
// channel's own step. So the level stays within 2 of the counter throughout.
//
// Quiet at the end of the input is not written: the bits stop after the last
// tick the quiet rule did not force, or as soon after it as the level is
// back at the middle (at most two ticks), and the sample's end holds the
// level there. The last sample is padded to 16 n + 1 bytes with bits that
// step toward the middle and back, so the level stays within 2 of where the
// channel's bits left it.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "effect/core/dpcm_format.h"
#include "effect/core/plain_model.h"

namespace vexobit::dpcm {

// One sample to write, and what a program writes to play it.
struct Sample {
    std::vector<std::uint8_t> bytes;  // 16 n + 1 of them
    int rateIndex = 0;                // $4010: the rate number, 0..15
    int startLevel = kMiddleLevel;    // $4011: the level when the sample starts
    int lengthValue = 0;              // $4013: n
    int endLevel = kMiddleLevel;      // the level after the last bit, held when the sample ends
    std::int64_t channelBits = 0;     // bits that are the channel's ticks; the rest is padding
};

// The mean of one frame's `channels` interleaved samples (channels >= 1):
// summed in double in channel order, divided by the count and rounded to
// float once. Every front end mixes this way, so all write the same bytes.
float monoMean(const float* frame, int channels) noexcept;

class Encoder : private TickListener {
public:
    static constexpr std::int64_t kStoreAll = std::numeric_limits<std::int64_t>::max();

    // The channel with the plug-in's input gain and tick-rate setting, run
    // at the input's sample rate. At most `storedBitLimit` bits are kept in
    // memory; later ones are only counted (enough for one sample, where only
    // one is wanted, or 0 to learn the length alone).
    Encoder(float inputGain, float rateSetting, float sampleRate, std::int64_t storedBitLimit = kStoreAll);

    // Runs the channel over the next `frames` samples of mono input.
    void process(const float* input, std::int32_t frames);

    // The bits to write for the input so far (trailing quiet left out).
    std::int64_t bitCount() const { return keptBits; }
    bool fitsOneSample() const { return keptBits <= kMaxSampleBits; }
    // Whether every bit to write is held in memory, so samples() can make them.
    bool allStored() const { return keptBits <= storedLimit; }

    // The bits as samples: one when they fit, else full samples of 4081
    // bytes and the rest, each starting at the level where the one before it
    // ended; the last one padded. Empty unless allStored().
    std::vector<Sample> samples() const;

    int rateEntry() const { return entry; }
    // The channel's tick rate in Hz.
    double tickRate() const;

private:
    void onTick(const ChannelTick& tick) override;

    PlainModel channel;
    float sampleRate;
    int entry;
    std::int64_t storedLimit;
    std::vector<std::uint8_t> bits;  // packed, first bit in bit 0 of byte 0
    std::int64_t writtenBits = 0;    // bits made, written or not
    int level = kMiddleLevel;        // the hardware's level after writtenBits
    std::int64_t keptBits = 0;       // bits to write
    int keptLevel = kMiddleLevel;    // the level after keptBits
    std::vector<float> scratch;      // the channel's audio, not needed here
};

// The duration in seconds of `bits` ticks at rate table entry `rateEntry`.
double secondsOf(std::int64_t bits, int rateEntry);

}  // namespace vexobit::dpcm
