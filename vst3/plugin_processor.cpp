// IAudioProcessor: bus arrangements, set-up, and the block.
//
// What process() does with what the host hands over:
// - A block of 0 samples only applies its parameter changes.
// - Without an output bus or its channel array nothing is written; a null
//   channel is skipped (that channel's signal state does not advance).
// - Without an input bus, its channel array or a channel, the input is
//   silence.
// - A change at a sample offset below 0 takes effect at the block's start,
//   one at or past its end after the block (so in the next one).
// - Changes to unknown parameters and NaN values are ignored; other values
//   are clamped into 0..1.
// - Outputs may share memory with inputs in any pairing (in place, or the
//   channels crossed).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "effect/core/host_buffers.h"
#include "effect/core/rate_table.h"
#include "vst3/plugin.h"

namespace vexobit::vst3 {

namespace {

int32 channelCount(SpeakerArrangement arrangement) { return arrangement == kArrangementMono ? 1 : 2; }

bool accepted(SpeakerArrangement in, SpeakerArrangement out) {
    return (in == kArrangementStereo && out == kArrangementStereo) ||
           (in == kArrangementMono && out == kArrangementMono) ||
           (in == kArrangementMono && out == kArrangementStereo);
}

bool allZero(const float* samples, int32 frames) {
    return std::all_of(samples, samples + frames, [](float s) { return s == 0.0f; });
}

// The tail: after the input falls silent, the tick in progress and one more
// for the phase carried into it, the quiet limit (20 ms of ticks), then the
// three ticks that clear the four-level history, at the slowest rate, where
// ticks last longest.
constexpr double kSlowestRate = *std::min_element(rateTable.begin(), rateTable.end());
constexpr double kTailTicks = static_cast<double>(static_cast<int>(kSlowestRate / 50.0)) + 5.0;

// Frames of the second input saved at a time when the first output would
// overwrite them; small enough for the stack.
constexpr int32 kCopyFrames = 256;

// One parameter's changes within a block, point by point. Points the host
// fails to hand out are skipped.
class ChangeCursor {
public:
    void start(IParamValueQueue* changes) noexcept {
        queue = changes;
        count = queue->vtbl->getPointCount(queue);
        index = 0;
        fetch();
    }
    bool pending() const noexcept { return index < count; }
    int32 offset() const noexcept { return pointOffset; }
    ParamValue value() const noexcept { return pointValue; }
    void next() noexcept {
        ++index;
        fetch();
    }

private:
    void fetch() noexcept {
        for (; index < count; ++index)
            if (queue->vtbl->getPoint(queue, index, &pointOffset, &pointValue) == kResultOk) return;
    }

    IParamValueQueue* queue = nullptr;
    int32 count = 0;
    int32 index = 0;
    int32 pointOffset = 0;
    ParamValue pointValue = 0.0;
};

}  // namespace

tresult Plugin::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                   int32 numOuts) noexcept {
    if (numIns != 1 || numOuts != 1 || !inputs || !outputs) return kResultFalse;
    if (active || !accepted(inputs[0], outputs[0])) return kResultFalse;
    inputArrangement = inputs[0];
    outputArrangement = outputs[0];
    return kResultOk;
}

tresult Plugin::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arr) noexcept {
    if (!arr || index != 0 || (dir != kInput && dir != kOutput)) return kInvalidArgument;
    *arr = dir == kInput ? inputArrangement : outputArrangement;
    return kResultOk;
}

tresult Plugin::canProcessSampleSize(int32 symbolicSampleSize) noexcept {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 Plugin::getLatencySamples() noexcept { return 0; }

tresult Plugin::setupProcessing(ProcessSetup* setup) noexcept {
    if (!setup || !usableHostRate(setup->sampleRate)) return kInvalidArgument;
    if (setup->symbolicSampleSize != kSample32) return kResultFalse;
    sampleRate = static_cast<float>(setup->sampleRate);
    return kResultOk;
}

tresult Plugin::setProcessing(TBool /*state*/) noexcept { return kResultOk; }

uint32 Plugin::getTailSamples() noexcept {
    return static_cast<uint32>(std::ceil(static_cast<double>(sampleRate) * kTailTicks / kSlowestRate));
}

tresult Plugin::process(ProcessData* data) noexcept {
    if (!data || data->numSamples < 0 || data->symbolicSampleSize != kSample32) return kInvalidArgument;
    const int32 frames = data->numSamples;

    ChangeCursor cursors[kParameterCount];
    if (IParameterChanges* changes = data->inputParameterChanges) {
        const int32 queues = changes->vtbl->getParameterCount(changes);
        for (int32 i = 0; i < queues; ++i) {
            IParamValueQueue* queue = changes->vtbl->getParameterData(changes, i);
            if (!queue) continue;
            const ParamID id = queue->vtbl->getParameterId(queue);
            if (knownParameter(id)) cursors[id].start(queue);
        }
    }

    // Run up to the next change, apply every change due there, repeat.
    int32 position = 0;
    for (;;) {
        int32 next = frames;
        bool pending = false;
        for (const ChangeCursor& cursor : cursors) {
            if (!cursor.pending()) continue;
            pending = true;
            next = std::min(next, std::max(position, std::min(cursor.offset(), frames)));
        }
        if (next > position) {
            render(*data, position, next - position);
            position = next;
        }
        if (!pending) break;
        for (ParamID id = 0; id < static_cast<ParamID>(kParameterCount); ++id) {
            ChangeCursor& cursor = cursors[id];
            for (; cursor.pending() && std::min(cursor.offset(), frames) <= position; cursor.next())
                if (!std::isnan(cursor.value())) applyToProcessor(id, clampNormalized(cursor.value()));
        }
    }

    AudioBusBuffers* out = data->numOutputs > 0 ? data->outputs : nullptr;
    if (frames > 0 && out && out->channelBuffers32) {
        const int32 written = std::min(out->numChannels, channelCount(outputArrangement));
        uint64 silent = 0;
        for (int32 c = 0; c < written; ++c) {
            const float* channel = out->channelBuffers32[c];
            if (channel && allZero(channel, frames)) silent |= uint64{1} << c;
        }
        out->silenceFlags = silent;
    }
    return kResultOk;
}

void Plugin::render(const ProcessData& data, int32 start, int32 count) noexcept {
    AudioBusBuffers* out = data.numOutputs > 0 ? data.outputs : nullptr;
    if (!out || !out->channelBuffers32) return;
    const int32 outChannels = std::min(out->numChannels, channelCount(outputArrangement));
    AudioBusBuffers* in = data.numInputs > 0 ? data.inputs : nullptr;
    const int32 inChannels =
        in && in->channelBuffers32 ? std::min(in->numChannels, channelCount(inputArrangement)) : 0;

    auto inputAt = [&](int32 c) -> const float* {
        const float* channel = c < inChannels ? in->channelBuffers32[c] : nullptr;
        return channel ? channel + start : nullptr;
    };
    auto outputAt = [&](int32 c) -> float* {
        float* channel = c < outChannels ? out->channelBuffers32[c] : nullptr;
        return channel ? channel + start : nullptr;
    };
    // One channel through its core; no input is silence, run in place.
    auto run = [&](int32 c, const float* source, float* dest, int32 n) {
        if (!dest) return;
        if (!source) {
            std::fill(dest, dest + n, 0.0f);
            source = dest;
        }
        channels[c].process(source, dest, n, sampleRate);
    };

    if (inputArrangement == kArrangementMono) {
        // One channel, written to every output as the VST 2.4 module does.
        float* first = outputAt(0);
        run(0, inputAt(0), first, count);
        for (int32 c = 1; c < outChannels; ++c)
            if (float* dest = outputAt(c); dest && first && dest != first) std::copy(first, first + count, dest);
        return;
    }

    const float* right = inputAt(1);
    if (outChannels < 2 || !right || !outputAt(0) || !buffersOverlap(outputAt(0), right, static_cast<std::size_t>(count))) {
        for (int32 c = 0; c < outChannels; ++c) run(c, inputAt(c), outputAt(c), count);
        return;
    }
    // The left output overwrites the right input: save each piece of it first.
    float saved[kCopyFrames];
    for (int32 done = 0; done < count; done += kCopyFrames) {
        const int32 n = std::min(count - done, kCopyFrames);
        std::copy(right + done, right + done + n, saved);
        const float* left = inputAt(0);
        run(0, left ? left + done : nullptr, outputAt(0) + done, n);
        if (float* dest = outputAt(1)) run(1, saved, dest + done, n);
    }
}

}  // namespace vexobit::vst3
