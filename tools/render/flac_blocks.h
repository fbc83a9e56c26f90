// A FLAC input's metadata blocks, carried into a FLAC result with libFLAC's
// metadata interface: libsndfile keeps only the Vorbis comments it has a
// tag for, and writes a result with STREAMINFO and those comments alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/render/metadata.h"

struct FLAC__StreamMetadata;

namespace render {

class FlacBlocks {
public:
    // The blocks of the FLAC file open as `descriptor` (read at explicit
    // offsets); null when it cannot be read as FLAC.
    static std::shared_ptr<const FlacBlocks> read(int descriptor);
    ~FlacBlocks();
    FlacBlocks(const FlacBlocks&) = delete;
    FlacBlocks& operator=(const FlacBlocks&) = delete;

    // The Vorbis comments as the file holds them, "NAME=value", in order.
    const std::vector<std::string>& comments() const { return commentList; }

    // What only a FLAC can hold: "pictures", "cue sheet", "application blocks".
    std::vector<std::string> otherBlocks() const;

    // Makes the finished FLAC file open as `descriptor` hold every Vorbis
    // comment (its own vendor string kept), picture, application block and
    // cue sheet of the input, and, when the input had a seek table, one
    // pointing at the same samples in this file's frames. A cue sheet that
    // does not end where this file's audio ends, a seek table that cannot be
    // rebuilt and blocks of types FLAC does not define are left out and
    // named in `leftOut`. Answers 0 or the errno of a failed write. Grown
    // blocks make libFLAC write the whole file anew, into an unnamed file in
    // the temporary folder that is then copied back; a failure there throws
    // a file Failure.
    int writeInto(int descriptor, std::vector<std::string>& leftOut) const;

private:
    FlacBlocks() = default;

    std::vector<std::string> commentList;
    // Clones of the input's VORBIS_COMMENT, PICTURE, APPLICATION and CUESHEET
    // blocks, in file order.
    std::vector<FLAC__StreamMetadata*> carried;
    std::vector<std::uint64_t> seekSamples;  // the input's seek points, placeholders left out
    bool hadSeekTable = false;
    bool unknownBlocks = false;
};

}  // namespace render
