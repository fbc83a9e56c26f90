// Reading and writing an open file at explicit offsets. The metadata code
// works on descriptors libsndfile also holds, and libsndfile keeps track of
// the descriptor's offset itself, so nothing here moves it.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace render {

// The length of the file, or -1 when it cannot be told.
std::int64_t fileLength(int descriptor);

// Reads exactly `bytes.size()` bytes at `offset`; false when the file is
// shorter or a read fails.
bool readAt(int descriptor, std::int64_t offset, std::span<std::uint8_t> bytes);

// Writes all of `bytes` at `offset`; answers 0 or the errno that stopped it.
int writeAt(int descriptor, std::int64_t offset, std::span<const std::uint8_t> bytes);

// A file seen as a stream with a position of its own, for libraries that
// take callbacks (libsndfile's virtual I/O, libFLAC's I/O callbacks).
struct PositionalStream {
    int descriptor = -1;
    std::int64_t position = 0;
    int error = 0;  // the first errno a write met; later writes are refused
};

// libsndfile's virtual I/O over a PositionalStream (the user data).
SF_VIRTUAL_IO positionalSoundIo();

// The shared steps of those callback tables: each answers what the library
// expects (bytes moved, the new position, -1 on failure).
std::size_t streamRead(PositionalStream& stream, void* bytes, std::size_t count);
std::size_t streamWrite(PositionalStream& stream, const void* bytes, std::size_t count);
std::int64_t streamSeek(PositionalStream& stream, std::int64_t offset, int whence);

}  // namespace render
