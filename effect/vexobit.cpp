#include "effect/vexobit.h"

#include <cstring>

Vexobit::Vexobit(audioMasterCallback hostCallback) : AudioEffectX(hostCallback, kNumPrograms, kNumParams) {
    canProcessReplacing(true);
    setUniqueID(kUniqueId);
    setNumInputs(2);
    setNumOutputs(2);
}

void Vexobit::setParameter(VstInt32 index, float value) { modulator.setParameter(index, value); }

float Vexobit::getParameter(VstInt32 index) { return modulator.getParameter(index); }

void Vexobit::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    // The rate is read once per block. With nothing to process, or no
    // channels to process it in, no channel pointer is touched: hosts pass
    // null arrays with 0 frames. The tick period still follows the rate.
    const float rate = getSampleRate();
    if (sampleFrames <= 0 || !inputs || !outputs || !inputs[0] || !outputs[0] || !outputs[1]) {
        modulator.process(nullptr, nullptr, 0, rate);
        return;
    }
    // One channel in, the same result on both outputs. The second output may
    // be the input's memory (already read) or the first output itself.
    modulator.process(inputs[0], outputs[0], sampleFrames, rate);
    if (outputs[1] != outputs[0])
        std::memmove(outputs[1], outputs[0], static_cast<std::size_t>(sampleFrames) * sizeof(float));
}
