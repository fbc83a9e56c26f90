/*
 * Converts the three normalized parameter values to and from the fixed 36-byte record described in
 * the header, and moves that record through a host byte stream. encodeState lays out the marker,
 * the version, each value's raw double bits and a CRC-32 over everything before the checksum.
 * decodeState checks size, marker, version and checksum before reading any value, then refuses any
 * value outside 0..1. writeState and readState wrap these around IBStream; readState gathers bytes
 * until the stream stops, so a short or overlong stream reaches decodeState as a wrong size. Byte
 * order is fixed by shifting, whatever the machine's own layout.
 */
#include "vst3/saved_state.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vexobit::vst3 {

namespace {

constexpr std::uint8_t kMarker[4] = {'V', 'X', 'B', '3'};
constexpr int kVersionAt = 4;
// The values take three doubles from offset 8, ending at 8 + 3 * 8 = 32, where the checksum
// begins.
constexpr int kValuesAt = 8;
constexpr int kChecksumAt = 32;

// Bitwise reflected CRC-32: start from all ones, shift right one bit at a time, XOR in the
// polynomial whenever the bit shifted out was 1, and invert at the end.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

template <typename Word>
void putLittleEndian(std::uint8_t* at, Word word) {
    // The lowest byte goes first, so the layout is little-endian on every host.
    for (std::size_t i = 0; i < sizeof(Word); ++i) at[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

template <typename Word>
Word getLittleEndian(const std::uint8_t* at) {
    Word word = 0;
    // Each byte is widened to Word before the shift, so shifts up to 56 for a uint64 stay in
    // range.
    for (std::size_t i = 0; i < sizeof(Word); ++i) word |= static_cast<Word>(at[i]) << (8 * i);
    return word;
}

}  // namespace

std::array<std::uint8_t, kStateBytes> encodeState(const ParameterValues& values) noexcept {
    std::array<std::uint8_t, kStateBytes> bytes{};
    std::copy(std::begin(kMarker), std::end(kMarker), bytes.begin());
    putLittleEndian(bytes.data() + kVersionAt, kStateVersion);
    for (std::size_t i = 0; i < values.size(); ++i)
        putLittleEndian(bytes.data() + kValuesAt + 8 * i, std::bit_cast<std::uint64_t>(values[i]));
    putLittleEndian(bytes.data() + kChecksumAt, crc32(std::span(bytes).first(kChecksumAt)));
    return bytes;
}

std::optional<ParameterValues> decodeState(std::span<const std::uint8_t> bytes) noexcept {
    // The size is checked first, so every fixed offset read below lies within `bytes`.
    if (bytes.size() != kStateBytes) return std::nullopt;
    if (!std::equal(std::begin(kMarker), std::end(kMarker), bytes.begin())) return std::nullopt;
    if (getLittleEndian<std::uint32_t>(bytes.data() + kVersionAt) != kStateVersion) return std::nullopt;
    if (getLittleEndian<std::uint32_t>(bytes.data() + kChecksumAt) != crc32(bytes.first(kChecksumAt)))
        return std::nullopt;
    ParameterValues values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = std::bit_cast<double>(getLittleEndian<std::uint64_t>(bytes.data() + kValuesAt + 8 * i));
        // The test is a negated range so that a NaN, which fails both comparisons, is refused too.
        if (!(values[i] >= 0.0 && values[i] <= 1.0)) return std::nullopt;
    }
    return values;
}

tresult writeState(IBStream* stream, const ParameterValues& values) noexcept {
    if (!stream) return kInvalidArgument;
    auto bytes = encodeState(values);
    int32 written = 0;
    const tresult result = stream->vtbl->write(stream, bytes.data(), kStateBytes, &written);
    // A partial write counts as failure even when the stream reports success.
    return result == kResultOk && written == kStateBytes ? kResultOk : kResultFalse;
}

tresult readState(IBStream* stream, ParameterValues& values) noexcept {
    if (!stream) return kInvalidArgument;
    // One byte more than a state holds tells an oversized one from a state.
    std::array<std::uint8_t, kStateBytes + 1> bytes{};
    int32 total = 0;
    // Reads in a loop because a stream may deliver fewer bytes than asked. The loop stops at 37
    // bytes, on an error, on a zero count, or on a count larger than requested.
    while (total < static_cast<int32>(bytes.size())) {
        int32 got = 0;
        const tresult result =
            stream->vtbl->read(stream, bytes.data() + total, static_cast<int32>(bytes.size()) - total, &got);
        if (result != kResultOk || got <= 0 || got > static_cast<int32>(bytes.size()) - total) break;
        total += got;
    }
    // A 36-byte stream gives a total of 36 and decodes. A 40-byte stream fills all 37 bytes and
    // fails the size check, and an empty one gives 0.
    const auto decoded = decodeState(std::span(bytes).first(static_cast<std::size_t>(total)));
    // Every decode failure is reported as kInvalidArgument, with `values` left as it was.
    if (!decoded) return kInvalidArgument;
    values = *decoded;
    return kResultOk;
}

}  // namespace vexobit::vst3
