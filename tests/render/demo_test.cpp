// With no INPUT the program renders its demo phrase at three tick rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "tests/render/render_harness.h"

namespace render_test {
namespace {

// Kept in plain character order, where "pal-11234hz" comes before "pal-4177hz" because '1' sorts
// before '4'; both directory listings below are compared against this vector exactly as it stands.
const std::vector<std::string> kDemoFiles = {"vexobit-demo-dry.wav", "vexobit-demo-ntsc-33144hz.wav",
                                             "vexobit-demo-pal-11234hz.wav", "vexobit-demo-pal-4177hz.wav"};

// Root mean square, summed in double. For example, {0.6, -0.8} gives sqrt((0.36 + 0.64) / 2) ≈
// 0.707. An empty vector makes 0/0, a NaN, and every EXPECT_GT on a NaN fails.
double rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (const float x : samples) sum += static_cast<double>(x) * x;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

TEST(Demo, WritesTheDryPhraseAndThreeRenders) {
    const TempFolder folder;
    // With no arguments the tool runs in the empty temporary folder, so it has to produce the demo
    // files on its own.
    const ToolRun run = runTool({}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "") << "status lines go to stderr";
    EXPECT_EQ(errorLines(run.err), 0) << run.err;
    EXPECT_EQ(listing(folder.path()), kDemoFiles);
    // Each file must also be reported on stderr with a "./" prefix, since it was written to the
    // working folder.
    for (const auto& name : kDemoFiles) EXPECT_NE(run.err.find("Wrote ./" + name), std::string::npos) << run.err;

    const Sound dry = readSound(folder / "vexobit-demo-dry.wav");
    EXPECT_EQ(dry.info.samplerate, 44100);
    EXPECT_EQ(dry.info.channels, 1);
    // More than one second at 44100 Hz, and the RMS check on the next line rules out a file of
    // silence.
    EXPECT_GT(dry.info.frames, 44100);
    EXPECT_GT(rms(dry.samples), 0.05);
    // Each render is the dry phrase through the module at its tick rate.
    DirectModule vexobit(VEXOBIT_MODULE_PATH);
    // Each render file paired with the value it expects for parameter 1, listed slowest to fastest
    // rather than in kDemoFiles order, so results[0..2] follow this order.
    const std::pair<const char*, float> renders[] = {{"vexobit-demo-pal-4177hz.wav", 0.0f},
                                                     {"vexobit-demo-pal-11234hz.wav", 0.3f},
                                                     {"vexobit-demo-ntsc-33144hz.wav", 0.99f}};
    std::vector<std::vector<float>> results;
    for (const auto& [name, tickRate] : renders) {
        SCOPED_TRACE(name);
        const Sound result = readSound(folder / name);
        EXPECT_EQ(result.info.format, dry.info.format);
        EXPECT_EQ(result.info.frames, dry.info.frames);
        // The file holds 16-bit samples: compare at that resolution.
        const std::vector<float> expected = vexobit.render(dry.samples, 44100.0f, 512, {{1, tickRate}});
        ASSERT_EQ(result.samples.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(result.samples[i], std::clamp(expected[i], -1.0f, 1.0f), 1.0f / 32768) << "frame " << i;
        EXPECT_GT(rms(result.samples), 0.02);
        results.push_back(result.samples);
    }
    // Neighbouring tick rates must give different audio, which shows that parameter 1 changed the
    // sound.
    EXPECT_NE(results[0], results[1]);
    EXPECT_NE(results[1], results[2]);
}

TEST(Demo, ReplacesItsFilesOnlyWithForceAndThenAllOfThem) {
    const TempFolder folder;
    fs::create_directory(folder / "out");
    // A file with one of the demo's names already exists, and its text content is no audio at all.
    std::ofstream(folder / "out" / "vexobit-demo-pal-11234hz.wav") << "keep me\n";
    const ToolRun refused = runTool({"--out-dir", "out"}, folder.path());
    EXPECT_EQ(refused.exitCode, 1);
    // Exactly one line of stderr. The refusal comes before any rendering and prints no status
    // lines.
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find("vexobit-demo-pal-11234hz.wav already exists; give --force"), std::string::npos)
        << refused.err;
    // The other three demo files were not written either: the tool checks every name before it
    // writes anything.
    EXPECT_EQ(listing(folder / "out"), std::vector<std::string>{"vexobit-demo-pal-11234hz.wav"});
    EXPECT_EQ(readText(folder / "out" / "vexobit-demo-pal-11234hz.wav"), "keep me\n");

    const ToolRun forced = runTool({"--out-dir", "out", "--force", "-q"}, folder.path());
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(forced.out, "");
    EXPECT_EQ(listing(folder / "out"), kDemoFiles);
    EXPECT_EQ(readSound(folder / "out" / "vexobit-demo-pal-11234hz.wav").info.channels, 1);
    // With --out-dir, nothing lands in the working folder itself.
    EXPECT_TRUE(listing(folder.path()) == std::vector<std::string>{"out"});
}

TEST(Demo, ARenderThatFailsLeavesNoneOfItsFiles) {
    const TempFolder folder;
    fs::create_directory(folder / "out");
    // The probe answers null to the fourth instance: the third render fails
    // after the dry phrase and two renders are complete.
    setenv("VEXOBIT_PROBE_INSTANCES", "3", 1);
    const ToolRun run = runTool({"--plugin", PROBE_PLUGIN_PATH, "-j", "1", "--out-dir", "out"}, folder.path());
    unsetenv("VEXOBIT_PROBE_INSTANCES");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("answered no effect"), std::string::npos) << run.err;
    // The dry phrase and the two finished renders are removed too, leaving the output folder
    // empty.
    EXPECT_EQ(listing(folder / "out"), std::vector<std::string>{});
    EXPECT_EQ(listing(folder.path()), std::vector<std::string>{"out"});
}

}  // namespace
}  // namespace render_test
