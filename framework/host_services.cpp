// AudioEffectX's wrappers of the host callback: each sends one host opcode
// through callHost, which answers the fallback when there is no host.
#include "framework/audio_effect_x.h"

#include <limits>

namespace {
// The host answers pointers packed into the integer VstIntPtr; this casts such an answer back to
// the pointer type the caller expects.
template <typename T>
T* asPointer(VstIntPtr answer) {
    return reinterpret_cast<T*>(answer);
}
}  // namespace

// Arguments after the opcode follow the callback's order of index, value, pointer and float; the
// filter goes in the value slot.
void AudioEffectX::wantEvents(VstInt32 filter) { callHost(0, audioMasterWantMidi, 0, filter); }

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    return asPointer<VstTimeInfo>(callHost(0, audioMasterGetTime, 0, filter));
}

// The position goes in the value slot; the pointer-sized answer is narrowed to VstInt32, as in the
// other integer queries here.
VstInt32 AudioEffectX::tempoAt(VstInt32 position) {
    return static_cast<VstInt32>(callHost(0, audioMasterTempoAt, 0, position));
}

VstInt32 AudioEffectX::getNumAutomatableParameters() {
    return static_cast<VstInt32>(callHost(0, audioMasterGetNumAutomatableParameters));
}

VstInt32 AudioEffectX::getParameterQuantization() {
    return static_cast<VstInt32>(callHost(0, audioMasterGetParameterQuantization));
}

bool AudioEffectX::ioChanged() { return callHost(0, audioMasterIOChanged) != 0; }

bool AudioEffectX::needIdle() { return callHost(0, audioMasterNeedIdle) != 0; }

// Width travels as the index and height as the value; only a nonzero answer becomes true.
bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    return callHost(0, audioMasterSizeWindow, width, height) != 0;
}

// The host answers the rate as an integer, so an answer of 44100 is stored as 44100.0f; a zero or
// negative answer keeps the stored rate, which loadSampleRate then returns.
float AudioEffectX::updateSampleRate() {
    const VstIntPtr answer = callHost(0, audioMasterGetSampleRate);
    if (answer > 0) storeSampleRate(static_cast<float>(answer));
    return loadSampleRate();
}

// With an answer of 512 the stored size becomes 512; an answer of 0 or -1 leaves blockSize as it
// was, and that old value is returned.
VstInt32 AudioEffectX::updateBlockSize() {
    const VstIntPtr answer = callHost(0, audioMasterGetBlockSize);
    // A 64-bit answer beyond the 32-bit range would truncate to a size of 0 or less.
    if (answer > 0 && answer <= std::numeric_limits<VstInt32>::max()) blockSize = static_cast<VstInt32>(answer);
    return blockSize;
}

VstInt32 AudioEffectX::getInputLatency() { return static_cast<VstInt32>(callHost(0, audioMasterGetInputLatency)); }

VstInt32 AudioEffectX::getOutputLatency() {
    return static_cast<VstInt32>(callHost(0, audioMasterGetOutputLatency));
}

AEffect* AudioEffectX::getPreviousPlug(VstInt32 /*input*/) {
    return asPointer<AEffect>(callHost(0, audioMasterGetPreviousPlug));
}

AEffect* AudioEffectX::getNextPlug(VstInt32 /*output*/) {
    return asPointer<AEffect>(callHost(0, audioMasterGetNextPlug));
}

VstInt32 AudioEffectX::willProcessReplacing() {
    return static_cast<VstInt32>(callHost(0, audioMasterWillReplaceOrAccumulate));
}

VstInt32 AudioEffectX::getCurrentProcessLevel() {
    return static_cast<VstInt32>(callHost(0, audioMasterGetCurrentProcessLevel));
}

VstInt32 AudioEffectX::getAutomationState() {
    return static_cast<VstInt32>(callHost(0, audioMasterGetAutomationState));
}

// The new-file count goes in the index slot and the file count in the value slot, the reverse of
// this method's parameter order.
bool AudioEffectX::offlineStart(VstAudioFile* audioFiles, VstInt32 numAudioFiles, VstInt32 numNewAudioFiles) {
    return callHost(0, audioMasterOfflineStart, numNewAudioFiles, numAudioFiles, audioFiles) != 0;
}

// readSource is sent as index 1 or 0, the option as value and the task as pointer.
bool AudioEffectX::offlineRead(VstOfflineTask* offline, VstInt32 option, bool readSource) {
    return callHost(0, audioMasterOfflineRead, readSource ? 1 : 0, option, offline) != 0;
}

bool AudioEffectX::offlineWrite(VstOfflineTask* offline, VstInt32 option) {
    return callHost(0, audioMasterOfflineWrite, 0, option, offline) != 0;
}

// Any nonzero answer becomes 1, so the host's pass value is reduced to whether it was nonzero; the
// meta-pass query below does the same.
VstInt32 AudioEffectX::offlineGetCurrentPass() { return callHost(0, audioMasterOfflineGetCurrentPass) != 0 ? 1 : 0; }

VstInt32 AudioEffectX::offlineGetCurrentMetaPass() {
    return callHost(0, audioMasterOfflineGetCurrentMetaPass) != 0 ? 1 : 0;
}

// The rate can only travel in the float slot, since the integer slots would drop its fraction; the
// host's answer is ignored.
void AudioEffectX::setOutputSamplerate(float sampleRate) {
    callHost(0, audioMasterSetOutputSampleRate, 0, 0, nullptr, sampleRate);
}

VstSpeakerArrangement* AudioEffectX::getOutputSpeakerArrangement() {
    return asPointer<VstSpeakerArrangement>(callHost(0, audioMasterGetOutputSpeakerArrangement));
}

bool AudioEffectX::getHostVendorString(char* text) {
    return callHost(0, audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostProductString(char* text) {
    return callHost(0, audioMasterGetProductString, 0, 0, text) != 0;
}

VstInt32 AudioEffectX::getHostVendorVersion() {
    return static_cast<VstInt32>(callHost(0, audioMasterGetVendorVersion));
}

// Passes all four arguments straight through in callback order and returns the host's answer
// unchanged, unlike the wrappers that narrow or test it.
VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 intArg, VstIntPtr valueArg, void* ptrArg, float floatArg) {
    return callHost(0, audioMasterVendorSpecific, intArg, valueArg, ptrArg, floatArg);
}

VstInt32 AudioEffectX::canHostDo(char* text) { return callHost(0, audioMasterCanDo, 0, 0, text) != 0 ? 1 : 0; }

VstInt32 AudioEffectX::getHostLanguage() { return static_cast<VstInt32>(callHost(0, audioMasterGetLanguage)); }

// Returns the host's answer as an untyped pointer; nothing here reads or frees it.
void* AudioEffectX::openWindow(VstWindow* window) {
    return asPointer<void>(callHost(0, audioMasterOpenWindow, 0, 0, window));
}

bool AudioEffectX::closeWindow(VstWindow* window) {
    return callHost(0, audioMasterCloseWindow, 0, 0, window) != 0;
}

void* AudioEffectX::getDirectory() { return asPointer<void>(callHost(0, audioMasterGetDirectory)); }

bool AudioEffectX::updateDisplay() { return callHost(0, audioMasterUpdateDisplay) != 0; }

bool AudioEffectX::beginEdit(VstInt32 index) { return callHost(0, audioMasterBeginEdit, index) != 0; }

bool AudioEffectX::endEdit(VstInt32 index) { return callHost(0, audioMasterEndEdit, index) != 0; }

bool AudioEffectX::openFileSelector(VstFileSelect* select) {
    return select && callHost(0, audioMasterOpenFileSelector, 0, 0, select) != 0;
}

bool AudioEffectX::closeFileSelector(VstFileSelect* select) {
    return select && callHost(0, audioMasterCloseFileSelector, 0, 0, select) != 0;
}

bool AudioEffectX::getChunkFile(void* nativePath) {
    return nativePath && callHost(0, audioMasterGetChunkFile, 0, 0, nativePath) != 0;
}

VstSpeakerArrangement* AudioEffectX::getInputSpeakerArrangement() {
    return asPointer<VstSpeakerArrangement>(callHost(0, audioMasterGetInputSpeakerArrangement));
}
