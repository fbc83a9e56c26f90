// The temporary files and folders the program makes, so that an interrupted
// render removes them: SIGINT, SIGTERM and SIGHUP end the program with
// 128 + the signal's number once everything made here is gone, and touch
// nothing else.
#pragma once

#include <filesystem>
#include <string>
#include <thread>

namespace render {

// While it exists, a thread waits for the three signals, which are blocked
// in the thread that makes it and so in every thread started afterwards.
// Make one first, before any other thread exists; its end stops the waiting
// thread, so the program ends with no thread left.
class InterruptCleanup {
public:
    InterruptCleanup();
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

private:
    std::thread waiter;
};

// Creates a hidden file `.NAME.XXXXXX` beside `destination` (NAME shortened
// where the whole would pass the folder's limit on names), open for reading
// and writing, and registers it. Answers the descriptor and its path; throws a
// file Failure when the folder takes no new file.
struct CreatedTemporary {
    int descriptor = -1;
    std::filesystem::path path;
};
CreatedTemporary createTemporaryFile(const std::filesystem::path& destination);

// A file being made for `destination`, to take its name only when complete.
// It is made in the folder of the file the name leads to: through symbolic
// links, so a result written over a link goes into the file the link names
// and the link stays. Where the file system can (Linux's O_TMPFILE) the file
// has no name at all until publish(), so nothing is left behind however the
// program ends, SIGKILL included; elsewhere it is a registered hidden file as
// createTemporaryFile makes. Destroyed unpublished, it leaves nothing.
class PendingFile {
public:
    // Throws a file Failure when the folder takes no new file.
    explicit PendingFile(const std::filesystem::path& destination);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int descriptor() const { return file; }
    // Where the file goes: the destination with its links followed.
    const std::filesystem::path& target() const { return where; }
    // Gives the file the target's name and closes it; with `replace` false an
    // existing file is kept and the answer is EEXIST. A file replaced passes
    // on its permission bits (and, where allowed, its owner and group).
    // Answers 0 or an errno value; after a failure the file is discarded.
    int publish(bool replace);
    // Closes and removes the file.
    void discard();

private:
    std::filesystem::path where;
    std::filesystem::path hidden;  // the fallback's name; empty when unnamed
    int file = -1;
};

// `path` with its symbolic links followed to the file they name, which need
// not exist; `path` itself when it is no link (or a loop of them).
std::filesystem::path followLinks(const std::filesystem::path& path);

// Creates a hidden folder `.PREFIX.XXXXXX` inside `parent` and registers it;
// an interrupt removes the files in it and then the folder.
std::filesystem::path createTemporaryFolder(const std::filesystem::path& parent, const std::string& prefix);

// An unnamed file in the system's temporary folder (TMPDIR, else /tmp), open
// for reading and writing: it disappears with its last descriptor, however
// the program ends. Throws a file Failure.
int createUnnamedFile();

// Registers a file about to be made by other means (such as renaming into a
// temporary folder), so an interrupt removes it too.
void registerTemporary(const std::filesystem::path& path);

// Removes a registered file or empty folder (when it still exists) and
// forgets it.
void removeTemporary(const std::filesystem::path& path);

// Renames a registered file to `destination` and forgets it; with
// `replace` false an existing destination is kept and the rename fails with
// EEXIST. Answers 0 or an errno value; on failure the file stays registered.
int renameTemporary(const std::filesystem::path& path, const std::filesystem::path& destination, bool replace);

}  // namespace render
