// Decal editing: picking by centre and by handle, moving and turning with
// the selection following, trails laid by a drag, 'd' stamping the
// selection again with a spaced decal, the "Orientation" and "Level"
// choices, deleting with the current decal handed over, selecting and
// toggling, spreading and gathering, "Hide different", and the buckets
// kept exactly as a rebuild from scratch would make them.
#include "editor_fixture.h"

#include "core/alloc.h"
#include "core/limits.h"
#include "terrain/decals.h"

#include <cstdlib>

namespace {

using namespace editor_test;

constexpr float kPi = 3.14159265358979323846f;
// Pictures: the kinds of decal.
constexpr int kTyre = 11, kArrow = 12;

class EditorDecals : public editor_fixture {
protected:
    void SetUp() override
    {
        editor_fixture::SetUp();
        start_field([](int, int) { return 0.0f; });
        srand(5);
    }
    // A 64 ft field (65 x 65 samples) with an empty decal store, seen at
    // Zoom 0: the marker unit is 1 ft, the pick distance 0.5 ft.
    void start_field(const std::function<float(int, int)>& height)
    {
        if (ground()->decals)
            free_decals(ground());
        use_field(5, 1.0f, height);
        editor_zoom_slider.value = 0.0;
        auto* store = static_cast<decal_store*>(checked_malloc(sizeof(decal_store)));
        ASSERT_NE(store, nullptr);
        dyn_array_init(&store->decals, sizeof(decal));
        for (dyn_array& b : store->buckets)
            dyn_array_init(&b, sizeof(int));
        for (dyn_array& l : store->lists)
            dyn_array_init(&l, sizeof(int));
        ground()->decals = store;
        editor.current_decal = -1;
    }
    void TearDown() override
    {
        free_decals(ground());
        editor_fixture::TearDown();
    }
    int add(float x, float z, float angle, int picture = kTyre, float size = 2.0f)
    {
        decal d{};
        d.colour_texture = picture;
        d.x = x, d.z = z;
        d.angle = angle;
        d.sin_angle = std::sin(angle), d.cos_angle = std::cos(angle);
        d.size = size;
        d.aspect = 1.0f;
        dyn_array_append(&ground()->decals->decals, &d);
        int i = decal_count(ground()) - 1;
        decal_insert(ground(), i);
        return i;
    }
    const decal& at(int i) { return *decal_at(ground(), i); }
    int count() { return decal_count(ground()); }
    std::vector<int> selected()
    {
        const int* s = static_cast<const int*>(editor.decal_selection.data);
        return std::vector<int>(s, s + editor.decal_selection.count);
    }
    void select(std::vector<int> list)
    {
        editor.decal_selection.count = 0;
        for (int i : list)
            dyn_array_append(&editor.decal_selection, &i);
    }
    // Every bucket as it is, then as a rebuild from scratch makes it.
    std::vector<std::vector<int>> buckets()
    {
        std::vector<std::vector<int>> out;
        for (const dyn_array& b : ground()->decals->buckets) {
            const int* e = static_cast<const int*>(b.data);
            out.emplace_back(e, e + b.count);
        }
        return out;
    }
    void expect_buckets_consistent()
    {
        std::vector<std::vector<int>> kept = buckets();
        decal_rebuild_all(ground());
        EXPECT_EQ(kept, buckets());
    }
    // Where the step from frame (fx, fz, fa) to (tx, tz, ta) takes (x, z).
    static void stepped(float x, float z, float fx, float fz, float fa, float tx, float tz, float ta, float* ox,
                        float* oz)
    {
        float d = ta - fa, dx = x - fx, dz = z - fz;
        *ox = tx + dx * std::cos(d) + dz * std::sin(d);
        *oz = tz - dx * std::sin(d) + dz * std::cos(d);
    }
};

TEST_F(EditorDecals, APressPicksByCentreFirstThenByHandle)
{
    editor_set_mode(editor_decals);
    add(20, 20, 0);      // handle at (20, 16)
    add(20, 16.2f, 0);   // its centre near the first's handle
    add(40, 40, kPi / 2); // handle at (36, 40)
    press_at(36, 40);
    release();
    EXPECT_EQ(editor.current_decal, 2);
    EXPECT_EQ(editor.grab_part, 2);
    press_at(20, 16.1f);
    release();
    EXPECT_EQ(editor.current_decal, 1);
    EXPECT_EQ(editor.grab_part, 1);
    EXPECT_EQ(count(), 3);
}

TEST_F(EditorDecals, PickingAnotherDecalEmptiesTheSelectionPickingTheSameKeepsIt)
{
    editor_set_mode(editor_decals);
    add(10, 10, 0);
    add(30, 30, 0);
    add(50, 50, 0);
    editor.current_decal = 0;
    select({2});
    press_at(10, 10);
    release();
    EXPECT_EQ(selected(), std::vector<int>({2}));
    press_at(30, 30);
    release();
    EXPECT_TRUE(selected().empty());
}

TEST_F(EditorDecals, DraggingTheCentreMovesTheDecalAndTheSelectionFollows)
{
    editor_set_mode(editor_decals);
    add(20, 20, 0);
    add(25, 20, 0.5f);
    press_at(20, 20);
    select({1});
    drag_to(30, 26);
    release();
    EXPECT_NEAR(at(0).x, 30.0f, 1e-3f);
    EXPECT_NEAR(at(0).z, 26.0f, 1e-3f);
    EXPECT_NEAR(at(1).x, 35.0f, 1e-3f);
    EXPECT_NEAR(at(1).z, 26.0f, 1e-3f);
    EXPECT_FLOAT_EQ(at(1).angle, 0.5f);
    EXPECT_EQ(ground()->edit_flags, 7);
    expect_buckets_consistent();
}

TEST_F(EditorDecals, DraggingTheHandleTurnsTheDecalAndTheSelectionAboutIt)
{
    editor_set_mode(editor_decals);
    add(20, 20, 0);  // handle at (20, 16)
    add(20, 25, 0);  // 5 ft behind it
    press_at(20, 16);
    select({1});
    drag_to(24, 20); // the handle to the +x side: angle -pi/2
    release();
    EXPECT_NEAR(at(0).angle, -kPi / 2, 1e-5f);
    EXPECT_NEAR(at(0).sin_angle, -1.0f, 1e-5f);
    float x, z;
    stepped(20, 25, 20, 20, 0, 20, 20, -kPi / 2, &x, &z);
    EXPECT_NEAR(at(1).x, x, 1e-4f);
    EXPECT_NEAR(at(1).z, z, 1e-4f);
    EXPECT_NEAR(at(1).angle, -kPi / 2, 1e-5f);
    expect_buckets_consistent();
}

TEST_F(EditorDecals, ADragFromAnEmptySpotLaysATrailSpacingApart)
{
    editor_set_mode(editor_decals);
    add(10, 30, 0);
    editor.current_decal = 0;
    // Spacing 0.75 of size 2: 1.5 ft apart.
    press_at(20, 30);
    EXPECT_EQ(count(), 2);
    for (float x = 20.0f; x <= 30.0f; x += 0.125f)
        drag_to(x, 30);
    release();
    ASSERT_GE(count(), 7);
    // "Over Current" puts each after the last: the trail runs in order.
    for (int i = 2; i < count(); ++i) {
        float gap = at(i).x - at(i - 1).x;
        EXPECT_GT(gap, 1.5f) << i;
        EXPECT_LE(gap, 1.5f + 0.125f + 1e-3f) << i;
        EXPECT_NEAR(at(i).z, 30.0f, 1e-3f);
        // "Flow": each faces back along the trail, its handle forward.
        EXPECT_NEAR(at(i).angle, -kPi / 2, 1e-4f) << i;
    }
    EXPECT_EQ(editor.current_decal, count() - 1);
    expect_buckets_consistent();
}

TEST_F(EditorDecals, WithoutACurrentDecalNothingIsPlaced)
{
    editor_set_mode(editor_decals);
    press_at(20, 30);
    release();
    key_at('d', 25, 30);
    EXPECT_EQ(count(), 0);
    add(10, 10, 0);
    editor.current_decal = -1;
    press_at(20, 30);
    release();
    EXPECT_EQ(count(), 1);
}

TEST_F(EditorDecals, DWithThreeSelectedAddsFourMovedByTheSameStep)
{
    editor_set_mode(editor_decals);
    add(20, 20, 0);             // D, current
    add(22, 24, 0.25f, kArrow);
    add(18, 26, 0.0f, kArrow);
    add(25, 18, -1.0f, kArrow);
    editor.current_decal = 0;
    select({1, 2, 3});
    const decal D = at(0);
    std::vector<decal> old = {at(1), at(2), at(3)};
    key_at('d', 30, 20);
    ASSERT_EQ(count(), 8);
    // The new decal one spacing step (0.75 x size 2) toward the cursor,
    // facing back to D, made current.
    const decal& N = at(editor.current_decal);
    EXPECT_NEAR(N.x, 21.5f, 1e-4f);
    EXPECT_NEAR(N.z, 20.0f, 1e-4f);
    EXPECT_NEAR(N.angle, -kPi / 2, 1e-4f);
    // The selection holds the copies, each the original stepped from D to N.
    std::vector<int> copies = selected();
    ASSERT_EQ(copies.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        const decal& c = at(copies[size_t(k)]);
        float x, z;
        stepped(old[size_t(k)].x, old[size_t(k)].z, D.x, D.z, D.angle, N.x, N.z, N.angle, &x, &z);
        EXPECT_NEAR(c.x, x, 1e-4f) << k;
        EXPECT_NEAR(c.z, z, 1e-4f) << k;
        EXPECT_NEAR(c.angle, old[size_t(k)].angle - D.angle + N.angle, 1e-5f) << k;
        EXPECT_EQ(c.colour_texture, kArrow);
    }
    // The originals stay where they were.
    int originals = 0;
    for (int i = 0; i < count(); ++i)
        for (const decal& o : old)
            originals += at(i).x == o.x && at(i).z == o.z && at(i).angle == o.angle;
    EXPECT_EQ(originals, 3);
    for (int i : copies)
        EXPECT_NE(i, editor.current_decal);
    expect_buckets_consistent();
}

TEST_F(EditorDecals, DOnTheCurrentDecalStepsTheWayItsHandlePoints)
{
    editor_set_mode(editor_decals);
    add(32, 32, 0); // under the window's centre, its handle toward -z
    editor.current_decal = 0;
    editor_orientation_choice.current = 0; // "Copy"
    cursor(320, 240);
    editor_key('d', 1);
    ASSERT_EQ(count(), 2);
    const decal& N = at(editor.current_decal);
    EXPECT_FLOAT_EQ(N.x, 32.0f);
    EXPECT_FLOAT_EQ(N.z, 30.5f);
    EXPECT_FLOAT_EQ(N.angle, 0.0f);
}

struct orientation_case {
    const char* name;
    int orientation;
    float slope; // of the ground along x
    bool random; // the angle is drawn at random
};

class EditorDecalOrientation : public EditorDecals, public ::testing::WithParamInterface<orientation_case> {};

TEST_P(EditorDecalOrientation, TurnsTheNewDecal)
{
    const orientation_case& c = GetParam();
    float slope = c.slope;
    start_field([slope](int i, int) { return slope * float(i); });
    editor_set_mode(editor_decals);
    add(20, 20, 0.3f);
    editor.current_decal = 0;
    editor_orientation_choice.current = c.orientation;
    key_at('d', 24, 30);
    float cx, cz;
    editor_cursor_world(&cx, &cz);
    ASSERT_EQ(count(), 2);
    const decal& N = at(editor.current_decal);
    const float h = 0.75f / 2.0f;
    if (c.random) {
        EXPECT_GE(N.angle, -kPi);
        EXPECT_LE(N.angle, kPi);
        EXPECT_NE(N.angle, 0.3f);
    } else if (c.orientation == 0) {
        EXPECT_FLOAT_EQ(N.angle, 0.3f);
    } else if (c.orientation == 2) {
        EXPECT_NEAR(N.angle, std::atan2(20.0f - cx, 20.0f - cz), 1e-5f);
    } else if (c.orientation == 3) {
        // From D's back point; the new decal lies a half step behind its
        // own back point, so consecutive decals meet end to end.
        float bx = 20.0f - std::sin(0.3f) * 2.0f * h, bz = 20.0f - std::cos(0.3f) * 2.0f * h;
        float a = std::atan2(bx - cx, bz - cz);
        EXPECT_NEAR(N.angle, a, 1e-5f);
        EXPECT_NEAR(N.x, bx - std::sin(a) * 2.0f * h, 1e-4f);
        EXPECT_NEAR(N.z, bz - std::cos(a) * 2.0f * h, 1e-4f);
    } else {
        // The ground climbs toward +x: its normal leans to -x.
        EXPECT_NEAR(N.angle, -kPi / 2, 1e-4f);
    }
    EXPECT_NEAR(N.sin_angle, std::sin(N.angle), 1e-6f);
    EXPECT_NEAR(N.cos_angle, std::cos(N.angle), 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Orientations, EditorDecalOrientation,
                         ::testing::Values(orientation_case{"Copy", 0, 0.0f, false},
                                           orientation_case{"Random", 1, 0.0f, true},
                                           orientation_case{"Flow", 2, 0.0f, false},
                                           orientation_case{"Flow2", 3, 0.0f, false},
                                           orientation_case{"Uphill", 4, 0.5f, false},
                                           orientation_case{"UphillOnFlatGroundIsRandom", 4, 0.0f, true}),
                         [](const ::testing::TestParamInfo<orientation_case>& info) { return info.param.name; });

struct level_case {
    const char* name;
    int level;
    int expected; // the index of the new decal
};

class EditorDecalLevel : public EditorDecals, public ::testing::WithParamInterface<level_case> {};

TEST_P(EditorDecalLevel, PutsTheNewDecalInTheDrawingOrder)
{
    // 0 arrow, 1 tyre, 2 tyre (current), 3 tyre, 4 tyre, 5 tyre, 6 arrow.
    add(5, 5, 0, kArrow);
    add(10, 5, 0);
    add(20, 20, 0);
    add(30, 5, 0);
    add(35, 5, 0);
    add(40, 5, 0);
    add(45, 5, 0, kArrow);
    editor.current_decal = 2;
    editor_level_choice.current = GetParam().level;
    EXPECT_EQ(decal_insert_index(2), GetParam().expected);
    editor_set_mode(editor_decals);
    key_at('d', 25, 20);
    EXPECT_EQ(editor.current_decal, GetParam().expected);
    EXPECT_NEAR(at(GetParam().expected).x, 21.5f, 1e-4f);
    expect_buckets_consistent();
}

INSTANTIATE_TEST_SUITE_P(Levels, EditorDecalLevel,
                         ::testing::Values(level_case{"Top", 0, 7}, level_case{"UnderCurrent", 1, 1},
                                           level_case{"OverCurrentAfterTheThreeAlike", 2, 6},
                                           level_case{"Bottom", 3, 0}),
                         [](const ::testing::TestParamInfo<level_case>& info) { return info.param.name; });

TEST_F(EditorDecals, InsertIndexBesideADecalOutOfRange)
{
    add(5, 5, 0);
    editor_level_choice.current = 2;
    EXPECT_EQ(decal_insert_index(-1), 0);
    EXPECT_EQ(decal_insert_index(9), 1);
    editor_level_choice.current = 1;
    EXPECT_EQ(decal_insert_index(-1), 0);
    EXPECT_EQ(decal_insert_index(9), 1);
}

TEST_F(EditorDecals, DeletingTheCurrentDecalHandsOverToTheLastAlikeAndEmptiesTheSelection)
{
    editor_set_mode(editor_decals);
    add(10, 10, 0);
    add(20, 20, 0, kArrow);
    add(30, 30, 0);
    add(40, 40, 0);
    add(50, 50, 0, kArrow);
    editor.current_decal = 1;
    select({0, 3});
    key_at('x', 20, 20);
    ASSERT_EQ(count(), 4);
    EXPECT_EQ(editor.current_decal, 3); // the arrow that was 4
    EXPECT_EQ(at(3).colour_texture, kArrow);
    EXPECT_TRUE(selected().empty());
    expect_buckets_consistent();
}

TEST_F(EditorDecals, DeletingAnotherDecalKeepsTheCurrentOneAndShiftsTheSelection)
{
    editor_set_mode(editor_decals);
    add(10, 10, 0);
    add(20, 20, 0);
    add(30, 30, 0);
    add(40, 40, 0);
    editor.current_decal = 3;
    select({0, 2});
    key_at(127, 20, 20); // DEL
    ASSERT_EQ(count(), 3);
    EXPECT_EQ(editor.current_decal, 2);
    EXPECT_EQ(selected(), std::vector<int>({0, 1}));
    EXPECT_FLOAT_EQ(at(1).x, 30.0f);
    expect_buckets_consistent();
}

TEST_F(EditorDecals, ShiftXDeletesEveryDecalWithinTheBrushAndHideDifferentSparesOtherKinds)
{
    editor_set_mode(editor_decals);
    for (int k = 0; k < 5; ++k)
        add(20.0f + float(k), 20, 0, k % 2 ? kArrow : kTyre);
    add(50, 50, 0);
    editor.current_decal = 5;
    brush(6.0f, 0.5, 3.0);
    editor_hide_different_choice.current = 1;
    key_at('X', 22, 20);
    EXPECT_EQ(count(), 3); // the two arrows and the far tyre
    EXPECT_EQ(editor.current_decal, 2);
    editor_hide_different_choice.current = 0;
    key_at('X', 22, 20);
    EXPECT_EQ(count(), 1);
    expect_buckets_consistent();
}

TEST_F(EditorDecals, SelectingTogglesWithMAndAddsWithShiftM)
{
    editor_set_mode(editor_decals);
    add(20, 20, 0);
    add(20, 24, 0); // handle at (20, 20): found by its handle too
    add(40, 40, 0);
    add(41, 41, 0);
    editor.current_decal = 0;
    key_at('m', 20, 20);
    EXPECT_EQ(selected(), std::vector<int>({1}));
    key_at('m', 20, 20);
    EXPECT_TRUE(selected().empty());
    brush(3.0f, 0.5, 3.0);
    key_at('M', 40.5f, 40.5f);
    EXPECT_EQ(selected(), std::vector<int>({2, 3}));
    key_at('M', 40.5f, 40.5f);
    EXPECT_EQ(selected(), std::vector<int>({2, 3}));
}

TEST_F(EditorDecals, BracesGatherAndSpreadTheSelectionAroundTheCurrentDecal)
{
    editor_set_mode(editor_decals);
    add(20, 20, 0);
    add(36, 20, 0.5f, kArrow);
    editor.current_decal = 0;
    select({1});
    key_at('{', 0, 0);
    EXPECT_FLOAT_EQ(at(1).x, 20.0f + 16.0f * 0.9375f);
    EXPECT_FLOAT_EQ(at(1).angle, 0.5f);
    EXPECT_FLOAT_EQ(at(1).size, 2.0f);
    key_at('}', 0, 0);
    EXPECT_NEAR(at(1).x, 20.0f + 16.0f * 0.9375f * 1.0666667f, 1e-4f);
    expect_buckets_consistent();
}

TEST_F(EditorDecals, HideDifferentPicksOnlyDecalsAlikeWithTheCurrentOne)
{
    editor_set_mode(editor_decals);
    add(20, 20, 0);
    add(30, 30, 0, kArrow);
    editor.current_decal = 0;
    editor_hide_different_choice.current = 1;
    press_at(30, 30);
    release();
    // The arrow is passed over: the press laid a tyre there instead.
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(at(editor.current_decal).colour_texture, kTyre);
}

TEST_F(EditorDecals, TheDecalKeysBelongToTheDecalsMode)
{
    add(20, 20, 0);
    editor.current_decal = 0;
    editor_set_mode(editor_raise);
    cursor_at_world(25, 20);
    for (uint32_t code : {uint32_t('X'), uint32_t('M'), uint32_t('m'), uint32_t('{'), uint32_t('}')})
        EXPECT_EQ(editor_key(code, 1), 0) << char(code);
    editor_set_mode(editor_decals);
    EXPECT_EQ(editor_key('d', 1), 1);
    EXPECT_EQ(count(), 2);
}

TEST_F(EditorDecals, WithoutAStoreEveryOperationDoesNothing)
{
    free_decals(ground());
    editor_set_mode(editor_decals);
    press_at(20, 20);
    drag_to(30, 30);
    release();
    for (uint32_t code : {uint32_t('d'), uint32_t('x'), uint32_t('X'), uint32_t('m'), uint32_t('M'), uint32_t('{')})
        key_at(code, 20, 20);
    EXPECT_EQ(ground()->decals, nullptr);
    EXPECT_EQ(decal_count(ground()), 0);
}

} // namespace
