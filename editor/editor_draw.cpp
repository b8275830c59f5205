// The editor view, drawn once per frame: the ground from straight above
// (orthographic, world x to the right and world z down the window), the
// statues, the current mode's overlay flat on the ground, and the widget
// panel on the left. The ground's texture refresh runs eight budgets a
// frame around the cursor, so the ground being edited catches up quickly.
#include "editor/editor.h"

#include "core/fonts.h"
#include "core/gl.h"
#include "core/gl_batch.h"
#include "core/gl_matrix.h"
#include "core/models.h"
#include "core/settings.h"
#include "core/textures.h"
#include "game/game.h"
#include "game/projection.h"
#include "terrain/decals.h"
#include "terrain/ground.h"
#include "terrain/lighting.h"
#include "terrain/terrain.h"
#include "terrain/track.h"
#include "view/frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr int kCircleSegments = 64;
// One full turn is 64 of these steps, so an arc is cut as finely as a circle of kCircleSegments
// and the two look alike where both are drawn.
constexpr float kArcStep = kPi / 32.0f;
// The ground passes a frame and the ground texture detail of the view.
constexpr int kGroundPasses = 8;
constexpr int kEditorGroundDetail = 6;
// Panel geometry in units of 1/64 of the window height.
constexpr float kPanelUnits = 64.0f;
// draw_panel sets the pen in by 0.5, so a widget spans 0.5 to 20.5 and leaves the same margin
// before kPanelEdge at 21.
constexpr float kWidgetWidth = 20.0f;
// At 1.5 units a row, 42 rows take 63 of the 64 units of window height. A mode group with many
// more rows would run off the bottom.
constexpr float kRowStep = 1.5f;
constexpr float kPanelEdge = 21.0f;
constexpr float kFadeWidth = 0.25f;

const rgba kTextBoxFrame = {0.0f, 0.0f, 0.0f, 0.25f};
const rgba kTextBoxText = {0.9f, 0.9f, 0.9f, 1.0f};

// Emits the arc around (cx, cz) of radius rad from angle a0 to a1 (x =
// sin, z = cos), in steps of pi/32, as vertices of the open primitive.
void editor_emit_arc(float cx, float cz, float rad, float a0, float a1)
{
    // The small slack absorbs rounding: a half circle should give 32 steps, but a quotient of
    // 32.00001 would round up to 33 without it. The floor of 1 keeps the division below valid when
    // a0 equals a1.
    int steps = std::max(1, int(std::ceil((a1 - a0) / kArcStep - 1e-4f)));
    // Both ends are emitted, steps + 1 vertices in all, so that the caller's next vertices join on
    // exactly at a1.
    for (int k = 0; k <= steps; ++k) {
        float a = a0 + (a1 - a0) * float(k) / float(steps);
        tqglVertex3f(cx + rad * std::sin(a), 0.0f, cz + rad * std::cos(a));
    }
}

void editor_draw_circle(float cx, float cz, float rad)
{
    tqglBegin(GL_LINE_LOOP);
    // The last angle stops one step short of the full turn because GL_LINE_LOOP draws the closing
    // segment itself.
    for (int k = 0; k < kCircleSegments; ++k) {
        float a = 2.0f * kPi * float(k) / float(kCircleSegments);
        tqglVertex3f(cx + rad * std::sin(a), 0.0f, cz + rad * std::cos(a));
    }
    tqglEnd();
}

// The capsule around the pending line from the anchor to the cursor.
void draw_capsule(float cx, float cz, float ax, float az, float rad)
{
    // g is the heading from the cursor to the anchor, and each end gets the half circle facing
    // away from the other; the loop's joining segments form the straight sides. With the anchor
    // straight along +z, g is 0: the cursor's arc runs from +x through -z to -x, the anchor's from
    // -x through +z back to +x. If the points coincide, atan2(0, 0) gives 0 and the halves make a
    // full circle.
    float g = std::atan2(ax - cx, az - cz);
    tqglBegin(GL_LINE_LOOP);
    editor_emit_arc(cx, cz, rad, g + 0.5f * kPi, g + 1.5f * kPi);
    editor_emit_arc(ax, az, rad, g - 0.5f * kPi, g + 0.5f * kPi);
    tqglEnd();
}

void draw_brush_outline(float cx, float cz)
{
    float R = editor_brush_radius(), r = editor_brush_inner_radius();
    bool inner = editor_focus_slider.value > 0.0;
    // A negative anchor_x means that no stroke is pending, the same test editor_stroke_step makes.
    // With an anchor, the outline shows the whole capsule the next step would cover, not just the
    // disc at the cursor.
    if (editor.anchor_x >= 0.0f) {
        if (inner)
            draw_capsule(cx, cz, editor.anchor_x, editor.anchor_z, r);
        draw_capsule(cx, cz, editor.anchor_x, editor.anchor_z, R);
        return;
    }
    if (inner)
        editor_draw_circle(cx, cz, r);
    editor_draw_circle(cx, cz, R);
}

// Outlines the cell a snap would change, using the same step and origin functions as
// editor_snap_cell so the two agree. With strength 5 and spacing 1 the step doubles from 2 to 8; a
// cursor at x = 13.2 falls on sample 13, whose low three bits are cleared to give 8, so the square
// runs from 8 to 16.
void draw_snap_outline(const terrain* t, float cx, float cz)
{
    int h = editor_snap_step(editor_brush_strength(), t->spacing);
    int ox, oz;
    editor_snap_origin(cx, cz, h, &ox, &oz);
    float x0 = float(ox) * t->spacing, z0 = float(oz) * t->spacing;
    // The side is the full step even at the field's far edge, where editor_snap_cell stops at the
    // last sample.
    float side = float(h) * t->spacing;
    tqglBegin(GL_LINE_LOOP);
    tqglVertex3f(x0, 0.0f, z0);
    tqglVertex3f(x0 + side, 0.0f, z0);
    tqglVertex3f(x0 + side, 0.0f, z0 + side);
    tqglVertex3f(x0, 0.0f, z0 + side);
    tqglEnd();
}

// imm_color is shared state that stays in force for the vertices that follow, so it is set before
// a shape is begun, and draw_overlay puts it back to white when the marks are done.
void set_colour(float r, float g, float b, float a)
{
    imm_color[0] = r, imm_color[1] = g, imm_color[2] = b, imm_color[3] = a;
}

// A 64-segment strip between radius r - w/2 and r + w/2 around (cx, cz).
void editor_draw_ring(float cx, float cz, float r, float w)
{
    float r0 = r - 0.5f * w, r1 = r + 0.5f * w;
    tqglBegin(GL_QUAD_STRIP);
    // Unlike the line loop of a circle, a quad strip does not close itself, so the loop runs one
    // step further and repeats the first pair of vertices.
    for (int k = 0; k <= kCircleSegments; ++k) {
        float a = 2.0f * kPi * float(k) / float(kCircleSegments);
        float s = std::sin(a), c = std::cos(a);
        tqglVertex3f(cx + r0 * s, 0.0f, cz + r0 * c);
        tqglVertex3f(cx + r1 * s, 0.0f, cz + r1 * c);
    }
    tqglEnd();
}

// The two rings of a marker: an outer one 0.375 units wide, an inner one
// 0.25 wide, both of radius 0.5 units.
void draw_marker(float x, float z, float unit, const float outer[3], const float inner[3])
{
    // The order matters: the overlay is drawn without depth rejection, so the later ring covers
    // the earlier. The outer ring spans 0.3125 to 0.6875 units and the inner one 0.375 to 0.625,
    // which leaves a contrasting rim of 0.0625 on both sides.
    set_colour(outer[0], outer[1], outer[2], 1.0f);
    editor_draw_ring(x, z, 0.5f * unit, 0.375f * unit);
    set_colour(inner[0], inner[1], inner[2], 1.0f);
    editor_draw_ring(x, z, 0.5f * unit, 0.25f * unit);
}

const float kBlack[3] = {0.0f, 0.0f, 0.0f};
const float kWhite[3] = {1.0f, 1.0f, 1.0f};
const float kGrey[3] = {0.5f, 0.5f, 0.5f};

void draw_gates(float unit)
{
    for (int i = 0; i < track.timing_gate_count; ++i) {
        const timing_gate* g = &track.timing_gates[i];
        bool current = i == editor.current_gate;
        float x = g->position[0], z = g->position[2];
        // Only the x and z parts of the direction count here, measured as sin and cos to match
        // editor_emit_arc.
        float a = std::atan2(g->direction[0], g->direction[2]);
        const float* c = current ? kWhite : kBlack;
        set_colour(c[0], c[1], c[2], 1.0f);
        tqglBegin(GL_LINE_LOOP);
        editor_emit_arc(x, z, g->width, a - 0.5f * kPi, a + 0.5f * kPi);
        // The centre is the loop's last vertex, so the closing lines run along the diameter and
        // the gate shows as a half disc bulging the way it faces, with its width as the radius.
        tqglVertex3f(x, 0.0f, z);
        tqglEnd();
        float len = std::hypot(g->direction[0], g->direction[2]);
        // Scales the direction to the gate's width, which puts the second marker on the middle of
        // the arc. A direction with no horizontal part gives 0 rather than a division by zero, and
        // both markers then fall on the centre.
        float k = len > 0.0f ? g->width / len : 0.0f;
        float hx = x + g->direction[0] * k, hz = z + g->direction[2] * k;
        const float* outer = current ? kBlack : kGrey;
        const float* inner = current ? kWhite : kBlack;
        draw_marker(x, z, unit, outer, inner);
        draw_marker(hx, hz, unit, outer, inner);
    }
}

void draw_billboard_marks(float unit)
{
    // Billboards before first_file_billboard get no mark in this loop.
    for (int i = track.first_file_billboard; i < track.billboards.count; ++i) {
        const billboard* b = track_billboard(i);
        set_colour(0.0f, 0.0f, 0.0f, 1.0f);
        editor_draw_circle(b->position[0], b->position[2], 0.5f * b->size * b->aspect);
        draw_marker(b->position[0], b->position[2], unit, kGrey, kBlack);
    }
    int c = editor.current_billboard;
    // The current billboard is drawn a second time after the loop, so its white marks lie on top
    // of those of overlapping neighbours. The range check also covers having no current billboard.
    if (c >= 0 && c < track.billboards.count) {
        const billboard* b = track_billboard(c);
        set_colour(1.0f, 1.0f, 1.0f, 1.0f);
        editor_draw_circle(b->position[0], b->position[2], 0.5f * b->size * b->aspect);
        draw_marker(b->position[0], b->position[2], unit, kBlack, kWhite);
    }
}

// A pin scaled by unit from (x, z) toward its handle 4 units away in the
// direction (-sin a, -cos a): rings at both ends, a bar between them and an
// arrowhead at the handle; grow widens every part (the outline).
void draw_pin(float x, float z, float a, float unit, float grow)
{
    // (sx, sz) is the unit vector toward the handle and (sz, -sx) is at right angles to it; the
    // bar and the arrowhead are built from these two. For decals this is the same point handle_of
    // tests, so the arrow tip sits where a press grabs the handle.
    float sx = -std::sin(a), sz = -std::cos(a);
    float hx = x + sx * 4.0f * unit, hz = z + sz * 4.0f * unit;
    // A ring has two edges and each moves out by grow, hence the factor 2; the bar and head below
    // are given as half widths and add it once. With grow 0.0625 the ring is 0.375 wide, the same
    // as a marker's outer ring.
    float w = (0.25f + 2.0f * grow) * unit;
    editor_draw_ring(x, z, 0.5f * unit, w);
    editor_draw_ring(hx, hz, 0.5f * unit, w);
    float bar = (0.125f + grow) * unit;
    tqglBegin(GL_QUADS);
    tqglVertex3f(x - sz * bar, 0.0f, z + sx * bar);
    tqglVertex3f(x + sz * bar, 0.0f, z - sx * bar);
    tqglVertex3f(hx + sz * bar, 0.0f, hz - sx * bar);
    tqglVertex3f(hx - sz * bar, 0.0f, hz + sx * bar);
    tqglEnd();
    float head = (0.75f + grow) * unit;
    // The head's base lies 1.25 units back from the handle toward the centre. Tip and base stay
    // put when grow changes; only the half width follows it.
    float bx = hx - sx * 1.25f * unit, bz = hz - sz * 1.25f * unit;
    tqglBegin(GL_TRIANGLES);
    tqglVertex3f(hx, 0.0f, hz);
    tqglVertex3f(bx - sz * head, 0.0f, bz + sx * head);
    tqglVertex3f(bx + sz * head, 0.0f, bz - sx * head);
    tqglEnd();
}

void draw_statue_marks(float unit)
{
    for (int i = 0; i < track.statues.count; ++i) {
        const statue* s = track_statue(i);
        bool current = i == editor.current_statue;
        const float* outline = current ? kBlack : kGrey;
        const float* pin = current ? kWhite : kBlack;
        // The wider pin goes first as the outline and the plain one is painted over it. Swapping
        // the two would hide the pin's own colour.
        set_colour(outline[0], outline[1], outline[2], 1.0f);
        draw_pin(s->position[0], s->position[2], s->angle, unit, 0.0625f);
        set_colour(pin[0], pin[1], pin[2], 1.0f);
        draw_pin(s->position[0], s->position[2], s->angle, unit, 0.0f);
    }
}

// The decals near the cursor (within kDecalMarkRange feet) as pins turned
// to their angles: the current one white on black, selected ones grey on
// black, the others black on grey; with "Hide different" only those alike
// with the current decal.
constexpr float kDecalMarkRange = 100.0f;

void draw_decal_marks(terrain* t, float unit, float cx, float cz)
{
    // The list is borrowed from the decal store: it is only read here and not freed. It holds
    // decal indices.
    const dyn_array* near =
        decal_clip_to_ground(t, cx - kDecalMarkRange, cz - kDecalMarkRange, cx + kDecalMarkRange, cz + kDecalMarkRange);
    if (!near)
        return;
    int current = editor.current_decal;
    bool has_current = current >= 0 && current < decal_count(t);
    bool hide = editor_hide_different_choice.current == 1;
    const int* list = static_cast<const int*>(near->data);
    for (int k = 0; k < near->count; ++k) {
        int i = list[k];
        if (i < 0 || i >= decal_count(t))
            continue;
        const decal* d = decal_at(t, i);
        // has_current is tested before decal_at is asked for the current decal, so an index of -1
        // is not looked up. With hiding on and no current decal, nothing is marked, in line with
        // what admitted allows a press to pick.
        if (hide && !(has_current && d->colour_texture == decal_at(t, current)->colour_texture))
            continue;
        // The query covers a square, so its corners reach beyond the range: a decal 90 feet off
        // along both axes is about 127 feet away and is dropped here.
        if (std::hypot(d->x - cx, d->z - cz) > kDecalMarkRange)
            continue;
        bool selected = false;
        for (int s = 0; s < editor.decal_selection.count; ++s)
            selected |= static_cast<const int*>(editor.decal_selection.data)[s] == i;
        // The current decal is tested first in both choices, so its white pin wins over the
        // selected grey.
        const float* outline = i == current || selected ? kBlack : kGrey;
        const float* pin = i == current ? kWhite : (selected ? kGrey : kBlack);
        set_colour(outline[0], outline[1], outline[2], 1.0f);
        draw_pin(d->x, d->z, d->angle, unit, 0.0625f);
        set_colour(pin[0], pin[1], pin[2], 1.0f);
        draw_pin(d->x, d->z, d->angle, unit, 0.0f);
    }
}

// Every gradient as its line, a cross at its first end and rings at both
// ends, the selected one brighter in the placement mode; in the edit mode
// the selected gradient's profile as a graph on the ground.
void draw_gradients(float unit)
{
    // Blending is needed for the faint gradients, which are drawn at a quarter of full opacity,
    // and is switched off again before the function returns.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int g = 0; g < editor.gradients.count; ++g) {
        const editor_gradient* e = static_cast<const editor_gradient*>(editor.gradients.data) + g;
        bool bright = g == editor.selected_gradient && editor.mode == editor_gradient_placement;
        float a = bright ? 1.0f : 0.25f;
        set_colour(1.0f, 1.0f, 1.0f, a);
        tqglBegin(GL_LINES);
        tqglVertex3f(e->x0, 0.0f, e->z0);
        tqglVertex3f(e->x1, 0.0f, e->z1);
        tqglVertex3f(e->x0 - 2.0f * unit, 0.0f, e->z0);
        tqglVertex3f(e->x0 + 2.0f * unit, 0.0f, e->z0);
        tqglVertex3f(e->x0, 0.0f, e->z0 - 2.0f * unit);
        tqglVertex3f(e->x0, 0.0f, e->z0 + 2.0f * unit);
        tqglEnd();
        const float ends[2][2] = {{e->x0, e->z0}, {e->x1, e->z1}};
        for (const auto& end : ends) {
            set_colour(0.0f, 0.0f, 0.0f, a);
            editor_draw_ring(end[0], end[1], 0.5f * unit, 0.375f * unit);
            set_colour(1.0f, 1.0f, 1.0f, a);
            editor_draw_ring(end[0], end[1], 0.5f * unit, 0.25f * unit);
        }
        if (g != editor.selected_gradient)
            continue;
        float radius = std::hypot(e->x1 - e->x0, e->z1 - e->z0);
        const float* p = static_cast<const float*>(e->points.data);
        int k = editor.selected_point;
        // Outside the edit mode the circle passes through the gradient's second end. In the edit
        // mode it passes through the selected point instead, at that point's distance along the
        // line, and -1 suppresses it when no point is selected. The points are pairs of distance
        // and height, so point k starts at p[2 * k].
        if (editor.mode == editor_gradient_edit)
            radius = k >= 0 && k < e->points.count ? p[2 * k] : -1.0f;
        if (radius >= 0.0f) {
            set_colour(1.0f, 1.0f, 1.0f, 0.25f);
            editor_draw_circle(e->x0, e->z0, radius);
        }
        // The graph reads the first and last points directly, so an empty profile must stop here.
        if (editor.mode != editor_gradient_edit || e->points.count < 1)
            continue;
        // The graph: (along, height) at (x0 + along, z0 - height).
        set_colour(0.0f, 0.0f, 0.0f, 1.0f);
        // The loop starts on the base line below the first point and ends on it below the last, so
        // the closing segment draws the base line itself.
        tqglBegin(GL_LINE_LOOP);
        tqglVertex3f(e->x0 + p[0], 0.0f, e->z0);
        for (int i = 0; i < e->points.count; ++i) {
            float from = p[2 * i];
            // The last point has no successor; setting to equal to from skips the sampling loop
            // and keeps the read inside the array.
            float to = i + 1 < e->points.count ? p[2 * i + 2] : from;
            for (float along = from; along < to; along += 0.25f)
                tqglVertex3f(e->x0 + along, 0.0f, e->z0 - gradient_profile_height(along));
            tqglVertex3f(e->x0 + from, 0.0f, e->z0 - p[2 * i + 1]);
        }
        tqglVertex3f(e->x0 + p[2 * (e->points.count - 1)], 0.0f, e->z0);
        tqglEnd();
        for (int i = 0; i < e->points.count; ++i) {
            bool chosen = i == k;
            // Height is subtracted from z because world z runs down the window, so greater heights
            // appear further up. A point at distance 10 and height 3 is marked at (x0 + 10, z0 -
            // 3).
            float x = e->x0 + p[2 * i], z = e->z0 - p[2 * i + 1];
            draw_marker(x, z, unit, chosen ? kBlack : kGrey, chosen ? kWhite : kBlack);
        }
    }
    glDisable(GL_BLEND);
}

void draw_overlay(terrain* t, float cx, float cz)
{
    tqglUseShader(shader_unlit);
    glBindTexture(GL_TEXTURE_2D, blank_texture);
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
    int m = editor.mode;
    // These tests rely on the order of the mode values: a mode inserted between the ends of a
    // range would take on that range's outline, or the gradient drawing further down.
    if ((m >= editor_raise && m <= editor_smudge) || (m >= editor_gradient_linear_paint && m <= editor_gradient_radial_add) ||
        m == editor_tilemap)
        draw_brush_outline(cx, cz);
    else if (m == editor_snap)
        draw_snap_outline(t, cx, cz);
    float unit = editor_marker_unit();
    if (m >= editor_gradient_linear_paint && m <= editor_gradient_edit)
        draw_gradients(unit);
    if (m == editor_timing_gate)
        draw_gates(unit);
    else if (m == editor_billboards)
        draw_billboard_marks(unit);
    else if (m == editor_statues)
        draw_statue_marks(unit);
    else if (m == editor_decals)
        draw_decal_marks(t, unit, cx, cz);
    // The panel is drawn next, and without this reset it would start with the colour of the last
    // mark.
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
}

// --- the panel ---

struct panel_pen {
    // The pen counts in panel units with y falling down the window, while scale turns units into
    // pixels and flips y. In a window 768 pixels high a unit is 12 pixels, so a pen at y = -4.5 is
    // 54 pixels below the top.
    pen2 pen;
    pen2 scale;
};

// Rows step down before they draw, so the pen rests on the row last drawn. Calling this on its own
// leaves a blank row.
void next_row(panel_pen* p)
{
    advance_text_pen(&p->pen, 0.0f, -kRowStep);
}

void text_row(panel_pen* p, const char* text)
{
    next_row(p);
    draw_text_box(text, kTextBoxText, kTextBoxFrame, kWidgetWidth, 0.0f);
}

// The highlight serves two purposes, the pointer being over the button and the button being the
// current choice. item must be the number that hovered_item takes for this widget.
void button_row(panel_pen* p, menu_button* b, int item, bool selected = false)
{
    next_row(p);
    draw_button(b, selected || editor.hovered_item == item, p->pen, p->scale, kWidgetWidth, 0.5f);
}

void choice_row(panel_pen* p, menu_choice* c, int item)
{
    next_row(p);
    draw_choice(c, editor.hovered_item == item, p->pen, p->scale, kWidgetWidth, 0.0f, 0.5f);
}

void slider_row(panel_pen* p, menu_slider* s, int item)
{
    next_row(p);
    draw_slider(s, editor.hovered_item == item, p->pen, p->scale, kWidgetWidth, 0.0f, 0.5f);
}

void draw_background()
{
    draw_quad(0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, kPanelEdge, -kPanelUnits);
    tqglUseShader(shader_unlit);
    glBindTexture(GL_TEXTURE_2D, blank_texture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    tqglBegin(GL_QUADS);
    imm_color[0] = imm_color[1] = imm_color[2] = 0.0f;
    imm_color[3] = 0.5f;
    // The fade begins with the same black at half opacity as the panel it adjoins, so no seam
    // shows, and the colour change between the two vertex pairs takes it down to nothing at x =
    // 21.25.
    tqglVertex2f(kPanelEdge, 0.0f);
    tqglVertex2f(kPanelEdge, -kPanelUnits);
    imm_color[3] = 0.0f;
    tqglVertex2f(kPanelEdge + kFadeWidth, -kPanelUnits);
    tqglVertex2f(kPanelEdge + kFadeWidth, 0.0f);
    tqglEnd();
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
    glDisable(GL_BLEND);
}

// The widgets of the mode groups, each group's rectangles cleared unless
// it is the current mode's.
struct group_widget {
    int mode;
    hit_rect* rect;
};

// A widget that is no longer drawn would otherwise keep the rectangle of its last drawing and
// could still be hit while invisible. A widget added to draw_mode_group therefore needs an entry
// in this table too.
void clear_other_groups(int mode)
{
    const group_widget widgets[] = {
        {editor_billboards, &editor_billboard_spacing_slider.rect},
        {editor_billboards, &editor_billboard_height_slider.rect},
        {editor_gradient_placement, &editor_new_gradient_button.rect},
        {editor_gradient_placement, &editor_copy_gradient_button.rect},
        {editor_gradient_edit, &editor_segment_type_choice.rect},
        {editor_gradient_edit, &editor_granularity_slider.rect},
        {editor_gradient_edit, &editor_set_from_terrain_button.rect},
        {editor_gradient_edit, &editor_flatten_button.rect},
        {editor_timing_gate, &editor_set_switch_button.rect},
        {editor_timing_gate, &editor_clear_switch_button.rect},
        {editor_tilemap, &editor_tile_slider.rect},
        {editor_statues, &editor_wireframe_choice.rect},
        {editor_statues, &editor_collidable_choice.rect},
        {editor_statues, &editor_snap_to_gradient_button.rect},
        {editor_decals, &editor_decal_spacing_slider.rect},
        {editor_decals, &editor_orientation_choice.rect},
        {editor_decals, &editor_hide_different_choice.rect},
        {editor_decals, &editor_level_choice.rect},
    };
    for (const group_widget& w : widgets)
        if (w.mode != mode)
            clear_hit_rect(w.rect);
}

void draw_tile_swatch(panel_pen* p, const terrain* t, int tile)
{
    // The swatch is 4 units high and is drawn upward from the pen, so stepping down 4.5 leaves a
    // gap of 0.5 under the tile's name.
    advance_text_pen(&p->pen, 0.5f, -4.5f);
    // The count is checked before the array is read. The slider can reach slots past tile_count,
    // and those show no swatch although the space for it is still taken.
    int texture = tile < t->tile_count ? t->tile_textures[tile] : 0;
    if (texture) {
        tqglUseShader(shader_unlit);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
        tqglBegin(GL_QUADS);
        imm_texcoord[0] = 0.0f, imm_texcoord[1] = 0.0f;
        tqglVertex2f(0.0f, 0.0f);
        imm_texcoord[0] = 1.0f;
        tqglVertex2f(4.0f, 0.0f);
        imm_texcoord[1] = 1.0f;
        tqglVertex2f(4.0f, 4.0f);
        imm_texcoord[0] = 0.0f;
        tqglVertex2f(0.0f, 4.0f);
        tqglEnd();
        // The texture coordinates and the bound texture persist like the colour, so both are put
        // back for the untextured shapes drawn later.
        imm_texcoord[0] = imm_texcoord[1] = 0.0f;
        glBindTexture(GL_TEXTURE_2D, blank_texture);
    }
    // Only the sideways step is undone. The pen stays below the swatch so that the next row does
    // not overlap it.
    advance_text_pen(&p->pen, -0.5f, 0.0f);
}

void draw_mode_group(panel_pen* p, const terrain* t)
{
    char text[128];
    switch (editor.mode) {
    case editor_billboards: {
        slider_row(p, &editor_billboard_spacing_slider, panel_billboard_spacing);
        slider_row(p, &editor_billboard_height_slider, panel_billboard_height);
        const char* name = "[none]";
        int b = editor.current_billboard;
        // The placeholder stays both when no billboard is current and when the current one has no
        // texture name.
        if (b >= 0 && b < track.billboards.count && track_billboard(b)->texture_name)
            name = track_billboard(b)->texture_name;
        text_row(p, name);
        break;
    }
    case editor_gradient_placement:
        button_row(p, &editor_new_gradient_button, panel_new_gradient);
        button_row(p, &editor_copy_gradient_button, panel_copy_gradient);
        if (editor.selected_gradient >= 0 && editor.selected_gradient < editor.gradients.count) {
            const editor_gradient* g = static_cast<const editor_gradient*>(editor.gradients.data) + editor.selected_gradient;
            snprintf(text, sizeof text, "Length: %.2f", double(std::hypot(g->x1 - g->x0, g->z1 - g->z0)));
            text_row(p, text);
        }
        break;
    case editor_gradient_edit:
        choice_row(p, &editor_segment_type_choice, panel_segment_type);
        slider_row(p, &editor_granularity_slider, panel_granularity);
        // This extra step separates the settings above from the buttons that act on the profile.
        next_row(p);
        button_row(p, &editor_set_from_terrain_button, panel_set_from_terrain);
        button_row(p, &editor_flatten_button, panel_flatten);
        break;
    case editor_timing_gate:
        text_row(p, editor_switch_point_text());
        button_row(p, &editor_set_switch_button, panel_set_switch_point);
        button_row(p, &editor_clear_switch_button, panel_clear_switch_point);
        break;
    case editor_tilemap: {
        slider_row(p, &editor_tile_slider, panel_tile);
        // tile_names is indexed without a further check, so the slider's value is held to the
        // array's range here.
        int tile = std::clamp(int(editor_tile_slider.value), 0, terrain_max_tiles - 1);
        text_row(p, t->tile_names[tile]);
        draw_tile_swatch(p, t, tile);
        break;
    }
    case editor_statues:
        choice_row(p, &editor_wireframe_choice, panel_show_wireframe);
        choice_row(p, &editor_collidable_choice, panel_show_collidable);
        button_row(p, &editor_snap_to_gradient_button, panel_snap_to_gradient);
        break;
    case editor_decals:
        slider_row(p, &editor_decal_spacing_slider, panel_decal_spacing);
        choice_row(p, &editor_orientation_choice, panel_orientation);
        choice_row(p, &editor_hide_different_choice, panel_hide_different);
        choice_row(p, &editor_level_choice, panel_level);
        break;
    default:
        break;
    }
}

void draw_panel(const terrain* t, float cx, float cz)
{
    const float hw = view_half_width, hh = view_half_height;
    const float px = float(game.window_height) / kPanelUnits; // pixels a unit
    // Only the modelview matrix is replaced. The panel still depends on the orthographic
    // projection from set_top_down_camera, so it has to be drawn after that call.
    tqglMatrixMode(GL_MODELVIEW);
    tqglLoadIdentity();
    tqglTranslatef(-hw, hh, -1.0f);
    // The view is 2 * hh high, so hh / 32 a unit makes 64 units fill it exactly, with the origin
    // moved to the top left corner by the line above.
    tqglScalef(hh / 32.0f, hh / 32.0f, hh / 32.0f);
    panel_pen p = {{0.0f, 0.0f}, {px, -px}};
    editor_background_rect = {0, 0, int(kWidgetWidth * px), game.window_height};
    draw_background();
    advance_text_pen(&p.pen, 0.5f, 0.0f);

    // A mode's number doubles as its button's item number, so the panel_ numbers of the other
    // widgets have to differ from the mode numbers for only one row to light up.
    for (int m = 0; m < editor_mode_count; ++m)
        button_row(&p, &editor_mode_buttons[m], m, m == editor.mode);
    choice_row(&p, &editor_sub_mode_choice, panel_sub_mode);
    button_row(&p, &editor_save_button, panel_save);
    slider_row(&p, &editor_zoom_slider, panel_zoom);
    slider_row(&p, &editor_strength_slider, panel_strength);
    slider_row(&p, &editor_focus_slider, panel_focus);
    slider_row(&p, &editor_radius_slider, panel_radius);

    char text[128];
    snprintf(text, sizeof text, "Actual Radius: %.2f (%.2f)", double(editor_brush_radius()),
             double(editor_brush_inner_radius()));
    text_row(&p, text);
    snprintf(text, sizeof text, "Actual Strength: %.3f", double(editor_brush_strength()));
    text_row(&p, text);

    clear_other_groups(editor.mode);
    draw_mode_group(&p, t);

    snprintf(text, sizeof text, "%.2f %.2f %.2f", double(cx), double(terrain_height_at(t, cx, cz)), double(cz));
    text_row(&p, text);
    text_row(&p, editor.editor_status ? editor.editor_status : "");
}

// The top-down camera: an orthographic box of the frame's overlay extents
// looking down the y axis, scaled so the window height spans extent / 2^Zoom.
void set_top_down_camera(const terrain* t)
{
    const float hw = view_half_width, hh = view_half_height;
    glViewport(0, 0, game.window_width, game.window_height);
    tqglMatrixMode(GL_PROJECTION);
    tqglLoadIdentity();
    tqglOrtho(-hw, hw, -hh, hh, -1000.0, 1000.0);
    tqglMatrixMode(GL_MODELVIEW);
    tqglLoadIdentity();
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    tqglEnvMatrix(identity);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    // glClear leaves the depth buffer alone while depth writes are masked, so the mask must be
    // opened before the clear below.
    glDepthMask(GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Turns (x, y, z) into (x, -z, y): world z points down the window and height points at the
    // viewer, so higher ground comes out nearer in depth. The calls after this one act on a point
    // first, moving the view centre to the origin and then scaling.
    tqglRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    tqglTranslatef(0.0f, -1.0f, 0.0f);
    // At Zoom 0 the ground's whole extent fits the window height. For an extent of 1024 feet, Zoom
    // 2 makes the height span 256 feet.
    float k = hh * std::exp2(float(editor_zoom_slider.value)) * 2.0f / t->extent;
    tqglScalef(k, k, k);
    tqglTranslatef(-editor.view_x, 0.0f, -editor.view_z);
}

} // namespace

void editor_draw()
{
    terrain* t = editor.ground;
    if (!t || !t->heights)
        return;
    float cx, cz;
    editor_cursor_world(&cx, &cz);
    // A camera looking straight down has no horizontal direction: the
    // ground code reads (0, 0, 0) as "cull nothing".
    const float view[6] = {cx, 0.0f, cz, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 6; ++k)
        t->terrain_view[k] = view[k];
    // The view draws the ground from the detail slots alone (but for the
    // decals, which want the finer rings), so the texture passes spend
    // their budgets on the slots: rings rendered there would never be
    // shown, and a moving cursor would re-render them every pass.
    int detail = settings.ground_texture_reduction;
    // The setting is changed globally for the texture passes and the ground drawing, then restored
    // after draw_terrain_near. A return added in between would leave the user's own setting
    // overwritten.
    if (editor.mode != editor_decals)
        settings.ground_texture_reduction = kEditorGroundDetail;
    tqglMatrixMode(GL_MODELVIEW);
    // These passes run before the camera is set up because set_top_down_camera then sets the
    // viewport and projection and clears the window, whatever the passes left behind.
    for (int pass = 0; pass < kGroundPasses; ++pass) {
        tqglLoadIdentity();
        draw_terrain(t);
    }

    set_top_down_camera(t);
    const float* sun = track_light.sun_vector;
    tqglUseShader(shader_norm_spec_lit);
    // The sun vector gets the same turn as the camera's rotation, (x, -z, y), so a sun straight
    // overhead, (0, 1, 0), becomes (0, 0, 1) and shines from the viewer. It is set once for each
    // of the two lit shaders, with that shader in use.
    tqglLightPosition(sun[0], -sun[2], sun[1]);
    tqglUseShader(shader_terrain);
    tqglLightPosition(sun[0], -sun[2], sun[1]);
    tqglUseShader(shader_unlit);

    draw_terrain_near(t);
    settings.ground_texture_reduction = detail;

    // The ground wrote its depth with every fragment passing; from here on, parts of the statues
    // that lie below it are rejected.
    glDepthFunc(GL_LEQUAL);
    const float above[3] = {0.0f, 1000.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        model_draw_scene.camera_position[i] = above[i];
        model_draw_scene.sun_colour[i] = track_light.sun_colour[i];
        model_draw_scene.ambient[i] = track_light.ambient[i];
        model_draw_scene.global_ambient[i] = track_light.global_ambient[i];
    }
    draw_statues(above);

    // The overlay lies at height 0 and would vanish under higher ground if it were depth tested,
    // so from here on the drawing order alone decides what shows, with the panel last.
    glDepthFunc(GL_ALWAYS);
    draw_overlay(t, cx, cz);
    tqglUseShader(shader_unlit);
    draw_panel(t, cx, cz);
    tqglMatrixMode(GL_MODELVIEW);
    tqglLoadIdentity();
}
