// The .dmc export of vexobit.wasm: the channel's bits for a whole sound as
// one DPCM sample, made by the encoder vexobit-render uses, with the same
// mixing to mono, so the page's download is the command line's file byte for
// byte. JavaScript writes interleaved frames into the input buffer and calls
// vexobit_dmc_process, block after block, then vexobit_dmc_finish.
#include <cstdint>
#include <new>

#include "effect/core/dpcm_export.h"

#define VEXOBIT_EXPORT extern "C" __attribute__((used, visibility("default")))

namespace {

namespace dpcm = vexobit::dpcm;

// Samples (frames x channels) one vexobit_dmc_process call takes at most.
constexpr std::int32_t kMaxInputSamples = 4096;

struct DmcExport {
    DmcExport(float inputGain, float rateSetting, float sampleRate, std::int64_t storedBits)
        : encoder(inputGain, rateSetting, sampleRate, storedBits) {}

    dpcm::Encoder encoder;
    float input[kMaxInputSamples];
    float mono[kMaxInputSamples];
    dpcm::Sample sample;  // after vexobit_dmc_finish
};

}  // namespace

// An export with the plug-in's input gain and tick-rate setting, for a sound
// at `sampleRate`. With `keepBits` 0 it only counts the bits (to learn
// whether the sound fits at a rate); else it keeps one sample's worth. Null
// when wasm memory is full.
VEXOBIT_EXPORT DmcExport* vexobit_dmc_create(float inputGain, float rateSetting, float sampleRate,
                                             std::int32_t keepBits) {
    return new (std::nothrow) DmcExport(inputGain, rateSetting, sampleRate, keepBits ? dpcm::kMaxSampleBits : 0);
}

VEXOBIT_EXPORT void vexobit_dmc_destroy(DmcExport* job) { delete job; }

VEXOBIT_EXPORT float* vexobit_dmc_input(DmcExport* job) { return job->input; }

VEXOBIT_EXPORT std::int32_t vexobit_dmc_max_input_samples() { return kMaxInputSamples; }

// Mixes `frames` interleaved frames of `channels` samples from the input
// buffer to their mean and runs the channel over them. Calls that would read
// past the buffer do nothing; answers the frames taken.
VEXOBIT_EXPORT std::int32_t vexobit_dmc_process(DmcExport* job, std::int32_t frames, std::int32_t channels) {
    if (frames <= 0 || channels <= 0 || frames > kMaxInputSamples / channels) return 0;
    for (std::int32_t i = 0; i < frames; ++i) job->mono[i] = dpcm::monoMean(&job->input[i * channels], channels);
    job->encoder.process(job->mono, frames);
    return frames;
}

// The bits to write so far, and whether they fit one sample.
VEXOBIT_EXPORT double vexobit_dmc_bit_count(DmcExport* job) { return static_cast<double>(job->encoder.bitCount()); }

VEXOBIT_EXPORT std::int32_t vexobit_dmc_fits(DmcExport* job) { return job->encoder.fitsOneSample() ? 1 : 0; }

// Makes the sample; answers its length in bytes, or 0 when the sound does
// not fit one sample (or only its bits were counted).
VEXOBIT_EXPORT std::int32_t vexobit_dmc_finish(DmcExport* job) {
    if (!job->encoder.fitsOneSample() || !job->encoder.allStored()) return 0;
    job->sample = job->encoder.samples().front();
    return static_cast<std::int32_t>(job->sample.bytes.size());
}

VEXOBIT_EXPORT const std::uint8_t* vexobit_dmc_bytes(DmcExport* job) { return job->sample.bytes.data(); }

// What a program writes to play the finished sample: 0x4010 the rate number,
// 0x4011 the start level, 0x4013 the length value; and 0 the level that holds
// once it ends. -1 for anything else.
VEXOBIT_EXPORT std::int32_t vexobit_dmc_register(DmcExport* job, std::int32_t address) {
    switch (address) {
    case 0x4010: return job->sample.rateIndex;
    case 0x4011: return job->sample.startLevel;
    case 0x4013: return job->sample.lengthValue;
    case 0: return job->sample.endLevel;
    default: return -1;
    }
}

// The rate table entry the export's bits are played at.
VEXOBIT_EXPORT std::int32_t vexobit_dmc_rate_entry(DmcExport* job) { return job->encoder.rateEntry(); }

// Ticks one sample holds, and the rate table's rate of an entry, for saying
// how long a sample can be.
VEXOBIT_EXPORT double vexobit_dmc_max_sample_bits() { return static_cast<double>(dpcm::kMaxSampleBits); }

VEXOBIT_EXPORT double vexobit_dmc_seconds(double bits, std::int32_t rateEntry) {
    return dpcm::secondsOf(static_cast<std::int64_t>(bits), rateEntry);
}
