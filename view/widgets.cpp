// The 2D set-ups, rectangles and widget drawers. The key handlers and the
// setters from text are in widget_keys.cpp.
#include "view/widgets.h"

#include "core/fonts.h"
#include "core/gl.h"
#include "game/game.h"
#include "game/projection.h"

#include <cstdio>
#include <cstring>

// Draws menu widgets as translucent rectangles with text and records where each landed in window
// pixels. A begin call pushes a model-view matrix measured in text lines, a pen tracks that
// origin, and end_overlay_2d pops the matrix. The widget drawers turn pen and scale into the
// stored rectangle, then build their boxes from draw_text_box, draw_frame_box and draw_quad. The
// pen given to a drawer must match the current matrix origin, or picture and stored rectangle
// drift apart.
const menu_palette_record menu_palette = {
    {{0.0f, 0.0f, 0.0f, 0.25f}, {0.9f, 0.9f, 0.9f, 1.0f}},
    {{0.5f, 0.5f, 0.5f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},
    {{0.9f, 0.9f, 0.9f, 0.8f}, {0.0f, 0.0f, 0.0f, 1.0f}},
    {{0.2f, 0.2f, 0.2f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},
    {{0.3f, 0.3f, 0.3f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},
    {{0.0f, 1.0f, 0.0f, 0.3f}, {0.9f, 0.9f, 0.9f, 0.8f}},
    {{0.0f, 1.0f, 0.0f, 0.8f}, {0.9f, 0.9f, 0.9f, 1.0f}},
};

namespace {

constexpr int kValueTextRoom = 1024; // 1023 characters and the terminator

void draw_text_rgba(const rgba& c, const char* text)
{
    draw_text(c.r, c.g, c.b, c.a, text);
}

// A text drawn x line units right of the origin.
void draw_text_at(float x, const rgba& c, const char* text)
{
    tqglPushMatrix();
    tqglTranslatef(x, 0.0f, 0.0f);
    draw_text_rgba(c, text);
    tqglPopMatrix();
}

float max_of(float a, float b)
{
    return a > b ? a : b;
}

const colour_pair& widget_pair(int selected)
{
    return selected ? menu_palette.highlighted : menu_palette.normal;
}

} // namespace

void begin_overlay_2d(float lines)
{
    float line = 2.0f * view_half_height / lines;
    tqglMatrixMode(GL_MODELVIEW);
    tqglPushMatrix();
    tqglLoadIdentity();
    // One line is taken off the top edge because text stands on its origin and reaches one unit
    // up. The depth of -1 is where the view half extents apply.
    tqglTranslatef(-view_half_width, view_half_height - line, -1.0f);
    tqglScalef(line, line, line);
}

void end_overlay_2d()
{
    // Selects the matrix mode again so that the pop hits the model-view stack even if the drawing
    // in between changed the mode.
    tqglMatrixMode(GL_MODELVIEW);
    tqglPopMatrix();
}

void menu_layout_pen(float n, float x0, float y0, float g, float h, int width, int height, pen2* pen, pen2* scale)
{
    // Wider than 4:3: the height limits the layout and the side margin goes into pen x. With g =
    // 16/9, h = 1, n = 30 and a 1920 x 1080 window the margin is 6.67 lines at 36 pixels each, so
    // 240 pixels.
    if (g / h > 4.0f / 3.0f) {
        *pen = {x0 + (g - 4.0f * h / 3.0f) * n / (2.0f * h), y0};
        *scale = {float(height) / n, -float(height) / n};
    } else {
        *pen = {x0, y0 + (0.75f * g - h) * n / (1.5f * g)};
        *scale = {0.75f * float(width) / n, -0.75f * float(width) / n};
    }
}

void begin_menu_layout(float n, float x0, float y0, pen2* pen, pen2* scale)
{
    float g = view_half_width;
    float h = view_half_height;
    tqglMatrixMode(GL_MODELVIEW);
    tqglPushMatrix();
    tqglLoadIdentity();
    float unit;
    // This test and both units must agree with menu_layout_pen, which works out the same placement
    // in pixels.
    if (g / h > 4.0f / 3.0f) {
        tqglTranslatef(-4.0f * h / 3.0f, h, -1.0f);
        unit = 2.0f * h / n;
    } else {
        tqglTranslatef(-g, 0.75f * g, -1.0f);
        unit = 1.5f * g / n;
    }
    tqglScalef(unit, unit, unit);
    // Comes after the scaling, so x0 and y0 count in lines. Without the overlay's one-line drop, a
    // row at y = -1 fills the layout's top line.
    tqglTranslatef(x0, y0, 0.0f);
    menu_layout_pen(n, x0, y0, g, h, game.window_width, game.window_height, pen, scale);
}

void advance_text_pen(pen2* pen, float dx, float dy)
{
    // The matrix must already be scaled to line units. Inside a nested push the later pop would
    // undo the matrix move but not the pen's.
    tqglTranslatef(dx, dy, 0.0f);
    pen->x += dx;
    pen->y += dy;
}

void draw_quad(float r, float g, float b, float a, float x0, float y0, float x1, float y1)
{
    tqglUseShader(shader_unlit);
    glBindTexture(GL_TEXTURE_2D, blank_texture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    imm_solid_quad(r, g, b, a, x0, y0, x1, y1);
    // Sets the shared colour back to opaque white so that this quad's colour does not carry over
    // into later drawing.
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
    glDisable(GL_BLEND);
}

void draw_quad_rgba(const rgba& c, float x0, float y0, float x1, float y1)
{
    draw_quad(c.r, c.g, c.b, c.a, x0, y0, x1, y1);
}

// Expects y0 as the top and y1 as the bottom, y0 being the larger.
void draw_frame_box(const rgba& c, float x0, float y0, float x1, float y1)
{
    const float b = frame_border;
    draw_quad_rgba(c, x0 - b, y0 + b, x1 + b, y0);
    draw_quad_rgba(c, x0 - b, y1, x1 + b, y1 - b);
    draw_quad_rgba(c, x0 - b, y0, x0, y1);
    draw_quad_rgba(c, x1, y0, x1 + b, y1);
    // The fifth quad covers inside and border together, so the border is blended twice and stands
    // out: at alpha 0.25 the inside is covered 0.25 and the border 0.4375.
    draw_quad_rgba(c, x0 - b, y0 + b, x1 + b, y1 - b);
}

void draw_text_box(const char* text, const rgba& text_colour, const rgba& frame_colour, float w, float a)
{
    if (!text)
        text = "";
    float t = text_width(text);
    // A text wider than w widens the box, which leaves no free width, so the shift by a becomes 0.
    float width = max_of(w, t);
    draw_frame_box(frame_colour, 0.0f, 1.0f, width, 0.0f);
    draw_text_at((width - t) * a, text_colour, text);
}

hit_rect widget_rect(const pen2& p, const pen2& k, float w)
{
    // The pen marks the bottom of the line, so the top is y + 1, and the negative y scale turns
    // both into downward pixels. Pen (2, -3), scale (36, -36) and w = 10 give x 72 to 432 and y 72
    // to 108. The frame border is left out.
    return {int(p.x * k.x), int((p.y + 1.0f) * k.y), int((p.x + w) * k.x), int(p.y * k.y)};
}

void clear_hit_rect(hit_rect* rect)
{
    *rect = {-1, -1, -1, -1};
}

void draw_list_item(menu_button* button, const pen2& pen, const pen2& scale, float w, float a,
                    const rgba& text_colour, const rgba& frame_colour)
{
    button->rect = widget_rect(pen, scale, w);
    draw_text_box(button->label, text_colour, frame_colour, w, a);
}

void draw_button(menu_button* button, int selected, const pen2& pen, const pen2& scale, float w, float a)
{
    const colour_pair& pair = widget_pair(selected);
    draw_list_item(button, pen, scale, w, a, pair.text, pair.frame);
}

void draw_field(menu_button* button, int selected, const pen2& pen, const pen2& scale, float w, float a, int row)
{
    // Selection wins over the row's parity, which otherwise alternates the shade from row to row.
    const colour_pair& pair = selected ? menu_palette.highlighted
                              : (row & 1) ? menu_palette.odd_row
                                          : menu_palette.even_row;
    draw_list_item(button, pen, scale, w, a, pair.text, pair.frame);
}

void choice_value_text(const menu_choice* choice, char* out)
{
    const char* item = "";
    // A missing list, an index out of range or a null entry shows as empty text.
    if (choice->items && choice->current >= 0 && choice->current < choice->count && choice->items[choice->current])
        item = choice->items[choice->current];
    snprintf(out, kValueTextRoom, "%s", item);
    if (choice_type_ahead.owner != choice || choice_type_ahead.text[0] == '\0')
        return;
    // When the typed text does not occur in the item, the plain item already written to out
    // stands.
    int q = find_typed_prefix(item);
    if (q < 0)
        return;
    const char* typed = choice_type_ahead.text;
    size_t rest = size_t(q) + strlen(typed);
    // Rebuilds the item around the match, showing the letters as typed: item "Windowed" with "DOW"
    // typed gives q = 3 and rest = 6, so "Win", a red "DOW", then "ed". The escape codes count
    // towards the room in out.
    snprintf(out, kValueTextRoom, "%.*s\x1b[31m%s\x1b[0m%s", q, item, typed, item + rest);
}

void draw_choice(menu_choice* choice, int selected, const pen2& pen, const pen2& scale, float w, float a, float s)
{
    const float b = frame_border;
    choice->rect = widget_rect(pen, scale, w);
    // Label and value boxes stop 2b apart, just enough for their two frames. With w = 20 and s =
    // 0.5 the label spans 0 to 9.875 and the value 10.125 to 20.
    draw_text_box(choice->label, menu_palette.label.text, menu_palette.label.frame, w * s - b, a);
    tqglPushMatrix();
    tqglTranslatef(w * s + b, 0.0f, 0.0f);
    char value[kValueTextRoom];
    choice_value_text(choice, value);
    const colour_pair& pair = widget_pair(selected);
    draw_text_box(value, pair.text, pair.frame, (1.0f - s) * w - b, a);
    tqglPopMatrix();
}

namespace {

// The width of a slider's value box: its largest value, 1000 at least.
float slider_value_width(const menu_slider* slider)
{
    // The longest finite float needs 39 digits before the point, 42 characters with the decimals,
    // so 64 bytes suffice.
    char text[64];
    float widest = float(slider->max) > 1000.0f ? float(slider->max) : 1000.0f;
    snprintf(text, sizeof text, "%.2f", double(widest));
    return text_width(text);
}

} // namespace

float slider_label_width(const menu_slider* slider, float w, float s)
{
    // Three borders: two for the gap between label and value box, one for the value box's own
    // right frame. With w = 30, s = 0.5 and a value width of 4, the label ends at 10.625, the
    // value box spans 10.875 to 14.875 and the bar starts at 15.125.
    return w * s - slider_value_width(slider) - 3.0f * frame_border;
}

void draw_slider(menu_slider* slider, int selected, const pen2& pen, const pen2& scale, float w, float a, float s)
{
    const float b = frame_border;
    char text[64];
    float m = slider_value_width(slider);
    slider->rect = widget_rect(pen, scale, w);

    draw_text_box(slider->label, menu_palette.label.text, menu_palette.label.frame, slider_label_width(slider, w, s), a);

    snprintf(text, sizeof text, "%.2f", double(float(slider->value)));
    tqglPushMatrix();
    tqglTranslatef(w * s - m - b, 0.0f, 0.0f);
    draw_text_box(text, menu_palette.label.text, menu_palette.label.frame, m, 1.0f);
    tqglPopMatrix();

    float x0 = w * s + b;
    float x1 = w;
    // The bar's ends in window pixels need pen.x added, since x0 and x1 count from the widget's
    // origin.
    slider->bar_x0 = int((pen.x + w * s + b) * scale.x);
    slider->bar_x1 = int((pen.x + w) * scale.x);
    const colour_pair& pair = widget_pair(selected);
    draw_frame_box(pair.frame, x0, 1.0f, x1, 0.0f);
    float f = float((slider->value - slider->min) / (slider->max - slider->min));
    // Written as a negated test because every comparison with NaN is false; f < 0.0f would let it
    // through.
    if (!(f > 0.0f)) // NaN included
        f = 0.0f;
    if (f > 1.0f)
        f = 1.0f;
    draw_quad_rgba(pair.text, x0, 1.0f, x0 + (x1 - x0) * f, 0.0f);
}

void draw_text_field(menu_text_field* field, int selected, const pen2& pen, const pen2& scale, float w, float a,
                     float s)
{
    const float b = frame_border;
    field->rect = widget_rect(pen, scale, w);
    draw_text_box(field->label, menu_palette.label.text, menu_palette.label.frame, w * s - b, a);
    tqglPushMatrix();
    tqglTranslatef(w * s + b, 0.0f, 0.0f);
    const colour_pair& pair = widget_pair(selected);
    draw_frame_box(pair.frame, 0.0f, 1.0f, (1.0f - s) * w - b, 0.0f);
    // The cursor block is opaque, so it is drawn before the text, which would otherwise be hidden
    // under it. Both start at the value box's left edge; a shifts the label alone.
    if (selected)
        draw_text_cursor(field, 0.5f, 0.5f, 0.5f, field->cursor);
    draw_text_rgba(pair.text, field->text ? field->text : "");
    tqglPopMatrix();
}

void draw_text_cursor(const menu_text_field* field, float r, float g, float b, int n)
{
    const char* text = field->text ? field->text : "";
    int length = int(strlen(text));
    // n equal to the length is allowed: the cursor then stands after the last character.
    if (n < 0 || n > length)
        return;
    char head[kValueTextRoom];
    snprintf(head, sizeof head, "%.*s", n, text);
    float x0 = text_width(head);
    // The block is as wide as the character it covers, or a space at the end. For "abc", n = 1
    // starts after "a" with the width of "b"; n = 3 starts after "abc" with a space's width.
    char one[2] = {n < length ? text[n] : ' ', 0};
    float c = text_width(one);
    tqglUseShader(shader_unlit);
    glBindTexture(GL_TEXTURE_2D, blank_texture);
    glDisable(GL_BLEND);
    imm_solid_quad(r, g, b, 1.0f, x0, 0.0f, x0 + c, 1.0f);
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
}
