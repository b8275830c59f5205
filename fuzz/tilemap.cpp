// Fuzz target: the "tilemap" bytes through the file loader, beside a valid
// order-6 "terrain.hf" with raw heights and a tile table of three tiles.
#include "terrain_fuzz_folder.h"
#include "terrain/terrain_files.h"

#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    terrain_fuzz::silence();
    static const bool fixed = [] {
        std::string hf = "6 1 0 10\n:" + std::string(2 * 129 * 129, '\x55');
        terrain_fuzz::write("terrain.hf", hf.data(), hf.size());
        std::string tiles = "name a\naddtile\nname b\naddtile\nname c\naddtile\n";
        terrain_fuzz::write("tileinfo", tiles.data(), tiles.size());
        return true;
    }();
    (void)fixed;
    terrain_fuzz::write("tilemap", data, size);
    auto t = std::make_unique<terrain>();
    terrain_reset(t.get());
    if (load_terrain_files(t.get(), terrain_fuzz::folder().c_str())) {
        for (size_t c = 0; c < 4096; ++c)
            if (t->tile_map[c] >= t->tile_count)
                __builtin_trap();
    }
    free_terrain(t.get());
    terrain_set_hooks(nullptr);
    return 0;
}
