// The built-in demo phrase, made in code so every front end plays the same
// sound without shipping audio: vexobit-render writes it out, the web page
// starts with it.
#pragma once

#include <vector>

namespace vexobit {

constexpr int kDemoSampleRate = 44100;

// Two seconds and a half, mono, at kDemoSampleRate: a plucked arpeggio over
// a kick and a hi-hat, peaking at 0.8. Only the standard library's maths is
// used, so it builds anywhere the core does.
std::vector<float> demoPhrase();

}  // namespace vexobit
