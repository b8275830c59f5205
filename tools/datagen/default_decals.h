// The default track's ground decals: a few tyre marks along the lap and the
// start box behind the starting gate, with their pictures.
#pragma once
#include "track_layout.h"

#include <string>

namespace datagen {

// Writes "tyre_mark.png", "start_box.png" (each with its "_tnorm" and
// "_tspec" maps) and the "decals" file into the track folder, whose name
// below the data folder is track_name (for the "@" names of the pictures).
// false after a message on standard error.
bool write_default_decals(const std::string& folder, const std::string& track_name, const track_layout& layout);

} // namespace datagen
