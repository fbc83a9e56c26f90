// Texts crossing the VST3 boundary are UTF-16. Vexobit's own texts are
// ASCII, so the conversions are plain widening and a checked narrowing.
#pragma once

#include <cstddef>
#include <string_view>

#include "vst3/vst3_abi.h"

namespace vexobit::vst3 {

// Writes `text` widened into `out` (room for `units` code units), cut to
// units - 1 characters and terminated; the rest of `out` is zeroed.
inline void writeString(std::string_view text, char16* out, int units = kString128Units) noexcept {
    if (!out || units <= 0) return;
    const std::size_t room = static_cast<std::size_t>(units) - 1;
    std::size_t i = 0;
    for (; i < text.size() && i < room; ++i) out[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
    for (; i < static_cast<std::size_t>(units); ++i) out[i] = 0;
}

// Narrows a NUL-terminated UTF-16 text of at most bytes - 1 ASCII characters
// into `out`. Answers false, with `out` empty, for a null text, a character
// outside ASCII or a text with no terminator within that length.
inline bool readAscii(const char16* text, char* out, int bytes) noexcept {
    if (!out || bytes <= 0) return false;
    out[0] = 0;
    if (!text) return false;
    for (int i = 0; i < bytes; ++i) {
        const char16 unit = text[i];
        if (unit == 0) {
            out[i] = 0;
            return true;
        }
        if (unit > 0x7F || i == bytes - 1) break;
        out[i] = static_cast<char>(unit);
    }
    out[0] = 0;
    return false;
}

}  // namespace vexobit::vst3
