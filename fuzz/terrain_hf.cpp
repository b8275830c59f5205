// Fuzz target: the "terrain.hf" header and its raw heights (or, without the
// ":", the "terrain.png" path) through the file loader, beside a valid tile
// table and an order-6 tile map.
#include "terrain_fuzz_folder.h"
#include "terrain/terrain_files.h"

#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    terrain_fuzz::silence();
    static const bool fixed = [] {
        std::string tiles = "name a\naddtile\nname b\naddtile\n";
        terrain_fuzz::write("tileinfo", tiles.data(), tiles.size());
        std::string map(4096, '\1');
        terrain_fuzz::write("tilemap", map.data(), map.size());
        return true;
    }();
    (void)fixed;
    terrain_fuzz::write("terrain.hf", data, size);
    auto t = std::make_unique<terrain>();
    terrain_reset(t.get());
    if (load_terrain_files(t.get(), terrain_fuzz::folder().c_str())) {
        // A loaded field answers queries anywhere.
        float n[3];
        (void)terrain_height_at(t.get(), 1e9f, -1e9f);
        terrain_normal_at(t.get(), 3.5f, 7.25f, n);
    }
    free_terrain(t.get());
    terrain_set_hooks(nullptr);
    return 0;
}
