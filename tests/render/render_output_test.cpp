// What vexobit-render writes: the same samples as a host driving the module
// by hand, per channel, in the input's format, whatever the batch size.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "tests/render/render_harness.h"

namespace render_test {
namespace {

// Each test gets its own temporary folder, removed with its contents afterwards, and a reference
// copy of the module loaded straight from VEXOBIT_MODULE_PATH.
class RenderOutput : public testing::Test {
protected:
    TempFolder folder;
    // DirectModule::render builds a fresh instance on every call, so each expected buffer starts
    // from untouched module state however many renders came before it in the same test.
    DirectModule vexobit{VEXOBIT_MODULE_PATH};
};

TEST_F(RenderOutput, MatchesDrivingTheModuleDirectlyBitForBit) {
    struct Case {
        const char* name;
        int sampleRate;
        // The reference render is given blockSize, while options carries the matching command-line
        // spelling; the two are kept in step by hand in each case.
        int blockSize;  // 0: the default, 512
        std::vector<std::string> options;
        // Index and value pairs for the reference, matching the "-p INDEX=VALUE" options in the
        // same case and in the same order.
        std::vector<std::pair<int, float>> parameters;
    };
    // 5000 frames split into 9 full blocks of 512 plus 392, or 16 blocks of 300 plus a short last
    // block of 200, or 5000 blocks of one frame, so short final blocks are covered. Both
    // "--block-size 300" and "--block-size=1" are used.
    const Case cases[] = {
        {"defaults", 48000, 0, {}, {}},
        {"odd block size", 44100, 300, {"--block-size", "300"}, {}},
        {"one frame per block", 22050, 1, {"--block-size=1"}, {}},
        {"slowest rate and gains", 48000, 512, {"-p", "1=0", "-p", "0=0.25", "-p", "2=1"}, {{1, 0.0f}, {0, 0.25f}, {2, 1.0f}}},
    };
    // One signal with seed 1 serves every case; only the sample rate in the file header changes
    // from case to case.
    const std::vector<float> signal = testSignal(5000, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = folder / "in.wav";
        const fs::path output = folder / "in-vexobit.wav";
        // Every case writes to the same output name and passes no --force, so the previous case's
        // result is removed first.
        fs::remove(output);
        writeSound(input, signal, 1, c.sampleRate);
        std::vector<std::string> args = c.options;
        args.push_back("in.wav");
        // The input name is relative and the program runs inside the folder, so the default output
        // in-vexobit.wav lands beside the input.
        const ToolRun run = runTool(args, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Sound result = readSound(output);
        EXPECT_EQ(result.info.samplerate, c.sampleRate);
        EXPECT_EQ(result.info.channels, 1);
        // A float WAV input has to give a float WAV output; any other encoding would round the
        // samples and break the bit-for-bit comparison below.
        EXPECT_EQ(result.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        const std::vector<float> expected =
            vexobit.render(signal, static_cast<float>(c.sampleRate), c.blockSize ? c.blockSize : 512, c.parameters);
        // The comparison is of bit patterns, so even 0.0 against -0.0 counts as a difference.
        EXPECT_TRUE(sameBits(result.samples, expected));
    }
}

TEST_F(RenderOutput, EachChannelGoesThroughItsOwnInstance) {
    const std::vector<float> left = testSignal(4000, 2);
    const std::vector<float> right = testSignal(4000, 3);
    // The silent third channel is expected to equal a fresh instance's response to silence,
    // rendered separately like the other two channels.
    const std::vector<float> third(4000, 0.0f);
    writeSound(folder / "three.wav", interleave({left, right, third}), 3, 48000);
    // A single "-p 1=0.3" on the command line applies to all three channels, so each reference
    // render below receives the same pair.
    const ToolRun run = runTool({"-p", "1=0.3", "three.wav"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Sound result = readSound(folder / "three-vexobit.wav");
    ASSERT_EQ(result.info.channels, 3);
    // A shared instance would carry one channel's state into the other.
    EXPECT_TRUE(sameBits(result.channel(0), vexobit.render(left, 48000.0f, 512, {{1, 0.3f}})));
    EXPECT_TRUE(sameBits(result.channel(1), vexobit.render(right, 48000.0f, 512, {{1, 0.3f}})));
    EXPECT_TRUE(sameBits(result.channel(2), vexobit.render(third, 48000.0f, 512, {{1, 0.3f}})));
}

TEST_F(RenderOutput, KeepsTheInputFormatUnlessTheOutputNameSaysOtherwise) {
    struct Case {
        const char* input;
        int format;
        // With nullptr no -o is passed, and the program picks the name itself.
        const char* output;  // nullptr: beside the input
        const char* expectedName;
        int expectedFormat;
    };
    // The cases check that the input's container and encoding are kept under the default name,
    // that a -o extension changes only the container (24-bit FLAC to WAV stays 24-bit), that float
    // WAV to FLAC becomes 24-bit integers, and that a name without an extension just gets
    // "-vexobit" appended.
    const Case cases[] = {
        {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, nullptr, "pcm16-vexobit.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"song.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, nullptr, "song-vexobit.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"loop.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, nullptr, "loop-vexobit.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"take.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "take.wav", "take.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "float.flac", "float.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"noext", SF_FORMAT_WAV | SF_FORMAT_PCM_16, nullptr, "noext-vexobit", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    };
    const std::vector<float> signal = testSignal(3000, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The input is stereo with identical channels at 32 kHz, so the rate and the channel count
        // are both checked to survive.
        writeSound(folder / c.input, interleave({signal, signal}), 2, 32000, c.format);
        std::vector<std::string> args = {c.input};
        if (c.output) args.insert(args.end(), {"-o", c.output});
        const ToolRun run = runTool(args, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Sound result = readSound(folder / c.expectedName);
        EXPECT_EQ(result.info.format, c.expectedFormat);
        EXPECT_EQ(result.info.channels, 2);
        EXPECT_EQ(result.info.samplerate, 32000);
        // The output must be exactly as long as the input, with no added tail and no lost frames.
        EXPECT_EQ(result.info.frames, 3000);
    }
}

TEST_F(RenderOutput, ParallelBatchIntoAnOutDirEqualsOneFileAtATime) {
    fs::create_directory(folder / "in");
    fs::create_directory(folder / "batch");
    fs::create_directory(folder / "single");
    // The batch run uses -j 2 and a shared --out-dir; the single runs below use the same parameter
    // and the same input paths.
    std::vector<std::string> batch = {"-j", "2", "--out-dir", "batch", "-p", "1=0.6"};
    for (unsigned i = 0; i < 5; ++i) {
        const std::string name = "in/take" + std::to_string(i) + ".wav";
        // With i from 0 to 4 the lengths are 3000, 3977, 4954, 5931 and 6908 frames, and the
        // channel count alternates 1, 2, 1, 2, 1, so no two jobs are alike.
        writeSound(folder / name, testSignal(3000 + 977 * i, 10 + i), 1 + i % 2, 44100);
        batch.push_back(name);
        const ToolRun one = runTool({"-p", "1=0.6", "--out-dir", "single", name}, folder.path());
        ASSERT_EQ(one.exitCode, 0) << one.err;
    }
    const ToolRun run = runTool(batch, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The listing includes hidden entries, so an equal listing also means the batch left no extra
    // or temporary files in its output folder.
    ASSERT_EQ(listing(folder / "batch"), listing(folder / "single"));
    for (const auto& name : listing(folder / "single")) {
        SCOPED_TRACE(name);
        // Whole files are compared byte for byte, headers included, and not only the samples.
        EXPECT_EQ(readText(folder / "batch" / name), readText(folder / "single" / name));
    }
    EXPECT_EQ(listing(folder / "in").size(), 5u) << "nothing written beside the inputs";
}

TEST_F(RenderOutput, SummarisesOnOneLineUnlessQuiet) {
    // 48000 frames at 48 kHz is 1.0 s and 24000 frames is 0.5 s, giving the 1.5 s reported for
    // both files together.
    writeSound(folder / "a.wav", testSignal(48000, 5), 1, 48000);
    writeSound(folder / "b.wav", testSignal(24000, 6), 1, 48000);
    const ToolRun one = runTool({"a.wav"}, folder.path());
    ASSERT_EQ(one.exitCode, 0);
    // Status goes to stderr, as sox's does: stdout may carry a result.
    EXPECT_EQ(one.out, "");
    // rfind with a start position of 0 matches only at the beginning, so this is a prefix test.
    EXPECT_EQ(one.err.rfind("Wrote a-vexobit.wav: 1.0 s of audio in ", 0), 0u) << one.err;
    EXPECT_NE(one.err.find("x real time"), std::string::npos) << one.err;
    // A single newline means the summary is all that stderr holds.
    EXPECT_EQ(std::count(one.err.begin(), one.err.end(), '\n'), 1);

    // a-vexobit.wav already exists from the first run, hence --force.
    const ToolRun two = runTool({"--force", "a.wav", "b.wav"}, folder.path());
    ASSERT_EQ(two.exitCode, 0);
    EXPECT_EQ(two.err.rfind("Rendered 2 files: 1.5 s of audio in ", 0), 0u) << two.err;
    EXPECT_EQ(two.out, "");

    const ToolRun quiet = runTool({"--force", "-q", "a.wav", "b.wav"}, folder.path());
    ASSERT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");
}

// --progress draws the bar as the frames are rendered, not on a timer: when
// the file starts and at every whole percent, however quick the render.
TEST_F(RenderOutput, ProgressIsDrawnAtEveryWholePercentWhenAskedFor) {
    // 800 blocks: each whole percent is reached by a block of its own.
    writeSound(folder / "long.wav", testSignal(51200, 7), 1, 44100);
    // Group 1 captures the percent. Group 2 captures either "starting" or the time left as
    // minutes:seconds, after a 30-character bar made of # and -.
    const std::regex bar(R"(\[[#-]{30}\] +(\d+)% long\.wav, (starting|\d+:\d\d left))");
    const std::vector<std::string> args = {"--progress", "--force", "--block-size", "64", "long.wav"};
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "stderr on a terminal" : "stderr into a file");
        const ToolRun run = terminal ? runToolOnTerminal(args, folder.path()) : runTool(args, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // A terminal's bar is redrawn in place (and cleared at the end); a log
        // file gets one whole line for each, with no control sequences.
        std::vector<std::string> drawings = split(run.err, terminal ? "\r\033[K" : "\n");
        if (terminal) {
            EXPECT_EQ(drawings.front(), "");
            drawings.erase(drawings.begin());
        } else {
            EXPECT_EQ(run.err.find_first_of("\r\033"), std::string::npos) << run.err;
        }
        // Pieces 0 to 100 are the drawings for each percent, and piece 101 holds the summary line.
        ASSERT_GE(drawings.size(), 102u) << run.err;
        for (int percent = 0; percent <= 100; ++percent) {
            const std::string& drawing = drawings[static_cast<std::size_t>(percent)];
            std::smatch match;
            ASSERT_TRUE(std::regex_match(drawing, match, bar)) << drawing;
            EXPECT_EQ(std::stoi(match[1]), percent) << drawing;
            // Only the 0% drawing says "starting"; every later drawing shows the time left.
            EXPECT_EQ(match[2] == "starting", percent == 0) << drawing;
        }
        EXPECT_EQ(drawings[101].rfind("Wrote long-vexobit.wav: ", 0), 0u) << run.err;
    }
}

TEST(RenderHelp, NamesEveryWayToChooseTheOutputAndWhatHappensToTheSamples) {
    const TempFolder folder;
    const ToolRun run = runTool({"--help"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Each phrase is looked up in stdout on its own, so their order in the help text does not
    // matter.
    for (const char* part : {"- is standard input", "- is standard output", "-t,--type", "-b,--bits", "-e,--encoding",
                             "--no-dither", "TPDF dither", "clipped and counted", "--no-clobber", "loop points",
                             "\"-6 dB\"", "NTSC $7", "--progress", "129, 130, 143"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace render_test
