// The plug-ins in the Vexobit bundle: URIs, names and ports, in port-index
// order. The plug-in sources index ports with the enums below and the TTL
// generator writes the plug-in descriptions from the same tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "lv2/controls.h"

namespace vexobit::lv2 {

constexpr char kStereoUri[] = "urn:vexobit:lv2:stereo";
constexpr char kMonoUri[] = "urn:vexobit:lv2:mono";

// Ports 0..2 are the controls of kControls, in the core's parameter order;
// the audio ports follow.
enum StereoPort : std::uint32_t {
    kStereoInputGain = 0,
    kStereoTickRate = 1,
    kStereoOutputGain = 2,
    kStereoInLeft = 3,
    kStereoInRight = 4,
    kStereoOutLeft = 5,
    kStereoOutRight = 6,
    kStereoPortCount = 7,
};

enum MonoPort : std::uint32_t {
    kMonoInputGain = 0,
    kMonoTickRate = 1,
    kMonoOutputGain = 2,
    kMonoIn = 3,
    kMonoOut = 4,
    kMonoPortCount = 5,
};

constexpr std::uint32_t kFirstAudioPort = DeltaModulator::kNumParameters;

enum class Channel { kMono, kLeft, kRight };

struct AudioPortSpec {
    const char* symbol;
    const char* name;
    bool input;
    Channel channel;  // left and right are members of the plug-in's stereo groups
};

struct PluginSpec {
    const char* uri;
    const char* name;
    const char* comment;
    std::span<const AudioPortSpec> audio;  // ports kFirstAudioPort onward
};

inline constexpr std::array<AudioPortSpec, 4> kStereoAudio = {{
    {"in_l", "Left in", true, Channel::kLeft},
    {"in_r", "Right in", true, Channel::kRight},
    {"out_l", "Left out", false, Channel::kLeft},
    {"out_r", "Right out", false, Channel::kRight},
}};
static_assert(kFirstAudioPort + kStereoAudio.size() == kStereoPortCount && kStereoInLeft == kFirstAudioPort);

inline constexpr std::array<AudioPortSpec, 2> kMonoAudio = {{
    {"in", "In", true, Channel::kMono},
    {"out", "Out", false, Channel::kMono},
}};
static_assert(kFirstAudioPort + kMonoAudio.size() == kMonoPortCount && kMonoIn == kFirstAudioPort);

inline constexpr std::array<PluginSpec, 2> kPlugins = {{
    {kStereoUri, "Vexobit",
     "The NES delta-modulation sample channel: each channel is measured once per tick, followed by a 7-bit "
     "counter that steps up or down by 2, and played back through a four-point interpolation. Left and right "
     "run through independent channels with shared controls.",
     kStereoAudio},
    {kMonoUri, "Vexobit Mono",
     "The NES delta-modulation sample channel, for one channel: the input is measured once per tick, followed "
     "by a 7-bit counter that steps up or down by 2, and played back through a four-point interpolation.",
     kMonoAudio},
}};

}  // namespace vexobit::lv2
