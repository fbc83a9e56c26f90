// What a result keeps of all its input carries besides samples: a WAV's
// broadcast info, iXML, cue points and their labels and notes; an AIFF's
// markers and loops; a FLAC's every Vorbis comment, picture, application
// block and cue sheet, and a seek table that points into the result's own
// frames. What the output's container cannot hold is named in one note, and
// only that; the samples are those of a render of the bare audio.
//
// The fixtures are made here: the audio and what libsndfile writes through
// libsndfile, the rest as raw chunks (WAV, AIFF) or with libFLAC (FLAC).
#include <FLAC/metadata.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "tests/render/render_harness.h"

namespace render_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector, which the
// chunk walker then treats as too short to hold any chunk.
Bytes fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so an existing longer file leaves no stale tail behind the new bytes.
void writeBytes(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The top byte is widened to 32 bits before its shift, so a value of 0x80 or more does not go
// through a signed int; bytes 01 02 03 04 give 0x04030201.
std::uint32_t le32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | static_cast<std::uint32_t>(b[3]) << 24;
}
// Two little-endian halves, low word first, as the ds64 chunk stores its 64-bit sizes.
std::uint64_t le64(const std::uint8_t* b) { return le32(b) | static_cast<std::uint64_t>(le32(b + 4)) << 32; }
// Big-endian read for AIFF headers, again widening the top byte before it is shifted by 24; bytes
// 00 00 11 3A give 4410.
std::uint32_t be32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1] << 16 | b[2] << 8 | b[3]);
}
// Big-endian 16-bit read, used for AIFF marker counts and ids and for INST fields.
std::uint16_t be16(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] << 8 | b[1]); }

// Appends the low byte first, as RIFF fields are stored.
void putLe16(Bytes& bytes, std::uint16_t value) {
    for (int shift = 0; shift < 16; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}
// Appends four bytes, low byte first; 4800 becomes C0 12 00 00.
void putLe32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}
// High byte first, as AIFF fields are stored.
void putBe16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}
// Appends four bytes, high byte first.
void putBe32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}
// Appends the characters without a terminating NUL; callers add a NUL where the format needs one.
void putText(Bytes& bytes, const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

// ---- Chunk files (RIFF, RF64, AIFF), read and extended independently of the program.

struct RawChunk {
    // The four-character chunk id as it stands in the file, including a trailing space such as in
    // "cue ".
    std::string id;
    // The chunk's payload only: neither its 8-byte header nor the pad byte after an odd size.
    Bytes data;
};

// Only the FORM id is checked; any other file is walked as little-endian RIFF or RF64.
bool isAiff(const Bytes& file) { return file.size() >= 12 && std::memcmp(file.data(), "FORM", 4) == 0; }

// The top-level chunks; `whole` is set when the header counts exactly the
// file's bytes and the chunks fill it.
std::vector<RawChunk> chunksOf(const fs::path& path, bool* whole = nullptr) {
    // The file is read once here; every chunk returned is a copy, so later file changes do not
    // affect it.
    const Bytes file = fileBytes(path);
    std::vector<RawChunk> chunks;
    // Cleared before the early return, so a file too short for a header is never reported whole.
    if (whole) *whole = false;
    // Twelve bytes are the top header: id, size and form type.
    if (file.size() < 12) return chunks;
    const bool big = isAiff(file);
    // RF64 keeps its true sizes in a ds64 chunk, read below.
    const bool rf64 = std::memcmp(file.data(), "RF64", 4) == 0;
    // The header's size counts every byte after the id and the size field itself, so a whole file
    // has 8 bytes more than it.
    std::uint64_t counted = big ? be32(file.data() + 4) : le32(file.data() + 4);
    // Only filled once a ds64 chunk has been seen; a data chunk met before ds64 would keep this at
    // zero.
    std::uint64_t rf64Data = 0;
    // Chunks begin after the 12-byte top header.
    std::size_t at = 12;
    // The loop needs a full 8-byte chunk header; any shorter tail stops it.
    while (at + 8 <= file.size()) {
        std::uint64_t size = big ? be32(&file[at + 4]) : le32(&file[at + 4]);
        const std::string id(file.begin() + static_cast<std::ptrdiff_t>(at),
                             file.begin() + static_cast<std::ptrdiff_t>(at + 4));
        // In ds64 the 64-bit RIFF size comes first and the 64-bit data size follows it, at payload
        // offsets 0 and 8.
        if (rf64 && id == "ds64") {
            counted = le64(&file[at + 8]);
            rf64Data = le64(&file[at + 16]);
        }
        // RF64 leaves 0xFFFFFFFF in the data chunk's own size field and gives the real size in
        // ds64.
        if (rf64 && id == "data" && size == 0xFFFFFFFF) size = rf64Data;
        // A chunk that runs past the end stops the walk without being returned, so `at` falls
        // short of the file size and the file is not whole.
        if (at + 8 + size > file.size()) break;
        chunks.push_back({id, Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                    file.begin() + static_cast<std::ptrdiff_t>(at + 8 + size))});
        // An odd size is followed by a pad byte: a 131-byte iXML advances the walk by 8 + 131 + 1
        // = 140 bytes.
        at += 8 + size + (size & 1);
    }
    // Both must hold: a 1000-byte file needs its header to count 992 and the walk to end exactly
    // at byte 1000.
    if (whole) *whole = at == file.size() && counted + 8 == file.size();
    return chunks;
}

// The data of the first chunk `id` (of a LIST, the one of `listType`, type included).
std::optional<Bytes> chunkData(const std::vector<RawChunk>& chunks, const std::string& id,
                               const std::string& listType = {}) {
    // Returns the first match, and with an empty list type the first chunk of that id; two LIST
    // chunks are told apart only by the type in their first four bytes.
    for (const auto& chunk : chunks)
        if (chunk.id == id && (listType.empty() || (chunk.data.size() >= 4 &&
                                                    std::string(chunk.data.begin(), chunk.data.begin() + 4) == listType)))
            return chunk.data;
    // Absent chunks give nullopt, which the tests assert against before dereferencing.
    return std::nullopt;
}

// Appends raw chunks after whatever the file already holds, then fixes the top size so the file
// still reads as whole.
void appendChunks(const fs::path& path, const std::vector<RawChunk>& chunks) {
    Bytes file = fileBytes(path);
    // Sizes are written in the file's own byte order, big-endian for AIFF and little-endian
    // otherwise.
    const bool big = isAiff(file);
    // An odd-length file gets its missing pad byte first, so the new chunk starts on an even
    // offset where a chunk walker looks for it.
    if (file.size() & 1) file.push_back(0);
    for (const auto& chunk : chunks) {
        putText(file, chunk.id);
        // The size field counts the payload only, not the pad byte written after it.
        if (big) putBe32(file, static_cast<std::uint32_t>(chunk.data.size()));
        else putLe32(file, static_cast<std::uint32_t>(chunk.data.size()));
        file.insert(file.end(), chunk.data.begin(), chunk.data.end());
        // Pads each odd payload, keeping the next chunk on an even offset.
        if (chunk.data.size() & 1) file.push_back(0);
    }
    Bytes size;
    // The new top size counts all bytes after the first eight, matching the whole-file rule in
    // chunksOf.
    if (big) putBe32(size, static_cast<std::uint32_t>(file.size() - 8));
    else putLe32(size, static_cast<std::uint32_t>(file.size() - 8));
    // Overwrites bytes 4 to 7 in place; the id and form type stay as they were.
    std::copy(size.begin(), size.end(), file.begin() + 4);
    // The file is rewritten in full from the patched copy.
    writeBytes(path, file);
}

// ---- A field recorder's WAV: broadcast info, iXML, three labelled cue
// points (one with a region text, one with a note) and a loop.

struct CuePoint {
    // The cue point id, which the labl, ltxt and note entries refer back to.
    std::uint32_t id;
    // A frame offset into the 4800-frame take.
    std::uint32_t position;
    // The text of this cue's labl entry; after a WAV-to-AIFF render it must also be the name of
    // the matching marker.
    const char* label;
};
// Positions 480, 1200 and 4300 all lie inside kTakeFrames.
const CuePoint kTakeCues[] = {{1, 480, "Slate"}, {2, 1200, "Action"}, {3, 4300, "Cut"}};
// The take's length in frames; at 48000 Hz this is a tenth of a second.
constexpr int kTakeFrames = 4800;
// An odd length, so the chunk takes a pad byte.
const std::string kTakeIxml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BWFXML><PROJECT>Harbour</PROJECT><SCENE>12</SCENE>"
    "<TAKE>3</TAKE><NOTE>wind</NOTE></BWFXML>";
constexpr std::uint64_t kTimeReference = 5'000'000'123ull;  // past 32 bits: both halves count
// Ends in CR LF; libsndfile appends its own line on writing, so readers check this only as a
// prefix.
const char* const kCodingHistory = "A=PCM,F=48000,W=24,M=mono,T=FieldRec\r\n";

// One entry of an adtl list: its id, size, the fields before its text, the
// text with its NUL, and a pad byte to an even length.
void putTextEntry(Bytes& list, const std::string& id, const Bytes& fields, const std::string& text) {
    // The entry's size counts the fields, the text and its NUL, but not the pad: "Slate" with a
    // 4-byte cue id gives 4 + 5 + 1 = 10.
    putText(list, id);
    // Size field follows the four-character id, little-endian as in every RIFF field.
    putLe32(list, static_cast<std::uint32_t>(fields.size() + text.size() + 1));
    list.insert(list.end(), fields.begin(), fields.end());
    putText(list, text);
    list.push_back(0);
    // The list starts with the 4-byte "adtl" and each entry header is 8 bytes, so the list's
    // length has the same parity as the entry just written; "Cut" needs no pad, and "Boom mic"
    // gives 20 + 8 + 1 = 29 and takes one.
    if (list.size() & 1) list.push_back(0);
}

// Builds the payload of a LIST chunk of type adtl: a labl for each cue, a region text for cue 2
// and a note for cue 3.
Bytes takeLabels() {
    Bytes list;
    // The list type comes first in the payload; this is what chunkData matches as the list type.
    putText(list, "adtl");
    for (const auto& cue : kTakeCues) {
        Bytes fields;
        putLe32(fields, cue.id);
        putTextEntry(list, "labl", fields, cue.label);
    }
    Bytes region;
    // The cue id this region text belongs to.
    putLe32(region, 2);
    putLe32(region, 900);  // frames in the region
    // The purpose field, four characters with a trailing space.
    putText(region, "rgn ");
    for (int i = 0; i < 4; ++i) putLe16(region, 0);  // country, language, dialect, code page
    putTextEntry(list, "ltxt", region, "Boom mic");
    Bytes note;
    // The note belongs to cue 3.
    putLe32(note, 3);
    putTextEntry(list, "note", note, "Plane overhead");
    return list;
}

using WideBroadcastInfo = SF_BROADCAST_INFO_VAR(1024);

// libsndfile writes the audio, title, artist, bext, smpl and cue chunks; the adtl list and iXML
// are appended raw after it closes the file.
void writeFieldRecording(const fs::path& file, const std::vector<float>& signal) {
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    // An ASSERT in a void function returns from it at once, so a failed open never reaches the
    // writes below.
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    // Title and artist go into their own chunk, so the file may end up with more than one LIST,
    // which is why lookups name the adtl type.
    sf_set_string(out, SF_STR_TITLE, "Take 3");
    sf_set_string(out, SF_STR_ARTIST, "Sound recordist");
    // The wider variant leaves room for a coding history longer than the default struct's.
    WideBroadcastInfo bext{};
    std::strcpy(bext.description, "Scene 12 take 3");
    std::strcpy(bext.originator, "FieldRec");
    std::strcpy(bext.originator_reference, "FR0012345");
    // Date and time are fixed-width fields of exactly 10 and 8 characters, so they are copied
    // without a NUL.
    std::memcpy(bext.origination_date, "2024-05-01", 10);
    std::memcpy(bext.origination_time, "13:45:10", 8);
    // The 64-bit sample count is split into two 32-bit halves; the read-back check recombines
    // them.
    bext.time_reference_low = static_cast<std::uint32_t>(kTimeReference);
    bext.time_reference_high = static_cast<std::uint32_t>(kTimeReference >> 32);
    bext.version = 1;
    std::strcpy(bext.coding_history, kCodingHistory);
    // libsndfile takes the history's length from this field.
    bext.coding_history_size = static_cast<std::uint32_t>(std::strlen(kCodingHistory));
    // Asserted because the render test reads every bext field back.
    ASSERT_EQ(sf_command(out, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
    // A forward loop from frame 1000 to 3000; the AIFF test later finds these frames as the marker
    // positions of the sustain loop.
    SF_INSTRUMENT instrument = forwardLoopInstrument(1000, 3000);
    sf_command(out, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    SF_CUES cues{};
    for (const auto& cue : kTakeCues)
        cues.cue_points[cues.cue_count++] = dataCuePoint(static_cast<std::int32_t>(cue.id), cue.position);
    sf_command(out, SFC_SET_CUE, &cues, sizeof cues);
    // The signal's size is passed as the frame count, which holds for this mono file.
    sf_writef_float(out, signal.data(), static_cast<sf_count_t>(signal.size()));
    // The file must be closed before appendChunks reads it back from disk and rewrites its top
    // size.
    sf_close(out);
    appendChunks(file, {{"LIST", takeLabels()}, {"iXML", Bytes(kTakeIxml.begin(), kTakeIxml.end())}});
}

// ---- A sampled instrument's AIFF: five named markers, two of them the
// sustain loop's, and an INST chunk with ranges and a gain.

struct AiffMarker {
    // AIFF marker ids are 16-bit, unlike RIFF cue ids.
    std::uint16_t id;
    // A frame offset into the 4410-frame sample.
    std::uint32_t position;
    // Stored as a Pascal string: a length byte, then the text.
    std::string name;
    // Field-wise equality, so read markers can be compared to kStringsMarkers and searched with
    // std::find.
    bool operator==(const AiffMarker&) const = default;
};
// Markers 4 and 5 at frames 2600 and 4000 are the sustain loop's ends that kStringsInst names; the
// WAV render must turn them into a loop from 2600 to 4000.
const std::vector<AiffMarker> kStringsMarkers = {{1, 441, "Verse"},     {2, 1323, "Chorus"},  {3, 2205, "Bridge"},
                                                 {4, 2600, "beg loop"}, {5, 4000, "end loop"}};
// A tenth of a second at 44100 Hz; every marker position lies inside it.
constexpr int kStringsFrames = 4410;

// Writes the marker count, then for each marker its id, position and Pascal-string name.
Bytes markChunk(const std::vector<AiffMarker>& markers) {
    Bytes mark;
    putBe16(mark, static_cast<std::uint16_t>(markers.size()));
    for (const auto& marker : markers) {
        putBe16(mark, marker.id);
        putBe32(mark, marker.position);
        mark.push_back(static_cast<std::uint8_t>(marker.name.size()));
        putText(mark, marker.name);
        // The length byte and the text together are padded to an even length: "Verse" takes 1 + 5
        // = 6 bytes and no pad, "Chorus" takes 7 and one pad.
        if ((marker.name.size() + 1) & 1) mark.push_back(0);
    }
    return mark;
}

// Parses a MARK payload back into markers, in file order, so the comparison also checks that
// order.
std::vector<AiffMarker> readMark(const Bytes& mark) {
    std::vector<AiffMarker> markers;
    // Skips the 2-byte marker count.
    std::size_t at = 2;
    // Stops at the stated count or when fewer than 7 bytes remain for an id, a position and a
    // length byte, so a short chunk yields fewer markers instead of reading past it.
    for (std::size_t i = 0; i < be16(mark.data()) && at + 7 <= mark.size(); ++i) {
        // The name's length is the byte after the 2-byte id and the 4-byte position.
        const std::size_t length = mark[at + 6];
        markers.push_back({be16(&mark[at]), be32(&mark[at + 2]),
                           std::string(mark.begin() + static_cast<std::ptrdiff_t>(at + 7),
                                       mark.begin() + static_cast<std::ptrdiff_t>(at + 7 + length))});
        // Advances by the same padding rule markChunk writes: a 6-character name takes 7 + 6 + 1 =
        // 14 bytes.
        at += 7 + length + ((length + 1) & 1);
    }
    return markers;
}

// Base note 57, detune -3, keys 40 to 80, velocities 1 to 127, gain -6 dB,
// a forward sustain loop from marker 4 to 5, no release loop.
const Bytes kStringsInst = {57, 0xFD, 40, 80, 1, 127, 0xFF, 0xFA, 0, 1, 0, 4, 0, 5, 0, 0, 0, 0, 0, 0};

// libsndfile writes the audio and title; the MARK and INST chunks are appended raw once the file
// is closed.
void writeSampledStrings(const fs::path& file, const std::vector<float>& signal) {
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 44100;
    info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    sf_set_string(out, SF_STR_TITLE, "Strings C");
    sf_writef_float(out, signal.data(), static_cast<sf_count_t>(signal.size()));
    sf_close(out);
    appendChunks(file, {{"MARK", markChunk(kStringsMarkers)}, {"INST", kStringsInst}});
}

// ---- A tagged FLAC: Vorbis comments libsndfile has no tag for, a repeated
// ARTIST, a cover, an application block, a cue sheet and a seek table.

const std::vector<std::string> kSongComments = {
    "TITLE=Harbour Lights", "ARTIST=Singer",         "ARTIST=Featured Guest", "ALBUMARTIST=The Band",
    "ISRC=USRC17607839",    "BPM=120",               "ENCODER=sox 14.4.2",    "DESCRIPTION=Live take",
    "REPLAYGAIN_TRACK_GAIN=-3.20 dB",                "DATE=2021",
};
// Arbitrary bytes; the test only checks that the picture data survives byte for byte.
const Bytes kCover = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3, 4, 5, 6, 7};
// Contains a zero byte, so it is compared as bytes rather than as a string.
const Bytes kApplicationData = {'s', 'e', 't', 't', 'i', 'n', 'g', 's', 0, 42};
// Three seconds at 44100 Hz, 132300 frames; the cue sheet's lead-out sits at this offset.
constexpr std::uint64_t kSongFrames = 3 * 44100;
// Sample numbers at 0, 1 and 2 seconds; the seek-table check requires a point covering each.
const std::vector<std::uint64_t> kSeekTargets = {0, 44100, 88200};

// Lets a unique_ptr free a libFLAC chain when it goes out of scope.
struct ChainDeleter {
    void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
using Chain = std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter>;

// Every block of a FLAC file, in order.
std::vector<const FLAC__StreamMetadata*> blocksOf(FLAC__Metadata_Chain* chain) {
    // The pointers returned are owned by the chain and stay valid only while it lives, which is
    // why the tests keep each Chain alive beside its block list.
    std::vector<const FLAC__StreamMetadata*> blocks;
    FLAC__Metadata_Iterator* iterator = FLAC__metadata_iterator_new();
    FLAC__metadata_iterator_init(iterator, chain);
    // The do-while collects the block the iterator starts on, STREAMINFO, before it advances.
    do blocks.push_back(FLAC__metadata_iterator_get_block(iterator));
    while (FLAC__metadata_iterator_next(iterator));
    FLAC__metadata_iterator_delete(iterator);
    return blocks;
}

// EXPECT rather than ASSERT, so a failed read is reported and the chain is still returned.
Chain readChain(const fs::path& file) {
    Chain chain(FLAC__metadata_chain_new());
    EXPECT_TRUE(FLAC__metadata_chain_read(chain.get(), file.c_str())) << file;
    return chain;
}

// Writes the audio through libsndfile, then replaces every block after STREAMINFO with the blocks
// built here.
void writeTaggedSong(const fs::path& file, const std::vector<float>& signal) {
    writeSound(file, signal, 2, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const Chain chain = readChain(file);
    FLAC__Metadata_Iterator* iterator = FLAC__metadata_iterator_new();
    // A new iterator starts at STREAMINFO.
    FLAC__metadata_iterator_init(iterator, chain.get());
    // Past STREAMINFO, libsndfile's own comments give way to these.
    while (FLAC__metadata_iterator_next(iterator)) FLAC__metadata_iterator_delete_block(iterator, false);

    // Each insert_block_after below hands the block to the chain and moves the iterator onto it,
    // so the blocks follow STREAMINFO in the order they are built: seek table, comments, picture,
    // application, cue sheet.
    FLAC__StreamMetadata* seekTable = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
    // Points anywhere: the result's frames lie elsewhere in any case.
    FLAC__metadata_object_seektable_resize_points(seekTable, static_cast<uint32_t>(kSeekTargets.size()));
    for (std::size_t i = 0; i < kSeekTargets.size(); ++i)
        FLAC__metadata_object_seektable_set_point(seekTable, static_cast<uint32_t>(i), {kSeekTargets[i], i * 1000, 4096});
    FLAC__metadata_iterator_insert_block_after(iterator, seekTable);

    FLAC__StreamMetadata* comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    for (const auto& text : kSongComments) {
        // The entry points into the string's own buffer; the copy flag below makes libFLAC keep
        // its own copy.
        FLAC__StreamMetadata_VorbisComment_Entry entry{static_cast<FLAC__uint32>(text.size()),
                                                       reinterpret_cast<FLAC__byte*>(const_cast<char*>(text.data()))};
        // Appending keeps the order and the repeated ARTIST, which the render test compares
        // exactly.
        FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, true);
    }
    FLAC__metadata_iterator_insert_block_after(iterator, comments);

    FLAC__StreamMetadata* cover = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
    cover->data.picture.type = FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER;
    // The copy flag makes libFLAC copy the literal rather than take it over.
    FLAC__metadata_object_picture_set_mime_type(cover, const_cast<char*>("image/png"), true);
    FLAC__metadata_object_picture_set_description(cover, reinterpret_cast<FLAC__byte*>(const_cast<char*>("Front")), true);
    cover->data.picture.width = 1;
    cover->data.picture.height = 1;
    cover->data.picture.depth = 24;
    // The data is copied, so kCover keeps ownership of its bytes.
    FLAC__metadata_object_picture_set_data(cover, const_cast<FLAC__byte*>(kCover.data()),
                                           static_cast<FLAC__uint32>(kCover.size()), true);
    FLAC__metadata_iterator_insert_block_after(iterator, cover);

    FLAC__StreamMetadata* application = FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION);
    // An application id is four bytes and is copied without a NUL.
    std::memcpy(application->data.application.id, "Vxbt", 4);
    FLAC__metadata_object_application_set_data(application, const_cast<FLAC__byte*>(kApplicationData.data()),
                                               static_cast<uint32_t>(kApplicationData.size()), true);
    FLAC__metadata_iterator_insert_block_after(iterator, application);

    // Two tracks and the lead-out at the end of the audio.
    FLAC__StreamMetadata* sheet = FLAC__metadata_object_new(FLAC__METADATA_TYPE_CUESHEET);
    // Tracks 0 and 1 become tracks 1 and 2; track index 2 becomes the lead-out, numbered 255.
    for (unsigned track = 0; track < 3; ++track) {
        FLAC__metadata_object_cuesheet_insert_blank_track(sheet, track);
        auto& entry = sheet->data.cue_sheet.tracks[track];
        entry.number = static_cast<FLAC__byte>(track < 2 ? track + 1 : 255);
        // Offsets 0, 66150 (1.5 seconds at 44100 Hz) and 132300, the end of the audio.
        entry.offset = track == 0 ? 0 : track == 1 ? 66150 : kSongFrames;
        // Only the two real tracks get an index, numbered 1; the lead-out has none.
        if (track < 2) FLAC__metadata_object_cuesheet_track_insert_blank_index(sheet, track, 0);
        if (track < 2) sheet->data.cue_sheet.tracks[track].indices[0].number = 1;
    }
    // The legality check sets this to its reason on failure; it is printed only then.
    const char* violation = nullptr;
    // Checked without the CD-DA rules, which the sample offsets here are not chosen to meet.
    EXPECT_TRUE(FLAC__metadata_object_cuesheet_is_legal(sheet, false, &violation)) << violation;
    FLAC__metadata_iterator_insert_block_after(iterator, sheet);
    FLAC__metadata_iterator_delete(iterator);
    // Written with no padding and without preserving file stats; ASSERT stops the fixture if the
    // rewrite fails.
    ASSERT_TRUE(FLAC__metadata_chain_write(chain.get(), false, false));
}

// The first block of `type`; null when none.
const FLAC__StreamMetadata* blockOf(const std::vector<const FLAC__StreamMetadata*>& blocks, FLAC__MetadataType type) {
    // Linear scan; a FLAC file holding two blocks of a type yields the first.
    for (const auto* block : blocks)
        if (block->type == type) return block;
    return nullptr;
}

// Each entry is read by its stored length, so a comment need not be NUL-terminated, and order and
// repeats are kept.
std::vector<std::string> commentsOf(const FLAC__StreamMetadata_VorbisComment& comments) {
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < comments.num_comments; ++i)
        texts.emplace_back(reinterpret_cast<const char*>(comments.comments[i].entry), comments.comments[i].length);
    return texts;
}

// Where the audio frames start: past "fLaC" and every block.
std::uint64_t firstFrameOffset(const std::vector<const FLAC__StreamMetadata*>& blocks) {
    // The 4-byte "fLaC" marker, then for each block a 4-byte header plus its length: a 34-byte
    // STREAMINFO alone puts the first frame at 4 + 38 = 42.
    std::uint64_t offset = 4;
    for (const auto* block : blocks) offset += 4 + block->length;
    return offset;
}

// The result's samples against those of a render of the bare audio.
void expectSameSamples(const fs::path& result, const fs::path& bareResult) {
    // Reads both whole files; the frame counts are compared first so a length mismatch is named on
    // its own.
    const Sound kept = readSound(result);
    const Sound bare = readSound(bareResult);
    EXPECT_EQ(kept.info.frames, bare.info.frames);
    EXPECT_TRUE(sameBits(kept.samples, bare.samples)) << result;
}

// The notes of what a result left out, each without its "vexobit-render: note: ".
std::vector<std::string> leftOutNotes(const std::string& err) {
    // Each kept note is returned with this prefix removed, so expected notes are written without
    // it.
    const std::string prefix = "vexobit-render: note: ";
    std::vector<std::string> notes;
    std::size_t start = 0;
    // Only lines ended by a newline are seen; a final line without one is skipped.
    for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = err.substr(start, end - start);
        // rfind from position 0 is a prefix test; notes that lack "; left out" are not counted.
        if (line.rfind(prefix, 0) == 0 && line.find("; left out") != std::string::npos)
            notes.push_back(line.substr(prefix.size()));
    }
    return notes;
}

// ---- The tests.

TEST(Metadata, AWavKeepsItsBroadcastInfoIxmlAndLabelledCues) {
    // One output name per case, sharing a single input and one bare render.
    struct Case {
        const char* output;
        // The exact left-out note expected, or none at all.
        const char* note;  // nullptr: none
    };
    const Case cases[] = {
        {"take-out.wav", nullptr},
        // RF64 holds all of it but the loop (libsndfile writes no smpl there).
        {"take-out.rf64", "RF64 (RIFF 64) cannot hold the loop points of take.wav; left out"},
    };
    // All cases share this folder, so each output name must differ.
    const TempFolder folder;
    const std::vector<float> signal = testSignal(kTakeFrames, 41);
    writeFieldRecording(folder / "take.wav", signal);
    // The same samples with no metadata, rendered once to give the expected samples.
    writeSound(folder / "bare.wav", signal, 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    // Rendered without -o, so it goes to the default output name read back at the end of the loop.
    ASSERT_EQ(runTool({"bare.wav"}, folder.path()).exitCode, 0);
    // The input's own chunks, parsed raw, are the byte-for-byte reference.
    const std::vector<RawChunk> input = chunksOf(folder / "take.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const ToolRun run = runTool({"take.wav", "-o", c.output}, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Exactly one left-out note when one is expected and none otherwise, so an extra note also
        // fails.
        EXPECT_EQ(leftOutNotes(run.err), c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{})
            << run.err;
        bool whole = false;
        // A result whose header miscounts its appended chunks fails here even if every chunk is
        // present.
        const std::vector<RawChunk> output = chunksOf(folder / c.output, &whole);
        EXPECT_TRUE(whole) << "the header counts every chunk";
        // The cue chunk, adtl list and iXML must match the input's payloads byte for byte; iXML
        // has an odd length, so its pad byte is also tested through the whole-file check.
        for (const auto& [id, type] : std::vector<std::pair<std::string, std::string>>{
                 {"cue ", ""}, {"LIST", "adtl"}, {"iXML", ""}}) {
            SCOPED_TRACE(id + type);
            const auto kept = chunkData(output, id, type);
            ASSERT_TRUE(kept.has_value());
            EXPECT_EQ(*kept, *chunkData(input, id, type));
        }

        SF_INFO info{};
        // bext is read back through libsndfile to test each field rather than the raw bytes.
        SNDFILE* in = sf_open((folder / c.output).c_str(), SFM_READ, &info);
        ASSERT_NE(in, nullptr);
        WideBroadcastInfo bext{};
        ASSERT_EQ(sf_command(in, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
        EXPECT_STREQ(bext.description, "Scene 12 take 3");
        EXPECT_STREQ(bext.originator, "FieldRec");
        EXPECT_STREQ(bext.originator_reference, "FR0012345");
        EXPECT_EQ(std::string(bext.origination_date, 10), "2024-05-01");
        EXPECT_EQ(std::string(bext.origination_time, 8), "13:45:10");
        // Recombines the halves, so a lost high word fails against the value past 32 bits.
        EXPECT_EQ(bext.time_reference_low | static_cast<std::uint64_t>(bext.time_reference_high) << 32, kTimeReference);
        // libsndfile adds a line for the file it writes.
        EXPECT_EQ(std::string(bext.coding_history).rfind(kCodingHistory, 0), 0u) << bext.coding_history;
        EXPECT_STREQ(sf_get_string(in, SF_STR_TITLE), "Take 3");
        sf_close(in);
        // Metadata must not change the audio: the result equals the render of bare.wav.
        expectSameSamples(folder / c.output, folder / "bare-vexobit.wav");
    }
}

TEST(Metadata, AnAiffResultHoldsMarkersAndLoopsFromAiffAndWav) {
    const TempFolder folder;
    // Different seeds give the two fixtures different signals.
    writeSampledStrings(folder / "strings.aiff", testSignal(kStringsFrames, 42));
    writeFieldRecording(folder / "take.wav", testSignal(kTakeFrames, 43));

    // AIFF to AIFF: every marker, and the INST chunk as it was.
    const ToolRun aiff = runTool({"strings.aiff"}, folder.path());
    // Rendered without -o, so the result has the default AIFF name read below.
    ASSERT_EQ(aiff.exitCode, 0) << aiff.err;
    // AIFF to AIFF may leave nothing out.
    EXPECT_EQ(leftOutNotes(aiff.err), std::vector<std::string>{}) << aiff.err;
    bool whole = false;
    // The vector is reused for the WAV-to-AIFF result below.
    std::vector<RawChunk> output = chunksOf(folder / "strings-vexobit.aiff", &whole);
    EXPECT_TRUE(whole);
    ASSERT_TRUE(chunkData(output, "MARK").has_value());
    // Compares ids, positions, names and their order.
    EXPECT_EQ(readMark(*chunkData(output, "MARK")), kStringsMarkers);
    ASSERT_TRUE(chunkData(output, "INST").has_value());
    // The INST chunk must be copied unchanged.
    EXPECT_EQ(*chunkData(output, "INST"), kStringsInst);

    // WAV to AIFF: the cue labels as marker names, the loop between two
    // markers at its ends.
    const ToolRun wav = runTool({"take.wav", "-o", "take.aiff"}, folder.path());
    // The take's loop points and cue labels must arrive as AIFF markers and an INST chunk.
    ASSERT_EQ(wav.exitCode, 0) << wav.err;
    output = chunksOf(folder / "take.aiff", &whole);
    EXPECT_TRUE(whole);
    ASSERT_TRUE(chunkData(output, "MARK").has_value());
    ASSERT_TRUE(chunkData(output, "INST").has_value());
    // Cue ids, positions and labels each become one marker; extra markers for the loop are
    // allowed.
    const std::vector<AiffMarker> markers = readMark(*chunkData(output, "MARK"));
    for (const auto& cue : kTakeCues) {
        SCOPED_TRACE(cue.label);
        // Each cue must appear with the same id, position and name as its label.
        EXPECT_NE(std::find(markers.begin(), markers.end(), AiffMarker{static_cast<std::uint16_t>(cue.id), cue.position, cue.label}),
                  markers.end());
    }
    // The INST chunk is a fixed 20 bytes; the indexes below rely on that.
    const Bytes inst = *chunkData(output, "INST");
    ASSERT_EQ(inst.size(), 20u);
    // Byte 0 is the base note.
    EXPECT_EQ(inst[0], 60) << "base note";
    // Bytes 8 and 9 hold the sustain loop's play mode; 1 is forward.
    EXPECT_EQ(be16(&inst[8]), 1) << "sustain loop forward";
    // Returns -1 for an id no marker has, so a missing marker fails the comparison instead of
    // being read.
    const auto at = [&](std::uint16_t id) -> std::int64_t {
        for (const auto& marker : markers)
            if (marker.id == id) return marker.position;
        return -1;
    };
    // Bytes 10 to 13 are the sustain loop's begin and end marker ids; the markers they name must
    // sit at the take's loop frames.
    EXPECT_EQ(at(be16(&inst[10])), 1000);
    EXPECT_EQ(at(be16(&inst[12])), 3000);
    // Bytes 14 and 15 are the release loop's play mode; 0 is none.
    EXPECT_EQ(be16(&inst[14]), 0) << "no release loop";
}

// The reverse direction: AIFF markers and INST to a WAV's cue, adtl and smpl.
TEST(Metadata, AnAiffsNamedMarkersBecomeLabelledCuesInAWav) {
    const TempFolder folder;
    writeSampledStrings(folder / "strings.aiff", testSignal(kStringsFrames, 44));
    const ToolRun run = runTool({"strings.aiff", "-o", "strings.wav"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A smpl chunk has a base note and loops, but no key or velocity ranges, nor a gain.
    EXPECT_EQ(leftOutNotes(run.err),
              std::vector<std::string>{
                  "WAV (Microsoft) cannot hold the key and velocity ranges and gain of strings.aiff; left out"})
        << run.err;

    // The whole-file flag is not asked for here; only the chunks' contents are checked.
    const std::vector<RawChunk> output = chunksOf(folder / "strings.wav");
    ASSERT_TRUE(chunkData(output, "cue ").has_value());
    const Bytes cue = *chunkData(output, "cue ");
    // A cue chunk starts with its point count.
    ASSERT_EQ(le32(cue.data()), kStringsMarkers.size());
    // An absent list becomes empty, so every label search below fails rather than the test
    // throwing.
    const Bytes labels = chunkData(output, "LIST", "adtl").value_or(Bytes{});
    for (std::size_t i = 0; i < kStringsMarkers.size(); ++i) {
        SCOPED_TRACE(kStringsMarkers[i].name);
        // Each cue point is 24 bytes after the 4-byte count, id first and sample offset at byte
        // 20: the third marker's id is at 52 and its position at 72.
        EXPECT_EQ(le32(&cue[4 + 24 * i]), kStringsMarkers[i].id);
        EXPECT_EQ(le32(&cue[4 + 24 * i + 20]), kStringsMarkers[i].position);
        // Builds the expected labl entry without its NUL: id, size, cue id and name; "Verse" gives
        // a size of 4 + 5 + 1 = 10.
        Bytes label;
        putText(label, "labl");
        putLe32(label, static_cast<std::uint32_t>(4 + kStringsMarkers[i].name.size() + 1));
        putLe32(label, kStringsMarkers[i].id);
        putText(label, kStringsMarkers[i].name);
        EXPECT_NE(std::search(labels.begin(), labels.end(), label.begin(), label.end()), labels.end());
    }
    SF_INFO info{};
    SNDFILE* in = sf_open((folder / "strings.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(in, nullptr);
    SF_INSTRUMENT instrument{};
    // The smpl data is read back through libsndfile's instrument view.
    ASSERT_EQ(sf_command(in, SFC_GET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
    sf_close(in);
    // A smpl chunk tunes only upward: 3 cents below A is 97 above G sharp.
    EXPECT_EQ(instrument.basenote, 56);
    // A base note of 56 with 97 cents up stands for A, note 57, lowered by 3 cents.
    EXPECT_EQ(instrument.detune, 97);
    ASSERT_EQ(instrument.loop_count, 1);
    EXPECT_EQ(instrument.loops[0].mode, SF_LOOP_FORWARD);
    // The loop's ends are the positions of markers 4 and 5.
    EXPECT_EQ(instrument.loops[0].start, 2600u);
    EXPECT_EQ(instrument.loops[0].end, 4000u);
}

// Every FLAC block must survive both by file and through pipes, and the seek table must be rebuilt
// for the new frames.
TEST(Metadata, AFlacKeepsEveryBlockThatStaysTrueWhereverItComesFromAndGoes) {
    struct Case {
        const char* name;
        std::string script;  // "" : the program on song.flac -o out.flac
    };
    // The second case reads standard input and writes standard output, where the result cannot be
    // revisited by seeking.
    const Case cases[] = {
        {"file to file", ""},
        {"standard input to standard output", "cat song.flac | \"$TOOL\" - -o - > out.flac"},
    };
    const TempFolder folder;
    // Interleaved stereo, so this is kSongFrames frames.
    const std::vector<float> signal = testSignal(2 * kSongFrames, 45);
    writeTaggedSong(folder / "song.flac", signal);
    writeSound(folder / "bare.flac", signal, 2, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // The bare render's default name is the expected-samples file.
    ASSERT_EQ(runTool({"bare.flac"}, folder.path()).exitCode, 0);
    // Kept alive for the loop, because the input block pointers belong to it.
    const Chain inputChain = readChain(folder / "song.flac");
    const auto input = blocksOf(inputChain.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed so a result left by the previous case cannot pass this one.
        fs::remove(folder / "out.flac");
        const ToolRun run =
            c.script.empty() ? runTool({"song.flac", "-o", "out.flac"}, folder.path()) : runShell(c.script, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // FLAC to FLAC may leave nothing out.
        EXPECT_EQ(leftOutNotes(run.err), std::vector<std::string>{}) << run.err;

        const Chain chain = readChain(folder / "out.flac");
        const auto blocks = blocksOf(chain.get());
        const FLAC__StreamMetadata* commentBlock = blockOf(blocks, FLAC__METADATA_TYPE_VORBIS_COMMENT);
        ASSERT_NE(commentBlock, nullptr);
        const auto* comments = &commentBlock->data.vorbis_comment;
        // Order and the repeated ARTIST must both survive.
        EXPECT_EQ(commentsOf(*comments), kSongComments);
        const std::string vendor(reinterpret_cast<const char*>(comments->vendor_string.entry),
                                 comments->vendor_string.length);
        // The vendor string must come from libFLAC's encoder, not be copied from the input.
        EXPECT_EQ(vendor.rfind("reference libFLAC", 0), 0u) << "the encoder's name, not the input's";

        const FLAC__StreamMetadata* coverBlock = blockOf(blocks, FLAC__METADATA_TYPE_PICTURE);
        ASSERT_NE(coverBlock, nullptr);
        const auto* cover = &coverBlock->data.picture;
        EXPECT_EQ(cover->type, FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER);
        EXPECT_STREQ(cover->mime_type, "image/png");
        EXPECT_STREQ(reinterpret_cast<const char*>(cover->description), "Front");
        // The picture's data is compared byte for byte.
        EXPECT_EQ(Bytes(cover->data, cover->data + cover->data_length), kCover);

        const FLAC__StreamMetadata* applicationBlock = blockOf(blocks, FLAC__METADATA_TYPE_APPLICATION);
        ASSERT_NE(applicationBlock, nullptr);
        const auto& application = applicationBlock->data.application;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(application.id), 4), "Vxbt");
        // An application block's length counts its 4-byte id, so the data is length - 4 bytes, 10
        // here.
        EXPECT_EQ(Bytes(application.data, application.data + applicationBlock->length - 4), kApplicationData);

        const FLAC__StreamMetadata* sheetBlock = blockOf(blocks, FLAC__METADATA_TYPE_CUESHEET);
        ASSERT_NE(sheetBlock, nullptr);
        const auto* sheet = &sheetBlock->data.cue_sheet;
        // The input's cue sheet is the reference; it is known to exist because writeTaggedSong
        // inserted one.
        const auto* inputSheet = &blockOf(input, FLAC__METADATA_TYPE_CUESHEET)->data.cue_sheet;
        // Track numbers and offsets must match; the lead-out is included.
        ASSERT_EQ(sheet->num_tracks, inputSheet->num_tracks);
        for (uint32_t t = 0; t < sheet->num_tracks; ++t) {
            EXPECT_EQ(sheet->tracks[t].number, inputSheet->tracks[t].number);
            EXPECT_EQ(sheet->tracks[t].offset, inputSheet->tracks[t].offset);
        }

        // The seek table points at the result's own frames, at the same samples.
        const FLAC__StreamMetadata* tableBlock = blockOf(blocks, FLAC__METADATA_TYPE_SEEKTABLE);
        ASSERT_NE(tableBlock, nullptr);
        const auto* table = &tableBlock->data.seek_table;
        // The result's raw bytes, for checking where seek points land.
        const Bytes file = fileBytes(folder / "out.flac");
        // Seek offsets count from the first frame, so this offset is added to each.
        const std::uint64_t frames = firstFrameOffset(blocks);
        for (const std::uint64_t target : kSeekTargets) {
            SCOPED_TRACE(target);
            // Finds a point whose range of samples covers the target; a table that lacks one fails
            // the ASSERT below.
            const auto* point = std::find_if(table->points, table->points + table->num_points, [&](const auto& p) {
                return p.sample_number <= target && target < p.sample_number + p.frame_samples;
            });
            ASSERT_NE(point, table->points + table->num_points);
            // The absolute byte at which the chosen point's frame must begin.
            const std::uint64_t at = frames + point->stream_offset;
            // Both sync bytes must lie inside the file before they are read.
            ASSERT_LT(at + 1, file.size());
            EXPECT_EQ(file[at], 0xFF);
            // 0xFF then 0xF8 is the FLAC frame sync code for a fixed-blocksize stream, so a match
            // means the offset really lands on a frame header.
            EXPECT_EQ(file[at + 1], 0xF8) << "a frame starts there";
        }
        // Moving blocks must not change the samples.
        expectSameSamples(folder / "out.flac", folder / "bare-vexobit.flac");
    }
}

// Writing what libsndfile left out is part of writing the result: when it
// fails, the render fails and leaves nothing, as a full disk does.
TEST(Metadata, AFailureWhileAddingWhatLibsndfileLeftOutLeavesNothing) {
    // 200 KiB of metadata, far beyond the 4096 bytes of slack allowed below.
    const Bytes large(200 * 1024, 'x');
    struct Case {
        const char* input;
        const char* output;
        // Builds the input with the oversized metadata at the given path.
        std::function<void(const fs::path&, const std::vector<float>&)> make;
    };
    const Case cases[] = {
        {"take.wav", "out.wav",
         [&](const fs::path& file, const std::vector<float>& signal) {
             writeSound(file, signal, 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
             // A raw iXML chunk that libsndfile does not write itself, so the program must add it
             // after libsndfile.
             appendChunks(file, {{"iXML", large}});
         }},
        // The grown blocks go through a scratch file in the temporary folder,
        // which the same limit stops.
        {"song.flac", "out.flac",
         [&](const fs::path& file, const std::vector<float>& signal) {
             writeSound(file, signal, 1, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
             const Chain chain = readChain(file);
             FLAC__Metadata_Iterator* iterator = FLAC__metadata_iterator_new();
             FLAC__metadata_iterator_init(iterator, chain.get());
             FLAC__StreamMetadata* cover = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
             FLAC__metadata_object_picture_set_mime_type(cover, const_cast<char*>("image/png"), true);
             // The picture is copied into the block; `large` stays owned by the test.
             FLAC__metadata_object_picture_set_data(cover, const_cast<FLAC__byte*>(large.data()),
                                                    static_cast<FLAC__uint32>(large.size()), true);
             FLAC__metadata_iterator_insert_block_after(iterator, cover);
             FLAC__metadata_iterator_delete(iterator);
             ASSERT_TRUE(FLAC__metadata_chain_write(chain.get(), false, false));
         }},
    };
    // One signal for both the input and its bare twin, so their results differ only in metadata.
    const std::vector<float> signal = testSignal(20000, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // A fresh folder per case, so the listing below sees only this case's files.
        const TempFolder folder;
        c.make(folder / c.input, signal);
        // Room for the result libsndfile writes, not for what follows.
        const TempFolder bare;
        // The same samples without the large block, written in the matching format.
        writeSound(bare / c.input, signal, 1, 48000,
                   std::string(c.output) == "out.wav" ? SF_FORMAT_WAV | SF_FORMAT_PCM_16 : SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        // The bare render's size measures what libsndfile alone writes.
        ASSERT_EQ(runTool({c.input, "-o", c.output}, bare.path()).exitCode, 0);
        // The limit passed to runTool is the bare result's size plus 4096: a 40044-byte bare
        // result gives 44140, enough for the audio but not for 200 KiB more.
        const auto limit = static_cast<long>(fs::file_size(bare / c.output)) + 4096;

        const ToolRun run = runTool({c.input, "-o", c.output}, folder.path(), limit);
        // The render must fail and name the output it could not finish.
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.output), std::string::npos) << run.err;
        // Only the input may remain: no partial result and no scratch file.
        EXPECT_EQ(listing(folder.path()), std::vector<std::string>{c.input});
    }
}

// What a container cannot hold is named in one note, and nothing it holds is.
TEST(Metadata, WhatAContainerCannotHoldIsNamedOnce) {
    // Each case builds its own input and states the exact left-out note, if any.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* input;
        std::vector<std::string> options;
        const char* note;  // nullptr: none
    };
    // Each fixture gets its own seed; only the metadata matters here.
    const auto take = [](const fs::path& file) { writeFieldRecording(file, testSignal(kTakeFrames, 46)); };
    const auto strings = [](const fs::path& file) { writeSampledStrings(file, testSignal(kStringsFrames, 47)); };
    const auto song = [](const fs::path& file) { writeTaggedSong(file, testSignal(2 * kSongFrames, 48)); };
    // Writes plain audio, then reopens it read-write so libsndfile adds its own title, date and
    // album.
    const auto dated = [](const fs::path& file) {
        writeSound(file, testSignal(3000, 49), 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        SF_INFO info{};
        SNDFILE* sound = sf_open(file.c_str(), SFM_RDWR, &info);
        sf_set_string(sound, SF_STR_TITLE, "Sketch");
        sf_set_string(sound, SF_STR_DATE, "2024-02-29");
        sf_set_string(sound, SF_STR_ALBUM, "Demos");
        sf_close(sound);
    };
    // The note names only what the target container cannot hold, and same-format renders expect no
    // note.
    const Case cases[] = {
        {"WAV to FLAC", take, "take.wav", {"-o", "take.flac"},
         "FLAC (Free Lossless Audio Codec) cannot hold the loop points, cue markers, broadcast info (bext) and "
         "iXML of take.wav; left out"},
        {"WAV to AIFF", take, "take.wav", {"-o", "take.aiff"},
         "AIFF (Apple/SGI) cannot hold the broadcast info (bext), cue notes and iXML of take.wav; left out"},
        {"AIFF to FLAC", strings, "strings.aiff", {"-o", "strings.flac"},
         "FLAC (Free Lossless Audio Codec) cannot hold the loop points and cue markers of strings.aiff; left out"},
        {"FLAC to WAV", song, "song.flac", {"-o", "song.wav"},
         "WAV (Microsoft) cannot hold the picture, cue sheet, application blocks and tags (ARTIST after the first, "
         "ALBUMARTIST, ISRC, BPM, ENCODER, DESCRIPTION, REPLAYGAIN_TRACK_GAIN) of song.flac; left out"},
        {"FLAC to AIFF", song, "song.flac", {"-o", "song.aiff"},
         "AIFF (Apple/SGI) cannot hold the picture, cue sheet, application blocks and tags (ARTIST after the "
         "first, ALBUMARTIST, ISRC, BPM, ENCODER, DESCRIPTION, REPLAYGAIN_TRACK_GAIN, DATE) of song.flac; left out"},
        // libsndfile answers that it took the date and album, and writes neither into an AIFF.
        {"WAV tags to AIFF", dated, "sketch.wav", {"-o", "sketch.aiff"},
         "AIFF (Apple/SGI) cannot hold the tags (date, album) of sketch.wav; left out"},
        {"WAV tags to WAV", dated, "sketch.wav", {"-o", "sketch-out.wav"}, nullptr},
        {"FLAC to FLAC", song, "song.flac", {"-o", "song-out.flac"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        // Built in a fresh folder per case, so no file from another case is beside the input.
        c.make(folder / c.input);
        std::vector<std::string> args = {c.input};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Options follow the input name, so -o and its value come after it.
        const ToolRun run = runTool(args, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Exactly the expected note or none; a second note or a different wording fails.
        EXPECT_EQ(leftOutNotes(run.err), c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{})
            << run.err;
    }
}

}  // namespace
}  // namespace render_test
