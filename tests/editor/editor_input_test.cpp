// The editor's input on the 33 x 33 field: what editor_key uses and what it
// leaves to the dispatcher, the panel under the cursor, the keys, panning,
// and the held button's timed strokes in editor_frame.
#include "tests/editor/editor_fixture.h"

namespace {

using namespace editor_test;

// Sends key codes through editor_key and runs time forward with editor_frame, then checks the
// return value and the editor's state. A return of 1 means the editor used the key, 0 that the
// dispatcher should handle it as well. Where the cursor stands decides the path: over the panel,
// keys go to the widget under it, and elsewhere they pan, change mode or paint. A press takes
// effect through button_grab, and painting, panning and slider drags need frames to run before the
// result can be read.
class EditorInput : public editor_fixture {
protected:
    void SetUp() override
    {
        editor_fixture::SetUp();
        set_panel();
    }
    // Clears the listed rectangles to -1 first, so none left over from earlier can catch the
    // cursor; the ones in use must be set after that loop. A test that replaces the field calls
    // this again.
    void set_panel()
    {
        // A panel as the last drawn frame left it: the background over the
        // left 100 pixels, the Smooth button and the Zoom slider on it.
        for (int i = 0; editor_panel_items[i]; ++i)
            *const_cast<hit_rect*>(editor_panel_items[i]) = hit_rect{-1, -1, -1, -1};
        editor_background_rect = {0, 0, 100, 480};
        editor_mode_buttons[editor_smooth].rect = {5, 30, 95, 40};
        editor_zoom_slider.rect = {5, 60, 95, 70};
        // The value is read from the bar between these two x positions, not from the full width of
        // the slider's rectangle.
        editor_zoom_slider.bar_x0 = 50;
        editor_zoom_slider.bar_x1 = 95;
        editor.hover_x = editor.hover_y = -1;
    }
    int press(uint32_t code) { return editor_key(code, 1); }
    // This hides the release() without arguments that the other editor tests use; here the key
    // code must be given.
    int release(uint32_t code) { return editor_key(code, 0); }
    void tics(int n)
    {
        for (int k = 0; k < n; ++k)
            editor_frame();
    }
};

TEST_F(EditorInput, TabIsLeftToTheDispatcher)
{
    EXPECT_EQ(press(9), 0);
    // Tab returns before the status line is written, unlike the characters in the next test, which
    // are also unused but do show their code.
    EXPECT_STREQ(editor.editor_status, "OK");
}

TEST_F(EditorInput, ACharacterShowsItsCodeOnTheStatusLine)
{
    EXPECT_EQ(press('a'), 0); // not an editor key
    EXPECT_STREQ(editor.editor_status, "Pressed 0x61 ('a')");
    EXPECT_EQ(press(127), 0);
    EXPECT_STREQ(editor.editor_status, "Pressed 0x7f");
}

TEST_F(EditorInput, ALeftPressOnThePanelIsAlsoTheDispatchers)
{
    cursor(50, 35); // the Smooth button
    EXPECT_EQ(press(kLeftButton), 0);
    // The grab holds the panel offset plus the button's index, so the release can be matched to
    // the item that was pressed.
    EXPECT_EQ(editor.button_grab, editor_panel_grab + editor_smooth);
    EXPECT_EQ(editor.mode, editor_smooth);
    EXPECT_EQ(release(kLeftButton), 1);
    EXPECT_EQ(editor.button_grab, 0);
}

TEST_F(EditorInput, APressOnTheEmptyPanelStartsNoStroke)
{
    cursor(50, 200);
    EXPECT_EQ(press(kLeftButton), 0);
    EXPECT_EQ(editor.hovered_item, panel_background);
    // 40 tics is longer than the 32 between strokes, so a wrongly started stroke would have shown
    // in the heights.
    tics(40);
    release(kLeftButton);
    for (float v : field->heights)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(editor.mode, editor_raise);
}

TEST_F(EditorInput, OverThePanelTheKeysGoToTheWidget)
{
    cursor(60, 65); // the Zoom slider
    double zoom = editor_zoom_slider.value;
    float view_x = editor.view_x;
    EXPECT_EQ(press(kRight), 1);
    EXPECT_DOUBLE_EQ(editor_zoom_slider.value, zoom + 0.125);
    EXPECT_EQ(editor.view_x, view_x);
    EXPECT_EQ(press('2'), 1); // no mode change
    EXPECT_EQ(editor.mode, editor_raise);
    // The release is used here because the cursor is over a widget; an arrow released over the
    // terrain is not.
    EXPECT_EQ(release(kRight), 1);
    terrain_set_height(ground(), 16, 16, 1.0f);
    // The raised height is put in a snapshot first, so that an undo would have something to go
    // back from and would visibly lower it.
    editor_snapshot();
    press(8); // no undo
    EXPECT_EQ(h(16, 16), 1.0f);
}

TEST_F(EditorInput, DraggingOffASliderAndBackResumes)
{
    cursor(60, 65);
    press(kLeftButton);
    double at_press = editor_zoom_slider.value;
    // The slider keeps its hold while the cursor is away, so the value freezes and the button need
    // not be pressed again.
    cursor(90, 300); // off the slider: it stays
    tics(3);
    EXPECT_DOUBLE_EQ(editor_zoom_slider.value, at_press);
    cursor(94, 65); // back, near the bar's right end
    tics(1);
    // x = 94 is 44/45 along the bar; over the range -3 to 8 a linear bar gives about 7.76.
    EXPECT_GT(editor_zoom_slider.value, 7.5);
    release(kLeftButton);
}

TEST_F(EditorInput, ArrowsPanAQuarterOfTheViewAndTheirReleasesAreNotUsed)
{
    editor_zoom_slider.value = 0.0; // 32 ft across
    EXPECT_EQ(press(kRight), 1);
    // A quarter of 32 ft is 8 ft, from the centre at 16. Up lowers z and Down raises it.
    EXPECT_FLOAT_EQ(editor.view_x, 24.0f);
    EXPECT_EQ(release(kRight), 0);
    press(kUp);
    EXPECT_FLOAT_EQ(editor.view_z, 8.0f);
    press(kDown);
    press(kLeft);
    press(kLeft);
    EXPECT_FLOAT_EQ(editor.view_x, 8.0f);
    EXPECT_FLOAT_EQ(editor.view_z, 16.0f);
    EXPECT_EQ(release(kUp), 0);
}

TEST_F(EditorInput, ZoomKeysStopAtTheSlidersRange)
{
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(press('='), 1);
    // The comparison is exact, since the value must stop on the limit itself. Presses at the limit
    // still count as used.
    EXPECT_EQ(editor_zoom_slider.value, 8.0);
    for (int k = 0; k < 40; ++k)
        press('-');
    EXPECT_EQ(editor_zoom_slider.value, -3.0);
}

TEST_F(EditorInput, StrengthKeysStepAQuarterWithinRange)
{
    press(']');
    EXPECT_EQ(editor_strength_slider.value, 3.25);
    for (int k = 0; k < 40; ++k)
        press(']');
    EXPECT_EQ(editor_strength_slider.value, 5.0);
    // From 5 to -5 takes 40 steps of 0.25; the extra presses try the lower limit.
    for (int k = 0; k < 60; ++k)
        press('[');
    EXPECT_EQ(editor_strength_slider.value, -5.0);
}

struct digit_case {
    const char* name;
    uint32_t key;
    int mode;
};

class DigitKeys : public EditorInput, public ::testing::WithParamInterface<digit_case> {};

// The cursor has to be off the panel, where the digits would be swallowed by the widget.
TEST_P(DigitKeys, SelectTheirMode)
{
    EXPECT_EQ(press(GetParam().key), 1);
    EXPECT_EQ(editor.mode, GetParam().mode);
}

const digit_case kDigitCases[] = {
    {"One", '1', editor_smooth},
    {"Two", '2', editor_snap},
    {"Three", '3', editor_gradient_linear_paint},
    {"Four", '4', editor_gradient_linear_add},
    {"Five", '5', editor_gradient_radial_paint},
    {"Six", '6', editor_gradient_radial_add},
    {"Seven", '7', editor_gradient_placement},
    {"Eight", '8', editor_gradient_edit},
    {"Nine", '9', editor_timing_gate},
};

INSTANTIATE_TEST_SUITE_P(Keys, DigitKeys, ::testing::ValuesIn(kDigitCases),
                         [](const ::testing::TestParamInfo<digit_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(EditorInput, TheAnchorKeyTogglesInBrushModesOnly)
{
    cursor_at_world(10.0f, 12.0f);
    EXPECT_EQ(press('l'), 1);
    EXPECT_NEAR(editor.anchor_x, 10.0f, 1e-4f);
    EXPECT_NEAR(editor.anchor_z, 12.0f, 1e-4f);
    press('l');
    // -1 stands for no anchor.
    EXPECT_EQ(editor.anchor_x, -1.0f);
    press('2'); // Snap uses no anchor
    press('l');
    EXPECT_EQ(editor.anchor_x, -1.0f);
}

TEST_F(EditorInput, HoldingTheButtonStrokesEvery32Tics)
{
    editor_zoom_slider.value = 0.0;
    // The brush settings make one stroke raise the ground under the cursor by exactly 1 ft, which
    // the heights below count on.
    brush(2.0f, 0.5, 0.0);
    cursor_at_world(8.0f, 16.0f);
    EXPECT_EQ(press(kLeftButton), 1);
    EXPECT_EQ(editor.button_grab, 1);
    tics(1); // the first held tic strokes at once
    EXPECT_FLOAT_EQ(h(8, 16), 1.0f);
    cursor_at_world(24.0f, 16.0f);
    tics(30); // held tics 1..30
    EXPECT_FLOAT_EQ(h(24, 16), 0.0f);
    tics(1); // held tic 31
    EXPECT_FLOAT_EQ(h(24, 16), 0.0f);
    // The stroke covers the whole path since the last one, so the midpoint (16, 16) rises too
    // although the cursor never rested there.
    tics(1); // held tic 32: from the anchor at (8, 16) to the cursor
    EXPECT_FLOAT_EQ(h(24, 16), 1.0f);
    EXPECT_FLOAT_EQ(h(16, 16), 1.0f);
    // Held still, it strokes again but never lifts past 1 ft.
    tics(64);
    // The 64 tics hold two more strokes. The lift is limited for each press, and a new press after
    // the release starts from the raised ground.
    EXPECT_FLOAT_EQ(h(24, 16), 1.0f);
    EXPECT_EQ(release(kLeftButton), 1);
    EXPECT_EQ(editor.anchor_x, -1.0f);
    EXPECT_EQ(editor.undo_levels, 2); // the release's snapshot
    // The next press lifts another foot.
    press(kLeftButton);
    tics(1);
    release(kLeftButton);
    EXPECT_FLOAT_EQ(h(24, 16), 2.0f);
}

TEST_F(EditorInput, SnapActsEvery16Tics)
{
    use_field(4, 1.0f, bumpy);
    set_panel();
    editor_zoom_slider.value = 0.0;
    press('2');
    editor_strength_slider.value = 1.0; // cells of 2 samples
    cursor_at_world(5.0f, 5.0f);
    press(kLeftButton);
    tics(1);
    float snapped = h(5, 4);
    // With cells of 2 samples the even samples are corners, and sample 5 on the edge between 4 and
    // 6 becomes their mean.
    EXPECT_NEAR(snapped, 0.5f * (h(4, 4) + h(6, 4)), 1e-5f);
    cursor_at_world(11.0f, 11.0f);
    float before = h(11, 10);
    // These are held tics 1 to 15, one short of the next action.
    tics(15);
    EXPECT_EQ(h(11, 10), before);
    tics(1);
    EXPECT_NEAR(h(11, 10), 0.5f * (h(10, 10) + h(12, 10)), 1e-5f);
    release(kLeftButton);
}

TEST_F(EditorInput, TheRightButtonPansWithThePointUnderTheCursorStill)
{
    cursor(400, 300);
    float x0, z0;
    editor_cursor_world(&x0, &z0);
    EXPECT_EQ(press(kRightButton), 1);
    cursor(250, 180);
    // The view moves in editor_frame, not when the cursor does, so a tic must pass before the
    // world position is compared.
    tics(1);
    float x1, z1;
    editor_cursor_world(&x1, &z1);
    EXPECT_NEAR(x1, x0, 1e-4f);
    EXPECT_NEAR(z1, z0, 1e-4f);
    EXPECT_EQ(release(kRightButton), 1);
    cursor(500, 400);
    tics(1);
    editor_cursor_world(&x1, &z1);
    EXPECT_GT(x1, x0); // no longer panning
}

TEST_F(EditorInput, BackspaceUndoesAndUSnapshots)
{
    terrain_set_height(ground(), 2, 2, 3.0f);
    // The height was written straight to the terrain, so the test marks the pending change itself
    // before asking for a snapshot.
    editor.snapshot_pending = 1;
    EXPECT_EQ(press('u'), 1);
    EXPECT_EQ(editor.undo_levels, 2);
    EXPECT_EQ(press(8), 1);
    EXPECT_EQ(h(2, 2), 0.0f);
    EXPECT_STREQ(editor.editor_status, "Undo!");
}

TEST_F(EditorInput, KeysOfTheLaterModesAreNotUsedYet)
{
    // The editor is still in its starting mode here; billboard and statue modes do use these keys.
    EXPECT_EQ(press('x'), 0);
    EXPECT_EQ(press('d'), 0);
    EXPECT_EQ(press(0x1020), 0); // a key code the editor does not know
}

} // namespace
