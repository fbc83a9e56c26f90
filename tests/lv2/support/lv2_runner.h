// Drives one instance of a Vexobit LV2 plug-in the way a host does (through
// its descriptor: connect_port, then run, block by block) and compares every
// output channel, bit for bit, with the core run directly on that channel's
// input. The instance may come from the descriptor itself or from lilv.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>

namespace vexobit::lv2test {

// Control values as a host sets them: decibels and a rate table entry.
struct Controls {
    float inputDecibels = 0.0f;
    float tickRate = 31.0f;
    float outputDecibels = 0.0f;
};

// Where the host puts the audio.
enum class Buffers {
    kSeparate,  // every port its own buffer
    kInPlace,   // each output on its own channel's input
    kCrossed,   // stereo only: left output on the right input and the other way round
};

const char* buffersName(Buffers buffers);

struct Instance {
    const LV2_Descriptor* descriptor;
    LV2_Handle handle;
    int channels;  // 1 or 2
};

// `channels` signals of `frames` samples: tones, noise, loud bursts past the
// counter's range and stretches of silence long enough for the quiet rule.
std::vector<std::vector<float>> testSignal(int channels, std::size_t frames, std::uint32_t seed);

// Runs `plugin` over `input` in random blocks (0 and 1 frame among them, the
// last one larger than any before) with controls changed at random block
// boundaries, and a core per channel beside it fed the documented mapping of
// the same controls. Answers an empty string when every output sample matched,
// otherwise where the first one differs.
std::string compareWithCore(const Instance& plugin, float sampleRate, Buffers buffers,
                            const std::vector<std::vector<float>>& input, std::uint32_t seed);

// Runs one block of `input` through `plugin` with the given raw control
// values (no clamping on this side) and answers the outputs per channel.
std::vector<std::vector<float>> runBlock(const Instance& plugin, const float rawControls[3],
                                         const std::vector<std::vector<float>>& input);

}  // namespace vexobit::lv2test
