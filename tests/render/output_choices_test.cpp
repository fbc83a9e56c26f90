// Output formats the command line asks for that cannot be had as asked:
// refused before anything is written, never silently replaced by another.
#include <gtest/gtest.h>

#include "tests/render/render_harness.h"

namespace render_test {
namespace {

TEST(OutputChoices, AFormatThatCannotBeWrittenWholeHereIsRefusedAndLeavesNothing) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    // Sound Designer II keeps half of itself in a Mac resource fork: written
    // here it is an unreadable file and an empty `._` beside it.
    // libsndfile writes SDS with other samples than it is given, in every
    // width it offers: checked by writing samples and reading them back.
    const Case cases[] = {
        {{"in.wav", "-t", "sd2", "-o", "out.sd2"}, "resource fork"},
        {{"in.wav", "-o", "out.sd2"}, "resource fork"},
        {{"-t", "sd2", "in.wav"}, "resource fork"},
        {{"in.wav", "-t", "sds", "-o", "out.sds"}, "does not give back the samples written in it"},
        {{"in.wav", "-b", "24", "-o", "out.sds"}, "does not give back the samples written in it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        const TempFolder folder;
        writeSound(folder / "in.wav", testSignal(1000, 61), 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        const ToolRun run = runTool(c.args, folder.path());
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(errorLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
        EXPECT_EQ(listing(folder.path()), std::vector<std::string>{"in.wav"});
    }
}

TEST(OutputChoices, SamplesOrAContainerTheCommandLineDoesNotQuiteSayAreRefused) {
    struct Case {
        const char* name;
        int inputFormat;
        std::vector<std::string> args;
        int expected;          // the result's format; 0: refused as a usage error
        const char* mentions;  // part of the refusal
    };
    const Case cases[] = {
        {"an extension that names no type", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"in.wav", "-o", "out.xyz"}, 0,
         ".xyz is no type libsndfile writes"},
        {"-t keeps that name", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"-t", "wav", "in.wav", "-o", "out.xyz"},
         SF_FORMAT_WAV | SF_FORMAT_PCM_16, ""},
        {"no extension keeps the input's type", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, {"in.wav", "-o", "out"},
         SF_FORMAT_AIFF | SF_FORMAT_PCM_16, ""},
        {"signed 8 bits into WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"-b", "8", "-e", "signed", "in.wav", "-o", "out.wav"},
         0, "WAV (Microsoft) holds 8-bit samples unsigned only"},
        {"signed 8 bits into AIFF", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         {"-b", "8", "-e", "signed", "in.wav", "-o", "out.aiff"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, ""},
        {"8 bits into WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"-b", "8", "in.wav", "-o", "out.wav"},
         SF_FORMAT_WAV | SF_FORMAT_PCM_U8, ""},
        {"unsigned from 24 bits", SF_FORMAT_WAV | SF_FORMAT_PCM_24, {"-e", "unsigned", "in.wav", "-o", "out.wav"}, 0,
         "unsigned samples have 8 bits, fewer than the input's 24-bit samples; give -b 8"},
        {"unsigned from floats", SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"-e", "unsigned", "in.wav", "-o", "out.wav"}, 0,
         "unsigned samples have 8 bits, fewer than the input's float samples"},
        {"unsigned 8 bits from 24", SF_FORMAT_WAV | SF_FORMAT_PCM_24,
         {"-e", "unsigned", "-b", "8", "in.wav", "-o", "out.wav"}, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, ""},
        {"unsigned from 8 bits", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, {"-e", "unsigned", "in.wav", "-o", "out.wav"},
         SF_FORMAT_WAV | SF_FORMAT_PCM_U8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        writeSound(folder / "in.wav", testSignal(1000, 63), 1, 44100, c.inputFormat);
        const ToolRun run = runTool(c.args, folder.path());
        if (c.expected == 0) {
            EXPECT_EQ(run.exitCode, 2) << run.err;
            EXPECT_EQ(errorLines(run.err), 1) << run.err;
            EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
            EXPECT_EQ(listing(folder.path()), std::vector<std::string>{"in.wav"});
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(readSound(folder / c.args.back()).info.format, c.expected);
    }
}

}  // namespace
}  // namespace render_test
