/*
 * Reads and writes files at explicit offsets with pread and pwrite, so the descriptor's own
 * offset, which libsndfile also relies on, is never moved. A PositionalStream carries its own
 * position and a sticky write error. The stream functions advance that position, and the
 * libsndfile callbacks below only unwrap the user pointer and forward to them. Every loop retries
 * a call interrupted by a signal (EINTR).
 */
#include "tools/render/positional_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace render {

std::int64_t fileLength(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

// pread may return fewer bytes than asked, so the loop continues from where it stopped; a zero
// return (end of file) or a real error gives false instead of looping forever.
bool readAt(int descriptor, std::int64_t offset, std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(descriptor, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// A partial write resumes at offset plus the bytes already written; the first error other than
// EINTR ends the loop and its errno is answered.
int writeAt(int descriptor, std::int64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(descriptor, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

// At end of file or on an error this answers fewer than count bytes, and the position moves only
// by what was read: asking 10 at position 95 of a 100-byte file gives 5 and leaves position 100.
std::size_t streamRead(PositionalStream& stream, void* bytes, std::size_t count) {
    std::size_t done = 0;
    auto* at = static_cast<std::uint8_t*>(bytes);
    while (done < count) {
        const ssize_t got = ::pread(stream.descriptor, at + done, count - done, static_cast<off_t>(stream.position));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
        stream.position += got;
    }
    return done;
}

// Once a write has failed, the error stays set and every later call answers 0, so libsndfile sees
// a short write; the position moves only after a complete write.
std::size_t streamWrite(PositionalStream& stream, const void* bytes, std::size_t count) {
    if (stream.error != 0) return 0;
    stream.error = writeAt(stream.descriptor, stream.position, {static_cast<const std::uint8_t*>(bytes), count});
    if (stream.error != 0) return 0;
    stream.position += static_cast<std::int64_t>(count);
    return count;
}

// SEEK_SET keeps base 0. An unknown length or a negative result answers -1 and leaves the position
// as it was: SEEK_END with -8 on a 100-byte file gives 92, while SEEK_SET with -1 fails.
std::int64_t streamSeek(PositionalStream& stream, std::int64_t offset, int whence) {
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = stream.position;
    else if (whence == SEEK_END) base = fileLength(stream.descriptor);
    if (base < 0 || base + offset < 0) return -1;
    stream.position = base + offset;
    return stream.position;
}

namespace {

PositionalStream& streamOf(void* user) { return *static_cast<PositionalStream*>(user); }

sf_count_t soundLength(void* user) { return fileLength(streamOf(user).descriptor); }
sf_count_t soundSeek(sf_count_t offset, int whence, void* user) { return streamSeek(streamOf(user), offset, whence); }
sf_count_t soundRead(void* bytes, sf_count_t count, void* user) {
    return static_cast<sf_count_t>(streamRead(streamOf(user), bytes, static_cast<std::size_t>(count)));
}
sf_count_t soundWrite(const void* bytes, sf_count_t count, void* user) {
    return static_cast<sf_count_t>(streamWrite(streamOf(user), bytes, static_cast<std::size_t>(count)));
}
sf_count_t soundTell(void* user) { return streamOf(user).position; }

}  // namespace

// The order follows SF_VIRTUAL_IO's fields: length, seek, read, write, tell.
SF_VIRTUAL_IO positionalSoundIo() { return {soundLength, soundSeek, soundRead, soundWrite, soundTell}; }

}  // namespace render
