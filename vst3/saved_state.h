// The component's saved state: the three parameters' normalized values, in
// 36 bytes a host keeps with its project or preset. All numbers little-endian:
//
//   offset  size  field
//        0     4  "VXB3", marks the bytes as Vexobit's
//        4     4  format version, 1 (uint32)
//        8     8  input gain, normalized (IEEE 754 double)
//       16     8  tick rate, normalized
//       24     8  output gain, normalized
//       32     4  CRC-32 (the polynomial of zlib and PNG) of bytes 0..31 (uint32)
//
// Restoring accepts exactly these 36 bytes of version 1 with a matching
// checksum and every value within 0..1; anything else (fewer or more bytes,
// another marker or version, damaged bytes) is refused and nothing changes.
// A later version that adds fields will get a new version number, so older
// builds refuse it instead of misreading it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "vst3/parameters.h"
#include "vst3/vst3_abi.h"

namespace vexobit::vst3 {

constexpr int kStateBytes = 36;
constexpr std::uint32_t kStateVersion = 1;

using ParameterValues = std::array<ParamValue, kParameterCount>;

// The bytes above for `values` (each already within 0..1).
std::array<std::uint8_t, kStateBytes> encodeState(const ParameterValues& values) noexcept;

// The values in `bytes`, or nothing when they are not a state as above.
std::optional<ParameterValues> decodeState(std::span<const std::uint8_t> bytes) noexcept;

// Writes the state to a host stream: kResultOk, kInvalidArgument for a null
// stream, kResultFalse when the stream takes fewer than all bytes.
tresult writeState(IBStream* stream, const ParameterValues& values) noexcept;

// Reads a state from a host stream, from where the stream stands to its
// end: kResultOk with `values` set, or kInvalidArgument (null stream, or
// bytes that are not a state) with `values` unchanged.
tresult readState(IBStream* stream, ParameterValues& values) noexcept;

}  // namespace vexobit::vst3
