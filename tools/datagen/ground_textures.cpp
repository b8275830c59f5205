// The ground tile pictures of the default track, painted from fixed-seed
// noise: grass, dirt, and the fourteen blends of the two whose corners follow
// a corner mask (bit 8 the low-x low-z corner, 4 high x low z, 2 low x high z,
// 1 high x high z; a set bit shows dirt). Rows run along z and columns along
// x, and the renderer shows the central seven eighths of each picture, so the
// corners of the mask sit at 1/16 from the picture's edges.
#include "ground_textures.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace datagen {

namespace {

constexpr int tile_pixels = 128;

struct colour {
    float r, g, b;
};

colour mix(colour a, colour b, float t)
{
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t)};
}

uint8_t channel(float v)
{
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    return (uint8_t)(v + 0.5f);
}

// Grass: blades as fine streaks over a patchy green.
colour grass_at(const fractal_noise& patches, const fractal_noise& blades, float u, float v)
{
    float p = patches.at(u * 4.0f, v * 4.0f);
    float b = blades.at(u * 32.0f, v * 8.0f);
    colour dark = {52.0f, 88.0f, 34.0f}, light = {96.0f, 138.0f, 58.0f}, dry = {128.0f, 132.0f, 70.0f};
    colour c = mix(dark, light, smoothstep(0.5f + 0.9f * b));
    return mix(c, dry, smoothstep(0.6f * p - 0.1f) * 0.35f);
}

// Dirt: packed brown with darker damp patches and light pebbles.
colour dirt_at(const fractal_noise& patches, const fractal_noise& grain, float u, float v)
{
    float p = patches.at(u * 4.0f, v * 4.0f);
    float g = grain.at(u * 32.0f, v * 32.0f);
    colour base = {128.0f, 94.0f, 64.0f}, damp = {92.0f, 66.0f, 46.0f}, pebble = {168.0f, 150.0f, 126.0f};
    colour c = mix(base, damp, smoothstep(0.5f + p));
    c = mix(c, pebble, smoothstep((g - 0.35f) * 8.0f));
    float shade = 1.0f + 0.12f * g;
    return {c.r * shade, c.g * shade, c.b * shade};
}

} // namespace

std::vector<ground_tile> ground_tiles()
{
    std::vector<ground_tile> tiles;
    tiles.push_back({"grass.png", 0});
    tiles.push_back({"dirt.png", 15});
    for (int mask = 1; mask < 15; ++mask) {
        char name[32];
        snprintf(name, sizeof name, "grass-dirt-%d%d%d%d.png", mask >> 3 & 1, mask >> 2 & 1, mask >> 1 & 1,
                 mask & 1);
        tiles.push_back({name, mask});
    }
    return tiles;
}

picture paint_ground_tile(int mask)
{
    // Every picture uses the same noise, so blends match the plain tiles.
    static const fractal_noise grass_patches(11, 4, 4), grass_blades(12, 32, 3);
    static const fractal_noise dirt_patches(21, 4, 4), dirt_grain(22, 32, 3), edge(31, 8, 3);
    picture p(tile_pixels, tile_pixels);
    float c00 = mask >> 3 & 1, c10 = mask >> 2 & 1, c01 = mask >> 1 & 1, c11 = mask & 1;
    for (int y = 0; y < tile_pixels; ++y)
        for (int x = 0; x < tile_pixels; ++x) {
            float u = (x + 0.5f) / tile_pixels, v = (y + 0.5f) / tile_pixels;
            // Position between the mask's corners.
            float cu = (u - 0.0625f) / 0.875f, cv = (v - 0.0625f) / 0.875f;
            cu = cu < 0 ? 0 : (cu > 1 ? 1 : cu);
            cv = cv < 0 ? 0 : (cv > 1 ? 1 : cv);
            float d = lerp(lerp(c00, c10, cu), lerp(c01, c11, cu), cv);
            float amount = mask == 0 || mask == 15 ? d : smoothstep((d - 0.5f + 0.3f * edge.at(u * 8, v * 8)) * 6.0f + 0.5f);
            colour g = grass_at(grass_patches, grass_blades, u, v);
            colour s = dirt_at(dirt_patches, dirt_grain, u, v);
            colour c = mix(g, s, amount);
            uint8_t* out = p.at(x, y);
            out[0] = channel(c.r);
            out[1] = channel(c.g);
            out[2] = channel(c.b);
        }
    return p;
}

bool make_roost_texture(const std::string& data_folder)
{
    // A soft round puff in the alpha channel over white, so that the tile's
    // roost colour tints it and the particle's own alpha fades it; without
    // the alpha every particle would show as its whole square.
    const int n = 32;
    std::vector<uint8_t> rgba((size_t)n * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float dx = (x + 0.5f) / n * 2.0f - 1.0f, dy = (y + 0.5f) / n * 2.0f - 1.0f;
            // Clear by the edge pixels' centres, which lie 1/n inside.
            float r = std::sqrt(dx * dx + dy * dy) * n / (n - 2);
            uint8_t* out = &rgba[((size_t)y * n + x) * 4];
            out[0] = out[1] = out[2] = 255;
            out[3] = channel(255.0f * (1.0f - smoothstep(r)));
        }
    return write_rgba_picture(data_folder + "/roost.png", rgba.data(), n, n);
}

} // namespace datagen
