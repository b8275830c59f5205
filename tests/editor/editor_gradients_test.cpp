// Gradients: the profile's slopes and heights (lines, curves, a lone point,
// a gradient of no length), placing and turning a gradient with the mouse,
// editing its profile points, Copy and "Set From Terrain".
#include "editor_fixture.h"

#include <cmath>
#include <vector>

namespace {

using namespace editor_test;

// Builds gradients in the editor's global state, acts on them with the mouse helpers or with
// direct calls, and reads the result back from that same state. Each test starts on flat ground 64
// ft across at zoom 0. Most go through make, which adds a gradient, relies on the editor selecting
// it and replaces its profile; gradient() and points() then read whichever gradient is selected.
// The mouse tests set the mode first, since it decides whether a press takes hold of an end or of
// a profile point.
struct profile_point {
    float along, height;
};

class EditorGradients : public editor_fixture {
protected:
    void SetUp() override
    {
        editor_fixture::SetUp();
        use_field(5, 1.0f, [](int, int) { return 0.0f; }); // 64 ft
        editor_zoom_slider.value = 0.0;
    }
    editor_gradient* gradient(int g = -1)
    {
        // A negative g means the selected gradient, so something must be selected or the index
        // itself is negative. The address is worked out afresh on each call, so no pointer is
        // carried across an addition to the array.
        return static_cast<editor_gradient*>(editor.gradients.data) + (g < 0 ? editor.selected_gradient : g);
    }
    std::vector<profile_point> points()
    {
        // Reads the point array as pairs of floats, so profile_point must keep the field order and
        // size of the editor's own points. The result is a copy: call again after a drag to see
        // the change.
        const profile_point* p = static_cast<const profile_point*>(gradient()->points.data);
        return std::vector<profile_point>(p, p + gradient()->points.count);
    }
    // A selected gradient from (x0, z0) to (x1, z1) with these points and
    // types.
    void make(float x0, float z0, float x1, float z1, std::vector<profile_point> pts, std::vector<int> types)
    {
        // The new gradient must end up selected, because the next line fetches it through the
        // selection.
        gradient_new();
        editor_gradient* e = gradient();
        e->x0 = x0, e->z0 = z0, e->x1 = x1, e->z1 = z1;
        // A new gradient already has two points; both counts drop to zero together so that points
        // and types stay paired.
        e->points.count = e->types.count = 0;
        // types needs at least as many entries as pts. A failed assertion here returns from make
        // alone, and the calling test carries on.
        for (size_t i = 0; i < pts.size(); ++i)
            ASSERT_EQ(gradient_add_point(e, pts[i].along, pts[i].height, types[i]), 1);
    }
};

// types[i] sets the kind of the segment from point i to point i + 1: 0 is a line, 1 a curve. k is
// the point asked about and may lie outside the profile.
struct slope_case {
    const char* what;
    std::vector<int> types;
    int k;
    float slope;
};

class GradientSlope : public EditorGradients, public ::testing::WithParamInterface<slope_case> {};

// Points (0, 0), (10, 5), (20, 5), (30, -10): segment slopes 0.5, 0, -1.5.
TEST_P(GradientSlope, FollowsTheSegmentKinds)
{
    const slope_case& c = GetParam();
    make(0, 0, 30, 0, {{0, 0}, {10, 5}, {20, 5}, {30, -10}}, c.types);
    EXPECT_FLOAT_EQ(gradient_slope_at(c.k), c.slope) << c.what;
}

// Where a line and a curve meet, the line's slope wins; where two curves meet, the slope is the
// mean of both segments: (0.5 + 0) / 2 = 0.25 and (0 - 1.5) / 2 = -0.75. An index below the first
// point gives the first point's slope.
INSTANTIATE_TEST_SUITE_P(Table, GradientSlope,
                         ::testing::Values(slope_case{"first point", {0, 0, 0, 0}, 0, 0.5f},
                                           slope_case{"before the first", {0, 0, 0, 0}, -3, 0.5f},
                                           slope_case{"last point", {0, 0, 0, 0}, 3, -1.5f},
                                           slope_case{"line in", {0, 1, 0, 0}, 1, 0.5f},
                                           slope_case{"curve in, line out", {1, 0, 0, 0}, 1, 0.0f},
                                           slope_case{"two curves meet", {1, 1, 0, 0}, 1, 0.25f},
                                           slope_case{"curve then curve late", {0, 1, 1, 0}, 2, -0.75f}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

struct height_case {
    float along;
    float height;
};

class GradientCurveHeight : public EditorGradients, public ::testing::WithParamInterface<height_case> {};

// One curve from (0, 0) to (10, 10) between two flat lines: the Hermite
// curve with end slopes 0 (a curve meets a line along the line).
TEST_P(GradientCurveHeight, IsTheHermiteCurve)
{
    const height_case& c = GetParam();
    // The profile runs from -10 to 20 while the gradient is 30 ft long from 0; the height lookup
    // goes by the points' own distances.
    make(0, 0, 30, 0, {{-10, 0}, {0, 0}, {10, 10}, {20, 10}}, {0, 1, 0, 0});
    EXPECT_NEAR(gradient_profile_height(c.along), c.height, 1e-5f) << c.along;
}

// With both end slopes 0 the curve is 10 * (3t^2 - 2t^3): at t = 0.25 that is 10 * (0.1875 -
// 0.03125) = 1.5625, and 8.4375 mirrors it at 0.75. The distances -20 and 99 lie beyond the
// profile and take the height of the nearest end point.
INSTANTIATE_TEST_SUITE_P(Table, GradientCurveHeight,
                         ::testing::Values(height_case{-20, 0}, height_case{-5, 0}, height_case{0, 0},
                                           height_case{2.5f, 1.5625f}, height_case{5, 5},
                                           height_case{7.5f, 8.4375f}, height_case{10, 10},
                                           height_case{15, 10}, height_case{99, 10}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(EditorGradients, ALonePointOrNoLengthGivesFiniteHeightsAndSlopes)
{
    // Both ends coincide, so there is no direction to project on, and the lone point has no
    // neighbour to take a slope from. Its height then holds everywhere.
    make(10, 10, 10, 10, {{0, 3}}, {1});
    EXPECT_FLOAT_EQ(gradient_slope_at(0), 0.0f);
    EXPECT_FLOAT_EQ(gradient_linear_height(20, 20), 3.0f);
    EXPECT_FLOAT_EQ(gradient_radial_height(0, 0), 3.0f);
    // Two points at the same distance make a segment of zero width with a 4 ft rise. No particular
    // value is demanded, just that the division leaves no infinity or NaN.
    make(10, 10, 10, 10, {{0, 0}, {0, 4}}, {1, 1});
    EXPECT_TRUE(std::isfinite(gradient_slope_at(0)));
    EXPECT_TRUE(std::isfinite(gradient_profile_height(0.0f)));
    EXPECT_TRUE(std::isfinite(gradient_linear_height(12, 3)));
}

TEST_F(EditorGradients, NewGradientsStartFlatFiftyFeetLongAtTheViewCentre)
{
    gradient_new();
    ASSERT_EQ(editor.gradients.count, 1);
    EXPECT_EQ(editor.selected_gradient, 0);
    EXPECT_FLOAT_EQ(gradient()->x0, editor.view_x);
    EXPECT_FLOAT_EQ(gradient()->x1, editor.view_x + 50.0f);
    ASSERT_EQ(points().size(), 2u);
    EXPECT_FLOAT_EQ(points()[1].along, 50.0f);
    EXPECT_EQ(ground()->edit_flags, 7);
}

TEST_F(EditorGradients, AFlatGradientsEndFollowsTheCursorAndItsProfileTheLength)
{
    make(10, 10, 20, 10, {{0, 0}, {10, 0}}, {0, 0});
    editor_set_mode(editor_gradient_placement);
    press_at(20, 10);
    // Part 2 is the second end, part 1 the first.
    EXPECT_EQ(editor.grab_part, 2);
    drag_to(10, 40);
    release();
    EXPECT_FLOAT_EQ(gradient()->x1, 10.0f);
    EXPECT_FLOAT_EQ(gradient()->z1, 40.0f);
    // The length is now the distance from (10, 10) to (10, 40), and the last profile point moves
    // from 10 to 30 to match it.
    EXPECT_FLOAT_EQ(points()[1].along, 30.0f);
}

TEST_F(EditorGradients, AShapedGradientOnlyTurnsAndMovesWhole)
{
    // One height differs from the other, which is enough to make the gradient count as shaped and
    // keep its length.
    make(10, 10, 20, 10, {{0, 0}, {10, 2}}, {0, 0});
    editor_set_mode(editor_gradient_placement);
    press_at(20, 10);
    drag_to(10, 40);
    release();
    EXPECT_NEAR(gradient()->x1, 10.0f, 1e-5f);
    EXPECT_NEAR(gradient()->z1, 20.0f, 1e-5f); // the length stays 10
    EXPECT_FLOAT_EQ(points()[1].height, 2.0f);
    press_at(10, 10);
    EXPECT_EQ(editor.grab_part, 1);
    // Moving the first end by (20, 20) carries the second from (10, 20) to (30, 40).
    drag_to(30, 30);
    release();
    EXPECT_NEAR(gradient()->x1, 30.0f, 1e-5f);
    EXPECT_NEAR(gradient()->z1, 40.0f, 1e-5f);
}

TEST_F(EditorGradients, APressNearAnotherGradientsEndSelectsIt)
{
    make(10, 10, 20, 10, {{0, 0}, {10, 0}}, {0, 0});
    make(10, 40, 20, 40, {{0, 0}, {10, 0}}, {0, 0});
    editor_set_mode(editor_gradient_placement);
    // The second make left gradient 1 selected. This press changes the selection to gradient 0 but
    // takes no hold, so a drag would need another press.
    press_at(20, 10);
    EXPECT_EQ(editor.selected_gradient, 0);
    EXPECT_EQ(editor.grab_part, 0);
}

TEST_F(EditorGradients, AClickBetweenPointsInsertsOneAndADragPastANeighbourDeletesIt)
{
    make(10, 50, 40, 50, {{0, 0}, {30, 0}}, {1, 0});
    editor_set_mode(editor_gradient_edit);
    // In this mode the profile is drawn along the gradient, with height toward -z: x - 10 is the
    // distance and 50 - z the height.
    press_at(20, 46); // along 10, height 4
    ASSERT_EQ(points().size(), 3u);
    EXPECT_EQ(editor.selected_point, 1);
    EXPECT_FLOAT_EQ(points()[1].along, 10.0f);
    EXPECT_FLOAT_EQ(points()[1].height, 4.0f);
    // Types are stored as one byte each, unlike the ints that make takes.
    EXPECT_EQ(static_cast<uint8_t*>(gradient()->types.data)[1], 1); // the type of the point before
    drag_to(25, 44);
    EXPECT_FLOAT_EQ(points()[1].along, 15.0f);
    EXPECT_FLOAT_EQ(points()[1].height, 6.0f);
    // Distance 35 lies past the neighbour at 30, so the dragged point is removed and no point
    // stays selected.
    drag_to(45, 44); // past the last point
    release();
    EXPECT_EQ(points().size(), 2u);
    EXPECT_EQ(editor.selected_point, -1);
}

TEST_F(EditorGradients, TheEndPointsMoveOnlyUpAndDownOnTheGranularityGrid)
{
    make(10, 50, 40, 50, {{0, 0}, {30, 0}}, {0, 0});
    editor_set_mode(editor_gradient_edit);
    editor_granularity_slider.value = 0.5;
    press_at(40, 50);
    ASSERT_EQ(editor.selected_point, 1);
    // The cursor asks for distance 25.3 and height 2.8. The distance is ignored for an end point,
    // and the height goes to 3.0, the nearest multiple of 0.5.
    drag_to(35.3f, 47.2f);
    release();
    EXPECT_FLOAT_EQ(points()[1].along, 30.0f);
    EXPECT_FLOAT_EQ(points()[1].height, 3.0f);
}

TEST_F(EditorGradients, CopyWithoutASelectionSaysSoAndCopiesSidewaysWithOne)
{
    gradient_copy();
    EXPECT_STREQ(editor.editor_status, "No gradient selected");
    EXPECT_EQ(editor.gradients.count, 0);
    make(10, 10, 30, 10, {{0, 0}, {5, 2}, {20, 0}}, {0, 1, 0});
    // The copy becomes the selected gradient, so the checks below read the copy and not its
    // source.
    gradient_copy();
    ASSERT_EQ(editor.gradients.count, 2);
    EXPECT_EQ(editor.selected_gradient, 1);
    EXPECT_FLOAT_EQ(gradient()->z0, 0.0f); // 10 ft to the side of +x is -z
    EXPECT_FLOAT_EQ(gradient()->x1, 30.0f);
    ASSERT_EQ(points().size(), 3u);
    EXPECT_FLOAT_EQ(points()[1].height, 2.0f);
    // A gradient of no length is copied without dividing by zero.
    make(10, 10, 10, 10, {{0, 0}}, {0});
    gradient_copy();
    EXPECT_TRUE(std::isfinite(gradient()->x0) && std::isfinite(gradient()->z0));
}

TEST_F(EditorGradients, SetFromTerrainOnFlatGroundLeavesOneLine)
{
    make(4, 8, 24, 8, {{0, 0}, {20, 0}}, {0, 0});
    // Every terrain sample lies on one straight line, so nothing between the two ends needs a
    // point.
    gradient_set_from_terrain();
    ASSERT_EQ(points().size(), 2u);
    EXPECT_FLOAT_EQ(points()[1].along, 20.0f);
    EXPECT_EQ(static_cast<uint8_t*>(gradient()->types.data)[0], 0);
}

TEST_F(EditorGradients, SetFromTerrainFollowsARampAndThinsItsCurve)
{
    // Samples are 1 ft apart, so column i is x = i: flat up to 20, rising 0.5 per foot to 10 ft at
    // 40, then flat.
    use_field(5, 1.0f, [](int i, int) { return i < 20 ? 0.0f : (i < 40 ? 0.5f * float(i - 20) : 10.0f); });
    make(4, 8, 56, 8, {{0, 0}, {52, 0}}, {0, 0});
    gradient_set_from_terrain();
    std::vector<profile_point> p = points();
    // A low point count alone could come from a lost ramp, so the loop below also checks the
    // heights along the whole length.
    EXPECT_LT(p.size(), 12u);
    EXPECT_FLOAT_EQ(p.front().height, 0.0f);
    EXPECT_FLOAT_EQ(p.back().height, 10.0f);
    for (float a = 0.0f; a <= 52.0f; a += 4.0f) {
        // The gradient starts at x = 4, hence a + 4: at a = 24, x is 28 and the ramp stands at 4
        // ft. The half foot of tolerance leaves room for the rounded corners.
        float want = a + 4.0f < 20.0f ? 0.0f : (a + 4.0f < 40.0f ? 0.5f * (a + 4.0f - 20.0f) : 10.0f);
        EXPECT_NEAR(gradient_profile_height(a), want, 0.5f) << a;
    }
}

} // namespace
