// Whether an input ended early is judged from what its container promises:
// whole files made by other programs (sox, sndfile-convert, lame) and files
// whose header says "unknown length" are never reported, and a file cut
// short still is, against its container's own count.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/render/render_harness.h"

namespace render_test {
namespace {

// Sets a WAV's RIFF and data sizes to 0xFFFFFFFF, as writers that cannot go
// back to fix them leave them.
void markLengthUnknown(const fs::path& from, const fs::path& to) {
    std::string bytes = readText(from);
    const std::size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    bytes.replace(4, 4, "\xFF\xFF\xFF\xFF");
    bytes.replace(data + 4, 4, "\xFF\xFF\xFF\xFF");
    std::ofstream(to, std::ios::binary) << bytes;
}

// Every frame the file holds, counted by reading it to the end.
sf_count_t framesRead(const fs::path& file) {
    SF_INFO info{};
    SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
    if (!in) return -1;
    std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
    sf_count_t total = 0;
    while (const sf_count_t got = sf_readf_float(in, block.data(), 4096)) total += got;
    sf_close(in);
    return total;
}

TEST(InputLength, WholeFilesFromOtherProgramsAreNotReportedAsEndedEarly) {
    struct Case {
        const char* name;
        const char* script;  // makes x.* from in.wav, then renders it to out.wav
        const char* input;   // the file rendered
    };
    // 1001 frames of 16 bits: a W64 data chunk of 2002 bytes, padded to 2008.
    const Case cases[] = {
        {"W64 from sndfile-convert", "sndfile-convert in.wav x.w64 && \"$TOOL\" x.w64 -o out.wav", "x.w64"},
        {"W64 from sox", "sox in.wav x.w64 && \"$TOOL\" x.w64 -o out.wav", "x.w64"},
        {"MP3 from sox, no Xing tag", "sox in.wav x.mp3 && \"$TOOL\" x.mp3 -o out.wav", "x.mp3"},
        {"MP3 from lame -t, no Xing tag", "lame --quiet -t in.wav x.mp3 && \"$TOOL\" x.mp3 -o out.wav", "x.mp3"},
        {"MP3 from lame, with an Info tag", "lame --quiet in.wav x.mp3 && \"$TOOL\" x.mp3 -o out.wav", "x.mp3"},
        {"WAV of unknown length", "\"$TOOL\" unknown.wav -o out.wav", "unknown.wav"},
        {"WAV of unknown length, from a pipe", "cat unknown.wav | \"$TOOL\" - -o out.wav", "unknown.wav"},
        {"WAV of unknown length, redirected", "\"$TOOL\" - -o out.wav < unknown.wav", "unknown.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        writeSound(folder / "in.wav", testSignal(1001, 41), 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        markLengthUnknown(folder / "in.wav", folder / "unknown.wav");
        const ToolRun run = runShell(std::string("set -e; ") + c.script, folder.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(errorLines(run.err), 0) << run.err;
        const Sound result = readSound(folder / "out.wav");
        EXPECT_EQ(result.info.frames, framesRead(folder / c.input));
        EXPECT_NE(result.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64) << "no RF64 for a small file";
    }

    // The unknown length changes nothing in the samples.
    const TempFolder folder;
    writeSound(folder / "in.wav", testSignal(3000, 42), 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    markLengthUnknown(folder / "in.wav", folder / "unknown.wav");
    ASSERT_EQ(runTool({"in.wav", "-o", "known-out.wav"}, folder.path()).exitCode, 0);
    ASSERT_EQ(runTool({"unknown.wav", "-o", "unknown-out.wav"}, folder.path()).exitCode, 0);
    const Sound known = readSound(folder / "known-out.wav");
    const Sound unknown = readSound(folder / "unknown-out.wav");
    EXPECT_EQ(unknown.info.format, known.info.format);
    EXPECT_TRUE(sameBits(unknown.samples, known.samples));
}

TEST(InputLength, AFileCutShortIsReportedAgainstItsContainersOwnCount) {
    struct Case {
        const char* name;
        const char* make;  // makes x.* from in.wav
        const char* input;
        std::size_t cut;           // bytes taken off the end
        const char* promise;       // part of the report
    };
    // 20001 frames of 16 bits: a W64 data chunk that is padded.
    const Case cases[] = {
        {"W64 from sndfile-convert", "sndfile-convert in.wav x.w64", "x.w64", 200,
         "ended early: 19901 of the 20001 frames its header promises"},
        // lame's Info tag counts the frames; libsndfile gives its count then.
        {"MP3 with an Info tag", "lame --quiet in.wav x.mp3", "x.mp3", 2000, " of the 20001 frames its header promises"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        writeSound(folder / "in.wav", testSignal(20001, 43), 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        ASSERT_EQ(runShell(c.make, folder.path()).exitCode, 0);
        const std::string bytes = readText(folder / c.input);
        ASSERT_GT(bytes.size(), c.cut);
        std::ofstream(folder / (std::string("cut-") + c.input), std::ios::binary)
            << bytes.substr(0, bytes.size() - c.cut);
        const ToolRun run = runTool({std::string("cut-") + c.input, "-o", "out.wav"}, folder.path());
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(std::string("cut-") + c.input + " ended early: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.promise), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace render_test
