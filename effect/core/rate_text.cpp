#include "effect/core/rate_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "effect/core/rate_table.h"

namespace vexobit {

namespace {
// The text is formatted here first: a rate with more digits than the table's
// would be cut, never written past the end.
constexpr int kRateScratchBytes = 256;
}  // namespace

std::array<char, kRateTextBytes> rateText(int entry) noexcept {
    entry = std::clamp(entry, 0, kRateCount - 1);
    const char* const chip = entry < kRatesPerChip ? "PAL" : "NTSC";
    const auto rateNumber = static_cast<unsigned>(entry % kRatesPerChip);
    char scratch[kRateScratchBytes];
    std::snprintf(scratch, sizeof scratch, "%s $%X - %5.2f", chip, rateNumber,
                  rateTable[static_cast<std::size_t>(entry)]);
    std::array<char, kRateTextBytes> text{};
    std::memcpy(text.data(), scratch, std::min(std::strlen(scratch), std::size_t{kRateTextBytes - 1}));
    return text;
}

}  // namespace vexobit
