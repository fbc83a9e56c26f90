// What the plug-in's output must be, worked out without it: the core driven
// with the VST 2.4 parameter values the README's VST3 section gives for a
// VST3 setting, and the VST 2.4 module itself, loaded from its file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vst3/vst3_abi.h"

namespace vexobit::test::vst3 {

using vexobit::vst3::ParamID;
using vexobit::vst3::ParamValue;

// A VST3 setting of the three parameters: normalized values.
struct Setting {
    ParamValue inputGain = 1.0;
    int rateEntry = 31;  // the tick-rate list's entry; normalized entry / 31
    ParamValue outputGain = 1.0;
};

ParamValue normalizedOfEntry(int entry);

// The VST 2.4 parameter value for a VST3 parameter's normalized value, as
// the README states it: gains unchanged, a rate entry e as (e + 0.5) / 32.
float vst2ValueOf(ParamID id, ParamValue normalized);

// A point where a parameter changes within a rendering.
struct Automation {
    int32_t offset;
    ParamID id;
    ParamValue normalized;
};

// The core's output for `input` at `setting`, changed at the given offsets
// (in order), in one channel at `sampleRate`.
std::vector<float> coreOutput(const std::vector<float>& input, const Setting& setting, float sampleRate,
                              const std::vector<Automation>& changes = {});

// A test signal: a few sines, a step, a burst of noise and a stretch of
// silence, at `frames` frames; `seed` varies the mix.
std::vector<float> testSignal(int frames, std::uint32_t seed);

// The VST 2.4 module (VEXOBIT_MODULE_PATH), fed `input` on its first input
// at `setting`; both of its outputs, each frames long. Fails the test and
// answers empty outputs when the module cannot be run.
struct Vst2Output {
    std::vector<float> left;
    std::vector<float> right;
};
Vst2Output vst2Output(const std::vector<float>& input, const Setting& setting, float sampleRate, int blockSize);

}  // namespace vexobit::test::vst3
