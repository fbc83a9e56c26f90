/*
 * Carries the metadata blocks of an input FLAC file over into a FLAC result. read() walks the
 * input's block chain through positional I/O callbacks. It gathers the comments and the sample
 * numbers of real seek points, clones the comment, picture, application and cue-sheet blocks, and
 * notes blocks of unknown types. writeInto() opens the result's chain, keeps its STREAMINFO and
 * the vendor string of its comments, and deletes its other blocks. It inserts a seek table rebuilt
 * from a walk over the result's frames, followed by the carried blocks, each checked against the
 * result. It writes the chain in place, or through a scratch file when the size changed, and lists
 * what it could not keep.
 */
#include "tools/render/flac_blocks.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "tools/render/failure.h"
#include "tools/render/positional_io.h"
#include "tools/render/temporary_files.h"

namespace render {

namespace {

// Each libFLAC handle here is the PositionalStream that readChain or writeInto passes along.
PositionalStream& streamOf(FLAC__IOHandle handle) { return *static_cast<PositionalStream*>(handle); }

size_t ioRead(void* bytes, size_t size, size_t count, FLAC__IOHandle handle) {
    // Like fread, this answers whole items, so the byte count is divided by the item size; a size
    // of 0 answers 0 instead of dividing by zero.
    return size == 0 ? 0 : streamRead(streamOf(handle), bytes, size * count) / size;
}
size_t ioWrite(const void* bytes, size_t size, size_t count, FLAC__IOHandle handle) {
    return size == 0 ? 0 : streamWrite(streamOf(handle), bytes, size * count) / size;
}
int ioSeek(FLAC__IOHandle handle, FLAC__int64 offset, int whence) {
    // Answers −1 on failure and 0 on success, the way fseek does.
    return streamSeek(streamOf(handle), offset, whence) < 0 ? -1 : 0;
}
FLAC__int64 ioTell(FLAC__IOHandle handle) { return streamOf(handle).position; }
int ioEof(FLAC__IOHandle handle) {
    // End of file once the position reaches the descriptor's length.
    return streamOf(handle).position >= fileLength(streamOf(handle).descriptor) ? 1 : 0;
}
// Closing does nothing: the descriptor belongs to the caller.
int ioClose(FLAC__IOHandle) { return 0; }

// The callbacks in libFLAC's field order: read, write, seek, tell, eof, close.
constexpr FLAC__IOCallbacks kPositionalIo = {ioRead, ioWrite, ioSeek, ioTell, ioEof, ioClose};

struct ChainDeleter {
    void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
struct IteratorDeleter {
    void operator()(FLAC__Metadata_Iterator* iterator) const { FLAC__metadata_iterator_delete(iterator); }
};
struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};
using Chain = std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter>;
using Iterator = std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter>;

// Reads the chain of the FLAC file open as `descriptor`; null when it is none.
Chain readChain(int descriptor, PositionalStream& stream) {
    // A new stream on the descriptor, so the position and error of an earlier use do not carry
    // over.
    stream = PositionalStream{descriptor};
    Chain chain(FLAC__metadata_chain_new());
    // Null when the chain cannot be allocated, or when the data is no FLAC metadata chain.
    if (!chain || !FLAC__metadata_chain_read_with_callbacks(chain.get(), &stream, kPositionalIo)) return nullptr;
    return chain;
}

// The block types copied from the input into the result.
bool carriedType(FLAC__MetadataType type) {
    return type == FLAC__METADATA_TYPE_VORBIS_COMMENT || type == FLAC__METADATA_TYPE_PICTURE ||
           type == FLAC__METADATA_TYPE_APPLICATION || type == FLAC__METADATA_TYPE_CUESHEET;
}

// Where each frame of a finished FLAC file starts, as bytes past the first
// frame's start: libFLAC's decoder skips from frame to frame.
struct FrameWalk {
    PositionalStream stream;
};

FLAC__StreamDecoderReadStatus walkRead(const FLAC__StreamDecoder*, FLAC__byte bytes[], size_t* count, void* data) {
    auto& walk = *static_cast<FrameWalk*>(data);
    *count = streamRead(walk.stream, bytes, *count);
    // A read that delivers 0 bytes tells the decoder the stream has ended.
    return *count == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}
FLAC__StreamDecoderSeekStatus walkSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data) {
    return streamSeek(static_cast<FrameWalk*>(data)->stream, static_cast<std::int64_t>(offset), SEEK_SET) < 0
               ? FLAC__STREAM_DECODER_SEEK_STATUS_ERROR
               : FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}
FLAC__StreamDecoderTellStatus walkTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data) {
    *offset = static_cast<FLAC__uint64>(static_cast<FrameWalk*>(data)->stream.position);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}
FLAC__StreamDecoderLengthStatus walkLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* data) {
    const std::int64_t bytes = fileLength(static_cast<FrameWalk*>(data)->stream.descriptor);
    // A length that cannot be found is a length error, which makes the walk fail.
    if (bytes < 0) return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
    *length = static_cast<FLAC__uint64>(bytes);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}
FLAC__bool walkEof(const FLAC__StreamDecoder*, void* data) {
    const auto& stream = static_cast<FrameWalk*>(data)->stream;
    return stream.position >= fileLength(stream.descriptor);
}
FLAC__StreamDecoderWriteStatus walkWrite(const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[],
                                         void*) {
    // Frames are only skipped, so any samples that arrive are dropped.
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
void walkMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*) {}
// Decoder errors are not collected; a broken walk shows instead as a failed call or a position
// that does not move forward.
void walkError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

// The byte offsets of the frames, in order; empty when the file cannot be walked.
std::vector<std::uint64_t> frameOffsets(int descriptor) {
    FrameWalk walk{PositionalStream{descriptor}};
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
    if (!decoder ||
        FLAC__stream_decoder_init_stream(decoder.get(), walkRead, walkSeek, walkTell, walkLength, walkEof, walkWrite,
                                         walkMetadata, walkError, &walk) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()))
        return {};
    // The decode position after the metadata is where the first frame starts.
    FLAC__uint64 first = 0;
    if (!FLAC__stream_decoder_get_decode_position(decoder.get(), &first)) return {};
    std::vector<std::uint64_t> offsets;
    for (FLAC__uint64 at = first;;) {
        if (!FLAC__stream_decoder_skip_single_frame(decoder.get())) return {};
        // Ends once a skip reaches the end of the stream; only frames past which the position
        // moved were recorded.
        if (FLAC__stream_decoder_get_state(decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
        FLAC__uint64 next = 0;
        // A position that did not move forward gives up with an empty list instead of looping
        // forever.
        if (!FLAC__stream_decoder_get_decode_position(decoder.get(), &next) || next <= at) return {};
        // Offsets are counted from the first frame's start, as FLAC seek points require: a frame
        // at byte 12500 with the first at 8342 is recorded as 4158.
        offsets.push_back(at - first);
        at = next;
    }
    FLAC__stream_decoder_finish(decoder.get());
    return offsets;
}

// A seek table with a point at the frame holding each of `samples`, for a
// file of fixed-size frames; null when it cannot be made.
FLAC__StreamMetadata* seekTableFor(int descriptor, const FLAC__StreamMetadata_StreamInfo& info,
                                   const std::vector<std::uint64_t>& samples) {
    const std::uint64_t frameSamples = info.max_blocksize;
    // Only fixed-size frames let a sample number map straight to a frame index, and a total of 0
    // leaves nothing to map.
    if (info.min_blocksize != info.max_blocksize || frameSamples == 0 || info.total_samples == 0) return nullptr;
    const std::vector<std::uint64_t> offsets = frameOffsets(descriptor);
    // The walk must find exactly the ceiling of total ÷ frame size frames: 100000 samples in
    // 4096-sample frames make 25.
    if (offsets.size() != (info.total_samples + frameSamples - 1) / frameSamples) return nullptr;
    std::vector<std::uint64_t> frames;
    for (const std::uint64_t sample : samples)
        if (sample < info.total_samples) frames.push_back(sample / frameSamples);
    std::sort(frames.begin(), frames.end());
    // Points that fall in the same frame become one, in ascending order.
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    FLAC__StreamMetadata* table = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
    if (!table || !FLAC__metadata_object_seektable_resize_points(table, static_cast<uint32_t>(frames.size()))) {
        if (table) FLAC__metadata_object_delete(table);
        return nullptr;
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Each point sits at the first sample of its frame: frame 2 gives sample 8192.
        const std::uint64_t sample = frames[i] * frameSamples;
        FLAC__StreamMetadata_SeekPoint point{};
        point.sample_number = sample;
        point.stream_offset = offsets[frames[i]];
        // The last frame may be short: with 100000 samples, frame 24 starts at 98304 and holds
        // 1696.
        point.frame_samples = static_cast<uint32_t>(std::min(frameSamples, info.total_samples - sample));
        FLAC__metadata_object_seektable_set_point(table, static_cast<uint32_t>(i), point);
    }
    // A table libFLAC finds not legal is deleted and counts as one that cannot be made.
    if (!FLAC__metadata_object_seektable_is_legal(table)) {
        FLAC__metadata_object_delete(table);
        return nullptr;
    }
    return table;
}

// Copies all of `from` over `to` and cuts `to` to its length; 0 or an errno.
int copyOver(int from, int to) {
    std::array<std::uint8_t, 1 << 16> buffer{};
    const std::int64_t length = fileLength(from);
    if (length < 0) return EIO;
    for (std::int64_t at = 0; at < length;) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(length - at, buffer.size()));
        if (!readAt(from, at, {buffer.data(), count})) return EIO;
        if (const int failed = writeAt(to, at, {buffer.data(), count})) return failed;
        at += static_cast<std::int64_t>(count);
    }
    // The truncation drops whatever `to` held past the copied length.
    return ::ftruncate(to, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

}  // namespace

std::shared_ptr<const FlacBlocks> FlacBlocks::read(int descriptor) {
    PositionalStream stream;
    const Chain chain = readChain(descriptor, stream);
    // Null when the descriptor holds no readable FLAC chain.
    if (!chain) return nullptr;
    std::shared_ptr<FlacBlocks> blocks(new FlacBlocks);
    const Iterator iterator(FLAC__metadata_iterator_new());
    if (!iterator) return nullptr;
    FLAC__metadata_iterator_init(iterator.get(), chain.get());
    do {
        const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(iterator.get());
        if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            const auto& comments = block->data.vorbis_comment;
            // Each comment is copied using its stored length.
            for (uint32_t i = 0; i < comments.num_comments; ++i)
                blocks->commentList.emplace_back(reinterpret_cast<const char*>(comments.comments[i].entry),
                                                 comments.comments[i].length);
        } else if (block->type == FLAC__METADATA_TYPE_SEEKTABLE) {
            blocks->hadSeekTable = true;
            const auto& table = block->data.seek_table;
            for (uint32_t i = 0; i < table.num_points; ++i)
                if (table.points[i].sample_number != FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER)
                    blocks->seekSamples.push_back(table.points[i].sample_number);
        } else if (block->type >= FLAC__METADATA_TYPE_UNDEFINED) {
            blocks->unknownBlocks = true;
        }
        if (carriedType(block->type)) {
            FLAC__StreamMetadata* copy = FLAC__metadata_object_clone(block);
            // If a clone fails, `blocks` is destroyed, and its destructor deletes the clones made
            // so far.
            if (!copy) return nullptr;
            blocks->carried.push_back(copy);
        }
    } while (FLAC__metadata_iterator_next(iterator.get()));
    return blocks;
}

FlacBlocks::~FlacBlocks() {
    // The carried clones belong to this object and are deleted with it.
    for (FLAC__StreamMetadata* block : carried) FLAC__metadata_object_delete(block);
}

// Names the carried kinds other than comments for a message; the seek table is not named.
std::vector<std::string> FlacBlocks::otherBlocks() const {
    std::vector<std::string> kinds;
    const auto count = [&](FLAC__MetadataType type) {
        return std::count_if(carried.begin(), carried.end(), [&](const auto* block) { return block->type == type; });
    };
    if (const auto pictures = count(FLAC__METADATA_TYPE_PICTURE)) kinds.push_back(pictures == 1 ? "picture" : "pictures");
    if (count(FLAC__METADATA_TYPE_CUESHEET) > 0) kinds.push_back("cue sheet");
    if (count(FLAC__METADATA_TYPE_APPLICATION) > 0) kinds.push_back("application blocks");
    if (unknownBlocks) kinds.push_back("blocks of unknown types");
    return kinds;
}

// Answers 0 or an errno. Kinds that could not be kept in the result are added to `leftOut`.
int FlacBlocks::writeInto(int descriptor, std::vector<std::string>& leftOut) const {
    PositionalStream stream;
    const Chain chain = readChain(descriptor, stream);
    const Iterator iterator(FLAC__metadata_iterator_new());
    if (!chain || !iterator) return EIO;

    // The result's own blocks: its STREAMINFO stays, its comments give way
    // to the input's but lend them their vendor string (the encoder's).
    FLAC__metadata_iterator_init(iterator.get(), chain.get());
    FLAC__StreamMetadata_StreamInfo info{};
    std::string vendor;
    // Steps over STREAMINFO and deletes every other block. Deleting moves the iterator back to the
    // previous block, so `next` then reaches the block that followed the deleted one.
    for (bool more = true; more;) {
        FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(iterator.get());
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
            info = block->data.stream_info;
            more = FLAC__metadata_iterator_next(iterator.get());
            continue;
        }
        if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
            vendor.assign(reinterpret_cast<const char*>(block->data.vorbis_comment.vendor_string.entry),
                          block->data.vorbis_comment.vendor_string.length);
        // False means the block goes away outright instead of turning into padding.
        if (!FLAC__metadata_iterator_delete_block(iterator.get(), false)) return EIO;
        more = FLAC__metadata_iterator_next(iterator.get());
    }

    // The chain takes over each block inserted; the iterator stays on the
    // last one, so they follow STREAMINFO in this order.
    const auto insert = [&](FLAC__StreamMetadata* block) {
        if (block && FLAC__metadata_iterator_insert_block_after(iterator.get(), block)) return true;
        // A block the chain did not take is deleted here, so nothing leaks.
        if (block) FLAC__metadata_object_delete(block);
        return false;
    };
    // A table of placeholders only says where points may go later: nothing to keep.
    if (hadSeekTable && !seekSamples.empty()) {
        FLAC__StreamMetadata* table = seekTableFor(descriptor, info, seekSamples);
        // A table that cannot be rebuilt, because of variable frames, an unknown total or a failed
        // walk, is named as left out.
        if (!table) leftOut.push_back("seek table");
        else if (!insert(table)) return ENOMEM;
    }
    for (const FLAC__StreamMetadata* block : carried) {
        if (block->type == FLAC__METADATA_TYPE_CUESHEET) {
            const auto& sheet = block->data.cue_sheet;
            // The lead-out track is the last, at the end of the audio.
            if (sheet.num_tracks == 0 || sheet.tracks[sheet.num_tracks - 1].offset != info.total_samples) {
                leftOut.push_back("cue sheet");
                continue;
            }
        }
        FLAC__StreamMetadata* copy = FLAC__metadata_object_clone(block);
        if (copy && copy->type == FLAC__METADATA_TYPE_VORBIS_COMMENT && !vendor.empty()) {
            FLAC__StreamMetadata_VorbisComment_Entry entry{
                static_cast<FLAC__uint32>(vendor.size()),
                reinterpret_cast<FLAC__byte*>(vendor.data())};
            // With `true`, libFLAC copies the vendor bytes into the clone, so the local string
            // need not outlive it.
            if (!FLAC__metadata_object_vorbiscomment_set_vendor_string(copy, entry, true)) {
                FLAC__metadata_object_delete(copy);
                return ENOMEM;
            }
        }
        // A failed clone is null, so insert answers false and the write stops with ENOMEM.
        if (!insert(copy)) return ENOMEM;
    }
    if (unknownBlocks) leftOut.push_back("blocks of unknown types");

    // A fresh stream on the result for writing, since the read used the old one.
    stream = PositionalStream{descriptor};
    if (!FLAC__metadata_chain_check_if_tempfile_needed(chain.get(), false)) {
        // The chain is written in place; a stream error, when one was recorded, is answered
        // instead of EIO.
        if (FLAC__metadata_chain_write_with_callbacks(chain.get(), false, &stream, kPositionalIo)) return 0;
        return stream.error != 0 ? stream.error : EIO;
    }
    // The blocks grew: libFLAC writes the whole file anew, which then
    // replaces the result's contents.
    const int scratch = createUnnamedFile();
    PositionalStream rewritten{scratch};
    const bool written = FLAC__metadata_chain_write_with_callbacks_and_tempfile(chain.get(), false, &stream,
                                                                                kPositionalIo, &rewritten, kPositionalIo);
    // The rewritten file is copied over the result only when libFLAC wrote it in full.
    const int failed = written ? copyOver(scratch, descriptor) : 0;
    ::close(scratch);
    if (!written) {
        // A failure with no error on the scratch file comes from libFLAC itself, so it answers
        // EIO. An error on the scratch file throws, pointing to the temporary folder.
        if (rewritten.error == 0) return EIO;
        throw fileError("rewriting its FLAC blocks through a temporary file failed (" +
                        std::error_code(rewritten.error, std::generic_category()).message() +
                        "); set TMPDIR to a folder with room");
    }
    return failed;
}

}  // namespace render
