// The ground's own GL textures: the low-detail block textures of per-sample
// normals and light, rebuilt one dirty block at a time, and the ring and
// slot textures, created at load from chequered placeholders and afterwards
// only rendered into. Also the choice of their size and their release.
#include "terrain/decals.h"
#include "terrain/ground.h"
#include "terrain/terrain_hooks.h"
#include "terrain/terrain_local.h"

#include "core/alloc.h"
#include "core/gl.h"
#include "core/mips.h"
#include "core/settings.h"
#include "core/texture_upload.h"
#include "platform/log.h"

#include <cstring>

using namespace terrain_detail;

namespace {

const terrain_hooks& hooks()
{
    return *terrain_get_hooks();
}

constexpr int block_margin = 64;
constexpr int block_texture_max = 512;
constexpr int ground_texture_min = 32;
constexpr int ground_texture_max = 1024;

// Grey of the light squares of each ring level's placeholder; the slots'
// placeholders are black. Seen only when rendering into textures fails.
constexpr int ring_placeholder_grey[ring_levels] = {96, 112, 128, 144, 160, 176};

int smallest_power_of_two_at_least(int v)
{
    int p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

// Edge of a block texture starting at sample offset `start` (384 * column).
int block_texture_side(const terrain* t, int start)
{
    int need = (1 << (t->order + 1)) - start + 2 * block_margin;
    if (need < 2)
        return 1;
    int side = smallest_power_of_two_at_least(need);
    return side > block_texture_max ? block_texture_max : side;
}

uint8_t pack_normal(float v)
{
    return (uint8_t)(clamp_int((int)(v * 127.0f), -127, 127) + 128);
}

int slot_count(const terrain* t)
{
    return 1 << (2 * (t->order - detail_slot_level));
}

// A placeholder picture with its mip chain: squares of `square` texels,
// the white ones at `brightness`.
uint8_t* placeholder_picture(int side, int square, int brightness)
{
    uint8_t* pixels = alloc_image_chain(side, side, 3);
    if (!pixels)
        return nullptr;
    if (square < 1)
        square = 1;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            int white = ((i / square) ^ (j / square)) & 1;
            uint8_t v = (uint8_t)(brightness * (white ? 255 : 0) / 255);
            uint8_t* p = pixels + 3 * ((size_t)i * (size_t)side + (size_t)j);
            p[0] = p[1] = p[2] = v;
        }
    build_rgb_mips(pixels, side, side);
    return pixels;
}

// The picture comes with its whole mip chain, uploaded level by level, so
// the texture is complete without a glGenerateMipmap pass (on software GL
// that pass cost most of a track's loading: over a thousand placeholders,
// all replaced by rendered content, and mipmapped again then, before they
// are first drawn).
int upload_placeholder(const uint8_t* pixels, int side)
{
    int id = upload_texture_prebuilt_mips(pixels, side, side, 3);
    if (!id)
        return 0;
    glBindTexture(GL_TEXTURE_2D, (GLuint)id);
    if (settings.ground_mipmaps) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

int create_block_textures(terrain* t)
{
    int blocks = t->low_detail_count;
    hooks().loading_status_reset("Creating low detail textures");
    for (int r = 0; r < blocks; ++r)
        for (int c = 0; c < blocks; ++c) {
            hooks().loading_progress_dots("Creating low detail textures");
            int x = low_detail_block_samples * c, z = low_detail_block_samples * r;
            int w = block_texture_side(t, x), h = block_texture_side(t, z);
            terrain_block_pixels(t, t->scratch_pixels, x - block_margin, z - block_margin, w, h);
            t->low_detail_textures[r * blocks + c] = upload_texture_linear(t->scratch_pixels, w, h, 3);
        }
    hooks().loading_done("Creating low detail textures");
    memset(t->low_detail_dirty, 0, bitmap_words((size_t)blocks * (size_t)blocks) * sizeof(uint32_t));
    if (settings.debug_level >= 1)
        log_printf("%lu bytes texture memory used after low detail ground textures\n",
                   (unsigned long)texture_memory_total);
    return 1;
}

// Ring levels 0..5, 16 tiles each in row-major order, colour, normal and
// specular; then every slot's colour texture, then each slot's normal and
// specular texture.
int create_detail_textures(terrain* t)
{
    int side = t->detail_texture_size;
    int slots = slot_count(t);
    hooks().loading_status_reset("Creating LOD textures");
    for (int u = 0; u < ring_levels; ++u) {
        hooks().loading_progress_dots("Creating LOD textures");
        uint8_t* picture = placeholder_picture(side, block_margin >> u, ring_placeholder_grey[u]);
        if (!picture) {
            terrain_message("Out of memory for the ground textures");
            return 0;
        }
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                t->ring_colour[u][r][c] = upload_placeholder(picture, side);
                t->ring_normal[u][r][c] = upload_placeholder(picture, side);
                t->ring_specular[u][r][c] = upload_placeholder(picture, side);
            }
        checked_free(picture);
    }

    t->slot_colour = static_cast<int*>(checked_calloc(3 * (size_t)slots, sizeof(int)));
    uint8_t* picture = t->slot_colour ? placeholder_picture(side, 16, 0) : nullptr;
    if (!picture) {
        terrain_message("Out of memory for the ground textures");
        return 0;
    }
    t->slot_normal = t->slot_colour + slots;
    t->slot_specular = t->slot_normal + slots;
    for (int s = 0; s < slots; ++s) {
        hooks().loading_progress_dots("Creating LOD textures");
        t->slot_colour[s] = upload_placeholder(picture, side);
    }
    for (int s = 0; s < slots; ++s) {
        t->slot_normal[s] = upload_placeholder(picture, side);
        t->slot_specular[s] = upload_placeholder(picture, side);
    }
    checked_free(picture);
    for (int s = 0; s < slots; ++s)
        t->detail_slot_stamps[s] = -1;
    hooks().loading_done("Creating LOD textures");
    return 1;
}

void delete_texture(int* id)
{
    if (*id) {
        GLuint name = (GLuint)*id;
        glDeleteTextures(1, &name);
        *id = 0;
    }
}

} // namespace

int terrain_ground_texture_size(int order, int requested)
{
    int side = ground_texture_min;
    while (side < ground_texture_max && side * 2 <= requested)
        side *= 2;
    int asked = side;
    // Three textures a slot, RGB kept as four bytes a texel by most drivers,
    // a third more for the smaller levels: 16 bytes per texel of the edge
    // squared, per slot.
    long long slots = order >= detail_slot_level ? 1ll << (2 * (order - detail_slot_level)) : 1;
    while (side > ground_texture_min && slots * 16 * (long long)side * side > ground_slot_budget)
        side /= 2;
    if (side != asked)
        log_printf("Ground textures %dx%d instead of %dx%d: %lld detail slots of a field of order %d\n", side, side,
                   asked, asked, slots, order);
    return side;
}

int terrain_placeholder_texture(terrain* t, int square, int brightness)
{
    uint8_t* picture = placeholder_picture(t->detail_texture_size, square, brightness);
    if (!picture)
        return 0;
    int id = upload_placeholder(picture, t->detail_texture_size);
    checked_free(picture);
    return id;
}

void terrain_block_pixels(terrain* t, uint8_t* out, int x0, int z0, int w, int h)
{
    int last = t->size - 1;
    for (int z = z0; z < z0 + h; ++z) {
        int j = clamp_int(z, 0, last);
        for (int x = x0; x < x0 + w; ++x) {
            int i = clamp_int(x, 0, last);
            size_t s = (size_t)i + (size_t)j * (size_t)t->size;
            uint8_t* p = t->packed_normals + 3 * s;
            if (bit_test(t->normals_stale, s)) {
                float n[3];
                terrain_vertex_normal(t, i, j, n);
                p[0] = pack_normal(n[0]);
                p[1] = (uint8_t)(255 - t->shadows[s]);
                p[2] = pack_normal(n[2]);
                bit_clear(t->normals_stale, s);
            }
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            out += 3;
        }
    }
}

void terrain_refresh_blocks(terrain* t)
{
    int blocks = t->low_detail_count;
    if (!t->low_detail_dirty || blocks <= 0)
        return;
    int total = blocks * blocks;
    int found = -1;
    for (int n = 0; n < total; ++n) {
        int k = t->block_cursor;
        t->block_cursor = k + 1 < total ? k + 1 : 0;
        if (bit_test(t->low_detail_dirty, (size_t)k)) {
            found = k;
            break;
        }
    }
    if (found < 0)
        return;
    bit_clear(t->low_detail_dirty, (size_t)found);
    int x = low_detail_block_samples * (found % blocks);
    int z = low_detail_block_samples * (found / blocks);

    if (t->detail_slot_stamps && t->texture_frame > 0) {
        int last = (1 << (t->order - detail_slot_level)) - 1;
        for (int r = clamp_int(z >> 7, 0, last); r <= clamp_int((z + low_detail_block_samples) >> 7, 0, last); ++r)
            for (int c = clamp_int(x >> 7, 0, last); c <= clamp_int((x + low_detail_block_samples) >> 7, 0, last);
                 ++c) {
                int& stamp = t->detail_slot_stamps[(r << (t->order - detail_slot_level)) + c];
                if (stamp == 0)
                    stamp = t->texture_frame;
            }
    }
    terrain_stamp_rings(t, x, z, x + low_detail_block_samples, z + low_detail_block_samples);

    // A terrain made without its GL textures has nothing to rebuild.
    int texture = t->low_detail_textures[found];
    if (!texture || !t->scratch_pixels)
        return;
    int w = block_texture_side(t, x), h = block_texture_side(t, z);
    terrain_block_pixels(t, t->scratch_pixels, x - block_margin, z - block_margin, w, h);
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, t->scratch_pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
}

int terrain_create_ground_textures(terrain* t)
{
    t->scratch_pixels = static_cast<uint8_t*>(checked_malloc(ground_scratch_bytes));
    if (!t->scratch_pixels) {
        terrain_message("Out of memory for the ground textures");
        return 0;
    }
    t->block_cursor = 0;
    return create_block_textures(t) && create_detail_textures(t);
}

void terrain_release_ground(terrain* t)
{
    if (t->low_detail_textures) {
        int blocks = t->low_detail_count * t->low_detail_count;
        for (int k = 0; k < blocks; ++k)
            delete_texture(&t->low_detail_textures[k]);
    }
    for (int u = 0; u < ring_levels; ++u)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                delete_texture(&t->ring_colour[u][r][c]);
                delete_texture(&t->ring_normal[u][r][c]);
                delete_texture(&t->ring_specular[u][r][c]);
                t->ring_ready[u][r][c] = 0;
            }
    if (t->slot_colour) {
        int slots = 3 * slot_count(t);
        for (int s = 0; s < slots; ++s)
            delete_texture(&t->slot_colour[s]);
        checked_free(t->slot_colour);
    }
    t->slot_colour = t->slot_normal = t->slot_specular = nullptr;
    checked_free(t->scratch_pixels);
    t->scratch_pixels = nullptr;
    free_decals(t);
}
