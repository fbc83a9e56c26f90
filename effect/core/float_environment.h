// The floating-point environment the signal path computes in: round to
// nearest, subnormals kept (no flush to zero, no denormals-are-zero), every
// exception masked. Hosts may run their audio threads with other settings
// (flush to zero is common, a debugging host may unmask exceptions); the
// output bits must not depend on them, and the host must get its own
// settings back, status flags included.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#define VEXOBIT_HAS_MXCSR 1
#else
#define VEXOBIT_HAS_MXCSR 0
#endif

namespace vexobit {

class FloatEnvironmentGuard {
public:
#if VEXOBIT_HAS_MXCSR
    // All six exceptions masked, round to nearest, FTZ and DAZ clear.
    static constexpr unsigned kSignalPathControl = 0x1f80u;
    static constexpr unsigned kControlBits = 0xffc0u;  // all but the six status flags

    FloatEnvironmentGuard() noexcept : host(_mm_getcsr()) {
        // The usual case costs one read: the host's settings are ours.
        if (hostDiffers()) _mm_setcsr(kSignalPathControl);
    }
    ~FloatEnvironmentGuard() {
        if (hostDiffers()) _mm_setcsr(host);
    }

private:
    bool hostDiffers() const noexcept { return (host & kControlBits) != kSignalPathControl; }

    unsigned host;
#else
    // Elsewhere (WebAssembly) the environment is fixed: round to nearest,
    // subnormals kept, no traps.
    FloatEnvironmentGuard() noexcept {}
#endif

public:
    FloatEnvironmentGuard(const FloatEnvironmentGuard&) = delete;
    FloatEnvironmentGuard& operator=(const FloatEnvironmentGuard&) = delete;
};

}  // namespace vexobit
