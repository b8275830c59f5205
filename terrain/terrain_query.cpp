// Height and normal queries, the height setter, vertex normals and the dirty
// marks of the low-detail blocks.
#include "terrain/terrain.h"
#include "terrain/terrain_local.h"

#include <cmath>
#include <cstring>

using namespace terrain_detail;

namespace {

// Sample coordinates are held within +-2^24 before the float-to-int
// conversion: every coordinate that far out reads the same border samples,
// and NaN reads the corner at the low bound.
constexpr float coordinate_limit = 16777216.0f;

// Both tests are negated so that NaN, which fails every comparison, takes the first return and
// never reaches a conversion to int.
float hold_coordinate(float u)
{
    if (!(u >= -coordinate_limit))
        return -coordinate_limit;
    if (!(u <= coordinate_limit))
        return coordinate_limit;
    return u;
}

// The triangle of the cell under a point: base corner (bi, bj), x-neighbour
// column oi, z-neighbour row oj, weights a along x and b along z.
struct cell_triangle {
    int bi, bj, oi, oj;
    float a, b;
};

// u and v in cells of the grid being interpolated.
cell_triangle locate_cells(float u, float v)
{
    u = hold_coordinate(u);
    v = hold_coordinate(v);
    // Rounds down rather than toward zero, so a point left of the field falls in the cell on its
    // left and the fractions stay within 0..1.
    int i = (int)std::floor((double)u);
    int j = (int)std::floor((double)v);
    float fx = u - (float)i;
    float fz = v - (float)j;
    cell_triangle c;
    c.bj = j;
    c.oj = j + 1;
    c.b = fz;
    // The diagonal alternates from cell to cell: an odd i + j puts the right angle at the low-x
    // corner, an even one at the high-x corner, with a then measured leftward. triangle_vertices
    // splits cells the same way; if the two disagreed, heights and normals would describe
    // different surfaces.
    if ((i + j) & 1) {
        c.bi = i;
        c.oi = i + 1;
        c.a = fx;
    } else {
        c.bi = i + 1;
        c.oi = i;
        c.a = 1.0f - fx;
    }
    // Example: u = 2.75, v = 3.5 gives i + j = 5, a = 0.75, b = 0.5. The sum 1.25 is past the
    // diagonal, so the base corner becomes (3, 4), the neighbours column 2 and row 3, and the
    // weights 0.25 and 0.5.
    if (c.a + c.b > 1.0f) {
        // The other triangle of the cell: its right angle is at the opposite
        // corner of the diagonal.
        int base = c.oi;
        c.oi = c.bi;
        c.bi = base;
        c.bj = j + 1;
        c.oj = j;
        c.a = 1.0f - c.a;
        c.b = 1.0f - fz;
    }
    return c;
}

cell_triangle locate(const terrain* t, float x, float z)
{
    return locate_cells(x * t->inv_spacing, z * t->inv_spacing);
}

// Indices off the field read the nearest border sample, which continues the border heights
// outward.
float clamped_sample(const terrain* t, int i, int j)
{
    int last = t->size - 1;
    return sample(t, clamp_int(i, 0, last), clamp_int(j, 0, last));
}

float clamped_loaded_sample(const terrain* t, int i, int j)
{
    int last = t->size - 1;
    return t->loaded_heights[(size_t)clamp_int(i, 0, last) + (size_t)clamp_int(j, 0, last) * (size_t)t->size];
}

// The three vertices of triangle k of cell (i, j), as sample indices.
void triangle_vertices(int i, int j, int k, int v[3][2])
{
    // Triangle 0 holds the cell's left edge and triangle 1 its right edge; the third vertex lies
    // on the opposite edge, in the row that the cell's parity selects.
    int p = (i + j) & 1;
    v[0][0] = i + k;
    v[0][1] = j;
    v[1][0] = i + k;
    v[1][1] = j + 1;
    v[2][0] = i + 1 - k;
    v[2][1] = (k == p) ? j + 1 : j;
}

// Recomputes a stored normal only when its dirty bit is set. index is twice the cell column plus
// the triangle number, and one running number addresses both the bit and the three floats.
void refresh_triangle_normal(terrain* t, int row, int index)
{
    size_t bit = (size_t)row * (size_t)triangles_per_row(t) + (size_t)index;
    if (!bit_test(t->triangle_normals_dirty, bit))
        return;
    int v[3][2];
    triangle_vertices(index >> 1, row, index & 1, v);
    double s = t->spacing;
    double p[3][3];
    for (int n = 0; n < 3; ++n) {
        p[n][0] = v[n][0] * s;
        p[n][1] = sample(t, v[n][0], v[n][1]);
        p[n][2] = v[n][1] * s;
    }
    double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    double nx = e1[1] * e2[2] - e1[2] * e2[1];
    double ny = e1[2] * e2[0] - e1[0] * e2[2];
    double nz = e1[0] * e2[1] - e1[1] * e2[0];
    // The edge order winds triangle 1 the other way, so its normal comes out downward and is
    // turned up. ny is plus or minus the squared spacing, so a nonzero spacing keeps the length
    // above zero.
    if (ny < 0) {
        nx = -nx;
        ny = -ny;
        nz = -nz;
    }
    double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    float* out = t->triangle_normals + 3 * bit;
    out[0] = (float)(nx / len);
    out[1] = (float)(ny / len);
    out[2] = (float)(nz / len);
    bit_clear(t->triangle_normals_dirty, bit);
}

int block_of(const terrain* t, int v)
{
    if (v < 0)
        return 0;
    int b = v / low_detail_block_samples;
    return b < t->low_detail_count - 1 ? b : t->low_detail_count - 1;
}

} // namespace

void terrain_reset(terrain* t)
{
    // Overwrites the record's pointers without freeing them, so arrays it owns must be released
    // before the call.
    memset(t, 0, sizeof *t);
    t->detail_texture_size = 128;
    t->ring_centre[0] = ring_centre_unplaced;
    t->ring_centre[1] = ring_centre_unplaced;
}

int terrain_node_count(int order)
{
    // Sum of 4^k nodes over levels 0 to order: order 2 gives (64 - 1) / 3 = 21 = 1 + 4 + 16. The
    // shift fits an int up to order 14.
    return ((1 << (2 * (order + 1))) - 1) / 3;
}

float terrain_height_at(const terrain* t, float x, float z)
{
    cell_triangle c = locate(t, x, z);
    float h0 = clamped_sample(t, c.bi, c.bj);
    float h1 = clamped_sample(t, c.oi, c.bj);
    float h2 = clamped_sample(t, c.bi, c.oj);
    return h0 + c.a * (h1 - h0) + c.b * (h2 - h0);
}

float terrain_loaded_height_at(const terrain* t, float x, float z)
{
    cell_triangle c = locate(t, x, z);
    float h0 = clamped_loaded_sample(t, c.bi, c.bj);
    float h1 = clamped_loaded_sample(t, c.oi, c.bj);
    float h2 = clamped_loaded_sample(t, c.bi, c.oj);
    return h0 + c.a * (h1 - h0) + c.b * (h2 - h0);
}

float terrain_grid_height(const terrain* t, const float* heights, int step, float u, float v)
{
    if (step < 1)
        step = 1;
    // Cells here are step samples wide, so the parity that picks the diagonal follows the coarse
    // grid. With step 4, u = 6 becomes 1.5 and lies between samples 4 and 8.
    cell_triangle c = locate_cells(u / (float)step, v / (float)step);
    int last = t->size - 1;
    auto at = [&](int i, int j) {
        int x = clamp_int(i, 0, last / step) * step, z = clamp_int(j, 0, last / step) * step;
        return heights[(size_t)x + (size_t)z * (size_t)t->size];
    };
    float h0 = at(c.bi, c.bj);
    float h1 = at(c.oi, c.bj);
    float h2 = at(c.bi, c.oj);
    return h0 + c.a * (h1 - h0) + c.b * (h2 - h0);
}

int terrain_tile_at(const terrain* t, float x, float z)
{
    if (!t->tile_map)
        return 0;
    // Tile cells are two samples a side; the cell index is held before the
    // conversion so that any coordinate converts.
    float last = (float)((1 << t->order) - 1);
    float u = x * 0.5f * t->inv_spacing;
    float v = z * 0.5f * t->inv_spacing;
    // Written so that NaN fails the first test and reads cell 0. With a spacing of 2, x = 9 gives
    // 9 * 0.5 * 0.5 = 2.25, which is tile column 2.
    u = u >= 0.0f ? (u <= last ? u : last) : 0.0f;
    v = v >= 0.0f ? (v <= last ? v : last) : 0.0f;
    return t->tile_map[(size_t)(int)u + ((size_t)(int)v << t->order)];
}

void terrain_normal_at(const terrain* t, float x, float z, float out[3])
{
    cell_triangle c = locate(t, x, z);
    float h0 = clamped_sample(t, c.bi, c.bj);
    float h1 = clamped_sample(t, c.oi, c.bj);
    float h2 = clamped_sample(t, c.bi, c.oj);
    // The neighbour may lie on either side of the base corner, so the distance is signed to keep
    // the slope's sign right. The result is not of unit length: its y is the squared spacing.
    float dx = (float)(c.oi - c.bi) * t->spacing;
    float dz = (float)(c.oj - c.bj) * t->spacing;
    float gx = (h1 - h0) / dx;
    float gz = (h2 - h0) / dz;
    float s2 = t->spacing * t->spacing;
    out[0] = s2 * -gx;
    out[1] = s2;
    out[2] = s2 * -gz;
}

void terrain_set_height(terrain* t, int i, int j, float h)
{
    if (!t->heights || i < 0 || j < 0 || i >= t->size || j >= t->size || t->edit_lock)
        return;
    // Checked before anything is stored, so a refused height leaves the record unchanged.
    if (!std::isfinite(h))
        return;
    t->edit_flags = 7;
    // The bounds only widen here; lowering the highest sample leaves max_height as it was until
    // write_terrain_hf measures the field again.
    if (h > t->max_height)
        t->max_height = h;
    if (h < t->min_height)
        t->min_height = h;
    t->heights[(size_t)i + (size_t)j * (size_t)t->size] = h;
    terrain_mark_heights_changed(t, i, j, i, j);
}

void terrain_mark_heights_changed(terrain* t, int i0, int j0, int i1, int j1)
{
    // Each sample's marks are a rectangle of normals and one of triangles
    // that grow with (i, j) and overlap their neighbours', so the union over
    // a rectangle of samples is again one rectangle of each.
    int last = t->size - 1;
    if (t->normals_stale) {
        for (int z = clamp_int(j0 - 1, 0, last); z <= clamp_int(j1 + 1, 0, last); ++z)
            for (int x = clamp_int(i0 - 1, 0, last); x <= clamp_int(i1 + 1, 0, last); ++x)
                bit_set(t->normals_stale, (size_t)x + (size_t)z * (size_t)t->size);
    }
    // A sample touches the cells on both sides of it in two rows: i = 5 marks triangles 8 to 11,
    // the pairs of cells 4 and 5, in rows j - 1 and j.
    if (t->triangle_normals_dirty) {
        int per_row = triangles_per_row(t);
        for (int row = clamp_int(j0 - 1, 0, last - 1); row <= clamp_int(j1, 0, last - 1); ++row)
            for (int k = clamp_int(2 * i0 - 2, 0, per_row - 1); k <= clamp_int(2 * i1 + 1, 0, per_row - 1); ++k)
                bit_set(t->triangle_normals_dirty, (size_t)row * (size_t)per_row + (size_t)k);
    }
}

void terrain_vertex_normal(terrain* t, int i, int j, float out[3])
{
    int first, count;
    // Where i + j is even the diagonals of all four surrounding cells meet at the sample, giving
    // eight triangles, four a row. Where it is odd they pass it by, leaving one triangle per cell,
    // two a row.
    if ((i + j) & 1) {
        first = 2 * i - 1;
        count = 2;
    } else {
        first = 2 * i - 2;
        count = 4;
    }
    int per_row = triangles_per_row(t);
    int last_row = t->size - 2;
    double sum[3] = {0, 0, 0};
    for (int r = j - 1; r <= j; ++r) {
        // At the border the clamps repeat edge triangles instead of skipping them, so the number
        // of terms stays the same and some count more than once.
        int row = clamp_int(r, 0, last_row);
        for (int n = 0; n < count; ++n) {
            int index = clamp_int(first + n, 0, per_row - 1);
            // The normal must be brought up to date before it is read below; marking a height
            // change only sets bits.
            refresh_triangle_normal(t, row, index);
            const float* tn = t->triangle_normals + 3 * ((size_t)row * (size_t)per_row + (size_t)index);
            sum[0] += tn[0];
            sum[1] += tn[1];
            sum[2] += tn[2];
        }
    }
    double len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    out[0] = (float)(sum[0] / len);
    out[1] = (float)(sum[1] / len);
    out[2] = (float)(sum[2] / len);
}

// Corners are inclusive sample indices with the lower one first. block_of limits them to existing
// blocks, so a rectangle past the edge marks the border blocks.
void terrain_mark_blocks_dirty(terrain* t, int x0, int z0, int x1, int z1)
{
    if (!t->low_detail_dirty || t->low_detail_count <= 0)
        return;
    int c0 = block_of(t, x0), c1 = block_of(t, x1);
    int r0 = block_of(t, z0), r1 = block_of(t, z1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            bit_set(t->low_detail_dirty, (size_t)r * (size_t)t->low_detail_count + (size_t)c);
}

void terrain_mark_textures_dirty(terrain* t, int x0, int z0, int x1, int z1)
{
    int last = t->size - 1;
    terrain_mark_blocks_dirty(t, clamp_int(x0, 0, last), clamp_int(z0, 0, last), clamp_int(x1, 0, last),
                              clamp_int(z1, 0, last));
}

int terrain_dirty_block_count(const terrain* t)
{
    if (!t->low_detail_dirty || t->low_detail_count <= 0)
        return 0;
    size_t bits = (size_t)t->low_detail_count * (size_t)t->low_detail_count;
    int count = 0;
    for (size_t i = 0; i < bits; ++i)
        count += bit_test(t->low_detail_dirty, i);
    return count;
}
