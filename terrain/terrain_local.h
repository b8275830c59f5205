// Private helpers shared by the terrain library's files: bitmaps and clamps.
#pragma once
#include "terrain/terrain.h"

#include <cstddef>
#include <cstdint>

namespace terrain_detail {

inline size_t bitmap_words(size_t bits)
{
    return (bits + 31) / 32;
}
inline void bit_set(uint32_t* map, size_t i)
{
    map[i >> 5] |= 1u << (i & 31);
}
inline void bit_clear(uint32_t* map, size_t i)
{
    map[i >> 5] &= ~(1u << (i & 31));
}
inline bool bit_test(const uint32_t* map, size_t i)
{
    return (map[i >> 5] >> (i & 31)) & 1u;
}

inline int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

inline float sample(const terrain* t, int i, int j)
{
    return t->heights[(size_t)i + (size_t)j * (size_t)t->size];
}

// Triangles of the field: 2 (size - 1) a row, size - 1 rows.
inline int triangles_per_row(const terrain* t)
{
    return 2 * (t->size - 1);
}

} // namespace terrain_detail
