// Messages and the progress bar, all on stderr (stdout may carry a result),
// safe to use from the render threads: a message first clears the bar so
// every line stays whole.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace render {

// "vexobit-render: MESSAGE" as one line on stderr.
void printError(const std::string& message);
// "vexobit-render: note: MESSAGE": worth knowing, not a failure.
void printNote(const std::string& message);
// MESSAGE as one line on stderr: what was written, how fast.
void printStatus(const std::string& message);

// When and how the progress bar is drawn.
enum class ProgressMode {
    Off,
    // A terminal's bar nobody asked for: redrawn in place every tenth of a
    // second from the first half second on, so quick renders never show one.
    Timed,
    // Asked for (--progress): drawn when a file starts and again at every
    // whole percent of the frames rendered, however quick the render. On a
    // terminal the bar is redrawn in place; elsewhere (a log file, a pipe)
    // each drawing is a plain line, with no terminal control sequences.
    EveryPercent,
};

// A bar on stderr: how far, the files being rendered (all of them, with
// -j) and the time left. Drawn in place on a terminal, it fits the
// terminal's width: the bar narrows, then the names are cut short.
class ProgressBar {
public:
    // `terminal`: stderr is a terminal, so the bar can be redrawn in place.
    ProgressBar(ProgressMode mode, bool terminal, std::int64_t totalFrames);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Called by the render threads when a file starts, after each block,
    // and when the file is done (rendered or not).
    void started(const std::string& file);
    void advance(std::int64_t frames);
    void finished(const std::string& file);
    // Stops drawing and clears a bar drawn in place.
    void finish();

private:
    void runTimed();
    // Draws the bar for `framesDone`; mutex held.
    void draw(std::int64_t framesDone);

    ProgressMode mode;
    bool inPlace;
    std::int64_t total;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::atomic<std::int64_t> done{0};
    // EveryPercent: the whole percent drawn last.
    std::atomic<int> percentShown{-1};
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;              // guarded by mutex
    std::vector<std::string> rendering;  // guarded by mutex, in the order they started
    std::thread drawer;
};

}  // namespace render
