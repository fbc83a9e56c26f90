// Value-to-text helpers of AudioEffect. The real-valued ones go through the
// virtual float2string, so an effect that replaces it changes all four.
#include "framework/audio_effect.h"
#include "text/bounded_text.h"
#include "text/number_text.h"

void AudioEffect::dB2string(float value, char* text, VstInt32 maxLen) {
    if (!boundedtext::writable(text, maxLen)) return;
    if (value <= 0.0f) {
        boundedtext::copy(text, "-oo", maxLen);
        return;
    }
    float2string(numbertext::decibelsOf(value), text, maxLen);
}

void AudioEffect::Hz2string(float samples, char* text, VstInt32 maxLen) {
    if (!boundedtext::writable(text, maxLen)) return;
    float2string(samples == 0.0f ? 0.0f : getSampleRate() / samples, text, maxLen);
}

void AudioEffect::ms2string(float samples, char* text, VstInt32 maxLen) {
    if (!boundedtext::writable(text, maxLen)) return;
    // A zero sample rate gives an infinity ("Huge!") or, for 0 samples, NaN.
    float2string(samples * 1000.0f / getSampleRate(), text, maxLen);
}

void AudioEffect::float2string(float value, char* text, VstInt32 maxLen) { numbertext::number(value, text, maxLen); }

void AudioEffect::int2string(VstInt32 value, char* text, VstInt32 maxLen) { numbertext::integer(value, text, maxLen); }
