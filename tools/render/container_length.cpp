#include "tools/render/container_length.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace render {

namespace {

// Reads exactly `count` bytes at `offset` without moving the descriptor's
// offset, which libsndfile may share.
bool readAt(int descriptor, std::int64_t offset, void* bytes, std::size_t count) {
    auto* at = static_cast<char*>(bytes);
    while (count > 0) {
        const ssize_t got = ::pread(descriptor, at, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        offset += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

std::int64_t lengthOf(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? status.st_size : 0;
}

std::uint64_t littleEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

std::uint64_t bigEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

bool isId(const unsigned char* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

// Bytes per frame of an uncompressed sample format; 0 for the others.
int frameBytes(const SF_INFO& info) {
    int bytes = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: bytes = 1; break;
    case SF_FORMAT_PCM_16: bytes = 2; break;
    case SF_FORMAT_PCM_24: bytes = 3; break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: bytes = 4; break;
    case SF_FORMAT_DOUBLE: bytes = 8; break;
    default: return 0;
    }
    return bytes * info.channels;
}

// What a header's size field says: bytes, or none for "unknown".
using DeclaredBytes = std::optional<std::uint64_t>;

// The data chunk's size in a RIFF (or big-endian RIFX) WAVE or RF64 file
// (RF64's from its ds64 chunk); nullopt also when there is no data chunk.
DeclaredBytes waveDataBytes(int descriptor) {
    unsigned char header[12];
    if (!readAt(descriptor, 0, header, sizeof header)) return std::nullopt;
    const bool rf64 = isId(header, "RF64");
    const auto size32 = [big = isId(header, "RIFX")](const unsigned char* bytes) {
        return big ? bigEndian(bytes, 4) : littleEndian(bytes, 4);
    };
    std::optional<std::uint64_t> ds64Data;
    const std::int64_t length = lengthOf(descriptor);
    std::int64_t at = 12;
    // A chunk list of this many entries is no sound file's.
    for (int chunk = 0; chunk < 100000 && at + 8 <= length; ++chunk) {
        unsigned char head[8];
        if (!readAt(descriptor, at, head, sizeof head)) return std::nullopt;
        const std::uint64_t size = size32(head + 4);
        if (rf64 && isId(head, "ds64")) {
            unsigned char sizes[16];
            if (!readAt(descriptor, at + 8, sizes, sizeof sizes)) return std::nullopt;
            ds64Data = littleEndian(sizes + 8, 8);
        }
        if (isId(head, "data")) {
            if (rf64 && size == 0xFFFFFFFFu) return ds64Data;
            // Writers that cannot go back to fix the size leave all ones.
            if (size == 0xFFFFFFFFu) return std::nullopt;
            return size;
        }
        at += 8 + static_cast<std::int64_t>(size + (size & 1));
    }
    return std::nullopt;
}

// The frame count of an AIFF or AIFC file's COMM chunk.
std::optional<std::int64_t> aiffFrames(int descriptor) {
    const std::int64_t length = lengthOf(descriptor);
    std::int64_t at = 12;
    for (int chunk = 0; chunk < 100000 && at + 8 <= length; ++chunk) {
        unsigned char head[8];
        if (!readAt(descriptor, at, head, sizeof head)) return std::nullopt;
        const std::uint64_t size = bigEndian(head + 4, 4);
        if (isId(head, "COMM")) {
            unsigned char common[6];
            if (!readAt(descriptor, at + 8, common, sizeof common)) return std::nullopt;
            return static_cast<std::int64_t>(bigEndian(common + 2, 4));
        }
        at += 8 + static_cast<std::int64_t>(size + (size & 1));
    }
    return std::nullopt;
}

// The data chunk's size in a Sony Wave64 file, its 24-byte header left out.
// Chunks there start at multiples of 8 bytes, but each size field counts only
// its own chunk's bytes.
DeclaredBytes wave64DataBytes(int descriptor) {
    constexpr std::array<unsigned char, 16> kData = {'d',  'a',  't',  'a',  0xF3, 0xAC, 0xD3, 0x11,
                                                     0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    const std::int64_t length = lengthOf(descriptor);
    std::int64_t at = 40;  // past the riff chunk's header and the wave GUID
    for (int chunk = 0; chunk < 100000 && at + 24 <= length; ++chunk) {
        unsigned char head[24];
        if (!readAt(descriptor, at, head, sizeof head)) return std::nullopt;
        const std::uint64_t size = littleEndian(head + 16, 8);
        if (size < 24) return std::nullopt;
        if (std::memcmp(head, kData.data(), kData.size()) == 0) return size - 24;
        at += static_cast<std::int64_t>((size + 7) & ~std::uint64_t{7});
    }
    return std::nullopt;
}

// Whether an MP3's first frame carries a Xing or Info tag with a frame
// count, or a VBRI tag (which always has one). The first frame follows any
// ID3v2 tag, perhaps after some padding.
bool mpegHasFrameCount(int descriptor) {
    std::int64_t at = 0;
    unsigned char id3[10];
    if (readAt(descriptor, 0, id3, sizeof id3) && std::memcmp(id3, "ID3", 3) == 0) {
        const std::int64_t size = (id3[6] & 0x7F) << 21 | (id3[7] & 0x7F) << 14 | (id3[8] & 0x7F) << 7 | (id3[9] & 0x7F);
        at = 10 + size + ((id3[5] & 0x10) ? 10 : 0);
    }
    std::array<unsigned char, 8192> bytes{};
    const std::int64_t length = lengthOf(descriptor);
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(bytes.size(), length - at));
    if (length <= at || !readAt(descriptor, at, bytes.data(), count)) return false;
    for (std::size_t i = 0; i + 4 <= count; ++i) {
        if (bytes[i] != 0xFF || (bytes[i + 1] & 0xE0) != 0xE0) continue;
        const int version = (bytes[i + 1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
        const int layer = (bytes[i + 1] >> 1) & 3;    // 1: Layer III
        if (version == 1 || layer == 0) continue;
        const bool mono = (bytes[i + 3] >> 6) == 3;
        // The tag sits after the header and the side information.
        const std::size_t side = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        const std::size_t xing = i + 4 + side;
        if (xing + 8 <= count && (isId(&bytes[xing], "Xing") || isId(&bytes[xing], "Info")))
            return (bigEndian(&bytes[xing + 4], 4) & 1) != 0;
        const std::size_t vbri = i + 4 + 32;
        return vbri + 4 <= count && isId(&bytes[vbri], "VBRI");
    }
    return false;
}

}  // namespace

bool framesEstimated(int descriptor, const SF_INFO& info) {
    return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && !mpegHasFrameCount(descriptor);
}

std::optional<std::int64_t> promisedFrames(int descriptor, const SF_INFO& info, bool streamed) {
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major == SF_FORMAT_MPEG) return framesEstimated(descriptor, info) ? std::nullopt : std::optional(info.frames);
    const bool waveFamily = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
    if (!waveFamily && major != SF_FORMAT_W64 && major != SF_FORMAT_AIFF) return info.frames;
    if (streamed) return std::nullopt;
    if (major == SF_FORMAT_AIFF) return aiffFrames(descriptor);
    // Compressed samples: libsndfile counts them from the header's fields.
    const int bytes = frameBytes(info);
    if (bytes == 0) return info.frames;
    const DeclaredBytes data = major == SF_FORMAT_W64 ? wave64DataBytes(descriptor) : waveDataBytes(descriptor);
    if (!data) return std::nullopt;
    return static_cast<std::int64_t>(*data / static_cast<std::uint64_t>(bytes));
}

}  // namespace render
