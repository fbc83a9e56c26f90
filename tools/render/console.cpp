/*
 * Writes messages and a progress bar to stderr from several threads. One mutex serializes every
 * write to stderr, and a flag records whether an in-place bar occupies the current line, so each
 * message first erases it. ProgressBar counts rendered frames in an atomic. In EveryPercent mode
 * the render threads draw it themselves, only when a new whole percent is reached; in Timed mode a
 * drawer thread draws it every tenth of a second. finish stops the drawer and erases the bar, and
 * the destructor calls it.
 */
#include "tools/render/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace render {

namespace {

// Guards every write to stderr and barShown, so output from different threads never mixes within a
// line.
std::mutex stderrMutex;
// Whether a bar drawn in place is on the last line of stderr, to be cleared
// before a message.
bool barShown = false;

// Carriage return, then the ANSI "erase to end of line" sequence: the cursor returns to column 0
// and the bar disappears.
constexpr const char* kClearLine = "\r\033[K";
constexpr int kBarWidth = 30;
constexpr int kMinBarWidth = 10;

// The columns of the terminal stderr is on; 0 when it does not say.
int terminalWidth() {
    winsize size{};
    // A failed ioctl, such as when stderr is not a terminal, also yields 0.
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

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
    // Rounded to whole seconds: 125.6 becomes 126, shown as "2:06".
    const auto whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

int wholePercent(std::int64_t done, std::int64_t total) {
    // total must be positive; more frames than the total still read 100.
    return static_cast<int>(std::min<std::int64_t>(100, done * 100 / total));
}

}  // namespace

void printError(const std::string& message) { printLine("vexobit-render: ", message); }
void printNote(const std::string& message) { printLine("vexobit-render: note: ", message); }
void printStatus(const std::string& message) { printLine("", message); }

ProgressBar::ProgressBar(ProgressMode mode, bool terminal, std::int64_t totalFrames)
    : mode(totalFrames > 0 ? mode : ProgressMode::Off), inPlace(terminal), total(totalFrames) {
    if (this->mode == ProgressMode::Timed) drawer = std::thread([this] { runTimed(); });
}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::started(const std::string& file) {
    std::lock_guard lock(mutex);
    rendering.push_back(file);
    // The name is listed in every mode, so Timed drawings show it too.
    if (mode != ProgressMode::EveryPercent || stopping) return;
    const std::int64_t framesDone = done.load(std::memory_order_relaxed);
    // Resets percentShown to the current percent, so advance draws again only at the next whole
    // percent.
    percentShown.store(wholePercent(framesDone, total), std::memory_order_relaxed);
    draw(framesDone);
}

void ProgressBar::advance(std::int64_t frames) {
    // fetch_add returns the count before the addition, so adding frames gives the new total.
    const std::int64_t framesDone = done.fetch_add(frames, std::memory_order_relaxed) + frames;
    if (mode != ProgressMode::EveryPercent) return;
    const int percent = wholePercent(framesDone, total);
    // Most blocks move no whole percent: they take no lock.
    if (percent <= percentShown.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(mutex);
    // Checked again under the lock, because another thread may have drawn this percent since the
    // first check.
    if (percent <= percentShown.load(std::memory_order_relaxed) || stopping) return;
    percentShown.store(percent, std::memory_order_relaxed);
    draw(framesDone);
}

void ProgressBar::finished(const std::string& file) {
    std::lock_guard lock(mutex);
    const auto at = std::find(rendering.begin(), rendering.end(), file);
    // Only the first matching name is removed, so a name listed twice stays once.
    if (at != rendering.end()) rendering.erase(at);
}

void ProgressBar::finish() {
    {
        std::lock_guard lock(mutex);
        // stopping is set under the mutex, so the drawer's wait predicate cannot miss it.
        stopping = true;
    }
    wake.notify_all();
    // The join comes before the erase, so the drawer cannot redraw a bar after it is erased. A
    // second call, from the destructor, finds nothing to join.
    if (drawer.joinable()) drawer.join();
    std::lock_guard lock(stderrMutex);
    if (barShown) {
        std::fputs(kClearLine, stderr);
        std::fflush(stderr);
        barShown = false;
    }
}

void ProgressBar::draw(std::int64_t framesDone) {
    const double fraction = std::min(1.0, static_cast<double>(framesDone) / static_cast<double>(total));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string left =
        fraction > 0.0 ? minutesAndSeconds(elapsed * (1.0 - fraction) / fraction) + " left" : "starting";
    std::string names;
    for (const auto& name : rendering) names.append(names.empty() ? "" : ", ").append(name);
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", wholePercent(framesDone, total));

    // "[bar] 100% NAMES, TIME left", within the terminal's last column so
    // it never wraps: the bar narrows to kMinBarWidth, then the names are cut.
    int barWidth = kBarWidth;
    // One column is kept free. Example: 80 columns give 79; "  5%" and "1:30 left" make fixed 19;
    // with 70 characters of names the bar clamps to 10, leaving 50 for the names, which are cut to
    // 47 plus "...".
    if (const int room = inPlace ? terminalWidth() - 1 : 0; room > 0) {
        // Room for the time left as it will read, so the bar keeps its width.
        const int leftWidth = std::max(static_cast<int>(left.size()), static_cast<int>(std::strlen("0:00 left")));
        // The brackets and separators "[", "] ", " " and ", " add up to the 6 constant columns.
        const int fixed = 2 + 1 + static_cast<int>(std::strlen(percent)) + 1 + 2 + leftWidth;
        barWidth = std::clamp(room - fixed - static_cast<int>(names.size()), kMinBarWidth, kBarWidth);
        const int forNames = room - fixed - barWidth;
        if (static_cast<int>(names.size()) > forNames)
            names = forNames > 3 ? names.substr(0, static_cast<std::size_t>(forNames - 3)) + "..." : "";
    }
    // Truncated, and fraction is at most 1, so filled never exceeds barWidth.
    const int filled = static_cast<int>(fraction * barWidth);
    // Appended piece by piece: GCC 12's release build warns (-Wrestrict)
    // about the same line written as one chain of operator+.
    std::string line = "[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(barWidth - filled), '-');
    line.append("] ").append(percent).append(" ").append(names).append(", ").append(left);
    // Trims again for a terminal too narrow for even the fixed parts plus a 10-column bar.
    if (const int room = inPlace ? terminalWidth() - 1 : 0; room > 0 && static_cast<int>(line.size()) > room)
        line.resize(static_cast<std::size_t>(room));
    std::lock_guard out(stderrMutex);
    std::fprintf(stderr, "%s%s%s", inPlace ? kClearLine : "", line.c_str(), inPlace ? "" : "\n");
    std::fflush(stderr);
    // Plain lines end in a newline, so only an in-place bar needs erasing later.
    barShown = inPlace;
}

void ProgressBar::runTimed() {
    using namespace std::chrono_literals;
    std::unique_lock lock(mutex);
    // If finish comes within the first half second, nothing is ever drawn.
    if (wake.wait_for(lock, 500ms, [this] { return stopping; })) return;
    do {
        // The lock is held except while waiting, so draw runs with the mutex held, as it requires.
        draw(done.load(std::memory_order_relaxed));
    } while (!wake.wait_for(lock, 100ms, [this] { return stopping; }));
}

}  // namespace render
