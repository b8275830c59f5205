// Texture upload: image chains (core/mips.h) into OpenGL textures, with the
// power-of-two resampling, the texture-detail and redundancy reductions that
// come before, and the wrap, filter, compression and memory accounting of
// the upload itself. GL texture names are ints, 0 meaning none.
#pragma once
#include <cstdint>

// Bytes of GL texture memory charged by every upload (the GL's size for
// compressed textures, else width x height x channels per level). The
// texture cache resets it at each track load.
extern int texture_memory_total;

// Upload flags.
enum : int {
    upload_repeat_s = 1,      // repeat across; else clamped to the edge
    upload_repeat_t = 2,      // repeat down
    upload_compress = 4,      // a generic compressed format where the GL has one
    upload_level0_linear = 8, // level 0 only, linear filtering, no mipmaps
};

// Makes the sides powers of two (each the largest power of two below it,
// when either side is not one already), drops up to `detail` top levels
// while both sides stay above 128, drops the top levels that the next level
// predicts within 4 in every channel (shown with the name when name is not
// null), then uploads. The pixels stay the caller's. 0 when there is no
// texture (no memory, refused channel count).
int prepare_texture_upload(const uint8_t* pixels, int width, int height, int channels, int detail, int flags,
                           const char* name);

// One texture from a chain of 3 or 4 channels: every level, or level 0 only
// with upload_level0_linear. Returns the GL name with texture 0 bound after;
// 0 for other channel counts.
int upload_texture(const uint8_t* pixels, int width, int height, int channels, int flags);

// upload_texture with flags 0: clamped, every level, never compressed.
int upload_texture_prebuilt_mips(const uint8_t* pixels, int width, int height, int channels);

// upload_texture with upload_level0_linear.
int upload_texture_linear(const uint8_t* pixels, int width, int height, int channels);

// Sets the bound texture's border colour: transparent black unless the image
// has three channels; then a colour from a histogram of the level-0 edge
// pixels. The wrap and filter rules never sample the border, so this only
// keeps drivers that do from showing a stray colour. Skipped on OpenGL ES,
// which has no border colour.
void set_border_colour(const uint8_t* pixels, int width, int height, int channels);

// The predicted-from-the-next-level test of prepare_texture_upload: 1 when
// every pixel of the fine level (width x height) is within 4 in each of the
// first min(channels, 4) channels of its bilinear (3/4, 1/4) prediction from
// the coarse level that follows it in the chain.
int level_is_redundant(const uint8_t* fine, int width, int height, int channels);
