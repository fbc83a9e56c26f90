// Cue markers, their labels and loop points as the chunks that hold them:
// a WAV's "cue " chunk and LIST adtl labels, an AIFF's MARK and INST chunks.
// libsndfile 1.2.0 reads an AIFF's markers wrongly, writes neither chunk
// into an AIFF (though it answers that it did) and knows no cue labels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/render/metadata.h"

namespace render {

// A WAV's "cue " chunk's points, unnamed.
std::vector<Marker> readCuePoints(std::span<const std::uint8_t> cue);

// A LIST chunk of type adtl: names the markers its labl sub-chunks label,
// and answers its other sub-chunks (ltxt, note), whole, in file order.
std::vector<std::uint8_t> readCueLabels(std::span<const std::uint8_t> list, std::vector<Marker>& markers);

// The data of a "cue " chunk holding `markers`.
std::vector<std::uint8_t> cueChunk(const std::vector<Marker>& markers);

// The data of a LIST adtl chunk with a labl for every named marker, then
// `otherSubchunks`; empty when it would hold nothing.
std::vector<std::uint8_t> cueLabelList(const std::vector<Marker>& markers,
                                       const std::vector<std::uint8_t>& otherSubchunks);

// An AIFF's MARK chunk's markers.
std::vector<Marker> readAiffMarkers(std::span<const std::uint8_t> mark);

// An AIFF's INST chunk, its sustain and release loops (in that order) placed
// by `markers`; none when the chunk is too short.
std::optional<SF_INSTRUMENT> readAiffInstrument(std::span<const std::uint8_t> inst,
                                                const std::vector<Marker>& markers);

struct AiffMarkerChunks {
    std::vector<std::uint8_t> mark;  // empty: no MARK chunk
    std::vector<std::uint8_t> inst;  // empty: no INST chunk
    std::vector<std::string> leftOut;
};

// The MARK and INST chunks for `markers` and `instrument`. An AIFF has two
// loops, sustain and release, each between two markers (markers at the loop
// points are used, or unnamed ones added), played forward or back and forth
// for as long as the note lasts; marker ids run from 1 to 32767 and names to
// 255 bytes. What does not fit is named in leftOut.
AiffMarkerChunks aiffMarkerChunks(const std::vector<Marker>& markers, const std::optional<SF_INSTRUMENT>& instrument);

}  // namespace render
