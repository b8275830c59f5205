// Fuzz target: the "tilemap" bytes read from memory into an order-6 field
// (4096 cells). The first byte picks the field's tile table (none, or one to
// three tiles) and whether the rest is the map as it stands (a short map
// fails) or a pattern repeated over all 4096 cells, so that short inputs
// reach the full read and the clamping of every cell too. Every cell a read
// keeps names a defined tile (cell 0 without tiles).
#include "terrain_fuzz_folder.h"
#include "terrain/terrain_files.h"
#include "terrain/tileinfo.h"

#include <cstdint>
#include <vector>

namespace {

constexpr int kTables = 4;
constexpr size_t kCells = 4096;

terrain* field(int tiles)
{
    static terrain* made[kTables] = {};
    terrain*& t = made[tiles];
    if (!t) {
        t = new terrain;
        terrain_reset(t);
        terrain_allocate(t, 6, 1.0f, 0.0f, 10.0f);
        static const char* const tables[kTables] = {
            "",
            "name a\naddtile\n",
            "name a\naddtile\nname b\naddtile\n",
            "name a\naddtile\nname b\naddtile\nname c\naddtile\n",
        };
        if (tiles > 0)
            read_tileinfo_text(t, tables[tiles]);
    }
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    terrain_fuzz::silence();
    const int tiles = data[0] % kTables;
    const bool repeat = (data[0] >> 2) & 1;
    terrain* t = field(tiles);
    if (!t->tile_map)
        __builtin_trap();
    static std::vector<uint8_t> map(kCells);
    const uint8_t* bytes = data + 1;
    size_t length = size - 1;
    if (repeat && length > 0) {
        for (size_t c = 0; c < kCells; ++c)
            map[c] = bytes[c % length];
        bytes = map.data();
        length = kCells;
    }
    if (file_stream* s = file_open_bytes(bytes, length, 0)) {
        if (read_tile_map(t, s)) {
            const int last = t->tile_count > 0 ? t->tile_count - 1 : 0;
            if (length < kCells)
                __builtin_trap();
            for (size_t c = 0; c < kCells; ++c)
                if (t->tile_map[c] > last)
                    __builtin_trap();
        }
        file_close(s);
    }
    terrain_set_hooks(nullptr);
    return 0;
}
