// Menu widgets and the 2D spaces they draw in: the text-line overlay, in
// which one unit is one text line, and the 4:3 menu layout; the filled and
// framed rectangles; buttons, list rows, choices, sliders and text fields,
// each a static record that holds the setting it edits; the rectangle every
// drawer leaves for the pointer, the hit tests, the key handlers and the
// setters from text that the configuration, set-up and console readers use.
// Main thread only.
#pragma once

#include <cstdint>

// A widget's rectangle as last drawn, in window pixels (y downwards). All -1
// marks a widget not shown this frame, all 0 one never drawn; a hit must lie
// strictly inside, so neither is ever hit.
struct hit_rect {
    int x0;
    int y0;
    int x1;
    int y1;
};

struct rgba {
    float r, g, b, a;
};

// A frame colour and a text colour.
struct colour_pair {
    rgba frame;
    rgba text;
};

struct menu_palette_record {
    colour_pair label;
    colour_pair normal;
    colour_pair highlighted;
    colour_pair odd_row;
    colour_pair even_row;
    colour_pair action;
    colour_pair action_highlighted;
};

extern const menu_palette_record menu_palette;

// Line units: the width of titles, back buttons and most buttons, and the
// width of every widget frame.
constexpr float button_width = 15.0f;
constexpr float frame_border = 0.125f;

// The pseudo input code of a pointer move with the left button held.
constexpr uint32_t pointer_drag_code = 16;

// A button, a list row or a page row.
struct menu_button {
    const char* label;
    hit_rect rect;
};

// A list of texts of which one is current: the setting.
struct menu_choice {
    const char* label;
    const char* const* items;
    int count;   // at least 1 once the screens are built
    int current; // the setting
    hit_rect rect;
};

// A number within a range. Every change made here is worked out in single
// precision and stored back as a double.
struct menu_slider {
    const char* label;
    double value; // the setting
    double step;  // above 0
    double min;
    double max; // above min
    hit_rect rect;
    int bar_x0; // window-pixel x range of the bar as last drawn
    int bar_x1;
};

struct menu_text_field {
    const char* label;
    int capacity; // characters; text has room for capacity + 1 bytes
    char* text;   // the setting, NUL-terminated
    int cursor;   // character position
    int insert;   // 1 insert, 0 overwrite
    hit_rect rect;
};

// The choice that last received a key and what was typed into it.
struct choice_type_ahead_record {
    const menu_choice* owner;
    char text[256];
};

extern choice_type_ahead_record choice_type_ahead;

// A running drawing origin in line units from the window's top-left corner,
// and the factors that turn line units into window pixels (y negative).
struct pen2 {
    float x, y;
};

// --- Coordinate set-ups ---------------------------------------------------

// The text-line overlay, n lines per window height. Pushes the model-view
// matrix; a line of text drawn at the origin fills the top line of the window
// at its left edge, the k-th line below it lies at y = -k, and the overlay is
// n * view_half_width / view_half_height units wide. Needs set_projection.
void begin_overlay_2d(float lines);
// Pops the model-view matrix pushed by begin_overlay_2d or begin_menu_layout.
void end_overlay_2d();
// The 4:3 menu space, n lines high, centred in the window, with the origin at
// (x0, y0). Gives the pen of the origin and the pixel scale of a line unit.
void begin_menu_layout(float lines, float x0, float y0, pen2* pen, pen2* scale);
// Moves origin and pen together by (dx, dy).
void advance_text_pen(pen2* pen, float dx, float dy);
// The same layout without GL: the pen and scale only, for a window whose
// half extents at unit distance are g x h and whose size is width x height.
void menu_layout_pen(float lines, float x0, float y0, float g, float h, int width, int height, pen2* pen,
                     pen2* scale);

// --- Rectangles -------------------------------------------------------------

// A filled, alpha-blended rectangle from (x0, y0) to (x1, y1) at the current
// origin, drawn untextured (the blank texture). Leaves blending off.
void draw_quad(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
void draw_quad_rgba(const rgba& colour, float x0, float y0, float x1, float y1);
// A box with its frame of frame_border around it, five translucent quads.
void draw_frame_box(const rgba& colour, float x0, float y0, float x1, float y1);

// --- Drawers ------------------------------------------------------------------
// All draw at the current origin. w is a width in line units, a the share of
// the free width placed left of the text (0 left, 1 right), s the share of w
// given to a label.

// A text in a framed box at least w wide. Stores no rectangle.
void draw_text_box(const char* text, const rgba& text_colour, const rgba& frame_colour, float w, float a);
void draw_list_item(menu_button* button, const pen2& pen, const pen2& scale, float w, float a,
                    const rgba& text_colour, const rgba& frame_colour);
void draw_button(menu_button* button, int selected, const pen2& pen, const pen2& scale, float w, float a);
void draw_field(menu_button* button, int selected, const pen2& pen, const pen2& scale, float w, float a,
                int row);
void draw_choice(menu_choice* choice, int selected, const pen2& pen, const pen2& scale, float w, float a,
                 float s);
void draw_slider(menu_slider* slider, int selected, const pen2& pen, const pen2& scale, float w, float a,
                 float s);
// The width of a slider's label box, from the pen: what the share s of w
// leaves before the value box (wide enough for the slider's largest value).
float slider_label_width(const menu_slider* slider, float w, float s);
void draw_text_field(menu_text_field* field, int selected, const pen2& pen, const pen2& scale, float w,
                     float a, float s);
// The cursor block after the first n characters; nothing when n is past the
// text's end.
void draw_text_cursor(const menu_text_field* field, float r, float g, float b, int n);
void clear_hit_rect(hit_rect* rect);

// The rectangle a drawer stores for a widget w line units wide at the pen.
hit_rect widget_rect(const pen2& pen, const pen2& scale, float w);

// The text a choice shows as its value: the current item, with the typed
// text marked in red while this choice owns the type-ahead. At most 1023
// characters; out needs 1024 bytes.
void choice_value_text(const menu_choice* choice, char* out);

// --- Hit tests (against the pointer) ----------------------------------------

int hit_test_rect(const hit_rect* rect);
// The first rectangle of the null-terminated list holding the pointer; -1
// when none does.
int hit_test_list(const hit_rect* const* rects);

// --- Key handlers -------------------------------------------------------------
// The code is a typed character, a named key, "cursor-left" or
// pointer_drag_code.

// 1 when the code activates the button (enter, keypad enter, space, or a
// left click inside it).
int button_key(const menu_button* button, uint32_t code);
void choice_key(menu_choice* choice, uint32_t code);
void slider_key(menu_slider* slider, uint32_t code);
void text_field_key(menu_text_field* field, uint32_t code);

// Where the type-ahead text stands in the item (its rightmost occurrence,
// letter case ignored), or -1.
int find_typed_prefix(const char* item);

// --- Setting from text ------------------------------------------------------

// 1 when an item equals the text exactly (then current); else 0, unchanged.
int choice_select_by_name(menu_choice* choice, const char* text);
// 1 when the text holds a number, which is stored clamped to the range; a
// number that is not finite counts as none. 0 leaves the value.
int slider_parse_value(menu_slider* slider, const char* text);
// Copies at most capacity characters, zero-filling the rest. Always 1.
int text_field_set(menu_text_field* field, const char* text);

// The pointer in window pixels, as the hit tests read it.
int widget_cursor_x();
int widget_cursor_y();

// A slider value as the configuration and set-up files write it: "%f" when
// that text reads back as the same single-precision value, otherwise enough
// digits that it does (a 1/128 step needs seven decimals). out needs 32 bytes.
void slider_value_text(double value, char* out);
