#include "tools/render/temporary_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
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

// `.NAME` + `suffix` beside `destination`, NAME shortened so the whole fits
// the folder's limit on names, where a name of the limit's length would
// otherwise fail to get its temporary one.
std::string hiddenName(const fs::path& destination, const std::string& suffix) {
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    std::string name = destination.filename().string();
    const std::size_t room = limit > 0 ? static_cast<std::size_t>(limit) : 255;
    if (1 + name.size() + suffix.size() > room) name.resize(room > 1 + suffix.size() ? room - 1 - suffix.size() : 0);
    return (destination.parent_path() / ("." + name + suffix)).string();
}

// Six characters for a name nobody else picks at the same moment.
std::string randomSuffix() {
    static std::atomic<unsigned> counter{0};
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t bits = (static_cast<std::uint64_t>(::getpid()) << 32) ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         (static_cast<std::uint64_t>(counter++) * 0x9E3779B97F4A7C15ull);
    std::string suffix;
    for (int i = 0; i < 6; ++i, bits /= 62) suffix += kLetters[bits % 62];
    return suffix;
}

// Only a refusal is blamed on permissions: a name too long, a full disk or
// a missing folder say so themselves.
Failure cannotCreate(const fs::path& destination, int why) {
    const bool refused = why == EACCES || why == EPERM || why == EROFS;
    return fileError("cannot create a file in " + folderOf(destination) + " (" + errnoText(why) + "); " +
                     (refused ? "check the folder's permissions or write elsewhere with --out-dir"
                              : "write elsewhere with --out-dir"));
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
    std::string name = hiddenName(destination, ".XXXXXX");
    std::lock_guard lock(registryMutex);
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) throw cannotCreate(destination, errno);
    registeredFiles.push_back(name);
    // mkostemp makes the file private; a result gets the usual permissions.
    fchmod(descriptor, 0666 & ~processUmask());
    return {descriptor, name};
}

fs::path followLinks(const fs::path& path) {
    fs::path at = path;
    // As many links as the kernel follows in one path before it gives up.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(at, error))) return at;
        const fs::path next = fs::read_symlink(at, error);
        if (error) return at;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return path;
}

PendingFile::PendingFile(const fs::path& destination) : where(followLinks(destination)) {
    const fs::path folder = where.has_parent_path() ? where.parent_path() : fs::path(".");
    // Naming an unnamed file later goes through /proc/self/fd.
    std::error_code error;
    if (fs::is_directory("/proc/self/fd", error))
        file = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0) {
        fchmod(file, 0666 & ~processUmask());
        return;
    }
    // File systems without O_TMPFILE: a hidden file beside the destination.
    const CreatedTemporary created = createTemporaryFile(where);
    file = created.descriptor;
    hidden = created.path;
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() {
    if (file >= 0) ::close(file);
    file = -1;
    if (!hidden.empty()) removeTemporary(hidden);
    hidden.clear();
}

int PendingFile::publish(bool replace) {
    struct stat existing {};
    if (replace && ::stat(where.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        fchmod(file, existing.st_mode & 07777);
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
            // Only a privileged user may give a file away; for anyone else
            // the result stays theirs, which is no failure.
            [[maybe_unused]] const int givenAway = fchown(file, existing.st_uid, existing.st_gid);
        }
    }
    int why = 0;
    if (!hidden.empty()) {
        ::close(file);
        file = -1;
        why = renameTemporary(hidden, where, replace);
    } else {
        const std::string self = "/proc/self/fd/" + std::to_string(file);
        if (!replace) {
            // Fails with EEXIST, never replacing anything.
            why = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, where.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        } else {
            // A name of its own first, then the rename that replaces at once.
            std::lock_guard lock(registryMutex);
            for (int attempt = 0; attempt < 100; ++attempt) {
                std::string suffix = ".";
                suffix.append(randomSuffix());  // not "." + ...: GCC 12's release build warns (-Wrestrict)
                std::string name = hiddenName(where, suffix);
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                    why = errno;
                    if (why == EEXIST) continue;
                    break;
                }
                why = std::rename(name.c_str(), where.c_str()) == 0 ? 0 : errno;
                if (why != 0) ::unlink(name.c_str());
                break;
            }
        }
    }
    if (why == 0) hidden.clear();
    discard();
    return why;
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
