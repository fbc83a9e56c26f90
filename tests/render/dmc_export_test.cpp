// .dmc output: the bytes decode, by the hardware's rule, to the channel's
// counter tick for tick until the quiet rule first holds it at 0, and within
// 2 of it from there on; played back at the input's rate they give the
// plug-in's own output bit for bit over that same stretch. Lengths, trailing
// quiet, samples too long for one and --split, and multichannel inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>

#include "tests/support/dpcm_reference.h"
#include "tests/render/render_harness.h"

namespace render_test {
namespace {

using vexobit::test::ChannelRun;
using vexobit::test::decodeDpcm;
using vexobit::test::isSampleLength;
using vexobit::test::runChannel;

// Rate settings in the middle of an entry's share of 0..1, exact in decimal.
std::string settingOf(int entry) {
    // (entry + 0.5) / 32 equals (2·entry + 1) / 64, and any multiple of 1/64 = 0.015625 needs at
    // most six decimals. So "%.6f" prints it exactly; for example, entry 31 gives "0.984375".
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", (entry + 0.5) / 32.0);
    return text;
}

// The same value as a float, equal to what the tool parses from settingOf's text, so the reference
// and the tool use the same setting.
float settingValue(int entry) { return static_cast<float>((entry + 0.5) / 32.0); }

// Runs of sound and quiet: a tone, noise, silence and small offsets that the
// quiet rule takes for silence (targets within +-2), so the counter is held at
// 0 in the middle and has to follow loud input again afterwards.
std::vector<float> soundAndQuiet(int sampleRate, float amplitude, bool quietAtEnd) {
    // One stretch of the test signal: how long it lasts, what kind it is, and, for kOffset, the
    // constant level it holds.
    struct Run {
        double seconds;
        enum { kTone, kNoise, kSilence, kOffset } kind;
        double value;
    };
    // The offsets -0.04, 0.035 and -0.044 are small enough that the quiet rule holds the counter
    // during them, and each one is followed by loud tone or noise.
    std::vector<Run> runs = {{0.08, Run::kTone, 0.0},    {0.05, Run::kSilence, 0.0},  {0.06, Run::kNoise, 0.0},
                             {0.09, Run::kOffset, -0.04}, {0.04, Run::kTone, 0.0},     {0.07, Run::kOffset, 0.035},
                             {0.05, Run::kNoise, 0.0},    {0.08, Run::kOffset, -0.044}, {0.05, Run::kTone, 0.0}};
    // 0.4 s of silence at the end: about 13000 ticks at NTSC $F that an export can leave out.
    if (quietAtEnd) runs.push_back({0.4, Run::kSilence, 0.0});
    std::vector<float> out;
    // A fixed seed, so every call gives the same noise and the tool and the reference read
    // identical input.
    std::uint32_t noise = 77;
    for (const Run& run : runs) {
        const auto frames = static_cast<std::size_t>(run.seconds * sampleRate);
        for (std::size_t i = 0; i < frames; ++i) {
            // A linear congruential step whose product wraps modulo 2^32 through unsigned
            // arithmetic. It advances on every frame, including frames that are not noise.
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits, divided by 2^23, fall in 0..2; subtracting 1 gives white noise in
            // [-1, 1).
            const double white = static_cast<double>(noise >> 8) / static_cast<double>(1u << 23) - 1.0;
            // Time is counted from the start of the whole signal, so the 330 Hz tone keeps its
            // phase from one tone run to the next.
            const double t = static_cast<double>(out.size()) / sampleRate;
            double v = 0.0;
            if (run.kind == Run::kTone) v = std::sin(2.0 * std::numbers::pi * 330.0 * t);
            if (run.kind == Run::kNoise) v = white;
            // Dividing by amplitude here cancels the multiplication below, so an offset run
            // outputs exactly run.value at any amplitude; -0.04 stays -0.04 even at 1.6.
            if (run.kind == Run::kOffset) v = run.value / amplitude;
            out.push_back(static_cast<float>(amplitude * v));
        }
    }
    return out;
}

// One export scenario. rateEntry is the 0..31 index passed through settingOf/settingValue, and
// signal builds the input for the case's sample rate.
struct ExportCase {
    const char* name;
    int sampleRate;
    int rateEntry;
    float inputGain;  // as -p 0=VALUE
    // A plain function pointer. The captureless lambdas in kExportCases convert to it.
    std::vector<float> (*signal)(int sampleRate);
};

// The cases cover a rate below the tick rate (8 kHz), input past ±1 (amplitude 1.6, brought down
// by input gain 0.5), and a quiet sine with no held stretch.
const ExportCase kExportCases[] = {
    {"tone and quiet at 44.1 kHz, NTSC $F", 44100, 31, 1.0f,
     [](int rate) { return soundAndQuiet(rate, 0.6f, true); }},
    {"tone and quiet at 48 kHz, PAL $5", 48000, 5, 1.0f, [](int rate) { return soundAndQuiet(rate, 0.8f, false); }},
    {"sweep at 8 kHz, below the tick rate of NTSC $F", 8000, 31, 1.0f,
     [](int) { return testSignal(4000, 3); }},
    {"hot input at 96 kHz, NTSC $A, input gain 0.5", 96000, 26, 0.5f,
     [](int rate) { return soundAndQuiet(rate, 1.6f, true); }},
    {"quiet sine at 22.05 kHz, PAL $0, input gain 0.25", 22050, 0, 0.25f,
     [](int rate) {
         // One second of a 180 Hz sine at half scale.
         std::vector<float> out(static_cast<std::size_t>(rate));
         for (std::size_t i = 0; i < out.size(); ++i)
             out[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 180.0 * static_cast<double>(i) / rate));
         return out;
     }},
};

// Formats the gain the same way settingOf formats rates; 0.25 becomes "0.250000", which reads back
// as exactly 0.25.
std::string gainText(float gain) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(gain));
    return text;
}

// For each case, export to .dmc, then check the bytes against the reference channel tick by tick,
// and finally play the file back and compare it bit for bit with the plug-in's output.
TEST(DmcExport, DecodesToTheChannelsCounterAndPlaysBackAsThePluginSoundsUntilTheQuietRuleHolds) {
    DirectModule vexobit(VEXOBIT_MODULE_PATH);
    for (const ExportCase& c : kExportCases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        const std::vector<float> input = c.signal(c.sampleRate);
        writeSound(folder / "in.wav", input, 1, c.sampleRate);
        const std::string rate = "1=" + settingOf(c.rateEntry);
        const ToolRun run = runTool({"in.wav", "-o", "in.dmc", "-p", rate, "-p", "0=" + gainText(c.inputGain)},
                                    folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(errorLines(run.err), 0) << run.err;
        const std::string bytes = readText(folder / "in.dmc");
        // The byte count must be a length a single hardware sample can take.
        EXPECT_TRUE(isSampleLength(bytes.size())) << bytes.size();

        // The reference channel runs on the same input, gain and rate setting. It records the
        // counter at every tick and where the quiet rule first and last held.
        const ChannelRun channel =
            runChannel(input, static_cast<float>(c.sampleRate), c.inputGain, settingValue(c.rateEntry));
        const std::vector<int> decoded = decodeDpcm(bytes);
        // The input must have more than 100 ticks of free sound, so the checks below cover real
        // content.
        ASSERT_GT(channel.lastFreeTick, 100);
        // Every tick the quiet rule did not hold is in the file.
        ASSERT_GT(static_cast<long>(decoded.size()), channel.lastFreeTick);
        // Only ticks present in both are compared: the file may be shorter than the reference
        // because trailing quiet is dropped, or longer because of padding.
        const long compared = std::min<long>(static_cast<long>(decoded.size()), static_cast<long>(channel.counter.size()));
        // A negative firstHeldTick means the quiet rule never held, so every compared tick has to
        // match exactly; otherwise ticks before firstHeldTick must match and later ones may be off
        // by up to 2.
        const long exactUntil = channel.firstHeldTick < 0 ? compared : channel.firstHeldTick;
        for (long k = 0; k < compared; ++k) {
            const int off = decoded[static_cast<std::size_t>(k)] - channel.counter[static_cast<std::size_t>(k)];
            if (k < exactUntil) {
                ASSERT_EQ(off, 0) << "tick " << k;
            } else {
                ASSERT_LE(std::abs(off), 2) << "tick " << k;
            }
        }

        // The file played at the input's rate against the plug-in's output.
        const ToolRun play = runTool({"in.dmc", "-o", "played.wav", "-p", rate, "-p", "2=0.7", "-r",
                                      std::to_string(c.sampleRate)},
                                     folder.path());
        ASSERT_EQ(play.exitCode, 0) << play.err;
        const Sound played = readSound(folder / "played.wav");
        EXPECT_EQ(played.info.samplerate, c.sampleRate);
        EXPECT_EQ(played.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // The plug-in, run directly in blocks of 512 frames with the same three parameters as the
        // export and playback together.
        const std::vector<float> plugin = vexobit.render(
            input, static_cast<float>(c.sampleRate), 512, {{0, c.inputGain}, {1, settingValue(c.rateEntry)}, {2, 0.7f}});
        // Frames are compared up to the first frame where the quiet rule held, or across the whole
        // input when it never held.
        const auto frames = static_cast<std::size_t>(channel.firstHeldFrame < 0 ? input.size() : channel.firstHeldFrame);
        ASSERT_GT(frames, 1000u);
        ASSERT_GE(played.samples.size(), frames);
        const std::vector<float> playedStretch(played.samples.begin(), played.samples.begin() + frames);
        const std::vector<float> pluginStretch(plugin.begin(), plugin.begin() + frames);
        // sameBits asks for identical float bits, not just close values.
        EXPECT_TRUE(sameBits(playedStretch, pluginStretch));
    }
}

TEST(DmcExport, QuietAtTheEndIsLeftToTheLevelsHoldAtTheMiddle) {
    const TempFolder folder;
    const std::vector<float> input = soundAndQuiet(44100, 0.6f, true);
    writeSound(folder / "in.wav", input, 1, 44100);
    const ToolRun run = runTool({"in.wav", "-o", "in.dmc"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string bytes = readText(folder / "in.dmc");
    // The tool was run without -p 1. The reference runs at 0.99, which falls in entry 31 (0.99·32
    // = 31.68), the NTSC $F share.
    const ChannelRun channel = runChannel(input, 44100.0f, 1.0f, 0.99f);
    // 0.4 s of silence at the end: 13000 ticks not written. The file ends
    // within a padded sample length of two ticks past the last free one.
    ASSERT_TRUE(channel.held.back());
    // Bits the file has to hold: every tick up to and including the last free one.
    const long needed = channel.lastFreeTick + 1;
    EXPECT_GE(static_cast<long>(bytes.size()) * 8, needed);
    // The upper bound rounds needed + 2 bits up to whole bytes and allows 16 bytes of padding to
    // the next 16n + 1 length. For example, needed = 8000 gives (8009)/8 = 1001, so at most 1017
    // bytes.
    EXPECT_LE(static_cast<long>(bytes.size()), (needed + 2 + 7) / 8 + 16);
    // The file must also leave out more than 12000 ticks of the reference's counter, most of the
    // trailing silence.
    EXPECT_LT(static_cast<long>(bytes.size()) * 8, static_cast<long>(channel.counter.size()) - 12000);
    // Where the sample ends the level holds, within 2 of the middle.
    EXPECT_LE(std::abs(decodeDpcm(bytes).back() - 64), 2);
}

// "$4013 = $80" and the like, from the program's stderr, in order.
std::vector<int> registerValues(const std::string& err, const std::string& address) {
    std::vector<int> values;
    const std::string key = address + " = $";
    for (auto at = err.find(key); at != std::string::npos; at = err.find(key, at + 1)) {
        const std::string digits = err.substr(at + key.size(), 2);
        if (digits.size() == 2 && std::isxdigit(static_cast<unsigned char>(digits[0])) &&
            std::isxdigit(static_cast<unsigned char>(digits[1])))
            values.push_back(std::stoi(digits, nullptr, 16));
    }
    return values;
}

// For each rate entry, stderr must name $4010, $4011 and $4013 exactly once each, with values that
// agree with the written file.
TEST(DmcExport, TellsTheRegisterValuesThatPlayTheSample) {
    const TempFolder folder;
    writeSound(folder / "in.wav", soundAndQuiet(44100, 0.6f, false), 1, 44100);
    struct Case {
        int entry;
        int rateIndex;
    };
    // Entry 31 is NTSC $F, entry 16 is NTSC $0, and entry 9 falls in the lower half, so it gives
    // rate index 9 directly.
    for (const Case c : {Case{31, 0xF}, Case{9, 0x9}, Case{16, 0x0}}) {
        SCOPED_TRACE(c.entry);
        // --force is needed because each pass writes over the in.dmc from the previous one.
        const ToolRun run = runTool({"in.wav", "-o", "in.dmc", "--force", "-p", "1=" + settingOf(c.entry)}, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::size_t bytes = readText(folder / "in.dmc").size();
        EXPECT_EQ(registerValues(run.err, "$4010"), std::vector<int>{c.rateIndex}) << run.err;
        // The starting level is always 64, the middle.
        EXPECT_EQ(registerValues(run.err, "$4011"), std::vector<int>{64}) << run.err;
        // A length of 16n + 1 bytes is reported as n; for example, 4081 bytes gives (4081 - 1) /
        // 16 = 255.
        EXPECT_EQ(registerValues(run.err, "$4013"), std::vector<int>{static_cast<int>((bytes - 1) / 16)}) << run.err;
        EXPECT_NE(run.err.find(std::to_string(bytes) + " bytes"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("64-byte boundary"), std::string::npos) << run.err;
    }
    // -q silences stderr completely; a new name is used so this run needs no --force.
    const ToolRun quiet = runTool({"in.wav", "-o", "quiet.dmc", "-q"}, folder.path());
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST(DmcExport, TooLongForOneSampleIsRefusedBeforeWritingWithTheRatesThatFit) {
    const TempFolder folder;
    // 3 s: 99432 ticks at NTSC $F, three times what one sample holds.
    std::vector<float> input(3 * 44100);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(0.6 * std::sin(2.0 * std::numbers::pi * 250.0 * static_cast<double>(i) / 44100));
    writeSound(folder / "long.wav", input, 1, 44100);
    const ToolRun run = runTool({"long.wav", "-o", "long.dmc"}, folder.path());
    EXPECT_EQ(run.exitCode, 2);
    // Exit code 2, and nothing written at all: the length is checked before the output is created.
    EXPECT_EQ(listing(folder.path()), std::vector<std::string>{"long.wav"});
    // 32648 ticks at 33143.9 Hz.
    EXPECT_NE(run.err.find("4081 bytes, 0.985 s at this rate"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--split"), std::string::npos) << run.err;
    // The fastest rate named as fitting does, and the one above it does not.
    const std::string fits = "fits at NTSC $";
    const auto named = run.err.find(fits);
    ASSERT_NE(named, std::string::npos) << run.err;
    ASSERT_LT(named + fits.size(), run.err.size()) << run.err;
    // The hex digit after "fits at NTSC $" is the rate index, and NTSC entries start at 16; "$C"
    // gives entry 28. The next entry must already be too slow a share to fit.
    const int entry = 16 + std::stoi(run.err.substr(named + fits.size(), 1), nullptr, 16);
    EXPECT_EQ(runTool({"long.wav", "-o", "fits.dmc", "-q", "-p", "1=" + settingOf(entry)}, folder.path()).exitCode, 0);
    const ToolRun above = runTool({"long.wav", "-o", "above.dmc", "-p", "1=" + settingOf(entry + 1)}, folder.path());
    EXPECT_EQ(above.exitCode, 2) << above.err;

    // In a batch, nothing at all is written.
    writeSound(folder / "short.wav", testSignal(2000, 1), 1, 44100);
    // Two inputs with -t dmc. The long one fails, so the short one's default output must not
    // appear either.
    const ToolRun batch = runTool({"short.wav", "long.wav", "-t", "dmc"}, folder.path());
    EXPECT_EQ(batch.exitCode, 2);
    EXPECT_FALSE(fs::exists(folder / "short-vexobit.dmc"));
}

TEST(DmcExport, SplitPartsAreFullSamplesThatContinueTheSameCounter) {
    const TempFolder folder;
    // Four back-to-back copies of the 0.57 s pattern, about 2.28 s or roughly 75600 ticks at NTSC
    // $F. That is more than two full 32648-tick parts, so at least three parts come out.
    std::vector<float> input = soundAndQuiet(44100, 0.7f, false);
    for (int repeat = 0; repeat < 3; ++repeat) {
        const std::vector<float> more = soundAndQuiet(44100, 0.5f + 0.1f * static_cast<float>(repeat), false);
        input.insert(input.end(), more.begin(), more.end());
    }
    writeSound(folder / "long.wav", input, 1, 44100);
    const ToolRun run = runTool({"long.wav", "-o", "long.dmc", "--split"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> parts;
    // Parts are numbered from long-1.dmc upward, and reading stops at the first number with no
    // file.
    for (int k = 1; fs::exists(folder / ("long-" + std::to_string(k) + ".dmc")); ++k)
        parts.push_back(readText(folder / ("long-" + std::to_string(k) + ".dmc")));
    ASSERT_GE(parts.size(), 3u);
    EXPECT_FALSE(fs::exists(folder / "long.dmc"));

    // Each part is a sample; all but the last are full, so the parts played
    // one after another are the channel's ticks with no padding between.
    std::string whole;
    std::vector<int> starts;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(isSampleLength(parts[k].size()));
        if (k + 1 < parts.size()) {
            EXPECT_EQ(parts[k].size(), 4081u);
        }
        // Each part starts at the level the earlier parts together end on, and the first starts at
        // the default 64. These starts must match the $4011 values printed, in order.
        starts.push_back(whole.empty() ? 64 : decodeDpcm(whole).back());
        whole += parts[k];
    }
    EXPECT_EQ(registerValues(run.err, "$4011"), starts) << run.err;
    const ChannelRun channel = runChannel(input, 44100.0f, 1.0f, 0.99f);
    const std::vector<int> decoded = decodeDpcm(whole);
    ASSERT_GT(static_cast<long>(decoded.size()), channel.lastFreeTick);
    // The concatenated parts are checked against one uninterrupted reference run, which shows the
    // counter carries on across part boundaries.
    const long compared = std::min(decoded.size(), channel.counter.size());
    for (long k = 0; k < compared; ++k) {
        const int off = decoded[static_cast<std::size_t>(k)] - channel.counter[static_cast<std::size_t>(k)];
        if (channel.firstHeldTick < 0 || k < channel.firstHeldTick) {
            ASSERT_EQ(off, 0) << "tick " << k;
        } else {
            ASSERT_LE(std::abs(off), 2) << "tick " << k;
        }
    }
}

TEST(DmcExport, AMultichannelInputIsMixedToItsMean) {
    const TempFolder folder;
    const std::vector<float> left = testSignal(9000, 5);
    const std::vector<float> right = soundAndQuiet(44100, 0.5f, false);
    std::vector<float> third(left.size());
    // The third channel is a mix of the other two, so the mean is not just one channel scaled.
    for (std::size_t i = 0; i < third.size(); ++i) third[i] = 0.3f * left[i] - 0.2f * right[i];
    std::vector<float> mean(left.size());
    for (std::size_t i = 0; i < mean.size(); ++i)
        mean[i] = static_cast<float>((static_cast<double>(left[i]) + right[i] + third[i]) / 3.0);
    // right is cut to its first 9000 frames so all three channels have the same length as left.
    writeSound(folder / "three.wav", interleave({left, {right.begin(), right.begin() + 9000}, third}), 3, 44100);
    writeSound(folder / "mean.wav", mean, 1, 44100);
    const ToolRun mixed = runTool({"three.wav", "-t", "dmc"}, folder.path());
    ASSERT_EQ(mixed.exitCode, 0) << mixed.err;
    EXPECT_NE(mixed.err.find("three.wav has 3 channels; the .dmc holds their mean"), std::string::npos) << mixed.err;
    ASSERT_EQ(runTool({"mean.wav", "-t", "dmc"}, folder.path()).exitCode, 0);
    // The three-channel export must be byte-identical to exporting the precomputed mean.
    EXPECT_EQ(readText(folder / "three-vexobit.dmc"), readText(folder / "mean-vexobit.dmc"));
}

TEST(DmcExport, WritesThroughStreamsAndKeepsExistingFiles) {
    const TempFolder folder;
    writeSound(folder / "in.wav", testSignal(6000, 8), 1, 44100);
    ASSERT_EQ(runTool({"in.wav", "-o", "direct.dmc"}, folder.path()).exitCode, 0);
    const std::string expected = readText(folder / "direct.dmc");

    // "-" as input and -o - send the audio through stdin and the DPCM bytes through stdout; the
    // result must equal the file written directly.
    const ToolRun piped = runShell("cat in.wav | \"$TOOL\" -t dmc - -o - > piped.dmc", folder.path());
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(readText(folder / "piped.dmc"), expected);

    // An existing file stays without --force, is replaced with it, and no
    // temporary file is left either way.
    std::ofstream(folder / "kept.dmc") << "mine";
    const ToolRun kept = runTool({"in.wav", "-o", "kept.dmc"}, folder.path());
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_NE(kept.err.find("already exists; give --force"), std::string::npos) << kept.err;
    EXPECT_EQ(readText(folder / "kept.dmc"), "mine");
    // --no-clobber skips an existing output and still exits 0.
    const ToolRun skipped = runTool({"in.wav", "-o", "kept.dmc", "--no-clobber"}, folder.path());
    EXPECT_EQ(skipped.exitCode, 0);
    EXPECT_EQ(readText(folder / "kept.dmc"), "mine");
    ASSERT_EQ(runTool({"in.wav", "-o", "kept.dmc", "--force"}, folder.path()).exitCode, 0);
    EXPECT_EQ(readText(folder / "kept.dmc"), expected);
    // Exactly these four names: no temporary file survives any of the runs.
    EXPECT_EQ(listing(folder.path()), (std::vector<std::string>{"direct.dmc", "in.wav", "kept.dmc", "piped.dmc"}));
}

}  // namespace
}  // namespace render_test
