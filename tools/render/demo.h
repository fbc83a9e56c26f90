// The built-in demo: a short phrase made in code, rendered at three
// contrasting tick rates.
#pragma once

#include <array>
#include <vector>

#include "effect/core/demo_phrase.h"

namespace render {

constexpr int kDemoSampleRate = vexobit::kDemoSampleRate;
constexpr const char* kDemoDryFile = "vexobit-demo-dry.wav";

struct DemoRender {
    const char* file;
    // Value of the tick-rate parameter; the comment gives the rate Vexobit picks.
    float tickRate;
};

constexpr std::array<DemoRender, 3> kDemoRenders = {{
    {"vexobit-demo-pal-4177hz.wav", 0.0f},     // PAL $0, the slowest rate: coarse and dark
    {"vexobit-demo-pal-11234hz.wav", 0.3f},    // PAL $9, the classic drum-sample rate
    {"vexobit-demo-ntsc-33144hz.wav", 0.99f},  // NTSC $F, the default: bright, with the slew grit
}};

// The phrase itself is made next to the core, shared with the web page.
using vexobit::demoPhrase;

}  // namespace render
