// The editor record at track load and release, and the quantities derived
// from the view: feet per pixel, the cursor's world point, the marker unit,
// the Tile slider's maximum and the undo ring's size by the field.
#include "tests/editor/editor_fixture.h"

namespace {

using namespace editor_test;

class EditorState : public editor_fixture {};

TEST_F(EditorState, InitStartsInRaiseCentredWithOneUndoLevel)
{
    // The flags, the mode and the anchor are given other values first, so the checks below show
    // that editor_init resets them rather than finding them already in place.
    ground()->edit_flags = 7;
    editor_set_mode(editor_snap);
    editor.anchor_x = 3.0f;
    editor_init(ground());
    EXPECT_EQ(editor.mode, editor_raise);
    EXPECT_FLOAT_EQ(editor.view_x, 16.0f);
    EXPECT_FLOAT_EQ(editor.view_z, 16.0f);
    // A negative anchor means that no stroke is under way; releasing the button leaves it negative
    // as well.
    EXPECT_EQ(editor.anchor_x, -1.0f);
    EXPECT_EQ(editor.button_grab, 0);
    EXPECT_EQ(editor.selected_gradient, -1);
    EXPECT_EQ(editor.current_gate, -1);
    EXPECT_EQ(editor.placed_billboard, -1);
    EXPECT_EQ(editor.gradients.capacity, 16);
    EXPECT_EQ(editor.decal_selection.capacity, 16);
    EXPECT_EQ(editor.undo_levels, 1);
    EXPECT_EQ(editor.snapshot_pending, 0);
    EXPECT_EQ(ground()->edit_flags, 0);
    EXPECT_STREQ(editor.editor_status, "OK");
    // The small field has no packed normals: the ring copies heights only.
    EXPECT_NE(editor.editor_undo_ring[0].heights, nullptr);
    EXPECT_EQ(editor.editor_undo_ring[0].packed_normals, nullptr);
    // Later slots are made when first written.
    EXPECT_EQ(editor.editor_undo_ring[1].heights, nullptr);
}

TEST_F(EditorState, FreeReleasesEverythingAndASecondFreeIsHarmless)
{
    // The raised flag asks for a snapshot, so the release is tried on an undo ring that has been
    // used since the load.
    editor.snapshot_pending = 1;
    editor_snapshot();
    editor_free();
    EXPECT_EQ(editor.backup_heights, nullptr);
    for (const editor_undo_slot& slot : editor.editor_undo_ring)
        EXPECT_EQ(slot.heights, nullptr);
    EXPECT_EQ(editor.gradients.capacity, 0);
    EXPECT_EQ(editor.ground, nullptr);
    // The second call starts from the cleared pointers and capacities checked above. A pointer
    // left set would be released twice here.
    editor_free();
    // Without a terrain the editor does nothing.
    editor_frame();
    editor_undo();
    EXPECT_EQ(editor_key('=', 1), 1);
}

TEST_F(EditorState, ATerrainWithoutHeightsLeavesTheEditorInert)
{
    terrain empty;
    terrain_reset(&empty);
    editor_init(&empty);
    // The editor must not keep the address of this local record, which is gone by the time the
    // fixture's teardown runs.
    EXPECT_EQ(editor.ground, nullptr);
    EXPECT_EQ(editor.backup_heights, nullptr);
    // No expectation follows the calls down to the stroke: returning without touching the absent
    // heights is the check.
    editor_frame();
    editor_undo();
    editor_snap_cell(1.0f, 1.0f);
    editor_brush_stroke(1.0f, 1.0f, 2.0f, 2.0f, 3.0f, 1.0f, 1.0f);
    EXPECT_EQ(editor_key(8, 1), 1);
}

// Window size and cursor are in pixels, the view centre and the expected point in feet. The point
// is the view centre plus the cursor's offset from the centre pixel, times the feet per pixel.
// Both axes use the scale taken from the window height.
struct view_case {
    const char* name;
    int width, height;
    double zoom;
    float view_x, view_z;
    float cursor_x, cursor_y;
    float world_per_pixel;
    float world_x, world_z;
};

class Views : public editor_fixture, public ::testing::WithParamInterface<view_case> {};

// The 33 x 33 field spans 32 ft.
TEST_P(Views, MapTheCursorToTheWorld)
{
    const view_case& c = GetParam();
    game.window_width = c.width;
    game.window_height = c.height;
    editor_zoom_slider.value = c.zoom;
    editor.view_x = c.view_x;
    editor.view_z = c.view_z;
    cursor(c.cursor_x, c.cursor_y);
    EXPECT_FLOAT_EQ(editor_world_per_pixel(), c.world_per_pixel);
    float x, z;
    editor_cursor_world(&x, &z);
    EXPECT_NEAR(x, c.world_x, 1e-4f);
    EXPECT_NEAR(z, c.world_z, 1e-4f);
}

// ZoomTwo worked through: 32 ft / 2^2 = 8 ft over 720 pixels. Cursor x 700 is 60 pixels right of
// 640, so x is 10 + 0.667. Cursor y 300 is 60 pixels above 360, and z grows down the screen, so z
// is 20 - 0.667. ZoomZeroTopLeft gives x = -5.33: the point is not clamped to the field.
const view_case kViewCases[] = {
    // Zoom 0 shows the extent across the window height.
    {"ZoomZeroCentre", 640, 480, 0.0, 16, 16, 320, 240, 32.0f / 480, 16, 16},
    {"ZoomZeroTopLeft", 640, 480, 0.0, 16, 16, 0, 0, 32.0f / 480, 16 - 320 * 32.0f / 480, 0},
    // Zoom -3 shows eight times the extent.
    {"ZoomMinusThree", 640, 480, -3.0, 16, 16, 640, 480, 256.0f / 480, 16 + 320 * 256.0f / 480, 16 + 128},
    {"ZoomTwo", 1280, 720, 2.0, 10, 20, 700, 300, 8.0f / 720, 10 + 60 * 8.0f / 720, 20 - 60 * 8.0f / 720},
    // The centre pixel is width / 2 and height / 2 in whole pixels.
    {"OddWindow", 641, 481, 0.0, 16, 16, 320, 240, 32.0f / 481, 16, 16},
    {"HalfSteps", 800, 600, 0.5, 0, 0, 400, 0, 32.0f / (1.41421356f * 600), 0, -300 * 32.0f / (1.41421356f * 600)},
};

INSTANTIATE_TEST_SUITE_P(Table, Views, ::testing::ValuesIn(kViewCases),
                         [](const ::testing::TestParamInfo<view_case>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST_F(EditorState, TheMarkerUnitIsAHundredthOfTheViewButAtLeastOneFoot)
{
    editor_zoom_slider.value = 0.0;
    EXPECT_FLOAT_EQ(editor_marker_unit(), 1.0f); // 0.32 ft
    // Order 6 gives 2^7 = 128 steps of 4 ft, and a hundredth of those 512 ft is 5.12. At zoom -3
    // the view is eight times as wide, hence 40.96.
    use_field(6, 4.0f, [](int, int) { return 0.0f; }); // 512 ft
    editor_zoom_slider.value = 0.0;
    EXPECT_FLOAT_EQ(editor_marker_unit(), 5.12f);
    editor_zoom_slider.value = -3.0;
    EXPECT_FLOAT_EQ(editor_marker_unit(), 40.96f);
}

struct tile_case {
    const char* name;
    std::vector<std::pair<int, int>> materials; // A, B per tile
    int maximum;
};

class TileMaximum : public ::testing::TestWithParam<tile_case> {};

TEST_P(TileMaximum, IsTheLastPlainTile)
{
    const tile_case& c = GetParam();
    std::vector<int> table;
    // Material A goes in bits 8 to 15, B in bits 16 to 23 and corner flags in the low four bits.
    // The flags follow the index, so tiles 1 and 2 of AllPlain have nonzero flags and still count
    // as plain.
    for (size_t i = 0; i < c.materials.size(); ++i)
        table.push_back((c.materials[i].first << 8) | (c.materials[i].second << 16) | int(i % 16));
    EXPECT_EQ(editor_tile_maximum(table.data(), int(table.size())), c.maximum);
}

// The maximum is the end of the unbroken run from tile 0 in which tile i has material i on both
// sides, or 0 when there is no such run. In SameMaterialsOutOfPlace tile 1 repeats material 0,
// which ends the run at 0 although tile 2 would fit.
const tile_case kTileCases[] = {
    {"NoTiles", {}, 0},
    {"OnePlain", {{0, 0}}, 0},
    {"AllPlain", {{0, 0}, {1, 1}, {2, 2}}, 2},
    {"PlainThenBlends", {{0, 0}, {1, 1}, {0, 1}, {1, 0}}, 1},
    {"FirstNotPlain", {{0, 1}, {1, 1}}, 0},
    {"SecondNotPlain", {{0, 0}, {0, 1}}, 0},
    {"SameMaterialsOutOfPlace", {{0, 0}, {0, 0}, {2, 2}}, 0},
};

INSTANTIATE_TEST_SUITE_P(Tables, TileMaximum, ::testing::ValuesIn(kTileCases),
                         [](const ::testing::TestParamInfo<tile_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(EditorState, InitSetsTheTileSliderMaximumFromTheTrack)
{
    // Tiles 0 to 4 are plain and tile 5 blends materials 1 and 2, so the last plain tile is 4. The
    // table must be filled before editor_init, which reads it.
    for (int i = 0; i < 5; ++i)
        ground()->tile_transitions[i] = (i << 8) | (i << 16);
    ground()->tile_transitions[5] = (1 << 8) | (2 << 16) | 3;
    ground()->tile_count = 6;
    editor_init(ground());
    EXPECT_EQ(editor_tile_slider.max, 4.0);
}

struct undo_size_case {
    const char* name;
    int order;
    bool packed;
    int slots;
};

class UndoSizes : public ::testing::TestWithParam<undo_size_case> {};

// Slots of 4 bytes a sample (7 with the packed normals) within 128 MB.
TEST_P(UndoSizes, FitTheBudget)
{
    const undo_size_case& c = GetParam();
    int size = (1 << (c.order + 1)) + 1;
    int slots = editor_undo_capacity(size, c.packed);
    EXPECT_EQ(slots, c.slots);
    // Two slots are the floor even when they break the budget: order 11 has 4097 x 4097 samples,
    // and two slots of heights alone take 134,283,272 bytes.
    EXPECT_TRUE(slots == 2 || (long long)slots * size * size * (c.packed ? 7 : 4) <= editor_undo_budget);
}

// Order10 worked through: 2049 x 2049 samples of 7 bytes are 29,388,807 bytes a slot, so four fit
// and a fifth does not. Small and DefaultTrack would fit many more and stop at the cap of 8.
const undo_size_case kUndoSizeCases[] = {
    {"Small", 4, false, 8},         {"DefaultTrack", 9, true, 8},  {"Order10", 10, true, 4},
    {"Order10HeightsOnly", 10, false, 7}, {"Order11", 11, true, 2}, {"Order11HeightsOnly", 11, false, 2},
};

INSTANTIATE_TEST_SUITE_P(Fields, UndoSizes, ::testing::ValuesIn(kUndoSizeCases),
                         [](const ::testing::TestParamInfo<undo_size_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(EditorState, ChangingTheModeTakesAPendingSnapshotFirst)
{
    terrain_set_height(ground(), 1, 1, 2.0f);
    editor.snapshot_pending = 1;
    editor_set_mode(editor_raise); // the same mode: nothing
    EXPECT_EQ(editor.snapshot_pending, 1);
    // The edit belongs to the mode being left, so it has to become an undo level of its own before
    // the new mode can add to it.
    editor_set_mode(editor_smooth);
    EXPECT_EQ(editor.snapshot_pending, 0);
    EXPECT_EQ(editor.undo_levels, 2);
    // Samples are stored in rows of 33, so sample (1, 1) is at index 34.
    EXPECT_EQ(editor.backup_heights[1 + 33], 2.0f);
    EXPECT_EQ(editor.mode, editor_smooth);
}

} // namespace
