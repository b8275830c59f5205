// The default track folders ("tracks/ridgeback" and the stadium track
// "tracks/foundry"), each with the height field and tile map
// written by the terrain's own save functions ("terrain.hf" with its raw
// heights, "terrain.png", the shading images, "tilemap"), the tile table
// "tileinfo", the tile pictures, the decals, the HUD's "map.png" and the
// "desc" line with the track's name.
#include "datagen.h"
#include "default_decals.h"
#include "ground_textures.h"
#include "track_files.h"
#include "track_layout.h"

#include "terrain/terrain.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_hooks.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace datagen {

namespace {


void print_message(const char* text)
{
    fprintf(stderr, "datagen: %s%s", text, text[0] && text[strlen(text) - 1] == '\n' ? "" : "\n");
}

// The grip and spray of a tile by its share of dirt (0 grass .. 1 dirt).
// Grip falls off with the speed at which the tyre slides over the ground;
// slip function 2 measures that slide without the wheel's own spin, so a
// tyre spun up at the start keeps the grip of a slow slide and hooks up
// instead of burning in place, while a tyre sliding sideways still loses
// grip with its full slip.
std::string tile_entry(const ground_tile& tile, const char* track_folder)
{
    int corners = __builtin_popcount((unsigned)tile.dirt_mask);
    float dirt = (float)corners / 4.0f;
    auto mix = [dirt](float grass, float soil) { return grass + (soil - grass) * dirt; };
    std::string name = tile.file.substr(0, tile.file.size() - 4);
    char text[2048];
    snprintf(text, sizeof text,
             "name %s\n"
             "texture @%s/%s\n"
             "friction %.3f 2\n"
             "friction %.3f 12\n"
             "friction %.3f 35\n"
             "slip_function 2\n"
             "roll_resist %.2f %.2f 1\n"
             "roll_resist %.2f %.2f 40\n"
             "roost texture=@roost.png count=%.1f dig=%.2f size=0.25 grow=3 r=%d g=%d b=%d a=255 fade_a=-255\n"
             "roost texture=@roost.png count=%.1f dig=0.5 size=0.4 grow=5 drag=0.8 r=%d g=%d b=%d a=160 "
             "fade_a=-192\n"
             "erode_depth %.2f\n"
             "erode_limit 0 1 1\n"
             "erode_limit %.2f 0.5 0.25\n"
             "addtile\n",
             name.c_str(), track_folder, tile.file.c_str(), mix(1.0f, 1.25f), mix(0.8f, 1.05f), mix(0.6f, 0.85f),
             mix(5.0f, 3.0f), mix(15.0f, 12.0f), mix(7.0f, 4.0f), mix(18.0f, 14.0f), mix(3.0f, 12.0f),
             mix(0.3f, 1.0f), (int)mix(80, 132), (int)mix(118, 100), (int)mix(52, 72), mix(1.0f, 4.0f),
             (int)mix(120, 170), (int)mix(130, 150), (int)mix(90, 120), mix(0.25f, 1.0f), mix(0.5f, 1.5f));
    return text;
}

bool make_track(const std::string& data_folder, const track_design& design)
{
    const char* track_folder = design.folder;
    const char* track_name = design.name;
    const int track_order = design.order;
    const float track_spacing = design.spacing;
    terrain_hooks hooks = {};
    hooks.show_message = print_message;
    terrain_set_hooks(&hooks);

    track_layout layout;
    if (!build_track_layout(design, &layout))
        return false;

    std::string folder = data_folder + "/" + track_folder;
    make_folders(folder);

    std::vector<ground_tile> tiles = ground_tiles();
    int tile_of_mask[16];
    std::vector<float> tile_dirt(tiles.size());
    std::string tileinfo;
    for (size_t t = 0; t < tiles.size(); ++t) {
        tile_of_mask[tiles[t].dirt_mask] = (int)t;
        tile_dirt[t] = (float)__builtin_popcount((unsigned)tiles[t].dirt_mask) / 4.0f;
        tileinfo += tile_entry(tiles[t], track_folder);
        if (!write_picture(folder + "/" + tiles[t].file, paint_ground_tile(tiles[t].dirt_mask)))
            return false;
    }
    if (!write_text(folder + "/tileinfo", tileinfo) || !write_text(folder + "/desc", std::string(track_name) + "\n"))
        return false;
    if (!write_default_decals(folder, track_folder, layout))
        return false;

    auto t = std::make_unique<terrain>();
    terrain_reset(t.get());
    float lo = layout.heights[0], hi = layout.heights[0];
    for (float h : layout.heights) {
        lo = h < lo ? h : lo;
        hi = h > hi ? h : hi;
    }
    if (!terrain_allocate(t.get(), track_order, track_spacing, lo, hi))
        return false;
    std::copy(layout.heights.begin(), layout.heights.end(), t->heights);
    terrain_finish_heights(t.get());

    // Tile cell (cx, cz) spans samples 2cx..2cx + 2 and 2cz..2cz + 2; its
    // mask says which corners are dirt.
    int cells = 1 << track_order;
    auto dirt = [&](int i, int j) { return layout.dirt[(size_t)i + (size_t)j * layout.size] != 0; };
    for (int cz = 0; cz < cells; ++cz)
        for (int cx = 0; cx < cells; ++cx) {
            int x = 2 * cx, z = 2 * cz;
            int mask = (dirt(x, z) ? 8 : 0) | (dirt(x + 2, z) ? 4 : 0) | (dirt(x, z + 2) ? 2 : 0) |
                       (dirt(x + 2, z + 2) ? 1 : 0);
            t->tile_map[(size_t)cx + ((size_t)cz << track_order)] = (uint8_t)tile_of_mask[mask];
        }

    bool ok = save_terrain_to(t.get(), folder.c_str()) && write_terrain_hf(t.get(), folder.c_str(), 1) &&
              make_track_files(folder, track_folder, layout, t.get()) && write_track_map(folder, t.get(), tile_dirt);
    printf("datagen: %s \"%s\": lap %.0f ft, gate %.0f ft wide, heights %.1f..%.1f ft\n", track_folder, track_name,
           layout.length, layout.gate_width, lo, hi);
    free_terrain(t.get());
    terrain_set_hooks(nullptr);
    return ok;
}

} // namespace

bool make_default_track(const std::string& data_folder)
{
    return make_track(data_folder, ridgeback_design()) && make_track(data_folder, stadium_design());
}

} // namespace datagen
