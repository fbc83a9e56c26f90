/*
 * Gathers a source file's metadata through libsndfile and by reading raw chunks, then carries it
 * into a rendered file and lists what did not survive. readMetadata fills a Metadata from the open
 * SNDFILE and, for RIFF, AIFF and FLAC, from the file descriptor directly. A MetadataCarrier holds
 * that Metadata and the output format. Its begin hands tags, instrument and broadcast info to
 * libsndfile on the output's SNDFILE. Its finish later appends chunks or FLAC blocks through the
 * descriptor, reopens the file to check what libsndfile actually wrote, and fills lost, relying on
 * the flags and copies that begin recorded.
 */
#include "tools/render/metadata.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "tools/render/chunk_file.h"
#include "tools/render/flac_blocks.h"
#include "tools/render/marker_chunks.h"
#include "tools/render/positional_io.h"

namespace render {

namespace {

// Chunks larger than this are not read into memory (nor carried).
constexpr std::size_t kLargestChunk = 64u << 20;
// libsndfile takes a bext coding history well short of the 16 KiB it reads,
// with room for the line it adds.
constexpr std::size_t kLongestCodingHistory = 8192;

// Keeps the container bits of a libsndfile format and drops the subtype.
int majorOf(int format) { return format & SF_FORMAT_TYPEMASK; }

// WAV, WAVEX and RF64 share RIFF-style chunks, so all three get the same cue, LIST and iXML
// handling.
bool isRiff(int format) {
    const int major = majorOf(format);
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

// What libsndfile calls each tag, for messages.
std::string tagName(int type) {
    switch (type) {
    case SF_STR_TITLE: return "title";
    case SF_STR_COPYRIGHT: return "copyright";
    case SF_STR_SOFTWARE: return "software";
    case SF_STR_ARTIST: return "artist";
    case SF_STR_COMMENT: return "comment";
    case SF_STR_DATE: return "date";
    case SF_STR_ALBUM: return "album";
    case SF_STR_LICENSE: return "license";
    case SF_STR_TRACKNUMBER: return "track number";
    case SF_STR_GENRE: return "genre";
    default: return "tag " + std::to_string(type);
    }
}

// The tag libsndfile reads a Vorbis comment's field (in capitals) as, or 0.
int tagOfVorbisField(const std::string& field) {
    constexpr std::array<std::pair<std::string_view, int>, 10> kFields = {{
        {"TITLE", SF_STR_TITLE},     {"COPYRIGHT", SF_STR_COPYRIGHT},     {"SOFTWARE", SF_STR_SOFTWARE},
        {"ARTIST", SF_STR_ARTIST},   {"COMMENT", SF_STR_COMMENT},         {"DATE", SF_STR_DATE},
        {"ALBUM", SF_STR_ALBUM},     {"LICENSE", SF_STR_LICENSE},         {"TRACKNUMBER", SF_STR_TRACKNUMBER},
        {"GENRE", SF_STR_GENRE},
    }};
    // The match is exact, so callers pass the field upper-cased.
    for (const auto& [name, type] : kFields)
        if (name == field) return type;
    return 0;
}

std::string joinedNames(const std::vector<std::string>& names) {
    std::string text;
    // Joins with commas: {"a", "b"} gives "a, b", and no names give an empty string.
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

void readRiffChunks(int descriptor, const ChunkFile& file, Metadata& metadata) {
    // A chunk that is missing, unreadable or too large leaves its field as it was.
    if (const Chunk* cue = findChunk(file, "cue ")) {
        if (const auto data = readChunk(descriptor, *cue, kLargestChunk)) metadata.markers = readCuePoints(*data);
    }
    // Labels are read after the cue points because they name markers already in metadata.markers.
    if (const Chunk* labels = findChunk(file, "LIST", "adtl")) {
        if (const auto data = readChunk(descriptor, *labels, kLargestChunk))
            metadata.cueTexts = readCueLabels(*data, metadata.markers);
    }
    if (const Chunk* ixml = findChunk(file, "iXML")) {
        if (const auto data = readChunk(descriptor, *ixml, kLargestChunk)) metadata.ixml.assign(data->begin(), data->end());
    }
    // A smpl chunk has no gain nor key and velocity ranges; libsndfile fills
    // in a gain of 1 that an AIFF would take for 1 dB.
    if (metadata.instrument) metadata.instrument->gain = 0;
}

void readAiffChunks(int descriptor, const ChunkFile& file, Metadata& metadata) {
    // Discards any instrument libsndfile reported; only a parsed INST chunk sets one here, so with
    // no INST chunk the file has none.
    metadata.instrument.reset();
    if (const Chunk* mark = findChunk(file, "MARK")) {
        if (const auto data = readChunk(descriptor, *mark, kLargestChunk)) metadata.markers = readAiffMarkers(*data);
    }
    // The INST chunk is read after MARK because its loops refer to marker ids.
    if (const Chunk* inst = findChunk(file, "INST")) {
        if (const auto data = readChunk(descriptor, *inst, kLargestChunk))
            metadata.instrument = readAiffInstrument(*data, metadata.markers);
    }
}

// Compares pitch only; finish checks ranges and gain separately.
bool samePitch(const SF_INSTRUMENT& a, const SF_INSTRUMENT& b) {
    return a.basenote == b.basenote && a.detune == b.detune;
}

bool sameLoops(const SF_INSTRUMENT& a, const SF_INSTRUMENT& b) {
    if (a.loop_count != b.loop_count) return false;
    // Stops at 16, the size of libsndfile's loop array, whatever loop_count says.
    for (int i = 0; i < a.loop_count && i < 16; ++i)
        if (a.loops[i].mode != b.loops[i].mode || a.loops[i].start != b.loops[i].start ||
            a.loops[i].end != b.loops[i].end || a.loops[i].count != b.loops[i].count)
            return false;
    return true;
}

struct SoundCloser {
    // Lets unique_ptr close a SNDFILE when it goes out of scope.
    void operator()(SNDFILE* sound) const { sf_close(sound); }
};

}  // namespace

Metadata readMetadata(SNDFILE* sound, int descriptor, const SF_INFO& info) {
    Metadata metadata;
    // Holds one int per channel, and the map is kept only when libsndfile reports one.
    std::vector<int> map(static_cast<std::size_t>(info.channels));
    if (sf_command(sound, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) ==
        SF_TRUE)
        metadata.channelMap = map;
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type)
        if (const char* text = sf_get_string(sound, type); text && *text) metadata.texts.emplace_back(type, text);
    SF_INSTRUMENT instrument{};
    if (sf_command(sound, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE)
        metadata.instrument = instrument;
    // Filled in place and kept only when libsndfile reports broadcast info; copies of the Metadata
    // share the one object.
    auto broadcast = std::make_shared<BroadcastInfo>();
    if (sf_command(sound, SFC_GET_BROADCAST_INFO, broadcast.get(), sizeof *broadcast) == SF_TRUE)
        metadata.broadcast = std::move(broadcast);

    const int major = majorOf(info.format);
    // Only these formats are scanned for chunks; listChunks decides which layout the file really
    // has, and None skips both readers.
    if (isRiff(info.format) || major == SF_FORMAT_AIFF) {
        const ChunkFile file = listChunks(descriptor);
        if (file.format == ChunkFormat::Aiff) readAiffChunks(descriptor, file, metadata);
        else if (file.format != ChunkFormat::None) readRiffChunks(descriptor, file, metadata);
    }
    if (major == SF_FORMAT_FLAC) metadata.flac = FlacBlocks::read(descriptor);
    return metadata;
}

MetadataCarrier::MetadataCarrier(const Metadata& carried, int outputFormat)
    : metadata(carried), format(outputFormat) {}

void MetadataCarrier::begin(SNDFILE* sound) {
    if (!metadata.channelMap.empty())
        sf_command(sound, SFC_SET_CHANNEL_MAP_INFO, metadata.channelMap.data(),
                   static_cast<int>(metadata.channelMap.size() * sizeof(int)));
    for (const auto& text : metadata.texts)
        if (sf_set_string(sound, text.first, text.second.c_str()) == 0) textsGiven.push_back(text);
    // An AIFF's loops are written with its markers, after the samples.
    if (metadata.instrument && isRiff(format)) {
        // Works on a copy; instrumentAsked keeps what was actually asked, and finish compares the
        // read-back instrument with it.
        SF_INSTRUMENT instrument = *metadata.instrument;
        // A smpl chunk tunes a note only upward, by a fraction of a
        // semitone: a note tuned down is the note below tuned up.
        if (instrument.detune < 0 && instrument.basenote > 0) {
            --instrument.basenote;
            instrument.detune = static_cast<char>(instrument.detune + 100);
        }
        instrumentAsked = instrument;
        instrumentGiven = sf_command(sound, SFC_SET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE;
    }
    if (metadata.broadcast) {
        // libsndfile refuses a size that would leave no room for the coding
        // history line it adds, so the size given is what the chunk holds.
        BroadcastInfo broadcast = *metadata.broadcast;
        // Example: a 10000-byte history is cut to 8192 and historyCut is set, while a 300-byte
        // history passes unchanged.
        const std::size_t history = std::min<std::size_t>(broadcast.coding_history_size, kLongestCodingHistory);
        historyCut = history < broadcast.coding_history_size;
        broadcast.coding_history_size = static_cast<std::uint32_t>(history);
        broadcast.coding_history[history] = '\0';
        // The size passed is never below that of SF_BROADCAST_INFO, and otherwise ends one byte
        // past the history, for its NUL.
        const std::size_t size =
            std::max(sizeof(SF_BROADCAST_INFO), offsetof(BroadcastInfo, coding_history) + history + 1);
        broadcastGiven = sf_command(sound, SFC_SET_BROADCAST_INFO, &broadcast, static_cast<int>(size)) == SF_TRUE;
    }
}

// Chooses the chunks the output format takes, names the rest in loops or chunks, and appends the
// ones that fit; a non-zero result is appendChunks' failure, which finish passes on.
int MetadataCarrier::writeChunks(int descriptor, std::vector<std::string>& loops, std::vector<std::string>& chunks) {
    const int major = majorOf(format);
    std::vector<NewChunk> added;
    if (isRiff(format)) {
        if (!metadata.markers.empty()) added.push_back({"cue ", cueChunk(metadata.markers)});
        if (auto labels = cueLabelList(metadata.markers, metadata.cueTexts); !labels.empty())
            added.push_back({"LIST", std::move(labels)});
        if (!metadata.ixml.empty()) added.push_back({"iXML", {metadata.ixml.begin(), metadata.ixml.end()}});
    } else if (major == SF_FORMAT_AIFF) {
        AiffMarkerChunks aiff = aiffMarkerChunks(metadata.markers, metadata.instrument);
        // Assigned rather than appended, because aiffMarkerChunks' list is the whole account of
        // markers and loops for an AIFF.
        loops = aiff.leftOut;
        if (!aiff.mark.empty()) added.push_back({"MARK", std::move(aiff.mark)});
        if (!aiff.inst.empty()) added.push_back({"INST", std::move(aiff.inst)});
        // AIFF has no place for the non-label adtl sub-chunks or for iXML.
        if (!metadata.cueTexts.empty()) chunks.push_back("cue notes");
        if (!metadata.ixml.empty()) chunks.push_back("iXML");
    } else {
        // Other formats take no markers, loops or iXML.
        if (metadata.instrument) loops.push_back("loop points");
        if (!metadata.markers.empty()) loops.push_back("cue markers");
        if (!metadata.ixml.empty()) chunks.push_back("iXML");
    }
    if (added.empty()) return 0;
    // Lists the written file's chunks again to decide whether the new chunks fit.
    const ChunkFile file = listChunks(descriptor);
    if (roomFor(file, added)) return appendChunks(descriptor, file, added);
    // Without room nothing is appended and every intended chunk is reported; cue, MARK and INST
    // are all named cue markers.
    for (const auto& chunk : added)
        chunks.push_back(chunk.id == "iXML" ? "iXML" : chunk.id == "LIST" ? "cue labels" : "cue markers");
    // Replaces aiffMarkerChunks' finer list, since no loop made it into the file.
    if (major == SF_FORMAT_AIFF && metadata.instrument) loops = {"loop points"};
    return 0;
}

MetadataCarrier::ReadBack MetadataCarrier::readBack(int descriptor) const {
    ReadBack back;
    // Only what went through libsndfile is checked, so with nothing given the file is not
    // reopened.
    if (textsGiven.empty() && !instrumentGiven && !broadcastGiven) return back;
    PositionalStream stream{descriptor};
    SF_VIRTUAL_IO io = positionalSoundIo();
    SF_INFO info{};
    // Reopens the written file for reading through the descriptor; if libsndfile cannot open it,
    // nothing counts as read back.
    const std::unique_ptr<SNDFILE, SoundCloser> written(sf_open_virtual(&io, SFM_READ, &info, &stream));
    if (!written) return back;
    for (const auto& [type, text] : textsGiven) {
        const char* found = sf_get_string(written.get(), type);
        // libsndfile adds its own name to the software tag.
        if (found && std::string_view(found).substr(0, text.size()) == text) back.texts.push_back(type);
    }
    SF_INSTRUMENT instrument{};
    if (instrumentGiven && sf_command(written.get(), SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE)
        back.instrument = instrument;
    const auto broadcast = std::make_unique<BroadcastInfo>();
    // Broadcast info counts as kept when it reads back with the same originator, description and
    // time reference; the coding history is not compared.
    back.broadcast = broadcastGiven &&
                     sf_command(written.get(), SFC_GET_BROADCAST_INFO, broadcast.get(), sizeof *broadcast) == SF_TRUE &&
                     std::memcmp(broadcast->originator, metadata.broadcast->originator, sizeof broadcast->originator) == 0 &&
                     std::memcmp(broadcast->description, metadata.broadcast->description,
                                 sizeof broadcast->description) == 0 &&
                     broadcast->time_reference_low == metadata.broadcast->time_reference_low &&
                     broadcast->time_reference_high == metadata.broadcast->time_reference_high;
    return back;
}

// kept lists the tag types that readBack found.
std::vector<std::string> MetadataCarrier::tagsLeftOut(const std::vector<int>& kept) const {
    std::vector<std::string> tags;
    const auto isKept = [&](int type) { return std::find(kept.begin(), kept.end(), type) != kept.end(); };
    if (!metadata.flac) {
        for (const auto& text : metadata.texts)
            if (!isKept(text.first)) tags.push_back(tagName(text.first));
        return tags;
    }
    if (majorOf(format) == SF_FORMAT_FLAC) return tags;  // every comment went along with the blocks
    // Every comment libsndfile has no tag for, and every repeat of one it
    // has (it reads the first of each name, in any case).
    std::vector<std::string> seen;
    for (const auto& comment : metadata.flac->comments()) {
        // The field name is everything before the first '='; upper-casing makes "artist" and
        // "ARTIST" one name.
        std::string field = comment.substr(0, comment.find('='));
        std::transform(field.begin(), field.end(), field.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        const bool first = std::find(seen.begin(), seen.end(), field) == seen.end();
        if (first) seen.push_back(field);
        const int type = tagOfVorbisField(field);
        // The first occurrence of a known field that read back is kept and not reported.
        if (type != 0 && first && isKept(type)) continue;
        // Example: ARTIST=a, artist=b and FOO=c, with the artist tag kept, give "ARTIST after the
        // first" and "FOO", each listed once.
        const std::string name = type != 0 && !first && isKept(type) ? field + " after the first" : field;
        if (std::find(tags.begin(), tags.end(), name) == tags.end()) tags.push_back(name);
    }
    return tags;
}

int MetadataCarrier::finish(int descriptor) {
    const int major = majorOf(format);
    std::vector<std::string> loops;   // what did not arrive of the loop points and markers,
    std::vector<std::string> chunks;  // of the other chunks,
    std::vector<std::string> blocks;  // and of a FLAC's blocks
    // Chunks go first; a failure there ends finish with its code and leaves lost unchanged.
    if (const int failed = writeChunks(descriptor, loops, chunks)) return failed;
    if (metadata.flac && major == SF_FORMAT_FLAC) {
        if (const int failed = metadata.flac->writeInto(descriptor, blocks)) return failed;
    } else if (metadata.flac) {
        // For a non-FLAC output, the names otherBlocks gives are reported as not carried.
        blocks = metadata.flac->otherBlocks();
    }

    // What libsndfile was given counts as kept only once it reads it back.
    const ReadBack back = readBack(descriptor);
    if (metadata.instrument && isRiff(format)) {
        const SF_INSTRUMENT& asked = instrumentAsked;
        // "loop points" leads the list when the instrument did not read back or its loops differ
        // from those asked.
        if (!back.instrument || !sameLoops(*back.instrument, asked)) loops.insert(loops.begin(), "loop points");
        if (back.instrument && !samePitch(*back.instrument, asked)) loops.push_back("base note and detune");
        // Any key or velocity range other than 0 to 127 is reported, except that a low velocity of
        // 0 or 1 passes.
        if (asked.key_lo != 0 || asked.key_hi != 127 || asked.velocity_lo > 1 || asked.velocity_hi != 127)
            loops.push_back("key and velocity ranges");
        // Any gain other than 0 is reported.
        if (asked.gain != 0) loops.push_back("gain");
    }
    // Broadcast info that did not read back is reported whole; a cut history gets its own entry
    // only when the rest did read back.
    if (metadata.broadcast && !back.broadcast) chunks.insert(chunks.begin(), "broadcast info (bext)");
    else if (historyCut) chunks.insert(chunks.begin(), "broadcast coding history past 8 KiB");

    // Merges the three lists in order, keeping each item once, and puts the tags last.
    lost.clear();
    const std::array<const std::vector<std::string>*, 3> parts = {&loops, &chunks, &blocks};
    for (const auto* part : parts)
        for (const auto& item : *part)
            if (std::find(lost.begin(), lost.end(), item) == lost.end()) lost.push_back(item);
    if (const auto tags = tagsLeftOut(back.texts); !tags.empty()) lost.push_back("tags (" + joinedNames(tags) + ")");
    return 0;
}

}  // namespace render
