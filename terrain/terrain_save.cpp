// Writing the terrain files back for the editor ("terrain.hf", "terrain.png",
// the two shading images and "tilemap"), and the ground shading they use.
#include "terrain/decals.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_hooks.h"
#include "terrain/terrain_local.h"
#include "terrain/lighting.h"

#include "core/alloc.h"
#include "core/files.h"
#include "core/images.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace terrain_detail;

namespace {

file_stream* create_track_file(const char* folder, const char* name, char* path, size_t capacity)
{
    // The path is built in the caller's buffer and cut to its capacity; messages show only the
    // bare name.
    snprintf(path, capacity, "%s/%s", folder, name);
    file_stream* stream = file_open(path, "wb");
    if (!stream)
        terrain_message("Can't open '%s'", name);
    return stream;
}

// Closes a written file; a write that did not reach the disk is reported and
// fails the save like a file that could not be opened.
int finish_track_file(file_stream* stream, const char* name)
{
    // The writers don't check individual writes, so the result of closing is where a failed one
    // shows up.
    if (file_close(stream) != 0) {
        terrain_message("Can't write '%s'", name);
        return 0;
    }
    return 1;
}

// The 16-bit value of a height between the header's bounds. A flat field
// (equal bounds) stores 0 everywhere; values are held to 0..65535 before
// the conversion, so heights a rounding outside the bounds stay in range.
struct height_quantiser {
    float min;
    float inv_range;
    bool flat;

    // The negated comparison also treats a NaN bound as flat, and the division is reached only
    // with a positive range.
    height_quantiser(float lo, float hi) : min(lo), inv_range(0.0f), flat(!(hi > lo))
    {
        if (!flat)
            inv_range = 1.0f / (hi - lo);
    }
    uint16_t operator()(float h) const
    {
        if (flat)
            return 0;
        // The added half rounds to the nearest step: between bounds 0 and 2 a height of 0.5 gives
        // 16383.75 + 0.5, stored as 16384.
        double v = (double)((h - min) * inv_range) * 65535.0 + 0.5;
        // Catches NaN as well as negatives; converting either to an unsigned 16-bit value would be
        // undefined.
        if (!(v >= 0.0))
            return 0;
        if (v >= 65535.0)
            return 65535;
        return (uint16_t)v;
    }
};

// Starts from the first sample, so the field must hold at least one.
void height_bounds(const terrain* t, float* lo, float* hi)
{
    size_t samples = (size_t)t->size * (size_t)t->size;
    *lo = *hi = t->heights[0];
    for (size_t s = 1; s < samples; ++s) {
        float h = t->heights[s];
        if (h < *lo)
            *lo = h;
        if (h > *hi)
            *hi = h;
    }
}

// The header as written, and the bounds as a load will read them back from
// it, so the stored values are measured against what the loader sees.
int header_text(const terrain* t, float lo, float hi, char* text, size_t capacity, float* read_lo, float* read_hi)
{
    // Six decimals are written, so a bound of 0.1234567 is read back as about 0.123457. The
    // longest float takes 47 characters in this form, so the callers' 256 bytes hold the whole
    // line.
    int n = snprintf(text, capacity, "%d %f %f %f\n", t->order, (double)t->spacing, (double)lo, (double)hi);
    *read_lo = lo;
    *read_hi = hi;
    if (file_stream* s = file_open_bytes(text, (size_t)n, 0)) {
        int order;
        float spacing;
        // A scan that stops early may already have replaced one bound, so both are put back.
        if (file_scanf(s, "%d %f %f %f", &order, &spacing, read_lo, read_hi) != 4) {
            *read_lo = lo;
            *read_hi = hi;
        }
        file_close(s);
    }
    return n;
}

int write_shading(terrain* t, const char* folder, const char* name, int doubled)
{
    char path[1024];
    file_stream* out = create_track_file(folder, name, path, sizeof path);
    if (!out)
        return 0;
    file_printf(out, "P6\n%d %d\n255\n", t->size, t->size);
    size_t row_bytes = (size_t)t->size * 3;
    // One row is buffered and reused, which keeps the memory needed to three bytes per column.
    uint8_t* row = static_cast<uint8_t*>(checked_malloc(row_bytes));
    if (!row) {
        file_close(out);
        terrain_message("Out of memory writing '%s'", name);
        return 0;
    }
    for (int z = 0; z < t->size; ++z) {
        for (int x = 0; x < t->size; ++x) {
            uint8_t* p = row + 3 * (size_t)x;
            terrain_shading_at(t, x, z, p);
            // Undoes the halving in terrain_shading_at: 127 becomes 254, and from 128 up the
            // result is held at 255 because doubling would wrap around in a byte.
            if (doubled)
                for (int c = 0; c < 3; ++c)
                    p[c] = (uint8_t)(p[c] >= 128 ? 255 : 2 * p[c]);
        }
        file_write(out, row, row_bytes);
    }
    checked_free(row);
    return finish_track_file(out, name);
}

} // namespace

int write_terrain_hf(terrain* t, const char* folder, int raw)
{
    float lo, hi;
    height_bounds(t, &lo, &hi);
    // save_terrain_to builds its header from these two fields afterwards, so its image is
    // quantised against the same bounds as the file written here.
    t->min_height = lo;
    t->max_height = hi;
    char header[256], path[1024];
    float read_lo, read_hi;
    int n = header_text(t, lo, hi, header, sizeof header, &read_lo, &read_hi);
    file_stream* out = create_track_file(folder, "terrain.hf", path, sizeof path);
    if (!out)
        return 0;
    file_write(out, header, (size_t)n);
    if (raw) {
        file_putc(out, ':');
        height_quantiser q(read_lo, read_hi);
        size_t samples = (size_t)t->size * (size_t)t->size;
        uint8_t buffer[8192];
        size_t fill = 0;
        for (size_t s = 0; s < samples; ++s) {
            uint16_t v = q(t->heights[s]);
            // Low byte first whatever the machine's own byte order.
            buffer[fill++] = (uint8_t)(v & 0xff);
            buffer[fill++] = (uint8_t)(v >> 8);
            // Each sample adds two bytes and the buffer size is even, so a pair is never split;
            // the second condition writes out the partly filled last buffer.
            if (fill == sizeof buffer || s + 1 == samples) {
                file_write(out, buffer, fill);
                fill = 0;
            }
        }
    }
    return finish_track_file(out, "terrain.hf");
}

int save_terrain_to(terrain* t, const char* folder)
{
    if (!t->heights)
        return 0;
    // The files are written in a fixed order and the first failure ends the save with 0, leaving
    // those already written in place.
    if (!write_terrain_hf(t, folder, 0))
        return 0;

    char header[256];
    float read_lo, read_hi;
    // The text is not written again; this call is for the bounds as they read back from the
    // header.
    header_text(t, t->min_height, t->max_height, header, sizeof header, &read_lo, &read_hi);
    size_t samples = (size_t)t->size * (size_t)t->size;
    uint16_t* values = static_cast<uint16_t*>(checked_malloc(samples * sizeof(uint16_t)));
    if (!values) {
        terrain_message("Out of memory writing 'terrain.png'");
        return 0;
    }
    height_quantiser q(read_lo, read_hi);
    for (size_t s = 0; s < samples; ++s)
        values[s] = q(t->heights[s]);
    char path[1024];
    snprintf(path, sizeof path, "%s/terrain.png", folder);
    int png_ok = write_png(path, values, t->size, t->size);
    checked_free(values);
    if (!png_ok) {
        // Without its image the header names heights that are not there.
        terrain_message("Can't write 'terrain.png'");
        return 0;
    }

    if (!write_shading(t, folder, "shading.ppm", 1) || !write_shading(t, folder, "shadingx2.ppm", 0))
        return 0;

    file_stream* map = create_track_file(folder, "tilemap", path, sizeof path);
    if (!map)
        return 0;
    // One byte per tile, 2^order tiles a side: order 7 writes 16384 bytes.
    file_write(map, t->tile_map, (size_t)1 << (2 * t->order));
    if (!finish_track_file(map, "tilemap"))
        return 0;
    return write_decals(t, folder);
}

int save_terrain(terrain* t)
{
    return save_terrain_to(t, t->folder);
}

void terrain_shading_at(terrain* t, int x, int z, unsigned char rgb[3])
{
    int last = t->size - 1;
    x = clamp_int(x, 0, last);
    z = clamp_int(z, 0, last);
    float n[3];
    // May recompute stored triangle normals, which is why the record is not const here.
    terrain_vertex_normal(t, x, z, n);
    const track_lighting& light = track_light;
    float d = n[0] * light.sun_vector[0] + n[1] * light.sun_vector[1] + n[2] * light.sun_vector[2];
    // Surfaces turned away from the sun get no sunlight rather than a negative amount that would
    // eat into the ambient light.
    d = d < 0.0f ? 0.0f : (d > 1.0f ? 1.0f : d);
    float s = t->shadows[(size_t)x + (size_t)z * (size_t)t->size];
    // Shadow dims only the sun's part: 0 leaves it whole, 51 leaves four fifths and 255 removes
    // it, while ambient stays.
    d *= 1.0f - s / 255.0f;
    for (int c = 0; c < 3; ++c) {
        // Full light of 1.0 maps to half the byte range, leaving room for sums up to 2.0. Sun 1.0
        // at d = 0.5 plus ambient 0.25 gives 0.75 * 127.5 = 95.6, stored as 95.
        float v = (light.sun_colour[c] * d + light.ambient[c]) * 0.5f * 255.0f;
        v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
        rgb[c] = (uint8_t)(int)v;
    }
}
