// The channel's rules as plain code: one frame at a time, every step in the
// order it happens, no tricks. DeltaModulator (the fast path every format
// runs) is tested against this model bit for bit on every instruction set, so
// any speed-up that changes a single output bit shows up as a mismatch. Read
// this file to learn what the channel does; read delta_modulator.cpp to learn
// how it is done quickly.
//
// Choices where the channel itself has no answer are written out here on
// their own terms, not borrowed from the fast path:
// rate settings outside the table clamp to its ends (NaN to the first entry),
// targets beyond the 32-bit range saturate, a NaN target is 0, a sample
// rate that is not positive and finite counts as 44100 Hz, and one outside
// 1 kHz..3.072 MHz as the nearer of the two.
//
// Below the tick rate (a tick period under one frame) the channel keeps
// ticking at its own rate: after a frame's usual tick it ticks again for
// every whole period left in the phase, each time with the frame's input as
// the average. The phase is then kept exactly: in double, where adding a
// frame and taking periods away never rounds, as it is always a whole
// multiple of the period's last bit; only the first tick's divisor is
// rounded to float. A phase carried into such a block from a longer period
// first drops its whole periods and is cut to a multiple of that bit.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "effect/core/rate_table.h"

namespace vexobit {

// What one tick did to the counter.
struct ChannelTick {
    bool stepUp = false;      // the counter was below the target (it stepped up unless at 62)
    bool heldAtZero = false;  // the quiet rule then set it to 0
    std::int32_t level = 0;   // the counter after the tick
};

// Told of every tick, for tools that need the channel's own decisions (the
// .dmc export writes each step as a DPCM bit).
class TickListener {
public:
    virtual void onTick(const ChannelTick& tick) = 0;

protected:
    ~TickListener() = default;
};

// Gives the counter's level at every tick in place of its own steps (decoded
// DPCM bits), so the output stage plays those levels on the channel's
// schedule. The input then has no effect.
class LevelSource {
public:
    virtual std::int32_t nextLevel() = 0;

protected:
    ~LevelSource() = default;
};

class PlainModel {
public:
    float inputGain = 1.0f;
    float rateSetting = 0.99f;
    float outputGain = 1.0f;
    TickListener* tickListener = nullptr;  // none: nobody is told
    LevelSource* levelSource = nullptr;    // none: the counter steps on its own

    float inputSum = 0.0f;
    float tickPhase = 0.0f;
    float tickPeriod = 0.0f;
    std::array<float, 4> levelHistory{};  // newest first
    std::int32_t deltaLevel = 0;
    std::int32_t quietTicks = 0;

    void process(const float* input, float* output, std::int32_t frames, float sampleRate) {
        if (std::isnan(sampleRate) || std::isinf(sampleRate) || sampleRate <= 0.0f) sampleRate = 44100.0f;
        if (sampleRate < 1000.0f) sampleRate = 1000.0f;
        if (sampleRate > 3072000.0f) sampleRate = 3072000.0f;
        const double rate = rateTable[static_cast<std::size_t>(entryFor(rateSetting))];
        tickPeriod = static_cast<float>(static_cast<double>(sampleRate) / rate);
        const auto quietLimit = static_cast<std::int32_t>(std::trunc(rate / 50.0));
        if (frames <= 0) return;
        const bool belowTickRate = tickPeriod < 1.0f;
        if (belowTickRate) {
            if (tickPhase >= tickPeriod) tickPhase = std::fmod(tickPhase, tickPeriod);
            const double lastBit = std::ldexp(1.0, std::ilogb(tickPeriod) - 23);
            tickPhase = static_cast<float>(std::floor(tickPhase / lastBit) * lastBit);
        }

        for (std::int32_t i = 0; i < frames; ++i) {
            const float x = input[i] * inputGain;
            inputSum = inputSum + x;
            if (belowTickRate) {
                double phase = static_cast<double>(tickPhase) + 1.0;
                tick(inputSum / static_cast<float>(phase), quietLimit);
                phase = phase - tickPeriod;
                while (phase >= tickPeriod) {
                    tick(x, quietLimit);
                    phase = phase - tickPeriod;
                }
                tickPhase = static_cast<float>(phase);
            } else {
                tickPhase = tickPhase + 1.0f;
                if (tickPhase >= tickPeriod) {
                    const float average = inputSum / tickPhase;
                    tickPhase = tickPhase - tickPeriod;
                    tick(average, quietLimit);
                }
            }
            float t = tickPhase / tickPeriod;
            if (t > 1.0f) t = 1.0f;
            output[i] = interpolate(t) * outputGain;
        }
    }

private:
    static int entryFor(float setting) {
        const float scaled = setting * 31.999f;
        if (std::isnan(scaled) || scaled < 0.0f) return 0;
        const float whole = std::trunc(scaled);
        if (whole > 31.0f) return 31;
        return static_cast<int>(whole);
    }

    // Truncation toward zero in exact arithmetic: the product by 64 is exact
    // in double for every float.
    static std::int32_t targetFor(float average) {
        if (std::isnan(average)) return 0;
        const double scaled = std::trunc(static_cast<double>(average) * 64.0);
        if (scaled > 2147483647.0) return 2147483647;
        if (scaled < -2147483648.0) return -2147483647 - 1;
        return static_cast<std::int32_t>(scaled);
    }

    void tick(float average, std::int32_t quietLimit) {
        inputSum = 0.0f;
        if (levelSource) deltaLevel = levelSource->nextLevel();
        else stepCounter(targetFor(average), quietLimit);

        levelHistory[3] = levelHistory[2];
        levelHistory[2] = levelHistory[1];
        levelHistory[1] = levelHistory[0];
        levelHistory[0] = static_cast<float>(deltaLevel) / 64.0f;
    }

    void stepCounter(std::int32_t target, std::int32_t quietLimit) {
        const bool stepUp = deltaLevel < target;
        if (stepUp) {
            if (!(deltaLevel >= 62)) deltaLevel = deltaLevel + 2;
        } else {
            if (!(deltaLevel < -62)) deltaLevel = deltaLevel - 2;
        }

        bool heldAtZero = false;
        if (-2 <= target && target <= 2) {
            if (quietTicks < quietLimit) {
                quietTicks = quietTicks + 1;
            } else {
                deltaLevel = 0;
                heldAtZero = true;
            }
        } else {
            quietTicks = 0;
        }

        if (tickListener) tickListener->onTick({stepUp, heldAtZero, deltaLevel});
    }

    // Each line is worked out without rounding its terms to float (in double)
    // and rounded to float once, at its end.
    float interpolate(float t) const {
        const double h0 = levelHistory[0];
        const double h1 = levelHistory[1];
        const double h2 = levelHistory[2];
        const double h3 = levelHistory[3];
        const float m = static_cast<float>((h2 - h0) * 0.5);
        const float v = static_cast<float>(h1 - h2);
        const float w = static_cast<float>(double{v} + double{m});
        const float a = static_cast<float>(double{v} + double{w} + (h3 - h1) * 0.5);
        const float b = static_cast<float>(double{w} + double{a});
        const double td = t;
        return static_cast<float>(h1 + td * (double{m} + td * (double{a} * td - double{b})));
    }
};

}  // namespace vexobit
