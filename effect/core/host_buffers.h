// Checks every format layer makes of what its host hands it, before the core
// sees it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vexobit {

// Whether a host rate can run the core: positive and finite once it is a
// float (so not beyond the float range either).
inline bool usableHostRate(double rate) noexcept {
    const auto asFloat = static_cast<float>(rate);
    return asFloat > 0.0f && std::isfinite(asFloat);
}

// Whether `frames` samples from a and from b share any memory. A layer that
// runs two channels in turn must save an input the first channel's output
// would overwrite.
inline bool buffersOverlap(const float* a, const float* b, std::size_t frames) noexcept {
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    const std::uintptr_t bytes = frames * sizeof(float);
    return x < y + bytes && y < x + bytes;
}

}  // namespace vexobit
