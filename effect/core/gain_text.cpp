/*
 * Fills a five-byte array with a gain's decibel text from the shared number-text writer.
 */
#include "effect/core/gain_text.h"

#include "text/number_text.h"

namespace vexobit {

std::array<char, kGainTextBytes> gainText(float gain) noexcept {
    std::array<char, kGainTextBytes> text{};
    // The writer may use four characters; the array starts zero-filled.
    numbertext::decibels(gain, text.data(), kGainTextBytes - 1);
    return text;
}

}  // namespace vexobit
