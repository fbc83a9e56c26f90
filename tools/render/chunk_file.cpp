/*
 * Reads the top-level chunk list of a RIFF WAVE, RF64 or AIFF/AIFC file through positional reads,
 * and appends new chunks after its last whole chunk. listChunks walks the 8-byte chunk headers
 * from offset 12. It records each chunk's data offset and size, where the last whole chunk ends,
 * the file's length and, for RF64, where the ds64 data lies. roomFor and appendChunks both work
 * from that ChunkFile, so it has to describe the file as it now is on disk. appendChunks writes
 * the new chunks in one write, then rewrites the header's size count: at offset 4, or inside ds64
 * for RF64.
 */
#include "tools/render/chunk_file.h"

#include <array>
#include <cstring>

#include "tools/render/positional_io.h"

namespace render {

// Least significant byte first: bytes 01 02 00 00 give 0x201 (513); four readable bytes are
// required.
std::uint32_t littleEndian32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::uint32_t bigEndian32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

std::uint16_t bigEndian16(const std::uint8_t* b) {
    // b[0] is promoted to int before the shift, so no bit is lost before the cast to 16 bits.
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

// Appends four bytes to the end of `bytes`, lowest first; the put functions never write in place.
void putLittleEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putBigEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putBigEndian16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

namespace {

// The ds64 fields are 64-bit little-endian: the low 32-bit word comes first.
std::uint64_t littleEndian64(const std::uint8_t* b) {
    return static_cast<std::uint64_t>(littleEndian32(b)) | static_cast<std::uint64_t>(littleEndian32(b + 4)) << 32;
}

// All ones in a 32-bit size field; an RF64 data chunk whose size field holds this takes its real
// size from ds64.
constexpr std::uint64_t kCountMax32 = 0xFFFFFFFFull;
constexpr std::int64_t kHeaderBytes = 12;  // "RIFF" size "WAVE", or "FORM" size "AIFF"

// Chunks start at even offsets, so an odd end gets one pad byte: 1001 becomes 1002.
std::int64_t padded(std::int64_t end) { return end + (end & 1); }

}  // namespace

ChunkFile listChunks(int descriptor) {
    ChunkFile file;
    std::array<std::uint8_t, kHeaderBytes> header{};
    const std::int64_t length = fileLength(descriptor);
    // Set before the header is read, so a file shorter than 12 bytes still comes back with its
    // length and format None.
    file.length = length;
    if (!readAt(descriptor, 0, header)) return file;
    const std::string magic(header.begin(), header.begin() + 4);
    const std::string type(header.begin() + 8, header.end());
    bool bigEndian = false;
    std::uint64_t declared = 0;  // the header's count of the bytes after its first eight
    if (magic == "RIFF" && type == "WAVE") {
        file.format = ChunkFormat::Riff;
        declared = littleEndian32(header.data() + 4);
    } else if (magic == "RF64" && type == "WAVE") {
        // The RF64 header's own size field is not read: declared stays 0, meaning "uncounted",
        // until a ds64 chunk supplies the 64-bit count.
        file.format = ChunkFormat::Rf64;
    } else if (magic == "FORM" && (type == "AIFF" || type == "AIFC")) {
        file.format = ChunkFormat::Aiff;
        bigEndian = true;
        declared = bigEndian32(header.data() + 4);
    } else {
        return file;
    }

    std::uint64_t rf64Data = 0;
    std::int64_t at = kHeaderBytes;
    // end starts just past the 12-byte header, so a file with no whole chunk still has a place to
    // append.
    file.end = at;
    for (;;) {
        std::array<std::uint8_t, 8> chunkHeader{};
        // Fewer than 8 bytes left cannot hold a chunk header, which ends the walk.
        if (at + 8 > length || !readAt(descriptor, at, chunkHeader)) break;
        Chunk chunk;
        chunk.id.assign(chunkHeader.begin(), chunkHeader.begin() + 4);
        chunk.offset = at + 8;
        chunk.size = bigEndian ? bigEndian32(chunkHeader.data() + 4) : littleEndian32(chunkHeader.data() + 4);
        if (file.format == ChunkFormat::Rf64) {
            // ds64 holds the 64-bit RIFF size, then the data chunk's size; only a ds64 seen before
            // the data chunk can supply that size, otherwise rf64Data is still 0.
            if (chunk.id == "ds64" && chunk.size >= 24) {
                std::array<std::uint8_t, 24> sizes{};
                if (!readAt(descriptor, chunk.offset, sizes)) break;
                file.ds64 = chunk.offset;
                declared = littleEndian64(sizes.data());
                rf64Data = littleEndian64(sizes.data() + 8);
            } else if (chunk.id == "data" && chunk.size == kCountMax32) {
                chunk.size = rf64Data;
            }
        }
        // The list type is kept so that findChunk can tell an INFO list from an adtl one.
        if (chunk.id == "LIST" && chunk.size >= 4) {
            std::array<std::uint8_t, 4> listType{};
            if (!readAt(descriptor, chunk.offset, listType)) break;
            chunk.listType.assign(listType.begin(), listType.end());
        }
        const std::int64_t chunkEnd = chunk.offset + static_cast<std::int64_t>(chunk.size);
        // A header that counts nothing (a stream's) leaves the file's length as the measure.
        const bool counted = declared != 0 && declared != kCountMax32;
        // The chunk must end inside both the file and the header's count, which excludes its first
        // 8 bytes: declared 1000 allows ends up to 1008.
        if (chunkEnd > length || (counted && chunkEnd > static_cast<std::int64_t>(8 + declared))) break;
        file.chunks.push_back(chunk);
        // end includes the pad byte even when the file stops one byte short of it; roomFor and
        // appendChunks handle that case.
        at = padded(chunkEnd);
        file.end = at;
    }
    return file;
}

// Linear scan for the first match. The default empty listType matches chunks that have no list
// type: non-LIST chunks, or LIST chunks under 4 bytes.
const Chunk* findChunk(const ChunkFile& file, const std::string& id, const std::string& listType) {
    for (const auto& chunk : file.chunks)
        if (chunk.id == id && chunk.listType == listType) return &chunk;
    return nullptr;
}

std::optional<std::vector<std::uint8_t>> readChunk(int descriptor, const Chunk& chunk, std::size_t limit) {
    // The limit caps the memory that a size read from the file can make this allocate.
    if (chunk.size > limit) return std::nullopt;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(chunk.size));
    if (!readAt(descriptor, chunk.offset, data)) return std::nullopt;
    return data;
}

namespace {

std::uint64_t bytesOf(const std::vector<NewChunk>& chunks) {
    std::uint64_t total = 0;
    // Each new chunk costs its 8-byte header, its data, and a pad byte when the data size is odd:
    // 5 bytes take 14.
    for (const auto& chunk : chunks) total += 8 + chunk.data.size() + (chunk.data.size() & 1);
    return total;
}

}  // namespace

bool roomFor(const ChunkFile& file, const std::vector<NewChunk>& chunks) {
    // Appending starts at end, or at end minus 1 when only the last pad byte is missing. Any other
    // length means bytes after the last chunk would be overwritten, or the file is cut short.
    if (file.format == ChunkFormat::None || file.length > file.end || file.length < file.end - 1) return false;
    for (const auto& chunk : chunks)
        if (chunk.data.size() > kCountMax32) return false;
    // RF64 counts in 64 bits inside ds64, so the only need is a ds64 chunk to rewrite.
    if (file.format == ChunkFormat::Rf64) return file.ds64 != 0;
    // The header counts everything past its first 8 bytes: end 1000 plus one 5-byte chunk (14
    // bytes) gives 1006.
    return static_cast<std::uint64_t>(file.end) + bytesOf(chunks) - 8 <= kCountMax32;
}

int appendChunks(int descriptor, const ChunkFile& file, const std::vector<NewChunk>& chunks) {
    const bool bigEndian = file.format == ChunkFormat::Aiff;
    std::vector<std::uint8_t> bytes;
    // The last chunk's pad byte, when its writer left it out.
    std::int64_t at = file.end;
    // The missing pad byte is written first, starting one byte earlier.
    if (file.length < file.end) {
        at = file.end - 1;
        bytes.push_back(0);
    }
    for (const auto& chunk : chunks) {
        bytes.insert(bytes.end(), chunk.id.begin(), chunk.id.end());
        const auto size = static_cast<std::uint32_t>(chunk.data.size());
        if (bigEndian) putBigEndian32(bytes, size);
        else putLittleEndian32(bytes, size);
        bytes.insert(bytes.end(), chunk.data.begin(), chunk.data.end());
        if (chunk.data.size() & 1) bytes.push_back(0);
    }
    // The chunks are written before the count is changed, so if this write fails the header's
    // count stays as it was.
    if (const int failed = writeAt(descriptor, at, bytes)) return failed;

    // The file's new length minus the 8 bytes the count excludes: at 999, a 1-byte pad and a
    // 5-byte chunk (15 bytes) give 1006.
    const std::uint64_t counted = static_cast<std::uint64_t>(at) + bytes.size() - 8;
    std::vector<std::uint8_t> size;
    // Low word, then high word, at the start of ds64's data, where listChunks reads the RIFF size.
    if (file.format == ChunkFormat::Rf64) {
        putLittleEndian32(size, static_cast<std::uint32_t>(counted));
        putLittleEndian32(size, static_cast<std::uint32_t>(counted >> 32));
        return writeAt(descriptor, file.ds64, size);
    }
    if (bigEndian) putBigEndian32(size, static_cast<std::uint32_t>(counted));
    else putLittleEndian32(size, static_cast<std::uint32_t>(counted));
    // RIFF and AIFF keep the count at offset 4, in the file's own byte order.
    return writeAt(descriptor, 4, size);
}

}  // namespace render
