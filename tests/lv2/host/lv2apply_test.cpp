// lv2apply (a command-line LV2 host) renders files through each plug-in of
// the built bundle; vexobit-render renders the same files through the
// VST 2.4 module with the documented equivalent parameter values. The two
// results must be the same samples, bit for bit.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "effect/core/decibels.h"
#include "tests/lv2/support/lv2_runner.h"

namespace vexobit::lv2test {
namespace {

namespace fs = std::filesystem;

// Interleaved float samples of a whole file.
struct Audio {
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> samples;
};

// Writes 32-bit float WAV so the input reaches both tools without rounding to a sample format.
void writeFloatWav(const fs::path& path, const Audio& audio) {
    SF_INFO info{};
    info.channels = audio.channels;
    info.samplerate = audio.sampleRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The sample count is interleaved, so the frame count divides by channels: 60000 stereo
    // samples give 30000 frames.
    const auto frames = static_cast<sf_count_t>(audio.samples.size() / static_cast<std::size_t>(audio.channels));
    EXPECT_EQ(sf_writef_float(file, audio.samples.data(), frames), frames);
    sf_close(file);
}

// Answers an empty Audio when the file cannot be opened, so a tool that wrote nothing fails the
// size checks below rather than crashing.
Audio readWav(const fs::path& path) {
    SF_INFO info{};
    Audio audio;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return audio;
    // Both outputs must be float, or the bit-for-bit comparison would compare converted values.
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT) << path;
    audio.channels = info.channels;
    audio.sampleRate = info.samplerate;
    audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    return audio;
}

// A number as text that reads back as exactly this float.
std::string exact(float value) {
    char text[40];
    // The float widens to double exactly, and 17 significant digits print any double so that it
    // parses back to the same value, so the tool receives exactly this float.
    std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
    return text;
}

// Discards the tool's stdout and answers std::system's status, which is 0 when the command
// succeeded; the trace names the command on failure.
int run(const std::string& command) {
    SCOPED_TRACE(command);
    return std::system((command + " >/dev/null").c_str());
}

struct Case {
    const char* uri;
    int channels;
    int sampleRate;
    Controls controls;
};

// Gains stay at or below 0 dB: the module's gain parameters run from 0 to 1.
TEST(Lv2Apply, RendersTheSameSamplesAsTheModule) {
    // Controls are input decibels, rate table entry and output decibels, in that order.
    const Case cases[] = {
        {"urn:vexobit:lv2:stereo", 2, 44100, {0.0f, 31.0f, 0.0f}},
        {"urn:vexobit:lv2:stereo", 2, 48000, {-6.0f, 9.0f, -3.0f}},
        {"urn:vexobit:lv2:mono", 1, 44100, {-0.5f, 0.0f, -1.5f}},
        {"urn:vexobit:lv2:mono", 1, 22050, {-20.0f, 16.0f, -6.0f}},
    };
    const fs::path folder = fs::path(testing::TempDir()) / "vexobit_lv2apply";
    fs::create_directories(folder);
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uri << " at " << c.sampleRate << " Hz: " << c.controls.inputDecibels
                                        << " dB, entry " << c.controls.tickRate << ", " << c.controls.outputDecibels
                                        << " dB");
        const std::string name = "case" + std::to_string(number++);
        const fs::path in = folder / (name + "-in.wav");
        const fs::path viaLv2 = folder / (name + "-lv2.wav");
        const fs::path viaModule = folder / (name + "-module.wav");
        // Old outputs are removed first, so a file left by an earlier run cannot pass for one a
        // tool failed to write.
        fs::remove(viaLv2);
        fs::remove(viaModule);

        Audio input{c.channels, c.sampleRate, {}};
        // number is already incremented here, so case 0 uses seed 1, case 1 seed 2, and so on.
        const auto signal = testSignal(c.channels, 30000, static_cast<std::uint32_t>(number));
        // Interleaves the per-channel signals frame by frame: left 0, right 0, left 1, right 1.
        for (std::size_t i = 0; i < signal[0].size(); ++i) {
            for (const auto& channel : signal) input.samples.push_back(channel[i]);
        }
        writeFloatWav(in, input);

        const Controls& k = c.controls;
        // lv2apply gets the controls by port symbol in decibels and table entries; vexobit-render
        // gets the module's 0..1 values, a gain from the decibels and the entry's slice midpoint,
        // so entry 9 becomes (9 + 0.5) / 32 = 0.296875.
        ASSERT_EQ(run(std::string(VEXOBIT_TOOL_PRELOAD) + " '" VEXOBIT_LV2APPLY "' -i '" + in.string() + "' -o '" +
                      viaLv2.string() + "' -c input_gain " + exact(k.inputDecibels) + " -c tick_rate " +
                      exact(k.tickRate) + " -c output_gain " + exact(k.outputDecibels) + " " + c.uri),
                  0);
        // The mapping the README gives VST 2.4 users.
        ASSERT_EQ(run("'" VEXOBIT_RENDER "' -q '" + in.string() + "' -o '" + viaModule.string() + "' -p 0=" +
                      exact(gainFromDecibels(k.inputDecibels)) + " -p 1=" + exact((k.tickRate + 0.5f) / 32.0f) +
                      " -p 2=" + exact(gainFromDecibels(k.outputDecibels))),
                  0);

        const Audio lv2 = readWav(viaLv2);
        const Audio module = readWav(viaModule);
        EXPECT_EQ(lv2.channels, c.channels);
        EXPECT_EQ(lv2.sampleRate, c.sampleRate);
        // Both outputs must hold as many samples as the input before they are walked index by
        // index.
        ASSERT_EQ(lv2.samples.size(), input.samples.size());
        ASSERT_EQ(module.samples.size(), input.samples.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < lv2.samples.size(); ++i) {
            // memcmp compares bit patterns, so -0.0 against 0.0 counts as a difference; only the
            // first difference is reported, the rest are counted.
            if (std::memcmp(&lv2.samples[i], &module.samples[i], sizeof(float)) != 0 && differing++ == 0) {
                ADD_FAILURE() << "first difference at sample " << i << ": lv2apply " << lv2.samples[i]
                              << ", vexobit-render " << module.samples[i];
            }
        }
        EXPECT_EQ(differing, 0u);
        // The signal got through: not all silence.
        std::size_t nonZero = 0;
        for (const float x : lv2.samples) nonZero += x != 0.0f;
        // Guards against both tools agreeing on an output that is mostly silence.
        EXPECT_GT(nonZero, lv2.samples.size() / 4);
    }
}

}  // namespace
}  // namespace vexobit::lv2test
