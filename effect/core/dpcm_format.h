// DPCM samples as the NES delta-modulation channel plays them from memory:
// the bytes of a .dmc file (no header), and the register values a program
// writes to play one.
//
// The hardware's rules:
//  - Bits are played least significant first, one per tick at the rate that
//    $4010 selects (rate number 0..15 of the chip's table).
//  - The 7-bit output level (0..127) starts where $4011 set it. A 1 bit
//    raises it by 2 if it is at most 125, a 0 bit lowers it by 2 if it is at
//    least 2; otherwise it stays.
//  - A sample is 16 n + 1 bytes long, n = 0..255 ($4013), and starts at a
//    64-byte boundary from $C000 ($4012 = (address - $C000) / 64).
//  - When a sample ends, the level holds: that is how the channel is silent.
//    It never holds while a sample plays.
// The counter of DeltaModulator (even, -64..62) is output level counter + 64.
#pragma once

#include <cstdint>

#include "effect/core/rate_table.h"

namespace vexobit::dpcm {

constexpr int kLevelCount = 128;       // output levels 0..127
constexpr int kMiddleLevel = 64;       // the counter's 0: where a sample starts unless told otherwise
constexpr int kMaxLengthValue = 255;   // $4013
constexpr int kMaxSampleBytes = 16 * kMaxLengthValue + 1;  // 4081
constexpr std::int64_t kMaxSampleBits = 8 * std::int64_t{kMaxSampleBytes};  // 32648 ticks

// The output level after playing `bit` at `level`.
constexpr int levelAfter(int level, bool bit) noexcept {
    if (bit) return level <= 125 ? level + 2 : level;
    return level >= 2 ? level - 2 : level;
}

// The counter level (as DeltaModulator keeps it) of an output level.
constexpr std::int32_t counterOf(int level) noexcept { return level - kMiddleLevel; }

// The bytes of a sample with length value n ($4013).
constexpr int sampleBytes(int lengthValue) noexcept { return 16 * lengthValue + 1; }

// The smallest length value whose sample holds `bytes` bytes (bytes <=
// kMaxSampleBytes); 0 for none.
constexpr int lengthValueFor(std::int64_t bytes) noexcept {
    return bytes <= 1 ? 0 : static_cast<int>((bytes - 1 + 15) / 16);
}

// The value for $4010 (its low four bits): the rate number of a rate table
// entry (0..31), which is the entry's place within its chip's half.
constexpr int rateIndexOf(int rateEntry) noexcept { return rateEntry % kRatesPerChip; }

}  // namespace vexobit::dpcm
