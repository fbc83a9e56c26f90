/*
 * Builds the benchmark input signals from fixed seeds and returns each one as a 65536-sample
 * vector that is built on first request and kept for the life of the program. inputSignal holds
 * all four signals in function-local statics, so its first call builds every one of them. The
 * subnormal signal is derived from the music, which is declared before it so it already exists.
 * inputName gives each kind the label used in row names.
 */
#include "bench/bench_inputs.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace vexobit::bench {

namespace {

constexpr std::size_t kLength = 65536;

// Adds a fixed step to the state, then scrambles the sum with shifts, xors and multiplies, so a
// given seed always yields the same sequence.
std::uint64_t nextRandom(std::uint64_t& state) {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t x = state;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

double unitNoise(std::uint64_t& state) {
    // The top 53 bits times 2^-52 span 0 to just under 2, and subtracting 1 shifts that range to
    // [-1, 1).
    return static_cast<double>(nextRandom(state) >> 11) * 0x1p-52 - 1.0;  // -1..1
}

// Something like a mix: a low note and its overtones, low-passed noise as
// the band, and an envelope that swells and fades, peaking near -6 dBFS.
std::vector<float> makeMusic() {
    std::vector<float> out(kLength);
    std::uint64_t state = 42;
    double lowPassed = 0.0;
    constexpr double kTwoPi = 6.283185307179586;
    for (std::size_t i = 0; i < kLength; ++i) {
        const double seconds = static_cast<double>(i) / 44100.0;
        // One-pole low-pass: each sample moves the filter 8% of the way toward the new noise
        // value.
        lowPassed += 0.08 * (unitNoise(state) - lowPassed);
        const double tone = 0.5 * std::sin(kTwoPi * 110.0 * seconds) + 0.25 * std::sin(kTwoPi * 220.0 * seconds) +
                            0.12 * std::sin(kTwoPi * 330.0 * seconds + 0.3);
        const double envelope = 0.55 + 0.45 * std::sin(kTwoPi * 0.7 * seconds);
        out[i] = static_cast<float>(0.5 * envelope * (0.6 * tone + 1.5 * lowPassed));
    }
    return out;
}

// What a host sends after a long fade: values below the smallest normal float.
std::vector<float> makeDenormal() {
    std::vector<float> out(kLength);
    std::uint64_t state = 7;
    for (auto& x : out) {
        const auto bits = static_cast<std::uint32_t>(nextRandom(state));
        // The mask keeps the sign and mantissa bits and clears the exponent, so each value is
        // subnormal, or ±0 when the mantissa bits are all zero.
        x = std::bit_cast<float>(bits & 0x807fffffU);
    }
    return out;
}

std::vector<float> scaled(const std::vector<float>& signal, float factor) {
    std::vector<float> out(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) out[i] = signal[i] * factor;
    return out;
}

}  // namespace

const char* inputName(Input input) {
    switch (input) {
    case Input::kMusic: return "music";
    case Input::kSilence: return "silence";
    case Input::kDenormal: return "denormal";
    case Input::kSubnormal: return "subnormal";
    }
    return "?";
}

const std::vector<float>& inputSignal(Input input) {
    static const std::vector<float> music = makeMusic();
    static const std::vector<float> silence(kLength, 0.0f);
    static const std::vector<float> denormal = makeDenormal();
    static const std::vector<float> subnormal = scaled(music, 1e-39f);
    switch (input) {
    case Input::kMusic: return music;
    case Input::kSilence: return silence;
    case Input::kDenormal: return denormal;
    case Input::kSubnormal: return subnormal;
    }
    // Reached only for a value outside the enumerators.
    return silence;
}

}  // namespace vexobit::bench
