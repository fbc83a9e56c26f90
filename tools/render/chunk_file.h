// The chunks of a RIFF WAVE (RF64 too) or AIFF/AIFC file: listing them,
// reading one, and adding chunks to a finished file. libsndfile leaves some
// chunks unread or unwritten; these functions carry them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace render {

enum class ChunkFormat {
    None,  // not a chunk file this code knows
    Riff,  // "RIFF" ... "WAVE", little-endian sizes
    Rf64,  // "RF64" ... "WAVE", 64-bit sizes in the ds64 chunk
    Aiff,  // "FORM" ... "AIFF" or "AIFC", big-endian sizes
};

struct Chunk {
    std::string id;           // four characters
    std::int64_t offset = 0;  // of its data, past the 8-byte header
    std::uint64_t size = 0;   // of its data, the pad byte not counted
    std::string listType;     // a RIFF LIST chunk's first four bytes ("INFO", "adtl"); else empty
};

struct ChunkFile {
    ChunkFormat format = ChunkFormat::None;
    std::vector<Chunk> chunks;  // top level, in file order
    std::int64_t end = 0;       // where the last whole chunk (and its pad byte) ends
    std::int64_t length = 0;    // of the whole file
    std::int64_t ds64 = 0;      // RF64: the offset of the ds64 chunk's data
};

// The top-level chunks of the file open as `descriptor`. Stops at the first
// chunk that runs past the end of the file or of its container; format None
// when the file starts with no header this code knows.
ChunkFile listChunks(int descriptor);

// The first chunk with this id (for "LIST", of this list type); null when none.
const Chunk* findChunk(const ChunkFile& file, const std::string& id, const std::string& listType = {});

// A chunk's data; none when it is larger than `limit` bytes or cannot be read.
std::optional<std::vector<std::uint8_t>> readChunk(int descriptor, const Chunk& chunk, std::size_t limit);

struct NewChunk {
    std::string id;  // four characters
    std::vector<std::uint8_t> data;
};

// Whether chunks of these data sizes can follow the file's last chunk and
// still be counted by its header (a RIFF or AIFF counts to 4 GiB), with
// nothing after that chunk they would overwrite.
bool roomFor(const ChunkFile& file, const std::vector<NewChunk>& chunks);

// Appends the chunks after the file's last chunk, in the file's byte order,
// and makes its header count them. Answers 0 or the errno of a failed write.
int appendChunks(int descriptor, const ChunkFile& file, const std::vector<NewChunk>& chunks);

// Little- and big-endian integers in chunk data.
std::uint32_t littleEndian32(const std::uint8_t* bytes);
std::uint32_t bigEndian32(const std::uint8_t* bytes);
std::uint16_t bigEndian16(const std::uint8_t* bytes);
void putLittleEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value);
void putBigEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value);
void putBigEndian16(std::vector<std::uint8_t>& bytes, std::uint16_t value);

}  // namespace render
