// "map.png", the HUD's track map, drawn from a track's tile map: the track
// (the tiles' share of dirt) as a pale band with a dark outline over a
// translucent field, so the map reads at a glance over any view. Texture
// column u and row v stand for world x and z, the map's top left corner at
// the field's origin, as the HUD draws it.
#include "datagen.h"
#include "track_files.h"

#include "terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace datagen {

bool write_track_map(const std::string& folder, const terrain* t, const std::vector<float>& tile_dirt)
{
    constexpr int kSize = 256;
    const int cells = 1 << t->order;
    // The dirt share at each cell's centre.
    std::vector<float> share((size_t)cells * cells, 0.0f);
    for (int cz = 0; cz < cells; ++cz)
        for (int cx = 0; cx < cells; ++cx) {
            int tile = t->tile_map[(size_t)cx + ((size_t)cz << t->order)];
            share[(size_t)cx + (size_t)cz * cells] = tile < (int)tile_dirt.size() ? tile_dirt[tile] : 0.0f;
        }
    auto at = [&](int x, int z) {
        x = std::clamp(x, 0, cells - 1);
        z = std::clamp(z, 0, cells - 1);
        return share[(size_t)x + (size_t)z * cells];
    };
    // Bilinear between cell centres, so the band's edge is smooth.
    std::vector<float> field((size_t)kSize * kSize);
    for (int v = 0; v < kSize; ++v)
        for (int u = 0; u < kSize; ++u) {
            float fx = (u + 0.5f) * cells / kSize - 0.5f, fz = (v + 0.5f) * cells / kSize - 0.5f;
            int x0 = (int)std::floor(fx), z0 = (int)std::floor(fz);
            float ax = fx - x0, az = fz - z0;
            float top = at(x0, z0) + (at(x0 + 1, z0) - at(x0, z0)) * ax;
            float bottom = at(x0, z0 + 1) + (at(x0 + 1, z0 + 1) - at(x0, z0 + 1)) * ax;
            field[(size_t)u + (size_t)v * kSize] = top + (bottom - top) * az;
        }
    // Distance in pixels to the nearest track pixel, up to the outline's
    // reach, gives the outline.
    constexpr int kOutline = 3;
    std::vector<uint8_t> rgba((size_t)kSize * kSize * 4);
    for (int v = 0; v < kSize; ++v)
        for (int u = 0; u < kSize; ++u) {
            uint8_t* p = &rgba[4 * ((size_t)u + (size_t)v * kSize)];
            float f = field[(size_t)u + (size_t)v * kSize];
            if (f >= 0.5f) {
                // Pale sand, a little darker where the tiles are partly grass.
                float k = std::clamp((f - 0.5f) * 2.0f, 0.0f, 1.0f);
                p[0] = (uint8_t)(220 + 28 * k);
                p[1] = (uint8_t)(200 + 30 * k);
                p[2] = (uint8_t)(150 + 40 * k);
                p[3] = 255;
                continue;
            }
            float nearest = 1e9f;
            for (int dz = -kOutline; dz <= kOutline; ++dz)
                for (int dx = -kOutline; dx <= kOutline; ++dx) {
                    int x = u + dx, z = v + dz;
                    if (x < 0 || z < 0 || x >= kSize || z >= kSize || field[(size_t)x + (size_t)z * kSize] < 0.5f)
                        continue;
                    nearest = std::min(nearest, std::sqrt((float)(dx * dx + dz * dz)));
                }
            if (nearest <= kOutline) {
                p[0] = 20, p[1] = 22, p[2] = 24, p[3] = 235;
            } else {
                // The field: dark green, see-through.
                p[0] = 28, p[1] = 52, p[2] = 30, p[3] = 120;
            }
        }
    // A frame round the field.
    for (int k = 0; k < kSize; ++k)
        for (int e = 0; e < 2; ++e) {
            int edges[4][2] = {{k, e}, {k, kSize - 1 - e}, {e, k}, {kSize - 1 - e, k}};
            for (auto& xy : edges) {
                uint8_t* p = &rgba[4 * ((size_t)xy[0] + (size_t)xy[1] * kSize)];
                p[0] = 200, p[1] = 200, p[2] = 200, p[3] = 200;
            }
        }
    return write_rgba_picture(folder + "/map.png", rgba.data(), kSize, kSize);
}

} // namespace datagen
