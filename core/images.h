// Image files: PPM and PGM, the program's predictive-coded V6 and V7 images,
// and PNG through libpng on the program's own file streams, with the ".info"
// side file of a texture PNG. Readers return 1 on success and 0 on failure,
// after freeing everything they allocated; what they hand out is the
// caller's, freed with checked_free. Images are image chains (core/mips.h)
// unless a reader says it gives one level. Every reader refuses sides below
// 1, pixel data that ends early, and sides past the bound of the picture's
// use before it allocates (core/limits.h): texture readers past
// kMaxTextureSide (a PNG half again as high, for its own levels), the
// terrain's height PNG and PGM shadow map past kMaxTerrainImageSide. PNG
// text and other chunks past the chunk limits are refused too.
#pragma once
#include <png.h>

#include <cstdint>

struct file_stream;

// PPM ("P3" text, "P6" raw) from an open stream whose first token has been
// read; only the token's second character counts ('6': raw). A three-channel
// chain. 0 when the header is bad (maxval 0 included) or samples are missing.
int read_ppm(const char* token, file_stream* stream, uint8_t** pixels, int* width, int* height);

// PGM ("P2", "P5"): reads its token itself. One level, one byte a pixel.
int read_pgm(file_stream* stream, uint8_t** pixels, int* width, int* height);

// V6 (three bytes a pixel) or V7 (four) after the token: read_v6 gives a
// three-channel chain (V7 alpha read and dropped), read_v7 a four-channel one
// (alpha 0 throughout for V6 data). 0 when the token is neither.
int read_v6(const char* token, file_stream* stream, uint8_t** pixels, int* width, int* height);
int read_v7(const char* token, file_stream* stream, uint8_t** pixels, int* width, int* height);

// A PNG as 8-bit RGB or RGBA (channels 3 or 4) with its chain built (or its
// own levels unpacked under "[mip_custom]"). info is the texts of its text
// chunks, those before the image data first, then the whole side file named
// like the PNG with ".info" appended; null when there is none of them.
int read_png(const char* name, uint8_t** pixels, int* width, int* height, int* channels, char** info);

// A PNG as one level of 16-bit grey samples, rows from the top. Samples of
// 8-bit and narrower files are widened to v * 257.
int read_image(const char* name, uint16_t** samples, int* width, int* height);

// Four channels: a four-channel PNG with its chain; a three-channel PNG
// widened at level 0 only (alpha 255, no smaller levels); a file that is no
// PNG but begins with "V6" or "V7" through read_v7.
int read_image_rgba(const char* name, uint8_t** pixels, int* width, int* height);

// 16-bit grey samples, rows from the top, as a 16-bit grey PNG.
int write_png(const char* name, const uint16_t* samples, int width, int height);

// 8-bit RGB pixels whose rows run from the bottom up (as the GL reads a frame
// back) as an RGB PNG whose first row is the buffer's last.
int write_png_file(const char* name, const uint8_t* pixels, int width, int height);

// libpng's input and output on a file_stream (the io pointer). A short read
// or write is a libpng error.
void png_read_callback(png_structp png, png_bytep data, png_size_t length);
void png_write_callback(png_structp png, png_bytep data, png_size_t length);
void png_flush_callback(png_structp png);
