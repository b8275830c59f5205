// The editor's input: editor_key takes the events the dispatcher hands it
// while the editor is shown (the panel, the two mouse buttons and the
// editor's keys); editor_frame does what a held button does once per tic
// (hover, panning with the right button, widget drags and the timed brush
// strokes with the left button).
#include "editor/editor.h"

#include "game/program.h"
#include "terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// These are ASCII control codes, compared with the raw event code. All three lie outside the
// printable range 32 to 126.
constexpr uint32_t kBackspace = 8;
constexpr uint32_t kTab = 9;
constexpr uint32_t kDelete = 127;
// A timed brush strokes every 32 tics (four times a second), Snap every 16.
constexpr int kStrokeTics = 32;
// At 32 tics for a quarter second this comes to eight snaps a second.
constexpr int kSnapTics = 16;
// Zoom keys: half a step each; the slider's own range bounds both.
constexpr double kZoomKeyStep = 0.5;

// The hit test runs only when the cursor has reached another whole pixel, so a resting cursor
// costs nothing per tic and hovered_item keeps its last result. Both editor_key and editor_frame
// call this before they read hovered_item.
void update_hover()
{
    int x = int(program.cursor_x), y = int(program.cursor_y);
    if (x == editor.hover_x && y == editor.hover_y)
        return;
    editor.hover_x = x;
    editor.hover_y = y;
    editor.hovered_item = hit_test_list(editor_panel_items);
}

// Printable codes show their character as well: 'l' gives "Pressed 0x6c ('l')", while backspace
// gives just "Pressed 0x08", since a control code has no glyph to print.
void set_pressed_status(uint32_t code)
{
    if (code >= 32 && code < 127)
        snprintf(editor.status_buffer, sizeof editor.status_buffer, "Pressed 0x%02x ('%c')", unsigned(code), char(code));
    else
        snprintf(editor.status_buffer, sizeof editor.status_buffer, "Pressed 0x%02x", unsigned(code));
    // The status is a pointer into editor.status_buffer, not a copy, so the text has to live in
    // the editor's own storage and the next key press overwrites it in place.
    editor.editor_status = editor.status_buffer;
}

// The press action of the current mode on the view.
void press_on_view()
{
    // Modes that fall to the default need no work at the press: the gradient paint and add modes
    // and the tilemap begin with the first stroke in editor_frame.
    switch (editor.mode) {
    case editor_raise:
    case editor_lower:
    case editor_smooth:
    case editor_snap:
        editor_snapshot();
        break;
    case editor_smudge:
        // The press position is recorded before any stroke runs, because editor_frame calls
        // editor_stroke_step only after this press has been handled.
        editor_cursor_world(&editor.smudge_x, &editor.smudge_z);
        editor_snapshot();
        break;
    case editor_gradient_placement:
    case editor_gradient_edit: {
        float cx, cz;
        editor_cursor_world(&cx, &cz);
        editor_gradient_press(cx, cz);
        break;
    }
    case editor_timing_gate:
    case editor_billboards:
    case editor_statues: {
        float cx, cz;
        editor_cursor_world(&cx, &cz);
        editor_objects_press(cx, cz);
        break;
    }
    case editor_decals: {
        float cx, cz;
        editor_cursor_world(&cx, &cz);
        editor_decal_press(cx, cz);
        break;
    }
    default:
        break;
    }
}

// This goes by the mode at the release, which a digit key may have changed since the press.
void release_on_view()
{
    // The anchor lasts for one stroke. Minus one in anchor_x is the "no anchor" value that the 'l'
    // key tests for.
    if (editor_mode_uses_anchor(editor.mode))
        editor.anchor_x = editor.anchor_z = -1.0f;
    // The range test relies on the numbering of the modes: whatever lies between editor_raise and
    // editor_snap gets a snapshot here.
    if (editor.mode >= editor_raise && editor.mode <= editor_snap)
        editor_snapshot();
    editor_gradient_release();
}

// The view's extent across its height, in feet.
float view_span()
{
    // Each whole step of zoom halves the span: an extent of 1024 at zoom 2 gives 256, so an arrow
    // key moves the view by 64. Without a ground the span is 0 and the arrows leave the view where
    // it is.
    float extent = editor.ground ? editor.ground->extent : 0.0f;
    return extent / std::exp2(float(editor_zoom_slider.value));
}

// Gives the mode for '1' to '9' and -1 for any other code. The range test comes before the lookup,
// so the index stays within 0 to 8; '3' picks entry 2, the linear paint.
int digit_mode(uint32_t code)
{
    static const int kModes[9] = {editor_smooth,
                                  editor_snap,
                                  editor_gradient_linear_paint,
                                  editor_gradient_linear_add,
                                  editor_gradient_radial_paint,
                                  editor_gradient_radial_add,
                                  editor_gradient_placement,
                                  editor_gradient_edit,
                                  editor_timing_gate};
    return code >= '1' && code <= '9' ? kModes[code - '1'] : -1;
}

// The editor's own keys, on a press; 1 when the code is one of them.
int editor_command_key(uint32_t code)
{
    // Named keys are tested first because codes from 256 up are turned away just below.
    if (is_named_key(code, named_key_up) || is_named_key(code, named_key_down)) {
        editor.view_z += (is_named_key(code, named_key_up) ? -0.25f : 0.25f) * view_span();
        return 1;
    }
    if (is_named_key(code, named_key_left) || is_named_key(code, named_key_right)) {
        editor.view_x += (is_named_key(code, named_key_left) ? -0.25f : 0.25f) * view_span();
        return 1;
    }
    if (code >= 256)
        return 0;
    int mode = digit_mode(code);
    if (mode >= 0) {
        editor_set_mode(mode);
        return 1;
    }
    switch (code) {
    case '=':
        // The clamp lets the last step be a short one: with a maximum of 4, a value of 3.8 goes to
        // 4 and not to 4.3.
        editor_zoom_slider.value = std::min(editor_zoom_slider.value + kZoomKeyStep, editor_zoom_slider.max);
        return 1;
    case '-':
        editor_zoom_slider.value = std::max(editor_zoom_slider.value - kZoomKeyStep, editor_zoom_slider.min);
        return 1;
    case ']':
        editor_strength_slider.value = std::min(editor_strength_slider.value + 0.25, editor_strength_slider.max);
        return 1;
    case '[':
        editor_strength_slider.value = std::max(editor_strength_slider.value - 0.25, editor_strength_slider.min);
        return 1;
    case 'l':
        // A toggle: the first press sets the anchor at the cursor, the next drops it. In a mode
        // without an anchor the key still counts as handled but changes nothing.
        if (editor_mode_uses_anchor(editor.mode)) {
            if (editor.anchor_x < 0.0f)
                editor_cursor_world(&editor.anchor_x, &editor.anchor_z);
            else
                editor.anchor_x = editor.anchor_z = -1.0f;
        }
        return 1;
    case 'u':
        editor_snapshot();
        return 1;
    case 's':
        editor_save();
        return 1;
    // These keys depend on the mode. Decals have their own handler; elsewhere editor_objects_key
    // decides, and it returns 0 for a key the mode has no use for, such as 'd' with billboards.
    case 'd':
    case 'x':
    case 'i':
    case kDelete: {
        if (editor.mode == editor_decals)
            return editor_decal_key(code);
        float cx, cz;
        editor_cursor_world(&cx, &cz);
        return editor_objects_key(code, cx, cz);
    }
    case 'X':
    case 'm':
    case 'M':
    case '{':
    case '}':
        return editor.mode == editor_decals ? editor_decal_key(code) : 0;
    case 'f':
        gradient_flatten();
        return 1;
    case 'p':
        editor_export_pov();
        return 1;
    case kBackspace:
        editor_undo();
        return 1;
    default:
        break;
    }
    return 0;
}

} // namespace

int editor_key(uint32_t code, int pressed)
{
    // Tab is passed back before the status or the hover is touched, on press and release alike.
    if (code == kTab)
        return 0;
    if (pressed && code < 256)
        set_pressed_status(code);
    // The cursor may have moved since the last tic, and the branches below choose between panel
    // and view by hovered_item.
    update_hover();
    if (is_named_key(code, named_key_cursor_left)) {
        if (pressed) {
            // Zero makes the first editor_frame after the press stroke at once, instead of after a
            // full interval.
            editor.held_tics = 0;
            if (editor.hovered_item >= 0) {
                // button_grab is 0 with no button held, 1 for a press on the view, and
                // editor_panel_grab plus the item for a press on the panel. It remembers where the
                // press began, wherever the cursor goes later.
                editor.button_grab = editor_panel_grab + editor.hovered_item;
                editor_panel_activate(code);
                return 0;
            }
            editor.button_grab = 1;
            press_on_view();
            return 1;
        }
        // The grab is tested, not the hover, so a stroke begun on the view is finished properly
        // even when the button comes up over the panel.
        if (editor.button_grab == 1)
            release_on_view();
        editor.button_grab = 0;
        return 1;
    }
    if (is_named_key(code, named_key_cursor_right)) {
        // The start position is taken at the press so that the first pan step measures from there
        // and not from the end of an earlier pan.
        editor.pan_held = pressed;
        if (pressed) {
            editor.pan_last_x = program.cursor_x;
            editor.pan_last_y = program.cursor_y;
        }
        return 1;
    }
    // Over a panel item, keys belong to that item: 's' there does not reach the save command.
    // Releases are taken too, without acting.
    if (editor.hovered_item >= 0) {
        if (pressed)
            editor_panel_activate(code);
        return 1;
    }
    if (!pressed)
        return 0;
    return editor_command_key(code);
}

// Called with a real code on a press and with pointer_drag_code once per tic while the left button
// stays on the item, so actions here must bear repeated calls.
void editor_panel_activate(uint32_t code)
{
    int item = editor.hovered_item;
    // The item number serves as both button index and mode number, so the panel's mode items have
    // to be numbered like the modes.
    if (item >= panel_mode_first && item < panel_mode_first + editor_mode_count) {
        if (button_key(&editor_mode_buttons[item], code))
            editor_set_mode(item);
        return;
    }
    switch (item) {
    case panel_save:
        if (button_key(&editor_save_button, code))
            editor_save();
        break;
    case panel_sub_mode: choice_key(&editor_sub_mode_choice, code); break;
    case panel_segment_type:
        choice_key(&editor_segment_type_choice, code);
        // The drag code is left out so that a held button does not set the type again every tic.
        if (code != pointer_drag_code)
            gradient_set_type(editor_segment_type_choice.current);
        break;
    case panel_new_gradient:
        if (button_key(&editor_new_gradient_button, code))
            gradient_new();
        break;
    case panel_copy_gradient:
        if (button_key(&editor_copy_gradient_button, code))
            gradient_copy();
        break;
    case panel_set_from_terrain:
        if (button_key(&editor_set_from_terrain_button, code))
            gradient_set_from_terrain();
        break;
    case panel_flatten:
        if (button_key(&editor_flatten_button, code))
            gradient_flatten();
        break;
    case panel_show_wireframe: choice_key(&editor_wireframe_choice, code); break;
    case panel_show_collidable: choice_key(&editor_collidable_choice, code); break;
    case panel_orientation: choice_key(&editor_orientation_choice, code); break;
    case panel_hide_different: choice_key(&editor_hide_different_choice, code); break;
    case panel_level: choice_key(&editor_level_choice, code); break;
    case panel_zoom: slider_key(&editor_zoom_slider, code); break;
    case panel_strength: slider_key(&editor_strength_slider, code); break;
    case panel_focus: slider_key(&editor_focus_slider, code); break;
    case panel_radius: slider_key(&editor_radius_slider, code); break;
    case panel_billboard_spacing: slider_key(&editor_billboard_spacing_slider, code); break;
    case panel_billboard_height:
        // The slider moves first, since editor_billboard_height_changed reads its value. Drags are
        // included, so the current billboard follows the slider while it moves.
        slider_key(&editor_billboard_height_slider, code);
        editor_billboard_height_changed();
        break;
    case panel_set_switch_point:
        if (button_key(&editor_set_switch_button, code))
            editor_set_switch_point();
        break;
    case panel_clear_switch_point:
        if (button_key(&editor_clear_switch_button, code))
            editor_clear_switch_point();
        break;
    case panel_snap_to_gradient:
        if (button_key(&editor_snap_to_gradient_button, code))
            editor_snap_statue_to_gradient();
        break;
    case panel_granularity: slider_key(&editor_granularity_slider, code); break;
    case panel_tile: slider_key(&editor_tile_slider, code); break;
    case panel_decal_spacing: slider_key(&editor_decal_spacing_slider, code); break;
    default: break;
    }
}

void editor_frame()
{
    terrain* t = editor.ground;
    if (!t)
        return;
    // Bit 4 is among the flags an object edit sets (7). snapshot_pending latches it, so the
    // message is set once and not on every tic.
    if ((t->edit_flags & 4) && !editor.snapshot_pending) {
        editor.snapshot_pending = 1;
        editor_set_status("Update needed!");
    }
    update_hover();
    if (editor.pan_held) {
        float k = editor_world_per_pixel();
        // The view moves against the cursor, so the ground follows the hand: 10 pixels to the
        // right at 0.5 per pixel lowers view_x by 5. The last position is then renewed, or the
        // same movement would count again next tic.
        editor.view_x += (editor.pan_last_x - program.cursor_x) * k;
        editor.view_z += (editor.pan_last_y - program.cursor_y) * k;
        editor.pan_last_x = program.cursor_x;
        editor.pan_last_y = program.cursor_y;
    }
    if (editor.button_grab == 0)
        return;
    if (editor.button_grab >= editor_panel_grab) {
        // A widget drag pauses when the cursor leaves the item and resumes when it returns; it
        // never passes to a neighbouring item.
        if (editor.hovered_item == editor.button_grab - editor_panel_grab)
            editor_panel_activate(pointer_drag_code);
        return;
    }
    float cx, cz;
    editor_cursor_world(&cx, &cz);
    switch (editor.mode) {
    case editor_raise:
    case editor_lower:
    case editor_smooth:
    case editor_smudge:
    case editor_gradient_linear_paint:
    case editor_gradient_linear_add:
    case editor_gradient_radial_paint:
    case editor_gradient_radial_add:
    case editor_tilemap:
        // With held_tics counted up after the test, strokes fall on tics 0, 32, 64 and so on.
        if (editor.held_tics % kStrokeTics == 0)
            editor_stroke_step(cx, cz);
        ++editor.held_tics;
        break;
    case editor_snap:
        if (editor.held_tics % kSnapTics == 0)
            editor_snap_cell(cx, cz);
        ++editor.held_tics;
        break;
    case editor_gradient_placement:
    case editor_gradient_edit:
        editor_gradient_drag(cx, cz);
        ++editor.held_tics;
        break;
    // Called every tic, but billboards limit themselves: billboard_drag adds one only beyond size
    // * aspect * spacing from the others, so 10 * 2 * 1.5 leaves 30 between them.
    case editor_timing_gate:
    case editor_billboards:
    case editor_statues:
        editor_objects_drag(cx, cz);
        ++editor.held_tics;
        break;
    case editor_decals:
        editor_decal_drag(cx, cz);
        ++editor.held_tics;
        break;
    default:
        break;
    }
}
