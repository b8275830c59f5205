// The default track's object and timing files, from its layout.
#pragma once
#include "track_layout.h"

#include <string>
#include <vector>

struct terrain;

namespace datagen {

// Writes "lighting", "timing_gates", "statues", "billboards", "flaggers",
// "cameras" and the three racing-line files with the models, pictures and shapes they name into dir, the
// track folder "folder" ("tracks/ridgeback") of the data folder, over the
// finished ground t. false after a message.
bool make_track_files(const std::string& dir, const std::string& folder, const track_layout& layout,
                      const terrain* t);

// Writes "map.png" into dir from the finished ground's tile map, the HUD's
// map of the track; tile_dirt gives each tile's share of dirt (0 grass,
// 1 track). false after a message.
bool write_track_map(const std::string& dir, const terrain* t, const std::vector<float>& tile_dirt);

} // namespace datagen
