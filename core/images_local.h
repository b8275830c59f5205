// Shared by the image readers and writers: the predictive V6/V7 row decoder,
// PNM sample scaling, and the libpng work over read and write callbacks.
// The libpng functions are plain functions whose state lives in plain
// records, so libpng's error jump never crosses a destructor.
#pragma once
#include <png.h>

#include <cstddef>
#include <cstdint>

struct file_stream;

// Adds one row of V6/V7 difference bytes (diff_bytes a pixel: 3 or 4) into a
// row of `channels` bytes a pixel, each channel predicted from the decoded
// pixels to the left, above and above-left (above is null for the first
// row). Channels the file does not carry stay at their prediction; carried
// bytes beyond `channels` are dropped.
void decode_predictive_row(const uint8_t* diffs, int diff_bytes, uint8_t* row, const uint8_t* above, int width,
                           int channels);

// Raw PNM samples: each byte v becomes v * 255 / maxval (low byte kept);
// nothing changes when maxval is 255. maxval must be above 0.
void scale_pnm_samples(uint8_t* samples, size_t count, int maxval);
// A text sample, signed, the same way.
uint8_t scale_pnm_sample(int sample, int maxval);

// Flags found in a PNG's info text.
constexpr int png_flag_mip_custom = 1;
constexpr int png_flag_mip_max_alpha = 2;
int png_info_flags(const char* info);

// A texture PNG as decoded: level 0 of a chain of width x height x channels
// (3 or 4) and the concatenated texts of its text chunks (null when none).
struct png_texture {
    uint8_t* pixels;
    int width;
    int height;
    int channels;
    char* info;
};

// Decodes the rest of a PNG whose 8 signature bytes were already read and
// checked, reading through read_fn on io. 1 on success; 0 after a libpng
// error, a refused size or no memory, with everything freed. name is for
// the log only.
int png_decode_texture(png_rw_ptr read_fn, void* io, const char* name, png_texture* out);

// The same, reduced to one level of 16-bit grey samples, rows from the top.
int png_decode_grey16(png_rw_ptr read_fn, void* io, const char* name, uint16_t** samples, int* width,
                      int* height);

// Writes a PNG through write_fn and flush_fn; 1 on success, 0 when libpng
// fails (whatever was written stays written). Grey: 16-bit samples as native
// values, rows from the top. RGB: 8-bit pixels whose rows run from the bottom
// up in memory (as the GL reads a frame back), so the file's first row is the
// buffer's last.
int png_encode_grey16(png_rw_ptr write_fn, png_flush_ptr flush_fn, void* io, const char* name,
                      const uint16_t* samples, int width, int height);
int png_encode_rgb8_bottom_up(png_rw_ptr write_fn, png_flush_ptr flush_fn, void* io, const char* name,
                              const uint8_t* pixels, int width, int height);

// After the side file has been appended to t->info: turns a "[mip_custom]"
// image into a chain of its own levels, or builds the smaller levels with the
// filter the channels and "[mip_max_alpha]" ask for.
void finish_png_texture(const char* name, png_texture* t);

// read_png and read_image on an open stream, from its signature on; the side
// file and the chain are left to the caller of read_png_stream. 0 when the
// signature is wrong or decoding fails.
int read_png_stream(file_stream* stream, const char* name, png_texture* out);
int read_image_stream(file_stream* stream, const char* name, uint16_t** samples, int* width, int* height);
