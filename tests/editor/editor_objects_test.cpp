// Timing gates, billboards and statues in the editor: picking and dragging
// gates, the switch-point texts and buttons, billboards picked in turn,
// added and spaced along a drag and deleted only from the file's range,
// statues moved, turned, copied, deleted and spread, and "Snap to Gradient".
// Objects a track script added keep their place and their handles through
// every addition and deletion.
#include "editor_fixture.h"

#include "race/collisions.h"
#include "race/track_load.h"
#include "terrain/objects.h"
#include "terrain/track.h"
#include "tests/terrain/track_fixture.h"

#include <cmath>
#include <string>

namespace {

using namespace editor_test;

// Fills the global track with gates, billboards and statues, works on them through the editor's
// mouse and key handlers, and reads the track back. Billboards and statues each sit in one array
// in three ranges: the game's own, the file's, then the script's. The editor may change just the
// middle range, and its end index moves with every addition or deletion so that script objects,
// counted from that end, keep their handles. SetUp and TearDown reset the globals because they
// outlive a test.
constexpr float kPi = 3.14159265358979323846f;

class EditorObjects : public editor_fixture {
protected:
    track_hooks hooks;

    void SetUp() override
    {
        editor_fixture::SetUp();
        use_field(5, 1.0f, [](int, int) { return 0.0f; }); // 65 x 65 samples, 64 ft
        track_objects_create();
        // The track borrows the fixture's ground, so this must follow use_field.
        track.ground = ground();
        track.timing_gate_count = 0;
        track.first_lap_length = track.normal_lap_length = 0;
        track_state.file_statue_count = track_state.file_billboard_count = 0;
        editor_zoom_slider.value = 0.0;
    }
    void TearDown() override
    {
        // The objects go and the track drops its ground pointer before the base fixture tears down
        // the field it points to.
        track_objects_free();
        track.ground = nullptr;
        track.timing_gate_count = 0;
        track.first_lap_length = track.normal_lap_length = 0;
        editor_fixture::TearDown();
    }
    // The layout track loading leaves: `game` objects before the file's,
    // the file's, then the script's.
    void objects(int game_billboards, int file_billboards, int script_billboards)
    {
        for (int i = 0; i < game_billboards; ++i)
            create_billboard(0, 0, 0, 1, 1, nullptr);
        track.first_file_billboard = track.billboards.count;
        // The file's billboards stand at (10, 10), (20, 10) and so on, each 4 ft tall and 2 ft
        // wide, and have a texture where the game's have none.
        for (int i = 0; i < file_billboards; ++i)
            create_billboard(10.0f + 10.0f * float(i), 0, 10, 4, 0.5f, "tree.png");
        // Despite its name this is the index just past the file's range, not the number in it:
        // objects(1, 2, 2) gives a first index of 1 and an end of 3. Script billboard n is found
        // at this index plus n.
        track_state.file_billboard_count = track.billboards.count;
        for (int i = 0; i < script_billboards; ++i)
            create_billboard(5, 0, 50, 2, 1, "script.png");
    }
    void statues(int file_statues, int script_statues)
    {
        track.first_file_statue = track.statues.count;
        for (int i = 0; i < file_statues; ++i)
            create_statue(10.0f + 5.0f * float(i), 0, 20, 0, "post.vm", "post.png", nullptr);
        // As with billboards, this is an end index, taken before the script's statues are added.
        track_state.file_statue_count = track.statues.count;
        for (int i = 0; i < script_statues; ++i)
            create_statue(50, 0, 50, 0, "script.vm", "script.png", nullptr);
        // The bins are built once the whole statue array is in place.
        build_object_bins();
    }
    // The direction need not have unit length. Gates are appended without a bound check, so a test
    // must stay within the track's array.
    void add_gate(float x, float z, float dx, float dz, float width)
    {
        timing_gate& g = track.timing_gates[track.timing_gate_count++];
        // Clears whatever an earlier test left in the slot, including the y components, which are
        // not set below.
        g = timing_gate{};
        g.position[0] = x, g.position[2] = z;
        g.direction[0] = dx, g.direction[2] = dz;
        g.width = width;
    }
    // Both lists share one array, the first lap's entries and then the normal lap's, so entry j of
    // the normal lap is at first.size() + j.
    void laps(std::vector<int> first, std::vector<int> normal)
    {
        track.first_lap_length = int(first.size());
        track.normal_lap_length = int(normal.size());
        int k = 0;
        for (int v : first)
            track.lap_gate_list[k++] = v;
        for (int v : normal)
            track.lap_gate_list[k++] = v;
    }
};

TEST_F(EditorObjects, AGateIsPickedByItsPositionOrHandleAndDraggedBoth)
{
    // The direction (3, 4) has length 5. The handle lies 10 ft out along it, equal to the width:
    // (20, 20) + 10 * (0.6, 0.8) = (26, 28).
    add_gate(20, 20, 3, 4, 10); // handle at (26, 28)
    editor_set_mode(editor_timing_gate);
    press_at(26, 28);
    EXPECT_EQ(editor.current_gate, 0);
    EXPECT_EQ(editor.grab_part, 2);
    drag_to(20, 30);
    release();
    const timing_gate& g = track.timing_gates[0];
    // The direction becomes the plain offset from gate to cursor, (0, 10), without being
    // normalised, and the width becomes its length.
    EXPECT_FLOAT_EQ(g.direction[0], 0.0f);
    EXPECT_FLOAT_EQ(g.direction[2], 10.0f);
    EXPECT_FLOAT_EQ(g.width, 10.0f);
    EXPECT_EQ(ground()->edit_flags, 7);

    press_at(20, 20);
    EXPECT_EQ(editor.grab_part, 1);
    drag_to(32, 12);
    release();
    EXPECT_FLOAT_EQ(g.position[0], 32.0f);
    EXPECT_FLOAT_EQ(g.position[2], 12.0f);
}

TEST_F(EditorObjects, APressInsideAGatesHalfCirclePicksItWithoutAHold)
{
    add_gate(30, 30, 0, 1, 8);
    editor_set_mode(editor_timing_gate);
    press_at(30, 25); // behind the gate: outside its half circle
    EXPECT_EQ(editor.current_gate, -1);
    release();
    // 5 ft in front of a gate of width 8 is inside the half circle, yet away from both the
    // position and the handle, so the gate becomes current with nothing held and the drag leaves
    // it where it is.
    press_at(30, 35);
    EXPECT_EQ(editor.current_gate, 0);
    EXPECT_EQ(editor.grab_part, 0);
    drag_to(40, 40);
    EXPECT_FLOAT_EQ(track.timing_gates[0].position[0], 30.0f);
}

TEST_F(EditorObjects, TheEditLockHoldsTheGates)
{
    add_gate(20, 20, 1, 0, 5);
    ground()->edit_lock = 1;
    editor_set_mode(editor_timing_gate);
    // Without the lock, this press on the gate's position would take hold of it and the drag would
    // move it to (40, 40).
    press_at(20, 20);
    drag_to(40, 40);
    ground()->edit_lock = 0;
    EXPECT_FLOAT_EQ(track.timing_gates[0].position[0], 20.0f);
}

// A list entry is a gate's index, or that index plus 100000 when the gate is marked as not being a
// switch point; 100002 is gate 2, marked.
struct switch_case {
    const char* what;
    std::vector<int> first, normal;
    const char* text;
};

class SwitchPointText : public EditorObjects, public ::testing::WithParamInterface<switch_case> {};

TEST_P(SwitchPointText, CountsPlainAndMarkedEntriesOfGateTwo)
{
    const switch_case& k = GetParam();
    // The lists name gates 0 to 3, so four gates are needed for each entry to refer to a real one.
    for (int i = 0; i < 4; ++i)
        add_gate(10.0f * float(i + 1), 10, 1, 0, 3);
    laps(k.first, k.normal);
    editor.current_gate = 2;
    EXPECT_STREQ(editor_switch_point_text(), k.text) << k.what;
}

// One plain and one marked entry are enough for Mixed, even when they are in different lists. A
// gate in neither list is reported as not referenced, whether or not the lists are empty.
INSTANTIATE_TEST_SUITE_P(
    Table, SwitchPointText,
    ::testing::Values(switch_case{"no lists", {}, {}, "Gate not referenced"},
                      switch_case{"plain", {0, 1, 2}, {0, 1, 2, 3}, "Switch Point: Yes"},
                      switch_case{"marked in both lists", {0, 1, 100002}, {0, 100002, 3}, "Switch Point: No"},
                      switch_case{"both kinds", {0, 1, 2}, {0, 100002, 3}, "Switch Point: Mixed"},
                      switch_case{"absent", {0, 1, 3}, {0, 1, 3}, "Gate not referenced"}),
    [](const auto& info) {
        // The test framework accepts only letters, digits and underscores in these names, so "both
        // kinds" becomes "both_kinds". The cast to unsigned char keeps isalnum defined for
        // negative chars.
        std::string name = info.param.what;
        for (char& c : name)
            if (!isalnum((unsigned char)c))
                c = '_';
        return name;
    });

TEST_F(EditorObjects, SetAndClearSwitchPointRewriteBothLists)
{
    for (int i = 0; i < 3; ++i)
        add_gate(10.0f * float(i + 1), 10, 1, 0, 3);
    // Laid end to end this is 0, 100001, 2, 100001, 2, 1: gate 1 is marked at indices 1 and 3 and
    // plain at 5.
    laps({0, 100001, 2}, {100001, 2, 1});
    editor.current_gate = 1;
    EXPECT_STREQ(editor_switch_point_text(), "Switch Point: Mixed");
    editor_set_switch_point();
    EXPECT_STREQ(editor_switch_point_text(), "Switch Point: Yes");
    EXPECT_EQ(track.lap_gate_list[1], 1);
    EXPECT_EQ(track.lap_gate_list[3], 1);
    editor_clear_switch_point();
    EXPECT_STREQ(editor_switch_point_text(), "Switch Point: No");
    // Index 5 was plain from the start, so this shows that clearing marks every entry of the gate
    // and not just those that were marked before.
    EXPECT_EQ(track.lap_gate_list[5], 100001);
    EXPECT_EQ(track.lap_gate_list[0], 0); // other gates untouched
    EXPECT_EQ(track.lap_gate_list[2], 2);
}

TEST_F(EditorObjects, AClickOnEmptyGroundRightAfterLoadingCopiesRoostParticleZero)
{
    objects(3, 1, 0);
    editor_init(ground()); // the current billboard is index 0 again
    editor_set_mode(editor_billboards);
    press_at(40, 40);
    release();
    ASSERT_EQ(track.billboards.count, 5);
    EXPECT_EQ(editor.placed_billboard, 4);
    // A missing texture shows that the source was billboard 0, since the file's billboard at index
    // 3 has "tree.png". The copy still goes at the end of the file's range.
    EXPECT_EQ(track_billboard(4)->texture_name, nullptr);
    EXPECT_EQ(track_state.file_billboard_count, 5);
}

TEST_F(EditorObjects, RepeatedClicksCycleThroughOverlappingBillboards)
{
    objects(1, 0, 0);
    track.first_file_billboard = 1;
    // All three stand on the same spot, at indices 1 to 3, so distance alone cannot choose between
    // them.
    for (int i = 0; i < 3; ++i)
        create_billboard(30, 0, 30, 2, 1, "bush.png");
    track_state.file_billboard_count = track.billboards.count;
    editor_set_mode(editor_billboards);
    std::vector<int> picked;
    for (int k = 0; k < 4; ++k) {
        press_at(30, 30);
        release();
        picked.push_back(editor.current_billboard);
    }
    // Each click moves on from the current billboard and wraps after the last; a click that hits
    // one never adds a copy.
    EXPECT_EQ(picked, (std::vector<int>{1, 2, 3, 1}));
    EXPECT_EQ(track.billboards.count, 4); // nothing was added
}

TEST_F(EditorObjects, ADragLaysBillboardsAtLeastTheSpacingApart)
{
    objects(1, 1, 0); // file billboard at (10, 10): 4 ft tall, width 2
    editor_set_mode(editor_billboards);
    // The spacing is counted in billboard widths: 2.0 * 2 ft = 4 ft.
    editor_billboard_spacing_slider.value = 2.0; // 4 ft apart
    // This first click makes the file's billboard current, so the press on empty ground copies it
    // and not billboard 0.
    press_at(10, 10);
    release();
    ASSERT_EQ(editor.current_billboard, 1);
    press_at(10, 30); // empty ground: a copy
    ASSERT_EQ(track.billboards.count, 3);
    // Steps of 1 ft try many positions that are too close. 20 ft at 4 ft apart allows at most 5
    // more, and rounding may cost one.
    for (int step = 1; step <= 20; ++step)
        drag_to(10.0f + float(step), 30);
    release();
    int added = track.billboards.count - 3;
    EXPECT_GE(added, 4);
    EXPECT_LE(added, 5);
    // Starts at index 2, the first copy, and compares all pairs, not just neighbours.
    for (int i = 2; i < track.billboards.count; ++i)
        for (int j = i + 1; j < track.billboards.count; ++j)
            EXPECT_GE(std::hypot(track_billboard(i)->position[0] - track_billboard(j)->position[0],
                                 track_billboard(i)->position[2] - track_billboard(j)->position[2]),
                      4.0f - 1e-4f);
    // With no script billboards the end of the file's range must equal the total, so each addition
    // moved both.
    EXPECT_EQ(track.billboards.count - track_state.file_billboard_count, 0);
}

TEST_F(EditorObjects, AddingAndDeletingBillboardsKeepsTheScriptsAfterTheFileRange)
{
    objects(1, 2, 2); // file billboards 1, 2; script billboards 3, 4
    editor_set_mode(editor_billboards);
    press_at(10, 10);
    release();
    press_at(40, 20); // a copy of billboard 1
    release();
    ASSERT_EQ(track.billboards.count, 6);
    EXPECT_EQ(track_state.file_billboard_count, 4);
    // The copy is inserted at the old end, index 3, which pushes the script's billboards from 3
    // and 4 to 4 and 5.
    EXPECT_EQ(editor.placed_billboard, 3);
    EXPECT_FLOAT_EQ(track_billboard(3)->position[0], 40.0f);
    // Script handle 0 still names the first script billboard.
    EXPECT_STREQ(track_billboard(track_state.file_billboard_count)->texture_name, "script.png");

    key_at('x', 10, 10);
    EXPECT_EQ(track.billboards.count, 5);
    EXPECT_EQ(track_state.file_billboard_count, 3);
    // Deleting index 1 closes the gap: the billboard at x = 20 moves down from 2 to 1, and
    // everything after it shifts too.
    EXPECT_FLOAT_EQ(track_billboard(1)->position[0], 20.0f);
    EXPECT_STREQ(track_billboard(track_state.file_billboard_count)->texture_name, "script.png");
    // The sort array holds two entries for each billboard and must be resized with every addition
    // and deletion.
    EXPECT_EQ(track.billboard_sort_indices.count, 2 * track.billboards.count);
}

TEST_F(EditorObjects, DeletingWhereOnlyARoostOrScriptBillboardLiesDeletesNothing)
{
    objects(2, 1, 1); // roost at (0, 0), script billboard at (5, 50)
    editor_set_mode(editor_billboards);
    key_at('x', 0, 0);
    key_at('x', 5, 50);
    EXPECT_EQ(track.billboards.count, 4);
    // Flags still at zero show that the ground was not marked as edited by a key that found
    // nothing it may delete.
    EXPECT_EQ(ground()->edit_flags, 0);
}

TEST_F(EditorObjects, TheHeightSliderLiftsTheCurrentBillboard)
{
    objects(1, 1, 0);
    editor.current_billboard = 1;
    editor_billboard_height_slider.value = 6.5;
    editor_billboard_height_changed();
    EXPECT_FLOAT_EQ(track_billboard(1)->height, 6.5f);
    // The y position is the ground's height plus the billboard's own, and the ground here is at 0.
    EXPECT_FLOAT_EQ(track_billboard(1)->position[1], 6.5f);
}

TEST_F(EditorObjects, AStatueIsMovedByItsPositionAndTurnedByItsHandle)
{
    statues(1, 0); // at (10, 20), angle 0: handle 4 units toward -z
    editor_set_mode(editor_statues);
    float u = editor_marker_unit();
    // The handle's distance is measured in marker units, so the press is computed from the
    // editor's own unit instead of a fixed number of feet.
    press_at(10, 20 - 4 * u);
    EXPECT_EQ(editor.grab_part, 2);
    drag_to(0, 20); // the statue turns to face away from the cursor
    release();
    // At angle a the handle points along (-sin a, -cos a). The cursor lies toward -x, which needs
    // sin a = 1, a quarter turn.
    EXPECT_NEAR(track_statue(0)->angle, 0.5f * kPi, 1e-5f);
    press_at(10, 20);
    EXPECT_EQ(editor.grab_part, 1);
    drag_to(30, 40);
    release();
    EXPECT_FLOAT_EQ(track_statue(0)->position[0], 30.0f);
    EXPECT_FLOAT_EQ(track_statue(0)->position[2], 40.0f);
}

TEST_F(EditorObjects, TurningAnUprightStatueByItsHandleDoesNothing)
{
    track.first_file_statue = 0;
    create_statue(20, 0, 20, 4.0f, "sign.vm", nullptr, nullptr);
    track_state.file_statue_count = 1;
    editor_set_mode(editor_statues);
    float u = editor_marker_unit();
    // The same handle formula as for other statues, with the angle 4.0 written out.
    press_at(20 - 4 * u * std::sin(4.0f), 20 - 4 * u * std::cos(4.0f));
    ASSERT_EQ(editor.current_statue, 0);
    // Sets the hold by hand, so the drag goes through the turning path whatever part the press
    // chose.
    editor.grab_part = 2;
    drag_to(0, 0);
    EXPECT_FLOAT_EQ(track_statue(0)->angle, 4.0f);
}

TEST_F(EditorObjects, CopyingAndDeletingStatuesKeepsTheScriptsHandles)
{
    statues(2, 1);
    editor_set_mode(editor_statues);
    press_at(10, 20);
    release();
    // Copies the current statue to the cursor. The copy goes in at index 2, the old end of the
    // file's range, and the script's statue moves from 2 to 3.
    key_at('d', 40, 40);
    ASSERT_EQ(track.statues.count, 4);
    EXPECT_EQ(track_state.file_statue_count, 3);
    EXPECT_FLOAT_EQ(track_statue(2)->position[0], 40.0f);
    EXPECT_STREQ(track_statue(3)->model_name, "script.vm");
    EXPECT_EQ(editor.current_statue, 0); // the copy does not become current
    key_at('x', 10, 20);
    EXPECT_EQ(track.statues.count, 3);
    EXPECT_EQ(track_state.file_statue_count, 2);
    // After the deletion the end index is 2 again, and the script's first handle still leads to
    // its own statue.
    EXPECT_STREQ(track_statue(track_state.file_statue_count)->model_name, "script.vm");
    key_at('x', 50, 50); // the script's statue stays
    EXPECT_EQ(track.statues.count, 3);
}

TEST_F(EditorObjects, SpreadLinesUpTheStatuesBetweenTheCurrentAndTheLast)
{
    statues(4, 0); // (10, 20), (15, 20), (20, 20), (25, 20)
    // Moves one inner statue off the row and the last one out to x = 40, so both coordinates have
    // something to correct.
    track_statue(1)->position[2] = 30;
    track_statue(3)->position[0] = 40;
    editor.current_statue = 0;
    editor_set_mode(editor_statues);
    key_at('i', 0, 0);
    // From x = 10 to 40 over three gaps is a step of 10 ft, giving 20 and 30; z returns to the
    // shared 20.
    EXPECT_FLOAT_EQ(track_statue(1)->position[0], 20.0f);
    EXPECT_FLOAT_EQ(track_statue(1)->position[2], 20.0f);
    EXPECT_FLOAT_EQ(track_statue(2)->position[0], 30.0f);
}

TEST_F(EditorObjects, SpreadWithOtherStatuesSaysBadMatch)
{
    statues(2, 0);
    // The model is the same and just the texture differs, which is enough for the match to fail.
    // Nothing may be moved before that is found out.
    create_statue(30, 0, 20, 0, "post.vm", "other.png", nullptr);
    editor.current_statue = 0;
    editor_set_mode(editor_statues);
    float before = track_statue(1)->position[0];
    key_at('i', 0, 0);
    EXPECT_STREQ(editor.editor_status, "Bad match for interpolate!");
    EXPECT_FLOAT_EQ(track_statue(1)->position[0], before);
}

TEST_F(EditorObjects, SpreadFromOneOfTheLastTwoDoesNothing)
{
    statues(3, 0);
    // Between statue 1 and the last, statue 2, there is none to place, so the key must neither
    // edit nor complain.
    editor.current_statue = 1;
    editor_set_mode(editor_statues);
    key_at('i', 0, 0);
    EXPECT_EQ(ground()->edit_flags, 0);
    EXPECT_STRNE(editor.editor_status, "Bad match for interpolate!");
}

TEST_F(EditorObjects, SnapToGradientPutsAStatueOnTheAxisOrOnTheCircle)
{
    statues(1, 0);
    gradient_new();
    editor_gradient* g = static_cast<editor_gradient*>(editor.gradients.data);
    g->x0 = 10, g->z0 = 10, g->x1 = 50, g->z1 = 10;
    // The ends were moved by hand, so the profile still has the old length until this rebuilds it
    // to the new 40 ft.
    gradient_flatten(); // points at along 0 and 40
    statue* s = track_statue(0);
    editor.current_statue = 0;
    // 20 ft along and 2 ft off the axis: nearer the axis than to a point.
    s->position[0] = 30, s->position[2] = 12;
    editor_snap_statue_to_gradient();
    EXPECT_FLOAT_EQ(s->position[0], 30.0f);
    EXPECT_FLOAT_EQ(s->position[2], 10.0f);
    // At -pi/2 the handle direction (-sin a, -cos a) is (1, 0), the direction of the gradient.
    EXPECT_NEAR(s->angle, -0.5f * kPi, 1e-5f);
    // 39 ft from the first end, well off the axis: onto the circle of 40.
    s->position[0] = 10, s->position[2] = 49;
    editor_snap_statue_to_gradient();
    // The statue is 1 ft short of the circle around the first end but 39 ft from the axis, so it
    // moves straight outward to z = 50.
    EXPECT_NEAR(s->position[0], 10.0f, 1e-4f);
    EXPECT_NEAR(s->position[2], 50.0f, 1e-4f);
    // On the first end itself nothing divides by zero.
    s->position[0] = 10, s->position[2] = 10;
    // At the centre there is no outward direction, and the distance to divide by is zero; the
    // statue has to stay at a finite position.
    editor_snap_statue_to_gradient();
    EXPECT_TRUE(std::isfinite(s->position[0]) && std::isfinite(s->position[2]) && std::isfinite(s->angle));
    EXPECT_FLOAT_EQ(s->position[0], 10.0f);
}

} // namespace
