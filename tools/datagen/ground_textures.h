// The ground tile pictures of the default track.
#pragma once
#include "datagen.h"

#include <string>
#include <vector>

namespace datagen {

struct ground_tile {
    std::string file;  // picture file name in the track folder
    int dirt_mask;     // corner mask: 0 grass, 15 dirt, else a blend
};

// The tiles in tile-number order: grass, dirt, then the blends of masks
// 1..14, named "grass-dirt-MMMM.png" so that the transition entries find
// their two parts.
std::vector<ground_tile> ground_tiles();

picture paint_ground_tile(int mask);

} // namespace datagen
