// Image chains: an image of w x h pixels and c channels (1 to 4 bytes a pixel,
// R, G, B, A) stored as level 0 followed by every smaller level, each
// max(1, w'/2) x max(1, h'/2) of the one before, down to and including 1 x 1.
// Rows run from the top and are tightly packed. Here: the sizes of chains, the
// 2x2 reduction filters, the chain builders, images that carry their own
// levels, and the power-of-two fitting with top levels dropped.
#pragma once
#include "core/limits.h"

#include <cstddef>
#include <cstdint>

// The side of the next smaller level of a chain.
inline int next_side(int side)
{
    return side > 1 ? side / 2 : 1;
}

// A width or height an image may have: 1 to kMaxImageSide.
inline bool image_side_ok(int side)
{
    return side >= 1 && side <= kMaxImageSide;
}

// Bytes of a chain, or 0 when a side is outside 1..kMaxImageSide or the
// channel count outside 1..4 (so the product can never overflow).
size_t image_chain_bytes(int width, int height, int channels);

// Pixel count of a chain summed over its levels.
size_t image_chain_pixels(int width, int height);

// A chain of the given size from checked_malloc, contents undefined; null
// when the size is refused by image_chain_bytes or memory runs out (logged).
uint8_t* alloc_image_chain(int width, int height, int channels);

// Number of levels, 1 for a 1 x 1 image.
int image_chain_levels(int width, int height);

// Flag of the four-channel filters: the smaller level takes the largest alpha
// of the pixels it comes from instead of their mean.
constexpr int mip_max_alpha = 1;

// Writes the next level of a four-channel chain right behind the level given
// (width x height). Colours are weighted by alpha unless the block is wholly
// transparent or wholly opaque. Odd last columns and rows are left out.
void mip_reduce_rgba(uint8_t* level, int width, int height, int flags);
// The same for a level whose width or height is 1: pairs of neighbours.
void mip_reduce_rgba_line(uint8_t* level, int width, int height, int flags);
// The box filter for three channels.
void mip_reduce_rgb(uint8_t* level, int width, int height);

// Fill every smaller level of a chain from its level 0. build_rgba_mips takes
// the four-channel flags above (0: mean alpha); build_mip_chain takes any
// channel count, four with mean alpha and the others with the box filter.
void build_rgb_mips(uint8_t* pixels, int width, int height);
void build_rgba_mips(uint8_t* pixels, int width, int height, int flags = 0);
void build_mip_chain(uint8_t* pixels, int width, int height, int channels);

// Turns an image (W x h as read) that holds level 0 in its top two thirds and
// the smaller levels below it into a chain of W x (2h/3), frees the image and
// reports the new height. 0 with a warning when the layout does not fit the
// image, or when memory runs out; the image is then left as it was.
int unpack_custom_mips(const char* name, uint8_t** pixels, int* width, int* height, int channels);

// Makes both sides of a chain powers of two (each the largest not above it,
// resampled from level 0), then drops top levels while `drop` is above 0 or
// the top level has more than `limit` pixels (limit 0: no limit), but never
// a top level of 16384 pixels or fewer. The chain may be replaced. 0 when
// memory runs out; the chain is then left as it was.
int fit_image_chain(uint8_t** pixels, int* width, int* height, int channels, int limit, int drop);

// A new chain whose level 0 samples level 0 of the given one at new_width x
// new_height (nearest pixel) and whose smaller levels are built. Null when
// memory runs out.
uint8_t* resample_image_chain(const uint8_t* pixels, int width, int height, int channels, int new_width,
                              int new_height);
