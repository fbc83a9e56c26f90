/*
 * Turns float samples into left-aligned 32-bit integers for a PCM output of a given width,
 * rounding, optionally dithering, clamping and counting clips. Each channel owns a splitmix64
 * state, so its dither sequence does not depend on the other channels. pcmBits and inputBits let
 * callers decide whether dither is needed.
 */
#include "tools/render/quantizer.h"

#include <sndfile.h>

#include <cmath>

namespace render {

namespace {

// splitmix64: small, fast, and the same sequence on every platform.
std::uint64_t nextRandom(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in [0, 1).
double uniform(std::uint64_t& state) { return static_cast<double>(nextRandom(state) >> 11) * 0x1.0p-53; }

}  // namespace

// Only the subtype bits count, so the container part of the format is ignored.
int pcmBits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32: return 32;
    default: return 0;
    }
}

int inputBits(int format) {
    const int bits = pcmBits(format);
    return bits > 0 ? bits : 32;
}

// Each seed is a fixed base plus the channel index, so channels differ but every run repeats.
Quantizer::Quantizer(int outputBits, bool addDither, int channels) : bits(outputBits), dither(addDither) {
    for (int c = 0; c < channels; ++c) generators.push_back(0x5EED0000u + static_cast<std::uint64_t>(c));
}

void Quantizer::convert(const float* interleaved, std::int32_t* out, std::int64_t frames) {
    // For 16 bits, scale is 32768, the range is -32768 to 32767, and the shift is 16.
    const double scale = std::ldexp(1.0, bits - 1);
    const double low = -scale;
    const double high = scale - 1.0;
    const int shift = 32 - bits;
    const auto channels = static_cast<std::int64_t>(generators.size());
    for (std::int64_t f = 0; f < frames; ++f) {
        for (std::int64_t c = 0; c < channels; ++c) {
            const std::int64_t i = f * channels + c;
            double x = static_cast<double>(interleaved[i]);
            // NaN becomes silence; otherwise it would flow into the integer cast.
            if (std::isnan(x)) x = 0.0;
            double step = std::floor(x * scale + 0.5);
            // Clips are judged on the undithered value, so dither alone never adds to the count.
            if (step < low || step > high) ++clips;
            if (dither) {
                auto& state = generators[static_cast<std::size_t>(c)];
                // The difference of two uniforms is triangular over -1 to 1 steps.
                step = std::floor(x * scale + uniform(state) - uniform(state) + 0.5);
            }
            // For x = 1.0 at 16 bits, 32768 is counted as a clip, clamped to 32767, and stored as
            // 0x7FFF0000.
            step = std::fmin(std::fmax(step, low), high);
            // Shifting in the unsigned domain: the value is within range.
            out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(step)) << shift);
        }
    }
}

}  // namespace render
