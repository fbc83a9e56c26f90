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

namespace render {

// "vexobit-render: MESSAGE" as one line on stderr.
void printError(const std::string& message);
// "vexobit-render: note: MESSAGE": worth knowing, not a failure.
void printNote(const std::string& message);
// MESSAGE as one line on stderr: what was written, how fast.
void printStatus(const std::string& message);

// Redraws a bar on stderr every tenth of a second while frames are rendered,
// from the first half second on, so quick renders never show one: how far,
// the file being rendered and the time left. Only when enabled.
class ProgressBar {
public:
    ProgressBar(bool enabled, std::int64_t totalFrames);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Called by the render threads when a file starts, and after each block.
    void started(const std::string& file);
    void advance(std::int64_t frames) { done.fetch_add(frames, std::memory_order_relaxed); }
    // Stops redrawing and clears the bar.
    void finish();

private:
    void run();

    std::int64_t total;
    std::atomic<std::int64_t> done{0};
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::string current;  // guarded by mutex
    std::thread drawer;
};

}  // namespace render
