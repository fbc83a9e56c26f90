// What the DPCM tests measure against: a DPCM decoder of their own, written
// from the hardware's rule alone, and the channel's counter tick by tick, as
// the plain model of the core (the statement of the channel's rules the
// plug-in is tested against bit for bit) reports it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effect/core/plain_model.h"

namespace vexobit::test {

// The output level after each bit of `bytes`, least significant bit of each
// byte first: a 1 raises the level by 2 when it is at most 125, a 0 lowers it
// by 2 when it is at least 2.
inline std::vector<int> decodeDpcm(const std::string& bytes, int startLevel = 64) {
    std::vector<int> levels;
    int level = startLevel;
    for (const char byte : bytes) {
        const auto bits = static_cast<unsigned char>(byte);
        for (int k = 0; k < 8; ++k) {
            if ((bits >> k) & 1) {
                if (level <= 125) level += 2;
            } else {
                if (level >= 2) level -= 2;
            }
            levels.push_back(level);
        }
    }
    return levels;
}

// The channel run over a mono input, frame by frame.
struct ChannelRun {
    std::vector<int> counter;        // the counter after each tick, as an output level (counter + 64)
    std::vector<bool> held;          // whether the quiet rule set the counter to 0 at that tick
    long firstHeldTick = -1;         // -1: the quiet rule never held it
    long firstHeldFrame = -1;        // the frame in which that tick fell; -1: none
    long lastFreeTick = -1;          // the last tick the quiet rule did not hold
};

inline ChannelRun runChannel(const std::vector<float>& mono, float sampleRate, float inputGain, float rateSetting) {
    struct Recorder : vexobit::TickListener {
        ChannelRun run;
        void onTick(const vexobit::ChannelTick& tick) override {
            if (tick.heldAtZero && run.firstHeldTick < 0) run.firstHeldTick = static_cast<long>(run.counter.size());
            if (!tick.heldAtZero) run.lastFreeTick = static_cast<long>(run.counter.size());
            run.counter.push_back(tick.level + 64);
            run.held.push_back(tick.heldAtZero);
        }
    } recorder;
    vexobit::PlainModel channel;
    channel.inputGain = inputGain;
    channel.rateSetting = rateSetting;
    channel.tickListener = &recorder;
    float out = 0.0f;
    for (std::size_t i = 0; i < mono.size(); ++i) {
        channel.process(&mono[i], &out, 1, sampleRate);
        if (recorder.run.firstHeldTick >= 0 && recorder.run.firstHeldFrame < 0)
            recorder.run.firstHeldFrame = static_cast<long>(i);
    }
    return recorder.run;
}

// The bytes of a sample of length value n: 16 n + 1.
inline bool isSampleLength(std::size_t bytes) { return bytes >= 1 && bytes <= 4081 && (bytes - 1) % 16 == 0; }

}  // namespace vexobit::test
