// DPCM bytes played through the channel's output stage: the tick schedule at
// a host rate, the four-point interpolation of the newest four levels and
// the output gain, exactly as DeltaModulator plays its counter, with the
// levels decoded from the bytes (dpcm_format.h) in place of the counter's.
// So a sample exported from the channel sounds here as the plug-in played it.
#pragma once

#include <cstdint>
#include <vector>

#include "effect/core/dpcm_format.h"
#include "effect/core/plain_model.h"

namespace vexobit::dpcm {

class Player : private LevelSource {
public:
    // Output level 0..127 before the first bit ($4011; others are clamped),
    // the plug-in's tick-rate setting and output gain, and the host rate the
    // audio is made at.
    Player(std::vector<std::uint8_t> bytes, int startLevel, float rateSetting, float outputGain, float sampleRate);

    // Writes the next frames of the playback into `output`, at most
    // `frames`; answers how many, fewer only at the end. The playback ends
    // with the frame of the third tick after the last bit, once the output
    // has settled on the level that holds.
    std::int32_t render(float* output, std::int32_t frames);

    std::int64_t bitCount() const { return 8 * static_cast<std::int64_t>(bytes.size()); }
    // The level after the last bit: where the channel holds.
    int endLevel() const;

private:
    std::int32_t nextLevel() override;

    PlainModel channel;
    std::vector<std::uint8_t> bytes;
    float sampleRate;
    int start;
    int level;
    std::int64_t ticks = 0;
};

}  // namespace vexobit::dpcm
