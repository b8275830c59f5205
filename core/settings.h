// The run-wide settings that the files and graphics core, the terrain and the
// riders read. The game writes them at start-up: built-in defaults here, then
// the values derived from "@config", then the command line. The libraries only
// read them, on the main thread.
#pragma once

struct settings_record {
    // 0 normally, 1 with --debug, 2 with --super-debug: extra log output.
    int debug_level = 0;

    // Top mip levels every texture loses (0 keeps full size); a texture name
    // beginning with "!" is loaded without it. From "Model Texture Detail" and
    // --texture-detail.
    int texture_detail = 0;
    // First ground-texture ring level drawn: the ground loses this many top
    // levels. From "Ground Texture Levels", --texture-detail and
    // --ground-texture-detail.
    int ground_texture_reduction = 0;
    // Edge of a ground texture in texels, 32 to 1024 ("Ground Texture
    // Resolution").
    int ground_texture_size = 128;
    // 0 when "Enable Ground Mipmaps" is "No".
    int ground_mipmaps = 1;
    // The "Compress Textures" choice: 0 "No", 1 "Yes" (as a texture's info
    // asks), 2 "Always".
    int texture_compression = 1;
    // 1 while "Enable Reflections" is on.
    int reflections_enabled = 1;

    // The terrain's divisor of height errors in its level-of-detail
    // thresholds, used as it stands: 0.125 / the "Ground Geometric Detail"
    // slider (the "ground_detail" key of "@config"), or the --detail value.
    // Smaller makes the ground finer.
    float ground_detail = 0.02f;
    // Ground re-shading runs every 2^reshade_delay - 1 frames ("reshade_delay").
    float reshade_delay = 0.0f;

    // Models' level-of-detail scale and bias (--lod-scale, --lod-bias).
    float lod_scale = 1.0f;
    float lod_bias = 0.0f;

    // Roost emissions per wheel and tic times 100, 0 to 1000.
    int roost_frequency = 1000;

    // --practice: every computer rider gets the personality "tester".
    int practice_mode = 0;
    // --editor: tracks load with the editor's data and Tab enters the editor.
    int editor_mode = 0;
    // Racing lines learned in this run are written back (--learn, --nolearn).
    int learning_enabled = 0;
};

extern settings_record settings;
