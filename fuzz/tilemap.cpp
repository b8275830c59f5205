// Fuzz target: the "tilemap" bytes, read from memory into an order-6 field
// with a tile table of three tiles (made once): every cell it keeps names a
// defined tile.
#include "terrain_fuzz_folder.h"
#include "terrain/terrain_files.h"
#include "terrain/tileinfo.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    terrain_fuzz::silence();
    static terrain* field = [] {
        terrain* t = new terrain;
        terrain_reset(t);
        terrain_allocate(t, 6, 1.0f, 0.0f, 10.0f);
        read_tileinfo_text(t, "name a\naddtile\nname b\naddtile\nname c\naddtile\n");
        return t;
    }();
    if (file_stream* s = file_open_bytes(data, size, 0)) {
        if (read_tile_map(field, s)) {
            for (size_t c = 0; c < 4096; ++c)
                if (field->tile_map[c] >= field->tile_count)
                    __builtin_trap();
        }
        file_close(s);
    }
    terrain_set_hooks(nullptr);
    return 0;
}
