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
constexpr float kArcStep = kPi / 32.0f;
// The ground passes a frame and the ground texture detail of the view.
constexpr int kGroundPasses = 8;
constexpr int kEditorGroundDetail = 6;
// Panel geometry in units of 1/64 of the window height.
constexpr float kPanelUnits = 64.0f;
constexpr float kWidgetWidth = 20.0f;
constexpr float kRowStep = 1.5f;
constexpr float kPanelEdge = 21.0f;
constexpr float kFadeWidth = 0.25f;

const rgba kTextBoxFrame = {0.0f, 0.0f, 0.0f, 0.25f};
const rgba kTextBoxText = {0.9f, 0.9f, 0.9f, 1.0f};

// Emits the arc around (cx, cz) of radius rad from angle a0 to a1 (x =
// sin, z = cos), in steps of pi/32, as vertices of the open primitive.
void editor_emit_arc(float cx, float cz, float rad, float a0, float a1)
{
    int steps = std::max(1, int(std::ceil((a1 - a0) / kArcStep - 1e-4f)));
    for (int k = 0; k <= steps; ++k) {
        float a = a0 + (a1 - a0) * float(k) / float(steps);
        tqglVertex3f(cx + rad * std::sin(a), 0.0f, cz + rad * std::cos(a));
    }
}

void editor_draw_circle(float cx, float cz, float rad)
{
    tqglBegin(GL_LINE_LOOP);
    for (int k = 0; k < kCircleSegments; ++k) {
        float a = 2.0f * kPi * float(k) / float(kCircleSegments);
        tqglVertex3f(cx + rad * std::sin(a), 0.0f, cz + rad * std::cos(a));
    }
    tqglEnd();
}

// The capsule around the pending line from the anchor to the cursor.
void draw_capsule(float cx, float cz, float ax, float az, float rad)
{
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

void draw_snap_outline(const terrain* t, float cx, float cz)
{
    int h = editor_snap_step(editor_brush_strength(), t->spacing);
    int ox, oz;
    editor_snap_origin(cx, cz, h, &ox, &oz);
    float x0 = float(ox) * t->spacing, z0 = float(oz) * t->spacing;
    float side = float(h) * t->spacing;
    tqglBegin(GL_LINE_LOOP);
    tqglVertex3f(x0, 0.0f, z0);
    tqglVertex3f(x0 + side, 0.0f, z0);
    tqglVertex3f(x0 + side, 0.0f, z0 + side);
    tqglVertex3f(x0, 0.0f, z0 + side);
    tqglEnd();
}

void draw_overlay(const terrain* t, float cx, float cz)
{
    tqglUseShader(shader_unlit);
    glBindTexture(GL_TEXTURE_2D, blank_texture);
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
    int m = editor.mode;
    if ((m >= editor_raise && m <= editor_smudge) || (m >= editor_gradient_linear_paint && m <= editor_gradient_radial_add) ||
        m == editor_tilemap)
        draw_brush_outline(cx, cz);
    else if (m == editor_snap)
        draw_snap_outline(t, cx, cz);
}

// --- the panel ---

struct panel_pen {
    pen2 pen;
    pen2 scale;
};

void next_row(panel_pen* p)
{
    advance_text_pen(&p->pen, 0.0f, -kRowStep);
}

void text_row(panel_pen* p, const char* text)
{
    next_row(p);
    draw_text_box(text, kTextBoxText, kTextBoxFrame, kWidgetWidth, 0.0f);
}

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
    advance_text_pen(&p->pen, 0.5f, -4.5f);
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
        imm_texcoord[0] = imm_texcoord[1] = 0.0f;
        glBindTexture(GL_TEXTURE_2D, blank_texture);
    }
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
        next_row(p);
        button_row(p, &editor_set_from_terrain_button, panel_set_from_terrain);
        button_row(p, &editor_flatten_button, panel_flatten);
        break;
    case editor_timing_gate:
        button_row(p, &editor_set_switch_button, panel_set_switch_point);
        button_row(p, &editor_clear_switch_button, panel_clear_switch_point);
        break;
    case editor_tilemap: {
        slider_row(p, &editor_tile_slider, panel_tile);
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
    tqglMatrixMode(GL_MODELVIEW);
    tqglLoadIdentity();
    tqglTranslatef(-hw, hh, -1.0f);
    tqglScalef(hh / 32.0f, hh / 32.0f, hh / 32.0f);
    panel_pen p = {{0.0f, 0.0f}, {px, -px}};
    editor_background_rect = {0, 0, int(kWidgetWidth * px), game.window_height};
    draw_background();
    advance_text_pen(&p.pen, 0.5f, 0.0f);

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
    glDepthMask(GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    tqglRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    tqglTranslatef(0.0f, -1.0f, 0.0f);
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
    if (editor.mode != editor_decals)
        settings.ground_texture_reduction = kEditorGroundDetail;
    tqglMatrixMode(GL_MODELVIEW);
    for (int pass = 0; pass < kGroundPasses; ++pass) {
        tqglLoadIdentity();
        draw_terrain(t);
    }

    set_top_down_camera(t);
    const float* sun = track_light.sun_vector;
    tqglUseShader(shader_norm_spec_lit);
    tqglLightPosition(sun[0], -sun[2], sun[1]);
    tqglUseShader(shader_terrain);
    tqglLightPosition(sun[0], -sun[2], sun[1]);
    tqglUseShader(shader_unlit);

    draw_terrain_near(t);
    settings.ground_texture_reduction = detail;

    glDepthFunc(GL_LEQUAL);
    const float above[3] = {0.0f, 1000.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        model_draw_scene.camera_position[i] = above[i];
        model_draw_scene.sun_colour[i] = track_light.sun_colour[i];
        model_draw_scene.ambient[i] = track_light.ambient[i];
        model_draw_scene.global_ambient[i] = track_light.global_ambient[i];
    }
    draw_statues(above);

    glDepthFunc(GL_ALWAYS);
    draw_overlay(t, cx, cz);
    tqglUseShader(shader_unlit);
    draw_panel(t, cx, cz);
    tqglMatrixMode(GL_MODELVIEW);
    tqglLoadIdentity();
}
