// The HUD's gauges: suspension graph, tachometer and gear, lean arc, the
// watched remote rider's name and the race title.
#include "view/hud.h"

#include "core/fonts.h"
#include "core/gl.h"
#include "game/program.h"
#include "game/projection.h"
#include "game/setups.h"
#include "race/points_series.h"
#include "race/race_tic.h"
#include "race/session.h"
#include "race/track_load.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "terrain/terrain.h"
#include "terrain/track.h"
#include "view/lap_readout.h"
#include "view/widgets.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kLeanScale = 0.9336100509462797f;    // four gauge units, of the half height
constexpr float kArcSegmentsPerRadian = 9.867606471697512f; // 31 per pi
constexpr float kTitleSeconds = 3.0f;
constexpr float kNameLines = 30.0f;

// A faint dark shadow, red beyond the warning lean; clear at the inner edge.
const float kArcInner[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const float kArcOuter[4] = {0.0f, 0.0f, 0.0f, 0.25f};
const float kArcWarnInner[4] = {1.0f, 0.0f, 0.0f, 0.0f};
const float kArcWarnOuter[4] = {1.0f, 0.0f, 0.0f, 0.25f};
// Below a quarter of a degree the arc would be a sliver of a pixel or two:
// an upright bike shows none.
constexpr float kLeanShownLeast = 0.004363323f;

void blend_on()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void set_colour(float r, float g, float b, float a)
{
    imm_color[0] = r;
    imm_color[1] = g;
    imm_color[2] = b;
    imm_color[3] = a;
}

void vertex_uv(float x, float y, float s, float t)
{
    imm_texcoord[0] = s;
    imm_texcoord[1] = t;
    tqglVertex2f(x, y);
}

// A white textured quad from (x0, y0) to (x1, y1) showing the texture
// rectangle (s0, t0)..(s1, t1), t0 at the top.
void textured_quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1)
{
    set_colour(1.0f, 1.0f, 1.0f, 1.0f);
    tqglBegin(GL_QUADS);
    imm_in_primitive = 1;
    vertex_uv(x0, y0, s0, t0);
    vertex_uv(x0, y1, s0, t1);
    vertex_uv(x1, y1, s1, t1);
    vertex_uv(x1, y0, s1, t0);
    imm_in_primitive = 0;
    tqglEnd();
    imm_texcoord[0] = imm_texcoord[1] = 0.0f;
}

// The modelview of the gauge frame: origin (ox, oy) gauge units from the
// bottom right corner, one unit per gauge unit.
void gauge_frame(float ox, float oy)
{
    const float g = view_half_width, h = view_half_height, u = kGaugeUnit * h;
    tqglLoadIdentity();
    tqglTranslatef(g + ox * u, -h + oy * u, -1.0f);
    tqglScalef(u, u, u);
}

// One ring as a line strip, oldest sample first.
void graph_strip(const float* ring, float scale, const float* share)
{
    int start = suspension_graph.write_index >= kSuspensionGraphLength ? 0 : suspension_graph.write_index;
    tqglBegin(GL_LINE_STRIP);
    imm_in_primitive = 1;
    for (int k = 0; k < kSuspensionGraphLength; ++k) {
        int i = (start + k) % kSuspensionGraphLength;
        if (share)
            set_colour(share[i], 1.0f - share[i], 0.0f, 1.0f);
        else
            set_colour(1.0f, 1.0f, 1.0f, 1.0f);
        float y = std::clamp(ring[i] * scale, -1.0f, 1.0f);
        tqglVertex2f(2.0f * float(k) / float(kSuspensionGraphLength) - 1.0f, y);
    }
    imm_in_primitive = 0;
    tqglEnd();
}

void graph_labels(const char* const labels[3])
{
    // Text units of 1/12 gauge unit, two of them per line, from 1/6 unit
    // below the panel's top right corner.
    const float colours[3][4] = {{1, 1, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}};
    tqglPushMatrix();
    tqglTranslatef(1.0f, 1.0f - 1.0f / 6.0f, 0.0f);
    tqglScalef(1.0f / 12.0f, 1.0f / 12.0f, 1.0f);
    for (int k = 0; k < 3; ++k) {
        draw_text(colours[k][0], colours[k][1], colours[k][2], colours[k][3], labels[k]);
        tqglTranslatef(0.0f, -2.0f, 0.0f);
    }
    tqglPopMatrix();
}

void draw_suspension_graph()
{
    static const char* const fork_labels[3] = {" Fork Position", " Fork Speed (High)", " Fork Speed (Low)"};
    static const char* const shock_labels[3] = {" Swingarm Position", " Shock Speed (High)", " Shock Speed (Low)"};
    blend_on();
    glBindTexture(GL_TEXTURE_2D, blank_texture);
    tqglPushMatrix();
    for (int panel = 0; panel < 2; ++panel) {
        // Fork at (-7, 1), shock at (-4, 1); each spans its own [-1, 1] square.
        gauge_frame(panel == 0 ? -7.0f : -4.0f, 1.0f);
        set_colour(1.0f, 1.0f, 1.0f, 1.0f);
        tqglBegin(GL_LINE_LOOP);
        imm_in_primitive = 1;
        tqglVertex2f(-1.0f, 1.0f);
        tqglVertex2f(-1.0f, -1.0f);
        tqglVertex2f(1.0f, -1.0f);
        tqglVertex2f(1.0f, 1.0f);
        imm_in_primitive = 0;
        tqglEnd();
        int base = panel * 3;
        graph_strip(suspension_graph.rings[base], 1.0f, nullptr);
        graph_strip(suspension_graph.rings[base + 1], panel == 0 ? -0.25f : -1.0f, suspension_graph.rings[base + 2]);
    }
    glDisable(GL_BLEND);
    gauge_frame(-7.0f, 1.0f);
    graph_labels(fork_labels);
    gauge_frame(-4.0f, 1.0f);
    graph_labels(shock_labels);
    set_colour(1.0f, 1.0f, 1.0f, 1.0f);
    tqglPopMatrix();
}

void draw_tach_and_gear(const rider* r)
{
    blend_on();
    tqglPushMatrix();
    gauge_frame(-1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, GLuint(program.tach_texture));
    textured_quad(-1.0f, 1.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, blank_texture);

    tqglPushMatrix();
    tqglRotatef(tach_needle_degrees(rider_get_rpm(r)), 0.0f, 0.0f, -1.0f);
    set_colour(0.75f, 0.0f, 0.0f, 1.0f);
    tqglBegin(GL_TRIANGLES);
    imm_in_primitive = 1;
    tqglVertex2f(0.0f, 0.75f);
    tqglVertex2f(-0.1f, 0.25f);
    tqglVertex2f(0.1f, 0.25f);
    imm_in_primitive = 0;
    tqglEnd();
    tqglPopMatrix();

    // Gear n sits in column n mod 3, row n div 3 of the grid.
    blend_on();
    glBindTexture(GL_TEXTURE_2D, GLuint(program.shifter_texture));
    int n = std::max(rider_get_gear(r), 0);
    float s = float(n % 3) / 3.0f, t = float((n / 3) % 3) / 3.0f;
    const float third = 1.0f / 3.0f;
    textured_quad(-third, third, third, -third, s, t, s + third, t + third);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, blank_texture);
    tqglPopMatrix();
}

void draw_lean_indicator(const rider* r)
{
    float a = rider_lean_angle(r);
    if (!(std::fabs(a) >= kLeanShownLeast))
        return;
    tqglPushMatrix();
    tqglLoadIdentity();
    tqglTranslatef(0.0f, 0.0f, -1.0f);
    const float s = kLeanScale * view_half_height;
    tqglScalef(s, s, s);
    blend_on();
    glBindTexture(GL_TEXTURE_2D, blank_texture);
    bool warn = std::fabs(a) > kLeanWarning;
    const float* inner = warn ? kArcWarnInner : kArcInner;
    const float* outer = warn ? kArcWarnOuter : kArcOuter;
    const float half_pi = 1.5707963267948966f;
    if (a < 0.0f)
        draw_arc(half_pi, a + half_pi, inner, outer);
    else
        draw_arc(a - half_pi, -half_pi, inner, outer);
    glDisable(GL_BLEND);
    tqglPopMatrix();
}

void draw_race_title()
{
    float t = float(current_tic * seconds_per_tic);
    if (t >= kTitleSeconds)
        return;
    float alpha = std::clamp(kTitleSeconds - t, 0.0f, 1.0f);
    tqglPushMatrix();
    tqglLoadIdentity();
    tqglTranslatef(0.0f, 0.0f, -1.0f);
    tqglScalef(0.1f, 0.1f, 0.1f);
    const points_series* series =
        series_active >= 0 && series_active < series_count ? &series_list[series_active] : nullptr;
    if (series && series_pending_event >= 0 && series_pending_event < series->event_count) {
        const char* name = series->events[series_pending_event].name;
        draw_text_centered_shadow(1.0f, 1.0f, 1.0f, alpha, -10.0f, 10.0f, name ? name : "");
    } else {
        const char* name = track_state.long_name ? track_state.long_name : track.folder;
        draw_text_centered_shadow(1.0f, 1.0f, 1.0f, alpha, -10.0f, 10.0f, name);
        tqglTranslatef(0.0f, -1.0f, 0.0f);
        char length[64];
        format_race_length(length, sizeof length);
        draw_text_centered_shadow(1.0f, 1.0f, 1.0f, alpha, -10.0f, 10.0f, length);
    }
    tqglPopMatrix();
}

} // namespace

float tach_needle_degrees(float rpm)
{
    return (rpm * 4.6875e-5f - 0.375f) * 360.0f;
}

float rider_lean_angle(const rider* r)
{
    dBodyID body = rider_get_frame_body(r);
    const terrain* ground = track.ground;
    if (!body || !ground)
        return 0.0f;
    const dReal* p = dBodyGetPosition(body);
    float n[3];
    terrain_normal_at(ground, float(p[0]), float(p[2]), n);
    // The normal in the body's axes: R transposed times n (R row-major 3x4).
    const dReal* R = dBodyGetRotation(body);
    float x = float(R[0] * n[0] + R[4] * n[1] + R[8] * n[2]);
    float y = float(R[1] * n[0] + R[5] * n[1] + R[9] * n[2]);
    if (x == 0.0f && y == 0.0f)
        return 0.0f;
    return std::atan2(x, y);
}

void format_race_length(char* out, int room)
{
    // One lap or one minute is said in the singular: "1 lap", not "1 laps".
    int F = session.finish_tics, L = session.finish_laps;
    const char* laps = L == 1 ? "lap" : "laps";
    if (F <= 0) {
        snprintf(out, size_t(room), "%d %s", L, laps);
        return;
    }
    int minutes = int(double(F) * seconds_per_tic / 60.0 + 0.5);
    const char* minute_word = minutes == 1 ? "minute" : "minutes";
    if (L <= 0)
        snprintf(out, size_t(room), "%d %s", minutes, minute_word);
    else
        snprintf(out, size_t(room), "%d %s + %d %s", minutes, minute_word, L, laps);
}

void draw_arc(float a, float b, const float inner[4], const float outer[4])
{
    int n = int(std::fabs(a - b) * kArcSegmentsPerRadian);
    tqglBegin(GL_QUAD_STRIP);
    imm_in_primitive = 1;
    for (int i = 0; i <= n + 1; ++i) {
        float th = a + float(i) * (b - a) / float(n + 1);
        float s = std::sin(th), c = std::cos(th);
        set_colour(inner[0], inner[1], inner[2], inner[3]);
        tqglVertex2f(0.5f * s, 0.5f * c);
        set_colour(outer[0], outer[1], outer[2], outer[3]);
        tqglVertex2f(s, c);
    }
    imm_in_primitive = 0;
    tqglEnd();
    set_colour(1.0f, 1.0f, 1.0f, 1.0f);
}

void draw_rider_message(int slot)
{
    if (slot < 0 || slot >= rider_slot_count || slot_status[slot] != slot_from_history)
        return;
    const char* name = session.rider_names[slot];
    if (!name[0])
        return;
    begin_overlay_2d(kNameLines);
    tqglTranslatef(0.0f, -28.0f, 0.0f);
    draw_text_centered_shadow(1.0f, 1.0f, 1.0f, 1.0f, 0.0f, kNameLines * view_half_width / view_half_height, name);
    end_overlay_2d();
}

void draw_hud(int slot)
{
    tqglUseShader(shader_unlit);
    tqglMatrixMode(GL_MODELVIEW);
    // Drawn over the finished 3D frame, never hidden behind it; the lean
    // arc winds either way round, so nothing is culled.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    const rider* r = slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : nullptr;
    if (r) {
        if (suspension_graph.on)
            draw_suspension_graph();
        draw_tach_and_gear(r);
        draw_lap_readout(slot);
        draw_rider_message(slot);
        if (lean_indicator_choice.current != 0)
            draw_lean_indicator(r);
    }
    draw_track_map(slot);
    draw_race_title();
    glBindTexture(GL_TEXTURE_2D, 0);
    glEnable(GL_CULL_FACE);
}
