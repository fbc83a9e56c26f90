#include "tools/render/temporary_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/render/failure.h"

namespace render {

namespace fs = std::filesystem;

namespace {

// Every path is added while the mutex is held, from the call that creates it,
// so the interrupt thread, taking the same mutex, never misses a file that
// exists.
std::mutex registryMutex;
std::vector<std::string> registeredFiles;
std::vector<std::string> registeredFolders;

std::string errnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

mode_t processUmask() {
    static const mode_t mask = [] {
        const mode_t current = umask(0);
        umask(current);
        return current;
    }();
    return mask;
}

std::string folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path().string() : std::string("the current folder");
}

void forget(std::vector<std::string>& list, const std::string& path) {
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
}

// Sent by ~InterruptCleanup to end the waiting thread.
constexpr int kStopWaiting = SIGUSR2;
std::atomic<bool> stopWaiting{false};

sigset_t waitedSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, kStopWaiting}) sigaddset(&signals, signal);
    return signals;
}

void waitForInterrupts() {
    const sigset_t signals = waitedSignals();
    int signal = 0;
    for (;;) {
        if (sigwait(&signals, &signal) != 0) continue;
        if (signal != kStopWaiting) break;
        if (stopWaiting.load()) return;
    }
    registryMutex.lock();  // held until the end: no file is added or renamed any more
    for (const auto& file : registeredFiles) ::unlink(file.c_str());
    for (auto folder = registeredFolders.rbegin(); folder != registeredFolders.rend(); ++folder)
        ::rmdir(folder->c_str());
    const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    char message[128];
    const int length =
        std::snprintf(message, sizeof message, "\nvexobit-render: stopped by %s; nothing left behind\n", name);
    if (length > 0 && ::write(STDERR_FILENO, message, static_cast<std::size_t>(length)) < 0) {
        // Nothing more to do about an unwritable stderr.
    }
    ::_exit(128 + signal);
}

}  // namespace

InterruptCleanup::InterruptCleanup() {
    const sigset_t signals = waitedSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A closed pipe on stdout is an error to report, not a reason to die.
    ::signal(SIGPIPE, SIG_IGN);
    waiter = std::thread(waitForInterrupts);
}

InterruptCleanup::~InterruptCleanup() {
    stopWaiting = true;
    pthread_kill(waiter.native_handle(), kStopWaiting);
    waiter.join();
}

CreatedTemporary createTemporaryFile(const fs::path& destination) {
    // Hidden and beside the destination, so the final rename stays on one
    // file system and is atomic.
    std::string hidden = ".";
    hidden += destination.filename().string();
    hidden += ".XXXXXX";
    std::string name = (destination.parent_path() / hidden).string();
    std::lock_guard lock(registryMutex);
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        const int why = errno;
        throw fileError("cannot create a file in " + folderOf(destination) + " (" + errnoText(why) +
                        "); check the folder's permissions or write elsewhere with --out-dir");
    }
    registeredFiles.push_back(name);
    // mkostemp makes the file private; a result gets the usual permissions.
    fchmod(descriptor, 0666 & ~processUmask());
    return {descriptor, name};
}

fs::path createTemporaryFolder(const fs::path& parent, const std::string& prefix) {
    std::string name = (parent / ("." + prefix + ".XXXXXX")).string();
    std::lock_guard lock(registryMutex);
    if (!mkdtemp(name.data())) {
        const int why = errno;
        throw fileError("cannot create a folder in " + parent.string() + " (" + errnoText(why) +
                        "); check the folder's permissions or write elsewhere with --out-dir");
    }
    registeredFolders.push_back(name);
    return name;
}

int createUnnamedFile() {
    const char* folder = std::getenv("TMPDIR");
    const std::string where = folder && *folder ? folder : "/tmp";
    int descriptor = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        // File systems without O_TMPFILE: a named file, unlinked at once.
        std::string name = where + "/.vexobit-render.XXXXXX";
        std::lock_guard lock(registryMutex);
        descriptor = mkostemp(name.data(), O_CLOEXEC);
        if (descriptor >= 0) ::unlink(name.c_str());
    }
    if (descriptor < 0) {
        const int why = errno;
        throw fileError("cannot create a temporary file in " + where + " (" + errnoText(why) +
                        "); set TMPDIR to a folder with room");
    }
    return descriptor;
}

void registerTemporary(const fs::path& path) {
    std::lock_guard lock(registryMutex);
    registeredFiles.push_back(path.string());
}

void removeTemporary(const fs::path& path) {
    std::lock_guard lock(registryMutex);
    std::error_code error;
    fs::remove(path, error);
    forget(registeredFiles, path.string());
    forget(registeredFolders, path.string());
}

int renameTemporary(const fs::path& path, const fs::path& destination, bool replace) {
    std::lock_guard lock(registryMutex);
    int renamed = 0;
    if (replace) {
        renamed = std::rename(path.c_str(), destination.c_str());
    } else {
        renamed = renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // The file system cannot rename without replacing: check first.
            std::error_code error;
            if (fs::exists(destination, error)) errno = EEXIST;
            else renamed = std::rename(path.c_str(), destination.c_str());
        }
    }
    if (renamed != 0) return errno;
    forget(registeredFiles, path.string());
    return 0;
}

}  // namespace render
