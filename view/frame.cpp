// The frame composition: render_frame's passes in their fixed order, the
// sky box and the statue passes.
#include "view/frame.h"
#include "riders/rider_draw.h"

#include "core/gl.h"
#include "core/models.h"
#include "core/settings.h"
#include "core/textures.h"
#include "game/messages.h"
#include "game/options.h"
#include "game/projection.h"
#include "game/game.h"
#include "game/setting_widgets.h"
#include "race/session.h"
#include "race/session_utils.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "script/track_script.h"
#include "terrain/ground.h"
#include "terrain/lighting.h"
#include "terrain/track.h"
#include "view/billboards.h"
#include "view/flaggers.h"
#include "view/lens_flares.h"

#include <cmath>
#include <cstring>

view_camera_record view_camera = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
int texture_bind_count = 0;
int billboards_drawn = 0;
render_stats_record last_frame_stats = {};
void draw_rider_posed(rider* r, int mode, const float camera[3])
{
    draw_rider(r, mode, camera);
}

void (*frame_draw_rider)(rider* r, int mode, const float camera[3]) = draw_rider_posed;

namespace {

void probe(const char* name)
{
    if (stutter_threshold != 0.0)
        check_stutter(name);
}

// The sky's texture coordinates stay half a texel of a 64-texel face inside
// the edges, so the faces' borders never sample their neighbours.
constexpr float kSkyLow = 1.0f / 128.0f;
constexpr float kSkyHigh = 127.0f / 128.0f;

struct sky_face {
    int texture_index; // into track_sky.sky_textures
    float corners[4][3];
};

// The four sides, the top and the square below the eye.
constexpr sky_face sky_faces[6] = {
    {0, {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}}},
    {1, {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}}},
    {2, {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}}},
    {3, {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}}},
    {4, {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}}},
    {0, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}},
};
constexpr int kSkyBelow = 5;

// The sky's depth: the projection's depth row is made its w row times this,
// which puts every fragment of the box at depth 1 - 2^-20, just inside the
// cleared 1 whatever the rounding (the ground is nearer than that short of
// half a million feet from a 0.5 ft near plane), and cuts it at neither
// clip plane, only at the eye's own plane.
constexpr float kFarEnd = 1.0f - 1.0f / 524288.0f; // 1 - 2^-19

// The sky box round the eye, drawn after the ground at the far end of the
// depth range: only the pixels that nothing has covered pass the depth test,
// so the ground's share of the window is not filled twice. Drawn at its own
// depth, no clip plane cuts it: drawn first within the clip planes, a unit
// box was cut by the 0.5 ft near plane in the corners of a wide view (the
// rays through them meet it as little as 0.42 ft ahead at 110 degrees on a
// 16:9 window), which left black wedges in the sky. Below the eye, where
// the box has no face of its own, one square takes the colour of the middle
// of the first side's bottom row (the default sides' bottom rows are one
// colour), so that wherever no ground lies (looking down from inside the
// earth, or from higher than the far plane) the picture is not left at the
// clear colour either. `rotation` is the frame's world-to-camera turn,
// column-major.
void draw_sky(const float rotation[16])
{
    tqglUseShader(shader_unlit);
    tqglActiveTexture(GL_TEXTURE0);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    tqglMatrixMode(GL_PROJECTION);
    tqglPushMatrix();
    float far_end[16];
    std::memcpy(far_end, matrix_top(1), sizeof far_end); // stack 1: the projection
    for (int column = 0; column < 4; ++column)
        far_end[column * 4 + 2] = far_end[column * 4 + 3] * kFarEnd;
    tqglLoadMatrixf(far_end);
    tqglMatrixMode(GL_MODELVIEW);
    tqglPushMatrix();
    tqglLoadMatrixf(rotation);
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
    static const float uv[4][2] = {{kSkyLow, kSkyLow}, {kSkyLow, kSkyHigh}, {kSkyHigh, kSkyHigh}, {kSkyHigh, kSkyLow}};
    for (int f = 0; f <= kSkyBelow; ++f) {
        const sky_face& face = sky_faces[f];
        glBindTexture(GL_TEXTURE_2D, GLuint(track_sky.sky_textures[face.texture_index]));
        tqglBegin(GL_QUADS);
        imm_in_primitive = 1;
        for (int k = 0; k < 4; ++k) {
            imm_texcoord[0] = f == kSkyBelow ? 0.5f : uv[k][0];
            imm_texcoord[1] = f == kSkyBelow ? kSkyHigh : uv[k][1];
            tqglVertex3f(face.corners[k][0], face.corners[k][1], face.corners[k][2]);
        }
        imm_in_primitive = 0;
        tqglEnd();
    }
    tqglPopMatrix();
    tqglMatrixMode(GL_PROJECTION);
    tqglPopMatrix();
    tqglMatrixMode(GL_MODELVIEW);
    glDepthMask(GL_TRUE);
}

float body_distance(const rider* a, const rider* b)
{
    const dReal* p = dBodyGetPosition(rider_get_frame_body(a));
    const dReal* q = dBodyGetPosition(rider_get_frame_body(b));
    float dx = float(p[0]) - float(q[0]), dy = float(p[1]) - float(q[1]), dz = float(p[2]) - float(q[2]);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// False when a sphere round everything the rider draws lies wholly outside
// the view from the pose (behind the eye, beyond a side of the view or past
// the far plane): such a rider would only cost its vertices. The sides are
// those set_projection gives the frame (view_half_width and _height at unit
// depth).
bool rider_in_view(const rider* r, const float eye[3], const float m[9])
{
    if (!r->bodies[body_frame])
        return true; // the drawer decides
    const dReal* p = dBodyGetPosition(r->bodies[body_frame]);
    const float centre[3] = {float(p[0]), float(p[1]), float(p[2])};
    return sphere_in_view(centre, rider_draw_reach(r), eye, m, view_half_width, view_half_height,
                          track_light.far_plane);
}

int draw_mode_of(int slot, int first_person_slot)
{
    if (slot != first_person_slot)
        return 0;
    return hide_rider_choice.current == 1 ? 1 : 2;
}

// Super-debug: every racing line as a strip fading with distance.
void draw_racing_lines(const float camera[3])
{
    if (!track.racing_line_table)
        return;
    glBindTexture(GL_TEXTURE_2D, blank_texture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    int sections = track.first_lap_sections;
    for (int s = 0; s < sections; ++s)
        for (int l = 0; l < lines_per_section; ++l) {
            const racing_line& line = track.racing_line_table[s * lines_per_section + l];
            if (line.point_count < 2)
                continue;
            tqglBegin(GL_LINE_STRIP);
            imm_in_primitive = 1;
            for (int i = 0; i < line.point_count; ++i) {
                const line_point& p = line.points[i];
                float dx = p.x - camera[0], dy = p.y - camera[1], dz = p.z - camera[2];
                float a = 1.0f - 0.001f * (dx * dx + dy * dy + dz * dz);
                imm_color[0] = imm_color[1] = imm_color[2] = 1.0f;
                imm_color[3] = a < 0.0625f ? 0.0625f : (a > 1.0f ? 1.0f : a);
                tqglVertex3f(p.x, p.y, p.z);
            }
            imm_in_primitive = 0;
            tqglEnd();
        }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

} // namespace

float ghost_fade_of(float distance, float fade_distance)
{
    float half = fade_distance * 0.5f;
    float fade = (distance - half) / (fade_distance - half);
    // A fade distance of 0 gives infinity or NaN: the ghost is drawn opaque.
    if (std::isnan(fade))
        return 1.0f;
    return fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
}

void draw_statue(statue* s, const float camera[3], int pass)
{
    float dx = camera[0] - s->position[0], dy = camera[1] - s->position[1], dz = camera[2] - s->position[2];
    float d2 = dx * dx + dy * dy + dz * dz;
    float md = float(model_detail_slider.value);
    if (md <= 10.0f) {
        float r = 20.0f * md * md;
        if (d2 > r * r)
            return;
    }
    tqglPushMatrix();
    tqglTranslatef(s->position[0], s->position[1], s->position[2]);
    float f = s->face_radius;
    float scale = settings.lod_scale, bias = settings.lod_bias;
    if (f != 0.0f && d2 * scale * scale > (f - bias) * (f - bias)) {
        float l = std::sqrt(dx * dx + dz * dz);
        if (l > 0.0f) {
            float* m = s->orientation;
            m[0] = dz / l, m[1] = 0.0f, m[2] = dx / l;
            m[3] = 0.0f, m[4] = 1.0f, m[5] = 0.0f;
            m[6] = -dx / l, m[7] = 0.0f, m[8] = dz / l;
        }
    }
    const float* m = s->orientation;
    // Row-major model-to-world frame as a column-major GL matrix.
    float gl[16] = {m[0], m[3], m[6], 0, m[1], m[4], m[7], 0, m[2], m[5], m[8], 0, 0, 0, 0, 1};
    tqglMultMatrixf(gl);
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
    if (pass == 0)
        draw_model_opaque(s->model, s->position, s->bone_count, s->bone_centres, s->bone_rest, s->bone_rotations);
    else
        draw_model_alpha(s->model, s->position, s->bone_count, s->bone_centres, s->bone_rest, s->bone_rotations);
    tqglPopMatrix();
}

void draw_statues(const float camera[3])
{
    tqglUseShader(shader_norm_spec_lit);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    int last[3] = {-1, -1, -1};
    auto bind = [&](int unit, int texture) {
        if (last[unit] == texture)
            return false;
        tqglActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        last[unit] = texture;
        ++texture_bind_count;
        return true;
    };
    int n = track.statues.count;
    for (int i = 0; i < n; ++i) {
        statue* s = track_statue(i);
        if (!s->model || !s->texture)
            continue;
        bind(0, s->texture);
        bind(1, s->normal_texture ? s->normal_texture : int(flat_normal_texture));
        if (bind(2, s->specular_texture ? s->specular_texture : int(blank_texture)))
            specular_map_bound = s->specular_texture != 0;
        tqglActiveTexture(GL_TEXTURE0);
        draw_statue(s, camera, 0);
    }
    tqglActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, 0);
    tqglActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    texture_bind_count += 2;
    tqglActiveTexture(GL_TEXTURE0);
    specular_map_bound = 0;

    tqglUseShader(shader_norm_env);
    glBlendFunc(GL_ONE, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, GLuint(track_sky.sky_textures[5]));
    tqglActiveTexture(GL_TEXTURE1);
    int last_normal = -1;
    for (int i = 0; i < n; ++i) {
        statue* s = track_statue(i);
        if (!s->model || !s->texture || !model_has_alpha(s->model))
            continue;
        int normal = s->normal_texture ? s->normal_texture : int(flat_normal_texture);
        if (normal != last_normal) {
            glBindTexture(GL_TEXTURE_2D, GLuint(normal));
            last_normal = normal;
            ++texture_bind_count;
        }
        draw_statue(s, camera, 1);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    ++texture_bind_count;
    tqglActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void render_frame(const float position[3], const float m[9], float fov, int first_person_slot)
{
    // 1. The statistics of this frame.
    billboards_drawn = 0;
    render_triangle_count = 0;
    render_vertex_count = 0;
    texture_bind_count = 0;
    shader_programs.shader_switch_count = 0;
    if (race_terrain.heights)
        race_terrain.ground_polygons = 0;

    if (track.first_lap_length + track.normal_lap_length != 0)
        update_flaggers();
    update_animated_textures(current_tic);

    for (int i = 0; i < 3; ++i)
        view_camera.position[i] = position[i];
    for (int i = 0; i < 9; ++i)
        view_camera.rotation[i] = m[i];
    // The models' lights follow the track's lighting, which the editor and
    // scripts may change between frames.
    for (int i = 0; i < 3; ++i) {
        model_draw_scene.camera_position[i] = position[i];
        model_draw_scene.sun_colour[i] = track_light.sun_colour[i];
        model_draw_scene.ambient[i] = track_light.ambient[i];
        model_draw_scene.global_ambient[i] = track_light.global_ambient[i];
    }
    terrain* ground = race_terrain.heights ? &race_terrain : nullptr;
    if (ground) {
        ground->terrain_view[0] = position[0], ground->terrain_view[1] = position[1];
        ground->terrain_view[2] = position[2];
        ground->terrain_view[3] = -m[2], ground->terrain_view[4] = -m[5], ground->terrain_view[5] = -m[8];
    }
    call_frame_handler();
    probe("js");
    if (ground) {
        tqglMatrixMode(GL_MODELVIEW);
        tqglLoadIdentity();
        draw_terrain(ground);
    }
    probe("rendertex");

    set_projection(game.window_width, game.window_height, fov);
    // The rider drawers leave out parts wholly outside this view; the
    // frame's end turns that off again for whatever is drawn after it.
    model_draw_scene.culls = 1;
    std::memcpy(model_draw_scene.view_rotation, m, sizeof model_draw_scene.view_rotation);
    model_draw_scene.half_width = view_half_width;
    model_draw_scene.half_height = view_half_height;
    model_draw_scene.far_plane = track_light.far_plane;
    tqglLoadIdentity();
    // The transpose of the rotation: world axes into the camera's.
    float rotation[16] = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, 0, 0, 0, 1};
    tqglMultMatrixf(rotation);
    tqglEnvMatrix(m);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    tqglUseShader(shader_unlit);
    // The colour is cleared too: in the fugly mode, which draws no sky,
    // the last frame or a menu closed since must not show through.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (track_sky.fog_density > 0.0f) {
        tqglUseShader(shader_unlit);
        tqglFogDensity(track_sky.fog_density);
    }
    tqglTranslatef(-position[0], -position[1], -position[2]);

    const float* s = track_light.sun_vector;
    float lx = m[0] * s[0] + m[3] * s[1] + m[6] * s[2];
    float ly = m[1] * s[0] + m[4] * s[1] + m[7] * s[2];
    float lz = m[2] * s[0] + m[5] * s[1] + m[8] * s[2];
    tqglUseShader(shader_norm_spec_lit);
    tqglLightPosition(lx, ly, lz);
    tqglUseShader(shader_terrain);
    tqglLightPosition(lx, ly, lz);
    tqglUseShader(shader_unlit);

    // The ground's patches are not drawn far to near, so the ground needs a
    // real depth test: with an always-passing test a far hill drawn after
    // a nearer ridge would paint over it.
    glDepthFunc(GL_LEQUAL);
    if (ground) {
        draw_terrain_near(ground);
        draw_terrain_skirt(ground, track_light.far_plane);
    }
    if (!run_options.fugly)
        draw_sky(rotation);
    probe("drawterrain");

    // Rider pass: fully visible riders now, faded ghosts after the
    // billboards so they blend over them.
    float ghost_fade[rider_slot_count];
    bool in_view[rider_slot_count] = {};
    int local_human = -1;
    for (int k = 0; k < rider_slot_count && local_human < 0; ++k)
        if (slot_status[k] == slot_local_human && rider_slots[k])
            local_human = k;
    float fade_distance = float(ghost_fade_distance_slider.value);
    for (int k = 0; k < rider_slot_count; ++k) {
        ghost_fade[k] = 1.0f;
        rider* r = rider_slots[k];
        if (!r)
            continue;
        const bool seen = in_view[k] = rider_in_view(r, position, m);
        int mode = draw_mode_of(k, first_person_slot);
        if (local_human >= 0 && !race_online() && slot_status[k] == slot_from_history) {
            ghost_fade[k] = ghost_fade_of(body_distance(rider_slots[local_human], r), fade_distance);
            if (ghost_fade[k] == 1.0f && seen)
                frame_draw_rider(r, mode, position);
        } else if (rider_hidden(k)) {
            ghost_fade[k] = 0.0f;
        } else if (seen) {
            frame_draw_rider(r, mode, position);
        }
    }
    probe("drawbikes");

    draw_statues(position);
    probe("drawstatues");

    draw_billboards(position, m);
    probe("drawbillboards");

    // The ghost pass sets its own blending: the billboard pass, which leaves
    // it on, returns early when the camera looks straight up or down. A fade
    // of 0 is invisible, so it is not drawn at all (and writes no depth).
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int k = 0; k < rider_slot_count; ++k) {
        rider* r = rider_slots[k];
        if (!r || !in_view[k] || !(ghost_fade[k] < 1.0f) || !(ghost_fade[k] > 0.0f))
            continue;
        ghost_alpha = ghost_fade[k];
        frame_draw_rider(r, draw_mode_of(k, first_person_slot), position);
        ghost_alpha = 1.0f;
    }
    probe("drawghosts");

    tqglUseShader(shader_unlit);
    if (settings.debug_level >= 2)
        draw_racing_lines(position);
    if (track_sky.fog_density > 0.0f) {
        tqglUseShader(shader_unlit);
        tqglFogDensity(0.0f);
    }
    if (position_log.count > 0)
        draw_position_log_labels(position, m);

    tqglMatrixMode(GL_MODELVIEW);
    tqglLoadIdentity();
    glDepthFunc(GL_ALWAYS);
    if (track_sky.lens_flares.count > 0 && lens_flare_choice.current != 0)
        draw_lens_flares(position, m);

    model_draw_scene.culls = 0;
    last_frame_stats.ground_polygons = ground ? ground->ground_polygons : 0;
    last_frame_stats.triangles = render_triangle_count;
    last_frame_stats.vertices = render_vertex_count;
    last_frame_stats.texture_binds = texture_bind_count;
    last_frame_stats.shader_switches = shader_programs.shader_switch_count;
    last_frame_stats.billboards_drawn = billboards_drawn;
}
