// The NES delta-modulation channel as a signal path, free of any plug-in
// interface: three parameters, one channel's state, and the per-block process.
//
// The channel's rules, per host frame:
//  1. The input times the input gain is added to a sum; the tick phase grows by 1.
//  2. When the phase reaches the tick period (host rate / tick rate), the
//     channel ticks: the average is the sum divided by the phase reached (the
//     phase carried from the last tick included), and the period is taken off
//     the phase. The sum starts again from 0.
//  3. The tick's target is the average x 64, truncated toward zero.
//  4. The 7-bit counter (even, -64..62) steps up by 2 if it is below the
//     target, else down by 2: it steps down when equal, so a steady input
//     makes it toggle around the target, as the chip's does.
//  5. A target within +-2 is quiet. After 20 ms of quiet ticks in a row
//     (tick rate / 50) the counter is held at exactly 0: silence in gives
//     silence out instead of an endless toggle.
//  6. The output is a four-point cubic interpolation of the last four
//     counter levels (/64) at t = phase / period, times the output gain.
//  7. Below the tick rate (period < 1) a frame ticks once as above, then once
//     more for every whole period left, each with the frame's gained input
//     as the average, as if the input were held over the frame.
//
// plain_model.h states these rules as plain per-frame code. Every build of
// this class (baseline and AVX2, products guarded or not) is tested against
// that model bit for bit, so the two can never drift apart.
//
// Why the fast path (delta_modulator.cpp and delta_modulator_block.inc) looks
// the way it does: it works a block in chunks, first the tick schedule (a
// serial chain), then the targets, then the counter (the other serial chain),
// then the interpolation, several frames at a time. For the usual period of
// one to two frames these stages are pipelined over groups of eight frames
// (AVX2) or sixteen (AVX-512, delta_modulator_wide.inc) so both chains run
// side by side. Subnormal numbers are kept
// (not flushed) so every build and every host gives the same bits; on
// processors that take microcode assists on subnormal arithmetic, products
// that could touch one are "guarded": worked out exactly in double from the
// bits.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

namespace vexobit {

// What the audio remembers between frames and blocks. Cleared at
// construction and by reset().
struct DeltaModulatorState {
    float inputSum = 0.0f;          // gained input summed since the last tick
    float tickPhase = 0.0f;         // host samples toward the next tick, fraction carried over
    float tickPeriod = 0.0f;        // host samples per tick, recomputed every block
    std::array<float, 4> levelHistory{};  // counter level at the last four ticks, newest first
    std::int32_t deltaLevel = 0;    // the 7-bit counter: even, -64..62
    std::int32_t quietTicks = 0;    // consecutive quiet ticks, up to the quiet limit
};

// The two gains, side by side and aligned together, so that one 64-bit load
// reads both at once: each as a relaxed 32-bit load of its own would, at
// the same moment.
struct alignas(8) GainPair {
    std::atomic<float> input{1.0f};   // linear
    std::atomic<float> output{1.0f};  // linear
};

// The phase reached at each of the next sixteen frames, in units of 2^-23,
// as the sixteen-frame block loop works it out during a block (see
// delta_modulator_wide.inc): the next block starts from it instead of
// waiting for its own chain of sixteen steps. Kept with what it follows from,
// so it is used only where it holds.
struct PhasesAhead {
    std::int32_t from = -1;          // the phase reached at the block's first frame; none yet
    std::int32_t periodUnits = 0;    // the period it was worked out with
    std::int32_t after = 0;          // the phase reached after the sixteenth frame
    std::int32_t space[16 + 15] = {};  // the sixteen, in the 64-byte line that lies within
    // j frames modulo the period, in the same units, for j = 0..15 and 16:
    // what the phases of the next sixteen frames (or eight, in the AVX2
    // loop) follow from, where the period is periodForRemainders (see
    // phasesInClosedForm).
    std::int32_t periodForRemainders = 0;
    std::int32_t framesModPeriod[16] = {};
    std::int32_t sixteenModPeriod = 0;
};

class DeltaModulator {
public:
    enum Parameter : int { kInputGain = 0, kRateSetting = 1, kOutputGain = 2, kNumParameters = 3 };

    // Stores a parameter unchanged (no clamping); other indices are ignored.
    // Safe to call from any thread while process() runs.
    void setParameter(int index, float value) noexcept;
    // The stored value, or 0 for other indices.
    float getParameter(int index) const noexcept;

    // Reads frames samples of `input` and writes as many to `output`, which
    // may be `input` itself. Nothing is written for frames <= 0, but the tick
    // period follows sampleRate and the rate setting.
    void process(const float* input, float* output, std::int32_t frames, float sampleRate) noexcept;

    // Clears the signal state, as a new instance has it; parameters are kept.
    // For hosts that reuse an instance for unrelated audio. Not while
    // process() runs.
    void reset() noexcept;

    // The channel's state as it stands between blocks.
    DeltaModulatorState state() const noexcept;

private:
    // The tick period for this block, into signal.tickPeriod; returns the
    // quiet limit. rederive() works both out again when the host rate or the
    // rate setting differs from the last block's, which is rare.
    std::int32_t prepareBlock(float sampleRate) noexcept;
    [[gnu::noinline]] void rederive(float sampleRate, float setting) noexcept;
    // process() for blocks of at most kMaxFrames (16 or 128) on processors
    // with the sixteen-frame loop.
    template <int kMaxFrames>
    void processShortWide(const float* input, float* output, std::int32_t frames, float sampleRate) noexcept;
    // The chunked block loop, for any period on any processor: process()
    // hands it every block that the short-block loops do not take.
    [[gnu::noinline]] void processGeneral(const float* input, float* output, std::int32_t frames,
                                          std::int32_t quietLimit) noexcept;

    // Written by the host at any time; read once per frame (gains) or per
    // block (rate). Relaxed atomics are plain 32-bit loads and stores.
    GainPair gains;
    std::atomic<float> rateSetting{0.99f};  // selects the tick rate, 0..1
    // levelHistory is kept packed in `history` (one signed byte per level,
    // newest lowest), the form the block loop works on; state() unpacks it.
    DeltaModulatorState signal;
    std::uint32_t history = 0;
    PhasesAhead phasesAhead;
    // What the last block worked out from the host rate and the rate
    // setting, both kept as the host passed them: hosts rarely change either,
    // and a block like the last one skips their checks and the division.
    float derivedForSampleRate = std::numeric_limits<float>::quiet_NaN();  // no block yet: equals nothing
    std::uint32_t derivedForSetting = 0;  // the rate setting's bits
    float derivedPeriod = 0.0f;
    std::int32_t derivedQuietLimit = 0;
};

// The counter's target for one tick's average input: average x 64 truncated
// toward zero, saturated to the 32-bit range; NaN gives 0.
std::int32_t tickTarget(float average) noexcept;

}  // namespace vexobit
