#include "effect/vexobit.h"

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
        modulator.process(nullptr, nullptr, nullptr, 0, rate);
        return;
    }
    modulator.process(inputs[0], outputs[0], outputs[1], sampleFrames, rate);
}
