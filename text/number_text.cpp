#include "text/number_text.h"

#include <cmath>

#include "text/bounded_text.h"

namespace {

// number()'s texts are eight characters before the caller's limit.
constexpr int kFloatTextChars = 8;
// Pieces are built right to left from the end of this scratch buffer.
constexpr int kFloatScratchBytes = 32;
static_assert(kFloatScratchBytes > kFloatTextChars + 1);

// Largest magnitudes whose integer digits still fit the budget next to the
// point (and the sign): seven digits when positive, six when negative. The
// integer loop stops at the budget, so anything larger would lose its leading
// digits; those values read "Huge!" instead.
constexpr double kPositiveIntegerLimit = 1e7;
constexpr double kNegativeIntegerLimit = 1e6;

// integer() starts at the ten-digit position so that every std::int32_t
// magnitude, 2147483648 included, gets proper digits.
constexpr std::uint32_t kLargestDivisor = 1000000000u;
constexpr std::int32_t kIntegerLimit = 100000000;  // from here on "Huge!"

constexpr char kHugeText[] = "Huge!";
constexpr char kNaNText[] = "NaN";
constexpr char kMinusInfinityText[] = "-oo";

// The decimal digit of the integer part of x modulo 10; x is finite and >= 0.
char decimalDigit(double x) { return static_cast<char>('0' + static_cast<int>(std::fmod(x, 10.0))); }

}  // namespace

namespace numbertext {

float decibelsOf(float gain) {
    const auto logarithm = static_cast<float>(std::log10(static_cast<double>(gain)));
    return 20.0f * logarithm;
}

void decibels(float gain, char* text, std::int32_t maxLen) {
    if (!boundedtext::writable(text, maxLen)) return;
    if (gain <= 0.0f) {
        boundedtext::copy(text, kMinusInfinityText, maxLen);
        return;
    }
    number(decibelsOf(gain), text, maxLen);
}

void number(float value, char* text, std::int32_t maxLen) {
    if (!boundedtext::writable(text, maxLen)) return;
    if (std::isnan(value)) {
        boundedtext::copy(text, kNaNText, maxLen);
        return;
    }

    double v = value;
    bool negative = false;
    int count = 0;  // characters of the eight used so far
    if (v < 0.0) {
        negative = true;
        v = -v;
        count = 1;
    }
    // Infinities land here too.
    if (v >= (negative ? kNegativeIntegerLimit : kPositiveIntegerLimit)) {
        boundedtext::copy(text, kHugeText, maxLen);
        return;
    }

    // Sign, integer digits and the point.
    char scratch[kFloatScratchBytes];
    char* const end = scratch + kFloatScratchBytes;
    char* piece = end;
    *--piece = 0;
    *--piece = '.';
    ++count;
    double integ = std::floor(v);
    *--piece = decimalDigit(integ);
    integ /= 10.0;
    ++count;
    while (integ >= 1.0 && count < kFloatTextChars) {
        *--piece = decimalDigit(integ);
        integ /= 10.0;
        ++count;
    }
    if (negative) *--piece = '-';
    boundedtext::copy(text, piece, maxLen);
    if (count >= kFloatTextChars) return;

    // Fraction digits fill the rest of the budget; cut, never rounded.
    const int fractionDigits = kFloatTextChars - count;
    double m = std::fmod(v, 1.0) * std::pow(10.0, fractionDigits);
    piece = end;
    *--piece = 0;
    for (int i = 0; i < fractionDigits; ++i) {
        if (m <= 0.0) {
            *--piece = '0';
        } else {
            *--piece = decimalDigit(m);
            m /= 10.0;
        }
    }
    boundedtext::append(text, piece, maxLen);
}

void integer(std::int32_t value, char* text, std::int32_t maxLen) {
    if (!boundedtext::writable(text, maxLen)) return;
    if (value >= kIntegerLimit) {
        boundedtext::copy(text, kHugeText, maxLen);
        return;
    }
    // Negated in unsigned arithmetic: the most negative value has no positive
    // counterpart in std::int32_t.
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        boundedtext::copy(text, "-", maxLen);
        magnitude = 0u - magnitude;
    } else {
        boundedtext::copy(text, "", maxLen);
    }
    bool started = false;
    for (std::uint32_t divisor = kLargestDivisor; divisor != 0; divisor /= 10) {
        const std::uint32_t digit = magnitude / divisor;
        magnitude %= divisor;
        if (digit != 0 || started || divisor == 1) {
            started = true;
            const char piece[2] = {static_cast<char>('0' + digit), 0};
            boundedtext::append(text, piece, maxLen);
        }
    }
}

}  // namespace numbertext
