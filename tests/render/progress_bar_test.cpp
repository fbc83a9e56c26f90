// The progress bar as a user sees it: on a terminal of any width each
// drawing fits one line, and with -j every file being rendered is named.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/render/render_harness.h"

namespace render_test {
namespace {

TEST(ProgressBar, OnANarrowTerminalEveryDrawingFitsOneLine) {
    struct Case {
        int columns;
        const char* input;
    };
    const std::string longName = std::string(70, 'x') + ".wav";
    const Case cases[] = {{40, "in.wav"}, {40, longName.c_str()}, {60, longName.c_str()}, {24, "in.wav"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " columns, " + c.input);
        const TempFolder folder;
        writeSound(folder / c.input, testSignal(12800, 71), 1, 44100);
        const ToolRun run = runToolOnTerminal({"--progress", "--block-size", "64", c.input, "-o", "out.wav"},
                                              folder.path(), c.columns);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Redrawn in place after "\r\033[K"; the status line follows the last.
        std::vector<std::string> drawings = split(run.err, "\r\033[K");
        ASSERT_GE(drawings.size(), 3u) << run.err;
        drawings.erase(drawings.begin());
        drawings.pop_back();
        for (const auto& drawing : drawings) {
            // The last column stays free: a terminal wraps a line that fills it.
            EXPECT_LT(drawing.size(), static_cast<std::size_t>(c.columns)) << drawing;
            EXPECT_EQ(drawing.rfind("[", 0), 0u) << drawing;
            EXPECT_NE(drawing.find('%'), std::string::npos) << drawing;
        }
    }
}

TEST(ProgressBar, WithJobsEveryFileBeingRenderedIsNamed) {
    const TempFolder folder;
    writeSound(folder / "first.wav", testSignal(20000, 72), 1, 44100);
    writeSound(folder / "second.wav", testSignal(20000, 73), 1, 44100);
    // Each render holds still after its first block: both are being
    // rendered at once, however the threads are scheduled.
    StartedTool tool = startTool({"--progress", "-j", "2", "first.wav", "second.wav"}, folder.path(),
                                 {"VEXOBIT_RENDER_TEST_PAUSE_AFTER_FIRST_BLOCK=1"});
    const std::string pausedLine = "paused after the first block of ";
    const auto paused = [&](const std::string& err) {
        std::size_t count = 0;
        for (std::size_t at = err.find(pausedLine); at != std::string::npos; at = err.find(pausedLine, at + 1)) ++count;
        return count;
    };
    std::string err;
    // One read may bring both lines.
    while (paused(err) < 2 && waitForLine(tool, pausedLine, err)) {
    }
    const bool bothPaused = paused(err) == 2;
    kill(tool.process, SIGINT);
    EXPECT_EQ(waitTool(tool), 130);
    ASSERT_TRUE(bothPaused) << err;
    // The file that started second was drawn with the first still going.
    const bool bothNamed = err.find("% first.wav, second.wav, ") != std::string::npos ||
                           err.find("% second.wav, first.wav, ") != std::string::npos;
    EXPECT_TRUE(bothNamed) << err;
}

}  // namespace
}  // namespace render_test
