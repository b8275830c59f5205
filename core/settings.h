// The settings of the race code that the libraries below it read: one record,
// filled by the program from its defaults, "@config" and the command line.
// The libraries only read it.
#pragma once

struct settings {
    int debug_level;            // 0, 1 with --debug, 2 with --super-debug
    int texture_detail;         // top mip levels a texture loses, 0..10
    int texture_compression;    // 0 no, 1 yes, 2 always
    int roost_frequency;        // roost emissions per wheel and tic * 100, 0..1000
    float lod_scale;            // models' level-of-detail scale
    float lod_bias;             // and bias
    int reflections_enabled;
    float ground_detail;        // "ground_detail": the ground's level-of-detail measure
    float reshade_delay;        // "reshade_delay": 2^d - 1 frames between ground refreshes
    int ground_texture_detail;  // "ground_texture_detail", 0..10
    int ground_texture_dim;     // "ground_texture_dim" choice, 0 = 32x32 .. 5 = 1024x1024
    int ground_mipmaps;         // "ground_mipmaps"
    int practice_mode;
    int editor_mode;
    int learning_enabled;
};

// The one settings record, holding the defaults until the program sets it.
extern settings game_settings;

// Restores the defaults. For tests and start-up.
void settings_defaults(settings* s);

// Derived ground texture settings: the first detail ring level in use
// (trunc(clamp(10 - ground_texture_detail, 0, 10))) and the ground texture
// edge in texels (32 << the resolution choice).
int settings_first_ring_level(const settings* s);
int settings_ground_texture_size(const settings* s);
