// Services the terrain library takes from the program above it: player
// messages, the loading status line, textures, models and collision shapes
// by name, texture names, the ground's block refresh and the road erosion
// messages take to the other riders. Each has a harmless default (the core's
// message line, the log, no texture, model, shape or name, the ground
// renderer's own refresh, erosion applied here); the game installs the real
// functions at start-up and tests install their own.
#pragma once

#include <cstdint>

struct terrain;
struct model;
struct sphere_set;

struct terrain_hooks {
    // Tells the player something (the game's message line).
    void (*show_message)(const char* text);
    // Loading status line: announce a step, show its progress dots, end it.
    void (*loading_status_reset)(const char* text);
    void (*loading_progress_dots)(const char* text);
    void (*loading_done)(const char* text);
    // The texture cache: a GL texture by name ("@" names along the search
    // directories), 0 when it does not load.
    int (*read_texture)(const char* name);
    // Ground renderer: rebuild the next dirty low-detail block and stamp the
    // ground textures over it. Default: terrain_refresh_blocks.
    void (*refresh_blocks)(terrain* t);
    // The model cache: a model by name, null when it does not load. Default:
    // none, so statues stand without models until the game installs it.
    model* (*load_model)(const char* name);
    // Collision shapes for statues: a new instance of the ".shp" shape of a
    // name (null when it cannot be had) and its release. The riders library
    // provides both (sphere_set_terrain_hooks); default: no shapes, and a
    // release through checked_free.
    sphere_set* (*load_shape)(const char* name);
    void (*free_shape)(sphere_set* shape);

    // What the loading status line and the busy indicator draw with. Take
    // the window's drawing surface and set the projection for its size,
    // giving the half extents of the view at distance 1; 0 when the window
    // cannot be drawn now (nothing is then taken). Default: 0, no window.
    int (*begin_status_frame)(float* half_width, float* half_height);
    // Swap the buffers and release the surface taken by begin_status_frame.
    void (*end_status_frame)();
    // The title screen with the caption (the game view's loading screen).
    void (*draw_loading_screen)(const char* caption);
    // Take and throw away every queued input event, so that nothing pressed
    // during long work acts afterwards. Default: nothing.
    void (*discard_input_events)();
    // Let go of every held control binding and of the pointer's left button.
    // Default: nothing.
    void (*release_controls)();
    // The texture cache's name of a texture it loaded (for writing the
    // "decals" file back), null when it has none. Default: none.
    const char* (*texture_name)(int texture);
    // An erosion message a wheel of this machine made on the terrain t: to
    // the race server when connected (which sends it back to everybody),
    // else straight into the erode queue. Default: apply_erosion_message.
    void (*send_erosion_data)(const terrain* t, const uint8_t* data, int length);
};

// The hooks in force; never null, and no entry is null.
const terrain_hooks* terrain_get_hooks();

// Installs hooks; null entries (or a null table) take the defaults.
void terrain_set_hooks(const terrain_hooks* hooks);

// Formats a message for the player through the show_message hook.
void terrain_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
