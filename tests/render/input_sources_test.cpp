// Inputs as a shell gives them: a process substitution and a named pipe are
// read once, whatever reads them twice; and nothing beside an input or in
// the working folder (a Mac resource fork's `._` file, an .AppleDouble
// folder) changes how it is read.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/render/render_harness.h"

namespace render_test {
namespace {

TEST(InputSources, AProcessSubstitutionAndANamedPipeAreReadOnce) {
    const TempFolder folder;
    writeSound(folder / "in.flac", testSignal(9000, 51), 2, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    ASSERT_EQ(runTool({"in.flac", "-o", "from-file.flac"}, folder.path()).exitCode, 0);
    const Sound expected = readSound(folder / "from-file.flac");
    struct Case {
        const char* name;
        const char* script;
    };
    // --progress counts every input's frames before rendering: one more read.
    const Case cases[] = {
        {"process substitution", "bash -c '\"$TOOL\" <(cat in.flac) -o out.flac'"},
        {"process substitution, --progress", "bash -c '\"$TOOL\" --progress <(cat in.flac) -o out.flac'"},
        {"process substitution through sox", "bash -c '\"$TOOL\" <(sox in.flac -t flac -) -o out.flac'"},
        {"named pipe", "mkfifo pipe.flac && { cat in.flac > pipe.flac & } && \"$TOOL\" pipe.flac -o out.flac"},
        {"named pipe, --progress",
         "mkfifo pipe.flac && { cat in.flac > pipe.flac & } && \"$TOOL\" --progress pipe.flac -o out.flac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder / "out.flac");
        fs::remove(folder / "pipe.flac");
        const ToolRun run = runShell(std::string("set -e; ") + c.script, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(errorLines(run.err), 0) << run.err;
        const Sound result = readSound(folder / "out.flac");
        EXPECT_EQ(result.info.format, expected.info.format);
        EXPECT_TRUE(sameBits(result.samples, expected.samples));
    }
}

TEST(InputSources, FilesBesideTheInputOrInTheWorkingFolderChangeNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> made;  // empty files, or folders where the name ends in /
        std::vector<std::string> options;
    };
    // What libsndfile would take for a resource fork of a file it cannot
    // place: SD2's `._NAME` beside it, or `._` where it has no name.
    const Case cases[] = {
        {"an empty ._ in the working folder", {"._"}, {}},
        {"an empty ._ and --progress", {"._"}, {"--progress"}},
        {"an empty ._in.mp3 beside the input", {"._in.mp3"}, {"--progress"}},
        {"an .AppleDouble folder", {".AppleDouble/"}, {"--progress"}},
        {"in.mp3 in an .AppleDouble folder", {".AppleDouble/", ".AppleDouble/in.mp3"}, {"--progress"}},
    };
    const TempFolder source;
    writeSound(source / "in.wav", testSignal(20000, 52), 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // No ID3 tag: libsndfile looks for a resource fork before it tries MPEG.
    ASSERT_EQ(runShell("sox in.wav in.mp3", source.path()).exitCode, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        fs::copy_file(source / "in.mp3", folder / "in.mp3");
        for (const auto& name : c.made) {
            if (name.back() == '/') fs::create_directory(folder / name);
            else std::ofstream(folder / name).flush();
        }
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"in.mp3", "-o", "out.wav"});
        const ToolRun run = runTool(args, folder.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(errorLines(run.err), 0) << run.err;
        EXPECT_TRUE(fs::exists(folder / "out.wav"));
    }
}

}  // namespace
}  // namespace render_test
