// What a sound file's container says about its length, read from the
// container's own fields: to tell a file cut short from a whole one, and a
// count the file keeps from one a reader can only estimate.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>

namespace render {

// The frames the container of the open file (read at explicit offsets,
// nothing moved) promises, for `info` as libsndfile opened it; none when it
// promises no count:
// - WAV, RF64 and W64: the data chunk's size, and AIFF: the COMM chunk's
//   frame count, as the header states them (libsndfile's own count is cut
//   down to what the file holds, and for W64 counts the chunk's padding).
//   None for a WAV's "unknown length" (0xFFFFFFFF) and for a header written
//   into a pipe (`streamed`), whose writer could not go back to fix it.
// - MP3: libsndfile's count where the file has a Xing, Info or VBRI frame
//   count; none without one, as libsndfile's count is then an estimate from
//   the file's size.
// - Every other container: libsndfile's count, which it takes from the
//   container (FLAC's STREAMINFO, an Ogg stream's last page; SF_COUNT_MAX
//   for an Ogg stream whose end is missing).
std::optional<std::int64_t> promisedFrames(int descriptor, const SF_INFO& info, bool streamed);

// Whether libsndfile's frame count is only an estimate: an MP3 with no
// Xing, Info or VBRI frame count.
bool framesEstimated(int descriptor, const SF_INFO& info);

}  // namespace render
