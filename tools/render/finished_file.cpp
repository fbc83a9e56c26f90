/*
 * Writes a result that is whole in memory. A FinishedFile writes all the bytes into a PendingFile
 * and syncs them in its constructor. publish() then hands the naming to the PendingFile and turns
 * its errno into a file error. writeToStream writes the bytes into standard output or into an
 * already existing destination, which it opens without creating it.
 */
#include "tools/render/finished_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "tools/render/audio_file.h"
#include "tools/render/failure.h"
#include "tools/render/temporary_files.h"

namespace render {

namespace fs = std::filesystem;

namespace {

std::string errnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path().string() : std::string("the current folder");
}

// Writes all of `bytes`, or answers the errno that stopped it.
int writeAll(int descriptor, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked; the loop moves past what was written until nothing is
    // left.
    while (left > 0) {
        const ssize_t done = ::write(descriptor, at, left);
        if (done < 0) {
            // A write cut short by a signal is retried.
            if (errno == EINTR) continue;
            return errno;
        }
        at += done;
        left -= static_cast<std::size_t>(done);
    }
    return 0;
}

}  // namespace

FinishedFile::FinishedFile(const fs::path& where, std::span<const std::uint8_t> bytes)
    : destination(where), pending(std::make_unique<PendingFile>(where)) {
    int failed = writeAll(pending->descriptor(), bytes);
    // A file that may replace another is on disk before the name points at it.
    if (failed == 0 && ::fsync(pending->descriptor()) != 0 && errno != EINVAL) failed = errno;
    if (failed != 0) {
        // The PendingFile is released before the throw, so the unfinished file does not stay.
        pending.reset();
        throw fileError("writing " + destination.string() + " failed (" + errnoText(failed) + "); check the free space in " +
                        folderOf(destination));
    }
}

FinishedFile::~FinishedFile() = default;

void FinishedFile::publish(bool replace) {
    const int why = pending->publish(replace);
    // The PendingFile is released whether or not the name was taken, which leaves `pending` null
    // after any publish.
    pending.reset();
    if (why == 0) return;
    // EEXIST comes back when `replace` is off and the name is taken.
    if (why == EEXIST) throw fileError(destination.string() + " already exists; give --force to replace it");
    throw fileError("cannot create " + destination.string() + " (" + errnoText(why) + "); check " +
                    folderOf(destination));
}

void writeToStream(const fs::path& destination, std::span<const std::uint8_t> bytes) {
    const bool standardOutput = destination == kStandardStream;
    // Opened without O_CREAT, so a destination that does not exist fails instead of being created.
    const int descriptor = standardOutput ? STDOUT_FILENO : ::open(destination.c_str(), O_WRONLY | O_CLOEXEC);
    int failed = descriptor < 0 ? errno : writeAll(descriptor, bytes);
    // An error on close counts only when the write itself succeeded, so the first error is the one
    // reported.
    if (!standardOutput && descriptor >= 0 && ::close(descriptor) != 0 && failed == 0) failed = errno;
    if (failed != 0)
        throw fileError("writing " + (standardOutput ? std::string("standard output") : destination.string()) +
                        " failed (" + errnoText(failed) + ")");
}

}  // namespace render
