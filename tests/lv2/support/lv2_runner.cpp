/*
 * Supplies the LV2 tests with a repeatable signal, a one-block runner and a comparison that drives
 * an instance through connect_port and run in random blocks while one DeltaModulator per channel
 * processes the same input with the controls mapped separately. Block sizes, when controls change
 * and their values all come from one mt19937 seeded by the caller, so a seed replays a failure
 * exactly. Ports are numbered as three controls, then the inputs, then the outputs.
 */
#include "tests/lv2/support/lv2_runner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "effect/core/decibels.h"
#include "effect/core/delta_modulator.h"

namespace vexobit::lv2test {

namespace {

// Ports 0 to 2 are the controls; stereo then has inputs 3 and 4 and outputs 5 and 6, mono input 3
// and output 4.
constexpr std::uint32_t kFirstAudioPort = 3;

// The mapping the README documents for VST 2.4 users, written out here on
// its own rather than taken from the plug-in's code.
void setCore(DeltaModulator& core, const Controls& c) {
    core.setParameter(DeltaModulator::kInputGain, gainFromDecibels(c.inputDecibels));
    // Entry e lands in the middle of its 1/32 slice: entry 31 gives 31.5 / 32 = 0.984375.
    core.setParameter(DeltaModulator::kRateSetting, (c.tickRate + 0.5f) / 32.0f);
    core.setParameter(DeltaModulator::kOutputGain, gainFromDecibels(c.outputDecibels));
}

// About one draw in four pins input gain to -90 dB, the bottom of its range, or output gain to 0
// dB; otherwise gains are uniform over -90..24 dB and the entry is an integer 0..31.
Controls randomControls(std::mt19937& random) {
    std::uniform_real_distribution<float> decibels(-90.0f, 24.0f);
    std::uniform_int_distribution<int> entry(0, 31);
    Controls c;
    c.inputDecibels = random() % 4 == 0 ? -90.0f : decibels(random);
    c.tickRate = static_cast<float>(entry(random));
    c.outputDecibels = random() % 4 == 0 ? 0.0f : decibels(random);
    return c;
}

// Block sizes adding up to `total`: mostly random, with 0 and 1 among them,
// and the last block the largest.
std::vector<std::size_t> blockSizes(std::size_t total, std::mt19937& random) {
    // Starts with the blocks 0, 1, 0; used counts the 1.
    std::vector<std::size_t> sizes = {0, 1, 0};
    std::size_t used = 1;
    const std::size_t last = total / 3;
    std::uniform_int_distribution<std::size_t> size(1, 1500);
    // used never exceeds total - last because n is capped, so the loop stops exactly there and the
    // final block is total / 3: for 24000 frames the random blocks cover 16000 and the last is
    // 8000, larger than any block of at most 1500.
    while (used + last < total) {
        const std::size_t n = std::min(size(random), total - last - used);
        // One block in eight is a single frame whatever was drawn.
        sizes.push_back(random() % 8 == 0 ? 1 : n);
        used += sizes.back();
    }
    sizes.push_back(total - used);
    return sizes;
}

}  // namespace

const char* buffersName(Buffers buffers) {
    switch (buffers) {
    case Buffers::kSeparate: return "separate";
    case Buffers::kInPlace: return "in place";
    case Buffers::kCrossed: return "crossed";
    }
    return "?";
}

std::vector<std::vector<float>> testSignal(int channels, std::size_t frames, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(frames));
    for (int c = 0; c < channels; ++c) {
        // Each channel gets its own tone, 110 Hz times the channel number plus up to 399 Hz,
        // computed as at 44100 Hz whatever rate the plug-in runs at.
        const double frequency = 110.0 * (c + 1) + static_cast<double>(random() % 400);
        for (std::size_t i = 0; i < frames; ++i) {
            // Frames cycle through four 4096-frame sections: tone, tone with noise, tone at three
            // times the level (peaks of 1.8), silence.
            const std::size_t section = (i / 4096) % 4;
            float x = static_cast<float>(0.6 * std::sin(6.283185307179586 * frequency * static_cast<double>(i) / 44100.0));
            // The noise draws come from the same generator, so a seed fixes tones and noise
            // together.
            if (section == 1) x += noise(random);
            if (section == 2) x *= 3.0f;   // past the counter's range
            if (section == 3) x = 0.0f;    // long enough for the quiet rule
            out[static_cast<std::size_t>(c)][i] = x;
        }
    }
    return out;
}

std::string compareWithCore(const Instance& plugin, float sampleRate, Buffers buffers,
                            const std::vector<std::vector<float>>& input, std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto channels = static_cast<std::size_t>(plugin.channels);
    const std::size_t total = input[0].size();
    std::vector<DeltaModulator> cores(channels);
    // 2 * channels host buffers: the first half hold inputs, the second half outputs in the
    // separate layout.
    std::vector<std::vector<float>> host(2 * channels, std::vector<float>(total + 1));
    std::vector<float> expected(total);
    float controls[3];
    auto connect = [&](std::uint32_t port, void* data) { plugin.descriptor->connect_port(plugin.handle, port, data); };
    for (std::uint32_t k = 0; k < 3; ++k) connect(k, &controls[k]);

    Controls current;
    std::size_t done = 0;
    int block = 0;
    for (const std::size_t n : blockSizes(total, random)) {
        // One block in three gets new controls; otherwise the previous ones hold, starting from
        // the Controls defaults.
        if (random() % 3 == 0) current = randomControls(random);
        controls[0] = current.inputDecibels;
        controls[1] = current.tickRate;
        controls[2] = current.outputDecibels;
        // Where the channels' inputs and outputs live for this layout;
        // buffers are reconnected every block, as hosts may.
        std::vector<float*> in(channels), out(channels);
        for (std::size_t c = 0; c < channels; ++c) {
            in[c] = host[c].data();
            switch (buffers) {
            case Buffers::kSeparate: out[c] = host[channels + c].data(); break;
            case Buffers::kInPlace: out[c] = host[c].data(); break;
            // Crossed stereo writes left into the right input buffer and right into the left, so
            // the plug-in must read both inputs before writing either output.
            case Buffers::kCrossed: out[c] = host[channels - 1 - c].data(); break;
            }
        }
        // Inputs are refilled every block because the in-place and crossed layouts overwrote them
        // during the previous run.
        for (std::size_t c = 0; c < channels; ++c) std::copy_n(input[c].data() + done, n, in[c]);
        for (std::size_t c = 0; c < channels; ++c) {
            connect(kFirstAudioPort + static_cast<std::uint32_t>(c), in[c]);
            connect(kFirstAudioPort + static_cast<std::uint32_t>(channels + c), out[c]);
        }
        plugin.descriptor->run(plugin.handle, static_cast<std::uint32_t>(n));
        for (std::size_t c = 0; c < channels; ++c) {
            // Each core gets the same mapped controls and processes the untouched input into
            // expected, which is reused for every channel.
            setCore(cores[c], current);
            cores[c].process(input[c].data() + done, expected.data(), static_cast<std::int32_t>(n), sampleRate);
            if (std::memcmp(out[c], expected.data(), n * sizeof(float)) != 0) {
                std::size_t i = 0;
                while (std::memcmp(&out[c][i], &expected[i], sizeof(float)) == 0) ++i;
                std::ostringstream why;
                why << "channel " << c << ", block " << block << " (" << n << " frames from frame " << done
                    << "), frame " << done + i << ": plug-in " << out[c][i] << ", core " << expected[i];
                return why.str();
            }
        }
        done += n;
        ++block;
    }
    return {};
}

// Controls and inputs are copied into locals, so the connected addresses stay valid through run
// and the caller's input is left unchanged; the frame count is that of channel 0.
std::vector<std::vector<float>> runBlock(const Instance& plugin, const float rawControls[3],
                                         const std::vector<std::vector<float>>& input) {
    const auto channels = static_cast<std::size_t>(plugin.channels);
    float controls[3] = {rawControls[0], rawControls[1], rawControls[2]};
    std::vector<std::vector<float>> in = input;
    std::vector<std::vector<float>> out(channels, std::vector<float>(input[0].size()));
    for (std::uint32_t k = 0; k < 3; ++k) plugin.descriptor->connect_port(plugin.handle, k, &controls[k]);
    for (std::size_t c = 0; c < channels; ++c) {
        plugin.descriptor->connect_port(plugin.handle, kFirstAudioPort + static_cast<std::uint32_t>(c), in[c].data());
        plugin.descriptor->connect_port(plugin.handle, kFirstAudioPort + static_cast<std::uint32_t>(channels + c),
                                        out[c].data());
    }
    plugin.descriptor->run(plugin.handle, static_cast<std::uint32_t>(input[0].size()));
    return out;
}

}  // namespace vexobit::lv2test
