#include "tools/render/console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace render {

namespace {

std::mutex stderrMutex;
// Whether a bar is on the last line of stderr, to be cleared before a message.
bool barShown = false;

constexpr const char* kClearLine = "\r\033[K";
constexpr int kBarWidth = 30;

void printLine(const char* prefix, const std::string& message) {
    std::lock_guard lock(stderrMutex);
    if (barShown) {
        std::fputs(kClearLine, stderr);
        barShown = false;
    }
    std::fprintf(stderr, "%s%s\n", prefix, message.c_str());
    std::fflush(stderr);
}

std::string minutesAndSeconds(double seconds) {
    const auto whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

void printError(const std::string& message) { printLine("vexobit-render: ", message); }
void printNote(const std::string& message) { printLine("vexobit-render: note: ", message); }
void printStatus(const std::string& message) { printLine("", message); }

ProgressBar::ProgressBar(bool enabled, std::int64_t totalFrames) : total(totalFrames) {
    if (enabled && total > 0) drawer = std::thread([this] { run(); });
}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::started(const std::string& file) {
    std::lock_guard lock(mutex);
    current = file;
}

void ProgressBar::finish() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (drawer.joinable()) drawer.join();
    std::lock_guard lock(stderrMutex);
    if (barShown) {
        std::fputs(kClearLine, stderr);
        std::fflush(stderr);
        barShown = false;
    }
}

void ProgressBar::run() {
    using namespace std::chrono_literals;
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex);
    if (wake.wait_for(lock, 500ms, [this] { return stopping; })) return;
    do {
        const double fraction =
            std::min(1.0, static_cast<double>(done.load(std::memory_order_relaxed)) / static_cast<double>(total));
        const int filled = static_cast<int>(fraction * kBarWidth);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(kBarWidth - filled), '-');
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string left =
            fraction > 0.0 ? minutesAndSeconds(elapsed * (1.0 - fraction) / fraction) + " left" : "starting";
        std::lock_guard out(stderrMutex);
        std::fprintf(stderr, "%s[%s] %3d%% %s, %s", kClearLine, bar.c_str(), static_cast<int>(fraction * 100.0),
                     current.c_str(), left.c_str());
        std::fflush(stderr);
        barShown = true;
    } while (!wake.wait_for(lock, 100ms, [this] { return stopping; }));
}

}  // namespace render
