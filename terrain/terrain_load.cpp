// Loading the terrain files of a track folder into the terrain record: the
// "terrain.hf" header and heights (raw or from "terrain.png"), the shadows,
// the tile table and the tile map, and everything derived from them. Every
// size is checked before anything is sized from it; a load that fails leaves
// the record empty.
#include "terrain/decals.h"
#include "terrain/ground.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_hooks.h"
#include "terrain/terrain_local.h"
#include "terrain/tileinfo.h"

#include "core/alloc.h"
#include "core/digest.h"
#include "core/files.h"
#include "core/images.h"
#include "core/settings.h"
#include "core/texture_upload.h"
#include "platform/log.h"

#include <cstdio>
#include <cstring>

using namespace terrain_detail;

namespace {

// Fills a terrain record step by step, each step relying on the ones before it. The header gives
// the order that sizes the arrays, the heights and shadows feed the packed normals, and the tiles
// come before the map that refers to them. load_terrain_files runs these steps and load_terrain
// adds the GL objects, ground textures and decals. The steps report failure as 0, and the two
// loaders then release what was built through fail_load. Messages and progress go through the hook
// table, which is fetched anew at each use so that newly installed hooks take effect.
const terrain_hooks& hooks()
{
    return *terrain_get_hooks();
}

// The height of a stored 16-bit value: the range in single precision, the
// rest in double.
float stored_height(float min, float range, unsigned v)
{
    // A stored 0 gives min and 65535 gives min + range; with min 10 and range 100, 32768 gives
    // about 60.0008.
    return (float)((double)min + (double)range * (1.0 / 65535.0) * (double)v);
}

// The raw body after the ":": size * size little-endian samples. 0 after a
// message when the file ends early.
int read_raw_heights(terrain* t, file_stream* stream, ripemd160_context* digest)
{
    size_t samples = (size_t)t->size * (size_t)t->size;
    float range = t->max_height - t->min_height;
    uint8_t buffer[8192];
    size_t done = 0;
    while (done < samples) {
        size_t want = samples - done;
        // The buffer holds 4096 samples, so a field of 513 * 513 = 263169 samples takes 64 full
        // blocks and one of 1025.
        if (want > sizeof buffer / 2)
            want = sizeof buffer / 2;
        size_t got = file_read(stream, buffer, want * 2);
        if (got != want * 2) {
            terrain_message("Height data ends after %zu of %zu samples", done + got / 2, samples);
            return 0;
        }
        // The block is the samples' little-endian bytes, as the digest takes them.
        ripemd160_update(digest, buffer, (int)(want * 2));
        for (size_t k = 0; k < want; ++k) {
            unsigned v = buffer[2 * k] | (unsigned)buffer[2 * k + 1] << 8;
            t->heights[done + k] = stored_height(t->min_height, range, v);
        }
        done += want;
    }
    return 1;
}

// Heights from "terrain.png": a smaller image repeats its last column and
// row, a larger one is cut; an image that does not read leaves the field
// flat at the minimum.
void read_png_heights(terrain* t, const char* folder, ripemd160_context* digest)
{
    char path[1024];
    snprintf(path, sizeof path, "%s/terrain.png", folder);
    uint16_t* image = nullptr;
    int w = 0, h = 0;
    int ok = read_image(path, &image, &w, &h);
    float range = t->max_height - t->min_height;
    // A row's samples go to the digest together, as the little-endian bytes
    // a raw body would hold (a row has at most 4097 samples).
    uint8_t row[2 * ((1 << (terrain_max_order + 1)) + 1)];
    if (!ok) {
        // Every sample 0: the rows are alike.
        memset(row, 0, (size_t)(2 * t->size));
        float flat = stored_height(t->min_height, range, 0);
        size_t samples = (size_t)t->size * (size_t)t->size;
        for (size_t s = 0; s < samples; ++s)
            t->heights[s] = flat;
        // Feeds one zero row per field row, so the digest equals that of a raw body whose samples
        // are all 0.
        for (int z = 0; z < t->size; ++z)
            ripemd160_update(digest, row, 2 * t->size);
        checked_free(image);
        return;
    }
    for (int z = 0; z < t->size; ++z) {
        // Past the image's last row the index stays at h - 1, and the columns below do the same
        // with w - 1: an image 3 wide fills a row of 5 from columns 0, 1, 2, 2, 2.
        const uint16_t* source = image + (size_t)(z < h ? z : h - 1) * (size_t)w;
        float* heights = t->heights + (size_t)z * (size_t)t->size;
        for (int x = 0; x < t->size; ++x) {
            unsigned v = source[x < w ? x : w - 1];
            row[2 * x] = (uint8_t)(v & 0xff);
            row[2 * x + 1] = (uint8_t)(v >> 8);
            heights[x] = stored_height(t->min_height, range, v);
        }
        ripemd160_update(digest, row, 2 * t->size);
    }
    checked_free(image);
}

// The record must already be sized for the field. Only a raw body can make this return 0, because
// the image branch fills the field even when the image does not read.
int read_heights(terrain* t, const char* folder, file_stream* hf)
{
    hooks().loading_progress_dots("Loading heights");
    ripemd160_context digest;
    ripemd160_init(&digest);
    if (file_peek(hf) == ':') {
        file_getc(hf);
        if (!read_raw_heights(t, hf, &digest))
            return 0;
    } else {
        read_png_heights(t, folder, &digest);
    }
    ripemd160_final(&digest);
    // The digest covers the 16-bit samples and not the scaled heights, so a raw body and an image
    // with the same samples agree even when their height bounds differ.
    memcpy(t->height_digest, digest.digest, sizeof t->height_digest);
    if (settings.debug_level >= 2) {
        char hex[41];
        ripemd160_hex(digest.digest, hex);
        log_printf("%s\n", hex);
    }
    return 1;
}

// The file is optional: without it the shadows keep the 0 they were allocated with, which the
// packed normals turn into full light. A file that is present must match the field's size exactly,
// unlike the height image, or the load fails. Pixels are light and are stored inverted, so 200
// becomes 55.
int read_shadows(terrain* t, const char* folder)
{
    hooks().loading_status_reset("Loading shadows");
    if (file_stream* stream = open_track_file(folder, "shadows.pgm", 0)) {
        uint8_t* pixels = nullptr;
        int w = 0, h = 0;
        int ok = read_pgm(stream, &pixels, &w, &h);
        file_close(stream);
        if (!ok) {
            hooks().show_message("Error reading shadows");
            return 0;
        }
        if (w != t->size || h != t->size) {
            log_printf("Bad shadow dimensions (%dx%d)\n", w, h);
            checked_free(pixels);
            return 0;
        }
        size_t samples = (size_t)t->size * (size_t)t->size;
        for (size_t s = 0; s < samples; ++s)
            t->shadows[s] = (uint8_t)(255 - pixels[s]);
        checked_free(pixels);
    }
    hooks().loading_done("Loading shadows");
    if (settings.debug_level >= 1)
        log_printf("%lu bytes texture memory used before ground tiles loaded\n", (unsigned long)texture_memory_total);
    return 1;
}

// "tileinfo" wins when both files exist. It is opened as not required, so the player gets a
// message only when "texturelist" cannot be opened either.
int read_tiles(terrain* t, const char* folder)
{
    hooks().loading_status_reset("Loading tileinfo");
    if (file_stream* stream = open_track_file(folder, "tileinfo", 0)) {
        read_tileinfo(t, stream);
        file_close(stream);
    } else if (file_stream* list = open_track_file(folder, "texturelist", 1)) {
        read_texturelist(t, list);
        file_close(list);
    } else {
        return 0;
    }
    hooks().loading_done("Loading tileinfo");
    if (settings.debug_level >= 1)
        log_printf("%lu bytes texture memory used after ground tiles loaded\n", (unsigned long)texture_memory_total);
    return 1;
}

int read_tile_map_file(terrain* t, const char* folder)
{
    hooks().loading_status_reset("Loading tilemap");
    file_stream* stream = open_track_file(folder, "tilemap", 1);
    if (!stream)
        return 0;
    int ok = read_tile_map(t, stream);
    file_close(stream);
    if (ok)
        hooks().loading_done("Loading tilemap");
    return ok;
}

// Returns the 0 itself, so a failing step can release the record and leave in one statement.
int fail_load(terrain* t)
{
    free_terrain(t);
    return 0;
}

} // namespace

int read_tile_map(terrain* t, file_stream* stream)
{
    size_t cells = (size_t)1 << (2 * t->order);
    size_t got = file_read(stream, t->tile_map, cells);
    if (got != cells) {
        terrain_message("Tile map ends after %zu of %zu cells", got, cells);
        return 0;
    }
    // With 5 tiles defined, last is 4 and a cell of 9 becomes 4. With more than 256 tiles no byte
    // exceeds last, so the cast below never loses bits.
    int last = t->tile_count > 0 ? t->tile_count - 1 : 0;
    for (size_t c = 0; c < cells; ++c)
        if (t->tile_map[c] > last)
            t->tile_map[c] = (uint8_t)last;
    return 1;
}

int read_height_field(terrain* t, file_stream* hf, const char* folder)
{
    int order = 0;
    float spacing = 0, min_height = 0, max_height = 0;
    // The blank that ends the format skips white space after the numbers, so read_heights can test
    // the next character for ":".
    if (file_scanf(hf, "%d %f %f %f ", &order, &spacing, &min_height, &max_height) < 4) {
        hooks().show_message("Bad height field parameters");
        return 0;
    }
    if (!terrain_allocate(t, order, spacing, min_height, max_height))
        return 0;
    // Stored only after terrain_allocate, which resets the record first.
    snprintf(t->folder, sizeof t->folder, "%s", folder);
    return read_heights(t, folder, hf);
}

file_stream* open_track_file(const char* folder, const char* name, int required)
{
    char path[1024];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    file_stream* stream = file_open(path, "rb");
    // The precision leaves room for the words and the closing quote in terrain_message's 1024
    // bytes.
    if (!stream && required)
        terrain_message("Can't open '%.950s'", path);
    return stream;
}

int load_terrain_files(terrain* t, const char* folder)
{
    terrain_reset(t);
    hooks().loading_status_reset("Loading terrain");
    file_stream* hf = open_track_file(folder, "terrain.hf", 1);
    if (!hf)
        return 0;
    int ok = read_height_field(t, hf, folder);
    if (ok) {
        hooks().loading_progress_dots("Loading heights");
        terrain_finish_heights(t);
        hooks().loading_done("Loading heights");
    } else {
        hooks().show_message("Error reading heights");
    }
    file_close(hf);
    if (!ok)
        return fail_load(t);
    hooks().loading_done("Loading terrain");

    // The order matters: read_tile_map holds each cell to the tile count, so the tiles must be
    // read first. The first failure skips the rest.
    if (!read_shadows(t, folder) || !read_tiles(t, folder) || !read_tile_map_file(t, folder))
        return fail_load(t);

    hooks().loading_status_reset("Creating terrain normals");
    // Waits for both heights and shadows, since each packed entry mixes the two.
    terrain_build_packed_normals(t);
    hooks().loading_done("Creating terrain normals");

    if (settings.debug_level >= 1)
        log_printf("%dx%d low detail textures needed for %dx%d field\n", t->low_detail_count, t->low_detail_count,
                   t->size, t->size);
    return 1;
}

int load_terrain(terrain* t, const char* folder)
{
    if (!load_terrain_files(t, folder))
        return 0;
    if (!terrain_create_gl(t)) {
        terrain_message("Can't create the ground's GL objects");
        return fail_load(t);
    }
    // Comes after terrain_create_gl, which sets the render framebuffer and the detail texture size
    // in the record.
    if (!terrain_create_ground_textures(t))
        return fail_load(t);
    // Decals are optional, and the result of reading them is not looked at, so the load succeeds
    // either way.
    if (file_stream* stream = open_track_file(folder, "decals", 0)) {
        read_decals(t, stream);
        file_close(stream);
    }
    return 1;
}
