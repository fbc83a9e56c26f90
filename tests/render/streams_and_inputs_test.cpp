// Where a render reads and writes besides plain files, and what it carries
// along: standard input and output in a pipeline, an input cut short, outputs
// that exist already under --no-clobber, and the input's tags, loop points
// and cue markers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "tests/render/render_harness.h"

namespace render_test {
namespace {

TEST(StreamsAndInputs, ReadsStandardInputAndWritesStandardOutputInAPipeline) {
    const TempFolder folder;
    // Mono, so each of the 7000 samples is one frame, and a result's sample count equals its frame
    // count.
    const std::vector<float> signal = testSignal(7000, 21);
    // The same signal is stored as 24-bit FLAC and as float WAV, so each pipeline below starts
    // from an input whose format its result can be checked against.
    writeSound(folder / "in.flac", signal, 1, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    writeSound(folder / "in.wav", signal, 1, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // One pipeline: the shell script, the file it leaves in the folder, and the libsndfile format
    // that file must have.
    struct Case {
        const char* script;
        const char* result;
        int format;
    };
    const Case cases[] = {
        // The output keeps the input's format, or takes the one -t names.
        {"cat in.flac | \"$TOOL\" - -o - | cat > a.flac", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"cat in.wav | \"$TOOL\" -t wav - -o - | cat > b.wav", "b.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"\"$TOOL\" in.wav -o - -t flac > c.flac", "c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"\"$TOOL\" - -o d.wav < in.wav", "d.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        // sox cannot fix the length in a header it wrote into a pipe: its
        // guess is no sign of a damaged input.
        {"sox in.wav -b 16 -t wav - | \"$TOOL\" - -o - | cat > e.wav", "e.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    };
    // The module driven directly gives the reference that every result's length, and each float
    // result's bits, must match.
    DirectModule vexobit(VEXOBIT_MODULE_PATH);
    const std::vector<float> expected = vexobit.render(signal, 44100.0f, 512);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Each script runs in the temporary folder, where in.flac and in.wav lie, and names the
        // program as $TOOL.
        const ToolRun run = runShell(std::string("set -e; ") + c.script, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(errorLines(run.err), 0) << run.err;
        // The result is read back from the folder whether the program wrote it itself or the
        // shell's redirection did.
        const Sound result = readSound(folder / c.result);
        EXPECT_EQ(result.info.format, c.format);
        ASSERT_EQ(result.samples.size(), expected.size());
        // Only float results are compared bit for bit; the 24-bit FLAC and 16-bit WAV results are
        // rounded to their sample size, so only their length is checked.
        if ((c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT) {
            EXPECT_TRUE(sameBits(result.samples, expected));
        }
    }
    // Standard input with no -o names no output file, and the program refuses it with exit code 2
    // and a hint to give -o.
    const ToolRun noOutput = runShell("\"$TOOL\" - < in.wav", folder.path());
    EXPECT_EQ(noOutput.exitCode, 2);
    EXPECT_NE(noOutput.err.find("give -o FILE"), std::string::npos) << noOutput.err;
}

TEST(StreamsAndInputs, AnInputThatEndsEarlyIsRenderedAndReported) {
    struct Case {
        const char* name;
        int format;
    };
    // Three containers, each 16-bit mono, so one frame is 2 bytes of data.
    const Case cases[] = {{"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                          {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                          {"cut.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        // The uncut file, 10000 frames, whose header states the full length.
        writeSound(folder / "whole", testSignal(10000, 22), 1, 44100, c.format);
        // Cut in the middle of the data: the header still counts 10000 frames.
        const std::string bytes = readText(folder / "whole");
        // Dropping the last 2 * 4000 = 8000 bytes removes 4000 frames, leaving 6000 of the 10000
        // the header states.
        std::ofstream(folder / c.name, std::ios::binary) << bytes.substr(0, bytes.size() - 2 * 4000);
        const ToolRun run = runTool({c.name, "-o", "out.wav"}, folder.path());
        // Exit code 1 reports the short input, yet the output is still written with the 6000
        // frames that were there.
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(std::string(c.name) + " ended early: 6000 of the 10000 frames its header promises"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(readSound(folder / "out.wav").info.frames, 6000);

        // The uncut file renders with exit code 0 and no error lines, so the failure above comes
        // from the cut alone.
        const ToolRun whole = runTool({"whole", "-o", "whole-out.wav"}, folder.path());
        EXPECT_EQ(whole.exitCode, 0) << whole.err;
        EXPECT_EQ(errorLines(whole.err), 0) << whole.err;
    }

    // An Ogg stream cut short has no last page: libsndfile finds no length.
    const TempFolder folder;
    // 88200 frames at 44100 Hz is two seconds of Vorbis.
    writeSound(folder / "whole.ogg", testSignal(88200, 27), 1, 44100, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    const std::string bytes = readText(folder / "whole.ogg");
    // Only the first half of the bytes is kept.
    std::ofstream(folder / "cut.ogg", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    const ToolRun run = runTool({"cut.ogg", "-o", "out.wav"}, folder.path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The frame count found in a cut Ogg stream depends on where the bytes stop, so only the fixed
    // parts of the message are checked.
    EXPECT_NE(run.err.find("cut.ogg ended early: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" frames, and no end where its length is kept"), std::string::npos) << run.err;
    // Without a known length nothing predicts a result past 4 GiB, so the output stays a plain
    // float WAV.
    EXPECT_EQ(readSound(folder / "out.wav").info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT) << "no RF64 for no length";
}

// A WAV header stating its data chunk's size, and a file that long: sparse,
// so it takes no room on disk.
void writeLongWav(const fs::path& file, std::uint32_t dataBytes, std::uint64_t fileBytes) {
    // 1000 frames of 16-bit mono make 2000 data bytes after a 44-byte header with no other chunk,
    // as the check below requires.
    writeSound(file, testSignal(1000, 26), 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::string bytes = readText(file);
    // Writes a 32-bit size little-endian, low byte first, at a byte offset in the header.
    const auto putSize = [&](std::size_t at, std::uint32_t size) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
    };
    // The data chunk's size field sits at byte 40 only when "data" starts at byte 36; an ASSERT
    // here returns from this function only, not from the test.
    ASSERT_EQ(bytes.substr(36, 4), "data");
    putSize(40, dataBytes);
    // The RIFF size at byte 4 counts everything after its own field: the 36 header bytes from
    // "WAVE" to the data size, plus the data.
    putSize(4, dataBytes + 36u);
    std::ofstream(file, std::ios::binary) << bytes;
    // Growing the file to fileBytes adds bytes that read as zeros; shrinking it below the header's
    // data size leaves the header promising more than is there.
    fs::resize_file(file, fileBytes);
}

TEST(StreamsAndInputs, AWavResultThatWouldPassFourGibibytesIsWrittenAsRf64) {
    const TempFolder folder;
    // 2.25 GiB of 16-bit samples; as floats they take 4.5 GiB, more than a
    // WAV header can count. The render is stopped after its first block.
    constexpr std::uint32_t kDataBytes = 0x90000000u;
    // With 44 + kDataBytes the file really holds every frame its header states, the first 1000 of
    // them sound and the rest zeros.
    writeLongWav(folder / "long.wav", kDataBytes, 44ull + kDataBytes);
    const std::vector<std::string> before = listing(folder.path());
    // The environment variable makes the program print a line and wait after its first block, so
    // the test can stop it before it writes gigabytes.
    StartedTool tool = startTool({"long.wav", "-e", "float", "-o", "out.wav"}, folder.path(),
                                 {"VEXOBIT_RENDER_TEST_PAUSE_AFTER_FIRST_BLOCK=1"});
    std::string err;
    const bool paused = waitForLine(tool, "paused after the first block of long.wav", err);
    // SIGINT ends the paused render; 130 is 128 plus SIGINT's number 2.
    kill(tool.process, SIGINT);
    EXPECT_EQ(waitTool(tool), 130);
    ASSERT_TRUE(paused) << err;
    // The RF64 decision is reported before the first block, from the input's stated length.
    EXPECT_NE(err.find("out.wav passes 4 GiB: written as RF64"), std::string::npos) << err;
    // The interrupted render leaves the folder as it was, with no partial out.wav.
    EXPECT_EQ(listing(folder.path()), before);
}

TEST(StreamsAndInputs, AHeaderPromisingMoreThanTheFileHoldsMakesNoRf64) {
    const TempFolder folder;
    // A header that promises 2 GiB of 16-bit samples (4 GiB as floats) in a
    // file of 1000 frames: the result holds those 1000.
    writeLongWav(folder / "promise.wav", 0x7FFFFF00u, 44 + 2000);
    const ToolRun run = runTool({"promise.wav", "-e", "float", "-o", "out.wav"}, folder.path());
    EXPECT_EQ(run.exitCode, 1) << "the input still ends early";
    EXPECT_NE(run.err.find("promise.wav ended early: 1000 of the 1073741696 frames"), std::string::npos) << run.err;
    // No RF64 notice appears: the result is a plain float WAV of the 1000 frames that were there.
    EXPECT_EQ(run.err.find("4 GiB"), std::string::npos) << run.err;
    EXPECT_EQ(readSound(folder / "out.wav").info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

TEST(StreamsAndInputs, NoClobberSkipsExistingOutputsAndRendersTheRest) {
    const TempFolder folder;
    writeSound(folder / "a.wav", testSignal(1000, 23), 1, 44100);
    writeSound(folder / "b.wav", testSignal(1000, 24), 1, 44100);
    // An output already under the default name for a.wav, stem plus "-vexobit"; its text must
    // survive the run.
    std::ofstream(folder / "a-vexobit.wav") << "keep me\n";
    const ToolRun run = runTool({"--no-clobber", "a.wav", "b.wav"}, folder.path());
    // A skipped file is no failure: the exit code stays 0 with one file rendered.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("a-vexobit.wav exists; skipped"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Rendered 1 file (1 skipped)"), std::string::npos) << run.err;
    EXPECT_EQ(readText(folder / "a-vexobit.wav"), "keep me\n");
    EXPECT_EQ(readSound(folder / "b-vexobit.wav").info.frames, 1000);

    // Now both outputs exist and both are skipped; -q silences the skip notices and the summary,
    // still with exit code 0.
    const ToolRun again = runTool({"--no-clobber", "-q", "a.wav", "b.wav"}, folder.path());
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.err, "");
    // --no-clobber and --force contradict each other, and the command line is refused with exit
    // code 2.
    const ToolRun both = runTool({"--no-clobber", "--force", "a.wav"}, folder.path());
    EXPECT_EQ(both.exitCode, 2);
}

TEST(StreamsAndInputs, TagsLoopPointsAndCuesGoAlongWhereTheContainerHoldsThem) {
    const TempFolder folder;
    // 22050 Hz 16-bit mono WAV, a container that can hold tags, an instrument chunk and cue
    // points.
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 22050;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open((folder / "loop.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    sf_set_string(out, SF_STR_TITLE, "Snare");
    sf_set_string(out, SF_STR_ARTIST, "Drummer");
    // One loop from frame 100 to 900, read back below as loop_count 1 with those bounds.
    SF_INSTRUMENT instrument = forwardLoopInstrument(100, 900);
    sf_command(out, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    // Two cue points at frames 250 and 700, both checked on the result.
    SF_CUES cues{};
    cues.cue_count = 2;
    cues.cue_points[0] = dataCuePoint(1, 250);
    cues.cue_points[1] = dataCuePoint(2, 700);
    sf_command(out, SFC_SET_CUE, &cues, sizeof cues);
    const std::vector<float> signal = testSignal(1000, 25);
    sf_writef_float(out, signal.data(), 1000);
    sf_close(out);

    // With no -o the result goes to loop-vexobit.wav beside the input.
    const ToolRun wav = runTool({"loop.wav"}, folder.path());
    ASSERT_EQ(wav.exitCode, 0) << wav.err;
    EXPECT_EQ(errorLines(wav.err), 0) << wav.err;
    SF_INFO readInfo{};
    SNDFILE* in = sf_open((folder / "loop-vexobit.wav").c_str(), SFM_READ, &readInfo);
    ASSERT_NE(in, nullptr);
    EXPECT_STREQ(sf_get_string(in, SF_STR_TITLE), "Snare");
    EXPECT_STREQ(sf_get_string(in, SF_STR_ARTIST), "Drummer");
    SF_INSTRUMENT loops{};
    ASSERT_EQ(sf_command(in, SFC_GET_INSTRUMENT, &loops, sizeof loops), SF_TRUE);
    EXPECT_EQ(loops.basenote, 60);
    ASSERT_EQ(loops.loop_count, 1);
    EXPECT_EQ(loops.loops[0].start, 100u);
    EXPECT_EQ(loops.loops[0].end, 900u);
    SF_CUES markers{};
    ASSERT_EQ(sf_command(in, SFC_GET_CUE, &markers, sizeof markers), SF_TRUE);
    ASSERT_EQ(markers.cue_count, 2u);
    EXPECT_EQ(markers.cue_points[0].sample_offset, 250u);
    EXPECT_EQ(markers.cue_points[1].sample_offset, 700u);
    sf_close(in);

    // FLAC keeps the tags; loop points and cues it cannot hold, and a batch
    // says so once.
    fs::copy_file(folder / "loop.wav", folder / "again.wav");
    const ToolRun flac = runTool({"-t", "flac", "-j", "1", "loop.wav", "again.wav"}, folder.path());
    ASSERT_EQ(flac.exitCode, 0) << flac.err;
    EXPECT_NE(flac.err.find("FLAC (Free Lossless Audio Codec) cannot hold the loop points and cue markers of "
                            "loop.wav; left out"),
              std::string::npos)
        << flac.err;
    // The notice is the only error line of the batch, and it names loop.wav.
    EXPECT_EQ(errorLines(flac.err), 1) << flac.err;
    fs::rename(folder / "loop-vexobit.flac", folder / "loop.flac");
    in = sf_open((folder / "loop.flac").c_str(), SFM_READ, &readInfo);
    ASSERT_NE(in, nullptr);
    EXPECT_STREQ(sf_get_string(in, SF_STR_TITLE), "Snare");
    sf_close(in);
}

}  // namespace
}  // namespace render_test
