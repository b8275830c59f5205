// Height and normal queries on planes and off the field, the height setter
// with its lock and marks, vertex normals and the low-detail dirty marks.
#include "terrain_fixture.h"
#include "tests/test_support.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

namespace {

// h = alpha x + beta z in world feet, with values whose products stay exact.
constexpr float plane_spacing = 2.0f;
constexpr float alpha = 0.5f;
constexpr float beta = -0.25f;

float plane(float x, float z)
{
    return alpha * x + beta * z;
}

terrain_ptr plane_terrain()
{
    return make_terrain(6, plane_spacing,
                        [](int i, int j) { return plane((float)i * plane_spacing, (float)j * plane_spacing); });
}

struct plane_point {
    float cell_x, cell_z; // in samples; the parity of the cell is floor(x) + floor(z)
};

void PrintTo(const plane_point& p, std::ostream* os)
{
    *os << "(" << p.cell_x << ", " << p.cell_z << ")";
}

class PlaneQuery : public ::testing::TestWithParam<plane_point> {};

TEST_P(PlaneQuery, HeightAndNormalAreThePlanes)
{
    terrain_ptr t = plane_terrain();
    float x = GetParam().cell_x * plane_spacing;
    float z = GetParam().cell_z * plane_spacing;
    EXPECT_EQ(terrain_height_at(t.get(), x, z), plane(x, z));
    float n[3];
    terrain_normal_at(t.get(), x, z, n);
    float s2 = plane_spacing * plane_spacing;
    EXPECT_EQ(n[0], s2 * -alpha);
    EXPECT_EQ(n[1], s2);
    EXPECT_EQ(n[2], s2 * -beta);
}

// Both triangles of even cells (10, 20), (3, 5) and odd cells (11, 20),
// (4, 5), plus points on the diagonals and on cell edges.
INSTANTIATE_TEST_SUITE_P(BothParities, PlaneQuery,
                         ::testing::Values(plane_point{10.25f, 20.75f}, plane_point{10.75f, 20.25f},
                                           plane_point{3.5f, 5.5f}, plane_point{11.25f, 20.25f},
                                           plane_point{11.75f, 20.75f}, plane_point{4.5f, 5.5f},
                                           plane_point{4.125f, 5.875f}, plane_point{7.0f, 9.5f},
                                           plane_point{64.0f, 64.0f}, plane_point{0.0f, 0.0f}),
                         [](const auto& info) {
                             return case_name("%g_%g", double(info.param.cell_x), double(info.param.cell_z));
                         });

TEST(TerrainQuery, PointsOnADiagonalAgreeWithBothTriangles)
{
    test_random rnd(7);
    terrain_ptr t = make_terrain(6, 1.5f, [&](int, int) { return rnd.uniform(-20.0f, 40.0f); });
    auto h = [&](int i, int j) { return t->heights[i + j * t->size]; };
    for (int i = 3; i < 5; ++i) {
        int j = 8;
        float s = t->spacing;
        // On the shared diagonal both triangles give the mean of its ends.
        float mid = (i + j) % 2 == 0 ? 0.5f * (h(i, j) + h(i + 1, j + 1)) : 0.5f * (h(i + 1, j) + h(i, j + 1));
        EXPECT_NEAR(terrain_height_at(t.get(), (i + 0.5f) * s, (j + 0.5f) * s), mid, 1e-4);
        // Just either side of it the two triangles meet continuously.
        float eps = 1e-3f;
        float a = terrain_height_at(t.get(), (i + 0.5f + eps) * s, (j + 0.5f) * s);
        float b = terrain_height_at(t.get(), (i + 0.5f - eps) * s, (j + 0.5f) * s);
        EXPECT_NEAR(a, b, 0.2f);
    }
}

TEST(TerrainQuery, OffTheFieldReadsTheBorderSamples)
{
    // Integer heights so that either triangle's sum is exact.
    terrain_ptr t = make_terrain(6, 1.0f, [](int i, int j) { return (float)((i * 7 + j * 13) % 50); });
    auto h = [&](int i, int j) { return t->heights[i + j * t->size]; };
    float last = (float)(t->size - 1);
    // Beyond an edge: the edge column, interpolated along it by the fraction.
    EXPECT_EQ(terrain_height_at(t.get(), -5.5f, 3.0f), h(0, 3));
    EXPECT_EQ(terrain_height_at(t.get(), -5.5f, 3.5f), 0.5f * (h(0, 3) + h(0, 4)));
    EXPECT_EQ(terrain_height_at(t.get(), 17.0f, last + 40.25f), h(17, t->size - 1));
    // Beyond a corner: the corner sample, however far.
    const float far_points[][2] = {{-1e6f, -3.0f}, {-1.0f, -1.0f}, {1e30f, 1e30f},  {-1e30f, 1e30f},
                                   {last + 0.5f, -0.5f}};
    const int corner[][2] = {{0, 0}, {0, 0}, {128, 128}, {0, 128}, {128, 0}};
    for (int n = 0; n < 5; ++n) {
        float x = far_points[n][0], z = far_points[n][1];
        EXPECT_EQ(terrain_height_at(t.get(), x, z), h(corner[n][0], corner[n][1])) << x << " " << z;
        float nv[3];
        terrain_normal_at(t.get(), x, z, nv);
        EXPECT_EQ(nv[0], 0.0f);
        EXPECT_EQ(nv[1], 1.0f);
        EXPECT_EQ(nv[2], 0.0f);
    }
}

TEST(TerrainQuery, PositionsThatAreNotFiniteGiveAFiniteHeight)
{
    terrain_ptr t = make_terrain(6, 1.0f, [](int i, int j) { return (float)(i + 2 * j); });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[][2] = {{nan, 5.0f}, {5.0f, nan}, {nan, nan}, {inf, -inf}, {-inf, inf}};
    for (const auto& c : cases) {
        float h = terrain_height_at(t.get(), c[0], c[1]);
        EXPECT_TRUE(std::isfinite(h)) << c[0] << " " << c[1];
        float n[3];
        terrain_normal_at(t.get(), c[0], c[1], n);
        EXPECT_TRUE(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]));
    }
    EXPECT_EQ(terrain_height_at(t.get(), inf, -inf), t->heights[t->size - 1]);
}

TEST(TerrainGridHeight, StepOneIsTheHeightQueryOverAnyArray)
{
    test_random rnd(11);
    terrain_ptr t = make_terrain(6, 1.5f, [&](int, int) { return rnd.uniform(-20.0f, 40.0f); });
    std::vector<float> copy(t->heights, t->heights + (size_t)t->size * (size_t)t->size);
    for (int k = 0; k < 200; ++k) {
        float x = rnd.uniform(-10.0f, 210.0f), z = rnd.uniform(-10.0f, 210.0f);
        EXPECT_EQ(terrain_grid_height(t.get(), copy.data(), 1, x * t->inv_spacing, z * t->inv_spacing),
                  terrain_height_at(t.get(), x, z))
            << x << " " << z;
    }
}

TEST(TerrainGridHeight, ACoarseGridUsesEveryStepthSampleAndItsOwnDiagonals)
{
    // Integer heights so that the halves are exact.
    terrain_ptr t = make_terrain(6, 1.0f, [](int i, int j) { return (float)((i * 7 + j * 13) % 50); });
    auto h = [&](int i, int j) { return t->heights[i + j * t->size]; };
    const float* heights = t->heights;
    // At the coarse corners the samples themselves.
    EXPECT_EQ(terrain_grid_height(t.get(), heights, 4, 8.0f, 12.0f), h(8, 12));
    // Halfway along a coarse edge the mean of its two corners, whatever
    // the samples between them.
    EXPECT_EQ(terrain_grid_height(t.get(), heights, 4, 10.0f, 12.0f), 0.5f * (h(8, 12) + h(12, 12)));
    // Coarse cell (2, 3) is odd: split from (12, 12) to (8, 16); coarse
    // cell (2, 2) is even: split from (8, 8) to (12, 12).
    EXPECT_EQ(terrain_grid_height(t.get(), heights, 4, 10.0f, 14.0f), 0.5f * (h(12, 12) + h(8, 16)));
    EXPECT_EQ(terrain_grid_height(t.get(), heights, 4, 10.0f, 10.0f), 0.5f * (h(8, 8) + h(12, 12)));
    // Off the field: the border samples of the coarse grid.
    EXPECT_EQ(terrain_grid_height(t.get(), heights, 8, -50.0f, 16.0f), h(0, 16));
    EXPECT_EQ(terrain_grid_height(t.get(), heights, 8, 1e9f, 1e9f), h(128, 128));
    // A step below 1 counts as 1.
    EXPECT_EQ(terrain_grid_height(t.get(), heights, 0, 5.0f, 7.0f), h(5, 7));
}

TEST(TerrainSetHeight, OutsideTheFieldOrLockedChangesNothing)
{
    terrain_ptr t = plane_terrain();
    t->edit_flags = 0;
    size_t samples = (size_t)t->size * t->size;
    std::vector<float> before(t->heights, t->heights + samples);
    std::vector<uint32_t> stale(t->normals_stale, t->normals_stale + (samples + 31) / 32);
    float lo = t->min_height, hi = t->max_height;
    const int bad[][2] = {{-1, 0}, {0, -1}, {t->size, 3}, {3, t->size}};
    for (const auto& b : bad)
        terrain_set_height(t.get(), b[0], b[1], 1000.0f);
    t->edit_lock = 1;
    terrain_set_height(t.get(), 5, 5, 1000.0f);
    t->edit_lock = 0;
    terrain_set_height(t.get(), 5, 5, std::numeric_limits<float>::quiet_NaN());
    terrain_set_height(t.get(), 5, 5, std::numeric_limits<float>::infinity());
    EXPECT_EQ(t->edit_flags, 0);
    EXPECT_EQ(t->min_height, lo);
    EXPECT_EQ(t->max_height, hi);
    EXPECT_EQ(std::vector<float>(t->heights, t->heights + samples), before);
    EXPECT_EQ(std::vector<uint32_t>(t->normals_stale, t->normals_stale + (samples + 31) / 32), stale);
}

TEST(TerrainSetHeight, WidensTheBoundsAndMarksWhatMustBeRebuilt)
{
    terrain_ptr t = plane_terrain();
    int size = t->size;
    int per_row = 2 * (size - 1);
    auto stale = [&](int i, int j) { return (t->normals_stale[(i + j * size) >> 5] >> ((i + j * size) & 31)) & 1; };
    auto tri_dirty = [&](int row, int k) {
        size_t b = (size_t)row * per_row + k;
        return (t->triangle_normals_dirty[b >> 5] >> (b & 31)) & 1;
    };
    int changes = t->change_count;
    float hi = t->max_height;
    terrain_set_height(t.get(), 20, 30, hi + 5.0f);
    EXPECT_EQ(t->edit_flags, 7);
    EXPECT_EQ(t->max_height, hi + 5.0f);
    EXPECT_EQ(t->heights[20 + 30 * size], hi + 5.0f);
    EXPECT_EQ(t->change_count, changes); // the caller decides what reaches the thresholds
    for (int j = 28; j <= 32; ++j)
        for (int i = 18; i <= 22; ++i)
            EXPECT_EQ(stale(i, j), std::abs(i - 20) <= 1 && std::abs(j - 30) <= 1) << i << " " << j;
    for (int row = 28; row <= 31; ++row)
        for (int k = 36; k <= 43; ++k)
            EXPECT_EQ(tri_dirty(row, k), (row == 29 || row == 30) && k >= 38 && k <= 41) << row << " " << k;
    // Lowering the highest sample leaves the maximum alone.
    terrain_set_height(t.get(), 20, 30, 0.0f);
    EXPECT_EQ(t->max_height, hi + 5.0f);

    // At a corner the marks stay inside the field.
    terrain_set_height(t.get(), size - 1, size - 1, t->min_height - 1.0f);
    EXPECT_EQ(t->min_height, t->heights[size * size - 1]);
    EXPECT_EQ(stale(size - 1, size - 1), 1u);
    EXPECT_EQ(tri_dirty(size - 2, per_row - 1), 1u);
}

TEST(TerrainVertexNormal, FollowsEditsThroughTheDirtyTriangles)
{
    test_random rnd(3);
    std::vector<float> hs(129 * 129);
    for (float& h : hs)
        h = rnd.uniform(0.0f, 10.0f);
    terrain_ptr edited = make_terrain(6, 1.0f, [&](int i, int j) { return hs[i + j * 129]; });
    float before[3];
    terrain_vertex_normal(edited.get(), 41, 40, before);
    terrain_set_height(edited.get(), 40, 40, 30.0f);
    hs[40 + 40 * 129] = 30.0f;
    terrain_ptr fresh = make_terrain(6, 1.0f, [&](int i, int j) { return hs[i + j * 129]; });
    for (int j = 39; j <= 41; ++j)
        for (int i = 39; i <= 41; ++i) {
            float a[3], b[3];
            terrain_vertex_normal(edited.get(), i, j, a);
            terrain_vertex_normal(fresh.get(), i, j, b);
            EXPECT_EQ(memcmp(a, b, sizeof a), 0) << i << " " << j;
        }
    float after[3];
    terrain_vertex_normal(edited.get(), 41, 40, after);
    EXPECT_NE(memcmp(before, after, sizeof after), 0);
}

TEST(TerrainVertexNormal, UnitOnPlanesAndAtTheCorners)
{
    terrain_ptr t = plane_terrain();
    double len = std::sqrt(alpha * alpha + 1.0 + beta * beta);
    const int points[][2] = {{0, 0}, {128, 0}, {0, 128}, {128, 128}, {10, 11}, {10, 10}, {0, 57}};
    for (const auto& p : points) {
        float n[3];
        terrain_vertex_normal(t.get(), p[0], p[1], n);
        EXPECT_NEAR(n[0], -alpha / len, 1e-6) << p[0] << " " << p[1];
        EXPECT_NEAR(n[1], 1.0 / len, 1e-6);
        EXPECT_NEAR(n[2], -beta / len, 1e-6);
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-6);
    }
}

TEST(TerrainDirtyBlocks, MarksClampToTheField)
{
    terrain_ptr t = make_terrain(9, 1.0f, [](int, int) { return 0.0f; });
    ASSERT_EQ(t->low_detail_count, 3);
    EXPECT_EQ(terrain_dirty_block_count(t.get()), 0);

    // Entirely outside beyond the high corner: the corner block.
    terrain_mark_textures_dirty(t.get(), 5000, 5000, 6000, 7000);
    EXPECT_EQ(terrain_dirty_block_count(t.get()), 1);
    EXPECT_EQ(t->low_detail_dirty[0] >> 8 & 1, 1u);

    // Across block borders: 383 is block 0, 384 block 1.
    memset(t->low_detail_dirty, 0, sizeof(uint32_t));
    terrain_mark_blocks_dirty(t.get(), 383, -20, 384, 0);
    EXPECT_EQ(t->low_detail_dirty[0], 0x3u);
    // A reversed rectangle marks nothing.
    terrain_mark_blocks_dirty(t.get(), 800, 0, 0, 0);
    EXPECT_EQ(t->low_detail_dirty[0], 0x3u);
    terrain_mark_textures_dirty(t.get(), -100, -100, 2000, 2000);
    EXPECT_EQ(terrain_dirty_block_count(t.get()), 9);
}

} // namespace
