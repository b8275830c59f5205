// The texture cache: texture names turned into GL textures, each file read
// once while it is in use. It follows "LINK" redirect files, loads ".seq"
// animations, keeps the info text of PNG files, charges the GL memory of
// every upload, sweeps what the current track no longer uses and makes the
// riders' number-plate textures. Decoded images wanted without a GL texture
// are cached by name the same way.
//
// Generations: the track loader adds 1 to texture_generation and sets
// texture_memory_total (core/texture_upload.h) to 0 before it loads a track,
// and calls delete_textures(0) at the end. An entry made while the generation
// is still 0 (start-up) is permanent.
//
// Animations and script-drawn frames: a texture whose file begins "ANIM1"
// shows one of its frames at a time, chosen from the race tic; track scripts
// can paste rectangles of its frames into a frame of their own.
//
// Main thread only: everything here uses the GL context.
#pragma once

#include <cstdint>

struct file_stream;

// One cache entry; the cache owns it and everything it points to.
struct texture {
    int tid;        // GL texture name, never 0
    int generation; // texture_generation when made or last found; 0: permanent
    int bytes;      // GL memory its load charged
    char* info;     // PNG text chunks and ".info" side file, or null
    char* name;     // as loaded: "!" removed, redirect applied (inside the entry)
    uint32_t name_hash; // of the name in lower case: lookups skip other names at once
};

// One redirect; both texts are interned and live until exit.
struct texture_link {
    const char* name;
    const char* target; // "@colors/white.png" until the file has been followed
};

// A decoded four-channel image chain kept without a GL texture.
struct cached_image {
    int width;
    int height;
    int channels; // always 4
    uint8_t* pixels;
    int generation;
    char* name; // inside the entry
    uint32_t name_hash; // of the name in lower case
};

// One frame of an animation: an image chain owned by the animation.
struct animation_frame {
    int width;
    int height;
    int channels;
    uint8_t* pixels;
};

// One loaded ".seq" file, joined to its cache entry by the tid. One
// allocation holds the record, its frames and its play order.
struct texture_animation {
    int tid;
    int length;      // play-order entries, above 0
    int frame_count; // above 0
    int shown;       // frame whose levels are in the texture now
    int tics_per_step; // above 0
    int loop;
    int start_tic;
    int stopped;
    animation_frame* frames;
    uint8_t* custom; // the script-drawn frame (frame 0's size and channels), or null
    int* order;      // length entries, each 0 .. frame_count - 1
};

extern int texture_generation;

// The GL texture for a data-file name ("@" names are searched; a leading "!"
// loads at full detail). 0 when the file cannot be opened or read.
int read_texture(const char* name);

// The tid of a cached texture, stamping it into the current generation; 0
// when none. A match that differs only in letter case is shown as a warning.
int find_texture(const char* name);

// The name and info text of the first entry with the tid; null when none.
const char* get_texture_name(int tid);
const char* get_texture_info(int tid);

// 0: deletes what neither generation 0 nor the current generation uses;
// 1: deletes everything and the tables (at exit).
void delete_textures(int all);

// A new number-plate texture (not cached; the caller owns it). Colours are
// bytes r, g, b. 0 when there is no memory or no texture.
int make_number_texture(const char* text, int width, int height, const uint8_t background[3],
                        const uint8_t foreground[3]);

// The decoded four-channel chain of an image file, cached by name; the
// pixels belong to the cache. 1, or 0 when the file cannot be read.
int read_image_cached(const char* name, uint8_t** pixels, int* width, int* height);
// The name of the cached image owning the pixels; null when none.
const char* get_image_name(const uint8_t* pixels);

// Read-only views of the tables, in load order, for the sweep's users and
// tests. Null past the end.
int texture_count();
const texture* texture_at(int index);
int texture_link_count();
const texture_link* texture_link_at(int index);
int cached_image_count();
int texture_animation_count();
texture_animation* texture_animation_at(int index);

// The "LINK" branch of read_texture: the rest of the stream after the token
// is the target's name, which the name given redirects to from now on. The
// target's tid, or 0 (the name then shows "@colors/white.png"). Closes the
// stream.
int read_texture_link(file_stream* stream, const char* name);

// Animations (".seq"). Each takes the tid of an animated texture and acts on
// the first animation with it; with no such animation it does nothing and
// returns 0.

// The "ANIM1" branch of read_texture: the rest of the stream after the token,
// with the upload wrap flags. The new tid, or 0 after the error was shown
// (everything read for the file is freed; the stream stays open).
int load_texture_animation(file_stream* stream, int wrap_flags);

// Once per drawn frame with the race tic: writes the frame due into every
// running animation whose frame changed.
void update_animated_textures(int tic);
void start_texture_animation(int tid, int tic);
void stop_texture_animation(int tid); // keeps its shown frame

// The script-drawn frame: begin clears it to transparent black (1); paste
// copies a rectangle of frame n into it, positions and sizes being fractions
// of the frame (1 when pixels were copied); end writes it into the texture
// (1, or 0 when there is no script-drawn frame).
int begin_custom_frame(int tid);
int paste_custom_frame(int tid, int frame, float src_x, float src_y, float dst_x, float dst_y, float width,
                       float height);
int end_custom_frame(int tid);
