// The height brushes, Snap and the undo ring on a 33 x 33 field: strokes
// relative to the last snapshot (no pile-up), the sub-modes, Smooth against
// a brute-force disc mean, Smudge, Snap's coarse grid, the gradient brushes
// and the ring of snapshots.
#include "tests/editor/editor_fixture.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace editor_test;

class Brushes : public editor_fixture {
protected:
    // One press in the current mode: the snapshot at the press, a stroke
    // along the segment, the snapshot at the release.
    void press_stroke(float x0, float z0, float x1, float z1)
    {
        editor_snapshot();
        editor_brush_stroke(x0, z0, x1, z1, editor_brush_radius(), editor_brush_inner_radius(), editor_brush_strength());
        editor_snapshot();
    }
    void stroke(float x0, float z0, float x1, float z1)
    {
        editor_brush_stroke(x0, z0, x1, z1, editor_brush_radius(), editor_brush_inner_radius(), editor_brush_strength());
    }
    std::vector<float> heights() const { return field->heights; }
};

TEST_F(Brushes, RaiseLiftsTheCentreByTheStrengthHoweverOftenItStrokes)
{
    editor_set_mode(editor_raise);
    brush(4.0f, 0.5, 0.0); // 2^0 = 1 ft
    editor_snapshot();
    for (int k = 0; k < 10; ++k)
        stroke(16.0f, 16.0f, 16.0f, 16.0f);
    EXPECT_FLOAT_EQ(h(16, 16), 1.0f);
    // Inside the inner radius (2 ft) the full foot, beyond the outer none.
    EXPECT_FLOAT_EQ(h(17, 17), 1.0f);
    EXPECT_FLOAT_EQ(h(21, 16), 0.0f);
    EXPECT_FLOAT_EQ(h(16, 11), 0.0f);
    // Between the radii the smooth fall-off: 2t^3 - 3t^2 + 1 at t = 0.5.
    EXPECT_NEAR(h(19, 16), 0.5f, 1e-5f);
    EXPECT_STREQ(editor.editor_status, "Update needed!");
    EXPECT_EQ(editor.snapshot_pending, 1);
    // A new press starts from a new snapshot: another foot.
    editor_snapshot();
    stroke(16.0f, 16.0f, 16.0f, 16.0f);
    stroke(16.0f, 16.0f, 16.0f, 16.0f);
    EXPECT_FLOAT_EQ(h(16, 16), 2.0f);
}

TEST_F(Brushes, AStrokeNeverUndoesALargerChangeSinceTheSnapshot)
{
    editor_set_mode(editor_raise);
    brush(4.0f, 0.0, 2.0); // 4 ft at the centre
    editor_snapshot();
    stroke(16.0f, 16.0f, 16.0f, 16.0f);
    float centre = h(16, 16);
    EXPECT_FLOAT_EQ(centre, 4.0f);
    // A weaker stroke over the same place leaves the larger change.
    editor_strength_slider.value = 0.0;
    stroke(16.0f, 16.0f, 16.0f, 16.0f);
    EXPECT_FLOAT_EQ(h(16, 16), centre);
}

TEST_F(Brushes, AStrokeAlongASegmentCoversItsWholeLength)
{
    editor_set_mode(editor_raise);
    brush(2.0f, 0.5, 0.0);
    press_stroke(6.0f, 16.0f, 26.0f, 16.0f);
    for (int i = 6; i <= 26; ++i)
        EXPECT_FLOAT_EQ(h(i, 16), 1.0f) << i;
    EXPECT_FLOAT_EQ(h(3, 16), 0.0f);
    EXPECT_FLOAT_EQ(h(16, 19), 0.0f);
}

struct sub_mode_case {
    const char* name;
    int mode;
    int sub_mode;
    float expect_centre; // change at the centre
};

class SubModes : public Brushes, public ::testing::WithParamInterface<sub_mode_case> {};

TEST_P(SubModes, StoreTheResultAsTheirRuleSays)
{
    const sub_mode_case& c = GetParam();
    editor_set_mode(c.mode);
    editor_sub_mode_choice.current = c.sub_mode;
    brush(4.0f, 0.5, 1.0);
    std::vector<float> before = heights();
    press_stroke(16.0f, 16.0f, 16.0f, 16.0f);
    EXPECT_FLOAT_EQ(h(16, 16) - before[16 + 16 * 33], c.expect_centre);
    if (c.expect_centre == 0.0f) {
        EXPECT_EQ(heights(), before);
    }
}

const sub_mode_case kSubModeCases[] = {
    {"RaiseAssign", editor_raise, editor_assign, 2.0f},
    {"LowerAssign", editor_lower, editor_assign, -2.0f},
    {"RaiseWithRaiseOnly", editor_raise, editor_raise_only, 2.0f},
    {"LowerWithRaiseOnlyChangesNothing", editor_lower, editor_raise_only, 0.0f},
    {"RaiseWithLowerOnlyChangesNothing", editor_raise, editor_lower_only, 0.0f},
    {"LowerWithLowerOnly", editor_lower, editor_lower_only, -2.0f},
};

INSTANTIATE_TEST_SUITE_P(Rules, SubModes, ::testing::ValuesIn(kSubModeCases),
                         [](const ::testing::TestParamInfo<sub_mode_case>& info) {
                             return std::string(info.param.name);
                         });

// The mean of the backup over the disc of radius k samples around (j, i),
// each index held to the field, summed sample by sample.
double brute_disc_mean(const std::vector<float>& backup, int size, int k, int j, int i)
{
    double sum = 0.0;
    int count = 0;
    for (int d = -(k - 1); d <= k - 1; ++d) {
        int w = int(std::sqrt(double(k) * k - double(d) * d));
        for (int c = j - w; c <= j + w; ++c) {
            int x = std::clamp(c, 0, size - 1), z = std::clamp(i + d, 0, size - 1);
            sum += backup[size_t(x) + size_t(z) * size_t(size)];
            ++count;
        }
    }
    return sum / count;
}

struct smooth_case {
    const char* name;
    float x0, z0, x1, z1; // the stroke
    float radius;         // feet
    double strength;      // kernel of 2^strength samples
};

class Smooth : public Brushes, public ::testing::WithParamInterface<smooth_case> {};

TEST_P(Smooth, EqualsTheBruteForceDiscMean)
{
    const smooth_case& c = GetParam();
    use_field(4, 1.0f, bumpy);
    editor_set_mode(editor_smooth);
    brush(c.radius, 0.5, c.strength);
    std::vector<float> backup = heights();
    editor_snapshot();
    stroke(c.x0, c.z0, c.x1, c.z1);
    int k = std::clamp(int(std::exp2(c.strength)), 1, 1024);
    float R = editor_brush_radius(), r = editor_brush_inner_radius();
    int checked = 0;
    for (int i = 0; i < 33; ++i)
        for (int j = 0; j < 33; ++j) {
            float W = backup[size_t(j) + size_t(i) * 33];
            // The distance to the stroke, as the brush measures it.
            float dx = c.x1 - c.x0, dz = c.z1 - c.z0, len2 = dx * dx + dz * dz;
            float u = len2 > 0 ? std::clamp(((float(j) - c.x0) * dx + (float(i) - c.z0) * dz) / len2, 0.0f, 1.0f) : 0.0f;
            float ex = float(j) - (c.x0 + u * dx), ez = float(i) - (c.z0 + u * dz);
            float P = std::sqrt(ex * ex + ez * ez);
            if (P >= R) {
                EXPECT_EQ(h(j, i), W) << j << "," << i;
                continue;
            }
            float t = P < r ? 0.0f : (P - r) / (R - r);
            float Q = P < r ? 1.0f : (2 * t - 3) * t * t + 1;
            double V = (brute_disc_mean(backup, 33, k, j, i) - W) * Q;
            // Written only where the change is not 0 (then it is larger
            // than the none made so far).
            double expect = std::fabs(V) > 0.0 ? W + V : W;
            EXPECT_NEAR(h(j, i), expect, 2e-4) << j << "," << i;
            ++checked;
        }
    EXPECT_GT(checked, 10);
}

const smooth_case kSmoothCases[] = {
    {"DotInTheMiddle", 16, 16, 16, 16, 6.0f, 2.0},
    {"LineAcrossTheField", 2, 10, 30, 20, 4.0f, 1.5},
    {"AtTheCornerHeldToTheField", 0, 0, 0, 0, 7.0f, 2.5},
    {"WideKernelAtTheEdge", 31, 16, 31, 16, 5.0f, 3.0},
    {"SmallestKernel", 16, 16, 20, 16, 3.0f, -2.0},
};

INSTANTIATE_TEST_SUITE_P(Strokes, Smooth, ::testing::ValuesIn(kSmoothCases),
                         [](const ::testing::TestParamInfo<smooth_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Brushes, SmudgeWithTheCursorStillDoesNothing)
{
    use_field(4, 1.0f, bumpy);
    editor_set_mode(editor_smudge);
    brush(5.0f, 0.5, 2.0);
    editor.smudge_x = 16.0f, editor.smudge_z = 16.0f;
    editor_snapshot();
    std::vector<float> before = heights();
    editor_stroke_step(16.5f, 16.0f);
    EXPECT_EQ(heights(), before);
    EXPECT_FLOAT_EQ(editor.smudge_x, 16.0f);
    // Moved on, the trailing point follows at 1 ft and the ground changes.
    editor_stroke_step(20.0f, 16.0f);
    EXPECT_FLOAT_EQ(editor.smudge_x, 19.0f);
    EXPECT_FLOAT_EQ(editor.smudge_z, 16.0f);
    EXPECT_NE(heights(), before);
}

TEST_F(Brushes, SmudgeDragsTheGroundFromBehindTheCursor)
{
    // A step: 0 for x < 16, 8 from 16 on. Smudging with the trailing point
    // to the left pulls the low side's heights over the step.
    use_field(4, 1.0f, [](int i, int) { return i < 16 ? 0.0f : 8.0f; });
    editor_set_mode(editor_smudge);
    brush(3.0f, 1.0, 2.0); // 4 samples along the line
    editor.smudge_x = 15.0f, editor.smudge_z = 16.0f;
    editor_snapshot();
    editor.anchor_x = -1.0f;
    editor_stroke_step(17.0f, 16.0f);
    // From (17, 16) back toward x = 16: points 17, 16.5, ... 15.5 over the
    // step: partly low.
    EXPECT_LT(h(17, 16), 8.0f);
    EXPECT_GT(h(17, 16), 0.0f);
    EXPECT_FLOAT_EQ(h(10, 16), 0.0f);
}

TEST_F(Brushes, SnapBelowTheSpacingRestoresTheBackupOfTheCell)
{
    use_field(4, 1.0f, bumpy);
    std::vector<float> backup = heights();
    editor_set_mode(editor_snap);
    editor_strength_slider.value = -1.0; // 0.5 ft: one sample
    editor_snapshot();
    // Changed since the snapshot, by hand.
    for (int i = 10; i <= 11; ++i)
        for (int j = 20; j <= 21; ++j)
            terrain_set_height(ground(), j, i, 100.0f);
    EXPECT_EQ(editor_snap_step(0.5f, 1.0f), 1);
    editor_snap_cell(20.4f, 10.7f);
    for (int i = 10; i <= 11; ++i)
        for (int j = 20; j <= 21; ++j)
            EXPECT_EQ(h(j, i), backup[size_t(j) + size_t(i) * 33]) << j << "," << i;
    EXPECT_STREQ(editor.editor_status, "Update needed!");
}

TEST_F(Brushes, SnapLaysTheCellOnTheCoarseGrid)
{
    use_field(4, 1.0f, bumpy);
    std::vector<float> backup = heights();
    editor_set_mode(editor_snap);
    editor_strength_slider.value = 2.0; // 4 ft: cells of 4 samples
    editor_snapshot();
    editor_snap_cell(9.5f, 13.2f); // the cell from (8, 12) to (12, 16)
    auto b = [&](int j, int i) { return backup[size_t(j) + size_t(i) * 33]; };
    // The corners keep their heights; the edge midpoints lie halfway.
    EXPECT_FLOAT_EQ(h(8, 12), b(8, 12));
    EXPECT_FLOAT_EQ(h(12, 16), b(12, 16));
    EXPECT_NEAR(h(10, 12), 0.5f * (b(8, 12) + b(12, 12)), 1e-5f);
    EXPECT_NEAR(h(8, 14), 0.5f * (b(8, 12) + b(8, 16)), 1e-5f);
    // The coarse cell (2, 3) is odd: split from (12, 12) to (8, 16), so
    // its centre lies on that diagonal.
    EXPECT_NEAR(h(10, 14), 0.5f * (b(12, 12) + b(8, 16)), 1e-5f);
    // Outside the cell nothing changed.
    EXPECT_EQ(h(13, 12), b(13, 12));
    EXPECT_EQ(h(7, 14), b(7, 14));
}

struct snap_step_case {
    const char* name;
    float strength_feet, spacing;
    int step;
};

class SnapSteps : public ::testing::TestWithParam<snap_step_case> {};

TEST_P(SnapSteps, AreTheSmallestPowerOfTwoCovering)
{
    const snap_step_case& c = GetParam();
    EXPECT_EQ(editor_snap_step(c.strength_feet, c.spacing), c.step);
}

const snap_step_case kSnapStepCases[] = {
    {"BelowTheSpacing", 0.5f, 1.0f, 1},
    {"AtTheSpacing", 1.0f, 1.0f, 1},
    {"JustAbove", 1.01f, 1.0f, 2},
    {"Eight", 8.0f, 1.0f, 8},
    {"NineNeedsSixteen", 9.0f, 1.0f, 16},
    {"WideSpacing", 32.0f, 3.0f, 16},
};

INSTANTIATE_TEST_SUITE_P(Strengths, SnapSteps, ::testing::ValuesIn(kSnapStepCases),
                         [](const ::testing::TestParamInfo<snap_step_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Brushes, TheBackupAtTheFinestLevelIsTheHeightInterpolation)
{
    use_field(4, 2.0f, bumpy);
    for (float x : {0.0f, 3.3f, 17.9f, 40.0f, 63.5f, 70.0f, -5.0f})
        for (float z : {0.0f, 1.1f, 30.7f, 64.0f, 99.0f})
            EXPECT_FLOAT_EQ(editor_backup_height_at_level(4, x, z), terrain_height_at(ground(), x, z)) << x << "," << z;
    // One level up the grid is every second sample: at a coarse corner the
    // sample, halfway along a coarse edge the mean.
    auto b = [&](int j, int i) { return h(j, i); };
    EXPECT_FLOAT_EQ(editor_backup_height_at_level(3, 8.0f, 12.0f), b(4, 6));
    EXPECT_NEAR(editor_backup_height_at_level(3, 10.0f, 8.0f), 0.5f * (b(4, 4) + b(6, 4)), 1e-5f);
}

// The gradient brushes with one gradient from (8, 16) to (24, 16) whose
// profile rises along x from 0 to 4 ft.
class GradientBrushes : public Brushes {
protected:
    void SetUp() override
    {
        Brushes::SetUp();
        editor_gradient g{8.0f, 16.0f, 24.0f, 16.0f, {}, {}};
        dyn_array_init(&g.points, 2 * int(sizeof(float)));
        dyn_array_init(&g.types, 1);
        const float points[2][2] = {{0.0f, 0.0f}, {16.0f, 4.0f}};
        const uint8_t line = 0;
        for (const auto& p : points) {
            dyn_array_append(&g.points, p);
            dyn_array_append(&g.types, &line);
        }
        dyn_array_append(&editor.gradients, &g);
        editor.selected_gradient = 0;
    }
};

TEST_F(GradientBrushes, TheProfileFollowsTheLineAndAroundTheFirstEnd)
{
    EXPECT_FLOAT_EQ(gradient_linear_height(16.0f, 3.0f), 2.0f);
    EXPECT_FLOAT_EQ(gradient_linear_height(4.0f, 16.0f), 0.0f);  // behind the first end
    EXPECT_FLOAT_EQ(gradient_linear_height(30.0f, 16.0f), 4.0f); // past the last point
    EXPECT_FLOAT_EQ(gradient_radial_height(8.0f, 24.0f), 2.0f);  // 8 ft from the first end
    EXPECT_FLOAT_EQ(gradient_radial_height(4.0f, 20.0f), 1.0f);  // behind it: the distance across
    editor.selected_gradient = -1;
    EXPECT_EQ(gradient_linear_height(16.0f, 16.0f), 0.0f);
}

TEST_F(GradientBrushes, AnAddBrushPaintedTwiceAddsTheProfileOnce)
{
    editor_set_mode(editor_gradient_linear_add);
    brush(6.0f, 1.0, 0.0); // f = 1: all the way at once
    editor_snapshot();
    stroke(16.0f, 16.0f, 16.0f, 16.0f);
    stroke(16.0f, 16.0f, 16.0f, 16.0f);
    EXPECT_FLOAT_EQ(h(16, 16), 2.0f);
    EXPECT_FLOAT_EQ(h(20, 16), 3.0f);
}

TEST_F(GradientBrushes, BelowStrengthZeroAGradientBrushGoesPartOfTheWay)
{
    editor_set_mode(editor_gradient_linear_paint);
    brush(6.0f, 1.0, -1.0); // half the change a stroke
    editor_snapshot();
    stroke(16.0f, 16.0f, 16.0f, 16.0f);
    EXPECT_FLOAT_EQ(h(16, 16), 1.0f);
    stroke(16.0f, 16.0f, 16.0f, 16.0f);
    EXPECT_FLOAT_EQ(h(16, 16), 2.0f);
    stroke(16.0f, 16.0f, 16.0f, 16.0f);
    EXPECT_FLOAT_EQ(h(16, 16), 2.0f);
}

TEST_F(Brushes, StrokesFarOffTheFieldOrHugeChangeNothingOutside)
{
    editor_set_mode(editor_raise);
    brush(4.0f, 0.5, 0.0);
    std::vector<float> before = heights();
    editor_snapshot();
    stroke(-1e20f, -1e20f, -1e20f, -1e20f);
    stroke(5e7f, 5e7f, 5e7f, 5e7f);
    EXPECT_EQ(heights(), before);
    editor_brush_stroke(16.0f, 16.0f, 16.0f, 16.0f, 1e30f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(h(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(h(32, 32), 1.0f);
}

// --- snapshots and undo ------------------------------------------------------

TEST_F(Brushes, TheRingStartsWithOneLevelAndUndoThenHasNoneToGive)
{
    EXPECT_EQ(editor.undo_levels, 1);
    EXPECT_EQ(editor.undo_next, 1);
    std::vector<float> before = heights();
    editor_undo();
    EXPECT_STREQ(editor.editor_status, "No more undo levels!");
    EXPECT_EQ(heights(), before);
    EXPECT_EQ(editor.undo_levels, 1);
}

TEST_F(Brushes, NineSnapshotsLeaveEightLevelsAndTheOldestIsLost)
{
    ASSERT_EQ(editor.undo_capacity, 8);
    // Level k has sample (0, 0) at k; the first (from editor_init) at 0.
    for (int k = 1; k <= 8; ++k) {
        terrain_set_height(ground(), 0, 0, float(k));
        editor.snapshot_pending = 1;
        editor_snapshot();
    }
    EXPECT_EQ(editor.undo_levels, 8);
    for (int k = 7; k >= 2; --k) {
        editor_undo();
        EXPECT_STREQ(editor.editor_status, "Undo!");
        EXPECT_EQ(h(0, 0), float(k));
        EXPECT_EQ(editor.backup_heights[0], float(k));
    }
    editor_undo();
    EXPECT_EQ(h(0, 0), 1.0f); // the oldest level left
    editor_undo();
    EXPECT_STREQ(editor.editor_status, "No more undo levels!");
    EXPECT_EQ(h(0, 0), 1.0f); // level 0 was overwritten by the ninth
}

TEST_F(Brushes, UndoTakesAPendingChangeAsTheNewestLevelFirst)
{
    editor_set_mode(editor_raise);
    brush(3.0f, 0.5, 0.0);
    press_stroke(16.0f, 16.0f, 16.0f, 16.0f);
    editor_snapshot();
    stroke(10.0f, 10.0f, 10.0f, 10.0f); // pending: not yet a level
    EXPECT_EQ(editor.undo_levels, 2);
    editor_undo(); // takes it as level 3, goes back to level 2
    EXPECT_FLOAT_EQ(h(16, 16), 1.0f);
    EXPECT_FLOAT_EQ(h(10, 10), 0.0f);
    editor_undo();
    EXPECT_FLOAT_EQ(h(16, 16), 0.0f);
}

TEST_F(Brushes, UndoMarksTheTrackUnsavedAndLeavesNoSnapshotDue)
{
    editor_set_mode(editor_raise);
    brush(3.0f, 0.5, 0.0);
    press_stroke(16.0f, 16.0f, 16.0f, 16.0f);
    EXPECT_EQ(ground()->edit_flags & 4, 0);
    ground()->edit_flags &= ~2; // as a save leaves it
    editor_undo();
    EXPECT_NE(ground()->edit_flags & 2, 0);
    // Not changed since the snapshot: the tic asks for none.
    EXPECT_EQ(ground()->edit_flags & 4, 0);
    editor_frame();
    EXPECT_EQ(editor.snapshot_pending, 0);
}

TEST_F(Brushes, UnderTheEditLockNeitherStrokesNorUndoChangeTheGround)
{
    editor_set_mode(editor_raise);
    brush(3.0f, 0.5, 0.0);
    press_stroke(16.0f, 16.0f, 16.0f, 16.0f);
    ground()->edit_lock = 1;
    std::vector<float> before = heights();
    press_stroke(10.0f, 10.0f, 10.0f, 10.0f);
    editor_undo();
    EXPECT_EQ(heights(), before);
    ground()->edit_lock = 0;
    // The locked press still took its snapshots: one level like the one
    // before it, then the ground before the first press.
    editor_undo();
    EXPECT_FLOAT_EQ(h(16, 16), 1.0f);
    editor_undo();
    EXPECT_FLOAT_EQ(h(16, 16), 0.0f);
}

TEST_F(Brushes, ASnapshotClearsTheChangedSinceSnapshotBit)
{
    terrain_set_height(ground(), 3, 3, 5.0f);
    EXPECT_EQ(ground()->edit_flags, 7);
    editor_frame(); // the tic notices the change
    EXPECT_EQ(editor.snapshot_pending, 1);
    EXPECT_STREQ(editor.editor_status, "Update needed!");
    editor_snapshot();
    EXPECT_EQ(ground()->edit_flags, 3);
    EXPECT_STREQ(editor.editor_status, "OK");
    EXPECT_EQ(editor.backup_heights[3 + 3 * 33], 5.0f);
}

} // namespace
