#include "effect/gain_text.h"

#include <cmath>
#include <cstring>

namespace vexobit {

namespace {

// The number is written as eight characters (sign, integer digits, point,
// fraction digits), then cut to the four shown.
constexpr int kNumberChars = 8;
constexpr int kShownChars = kGainTextBytes - 1;
// Integer parts that leave no room for the point read "Huge!".
constexpr double kPositiveLimit = 1e7;
constexpr double kNegativeLimit = 1e6;

char decimalDigit(double x) { return static_cast<char>('0' + static_cast<int>(std::fmod(x, 10.0))); }

// The first four characters of text; the rest of the array is zero.
std::array<char, kGainTextBytes> shown(const char* text) {
    std::array<char, kGainTextBytes> out{};
    for (int i = 0; i < kShownChars && text[i] != 0; ++i) out[static_cast<std::size_t>(i)] = text[i];
    return out;
}

}  // namespace

std::array<char, kGainTextBytes> gainText(float gain) noexcept {
    if (gain <= 0.0f) return shown("-oo");
    // The logarithm and the product are each rounded to single precision.
    const float decibels = 20.0f * static_cast<float>(std::log10(static_cast<double>(gain)));
    if (std::isnan(decibels)) return shown("NaN");

    double v = decibels;
    const bool negative = v < 0.0;
    if (negative) v = -v;
    if (v >= (negative ? kNegativeLimit : kPositiveLimit)) return shown("Huge!");

    // Integer digits are found from the lowest up, so they are written
    // right to left into the end of the buffer.
    char integer[kNumberChars + 2];
    char* piece = integer + sizeof integer;
    *--piece = 0;
    *--piece = '.';
    int count = negative ? 2 : 1;
    double whole = std::floor(v);
    do {
        *--piece = decimalDigit(whole);
        whole /= 10.0;
        ++count;
    } while (whole >= 1.0 && count < kNumberChars);
    if (negative) *--piece = '-';

    char number[2 * kNumberChars + 2] = {};
    std::strcpy(number, piece);
    const int fractionDigits = kNumberChars - count;
    double m = std::fmod(v, 1.0) * std::pow(10.0, fractionDigits);
    for (int i = fractionDigits - 1; i >= 0; --i) {
        number[count + i] = m <= 0.0 ? '0' : decimalDigit(m);
        m /= 10.0;
    }
    return shown(number);
}

}  // namespace vexobit
