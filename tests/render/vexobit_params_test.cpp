// Vexobit's own parameter names and texts, as the program shows and takes them.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/render/render_harness.h"

namespace render_test {
namespace {

TEST(VexobitParams, ListsTheNamesValuesAndDisplaysOfTheModule) {
    const TempFolder folder;
    // Parameters are listed on standard output, one row each with index, name, plug-in value,
    // display text and unit.
    const ToolRun run = runTool({"--list-params"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "Index  Name         Value     Display             Label\n"
              "    0  Input gain   1.000000  0.00                dB\n"
              "    1  Sample rate  0.990000  NTSC $F - 33143.90  Hz\n"
              "    2  Output gain  1.000000  0.00                dB\n");
    // Values given with -p are shown as the plug-in then reports them.
    const ToolRun set = runTool({"-p", "sample rate=0", "-p", "Output gain=0.5", "--list-params"}, folder.path());
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // A value of 0 shows the lowest setting; Output gain 0.5 shows -6.0 dB, since 20 * log10(0.5)
    // is about -6.02.
    EXPECT_NE(set.out.find("    1  Sample rate  0.000000  PAL $0 - 4177.40  Hz\n"), std::string::npos) << set.out;
    EXPECT_NE(set.out.find("    2  Output gain  0.500000  -6.0              dB\n"), std::string::npos) << set.out;
}

TEST(VexobitParams, ANameAndItsIndexSetTheSameParameter) {
    const TempFolder folder;
    const std::vector<float> signal = testSignal(6000, 11);
    writeSound(folder / "in.wav", signal, 1, 44100);
    DirectModule vexobit(VEXOBIT_MODULE_PATH);
    // The reference renders with parameter 1, Sample rate, at 0.
    const std::vector<float> slowest = vexobit.render(signal, 44100.0f, 512, {{1, 0.0f}});
    // If the setting changed nothing, the comparisons in the loop could pass with the parameter
    // ignored.
    ASSERT_FALSE(sameBits(slowest, vexobit.render(signal, 44100.0f, 512))) << "the setting must matter";
    // The name, the name in capitals and the index 1 must each give the same render bit for bit.
    for (const char* assignment : {"Sample rate=0", "SAMPLE RATE=0", "1=0"}) {
        SCOPED_TRACE(assignment);
        // --force lets each run replace in-vexobit.wav, which the previous run left.
        const ToolRun run = runTool({"--force", "-p", assignment, "in.wav"}, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(sameBits(readSound(folder / "in-vexobit.wav").samples, slowest));
    }
}

TEST(VexobitParams, TheDemoSaysWhichTickRateEachFileHas) {
    const TempFolder folder;
    // With no arguments the program writes demo files and reports each one, with its Sample rate
    // setting, on standard error.
    const ToolRun run = runTool({}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* line : {"Wrote ./vexobit-demo-pal-4177hz.wav: Sample rate = PAL $0 - 4177.40 Hz\n",
                             "Wrote ./vexobit-demo-pal-11234hz.wav: Sample rate = PAL $9 - 11233.80 Hz\n",
                             "Wrote ./vexobit-demo-ntsc-33144hz.wav: Sample rate = NTSC $F - 33143.90 Hz\n"})
        EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
}

TEST(VexobitParams, TakesValuesInTheUnitsThePluginShows) {
    const TempFolder folder;
    struct Case {
        const char* assignment;
        const char* listed;  // the parameter's row in --list-params afterwards
    };
    // -6 dB is 10^(-6/20) = 0.501187 and -20 dB is 0.1; every spelling of minus infinity becomes
    // 0, shown as -oo.
    const Case cases[] = {
        {"Input gain=-6 dB", "    0  Input gain   0.501187  -6.0"},
        {"input gain=-20dB", "    0  Input gain   0.100000  -20."},
        {"Output gain=0 dB", "    2  Output gain  1.000000  0.00"},
        {"Output gain=-oo", "    2  Output gain  0.000000  -oo"},
        {"Output gain=-inf dB", "    2  Output gain  0.000000  -oo"},
        {"Input gain=-inf", "    0  Input gain   0.000000  -oo"},
        {"input gain=-Infinity dB", "    0  Input gain   0.000000  -oo"},
        {"Sample rate=NTSC $7", "    1  Sample rate  0.734"},
        {"Sample rate=8363.42 Hz", "    1  Sample rate  0.734"},
        {"sample rate=pal $f", "    1  Sample rate  0.484"},
        {"Sample rate=PAL $0 - 4177.40", "    1  Sample rate  0.015"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment);
        const ToolRun run = runTool({"-p", c.assignment, "--list-params"}, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(c.listed), std::string::npos) << run.out;
    }

    // The value found is the one set: the render equals the module driven
    // with the linear gain directly.
    const std::vector<float> signal = testSignal(4000, 31);
    writeSound(folder / "in.wav", signal, 1, 44100);
    const ToolRun render = runTool({"-p", "Input gain=-6 dB", "in.wav"}, folder.path());
    ASSERT_EQ(render.exitCode, 0) << render.err;
    DirectModule vexobit(VEXOBIT_MODULE_PATH);
    // The direct render gets -6 dB as a float computed the same way, so sameBits passes only if
    // the program sets exactly this value.
    const auto minus6dB = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
    EXPECT_TRUE(sameBits(readSound(folder / "in-vexobit.wav").samples,
                         vexobit.render(signal, 44100.0f, 512, {{0, minus6dB}})));
}

TEST(VexobitParams, AValueNoSettingShowsIsRefusedWithTheChoices) {
    const TempFolder folder;
    const std::pair<const char*, const char*> cases[] = {
        {"Sample rate=9000 Hz", "the settings are PAL $0 - 4177.40, PAL $1 - 4696.63"},
        {"Sample rate=NTSC", "several settings begin so (NTSC $0 - 4181.71"},
        {"Input gain=+3 dB", "it shows -oo dB at 0 to 0.00 dB at 1"},
        {"Input gain=-6 Hz", "not a number from 0 to 1 nor what Input gain shows"},
        {"Input gain=-6", "outside 0..1"},
    };
    for (const auto& [assignment, mentions] : cases) {
        SCOPED_TRACE(assignment);
        const ToolRun run = runTool({"-p", assignment, "--list-params"}, folder.path());
        // Each bad value is refused with exit code 2 before any list is printed, in one error
        // line.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(errorLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(mentions), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace render_test
