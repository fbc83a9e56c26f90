// Every way a command can go wrong: one line on stderr saying what to do, the
// documented exit code, and no output file, not even a temporary one.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/render/render_harness.h"

namespace render_test {
namespace {

// Exit codes the tool must use: file failures, usage errors and plug-in problems.
constexpr int kFileFailed = 1;
constexpr int kUsage = 2;
constexpr int kPlugin = 3;

void expectOneErrorLine(const ToolRun& run, const std::string& mentions) {
    // rfind from position 0 only matches at the start, so this checks that stderr begins with the
    // tool's name.
    EXPECT_EQ(run.err.rfind("vexobit-render: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(mentions), std::string::npos) << run.err;
}

class BadInput : public testing::Test {
protected:
    void SetUp() override {
        // sub/in.wav shares its base name with in.wav, which the output-clash cases rely on.
        writeSound(folder / "in.wav", testSignal(2000, 1), 1, 44100);
        fs::create_directory(folder / "sub");
        writeSound(folder / "sub" / "in.wav", testSignal(2000, 2), 1, 44100);
        std::ofstream(folder / "notes.txt") << "not a sound\n";
        std::ofstream(folder / "fake.so") << "not a module\n";
    }
    TempFolder folder;
};

TEST_F(BadInput, RefusesWithTheDocumentedCodeAndWritesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* mentions;  // part of the message
    };
    // Paths are relative to the temporary folder, which is the tool's working directory.
    const Case cases[] = {
        {"missing input", {"gone.wav"}, kFileFailed, "gone.wav does not exist"},
        {"input is a folder", {"sub"}, kFileFailed, "sub is a folder"},
        {"input is not audio", {"notes.txt"}, kFileFailed, "notes.txt is not an audio file"},
        {"output folder missing", {"--out-dir", "nowhere", "in.wav"}, kUsage, "nowhere does not exist"},
        {"output folder is a file", {"--out-dir", "notes.txt", "in.wav"}, kUsage, "notes.txt is not a folder"},
        {"-o into a missing folder", {"in.wav", "-o", "nowhere/out.wav"}, kUsage, "nowhere does not exist"},
        {"-o names a folder", {"in.wav", "-o", "sub"}, kUsage, "sub is a folder"},
        {"-o is the input", {"in.wav", "-o", "in.wav"}, kUsage, "is the input"},
        {"-o is the input, forced", {"--force", "in.wav", "-o", "./sub/../in.wav"}, kUsage, "is the input"},
        {"-o is the input through a link", {"--force", "in.wav", "-o", "link.wav"}, kUsage, "is the input"},
        {"-o with two inputs", {"in.wav", "sub/in.wav", "-o", "x.wav"}, kUsage, "exactly one INPUT"},
        {"-o and --out-dir", {"in.wav", "-o", "x.wav", "--out-dir", "sub"}, kUsage, "only one of them"},
        {"two inputs, one output", {"in.wav", "sub/in.wav", "--out-dir", "."}, kUsage, "would both write"},
        {"the same input twice", {"in.wav", "./in.wav"}, kUsage, "would both write"},
        {"plug-in missing", {"--plugin", "nothing.so", "in.wav"}, kPlugin, "nothing.so does not exist"},
        {"plug-in not loadable", {"--plugin", "fake.so", "in.wav"}, kPlugin, "not a loadable module"},
        {"plug-in is a folder", {"--plugin", "sub", "in.wav"}, kPlugin, "is a folder"},
        {"plug-in without entry", {"--plugin", NO_ENTRY_PLUGIN_PATH, "in.wav"}, kPlugin, "no VSTPluginMain or main"},
        {"plug-in entry answers null", {"--plugin", NULL_PLUGIN_PATH, "in.wav"}, kPlugin, "answered no effect"},
        {"unknown parameter name", {"-p", "Wobble=0.5", "in.wav"}, kUsage, "no parameter of that name"},
        {"parameter index out of range", {"-p", "3=0.5", "in.wav"}, kUsage, "no parameter has that index"},
        {"negative parameter index", {"-p", "-1=0.5", "in.wav"}, kUsage, "no parameter has that index"},
        {"ambiguous parameter name", {"--plugin", PROBE_PLUGIN_PATH, "-p", "twin=0.5", "in.wav"}, kUsage,
         "several parameters of that name"},
        {"value above 1", {"-p", "1=1.5", "in.wav"}, kUsage, "outside 0..1"},
        {"value below 0", {"-p", "1=-0.1", "in.wav"}, kUsage, "outside 0..1"},
        {"value not a number", {"-p", "1=loud", "in.wav"}, kUsage, "not a number"},
        {"value not finite", {"-p", "1=nan", "in.wav"}, kUsage, "not a number"},
        {"no value", {"-p", "1", "in.wav"}, kUsage, "NAME=VALUE"},
        {"block size 0", {"--block-size", "0", "in.wav"}, kUsage, "out of range"},
        {"negative block size", {"--block-size", "-64", "in.wav"}, kUsage, "out of range"},
        {"absurd block size", {"--block-size", "65537", "in.wav"}, kUsage, "out of range"},
        {"huge block size", {"--block-size", "99999999999999999999", "in.wav"}, kUsage, "out of range"},
        {"block size not a number", {"--block-size", "big", "in.wav"}, kUsage, "not a whole number"},
        {"no jobs", {"-j", "0", "in.wav"}, kUsage, "out of range"},
        {"unknown option", {"--loud", "in.wav"}, kUsage, "--loud"},
        {"option without its value", {"in.wav", "--block-size"}, kUsage, "--block-size"},
        {"query with inputs", {"--list-params", "in.wav"}, kUsage, "--list-params"},
    };
    // A hard link gives the input a second name, so -o link.wav must still be refused as the
    // input; it exists before the baseline listing.
    fs::create_hard_link(folder / "in.wav", folder / "link.wav");
    // Every case must leave this exact listing, proving that no output or temporary file was left
    // behind.
    const std::vector<std::string> before = listing(folder.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(c.args, folder.path());
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, "");
        expectOneErrorLine(run, c.mentions);
        EXPECT_EQ(listing(folder.path()), before);
        // sub must still hold only its input.
        EXPECT_EQ(listing(folder / "sub"), std::vector<std::string>{"in.wav"});
    }
}

TEST_F(BadInput, NeverReplacesAnOutputWithoutForce) {
    // in-vexobit.wav is the default output name for in.wav, so this file is in the way.
    std::ofstream(folder / "in-vexobit.wav") << "keep me\n";
    const ToolRun run = runTool({"-q", "in.wav"}, folder.path());
    EXPECT_EQ(run.exitCode, kFileFailed);
    expectOneErrorLine(run, "in-vexobit.wav already exists; give --force");
    EXPECT_EQ(readText(folder / "in-vexobit.wav"), "keep me\n");

    // With --force the file is replaced by the 2000-frame render, and the listing shows no
    // temporary file left over.
    const ToolRun forced = runTool({"-q", "--force", "in.wav"}, folder.path());
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(readSound(folder / "in-vexobit.wav").info.frames, 2000);
    EXPECT_EQ(listing(folder.path()),
              (std::vector<std::string>{"fake.so", "in-vexobit.wav", "in.wav", "notes.txt", "sub"}));
}

TEST_F(BadInput, ABatchRendersEveryGoodFileAndReportsEachBadOne) {
    fs::create_directory(folder / "out");
    std::ofstream(folder / "out" / "taken-vexobit.wav") << "keep me\n";
    writeSound(folder / "taken.wav", testSignal(100, 3), 1, 44100);
    // sub/in.wav would also write out/in-vexobit.wav, so the tool refuses the whole batch before
    // rendering anything.
    const ToolRun run = runTool({"-j", "2", "--out-dir", "out", "in.wav", "gone.wav", "notes.txt", "taken.wav",
                                 "sub/in.wav" /* same name as in.wav: refused */},
                                folder.path());
    EXPECT_EQ(run.exitCode, kUsage) << "clashing outputs are a usage error, found before rendering";

    const ToolRun batch =
        runTool({"-j", "2", "--out-dir", "out", "in.wav", "gone.wav", "notes.txt", "taken.wav"}, folder.path());
    EXPECT_EQ(batch.exitCode, kFileFailed);
    // Three lines on stderr, one for each failed file.
    EXPECT_EQ(errorLines(batch.err), 3) << batch.err;
    EXPECT_NE(batch.err.find("gone.wav does not exist"), std::string::npos) << batch.err;
    EXPECT_NE(batch.err.find("notes.txt is not an audio file"), std::string::npos) << batch.err;
    EXPECT_NE(batch.err.find("taken-vexobit.wav already exists"), std::string::npos) << batch.err;
    // The summary follows the error lines, so it is preceded by a newline.
    EXPECT_NE(batch.err.find("\nRendered 1 of 4 files (3 failed): "), std::string::npos) << batch.err;
    EXPECT_EQ(batch.out, "") << "stdout is left for results";
    // Only the good file's output is new, and the existing one keeps its contents.
    EXPECT_EQ(listing(folder / "out"), (std::vector<std::string>{"in-vexobit.wav", "taken-vexobit.wav"}));
    EXPECT_EQ(readText(folder / "out" / "taken-vexobit.wav"), "keep me\n");
}

TEST_F(BadInput, AWriteThatFailsHalfwayLeavesNoPartialFile) {
    writeSound(folder / "long.wav", testSignal(200000, 4), 1, 44100);
    // The test expects the 200000-frame long.wav to fail while being written and the 2000-frame
    // in.wav to succeed with 256 * 1024 passed to runTool.
    const ToolRun run = runTool({"long.wav", "in.wav"}, folder.path(), 256 * 1024);
    EXPECT_EQ(run.exitCode, kFileFailed);
    EXPECT_NE(run.err.find("writing long-vexobit.wav failed"), std::string::npos) << run.err;
    EXPECT_EQ(errorLines(run.err), 1) << run.err;
    // The failed output is gone entirely, while the other input of the same run still rendered.
    EXPECT_FALSE(fs::exists(folder / "long-vexobit.wav"));
    EXPECT_TRUE(fs::exists(folder / "in-vexobit.wav"));
    // No partial or temporary file remains beside the inputs.
    EXPECT_EQ(listing(folder.path()), (std::vector<std::string>{"fake.so", "in-vexobit.wav", "in.wav", "long.wav",
                                                                "notes.txt", "sub"}));
}

TEST_F(BadInput, AnOutputFolderNobodyMayWriteIntoLeavesNothing) {
    // No one, root included, creates files at the top of /proc.
    const ToolRun run = runTool({"--out-dir", "/proc", "in.wav"}, folder.path());
    EXPECT_EQ(run.exitCode, kFileFailed);
    expectOneErrorLine(run, "cannot create a file in /proc");
    // The refused output must not exist in /proc either.
    EXPECT_FALSE(fs::exists("/proc/in-vexobit.wav"));
}

}  // namespace
}  // namespace render_test
