// The editor record, the panel's widget records, the editor's creation at
// track load and release, and the quantities derived from the view.
#include "editor/editor.h"

#include "core/fatal.h"
#include "core/alloc.h"
#include "game/game.h"
#include "game/program.h"
#include "terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Everything here works on one global editor record plus the global widget records, so there is a
// single editing session at a time. editor_init binds the record to a terrain, after releasing
// whatever the previous one left, and editor_free unbinds it; a null ground pointer marks the
// unbound state. The view and brush functions store nothing: they recompute from the sliders, the
// window size and the ground at each call, so a moved slider takes effect at once.
editor_record editor;

const char* const editor_mode_labels[editor_mode_count] = {
    "Raise",
    "Lower",
    "Smooth",
    "Smudge",
    "Snap",
    "Gradient Linear Paint",
    "Gradient Linear Add",
    "Gradient Radial Paint",
    "Gradient Radial Add",
    "Gradient Placement",
    "Gradient Edit",
    "Timing Gate",
    "Billboards",
    "Statues",
    "Tilemap Edit",
    "Decals",
};

namespace {

const char* const kSubModeItems[] = {"Assign", "Raise Only", "Lower Only"};
const char* const kSegmentTypeItems[] = {"Line", "Curve"};
const char* const kNoYesItems[] = {"No", "Yes"};
const char* const kOrientationItems[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
const char* const kLevelItems[] = {"Top", "Under Current", "Over Current", "Bottom"};

// N is deduced from the array itself, so the item count follows the list when an entry is added.
template <int N> menu_choice choice(const char* label, const char* const (&items)[N], int current)
{
    return menu_choice{label, items, N, current, {}};
}

// The starting value is not clamped, so callers must pass one between min and max.
menu_slider slider(const char* label, double value, double step, double min, double max)
{
    return menu_slider{label, value, step, min, max, {}, 0, 0};
}

menu_button button(const char* label)
{
    return menu_button{label, {}};
}

template <typename T> T* allocate(size_t count)
{
    return static_cast<T*>(alloc_or_die(count * sizeof(T)));
}

// Each gradient owns two arrays, which must go before the array holding the gradients, since the
// loop reads their headers from it. Both lists end as empty headers with their element size kept,
// so a second call finds no gradients to walk.
void free_gradients()
{
    for (int g = 0; g < editor.gradients.count; ++g) {
        editor_gradient* e = static_cast<editor_gradient*>(editor.gradients.data) + g;
        checked_free(dyn_array_shrink(&e->points));
        checked_free(dyn_array_shrink(&e->types));
    }
    checked_free(editor.gradients.data);
    editor.gradients = dyn_array{nullptr, 0, 0, int(sizeof(editor_gradient))};
    checked_free(editor.decal_selection.data);
    editor.decal_selection = dyn_array{nullptr, 0, 0, int(sizeof(int))};
}

} // namespace

menu_button editor_mode_buttons[editor_mode_count];
menu_choice editor_sub_mode_choice;
menu_button editor_save_button;
menu_slider editor_zoom_slider;
menu_slider editor_strength_slider;
menu_slider editor_focus_slider;
menu_slider editor_radius_slider;
menu_slider editor_billboard_spacing_slider;
menu_slider editor_billboard_height_slider;
menu_button editor_new_gradient_button;
menu_button editor_copy_gradient_button;
menu_choice editor_segment_type_choice;
menu_slider editor_granularity_slider;
menu_button editor_set_from_terrain_button;
menu_button editor_flatten_button;
menu_button editor_set_switch_button;
menu_button editor_clear_switch_button;
menu_slider editor_tile_slider;
menu_choice editor_wireframe_choice;
menu_choice editor_collidable_choice;
menu_button editor_snap_to_gradient_button;
menu_slider editor_decal_spacing_slider;
menu_choice editor_orientation_choice;
menu_choice editor_hide_different_choice;
menu_choice editor_level_choice;
hit_rect editor_background_rect;

// Positions 0 to 15 equal the mode numbers, so a new mode needs its rectangle inserted here as
// well as its label. The pointers stay good after editor_reset_widgets because that assigns into
// the same records.
const hit_rect* const editor_panel_items[panel_item_count + 1] = {
    &editor_mode_buttons[0].rect,  &editor_mode_buttons[1].rect,  &editor_mode_buttons[2].rect,
    &editor_mode_buttons[3].rect,  &editor_mode_buttons[4].rect,  &editor_mode_buttons[5].rect,
    &editor_mode_buttons[6].rect,  &editor_mode_buttons[7].rect,  &editor_mode_buttons[8].rect,
    &editor_mode_buttons[9].rect,  &editor_mode_buttons[10].rect, &editor_mode_buttons[11].rect,
    &editor_mode_buttons[12].rect, &editor_mode_buttons[13].rect, &editor_mode_buttons[14].rect,
    &editor_mode_buttons[15].rect, &editor_sub_mode_choice.rect,  &editor_save_button.rect,
    &editor_zoom_slider.rect,      &editor_strength_slider.rect,  &editor_focus_slider.rect,
    &editor_radius_slider.rect,    &editor_billboard_spacing_slider.rect, &editor_billboard_height_slider.rect,
    &editor_new_gradient_button.rect, &editor_copy_gradient_button.rect, &editor_segment_type_choice.rect,
    &editor_granularity_slider.rect, &editor_set_from_terrain_button.rect, &editor_flatten_button.rect,
    &editor_set_switch_button.rect, &editor_clear_switch_button.rect, &editor_tile_slider.rect,
    &editor_wireframe_choice.rect, &editor_collidable_choice.rect, &editor_snap_to_gradient_button.rect,
    &editor_decal_spacing_slider.rect, &editor_orientation_choice.rect, &editor_hide_different_choice.rect,
    &editor_level_choice.rect,     &editor_background_rect,       nullptr,
};

// Whole records are replaced, so the hit rectangles are emptied too and need laying out again. The
// tile slider returns to its full 0 to 255 range until editor_init narrows it to the track's
// tiles.
void editor_reset_widgets()
{
    for (int m = 0; m < editor_mode_count; ++m)
        editor_mode_buttons[m] = button(editor_mode_labels[m]);
    editor_sub_mode_choice = choice("SubMode", kSubModeItems, editor_assign);
    editor_save_button = button("Save");
    // The zoom value is an exponent of two: 1.0 magnifies twice, -3.0 shrinks to an eighth.
    // Strength below works the same way.
    editor_zoom_slider = slider("Zoom", 1.0, 0.125, -3.0, 8.0);
    editor_strength_slider = slider("Strength", 3.0, 0.25, -5.0, 5.0);
    editor_focus_slider = slider("Focus", 0.5, 0.03125, 0.0, 1.0);
    editor_radius_slider = slider("Radius", 64.0, 1.0, 1.0, 128.0);
    editor_billboard_spacing_slider = slider("Spacing", 1.0, 0.25, 0.25, 1000.0);
    editor_billboard_height_slider = slider("Height", 0.0, 0.25, -50.0, 50.0);
    editor_new_gradient_button = button("New Gradient");
    editor_copy_gradient_button = button("Copy Gradient");
    editor_segment_type_choice = choice("Segment Type", kSegmentTypeItems, 0);
    editor_granularity_slider = slider("Granularity", 0.0, 0.0625, 0.0, 1.0);
    editor_set_from_terrain_button = button("Set From Terrain");
    editor_flatten_button = button("Flatten");
    editor_set_switch_button = button("Set AI Switch Point");
    editor_clear_switch_button = button("Clear AI Switch Point");
    editor_tile_slider = slider("Tile", 0.0, 1.0, 0.0, 255.0);
    editor_wireframe_choice = choice("Show Wireframe", kNoYesItems, 0);
    editor_collidable_choice = choice("Show Collidable", kNoYesItems, 0);
    editor_snap_to_gradient_button = button("Snap to Gradient");
    editor_decal_spacing_slider = slider("Spacing", 0.75, 0.0625, 0.25, 4.0);
    editor_orientation_choice = choice("Orientation", kOrientationItems, 2);
    editor_hide_different_choice = choice("Hide different", kNoYesItems, 0);
    editor_level_choice = choice("Level", kLevelItems, 2);
    editor_background_rect = hit_rect{};
}

namespace {
// Fills the widgets during static initialisation. It must stay below their definitions, because
// initialisers within one source file run in order.
const int g_widgets_at_load = (editor_reset_widgets(), 0);
} // namespace

// Finds the last of the leading plain tiles, those whose two material bytes both equal their own
// index. If entries 0 to 3 are plain and entry 4 mixes materials 0 and 1, the scan stops at 4 and
// returns 3. An empty table, or one not starting with plain tiles, gives 0.
int editor_tile_maximum(const int* transitions, int count)
{
    if (count <= 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        int a = (transitions[i] >> 8) & 255, b = (transitions[i] >> 16) & 255;
        if (a != i || b != i)
            return i - 1 > 0 ? i - 1 : 0;
    }
    return count - 1;
}

// A slot costs 4 bytes per sample for the height and 3 more with packed normals: a side of 1025
// with normals needs 1050625 * 7 = 7354375 bytes. The lower clamp keeps two slots even when they
// exceed the budget.
int editor_undo_capacity(int size, bool packed_normals)
{
    long long samples = (long long)size * (long long)size;
    long long slot = samples * (long long)(sizeof(float) + (packed_normals ? 3 : 0));
    long long fit = slot > 0 ? editor_undo_budget / slot : editor_undo_slots;
    return (int)std::clamp<long long>(fit, 2, editor_undo_slots);
}

void editor_init(terrain* t)
{
    // Runs before the checks, so a rejected terrain also leaves the editor unbound, and before the
    // lists are initialised again, which would otherwise lose their old storage.
    editor_free();
    // Without heights (a track that did not load) the editor stays inert.
    if (!t || !t->heights || t->size < 2)
        return;
    editor.ground = t;
    editor.button_grab = 0;
    editor.pan_held = 0;
    editor.held_tics = 0;
    editor.anchor_x = editor.anchor_z = -1.0f;
    editor.mode = editor_raise;
    editor.hovered_item = -1;
    editor.hover_x = editor.hover_y = -1;
    editor.current_gate = -1;
    editor.selected_gradient = editor.selected_point = -1;
    // The view position is the world point at the window's centre, so this starts in the middle of
    // the field.
    editor.view_x = editor.view_z = t->extent * 0.5f;
    dyn_array_init(&editor.gradients, int(sizeof(editor_gradient)));
    editor.current_billboard = 0;
    editor.placed_billboard = -1;
    editor.current_statue = 0;
    editor.current_decal = 0;
    dyn_array_init(&editor.decal_selection, int(sizeof(int)));

    size_t samples = (size_t)t->size * (size_t)t->size;
    editor.undo_capacity = editor_undo_capacity(t->size, t->packed_normals != nullptr);
    editor.undo_next = 0;
    editor.undo_levels = 0;
    editor.backup_heights = allocate<float>(samples);
    memcpy(editor.backup_heights, t->heights, samples * sizeof(float));
    // The capacity and ring counters above must already describe this terrain when the snapshot is
    // requested.
    editor.snapshot_pending = 1;
    editor_snapshot();

    // Bounds the count to the transition table's size before it is scanned.
    int tiles = std::clamp(t->tile_count, 0, terrain_max_tiles);
    // A track with one plain tile leaves the slider with no range: the
    // widget code reads such a bar as its minimum.
    editor_tile_slider.max = editor_tile_maximum(t->tile_transitions, tiles);
    // The slider keeps its value from one track to the next: tile 40 becomes 5 on a track whose
    // maximum is 5.
    editor_tile_slider.value = std::clamp(editor_tile_slider.value, editor_tile_slider.min, editor_tile_slider.max);
    t->edit_flags = 0;
    editor_set_status("OK");
}

void editor_free()
{
    checked_free(editor.backup_heights);
    editor.backup_heights = nullptr;
    // Walks the whole ring rather than just the filled levels, and clears each slot so that a
    // repeated call cannot free a buffer twice. The terrain itself is not freed here.
    for (editor_undo_slot& slot : editor.editor_undo_ring) {
        checked_free(slot.heights);
        checked_free(slot.packed_normals);
        slot = editor_undo_slot{};
    }
    free_gradients();
    editor.undo_levels = editor.undo_next = 0;
    editor.ground = nullptr;
}

// At zoom 0 the field's extent exactly fills the window height. With an extent of 2048, a height
// of 1024 and zoom 1, the result is 2048 / (2 * 1024) = 1. The fallbacks of 1 avoid dividing by
// zero and keep the scale positive.
float editor_world_per_pixel()
{
    const terrain* t = editor.ground;
    int height = game.window_height > 0 ? game.window_height : 1;
    float extent = t ? t->extent : 1.0f;
    return extent / (std::exp2(float(editor_zoom_slider.value)) * float(height));
}

// Both axes share the scale taken from the window height. In a window 800 wide, with scale 1 and
// view_x 1024, pixel 500 maps to 1024 + (500 - 400) = 1124. Results may lie outside the field.
void editor_screen_to_world(float px, float py, float* x, float* z)
{
    float k = editor_world_per_pixel();
    *x = editor.view_x + (px - float(game.window_width / 2)) * k;
    *z = editor.view_z + (py - float(game.window_height / 2)) * k;
}

void editor_cursor_world(float* x, float* z)
{
    editor_screen_to_world(program.cursor_x, program.cursor_y, x, z);
}

// One hundredth of the extent, divided by the magnification, but at least 1: an extent of 2048
// gives 10.24 at zoom 1 and the floor of 1 at zoom 8.
float editor_marker_unit()
{
    float extent = editor.ground ? editor.ground->extent : 0.0f;
    return std::max(0.01f * extent / std::exp2(float(editor_zoom_slider.value)), 1.0f);
}

// The slider counts pixels, so zooming in narrows the brush on the ground while its size on screen
// stays the same.
float editor_brush_radius()
{
    return float(editor_radius_slider.value) * editor_world_per_pixel();
}

// Focus is a fraction from 0 to 1, so the inner radius does not exceed the outer one.
float editor_brush_inner_radius()
{
    return float(editor_focus_slider.value) * editor_brush_radius();
}

// The slider's -5 to 5 becomes a factor from 1/32 to 32, and the default 3 gives 8. It is positive
// even for negative settings.
float editor_brush_strength()
{
    return std::exp2(float(editor_strength_slider.value));
}

void editor_set_mode(int m)
{
    if (m == editor.mode || m < 0 || m >= editor_mode_count)
        return;
    // Taken while the old mode is still set. Choosing the current mode or an invalid one returns
    // earlier and takes no snapshot.
    editor_snapshot();
    editor.mode = m;
}

void editor_set_status(const char* text)
{
    editor.editor_status = text;
}
