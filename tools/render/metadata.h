// What a sound file carries besides its samples and travels with a render:
// the channel map (the WAVE_FORMAT_EXTENSIBLE speaker mask), text tags, the
// sampler's loop points, cue markers and their labels, a WAV's broadcast
// info (bext) and iXML, and a FLAC's metadata blocks.
//
// libsndfile reads and writes part of this and answers true for some of
// what it does not write (loop points and cues in AIFF, some tags); the rest
// is read from the file's chunks or FLAC blocks here, written into the
// finished file before it takes its name, and then everything is read back:
// only what arrived counts as kept, the rest is named to the user.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace render {

// A cue point of a WAV (its label from the LIST adtl chunk) or a marker of
// an AIFF (its name from the MARK chunk).
struct Marker {
    std::uint32_t id = 0;        // the cue's or marker's identifier, unique in the file
    std::uint32_t position = 0;  // the frame it marks
    std::uint32_t order = 0;     // a WAV cue's dwPosition (its place in a play list); else `position`
    std::string name;            // empty: none
};

// A WAV's bext chunk as libsndfile holds it, the coding history up to 16 KiB.
// (A typedef, not an alias: it names the unnamed struct for linkage.)
typedef SF_BROADCAST_INFO_VAR(16384) BroadcastInfo;

// The metadata blocks of a FLAC input (see flac_blocks.h).
class FlacBlocks;

struct Metadata {
    std::vector<int> channelMap;                      // SF_CHANNEL_MAP_*, one per channel; empty: none
    std::vector<std::pair<int, std::string>> texts;  // SF_STR_* and its text
    // Base note, detune and loops (a loop's end is the frame after it). The
    // gain and key and velocity ranges only an AIFF's INST chunk holds; from
    // anywhere else they are 0, 0 to 127 and 0 to 127.
    std::optional<SF_INSTRUMENT> instrument;
    std::vector<Marker> markers;                     // in file order
    std::vector<std::uint8_t> cueTexts;              // a WAV's adtl sub-chunks other than labels (ltxt, note), whole
    std::shared_ptr<const BroadcastInfo> broadcast;  // null: none
    std::string ixml;                                // a WAV's iXML chunk; empty: none
    std::shared_ptr<const FlacBlocks> flac;          // null: not a FLAC input
};

// Reads what `sound`, open on `descriptor` (read at explicit offsets, its
// position left alone), carries.
Metadata readMetadata(SNDFILE* sound, int descriptor, const SF_INFO& info);

// Carries one input's metadata into one output of `format`.
class MetadataCarrier {
public:
    MetadataCarrier(const Metadata& metadata, int format);

    // Hands libsndfile what it writes, on the open output before its first samples.
    void begin(SNDFILE* sound);

    // Writes the rest into the finished file (libsndfile has closed it) and
    // reads everything back. Answers 0 or the errno of a failed write.
    int finish(int descriptor);

    // What the output does not hold ("loop points", "iXML", "tags (ISRC,
    // BPM)", ...), to be told once; the channel map is not named: a container
    // without one keeps the channel order. Complete after finish().
    const std::vector<std::string>& leftOut() const { return lost; }

private:
    // What libsndfile reads back of what it was given.
    struct ReadBack {
        std::vector<int> texts;  // SF_STR_* types
        std::optional<SF_INSTRUMENT> instrument;
        bool broadcast = false;
    };

    // Appends the chunks libsndfile does not write to a WAV or AIFF; names
    // what the output cannot hold in `loops` and `chunks`. 0 or an errno.
    int writeChunks(int descriptor, std::vector<std::string>& loops, std::vector<std::string>& chunks);
    ReadBack readBack(int descriptor) const;
    // The tags (or a FLAC's Vorbis comments) that did not arrive, given the
    // types read back.
    std::vector<std::string> tagsLeftOut(const std::vector<int>& kept) const;

    Metadata metadata;
    int format;
    std::vector<std::pair<int, std::string>> textsGiven;  // those libsndfile took
    SF_INSTRUMENT instrumentAsked{};  // what libsndfile was given, its tuning as a smpl chunk holds it
    bool instrumentGiven = false;
    bool broadcastGiven = false;
    bool historyCut = false;  // the bext coding history was longer than libsndfile takes
    std::vector<std::string> lost;
};

}  // namespace render
