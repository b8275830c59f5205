<<<<<<< HEAD
// The one settings record, with its built-in defaults.
#include "core/settings.h"

settings_record settings;
=======
// The settings record and its defaults.
#include "core/settings.h"

namespace {

constexpr settings defaults = {
    0,      // debug_level
    1,      // texture_detail: slider 9 of 10
    1,      // texture_compression
    1000,   // roost_frequency
    1.0f,   // lod_scale
    0.0f,   // lod_bias
    1,      // reflections_enabled
    50.0f,  // ground_detail
    0.0f,   // reshade_delay
    9,      // ground_texture_detail
    2,      // ground_texture_dim: 128x128
    1,      // ground_mipmaps
    0,      // practice_mode
    0,      // editor_mode
    1,      // learning_enabled
};

} // namespace

settings game_settings = defaults;

void settings_defaults(settings* s)
{
    *s = defaults;
}

int settings_first_ring_level(const settings* s)
{
    int level = 10 - s->ground_texture_detail;
    if (level < 0)
        level = 0;
    if (level > 10)
        level = 10;
    return level;
}

int settings_ground_texture_size(const settings* s)
{
    int choice = s->ground_texture_dim;
    if (choice < 0)
        choice = 0;
    if (choice > 5)
        choice = 5;
    return 32 << choice;
}
>>>>>>> terrain
