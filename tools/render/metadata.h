// What a sound file carries besides its samples and travels with a render:
// the channel map (the WAVE_FORMAT_EXTENSIBLE speaker mask), text tags, the
// sampler's loop points and cue markers.
#pragma once

#include <sndfile.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace render {

struct Metadata {
    std::vector<int> channelMap;                      // SF_CHANNEL_MAP_*, one per channel; empty: none
    std::vector<std::pair<int, std::string>> texts;  // SF_STR_* and its text
    std::optional<SF_INSTRUMENT> instrument;          // base note, gains and loops
    std::optional<SF_CUES> cues;
};

Metadata readMetadata(SNDFILE* sound, int channels);

// Writes what the open output, of `format`, takes, before its first samples. Answers what
// it could not hold ("text tags", "loop points", "cue markers"), to be told
// once; the channel map is not named: a container without one keeps the
// channel order.
std::vector<std::string> writeMetadata(SNDFILE* sound, int format, const Metadata& metadata);

}  // namespace render
