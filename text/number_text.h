// Numbers as short texts for parameter displays, shared by the VST 2.4
// framework (its value-to-text members) and the host-independent core (its
// gain text), so every format shows the same characters.
//
// Each cuts its text to maxLen characters, zero-fills up to maxLen and stores
// a terminator at text[maxLen], never beyond, so text holds maxLen + 1 bytes.
// A null text or a negative maxLen writes nothing.
#pragma once

#include <cstdint>

namespace numbertext {

// Eight characters: sign, integer digits, point, fraction digits cut (not
// rounded), trailing zeros kept: 0.5 reads 0.500000. Integer parts that do
// not fit the eight characters (10000000 and up, -1000000 and down) and
// infinities read "Huge!", NaN reads "NaN".
void number(float value, char* text, std::int32_t maxLen);
// A linear gain (> 0) in decibels, 20 x log10(gain), the logarithm and the
// product each rounded to single precision, so a gain of 0.1 is exactly -20.
float decibelsOf(float gain);
// decibelsOf(gain) through number(); "-oo" for 0 and below.
void decibels(float gain, char* text, std::int32_t maxLen);
// Decimal digits, "-" first when negative, no leading zeros; 100000000 and up
// read "Huge!". Every negative value is written in full.
void integer(std::int32_t value, char* text, std::int32_t maxLen);

}  // namespace numbertext
