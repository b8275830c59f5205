// Private helpers of the track-file readers and writers: scanning text that
// was read as a line with the stream layer's own scanf engine, names from
// track files through the one outside-name check, and range checks of the
// numbers they give.
#pragma once
#include "terrain/terrain_hooks.h"

#include "core/limits.h"

#include <cmath>

struct file_stream;

namespace track_detail {

inline const terrain_hooks& hooks()
{
    return *terrain_get_hooks();
}

// A name token from a track file: null for "null"; the token itself when it
// passes check_outside_name (a texture name may carry one leading "!", the
// flag for full texture detail); null after the check's message otherwise,
// so the caller takes its default; *refused tells the two nulls apart.
const char* file_name(const char* token, bool texture, bool* refused = nullptr);

// A number a track file may give: finite and within the track's reach.
inline bool track_number_ok(float v)
{
    return std::isfinite(v) && v >= -kMaxTrackCoordinate && v <= kMaxTrackCoordinate;
}
bool track_numbers_ok(const float* v, int n);

// The name to write for a kept name: the name, or "null" for none.
inline const char* written_name(const char* name)
{
    return name ? name : "null";
}

// Opens a track file for writing; shows "Can't open '<leaf>'\n" when that
// fails.
file_stream* open_for_writing(const char* path, const char* leaf);
// Closes a written file: 1, or 0 after a message when the write failed.
int close_written(file_stream* stream, const char* leaf);

} // namespace track_detail
