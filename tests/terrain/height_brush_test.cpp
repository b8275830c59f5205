// The bump and volume brushes: the weight curve, what the returned sum
// counts at the edge of the field, the volume kept by the volume brush, the
// marks left for the renderer and the rebuild, and inputs that must change
// nothing.
#include "terrain/height_brush.h"
#include "erosion_fixture.h"
#include "terrain/terrain_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Adds up in double, so that float rounding does not build up over thousands of samples. The flat
// fields these tests start from sum to 0, so the result is the net height a brush has added.
double height_sum(const terrain* t)
{
    double sum = 0.0;
    for (int n = 0; n < t->size * t->size; ++n)
        sum += t->heights[n];
    return sum;
}

// Sample i along x in row j along z, with rows stored one after another. There is no bounds check,
// so both must lie in 0..size-1.
float at(const terrain* t, int i, int j)
{
    return t->heights[i + j * t->size];
}

// Clears the bitmap that holds one bit a low-detail block, so that marks found later come from the
// brush alone. The word count rounds up: 3 blocks a side give 9 bits and (9 + 31) / 32 = 1 word.
void clear_block_marks(terrain* t)
{
    int words = (t->low_detail_count * t->low_detail_count + 31) / 32;
    for (int w = 0; w < words; ++w)
        t->low_detail_dirty[w] = 0;
}

// The weight is 2q^3 - 3q^2 + 1, where q is the distance from the centre divided by the radius. A
// whole bump counts as one change, however many samples it moves.
TEST(HeightBrush, BumpFollowsTheSmoothCurve)
{
    terrain_ptr t = flat_field();
    int changes = t->change_count;
    float sum = terrain_add_bump(t.get(), 20.0f, 30.0f, 4.0f, -2.0f);
    EXPECT_EQ(t->change_count, changes + 1);
    EXPECT_FLOAT_EQ(at(t.get(), 20, 30), -2.0f);
    // q = 1/2 gives 2/8 - 3/4 + 1 = 1/2; q = 3/4 gives 27/32 - 27/16 + 1.
    EXPECT_FLOAT_EQ(at(t.get(), 22, 30), -1.0f);
    // Three samples from the centre q is 3/4, the weight 0.15625 and the height -0.3125.
    EXPECT_FLOAT_EQ(at(t.get(), 20, 27), -2.0f * (27.0f / 32.0f - 27.0f / 16.0f + 1.0f));
    // The rim and beyond are untouched; the window is 8 x 8 samples.
    EXPECT_FLOAT_EQ(at(t.get(), 24, 30), 0.0f);
    // With radius 4 the window runs over x = 17..24. Sample 24 is in it with weight 0, while 16 is
    // already outside.
    EXPECT_FLOAT_EQ(at(t.get(), 16, 30), 0.0f);
    // The window lies wholly on the field here, so the returned sum and the change in the heights
    // agree but for rounding.
    EXPECT_NEAR(sum, height_sum(t.get()), 1e-4);
    EXPECT_LT(sum, 0.0f);
}

// Position and radius are in world units: at spacing 2 the centre (40, 60) is sample (20, 30) and
// radius 8 spans 4 samples. Sample 22 is then at q = 1/2. The amount is not scaled.
TEST(HeightBrush, SpacingScalesTheRadius)
{
    terrain_ptr t = flat_field(6, 2.0f);
    terrain_add_bump(t.get(), 40.0f, 60.0f, 8.0f, 1.0f);
    EXPECT_FLOAT_EQ(at(t.get(), 20, 30), 1.0f);
    EXPECT_FLOAT_EQ(at(t.get(), 22, 30), 0.5f);
}

// Both centres fall exactly on a sample, so the two windows hold the same weights and must return
// the same sum, wherever the field ends.
TEST(HeightBrush, SumCountsSamplesOffTheField)
{
    terrain_ptr inside = flat_field();
    terrain_ptr corner = flat_field();
    float inner = terrain_add_bump(inside.get(), 40.0f, 40.0f, 3.5f, 1.0f);
    float edge = terrain_add_bump(corner.get(), 0.0f, 0.0f, 3.5f, 1.0f);
    EXPECT_FLOAT_EQ(edge, inner);
    // Only about a quarter of the bump lies on the field.
    double changed = height_sum(corner.get());
    // The samples on the two border lines count in full, which lifts the share above a quarter. It
    // still stays below half.
    EXPECT_LT(changed, 0.5 * edge);
    EXPECT_GT(changed, 0.2 * edge);
    // Off-field samples are read from the border, never written.
    EXPECT_FLOAT_EQ(at(corner.get(), 0, 0), 1.0f);
}

// For a bump the amount is the height at the centre. Here it is shared out by weight, so the
// samples together rise by 3 although the centre falls between samples.
TEST(HeightBrush, VolumeAddsItsAmountInTotal)
{
    terrain_ptr t = flat_field();
    terrain_add_volume(t.get(), 50.3f, 60.7f, 4.0f, 3.0f);
    EXPECT_NEAR(height_sum(t.get()), 3.0, 1e-5);
    EXPECT_GT(at(t.get(), 50, 61), at(t.get(), 53, 61));
}

// The weights are scaled to a total of 1 only when they add up to more. Here q is about 0.884 and
// each weight about 0.037, so the field gains about 0.149 of the 1 asked for. Dividing by that
// small total would lift each sample by 0.25 instead.
TEST(HeightBrush, VolumeOverWeightsBelowOneAddsOnlyItsShare)
{
    terrain_ptr t = flat_field();
    // A radius of 0.8 samples amid four samples, each 0.71 away.
    terrain_add_volume(t.get(), 10.5f, 10.5f, 0.8f, 1.0f);
    float q = std::sqrt(0.5f) / 0.8f;
    float w = (2.0f * q - 3.0f) * q * q + 1.0f;
    EXPECT_NEAR(height_sum(t.get()), 4.0 * w, 1e-5);
    EXPECT_NEAR(at(t.get(), 10, 10), w, 1e-6);
}

// The two zeros take different paths. Amount 0 returns before anything is counted or marked, while
// radius 0 still moves the change counter although its window holds no sample.
TEST(HeightBrush, AmountZeroDoesNothingAndRadiusZeroOnlyCounts)
{
    terrain_ptr t = flat_field();
    clear_block_marks(t.get());
    int changes = t->change_count;
    EXPECT_EQ(terrain_add_bump(t.get(), 20.0f, 20.0f, 4.0f, 0.0f), 0.0f);
    terrain_add_volume(t.get(), 20.0f, 20.0f, 4.0f, 0.0f);
    EXPECT_EQ(t->change_count, changes);
    EXPECT_EQ(terrain_dirty_block_count(t.get()), 0);
    EXPECT_EQ(t->edit_flags, 0);

    EXPECT_EQ(terrain_add_bump(t.get(), 20.0f, 20.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(t->change_count, changes + 1);
    EXPECT_EQ(height_sum(t.get()), 0.0);
    EXPECT_EQ(terrain_dirty_block_count(t.get()), 0);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores, as GoogleTest demands.
struct bad_brush {
    const char* name;
    float x, z, radius, amount;
};

class HeightBrushBadInput : public ::testing::TestWithParam<bad_brush> {};

// Unlike a radius of 0, these inputs must not even move the change counter. The comparison with 0
// also fails if a NaN leaks into the returned sum.
TEST_P(HeightBrushBadInput, ChangesNothing)
{
    const bad_brush& b = GetParam();
    terrain_ptr t = flat_field();
    int changes = t->change_count;
    EXPECT_EQ(terrain_add_bump(t.get(), b.x, b.z, b.radius, b.amount), 0.0f);
    terrain_add_volume(t.get(), b.x, b.z, b.radius, b.amount);
    EXPECT_EQ(height_sum(t.get()), 0.0);
    EXPECT_EQ(t->change_count, changes);
}

// FarOff is a finite number, so a check for NaN and infinity alone would let it through. It has to
// be turned away for its distance from the field.
INSTANTIATE_TEST_SUITE_P(Table, HeightBrushBadInput,
                         ::testing::Values(bad_brush{"XNaN", NAN, 10, 4, 1}, bad_brush{"ZInfinite", 10, INFINITY, 4, 1},
                                           bad_brush{"RadiusNaN", 10, 10, NAN, 1},
                                           bad_brush{"AmountInfinite", 10, 10, 4, INFINITY},
                                           bad_brush{"FarOff", 1.0e9f, 10, 4, 1}),
                         [](const ::testing::TestParamInfo<bad_brush>& info) { return std::string(info.param.name); });

// Converting 1e30 to int is undefined in C++, so the radius has to be bounded before a window is
// made from it. The bound must still let the bump reach the corner sample.
TEST(HeightBrush, HugeRadiusIsHeldToTheField)
{
    terrain_ptr t = flat_field();
    float sum = terrain_add_bump(t.get(), 64.0f, 64.0f, 1.0e30f, 1.0f);
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_GT(at(t.get(), 0, 0), 0.0f);
}

TEST(HeightBrush, MarksTheBlocksOfItsWindowAndSetsStaleNormals)
{
    // 1025 samples a side: three low-detail blocks of 384 samples.
    terrain_ptr t = flat_field(9, 1.0f);
    ASSERT_EQ(t->low_detail_count, 3);
    clear_block_marks(t.get());
    // Sample (382, 10) has index 10632, which is bit 8 of word 332. The whole word is cleared
    // first, so the bit tested below can only come from the brush.
    size_t s = 382 + 10 * (size_t)t->size;
    t->normals_stale[s >> 5] = 0;
    // The window covers x = 377..388 and so crosses from block 0 (samples 0..383) into block 1
    // (384..767). In z it stays within the first row of blocks, hence two marks.
    terrain_add_bump(t.get(), 382.0f, 10.0f, 6.0f, -0.5f);
    EXPECT_EQ(terrain_dirty_block_count(t.get()), 2);
    EXPECT_TRUE(t->low_detail_dirty[0] & 1u);
    EXPECT_TRUE(t->low_detail_dirty[0] & 2u);
    EXPECT_TRUE((t->normals_stale[s >> 5] >> (s & 31)) & 1u);
    EXPECT_EQ(t->edit_flags, 7);
}

// The lock stops the writing, not the weighing, so a caller must not take a sum other than 0 as
// proof that the heights changed.
TEST(HeightBrush, EditLockKeepsTheHeightsButTheSumIsComputed)
{
    terrain_ptr t = flat_field();
    t->edit_lock = 1;
    float sum = terrain_add_bump(t.get(), 20.0f, 20.0f, 4.0f, -1.0f);
    EXPECT_LT(sum, 0.0f);
    EXPECT_EQ(height_sum(t.get()), 0.0);
}

} // namespace

namespace brush_marks {

struct marks_case {
    const char* name;
    float x, z, radius, amount;
    bool inside; // every sample of the window lies on the field
};

// The window begins at floor(x) - k + 1 and is 2k samples wide, with k the radius rounded up.
// off_centre_wide has k = 7 and covers x = 25..38, while over_the_corner begins at x = -3.
const marks_case marks_cases[] = {
    {"inside", 20.0f, 30.0f, 4.0f, -2.0f, true},
    {"off_centre_wide", 31.3f, 17.8f, 6.5f, 1.5f, true},
    {"over_the_corner", 1.5f, 62.2f, 5.0f, -1.0f, false},
    {"over_the_edge", 64.0f, 30.0f, 3.0f, 2.0f, false},
};

// Clears one bit a sample and one bit a triangle. Marks left from building the field would satisfy
// the comparison whatever the brush did.
void clear_normal_marks(terrain* t)
{
    size_t samples = (size_t)t->size * (size_t)t->size;
    size_t triangles = (size_t)(t->size - 1) * (size_t)terrain_detail::triangles_per_row(t);
    std::fill(t->normals_stale, t->normals_stale + terrain_detail::bitmap_words(samples), 0u);
    std::fill(t->triangle_normals_dirty, t->triangle_normals_dirty + terrain_detail::bitmap_words(triangles), 0u);
}

class BrushMarks : public ::testing::TestWithParam<marks_case> {};

// A bump changes the samples as setting each one through terrain_set_height
// would, and leaves the same stale normals and dirty triangles (a superset
// only where the window hangs off the field).
TEST_P(BrushMarks, AreThoseOfSettingEverySample)
{
    const marks_case& c = GetParam();
    terrain_ptr brushed = flat_field();
    terrain_ptr reference = flat_field();
    clear_normal_marks(brushed.get());
    clear_normal_marks(reference.get());
    terrain_add_bump(brushed.get(), c.x, c.z, c.radius, c.amount);
    // Works out the bump's window again, independently of the brush: x = 20 with radius 4 gives
    // 17..24.
    const int k = (int)std::ceil(c.radius);
    const int x0 = (int)std::floor(c.x) - k + 1, z0 = (int)std::floor(c.z) - k + 1;
    const int last = reference->size - 1;
    // The loop is cut to the field and covers the whole window, including samples the bump left at
    // 0. The reference takes over the brushed heights, so a difference that remains lies in the
    // marks or the height range.
    for (int j = std::max(z0, 0); j <= std::min(z0 + 2 * k - 1, last); ++j)
        for (int i = std::max(x0, 0); i <= std::min(x0 + 2 * k - 1, last); ++i)
            terrain_set_height(reference.get(), i, j, at(brushed.get(), i, j));
    for (int n = 0; n < brushed->size * brushed->size; ++n)
        ASSERT_EQ(brushed->heights[n], reference->heights[n]) << n;
    EXPECT_EQ(brushed->edit_flags, reference->edit_flags);
    EXPECT_EQ(brushed->min_height, reference->min_height);
    EXPECT_EQ(brushed->max_height, reference->max_height);
    size_t samples = (size_t)brushed->size * (size_t)brushed->size;
    size_t triangles = (size_t)(brushed->size - 1) * (size_t)terrain_detail::triangles_per_row(brushed.get());
    auto compare = [&](const uint32_t* got, const uint32_t* want, size_t words) {
        int marked = 0;
        for (size_t w = 0; w < words; ++w) {
            // Each wanted bit must be there and extra ones are allowed: got 1110 passes for want
            // 0110. Inside the field the words must match exactly.
            EXPECT_EQ(got[w] & want[w], want[w]) << w;
            if (c.inside) {
                EXPECT_EQ(got[w], want[w]) << w;
            }
            marked += __builtin_popcount(want[w]);
        }
        // Two empty bitmaps would agree as well, so at least one mark is required.
        EXPECT_GT(marked, 0);
    };
    compare(brushed->normals_stale, reference->normals_stale, terrain_detail::bitmap_words(samples));
    compare(brushed->triangle_normals_dirty, reference->triangle_normals_dirty,
            terrain_detail::bitmap_words(triangles));
}

INSTANTIATE_TEST_SUITE_P(Cases, BrushMarks, ::testing::ValuesIn(marks_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Under the edit lock nothing changes and nothing is marked.
TEST(BrushMarksLocked, LeaveTheFieldAlone)
{
    terrain_ptr t = flat_field();
    // Cleared before the locked bump, so that a bit found below would have been set despite the
    // lock.
    clear_normal_marks(t.get());
    t->edit_lock = 1;
    t->edit_flags = 0;
    terrain_add_bump(t.get(), 20.0f, 30.0f, 4.0f, -2.0f);
    EXPECT_EQ(height_sum(t.get()), 0.0);
    EXPECT_EQ(t->edit_flags, 0);
    size_t samples = (size_t)t->size * (size_t)t->size;
    for (size_t w = 0; w < terrain_detail::bitmap_words(samples); ++w)
        EXPECT_EQ(t->normals_stale[w], 0u) << w;
}

} // namespace brush_marks
