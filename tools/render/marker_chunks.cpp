/*
 * Converts cue markers, their labels and loop points between WAV and AIFF chunk bytes and the
 * Marker and SF_INSTRUMENT values the renderer carries. Each reader takes a chunk's data without
 * its eight-byte header. It stops at the first record that would run past the span and keeps the
 * records before it. WAV markers come from the cue chunk first and are then named by
 * readCueLabels, so those two must run in that order over one vector. AIFF loops refer to markers
 * by id, so readAiffInstrument needs the markers readAiffMarkers returned, and aiffMarkerChunks
 * allots ids before it encodes the loops that point at them.
 */
#include "tools/render/marker_chunks.h"

#include <algorithm>
#include <set>

#include "tools/render/chunk_file.h"

namespace render {

namespace {

// Each cue point is six little-endian 32-bit fields: id, order, the "data" chunk id, chunk start,
// block start and sample position.
constexpr std::size_t kCuePointBytes = 24;
// An INST chunk holds six single bytes (note, detune, key range, velocity range), a 16-bit gain,
// then two loops of three 16-bit fields each (mode, begin marker id, end marker id).
constexpr std::size_t kInstBytes = 20;
constexpr int kAiffNoLooping = 0;
constexpr int kAiffForward = 1;
constexpr int kAiffForwardBackward = 2;
// A marker id outside 1 to this value is replaced with a free one when writing.
constexpr std::uint32_t kHighestAiffMarkerId = 32767;
// An AIFF marker name has a one-byte length, so longer names are cut.
constexpr std::size_t kLongestAiffName = 255;

std::int8_t signedByte(std::uint8_t byte) { return static_cast<std::int8_t>(byte); }

void putText(std::vector<std::uint8_t>& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Linear search: when ids repeat, the first marker with the id wins, and null tells the caller
// that no marker has the id.
const Marker* markerWithId(const std::vector<Marker>& markers, std::uint32_t id) {
    for (const auto& marker : markers)
        if (marker.id == id) return &marker;
    return nullptr;
}

}  // namespace

std::vector<Marker> readCuePoints(std::span<const std::uint8_t> cue) {
    std::vector<Marker> markers;
    // Too short even for the count, so there are no markers.
    if (cue.size() < 4) return markers;
    const std::uint32_t count = littleEndian32(cue.data());
    // The count is trusted only as far as whole points fit: a 52-byte chunk that claims 5 points
    // yields 2, since 4 + 2 × 24 = 52.
    for (std::size_t i = 0; i < count && 4 + (i + 1) * kCuePointBytes <= cue.size(); ++i) {
        const std::uint8_t* point = cue.data() + 4 + i * kCuePointBytes;
        Marker marker;
        marker.id = littleEndian32(point);
        marker.order = littleEndian32(point + 4);
        // Reads the sample position at byte 20, skipping the chunk id and the chunk and block
        // starts.
        marker.position = littleEndian32(point + 20);
        markers.push_back(marker);
    }
    return markers;
}

std::vector<std::uint8_t> readCueLabels(std::span<const std::uint8_t> list, std::vector<Marker>& markers) {
    std::vector<std::uint8_t> others;
    std::size_t at = 4;  // past "adtl"
    // Each sub-chunk is a 4-byte id and a little-endian 4-byte size, then its data padded to an
    // even length.
    while (at + 8 <= list.size()) {
        const std::string id(list.begin() + static_cast<std::ptrdiff_t>(at),
                             list.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::size_t size = littleEndian32(list.data() + at + 4);
        // A size that runs past the list ends the walk, and the sub-chunks already read are kept;
        // with at + 8 <= size, the subtraction cannot wrap.
        if (size > list.size() - at - 8) break;
        const std::uint8_t* data = list.data() + at + 8;
        const std::size_t padded = at + 8 + size + (size & 1);
        // Only a final pad byte may be missing, so next is clamped to keep the copy inside the
        // span.
        const std::size_t next = std::min(list.size(), padded);
        if (id == "labl" && size >= 4) {
            const std::uint32_t cue = littleEndian32(data);
            const auto text = reinterpret_cast<const char*>(data + 4);
            // The text ends at its first NUL or at the sub-chunk's end, whichever comes first.
            const std::string name(text, std::find(text, text + size - 4, '\0'));
            // Every marker with that cue id takes the name. A label for an id that no marker has
            // is dropped, and a later label for the same id overrides an earlier one.
            for (auto& marker : markers)
                if (marker.id == cue) marker.name = name;
        } else {
            // Other sub-chunks are copied whole, header and pad included, so cueLabelList can
            // append them unchanged.
            others.insert(others.end(), list.begin() + static_cast<std::ptrdiff_t>(at),
                          list.begin() + static_cast<std::ptrdiff_t>(next));
            if (padded > next) others.push_back(0);  // a last sub-chunk without its pad byte
        }
        at = next;
    }
    return others;
}

// Writes the count, then one 24-byte point per marker in vector order, in the layout readCuePoints
// reads; names go into cueLabelList's labl sub-chunks instead.
std::vector<std::uint8_t> cueChunk(const std::vector<Marker>& markers) {
    std::vector<std::uint8_t> bytes;
    putLittleEndian32(bytes, static_cast<std::uint32_t>(markers.size()));
    for (const auto& marker : markers) {
        putLittleEndian32(bytes, marker.id);
        putLittleEndian32(bytes, marker.order);
        putText(bytes, "data");
        putLittleEndian32(bytes, 0);  // chunk start: the data chunk is the only one
        putLittleEndian32(bytes, 0);  // block start: uncompressed
        putLittleEndian32(bytes, marker.position);
    }
    return bytes;
}

std::vector<std::uint8_t> cueLabelList(const std::vector<Marker>& markers,
                                       const std::vector<std::uint8_t>& otherSubchunks) {
    std::vector<std::uint8_t> bytes;
    for (const auto& marker : markers) {
        if (marker.name.empty()) continue;
        putText(bytes, "labl");
        // The size counts the cue id, the name and its NUL: "Intro" gives 4 + 5 + 1 = 10.
        putLittleEndian32(bytes, static_cast<std::uint32_t>(4 + marker.name.size() + 1));
        putLittleEndian32(bytes, marker.id);
        putText(bytes, marker.name);
        bytes.push_back(0);
        // Sub-chunks start on even offsets, so an odd total means this one needs a pad byte, which
        // its size does not count.
        if (bytes.size() & 1) bytes.push_back(0);
    }
    bytes.insert(bytes.end(), otherSubchunks.begin(), otherSubchunks.end());
    // With no names and no other sub-chunks, the caller writes no LIST chunk at all.
    if (bytes.empty()) return bytes;
    std::vector<std::uint8_t> list = {'a', 'd', 't', 'l'};
    list.insert(list.end(), bytes.begin(), bytes.end());
    return list;
}

std::vector<Marker> readAiffMarkers(std::span<const std::uint8_t> mark) {
    std::vector<Marker> markers;
    // Too short for the 16-bit count, so there are no markers.
    if (mark.size() < 2) return markers;
    const std::size_t count = bigEndian16(mark.data());
    std::size_t at = 2;
    // Each record is a 16-bit id, a 32-bit big-endian position and a length-prefixed name; at + 7
    // <= size ensures the fixed part and the length byte are present.
    for (std::size_t i = 0; i < count && at + 7 <= mark.size(); ++i) {
        Marker marker;
        marker.id = bigEndian16(mark.data() + at);
        marker.position = bigEndian32(mark.data() + at + 2);
        // A MARK record has no order field, so each marker takes its position as its order.
        marker.order = marker.position;
        const std::size_t length = mark[at + 6];
        // A name that runs past the chunk ends the read, dropping this marker and every later one.
        if (at + 7 + length > mark.size()) break;
        marker.name.assign(mark.begin() + static_cast<std::ptrdiff_t>(at + 7),
                           mark.begin() + static_cast<std::ptrdiff_t>(at + 7 + length));
        markers.push_back(marker);
        // The length byte and the name are padded together to an even length: a 2-byte name takes
        // 7 + 2 + 1 = 10 bytes, and a 3-byte name takes 7 + 3 = 10.
        at += 7 + length + ((length + 1) & 1);
    }
    return markers;
}

std::optional<SF_INSTRUMENT> readAiffInstrument(std::span<const std::uint8_t> inst,
                                                const std::vector<Marker>& markers) {
    // A chunk shorter than the fixed 20-byte layout gives no instrument rather than a partial one.
    if (inst.size() < kInstBytes) return std::nullopt;
    SF_INSTRUMENT instrument{};
    instrument.basenote = signedByte(inst[0]);
    instrument.detune = signedByte(inst[1]);
    instrument.key_lo = signedByte(inst[2]);
    instrument.key_hi = signedByte(inst[3]);
    instrument.velocity_lo = signedByte(inst[4]);
    instrument.velocity_hi = signedByte(inst[5]);
    // The gain is a signed big-endian 16-bit value.
    instrument.gain = static_cast<std::int16_t>(bigEndian16(inst.data() + 6));
    // The sustain loop at byte 8, the release loop at 14. (A loop over a
    // braced list here is miscompiled by GCC 12 at -O2: the ranges and loops
    // come out empty.)
    for (std::size_t loop = 8; loop <= 14; loop += 6) {
        // Reads the mode as signed, then looks up the loop's begin and end marker ids among the
        // markers.
        const int mode = static_cast<std::int16_t>(bigEndian16(inst.data() + loop));
        const Marker* begin = markerWithId(markers, bigEndian16(inst.data() + loop + 2));
        const Marker* end = markerWithId(markers, bigEndian16(inst.data() + loop + 4));
        // Drops a loop that does not play, names a missing marker, or is empty or reversed.
        // loop_count therefore ends at 0, 1 or 2, and a release loop can land in slot 0.
        if ((mode != kAiffForward && mode != kAiffForwardBackward) || !begin || !end ||
            begin->position >= end->position)
            continue;
        auto& into = instrument.loops[instrument.loop_count++];
        into.mode = mode == kAiffForward ? SF_LOOP_FORWARD : SF_LOOP_ALTERNATING;
        into.start = begin->position;
        into.end = end->position;
        // An AIFF loop carries no play count, so none is set.
        into.count = 0;
    }
    return instrument;
}

// Works in three steps: fix each marker's id and name, add markers at loop points while encoding
// the loops, then encode MARK from the final list so that the added markers are included.
AiffMarkerChunks aiffMarkerChunks(const std::vector<Marker>& markers, const std::optional<SF_INSTRUMENT>& instrument) {
    AiffMarkerChunks chunks;
    std::vector<Marker> placed;
    // Reserves every id that is already valid first, so an id handed to a marker with a bad or
    // repeated id never clashes with a later marker that owns it.
    std::set<std::uint32_t> used;
    for (const auto& marker : markers)
        if (marker.id >= 1 && marker.id <= kHighestAiffMarkerId) used.insert(marker.id);
    std::uint32_t nextFree = 1;
    // Hands out the lowest unreserved id from nextFree upward and reserves it; nextFree only rises
    // because reserved ids stay reserved, and 0 means all 32767 are taken.
    const auto freeId = [&]() -> std::uint32_t {
        while (nextFree <= kHighestAiffMarkerId && used.count(nextFree)) ++nextFree;
        if (nextFree > kHighestAiffMarkerId) return 0;
        used.insert(nextFree);
        return nextFree;
    };
    bool tooMany = false;
    bool longNames = false;
    std::set<std::uint32_t> taken;
    for (const auto& marker : markers) {
        Marker copy = marker;
        // An out-of-range id, or the second marker to use an id, gets a fresh one: ids 0, 5, 5
        // become 1, 5, 2.
        if (copy.id < 1 || copy.id > kHighestAiffMarkerId || !taken.insert(copy.id).second) {
            copy.id = freeId();
            if (copy.id == 0) {
                tooMany = true;
                // With no id left, the marker is dropped and reported.
                continue;
            }
            taken.insert(copy.id);
        }
        if (copy.name.size() > kLongestAiffName) {
            copy.name.resize(kLongestAiffName);
            longNames = true;
        }
        placed.push_back(copy);
    }

    // The marker a loop starts or ends at: one already there, else a new one.
    const auto markerAt = [&](std::uint32_t position) -> std::uint32_t {
        for (const auto& marker : placed)
            if (marker.position == position) return marker.id;
        Marker added;
        added.id = freeId();
        added.position = position;
        // When ids run out, the loop end gets 0 and no marker is added.
        if (added.id != 0) placed.push_back(added);
        return added.id;
    };
    std::vector<std::uint8_t> loops;
    bool extraLoops = false;
    bool backwardLoops = false;
    bool playCounts = false;
    if (instrument) {
        // Both loop slots are always written, an unused one as mode 0 with ids 0, so the chunk
        // keeps its fixed 20 bytes.
        for (int i = 0; i < 2; ++i) {
            int mode = kAiffNoLooping;
            std::uint32_t begin = 0;
            std::uint32_t end = 0;
            if (i < instrument->loop_count) {
                const auto& loop = instrument->loops[i];
                if (loop.mode == SF_LOOP_FORWARD || loop.mode == SF_LOOP_ALTERNATING) {
                    begin = markerAt(loop.start);
                    end = markerAt(loop.end);
                    if (begin != 0 && end != 0) mode = loop.mode == SF_LOOP_FORWARD ? kAiffForward : kAiffForwardBackward;
                    else tooMany = true;
                    // AIFF has no play count, so any non-zero count is reported as left out.
                    if (loop.count != 0) playCounts = true;
                } else if (loop.mode == SF_LOOP_BACKWARD) {
                    // A backward loop writes an empty slot.
                    backwardLoops = true;
                }
            }
            putBigEndian16(loops, static_cast<std::uint16_t>(mode));
            putBigEndian16(loops, static_cast<std::uint16_t>(begin));
            putBigEndian16(loops, static_cast<std::uint16_t>(end));
        }
        extraLoops = instrument->loop_count > 2;
        const auto clamped = [](int value, int low, int high) {
            // Clamps the value, then stores it as a two's-complement byte, so a detune of -3 is
            // written as 0xFD.
            return static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(value, low, high)));
        };
        // An AIFF detunes by -50 to +50 cents; a smpl chunk's 97 cents up is
        // the note above, 3 cents down.
        int baseNote = instrument->basenote;
        int detune = instrument->detune;
        // A note pushed past 0 or 127 by this shift is clamped below.
        if (detune > 50) ++baseNote, detune -= 100;
        if (detune < -50) --baseNote, detune += 100;
        chunks.inst = {clamped(baseNote, 0, 127),               clamped(detune, -50, 50),
                       clamped(instrument->key_lo, 0, 127),     clamped(instrument->key_hi, 0, 127),
                       clamped(instrument->velocity_lo, 0, 127), clamped(instrument->velocity_hi, 0, 127)};
        putBigEndian16(chunks.inst, static_cast<std::uint16_t>(std::clamp(instrument->gain, -32768, 32767)));
        chunks.inst.insert(chunks.inst.end(), loops.begin(), loops.end());
    }

    // No markers means no MARK chunk, which the caller then skips.
    if (!placed.empty()) {
        putBigEndian16(chunks.mark, static_cast<std::uint16_t>(placed.size()));
        for (const auto& marker : placed) {
            putBigEndian16(chunks.mark, static_cast<std::uint16_t>(marker.id));
            putBigEndian32(chunks.mark, marker.position);
            chunks.mark.push_back(static_cast<std::uint8_t>(marker.name.size()));
            putText(chunks.mark, marker.name);
            // Pads the length byte and the name to an even length, as readAiffMarkers expects.
            if ((marker.name.size() + 1) & 1) chunks.mark.push_back(0);
        }
    }
    // Each kind of loss is reported once, however many markers or loops it affected.
    if (tooMany) chunks.leftOut.push_back("markers past the 32767th");
    if (longNames) chunks.leftOut.push_back("cue labels past their 255th byte");
    if (extraLoops) chunks.leftOut.push_back("loops past the second");
    if (backwardLoops) chunks.leftOut.push_back("backward loops");
    if (playCounts) chunks.leftOut.push_back("loop play counts");
    return chunks;
}

}  // namespace render
