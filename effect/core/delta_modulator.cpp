// The fast path of the channel. plain_model.h states the rules this file
// implements, frame by frame; read it first. Everything here is the same
// arithmetic in another order, checked bit for bit against that model.
#include "effect/core/delta_modulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "effect/core/float_environment.h"
#include "effect/core/rate_table.h"
#include "effect/core/vector_path.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The AVX2 path needs per-function targets and the compiler's processor
// check, which GCC and clang both have.
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VEXOBIT_AVX2_PATH 1
// GCC 12 takes the deliberately undefined vectors some AVX-512 intrinsics
// start from for uninitialized ones (fixed in GCC 13).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <cpuid.h>
#include <immintrin.h>
#else
#define VEXOBIT_AVX2_PATH 0
#endif

namespace vexobit {

namespace {

constexpr std::int32_t kLevelMax = 62;
constexpr std::int32_t kLevelMin = -64;
// Targets within +-2 count as quiet; after 20 ms of quiet ticks the counter is
// forced to 0, so silence in gives exact silence out.
constexpr std::int32_t kQuietTarget = 2;
constexpr double kQuietTicksPerSecond = 50.0;
// Quiet ticks in 20 ms at each table rate, whole ticks.
constexpr auto kQuietLimits = [] {
    std::array<std::int32_t, kRateCount> limits{};
    for (std::size_t k = 0; k < limits.size(); ++k) {
        limits[k] = static_cast<std::int32_t>(rateTable[k] / kQuietTicksPerSecond);
    }
    return limits;
}();
constexpr float kFallbackSampleRate = 44100.0f;
// Host rates the tick schedule is built for, far beyond any audio use on
// both sides. A slower host rate would need dozens of ticks per frame; a
// faster one lets the phase grow until adding 1 no longer moves it, and
// the ticks stop for good. Rates outside are taken as the nearer bound.
constexpr float kMinSampleRate = 1000.0f;
constexpr float kMaxSampleRate = 3072000.0f;

// Frames and ticks handled per pass: the scratch of one chunk stays in the
// L1 cache and on the stack. Below the tick rate a frame holds several
// ticks, and a chunk fewer frames.
constexpr int kChunkFrames = 256;
constexpr int kChunkTicks = 512;

// The last four counter values, newest in the low byte, one signed byte each.
// A tick shifts the newest in; the interpolation unpacks it per frame.
inline std::int32_t unpackCounter(std::uint32_t packed, int k) noexcept {
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(packed >> (8 * k)));
}

// The tick's target as far as the counter can tell: tickTarget() limited to
// -64..63, which changes no comparison with a counter in -64..62 or with the
// quiet range. Branch-free, so the loop over a chunk's ticks vectorizes.
inline std::int32_t counterTarget(float average) noexcept {
    const float scaled = average * 64.0f;
    const float bounded = std::isnan(scaled) ? 0.0f : std::min(std::max(scaled, -64.0f), 63.0f);
    return static_cast<std::int32_t>(bounded);
}

// In the block loop the counter and its targets are kept shifted up by 24
// bits: comparisons and steps are the same, and the counter's byte moves into
// the packed history with a single double shift.
constexpr int kLevelShift = 24;
constexpr std::int32_t kShiftedStep = 2 << kLevelShift;
inline std::int32_t shiftedUp(std::int32_t value) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << kLevelShift);
}
// The history with a new newest counter, given shifted.
// GCC spells this as four instructions, so on x86 it is written out.
inline std::uint32_t historyWith(std::uint32_t history, std::int32_t shiftedLevel) noexcept {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm("shldl $8, %[level], %[history]" : [history] "+r"(history) : [level] "r"(shiftedLevel) : "cc");
    return history;
#else
    return (history << 8) | (static_cast<std::uint32_t>(shiftedLevel) >> kLevelShift);
#endif
}
// Targets at 63 or -64 are the only ones that can hold the counter at an end
// of its range; a chunk without them steps with no bounds to check.
inline bool nearRail(std::int32_t target) noexcept { return target > kLevelMax || target < kLevelMin + 1; }

// x < y ? ifLess : otherwise, as a conditional move. The counter's direction
// follows the signal, so a branch on it mispredicts; the compiler turns a
// plain select like this back into a branch, so on x86 it is spelled out.
inline std::int32_t selectIfLess(std::int32_t x, std::int32_t y, std::int32_t ifLess, std::int32_t otherwise) noexcept {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm("cmpl %[y], %[x]\n\tcmovll %[a], %[r]" : [r] "+r"(otherwise) : [x] "r"(x), [y] "ri"(y), [a] "r"(ifLess) : "cc");
    return otherwise;
#else
    return x < y ? ifLess : otherwise;
#endif
}

// One counter step toward the target, both shifted (see kLevelShift). The
// counter steps down when it equals its target: at rest it toggles between
// two levels, as the chip's counter does. Both candidates are ready about
// when the comparison with the target is, which keeps the chain from one
// tick's counter to the next short.
inline std::int32_t stepCounter(std::int32_t level, std::int32_t target) noexcept {
    const std::int32_t raised = selectIfLess(level, shiftedUp(kLevelMax), level + kShiftedStep, level);
    const std::int32_t lowered = selectIfLess(level, shiftedUp(kLevelMin + 2), level, level - kShiftedStep);
    return selectIfLess(level, target, raised, lowered);
}

// The same for a target within -63..62: a counter below it is at most 60, one
// at or above it at least -62, so neither step can leave the range.
inline std::int32_t stepCounterOffRails(std::int32_t level, std::int32_t target) noexcept {
    return selectIfLess(level, target, level + kShiftedStep, level - kShiftedStep);
}

// Four-point, third-order Hermite interpolation between h1 (t = 0) and h2
// (t = 1), h0 being the newest level, with h0..h3 the packed counters / 64:
//   m = (h2 - h0) / 2, v = h1 - h2, w = v + m, a = v + w + (h3 - h1) / 2,
//   b = w + a, y = h1 + t (m + t (a t - b)),
// each line worked out in double and rounded to float at its end. The levels
// are multiples of 1/64 no larger than 1, so m, v, w, a and b are multiples of
// 1/128 below 8 in magnitude: exact in float, and exactly the integer
// combinations below (in units of 1/128) however they are grouped. Only y
// rounds; scaling every term by 128 scales each double result exactly, so y
// is worked out in units and scaled once before its rounding.
struct Units {
    std::int32_t h1, m, a, b;
};

inline Units unitsOf(std::int32_t c0, std::int32_t c1, std::int32_t c2, std::int32_t c3) noexcept {
    const std::int32_t m = c2 - c0;
    const std::int32_t v = 2 * (c1 - c2);
    const std::int32_t w = v + m;
    const std::int32_t a = v + w + (c3 - c1);
    return {2 * c1, m, a, w + a};
}

constexpr double kUnit = 1.0 / 128.0;

inline float interpolate(std::uint32_t packed, float t) noexcept {
    const Units u = unitsOf(unpackCounter(packed, 0), unpackCounter(packed, 1), unpackCounter(packed, 2),
                            unpackCounter(packed, 3));
    const double td = t;
    const double y = u.h1 + td * (u.m + td * (u.a * td - u.b));
    return static_cast<float>(y * kUnit);
}

// Products with a subnormal operand or result take a microcode assist of
// tens of nanoseconds on many Intel processors, unless the host flushes
// subnormals, which would change the bits. A fade's tail is all such input.
// Gains of exactly 1 (the default) need no product at all; any other product
// that may touch a subnormal is worked out here from the floats' bits in
// double precision, where nothing is subnormal, and rounded once, as the
// float product is: the same bits, no assist.
// A float's bits and back (std::bit_cast, which not every standard library
// we build with has yet).
inline std::uint32_t bitsOf(float x) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

inline float floatOf(std::uint32_t bits) noexcept {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

inline double widenExactly(float x) noexcept {
    const auto bits = bitsOf(x);
    if ((bits & 0x7f800000u) != 0) return static_cast<double>(x);  // normal, infinite or NaN
    const double magnitude = static_cast<double>(bits & 0x007fffffu) * 0x1p-149;
    return (bits & 0x80000000u) != 0 ? -magnitude : magnitude;
}

[[gnu::noinline]] float productWithoutSubnormals(float a, float b) noexcept {
    const double p = widenExactly(a) * widenExactly(b);  // exact: 24 by 24 bits
    if (!(std::fabs(p) < 0x1p-126)) return static_cast<float>(p);
    // On the subnormal grid, steps of 2^-149, rounded to nearest even; 2^23
    // steps is the smallest normal, whose bits are the same number.
    const auto steps = static_cast<std::uint32_t>(std::fabs(std::nearbyint(p * 0x1p149)));
    return floatOf(steps | (std::signbit(p) ? 0x80000000u : 0u));
}

// Whether x * y may have a subnormal operand or result: judged from the
// exponents with a margin of one. Zero operands are harmless.
#if VEXOBIT_AVX2_PATH
// For one gain shared by many inputs x, of that rule: a nonzero x whose
// exponent is below the result may give a subnormal product. With a
// subnormal or zero gain that is every nonzero x. For the vector loops.
constexpr std::int32_t exponentLimitForGain(std::uint32_t gainMagnitude) noexcept {
    const auto gainExponent = static_cast<std::int32_t>(gainMagnitude >> 23);
    return gainExponent == 0 ? 256 : 129 - gainExponent;
}
#endif

inline bool productMayBeSubnormal(float x, float y) noexcept {
    const std::uint32_t mx = bitsOf(x) & 0x7fffffffu;
    const std::uint32_t my = bitsOf(y) & 0x7fffffffu;
    if (mx == 0 || my == 0) return false;
    const std::uint32_t ex = mx >> 23, ey = my >> 23;
    return ex == 0 || ey == 0 || ex + ey < 129;
}

inline float productOf(float x, float y) noexcept {
    return productMayBeSubnormal(x, y) ? productWithoutSubnormals(x, y) : x * y;
}

#if defined(__SSE2__)
// As productWithoutSubnormals(), four at a time. Subnormal lanes are widened
// from their bits, the others converted with the subnormal lanes zeroed
// first. Out of line: it is rarely needed.
[[gnu::noinline]] __m128 productsWithoutSubnormals(__m128 x, __m128 y) noexcept {
    const __m128i magnitude = _mm_set1_epi32(0x7fffffff);
    const __m128i zero = _mm_setzero_si128();
    const __m128i mx = _mm_and_si128(_mm_castps_si128(x), magnitude);
    const __m128i my = _mm_and_si128(_mm_castps_si128(y), magnitude);
    const __m128i subX = _mm_andnot_si128(_mm_cmpeq_epi32(mx, zero), _mm_cmpeq_epi32(_mm_srli_epi32(mx, 23), zero));
    const __m128i subY = _mm_andnot_si128(_mm_cmpeq_epi32(my, zero), _mm_cmpeq_epi32(_mm_srli_epi32(my, 23), zero));
    auto widen = [](__m128 v, __m128i sub) {
        const __m128i bits = _mm_castps_si128(v);
        const __m128i signs = _mm_srai_epi32(bits, 31);
        const __m128i mantissa = _mm_and_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), sub);
        const __m128i signedMantissa = _mm_sub_epi32(_mm_xor_si128(mantissa, signs), signs);
        const __m128 others = _mm_andnot_ps(_mm_castsi128_ps(sub), v);
        const __m128d scale = _mm_set1_pd(0x1p-149);
        const __m128i subLo = _mm_unpacklo_epi32(sub, sub), subHi = _mm_unpackhi_epi32(sub, sub);
        auto blend = [](__m128i mask, __m128d a, __m128d b) {
            return _mm_or_pd(_mm_and_pd(_mm_castsi128_pd(mask), a), _mm_andnot_pd(_mm_castsi128_pd(mask), b));
        };
        const __m128d lo = blend(subLo, _mm_mul_pd(_mm_cvtepi32_pd(signedMantissa), scale), _mm_cvtps_pd(others));
        const __m128d hi = blend(subHi, _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(signedMantissa, 0xee)), scale),
                                 _mm_cvtps_pd(_mm_movehl_ps(others, others)));
        return std::pair{lo, hi};
    };
    const auto [xLo, xHi] = widen(x, subX);
    const auto [yLo, yHi] = widen(y, subY);
    const __m128d pLo = _mm_mul_pd(xLo, yLo), pHi = _mm_mul_pd(xHi, yHi);  // exact
    // Results below the smallest normal: steps of 2^-149 rounded to nearest
    // even, the sign of the operands'; the others converted, the small
    // lanes zeroed first.
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d smallest = _mm_set1_pd(0x1p-126);
    const __m128d smallLo = _mm_cmplt_pd(_mm_and_pd(pLo, absMask), smallest);
    const __m128d smallHi = _mm_cmplt_pd(_mm_and_pd(pHi, absMask), smallest);
    const __m128 small = _mm_shuffle_ps(_mm_castpd_ps(smallLo), _mm_castpd_ps(smallHi), 0x88);
    const __m128 large = _mm_movelh_ps(_mm_cvtpd_ps(_mm_andnot_pd(smallLo, pLo)), _mm_cvtpd_ps(_mm_andnot_pd(smallHi, pHi)));
    const __m128d stepsScale = _mm_set1_pd(0x1p149);
    const __m128i stepsLo = _mm_cvtpd_epi32(_mm_mul_pd(_mm_and_pd(_mm_and_pd(pLo, absMask), smallLo), stepsScale));
    const __m128i stepsHi = _mm_cvtpd_epi32(_mm_mul_pd(_mm_and_pd(_mm_and_pd(pHi, absMask), smallHi), stepsScale));
    const __m128i sign = _mm_and_si128(_mm_xor_si128(_mm_castps_si128(x), _mm_castps_si128(y)), _mm_set1_epi32(INT32_MIN));
    const __m128i steps = _mm_unpacklo_epi64(stepsLo, stepsHi);
    const __m128 tiny = _mm_castsi128_ps(_mm_or_si128(steps, sign));
    return _mm_or_ps(_mm_and_ps(small, tiny), _mm_andnot_ps(small, large));
}

// Whether any of the four products x * y may have a subnormal operand or
// result: judged from the exponents with a margin of one; zero operands are
// harmless.
inline bool productsMayBeSubnormal(__m128 x, __m128 y) noexcept {
    const __m128i magnitude = _mm_set1_epi32(0x7fffffff);
    const __m128i mx = _mm_and_si128(_mm_castps_si128(x), magnitude);
    const __m128i my = _mm_and_si128(_mm_castps_si128(y), magnitude);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ex = _mm_srli_epi32(mx, 23);
    const __m128i ey = _mm_srli_epi32(my, 23);
    const __m128i either = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(ex, zero), _mm_cmpeq_epi32(ey, zero)),
                                        _mm_cmplt_epi32(_mm_add_epi32(ex, ey), _mm_set1_epi32(129)));
    const __m128i harmless = _mm_or_si128(_mm_cmpeq_epi32(mx, zero), _mm_cmpeq_epi32(my, zero));
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(harmless, either))) != 0;
}

#endif

// Whether an output gain is nonzero and below 2^-40 (-240 dB). Interpolated
// levels lie far above the subnormal range but right at a tick, so only such
// a gain makes their products subnormal in practice. A product this misses
// is still exact, only slower on some processors.
inline bool isTinyGain(float gain) noexcept {
    const std::uint32_t magnitude = bitsOf(gain) & 0x7fffffffu;
    return magnitude - 1 < (87u << 23) - 1;
}

// output[i] = output[i] * gain[i] for a chunk whose output gains may
// be tiny (see isTinyGain). Out of line: it is rarely needed.
[[gnu::noinline]] void scaleByTinyGains(float* output, const float* gain, std::int32_t n) noexcept {
    for (std::int32_t i = 0; i < n; ++i) {
        output[i] = productOf(output[i], gain[i]);
    }
}

// Gained input and output gain for frames i..i+3: both gains read once per
// frame. The gains are put together in registers: a vector load right after
// four stores would wait for them. The tick loop takes the gained input of
// each frame from the register, too: a store and four loads per four frames
// cost it more than three shuffles.
struct GainedFour {
#if defined(__SSE2__)
    __m128 v;
    float operator[](int k) const noexcept {
        switch (k) {
        case 0: return _mm_cvtss_f32(v);
        case 1: return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1));
        case 2: return _mm_cvtss_f32(_mm_movehl_ps(v, v));
        default: return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 3));
        }
    }
#else
    float v[4];
    float operator[](int k) const noexcept { return v[k]; }
#endif
};

// A tick's target as the counter loop takes it: shifted (see kLevelShift),
// less 1 if the target is quiet. A counter is a whole multiple of 2^24, so it
// is below the result exactly when it is below the shifted target; the low
// bit then tells a quiet target from a loud one.
inline std::int32_t encodedTarget(std::int32_t target) noexcept {
    return shiftedUp(target) - static_cast<std::int32_t>(target >= -kQuietTarget && target <= kQuietTarget);
}
inline bool isQuiet(std::int32_t encoded) noexcept { return (encoded & 1) != 0; }

// Targets of ticks k..k+3 as counterTarget() has them, of sum / phase,
// encoded; see tinySumFor. With no NaN left after the
// comparison the bounds are a plain min and max. Targets near a rail are
// or-ed into `rails`.
#if defined(__SSE2__)
using RailFlags = __m128i;
#else
using RailFlags = std::int32_t;
#endif

inline void targetsOfFour(const float* sumOf, const float* phaseOf, float tinySum, std::int32_t* targetOf,
                          RailFlags& rails, std::int32_t k) noexcept {
#if defined(__SSE2__)
    const __m128 sum = _mm_loadu_ps(sumOf + k);
    const __m128 big = _mm_cmpge_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), sum), _mm_set1_ps(tinySum));
    __m128 scaled = _mm_mul_ps(_mm_div_ps(_mm_and_ps(sum, big), _mm_loadu_ps(phaseOf + k)), _mm_set1_ps(64.0f));
    scaled = _mm_min_ps(_mm_max_ps(scaled, _mm_set1_ps(-64.0f)), _mm_set1_ps(63.0f));
    const __m128i target = _mm_cvttps_epi32(scaled);
    const __m128i loud = _mm_or_si128(_mm_cmpgt_epi32(target, _mm_set1_epi32(kQuietTarget)),
                                      _mm_cmplt_epi32(target, _mm_set1_epi32(-kQuietTarget)));
    rails = _mm_or_si128(rails, _mm_or_si128(_mm_cmpgt_epi32(target, _mm_set1_epi32(kLevelMax)),
                                             _mm_cmplt_epi32(target, _mm_set1_epi32(kLevelMin + 1))));
    const __m128i quiet = _mm_xor_si128(loud, _mm_set1_epi32(-1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(targetOf + k), _mm_add_epi32(_mm_slli_epi32(target, kLevelShift), quiet));
#else
    for (std::int32_t q = k; q < k + 4; ++q) {
        const std::int32_t target = counterTarget(std::fabs(sumOf[q]) >= tinySum ? sumOf[q] / phaseOf[q] : 0.0f);
        targetOf[q] = encodedTarget(target);
        rails |= static_cast<std::int32_t>(nearRail(target));
    }
#endif
}

inline bool anyNearRail(RailFlags rails) noexcept {
#if defined(__SSE2__)
    return _mm_movemask_epi8(rails) != 0;
#else
    return rails != 0;
#endif
}

// A quiet tick: a target within +-2. The counter is held at 0 once its run of
// quiet ticks in a row reaches the limit; a loud tick starts the count again.
// Returns the counter after the step; `quiet` is the count after the tick.
template <class Step>
inline std::int32_t tickCountingQuiet(Step step, std::int32_t level, std::int32_t& quiet, std::int32_t encoded,
                                      std::int32_t quietLimit) noexcept {
    const std::int32_t quietMask = -(encoded & 1);
    const std::int32_t below = static_cast<std::int32_t>(quiet < quietLimit);
    level = step(level, encoded);
    // Held for a long run of quiet ticks or not held for a long run of
    // others: a branch takes this off the chain from tick to tick.
    if (__builtin_expect((quietMask & (below - 1)) != 0, 0)) level = 0;
    quiet = (quiet + below) & quietMask;
    return level;
}

#if VEXOBIT_AVX2_PATH
// The quiet count after a group of ticks none of which was held: it goes on
// through quiet ticks and starts again after the last loud one. Bit j of
// `ticking` and of `quietTicks` (a subset) stands for the group's frame j.
// For the loops that work a group of frames at a time.
inline std::int32_t quietCountAfter(std::int32_t quiet, unsigned ticking, unsigned quietTicks) noexcept {
    const unsigned loud = ticking & ~quietTicks;
    if (loud == 0) return quiet + __builtin_popcount(quietTicks);
    return __builtin_popcount(quietTicks >> (31 - __builtin_clz(loud)));
}
#endif

#if VEXOBIT_AVX2_PATH
// Whether kCount more reads of a gain all find `first`, its first read's
// bits: a compare and a branch that fuse for each. The vector loops read a
// gain once per frame this way, as the host almost never writes one within
// a group: the first read serves every frame where the others agree.
template <int kCount>
inline bool readsAgainFind(const std::atomic<float>& gain, std::uint32_t first) noexcept {
    asm goto(".rept %c[count]\n\t"
             "cmpl %[g], %[first]\n\t"
             "jne %l[differ]\n\t"
             ".endr"
             :
             : [g] "m"(gain), [first] "r"(first), [count] "i"(kCount)
             : "cc"
             : differ);
    return true;
differ:
    return false;
}

#if defined(__x86_64__)
// The same for both gains at once, as one 64-bit word: one load reads each
// as a relaxed 32-bit load of its own would, at the same moment.
static_assert(sizeof(GainPair) == 8 && alignof(GainPair) == 8, "both gains in one aligned 64-bit word");
inline std::uint64_t bothGainsRead(const GainPair& gains) noexcept {
    std::uint64_t first;
    asm volatile("movq %[g], %[first]" : [first] "=r"(first) : [g] "m"(gains));
    return first;
}
template <int kCount>
inline bool readsAgainFind(const GainPair& gains, std::uint64_t first) noexcept {
    asm goto(".rept %c[count]\n\t"
             "cmpq %[g], %[first]\n\t"
             "jne %l[differ]\n\t"
             ".endr"
             :
             : [g] "m"(gains), [first] "r"(first), [count] "i"(kCount)
             : "cc"
             : differ);
    return true;
differ:
    return false;
}
#endif
#endif

#if VEXOBIT_AVX2_PATH
// One frame in the units the short-period loops count the phase reached in,
// 2^-23: with a period of one to two frames and the phase below it, the
// phase reached stays within 1..3, where every float is a whole number of
// them.
constexpr std::int32_t kUnitsPerFrame = 1 << 23;

// Whether the phases reached from `reached` on (in those units) follow in
// closed form, and the remainders they follow from, kept in `remainders` for
// the period. Each frame adds one frame's units, and a frame that ticks takes
// the period's away, which keeps v = reached - 1 frame within 0..period - 1:
// frame j reaches (v + j frames) mod period + 1 frame. That holds as long as
// no sum is rounded, which the float addition does to even for a frame that
// does not tick (at 2..3, steps of two units): with the period's units and
// `reached` even, every phase is even.
inline bool phasesInClosedForm(PhasesAhead& remainders, std::int32_t periodUnits, std::int32_t reached) noexcept {
    const std::int32_t past = reached - kUnitsPerFrame;
    if (((periodUnits | reached) & 1) != 0 || static_cast<std::uint32_t>(past) >= static_cast<std::uint32_t>(periodUnits)) {
        return false;
    }
    if (__builtin_expect(remainders.periodForRemainders != periodUnits, 0)) {
        for (std::int32_t j = 0; j < 16; ++j) remainders.framesModPeriod[j] = j * kUnitsPerFrame % periodUnits;
        remainders.sixteenModPeriod = 16 * kUnitsPerFrame % periodUnits;
        remainders.periodForRemainders = periodUnits;
    }
    return true;
}
#endif

// Sums below this give target 0 (see targetsOfChunk in runBlock); scaling by
// 2^-8 is exact while the result is normal.
inline float tinySumFor(float period) noexcept { return period >= 0x1p-100f ? period * 0x1p-8f : 0.0f; }

#if VEXOBIT_AVX2_PATH
// A tick period of one to two frames with the phase below it, the usual case
// at 44.1 and 48 kHz: the blocks the short-block loops take (see
// runShortBlock).
inline bool hasShortBlockPeriod(const DeltaModulatorState& signal) noexcept {
    return signal.tickPeriod >= 1.0f && signal.tickPeriod < 2.0f && signal.tickPhase < signal.tickPeriod;
}
#endif

// What runBlock() works from and carries across blocks.
struct BlockState {
    float period;
    std::int32_t chunkFrames = kChunkFrames;  // frames per pass: their ticks fit kChunkTicks
    float tinySum;        // see tinySumFor
    float stepAfterTick;  // 1 - period
    bool oneStep;         // reached + stepAfterTick is the next frame's phase after a tick
    std::int32_t quietLimit;
    float sum;
    float phase;
    float reached;        // phase + 1
    std::int32_t level;
    std::int32_t quiet;
    std::uint32_t history;
    bool guarded = true;  // products kept off subnormal arithmetic (see productOf)
    // Below the tick rate (period < 1) the phase is counted exactly, in
    // whole units of the period's last bit; see runBlock.
    float unit = 1.0f;         // 2^(exponent of the period - 23)
    std::int32_t periodUnits = 1;  // period / unit: 2^23 .. 2^24 - 1
    std::int32_t frameUnits = 1;   // one frame, 1 / unit
    std::int32_t wholeTicks = 1;   // frameUnits / periodUnits: ticks every frame holds
    std::int32_t spareUnits = 0;   // frameUnits % periodUnits: what a frame adds to the phase beyond them
    std::int32_t phaseUnits = 0;   // phase / unit
};

// AMD's processors compute with subnormal numbers at full speed, so there
// the products need no guard; everywhere else (Intel's take microcode
// assists) they get one.
bool processorNeedsSubnormalGuard() noexcept {
#if VEXOBIT_AVX2_PATH
    __builtin_cpu_init();
    return __builtin_cpu_is("amd") == 0;
#else
    return true;
#endif
}

std::atomic<bool> subnormalGuard{processorNeedsSubnormalGuard()};

namespace baseline {
#define VEXOBIT_BLOCK_AVX2 0
#include "effect/core/delta_modulator_block.inc"
#undef VEXOBIT_BLOCK_AVX2
}  // namespace baseline

}  // namespace

// The tick period and quiet limit follow the host rate and the rate setting.
// Hosts rarely change either, so they are worked out again only when one
// differs from the last block's (rederive).
std::int32_t DeltaModulator::prepareBlock(float sampleRate) noexcept {
    const float setting = rateSetting.load(std::memory_order_relaxed);
    if (sampleRate != derivedForSampleRate || bitsOf(setting) != derivedForSetting) rederive(sampleRate, setting);
    signal.tickPeriod = derivedPeriod;
    return derivedQuietLimit;
}

void DeltaModulator::rederive(float sampleRate, float setting) noexcept {
    derivedForSampleRate = sampleRate;
    derivedForSetting = bitsOf(setting);
    // A host that reports no usable sample rate must not stop the ticks
    // or turn the output into NaN.
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate)) sampleRate = kFallbackSampleRate;
    sampleRate = std::clamp(sampleRate, kMinSampleRate, kMaxSampleRate);
    const int entry = selectRateEntry(setting);
    derivedPeriod = static_cast<float>(sampleRate / rateTable[static_cast<std::size_t>(entry)]);
    derivedQuietLimit = kQuietLimits[static_cast<std::size_t>(entry)];
}

namespace {

#if VEXOBIT_AVX2_PATH
// Every function in the block loop, its lambdas included, built for AVX2:
// clang takes a target for a region only as an attribute it applies to
// each function.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
#define VEXOBIT_BLOCK_AVX2 1
#include "effect/core/delta_modulator_block.inc"
#undef VEXOBIT_BLOCK_AVX2
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The same loop sixteen frames at a time, built for AVX-512 with the byte
// dot products (VNNI), byte permutes (VBMI), lane bit counts (VPOPCNTDQ)
// and bit gather (BMI2) it uses.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,avx512vnni,avx512vbmi,avx512vpopcntdq,bmi,bmi2,popcnt,lzcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512bw,avx512dq,avx512vnni,avx512vbmi,avx512vpopcntdq,bmi,bmi2,popcnt,lzcnt")
#endif
namespace avx512 {
#include "effect/core/delta_modulator_wide.inc"
}  // namespace avx512
}  // namespace

// process() for blocks of sixteen frames or fewer, which a host playing
// live may pass, built for AVX-512: their loop runs within it rather than
// behind a call that takes the state apart into arguments. Built again for
// blocks of 17 to 128 frames, with the next block's phases ahead as well;
// longer blocks take the 512-frame build.
template <int kMaxFrames>
[[gnu::flatten]] void DeltaModulator::processShortWide(const float* input, float* output, std::int32_t frames,
                                                       float sampleRate) noexcept {
    const FloatEnvironmentGuard environment;
    const std::int32_t quietLimit = prepareBlock(sampleRate);
    if (frames <= 0) return;
    if (hasShortBlockPeriod(signal)) {
        const bool guarded = subnormalGuard.load(std::memory_order_relaxed);
        avx512::runWideBlock<kMaxFrames>(signal, history, phasesAhead, quietLimit, guarded, input, output, frames, gains);
        return;
    }
    processGeneral(input, output, frames, quietLimit);
}

namespace {
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool processorHasAvx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

bool processorHasAvx512() noexcept {
    __builtin_cpu_init();
    return processorHasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vnni") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vpopcntdq") && __builtin_cpu_supports("bmi2");
}

// The sixteen-frame loop is chosen where it has been measured ahead of the
// AVX2 one: Intel from Sapphire Rapids, AMD from Zen 4. It once read its
// gains with gathers, which on Intel's processors from Skylake to Rocket
// Lake the microcode against gather data sampling makes several times
// slower; it now gathers only where a gain changes within sixteen frames,
// but on those processors it has not been measured again, so they keep the
// AVX2 loop unless a test asks. They are told apart by features rather than
// by model number (virtual machines report made-up ones): Sapphire Rapids
// and later, and AMD's Zen 4 and later, have AVX-512 BF16 and VBMI; of the
// others, only Cooper Lake has BF16, and it lacks VBMI.
bool processorRunsTheWideLoopWell() noexcept {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_count(7, 1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool bf16 = ((eax >> 5) & 1) != 0;
    return bf16 && __builtin_cpu_supports("avx512vbmi");
}

bool processorHas(VectorPath path) noexcept {
    switch (path) {
    case VectorPath::kAvx512: return processorHasAvx512();
    case VectorPath::kAvx2: return processorHasAvx2();
    default: return true;
    }
}

VectorPath widestPath() noexcept {
    if (processorHasAvx512() && processorRunsTheWideLoopWell()) return VectorPath::kAvx512;
    return processorHasAvx2() ? VectorPath::kAvx2 : VectorPath::kBaseline;
}

// Chosen when the module loads; tests may switch it (vector_path.h).
std::atomic<VectorPath> chosenPath{widestPath()};
#endif

}  // namespace

std::int32_t tickTarget(float average) noexcept {
    const float scaled = average * 64.0f;
    if (std::isnan(scaled)) return 0;
    // 2^31 is exactly representable; anything at or beyond it saturates.
    constexpr float kLimit = 2147483648.0f;
    if (scaled >= kLimit) return std::numeric_limits<std::int32_t>::max();
    if (scaled <= -kLimit) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(scaled);
}

bool subnormalGuarded() noexcept { return subnormalGuard.load(std::memory_order_relaxed); }

void guardSubnormals(bool on) noexcept { subnormalGuard.store(on, std::memory_order_relaxed); }

VectorPath vectorPath() noexcept {
#if VEXOBIT_AVX2_PATH
    return chosenPath.load(std::memory_order_relaxed);
#else
    return VectorPath::kBaseline;
#endif
}

bool selectVectorPath(VectorPath path) noexcept {
#if VEXOBIT_AVX2_PATH
    if (!processorHas(path)) return false;
    chosenPath.store(path, std::memory_order_relaxed);
    return true;
#else
    return path == VectorPath::kBaseline;
#endif
}

void DeltaModulator::setParameter(int index, float value) noexcept {
    switch (index) {
    case kInputGain: gains.input.store(value, std::memory_order_relaxed); break;
    case kRateSetting: rateSetting.store(value, std::memory_order_relaxed); break;
    case kOutputGain: gains.output.store(value, std::memory_order_relaxed); break;
    default: break;
    }
}

float DeltaModulator::getParameter(int index) const noexcept {
    switch (index) {
    case kInputGain: return gains.input.load(std::memory_order_relaxed);
    case kRateSetting: return rateSetting.load(std::memory_order_relaxed);
    case kOutputGain: return gains.output.load(std::memory_order_relaxed);
    default: return 0.0f;
    }
}

void DeltaModulator::process(const float* input, float* output, std::int32_t frames,
                             float sampleRate) noexcept {
#if VEXOBIT_AVX2_PATH
    const VectorPath path = chosenPath.load(std::memory_order_relaxed);
    if (path == VectorPath::kAvx512 && frames <= 128) {
        if (frames <= 16) processShortWide<16>(input, output, frames, sampleRate);
        else processShortWide<128>(input, output, frames, sampleRate);
        return;
    }
#endif
    const FloatEnvironmentGuard environment;
    const std::int32_t quietLimit = prepareBlock(sampleRate);
    if (frames <= 0) return;

#if VEXOBIT_AVX2_PATH
    if (hasShortBlockPeriod(signal) && path != VectorPath::kBaseline) {
        const bool guarded = subnormalGuard.load(std::memory_order_relaxed);
        if (path == VectorPath::kAvx512) {
            avx512::runWideBlock<512>(signal, history, phasesAhead, quietLimit, guarded, input, output, frames, gains);
        } else {
            avx2::runShortBlock(signal, history, phasesAhead, quietLimit, guarded, input, output, frames, gains);
        }
        return;
    }
#endif
    processGeneral(input, output, frames, quietLimit);
}

// Kept out of process() so that the usual case above needs none of this
// one's registers and stack.
void DeltaModulator::processGeneral(const float* input, float* output, std::int32_t frames,
                                    std::int32_t quietLimit) noexcept {
    const float period = signal.tickPeriod;
    float phase = signal.tickPhase;
#if VEXOBIT_AVX2_PATH
    const VectorPath path = chosenPath.load(std::memory_order_relaxed);
#endif
    BlockState block;
    if (period < 1.0f) {
        // Every frame ticks until less than a period is left, so a phase
        // carried from a longer period would call for a burst of ticks: its
        // whole periods are dropped, the fraction kept. From here on the
        // phase is a whole number of units, the period's last bit, and every
        // step on it is exact: a frame adds 1 (frameUnits), a tick takes the
        // period away. The host rate's lower bound keeps the period above
        // 2^-6, so a frame is at most 2^29 units.
        if (phase >= period) phase = std::fmod(phase, period);
        int exponent = 0;
        std::frexp(period, &exponent);
        block.unit = std::ldexp(1.0f, exponent - 24);
        block.periodUnits = static_cast<std::int32_t>(period / block.unit);
        block.frameUnits = static_cast<std::int32_t>(1.0f / block.unit);
        block.wholeTicks = block.frameUnits / block.periodUnits;
        block.spareUnits = block.frameUnits % block.periodUnits;
        // A phase finer than the unit (the period just changed) is cut to it.
        block.phaseUnits = static_cast<std::int32_t>(phase / block.unit);
        phase = static_cast<float>(block.phaseUnits) * block.unit;
        // A frame writes its ticks and wholeTicks held ones at most.
        block.chunkFrames = std::min(kChunkFrames, kChunkTicks / (block.wholeTicks + 1));
    }
    block.period = period;

    // The phase after a tick is reached - period, and the next frame's is that
    // plus 1. For 1 <= period < 2^23 with the phase below the period, both
    // steps are one: reached <= 2 period makes the subtraction exact, and so
    // is 1 - period, so reached + (1 - period) rounds the same exact value
    // once. That takes an addition off the chain from frame to frame. Any
    // other period, or a phase left above a period that just got shorter,
    // takes the two steps as they are.
    block.oneStep = period >= 1.0f && period < 0x1p23f && phase < period;
    block.stepAfterTick = 1.0f - period;
    block.tinySum = tinySumFor(period);
    block.quietLimit = quietLimit;
    block.sum = signal.inputSum;
    block.phase = phase;
    block.reached = phase + 1.0f;
    block.level = signal.deltaLevel;
    block.quiet = signal.quietTicks;
    block.history = history;
    block.guarded = subnormalGuard.load(std::memory_order_relaxed);

#if VEXOBIT_AVX2_PATH
    if (path != VectorPath::kBaseline) {
        avx2::runBlock(block, input, output, frames, gains.input, gains.output);
    } else {
        baseline::runBlock(block, input, output, frames, gains.input, gains.output);
    }
#else
    baseline::runBlock(block, input, output, frames, gains.input, gains.output);
#endif

    signal.inputSum = block.sum;
    signal.tickPhase = block.phase;
    signal.deltaLevel = block.level;
    signal.quietTicks = block.quiet;
    history = block.history;
}

void DeltaModulator::reset() noexcept {
    signal = DeltaModulatorState{};
    history = 0;
    phasesAhead = PhasesAhead{};
}

DeltaModulatorState DeltaModulator::state() const noexcept {
    DeltaModulatorState s = signal;
    for (int k = 0; k < 4; ++k) s.levelHistory[static_cast<std::size_t>(k)] = static_cast<float>(unpackCounter(history, k)) / 64.0f;
    return s;
}

}  // namespace vexobit
