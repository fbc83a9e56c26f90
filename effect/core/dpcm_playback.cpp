#include "effect/core/dpcm_playback.h"

#include <algorithm>
#include <utility>

namespace vexobit::dpcm {

namespace {

// Ticks after the last bit until all four interpolated levels are the one
// that holds.
constexpr std::int64_t kSettleTicks = 3;

}  // namespace

Player::Player(std::vector<std::uint8_t> sample, int startLevel, float rateSetting, float outputGain,
               float hostRate)
    : bytes(std::move(sample)),
      sampleRate(hostRate),
      start(std::clamp(startLevel, 0, kLevelCount - 1)),
      level(start) {
    channel.rateSetting = rateSetting;
    channel.outputGain = outputGain;
    channel.levelSource = this;
    // The level stood there before the sample began.
    channel.deltaLevel = counterOf(start);
    channel.levelHistory.fill(static_cast<float>(counterOf(start)) / 64.0f);
}

std::int32_t Player::nextLevel() {
    if (ticks < bitCount()) {
        const bool bit = (bytes[static_cast<std::size_t>(ticks / 8)] >> (ticks % 8)) & 1;
        level = levelAfter(level, bit);
    }
    ++ticks;
    return counterOf(level);
}

std::int32_t Player::render(float* output, std::int32_t frames) {
    const float silence = 0.0f;
    std::int32_t done = 0;
    // Frame by frame, to stop at the frame that settles; the channel's
    // schedule does not depend on how its frames are grouped.
    while (done < frames && ticks < bitCount() + kSettleTicks) {
        channel.process(&silence, output + done, 1, sampleRate);
        ++done;
    }
    return done;
}

int Player::endLevel() const {
    int at = start;
    for (std::int64_t i = 0; i < bitCount(); ++i)
        at = levelAfter(at, (bytes[static_cast<std::size_t>(i / 8)] >> (i % 8)) & 1);
    return at;
}

}  // namespace vexobit::dpcm
