// The samples and container of a result: the input's container kept exactly
// (RF64, W64, the extensible header and its channel mask), a container that
// cannot hold the audio refused before rendering, integers rounded to the
// nearest step with dither where bits are lost, clipping counted, and -b/-e.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tests/render/render_harness.h"

namespace render_test {
namespace {

// A file of `frames` frames of a constant, made with the probe plug-in:
// silence in, its Offset parameter out (the probe's output is input times
// 2 * Gain plus Offset, and Gain 0.5 is the identity).
std::vector<std::string> probeConstant(float value) {
    // Nine significant digits are enough to round-trip any float, so the probe receives exactly
    // the float the test computed.
    char offset[64];
    std::snprintf(offset, sizeof offset, "Offset=%.9g", static_cast<double>(value));
    // --plugin replaces the default module with the probe, whose parameters are set here by name
    // rather than by index.
    return {"--plugin", PROBE_PLUGIN_PATH, "-p", offset};
}

// libsndfile scales integer reads to the full 32-bit range, so shifting right by 16 gives the
// value in 16-bit steps. For example, a 16-bit sample of 1001 reads as 1001 << 16 and comes back
// as 1001.
std::vector<int> readInts(const fs::path& file) {
    SF_INFO info{};
    SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
    EXPECT_NE(in, nullptr) << file;
    // A file that fails to open records a failure and yields an empty vector, so the comparisons
    // that follow fail instead of reading garbage.
    if (!in) return {};
    std::vector<int> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_read_int(in, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(in);
    for (int& sample : samples) sample >>= 16;  // 16-bit steps
    return samples;
}

// Returns the file's channel map, or an empty vector when the file does not open or carries no
// map.
std::vector<int> channelMap(const fs::path& file) {
    SF_INFO info{};
    SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
    // When sf_open fails, info.channels stays 0, so the map is already empty.
    std::vector<int> map(static_cast<std::size_t>(info.channels));
    if (!in || sf_command(in, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) !=
                   SF_TRUE)
        map.clear();
    if (in) sf_close(in);
    return map;
}

// Writes 2000 frames at 48 kHz in the given container, with one channel per map entry. The map is
// set before the samples are written.
void writeWithMap(const fs::path& file, int format, const std::vector<int>& map) {
    SF_INFO info{};
    info.channels = static_cast<int>(map.size());
    info.samplerate = 48000;
    info.format = format;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    // sf_strerror(nullptr) reports why the most recent sf_open failed.
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    sf_command(out, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(map.data()), static_cast<int>(map.size() * sizeof(int)));
    // The signal holds 2000 × channels values, written as 2000 interleaved frames.
    const std::vector<float> signal = testSignal(2000 * map.size(), 12);
    sf_writef_float(out, signal.data(), 2000);
    sf_close(out);
}

TEST(SampleFormat, AResultKeepsTheInputsContainerWhateverItsExtension) {
    struct Case {
        const char* name;
        const char* input;
        int format;
        std::vector<std::string> output;  // -o NAME, or empty for the default name
        const char* result;
    };
    // RF64 and W64 stored under a .wav name, and the extensible header, must come back in the same
    // container and encoding, whether the result takes the default name or a -o name ending in
    // .wav.
    const Case cases[] = {
        {"RF64 named .wav", "big.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, {}, "big-vexobit.wav"},
        {"RF64 to -o .wav", "big.wav", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, {"-o", "x.wav"}, "x.wav"},
        {"W64 named .wav", "wide.wav", SF_FORMAT_W64 | SF_FORMAT_PCM_16, {}, "wide-vexobit.wav"},
        {"extensible, 24-bit", "ext.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, {}, "ext-vexobit.wav"},
        {"extensible to -o .wav", "ext.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, {"-o", "y.wav"}, "y.wav"},
    };
    // A 4.0 layout: front pair and rear pair, a mask plain WAV cannot carry.
    const std::vector<int> quad = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
                                   SF_CHANNEL_MAP_REAR_RIGHT};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        writeWithMap(folder / c.input, c.format, quad);
        std::vector<std::string> args = {c.input};
        args.insert(args.end(), c.output.begin(), c.output.end());
        const ToolRun run = runTool(args, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Sound result = readSound(folder / c.result);
        // The format word includes the container type, so RF64 or W64 written under a .wav name
        // must be kept, not turned into plain WAV.
        EXPECT_EQ(result.info.format, c.format);
        EXPECT_EQ(result.info.frames, 2000);
        // Only the extensible header carries the channel mask, so only those cases check that the
        // quad layout survives.
        if ((c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX) {
            EXPECT_EQ(channelMap(folder / c.result), quad);
        }
    }
}

TEST(SampleFormat, AContainerThatCannotHoldTheAudioIsRefusedBeforeRendering) {
    struct Case {
        const char* name;
        int channels;
        int sampleRate;
        const char* output;
        const char* mentions;
    };
    // Each case breaks one limit: MP3's channel count, Opus's list of sample rates, and a rate MP3
    // does not accept.
    const Case cases[] = {
        {"six channels to MP3", 6, 44100, "x.mp3", "holds 1 or 2 channels, not 6"},
        {"44.1 kHz to Opus", 1, 44100, "x.opus", "takes sample rates of 8000, 12000, 16000, 24000, 48000 Hz"},
        {"96 kHz to MP3", 2, 96000, "x.mp3", "not 96000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        writeSound(folder / "in.wav", testSignal(1000 * static_cast<std::size_t>(c.channels), 13), c.channels,
                   c.sampleRate);
        const ToolRun run = runTool({"in.wav", "-o", c.output}, folder.path());
        // Exit code 2 is also what BitsAndEncodingChooseTheOutputsSamples expects for refused
        // options.
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
        // Exactly one error line is printed, and no status line counts as an error.
        EXPECT_EQ(errorLines(run.err), 1) << run.err;
        // Only the input is left in the folder, not even a partial output, which shows the refusal
        // came before any rendering.
        EXPECT_EQ(listing(folder.path()), std::vector<std::string>{"in.wav"});
    }
}

TEST(SampleFormat, IntegerOutputIsRoundedToTheNearestStep) {
    const TempFolder folder;
    // 16 bits in, 16 out: no dither, so a constant three quarters of a step
    // above 1000 must come out as 1001 throughout.
    writeSound(folder / "silence.wav", std::vector<float>(400, 0.0f), 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // 1000.75 / 32768 is three quarters of a 16-bit step above 1000; rounding to nearest gives
    // 1001, whereas truncation would give 1000.
    std::vector<std::string> args = probeConstant(static_cast<float>(1000.75 / 32768.0));
    args.push_back("silence.wav");
    const ToolRun same = runTool(args, folder.path());
    ASSERT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(readInts(folder / "silence-vexobit.wav"), std::vector<int>(400, 1001));

    // Through the probe unchanged from float to 16 bits: three quarters of a
    // step above a value rounds up, a quarter rounds down, negative values
    // the same way.
    const std::pair<double, int> cases[] = {{1000.75, 1001}, {1000.25, 1000}, {-1000.75, -1001}, {-1000.25, -1000},
                                            {0.5, 1},         {-0.4, 0}};
    std::vector<float> signal;
    std::vector<int> expected;
    for (const auto& [steps, rounded] : cases) {
        // Each level fills 100 frames, so the file holds 600 samples and expected lists 600 values
        // in the same order.
        signal.insert(signal.end(), 100, static_cast<float>(steps / 32768.0));
        expected.insert(expected.end(), 100, rounded);
    }
    writeSound(folder / "in.wav", signal, 1, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const ToolRun run =
        runTool({"--plugin", PROBE_PLUGIN_PATH, "-b", "16", "--no-dither", "in.wav", "-o", "out.wav"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readInts(folder / "out.wav"), expected);
}

TEST(SampleFormat, LosingBitsAddsRepeatableTriangularDitherUnlessTurnedOff) {
    const TempFolder folder;
    // 40000 frames give enough samples for the average of the dithered output to settle close to
    // the level.
    constexpr std::size_t kFrames = 40000;
    writeSound(folder / "float.wav", std::vector<float>(kFrames, 0.0f), 1, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeSound(folder / "pcm24.wav", std::vector<float>(kFrames, 0.0f), 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    // 1000.25 steps lies between two steps, so without dither every sample would be 1000.
    const float level = static_cast<float>(1000.25 / 32768.0);
    // Both a float input and a 24-bit input lose bits when written as 16-bit, so both inputs must
    // be dithered.
    for (const char* input : {"float.wav", "pcm24.wav"}) {
        SCOPED_TRACE(input);
        // The same render is written twice under different names, and the two files must match
        // byte for byte.
        for (const char* output : {"a.wav", "b.wav"}) {
            std::vector<std::string> args = probeConstant(level);
            args.insert(args.end(), {"--force", "-b", "16", input, "-o", output});
            const ToolRun run = runTool(args, folder.path());
            ASSERT_EQ(run.exitCode, 0) << run.err;
        }
        EXPECT_EQ(readText(folder / "a.wav"), readText(folder / "b.wav")) << "the same render gives the same file";
        const std::vector<int> samples = readInts(folder / "a.wav");
        ASSERT_EQ(samples.size(), kFrames);
        double sum = 0.0;
        // The minimum and maximum start from the first sample, so the bounds below apply to every
        // sample in the file.
        int low = samples[0], high = samples[0];
        for (const int s : samples) {
            sum += s;
            low = std::min(low, s);
            high = std::max(high, s);
        }
        // TPDF of one step either way: 999 to 1002, and on average the level
        // itself (plain rounding would give 1000 throughout).
        EXPECT_GE(low, 999);
        EXPECT_LE(high, 1002);
        // Here, averaging recovers the quarter step that plain rounding throws away.
        EXPECT_NEAR(sum / kFrames, 1000.25, 0.02);

        std::vector<std::string> args = probeConstant(level);
        args.insert(args.end(), {"--force", "-b", "16", "--no-dither", input, "-o", "plain.wav"});
        const ToolRun plain = runTool(args, folder.path());
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        // With --no-dither the same level rounds to 1000 in every frame.
        EXPECT_EQ(readInts(folder / "plain.wav"), std::vector<int>(kFrames, 1000));
    }
}

TEST(SampleFormat, SameBitsInAndOutStayExactAndClipsAreCounted) {
    const TempFolder folder;
    std::vector<float> signal = testSignal(6000, 14);
    // Snapping the signal to 16-bit steps lets the PCM_16 file hold it exactly; its peak of 0.9
    // stays well inside 32767 steps.
    for (float& x : signal) x = std::round(x * 32768.0f) / 32768.0f;
    writeSound(folder / "in.wav", signal, 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const ToolRun same = runTool({"--plugin", PROBE_PLUGIN_PATH, "in.wav"}, folder.path());
    ASSERT_EQ(same.exitCode, 0) << same.err;
    // Here nothing changes the samples and no bits are lost, so the output must equal the input
    // sample for sample.
    EXPECT_EQ(readInts(folder / "in-vexobit.wav"), readInts(folder / "in.wav")) << "16 in, 16 out: no dither";
    // With no sample past full scale, no clipping report is printed.
    EXPECT_EQ(same.err.find("clipped"), std::string::npos) << same.err;

    // Gain 2 (the probe's 1.0) doubles a signal that reaches 0.9: some
    // samples pass full scale, and the report counts them.
    std::size_t beyond = 0;
    // The count treats anything that rounds above 32767 steps as clipped on the positive side and
    // anything below -1.0 on the negative side. For example, x = 0.5 gives 32768 and counts, while
    // x = -0.5 gives exactly -1.0 and does not.
    for (const float x : signal) beyond += std::round(2.0 * x * 32768.0) > 32767.0 || 2.0 * x < -1.0 ? 1 : 0;
    // If the doubled signal never passed full scale, the check on the count below would prove
    // nothing.
    ASSERT_GT(beyond, 0u);
    const ToolRun loud = runTool({"--plugin", PROBE_PLUGIN_PATH, "-p", "Gain=1", "--force", "in.wav"}, folder.path());
    ASSERT_EQ(loud.exitCode, 0) << loud.err;
    // The report names the output file and the exact number of clipped samples.
    EXPECT_NE(loud.err.find("in-vexobit.wav: clipped " + std::to_string(beyond) + " samples"), std::string::npos)
        << loud.err;
    const ToolRun quiet =
        runTool({"--plugin", PROBE_PLUGIN_PATH, "-p", "Gain=1", "--force", "-q", "in.wav"}, folder.path());
    // -q suppresses the clipping report as well as the summary.
    EXPECT_EQ(quiet.err, "");
}

TEST(SampleFormat, BitsAndEncodingChooseTheOutputsSamples) {
    struct Case {
        int inputFormat;
        std::vector<std::string> options;
        const char* output;
        int expected;  // 0: refused as a usage error
    };
    // The cases cover these rules: -b picks the width and keeps the container, -e float or -b 64
    // picks floating point, 8 bits is unsigned in WAV but signed in AIFF, and FLAC refuses float.
    // A width of 12 bits, unsigned 16-bit and ulaw are each refused.
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"-b", "16"}, "o.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"-b", "24"}, "o.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"-e", "float"}, "o.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"-b", "64"}, "o.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"-b", "32", "-e", "signed"}, "o.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"-b", "8"}, "o.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"-b", "8"}, "o.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"-b", "16"}, "o.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"-e", "float"}, "o.flac", 0},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"-b", "12"}, "o.wav", 0},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"-e", "unsigned", "-b", "16"}, "o.wav", 0},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"-e", "ulaw"}, "o.wav", 0},
    };
    for (const Case& c : cases) {
        const TempFolder folder;
        writeSound(folder / "in.wav", testSignal(1000, 15), 1, 44100, c.inputFormat);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"in.wav", "-o", c.output});
        std::string trace;
        // The cases have no names, so the command line itself serves as the trace.
        for (const auto& arg : args) trace += arg + " ";
        SCOPED_TRACE(trace);
        const ToolRun run = runTool(args, folder.path());
        if (c.expected == 0) {
            EXPECT_EQ(run.exitCode, 2) << run.err;
            // A refused run must leave only the input in the folder.
            EXPECT_EQ(listing(folder.path()), std::vector<std::string>{"in.wav"});
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(readSound(folder / c.output).info.format, c.expected);
    }
}

TEST(SampleFormat, TypeNamesTheContainerAndTheDefaultNameFollows) {
    const TempFolder folder;
    writeSound(folder / "in.wav", testSignal(1000, 16), 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // With -t flac and no -o, the default name takes the .flac extension, and the input's 16-bit
    // encoding is kept.
    const ToolRun flac = runTool({"-t", "flac", "in.wav"}, folder.path());
    ASSERT_EQ(flac.exitCode, 0) << flac.err;
    EXPECT_EQ(readSound(folder / "in-vexobit.flac").info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // The type name "AIFF" is accepted in upper case and sets the container even though the -o
    // name has no extension.
    const ToolRun aiff = runTool({"-t", "AIFF", "in.wav", "-o", "out"}, folder.path());
    ASSERT_EQ(aiff.exitCode, 0) << aiff.err;
    EXPECT_EQ(readSound(folder / "out").info.format, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);

    const std::vector<std::string> before = listing(folder.path());
    // A -t that conflicts with the -o extension, and an unknown type name, must both be refused as
    // usage errors.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-t", "flac", "in.wav", "-o", "x.wav"},
                                                 std::vector<std::string>{"-t", "nonsense", "in.wav"}}) {
        const ToolRun refused = runTool(args, folder.path());
        EXPECT_EQ(refused.exitCode, 2) << refused.err;
        // Comparing against the listing taken before the runs shows that neither refused run
        // created a file.
        EXPECT_EQ(listing(folder.path()), before);
    }
}

}  // namespace
}  // namespace render_test
