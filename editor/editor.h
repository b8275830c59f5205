// The track editor: view 2 of the frame loop, shown with --editor. It works
// on the loaded track in place: the race terrain's heights (and, through the
// later modes, its tile map and decals) and the track's object arrays.
//
// One static record, `editor`, lives from editor_init at each track load to
// editor_free when the track is freed. Its settings (zoom, brush strength,
// focus and radius, and the other panel widgets) are static widget records
// that keep their values from track to track and are never saved.
//
// Views and units: the editor looks straight down on the ground; world x
// runs to the right and world z down the window; the window height spans
// extent / 2^Zoom feet. Cursor positions are window pixels from the top-left
// corner. Heights are feet.
//
// The sixteen modes (editor.mode) are listed in editor_mode_labels. Modes
// 0-4 (the height brushes and Snap) are the ground-shaping modes built here;
// the gradient brushes 5-8 run the same stroke with the selected gradient's
// heights. Modes 9 and 10 place and edit the gradients, 11-13 furnish the
// track (timing gates, billboards, statues), 14 paints the tile map and 15
// places and edits the ground decals. 's' saves the track folder into the
// home folder, 'p' exports it for POV-Ray.
//
// Main thread only.
#pragma once

#include "core/dyn_array.h"
#include "view/widgets.h"

#include <cstdint>

struct terrain;

constexpr int editor_mode_count = 16;
enum editor_mode : int {
    editor_raise = 0,
    editor_lower = 1,
    editor_smooth = 2,
    editor_smudge = 3,
    editor_snap = 4,
    editor_gradient_linear_paint = 5,
    editor_gradient_linear_add = 6,
    editor_gradient_radial_paint = 7,
    editor_gradient_radial_add = 8,
    editor_gradient_placement = 9,
    editor_gradient_edit = 10,
    editor_timing_gate = 11,
    editor_billboards = 12,
    editor_statues = 13,
    editor_tilemap = 14,
    editor_decals = 15,
};

// Modes that use the stroke anchor (the 'l' key, cleared at every release).
constexpr uint32_t editor_anchor_modes = 0x47ef;
inline bool editor_mode_uses_anchor(int mode)
{
    return mode >= 0 && mode < editor_mode_count && ((editor_anchor_modes >> mode) & 1u);
}

// Sub-modes: how a height brush result is stored.
enum editor_sub_mode : int {
    editor_assign = 0,
    editor_raise_only = 1,
    editor_lower_only = 2,
};

// The undo ring holds up to 8 snapshots of the heights (and of the packed
// normal-and-light map when the terrain has one). A snapshot of a large
// field is big (29 MB at order 10), so the ring holds as many as fit in
// editor_undo_budget bytes, never fewer than 2 (one undo step). Slots are
// allocated when first written.
constexpr int editor_undo_slots = 8;
constexpr long long editor_undo_budget = 128ll << 20;

// The left-button state while held after a press on panel item k.
constexpr int editor_panel_grab = 0x10000;

// Panel items, in the order of the hover list editor_panel_items.
enum editor_panel_item : int {
    panel_mode_first = 0, // 0..15: the mode buttons
    panel_sub_mode = 16,
    panel_save = 17,
    panel_zoom = 18,
    panel_strength = 19,
    panel_focus = 20,
    panel_radius = 21,
    panel_billboard_spacing = 22,
    panel_billboard_height = 23,
    panel_new_gradient = 24,
    panel_copy_gradient = 25,
    panel_segment_type = 26,
    panel_granularity = 27,
    panel_set_from_terrain = 28,
    panel_flatten = 29,
    panel_set_switch_point = 30,
    panel_clear_switch_point = 31,
    panel_tile = 32,
    panel_show_wireframe = 33,
    panel_show_collidable = 34,
    panel_snap_to_gradient = 35,
    panel_decal_spacing = 36,
    panel_orientation = 37,
    panel_hide_different = 38,
    panel_level = 39,
    panel_background = 40, // never drawn: the panel's whole area
    panel_item_count = 41,
};

// A gradient: a line on the ground from (x0, z0) to (x1, z1) with a height
// profile along it. points holds {along, height} float pairs in increasing
// order of along (feet from the first end); types one byte a point, the
// kind of the segment that begins there (0 line, 1 curve).
struct editor_gradient {
    float x0, z0;
    float x1, z1;
    dyn_array points;
    dyn_array types;
};

struct editor_undo_slot {
    uint8_t* packed_normals; // 3 bytes a sample; null when the terrain has none
    float* heights;          // size * size; null until first written
};

struct editor_record {
    terrain* ground;          // the terrain being edited; null before editor_init
    int mode;                 // editor_mode
    int hovered_item;         // panel item under the cursor, -1 none
    int hover_x, hover_y;     // cursor pixels at the last hover test
    const char* editor_status; // the status line under the panel
    char status_buffer[100];  // text of the "Pressed 0x%02x" statuses
    float view_x, view_z;     // world point at the centre of the window
    int button_grab;          // 0 up, 1 held on the view, editor_panel_grab + item on the panel
    int grab_part;            // what the last press on the view took hold of
    int held_tics;            // tics since the last left press (stroke timing)
    int pan_held;             // right button held
    float pan_last_x, pan_last_y; // cursor pixels at the last pan step
    float anchor_x, anchor_z; // start of the next stroke; anchor_x < 0: none
    float smudge_x, smudge_z; // the Smudge brush's trailing point

    // Left for the object and gradient modes.
    dyn_array gradients; // editor_gradient
    int selected_gradient;
    int selected_point;
    int current_billboard;
    int placed_billboard;
    int current_statue;
    int current_gate;
    int current_decal;
    dyn_array decal_selection; // int

    // The height brushes' reference and the undo ring.
    float* backup_heights;    // the heights of the last snapshot
    int snapshot_pending;     // a snapshot is due before the next change
    editor_undo_slot editor_undo_ring[editor_undo_slots];
    int undo_capacity;        // slots in use, 2..8, by the field's size
    int undo_next;            // next slot to write
    int undo_levels;          // valid levels, 0..undo_capacity
};

extern editor_record editor;

// The mode buttons and the panel's widget records.
extern const char* const editor_mode_labels[editor_mode_count];
extern menu_button editor_mode_buttons[editor_mode_count];
extern menu_choice editor_sub_mode_choice;
extern menu_button editor_save_button;
extern menu_slider editor_zoom_slider;
extern menu_slider editor_strength_slider;
extern menu_slider editor_focus_slider;
extern menu_slider editor_radius_slider;
extern menu_slider editor_billboard_spacing_slider;
extern menu_slider editor_billboard_height_slider;
extern menu_button editor_new_gradient_button;
extern menu_button editor_copy_gradient_button;
extern menu_choice editor_segment_type_choice;
extern menu_slider editor_granularity_slider;
extern menu_button editor_set_from_terrain_button;
extern menu_button editor_flatten_button;
extern menu_button editor_set_switch_button;
extern menu_button editor_clear_switch_button;
extern menu_slider editor_tile_slider;
extern menu_choice editor_wireframe_choice;
extern menu_choice editor_collidable_choice;
extern menu_button editor_snap_to_gradient_button;
extern menu_slider editor_decal_spacing_slider;
extern menu_choice editor_orientation_choice;
extern menu_choice editor_hide_different_choice;
extern menu_choice editor_level_choice;
extern hit_rect editor_background_rect;
// The hover list: panel_item_count rectangles and a null.
extern const hit_rect* const editor_panel_items[panel_item_count + 1];

// The widget settings back to their built-in values (tests).
void editor_reset_widgets();

// --- life cycle (track loading and freeing, with --editor) ---

// Prepares the editor for the loaded terrain: mode 0, nothing selected,
// the view centred on the field, the undo ring with one level, the Tile
// maximum from the tile transitions, the edit flags 0, status "OK". Ends
// the program through alloc_or_die when memory runs out.
void editor_init(terrain* t);
// Frees what editor_init allocated; the record is left without a terrain.
void editor_free();

// --- derived quantities ---

// Feet per window pixel: extent / (2^Zoom * window height).
float editor_world_per_pixel();
// The world point under a window pixel.
void editor_screen_to_world(float px, float py, float* x, float* z);
// The world point under the cursor.
void editor_cursor_world(float* x, float* z);
// Size unit of handles, markers and pick distances: max(0.01 * extent /
// 2^Zoom, 1).
float editor_marker_unit();
// The Tile slider's maximum for a tile transition table: the plain tiles
// (material A = B = index) come first; the last of them, 0 without tiles.
int editor_tile_maximum(const int* transitions, int count);
// Undo slots for a field of size * size samples (2..8).
int editor_undo_capacity(int size, bool packed_normals);

// Makes m the mode, after a snapshot when it changes.
void editor_set_mode(int m);
// Points the status line at a fixed text.
void editor_set_status(const char* text);

// --- height brushes, snap and undo ---

// Applies the current mode's brush (modes 0-3, 5-8) along the segment
// (x0, z0)-(x1, z1) with outer radius R, inner radius r and strength s.
void editor_brush_stroke(float x0, float z0, float x1, float z1, float R, float r, float s);
// One timed stroke of a held button from the anchor (or the cursor) to
// the cursor at (cx, cz): the height brush, or in Tilemap Edit the tile
// stroke; Smudge first moves its trailing point.
void editor_stroke_step(float cx, float cz);
// Distance from (px, pz) to the segment (x0, z0)-(x1, z1).
float editor_segment_distance(float px, float pz, float x0, float z0, float x1, float z1);
// Snaps the cell under (cx, cz) to the coarse grid of 2^Strength feet.
void editor_snap_cell(float cx, float cz);
// Takes a snapshot when one is pending; always sets the status "OK".
void editor_snapshot();
// Backspace: back to the previous snapshot.
void editor_undo();
// The backup heights interpolated at world (x, z) on the grid of every
// 2^(n - level)-th sample (n the terrain's order).
float editor_backup_height_at_level(int level, float x, float z);
// The Snap cell's step in samples for strength S feet and sample spacing.
int editor_snap_step(float S, float spacing);
// The first column and row of the Snap cell of step h under (cx, cz): the
// sample at or left of and above the point with its low bits cleared, 0
// for a point before the field.
void editor_snap_origin(float cx, float cz, int h, int* ox, int* oz);

// --- gradients ---

// A new gradient from the view centre 50 feet along +x, selected, flat.
void gradient_new();
// The selected gradient's profile back to two line points (0, 0) and
// (length, 0); selected_point -1. Marks the track edited either way.
void gradient_flatten();
// Appends a profile point with its type (1 curve, else line) to both of
// the gradient's arrays; 0, with neither changed, when memory runs out.
int gradient_add_point(editor_gradient* e, float along, float height, int type);

// "Copy Gradient": a copy of the selected gradient 10 feet to its side,
// selected; without one the status "No gradient selected".
void gradient_copy();
// The slope at point k of the selected gradient, and its profile height at
// distance a along it (0 without a gradient).
float gradient_slope_at(int k);
float gradient_profile_height(float a);
// The selected point's segment type (0 line, 1 curve).
void gradient_set_type(int type);
// "Set From Terrain": the profile sampled from the snapshot heights under
// the line, straight runs made lines, near-straight curve points thinned.
void gradient_set_from_terrain();
// Modes 9 and 10: the press, the held-button step and the release.
void editor_gradient_press(float cx, float cz);
void editor_gradient_drag(float cx, float cz);
void editor_gradient_release();

// The selected gradient's height at a world point (0 without one).
float gradient_linear_height(float x, float z);
float gradient_radial_height(float x, float z);

// --- timing gates, billboards and statues ---

// The press and the held-button step of modes 11-13 at world (cx, cz).
void editor_objects_press(float cx, float cz);
void editor_objects_drag(float cx, float cz);
// The keys of modes 12 and 13 ('d', 'x', DEL, 'i'); 1 when used.
int editor_objects_key(uint32_t code, float cx, float cz);
// The current gate's switch-point text for the panel.
const char* editor_switch_point_text();
// Every lap entry of the current gate made plain (a switch point) or marked.
void editor_set_switch_point();
void editor_clear_switch_point();
// A copy of the current billboard at (x, z), placed_billboard its index.
void editor_add_billboard_at(float x, float z);
// The current billboard lifted to the Height slider's value.
void editor_billboard_height_changed();
// "Snap to Gradient": the current statue onto the selected gradient's axis
// or onto the circle of its nearest profile point's distance.
void editor_snap_statue_to_gradient();

// --- tile map and decals ---

struct decal;
// A random number 0..32767 (15 bits of the library's rand, whatever its
// range): the tile variant picks and the random decal angles.
int editor_random15();
// Paints the "Tile" material into every tile cell whose centre lies within
// R of the segment (x0, z0)-(x1, z1), with its variants at random, and
// picks transition tiles for the eight cells around each.
void tilemap_stroke(float x0, float z0, float x1, float z1, float R);
// Makes the flagged corners (8 low x low z, 4 high x low z, 2 low x high z,
// 1 high x high z) of cell (tx, tz) show material k: the first tile of
// the table with the wanted corners; the cell keeps its tile when none
// has them, and off the map or under the edit lock nothing is stored.
void tilemap_pick_tile(int tx, int tz, int k, int flags);
// A copy of the current decal at the cursor (spaced: one Spacing step from
// the current decal toward it), turned by "Orientation", inserted by
// "Level" and made current; the selection is stamped again with it.
void decal_place(int spaced);
// The array index for a new decal by "Level", next to decal k.
int decal_insert_index(int k);
// Deletes the decals strictly within radius of the cursor (0: the pick
// distance); a deleted current decal hands over to the last one alike.
void decals_delete_within(float radius);
// Adds the decals whose centre or handle lies within radius (at least the
// pick distance) of the cursor to the selection, or toggles them.
void decals_select_within(float radius, int toggle);
// Moves every selected decal rigidly from frame `from` to frame `to`
// (centre and angle), its offset scaled by s.
void decal_selection_move(const decal& from, const decal& to, float s);
// Spreads (f > 1) or gathers the selection around the current decal.
void decal_selection_scale(float f);
// Mode 15's press, held-button step and keys ('d', 'x', DEL, 'X', 'm',
// 'M', '{', '}'; 1 when used).
void editor_decal_press(float cx, float cz);
void editor_decal_drag(float cx, float cz);
int editor_decal_key(uint32_t code);

// --- files ---

struct file_stream;
// Reads "@" + track folder + "/edinfo" (a missing file gives no gradients)
// and selects the last gradient read; the stream form reads an open file.
void editor_load();
void editor_load_stream(file_stream* in);
// The gradients as edinfo text.
void editor_write_edinfo_stream(file_stream* out);
// Writes "edinfo"; 0 after "Can't open 'edinfo'\n" (or a failed write).
int editor_write_edinfo();
// Writes the track folder back (billboards, timing gates, the terrain
// files, statues, edinfo); status "Saved!" and the unsaved mark cleared
// when every file was written, else "Save failed!" with the mark kept.
void editor_save();
// Writes "track.pov", a POV-Ray scene of the statues (one declaration a
// model), the billboards (as calls of macros named after their textures,
// left for the including scene to declare) and the ground over the saved
// "terrain.png"; status "Pov!", or "Pov failed!" with a message when the
// file cannot be written (an old export is then left whole).
void editor_export_pov();
void editor_export_pov_stream(file_stream* out);
// A POV-Ray identifier from a file name: "tq_", then the name without a
// leading "@", its folders and its last extension, every character but
// letters and digits as "_".
void pov_identifier(file_stream* out, const char* name);
// printf's "%f" of value with "." whatever the locale.
void editor_put_number(file_stream* out, double value);

// --- input and the tic ---

// An input event while the editor is shown and no menu is open: non-zero
// when the editor used it.
int editor_key(uint32_t code, int pressed);
// Once per tic in the editor view: hover, panning and the held button.
void editor_frame();
// Hands a code to the hovered panel item.
void editor_panel_activate(uint32_t code);

// --- drawing ---

// The whole editor view: the ground from above, the statues, the mode's
// overlay and the panel.
void editor_draw();
// The brush radii in world units and the strength, from the panel.
float editor_brush_radius();
float editor_brush_inner_radius();
float editor_brush_strength();
