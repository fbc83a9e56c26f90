// .dmc input: DPCM bytes played through the channel's output stage at the
// tick rate from -p, from level 64 or --dmc-start, into audio at -r; bad
// input of every kind is played as bytes or refused with a message, never a
// crash; and the .dmc options refused where they mean nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tests/support/dpcm_reference.h"
#include "tests/render/render_harness.h"

namespace render_test {
namespace {

using vexobit::test::decodeDpcm;

// The NTSC $F tick rate in Hz, used to convert tick counts into expected frame counts.
constexpr double kNtscF = 33143.9;

void writeBytes(const fs::path& file, const std::string& bytes) {
    // Opened in binary mode so bytes such as '\x00' and '\xff' are written exactly as given.
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(DmcPlayback, PlaysTheDecodedLevelsFromTheirStartAndSettlesOnTheLevelThatHolds) {
    struct Case {
        const char* name;
        std::string bytes;
        // Each case starts from a level given by --dmc-start.
        int startLevel;  // --dmc-start; 64 is the default
        int sampleRate;
        float outputGain;
    };
    const Case cases[] = {
        {"rising from the middle", std::string(17, '\xff'), 64, 44100, 1.0f},
        {"held at the top, where 1 bits cannot raise it", std::string(33, '\xff'), 127, 48000, 0.5f},
        {"held at the bottom", std::string(1, '\x00'), 0, 44100, 1.0f},
        {"toggling around 40, below the tick rate", std::string(49, '\x55'), 40, 22050, 0.8f},
        {"a ramp down and up again", std::string(40, '\x00') + std::string(40, '\xff'), 100, 96000, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        writeBytes(folder / "in.dmc", c.bytes);
        std::vector<std::string> args = {"in.dmc", "-o", "out.wav", "-r", std::to_string(c.sampleRate), "-p",
                                         "Output gain=" + std::to_string(c.outputGain)};
        // --dmc-start is passed only when the level differs from 64, so the default gets exercised
        // as well.
        if (c.startLevel != 64) args.insert(args.end(), {"--dmc-start", std::to_string(c.startLevel)});
        const ToolRun run = runTool(args, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Sound out = readSound(folder / "out.wav");
        EXPECT_EQ(out.info.samplerate, c.sampleRate);
        EXPECT_EQ(out.info.channels, 1);
        EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

        // It ends three ticks after the last bit, when all four interpolated
        // levels are the one that holds.
        const std::vector<int> levels = decodeDpcm(c.bytes, c.startLevel);
        // One level per bit (the 8·bytes + 3 check further down assumes this too), plus 3 ticks
        // until all four interpolated levels agree. For 17 bytes, 136 + 3 = 139 ticks at 44100 Hz
        // is about 185 frames.
        const double ticks = static_cast<double>(levels.size() + 3);
        EXPECT_NEAR(static_cast<double>(out.samples.size()), ticks * c.sampleRate / kNtscF, 2.0);
        // Round-tripping through std::to_string's six decimals gives the same gain the tool parsed
        // from its argument.
        const float gain = static_cast<float>(std::stod(std::to_string(c.outputGain)));
        // The last frame must equal the final level mapped around 64 and scaled by the gain; level
        // 127 at gain 0.5 gives 63/64 · 0.5.
        EXPECT_EQ(out.samples.back(), static_cast<float>(levels.back() - 64) / 64.0f * gain);
        // Before the first tick the level is where the program set it (above
        // the tick rate, the first frame comes before it).
        if (c.sampleRate > kNtscF) {
            EXPECT_EQ(out.samples.front(), static_cast<float>(c.startLevel - 64) / 64.0f * gain);
        }
        // The output never leaves the levels' range, which the interpolation
        // overshoots by a little at most.
        const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
        for (const float v : out.samples) {
            ASSERT_GE(v, (static_cast<float>(std::min(*low, c.startLevel) - 64) / 64.0f - 0.1f) * gain);
            ASSERT_LE(v, (static_cast<float>(std::max(*high, c.startLevel) - 64) / 64.0f + 0.1f) * gain);
        }
    }
}

TEST(DmcPlayback, TakesStandardInputWithTypeDmcAndWritesAnyAudioFormat) {
    const TempFolder folder;
    // 65 bytes, which is 16·4 + 1, a valid sample length.
    writeBytes(folder / "in.dmc", std::string(65, '\x5b'));
    ASSERT_EQ(runTool({"in.dmc"}, folder.path()).exitCode, 0);
    // With no -o, the output is named after the input with "-vexobit.wav" added.
    const Sound expected = readSound(folder / "in-vexobit.wav");

    const ToolRun piped = runShell("cat in.dmc | \"$TOOL\" -t dmc - -o piped.wav", folder.path());
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_TRUE(sameBits(readSound(folder / "piped.wav").samples, expected.samples));

    const ToolRun flac = runTool({"in.dmc", "-o", "out.flac", "-r", "32000"}, folder.path());
    ASSERT_EQ(flac.exitCode, 0) << flac.err;
    const Sound compressed = readSound(folder / "out.flac");
    // Only the container bits are compared, since FLAC carries its own sample subtype.
    EXPECT_EQ(compressed.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    EXPECT_EQ(compressed.info.samplerate, 32000);
    const ToolRun sixteen = runTool({"in.dmc", "-o", "out16.wav", "-b", "16"}, folder.path());
    ASSERT_EQ(sixteen.exitCode, 0) << sixteen.err;
    EXPECT_EQ(readSound(folder / "out16.wav").info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

TEST(DmcPlayback, BadInputIsPlayedAsBytesOrRefusedWithAMessage) {
    const TempFolder folder;
    writeSound(folder / "sound.wav", testSignal(3000, 4), 1, 44100);
    writeSound(folder / "sound.flac", testSignal(3000, 4), 1, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    fs::copy_file(folder / "sound.wav", folder / "renamed-wav.dmc");
    fs::copy_file(folder / "sound.flac", folder / "renamed-flac.dmc");
    writeBytes(folder / "empty.dmc", "");
    writeBytes(folder / "one.dmc", "\x3c");
    writeBytes(folder / "two.dmc", "\x01\xfe");
    writeBytes(folder / "hundred.dmc", std::string(100, '\x99'));
    writeBytes(folder / "too-long-for-one.dmc", std::string(5000, '\x66'));
    // One byte past 1 MiB, just above the size limit.
    writeBytes(folder / "huge.dmc", std::string((1 << 20) + 1, '\x66'));
    fs::create_directory(folder / "folder.dmc");
    struct Case {
        const char* input;
        int exitCode;
        const char* message;  // in stderr
    };
    // Exit 1 cases are refused before any output is written. Exit 0 cases are played with, at
    // most, a note; one.dmc expects the empty message, which find matches at position 0.
    const Case cases[] = {
        {"empty.dmc", 1, "empty.dmc is empty"},
        {"renamed-wav.dmc", 1, "renamed-wav.dmc starts like a WAV file, not DPCM data"},
        {"renamed-flac.dmc", 1, "renamed-flac.dmc starts like a FLAC file"},
        {"huge.dmc", 1, "huge.dmc is larger than 1 MiB"},
        {"missing.dmc", 1, "missing.dmc does not exist"},
        {"folder.dmc", 1, "folder.dmc is a folder"},
        {"one.dmc", 0, ""},
        {"two.dmc", 0, "two.dmc is 2 bytes; one sample on the NES is 16 n + 1 bytes"},
        {"hundred.dmc", 0, "all 100 are played"},
        {"too-long-for-one.dmc", 0, "at most 4081"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // --force because every successful case writes the same out.wav, which is also removed at
        // the end of each pass.
        const ToolRun run = runTool({c.input, "-o", "out.wav", "--force"}, folder.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        if (c.exitCode != 0) {
            EXPECT_FALSE(fs::exists(folder / "out.wav"));
            continue;
        }
        const auto bytes = static_cast<double>(readText(folder / c.input).size());
        // Every byte is played, even past the 4081 limit of a single sample: 8 ticks per byte plus
        // 3. For example, 100 bytes gives 803 ticks, about 1068 frames at 44100 Hz.
        EXPECT_NEAR(static_cast<double>(readSound(folder / "out.wav").samples.size()),
                    (8 * bytes + 3) * 44100 / kNtscF, 2.0);
        fs::remove(folder / "out.wav");
    }
    // Never anything left behind.
    for (const auto& name : listing(folder.path())) EXPECT_NE(name.front(), '.') << name;
}

// Each misuse must exit with code 2 and a message naming the problem.
TEST(DmcPlayback, DmcOptionsWhereTheyMeanNothingAreUsageErrors) {
    const TempFolder folder;
    writeSound(folder / "in.wav", testSignal(2000, 6), 1, 44100);
    writeBytes(folder / "in.dmc", std::string(17, '\x0f'));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"in.dmc", "-o", "again.dmc"}, "in.dmc is DPCM data already"},
        {{"in.dmc", "-t", "dmc"}, "in.dmc is DPCM data already"},
        {{"in.wav", "--split"}, "--split is for .dmc outputs"},
        {{"in.wav", "-o", "-", "-t", "dmc", "--split"}, "--split writes several files"},
        {{"in.wav", "-r", "48000"}, "-r is for .dmc inputs"},
        {{"in.wav", "--dmc-start", "10"}, "--dmc-start is for .dmc inputs"},
        {{"in.dmc", "--dmc-start", "128"}, "--dmc-start 128 is out of range"},
        {{"in.dmc", "-r", "100"}, "-r 100 is out of range"},
        {{"in.wav", "-o", "x.dmc", "-b", "16"}, "a .dmc holds DPCM bits"},
        {{"in.wav", "-o", "x.wav", "-t", "dmc"}, "ask for different containers"},
        {{"in.wav", "-o", "x.dmc", "--plugin", PROBE_PLUGIN_PATH}, "drop --plugin"},
        {{"-t", "dmc"}, "the .dmc options need INPUT files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ToolRun run = runTool(c.args, folder.path());
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // None of the refused runs wrote a file.
    EXPECT_EQ(listing(folder.path()), (std::vector<std::string>{"in.dmc", "in.wav"}));
}

}  // namespace
}  // namespace render_test
