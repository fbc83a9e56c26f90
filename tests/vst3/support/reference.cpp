/*
 * Computes the outputs the VST3 plug-in is compared against, by two routes that need nothing from
 * the plug-in: the DeltaModulator core driven directly, and the VST 2.4 module loaded from its
 * file and run through its AEffect entry points. vst2ValueOf turns each normalized VST3 value into
 * the value both routes receive, so the two routes and the plug-in see the same parameters.
 * coreOutput splits processing at automation offsets so that each change takes effect at exactly
 * its frame. testSignal builds a shared input from a seed.
 */
#include "tests/vst3/support/reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "effect/core/delta_modulator.h"
#include "framework/vst_abi.h"
#include "tests/support/module_library.h"

namespace vexobit::test::vst3 {

namespace {
// VST3 parameter IDs; coreOutput passes them straight to DeltaModulator::setParameter as indices,
// and vst2Output uses 0, 1 and 2, so all three numberings must keep the same order.
constexpr ParamID kInputGain = 0;
constexpr ParamID kTickRate = 1;
constexpr ParamID kOutputGain = 2;
}  // namespace

// Spreads entries 0 to 31 over [0, 1]: entry 0 gives 0.0 and entry 31 gives 1.0.
ParamValue normalizedOfEntry(int entry) { return entry / 31.0; }

float vst2ValueOf(ParamID id, ParamValue normalized) {
    if (id != kTickRate) return static_cast<float>(normalized);
    const int entry = std::min(31, static_cast<int>(normalized * 32.0));
    return (static_cast<float>(entry) + 0.5f) / 32.0f;
}

std::vector<float> coreOutput(const std::vector<float>& input, const Setting& setting, float sampleRate,
                              const std::vector<Automation>& changes) {
    DeltaModulator core;
    core.setParameter(DeltaModulator::kInputGain, vst2ValueOf(kInputGain, setting.inputGain));
    core.setParameter(DeltaModulator::kRateSetting, vst2ValueOf(kTickRate, normalizedOfEntry(setting.rateEntry)));
    core.setParameter(DeltaModulator::kOutputGain, vst2ValueOf(kOutputGain, setting.outputGain));
    std::vector<float> output(input.size());
    const auto frames = static_cast<std::int32_t>(input.size());
    std::int32_t done = 0;
    // Each change splits the run: frames before its offset are processed with the old values, then
    // the new value is set. The clamp to [done, frames] means an out-of-order offset applies at
    // the current frame and a late one after the last frame, never a negative count.
    for (const Automation& change : changes) {
        const std::int32_t at = std::clamp(change.offset, done, frames);
        core.process(input.data() + done, output.data() + done, at - done, sampleRate);
        done = at;
        core.setParameter(static_cast<int>(change.id), vst2ValueOf(change.id, change.normalized));
    }
    // Processes the tail after the last change; with no changes, this is the whole input in one
    // call.
    core.process(input.data() + done, output.data() + done, frames - done, sampleRate);
    return output;
}

std::vector<float> testSignal(int frames, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // The seed shifts both sines: f1 from 110 Hz in steps of 40 over seven values, f2 from 1750 Hz
    // in steps of 300 over five.
    const double f1 = 110.0 + seed % 7 * 40.0;
    const double f2 = 1750.0 + seed % 5 * 300.0;
    std::vector<float> signal(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        double x = 0.45 * std::sin(2 * std::numbers::pi * f1 * t) + 0.2 * std::sin(2 * std::numbers::pi * f2 * t);
        // Splits the signal into eighths 0 to 7; eighths 3, 5 and 7 replace the sines. With 8000
        // frames, frames 3000 to 3999 hold the step.
        const int phase = i * 8 / std::max(frames, 1);
        if (phase == 3) x = 0.9;                              // a step the counter slews after
        if (phase == 5) x = 0.8 * noise(random);              // a loud burst
        if (phase == 7) x = 0.0;                              // silence: the quiet rule
        signal[static_cast<std::size_t>(i)] = static_cast<float>(x);
    }
    return signal;
}

namespace {
// Answers the version query with 2400 and every other opcode with 0.
VstIntPtr VSTCALLBACK plainHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}
}  // namespace

Vst2Output vst2Output(const std::vector<float>& input, const Setting& setting, float sampleRate, int blockSize) {
    Vst2Output out;
    ModuleLibrary module(VEXOBIT_MODULE_PATH);
    auto entry = module.function<VstPluginMainProc>("VSTPluginMain");
    AEffect* effect = entry ? entry(plainHost) : nullptr;
    if (!effect) {
        ADD_FAILURE() << "the VST 2.4 module did not load: " << module.error();
        return out;
    }
    // Open, rate, block size, then switched on, all before any parameter or processing call.
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, sampleRate);
    effect->dispatcher(effect, effSetBlockSize, 0, blockSize, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    effect->setParameter(effect, 0, vst2ValueOf(kInputGain, setting.inputGain));
    effect->setParameter(effect, 1, vst2ValueOf(kTickRate, normalizedOfEntry(setting.rateEntry)));
    effect->setParameter(effect, 2, vst2ValueOf(kOutputGain, setting.outputGain));

    out.left.assign(input.size(), 0.0f);
    out.right.assign(input.size(), 0.0f);
    // The second input stays silent, so only the first channel carries the signal.
    std::vector<float> second(input.size(), 0.0f);
    // Full blocks, then one shorter block: 1000 frames at 512 give 512 and then 488.
    for (std::size_t done = 0; done < input.size(); done += static_cast<std::size_t>(blockSize)) {
        const auto n = static_cast<VstInt32>(std::min(input.size() - done, static_cast<std::size_t>(blockSize)));
        // processReplacing takes non-const input pointers, hence the const_cast.
        float* inputs[2] = {const_cast<float*>(input.data()) + done, second.data() + done};
        float* outputs[2] = {out.left.data() + done, out.right.data() + done};
        effect->processReplacing(effect, inputs, outputs, n);
    }
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return out;
}

}  // namespace vexobit::test::vst3
