// The HUD's track map: the track's "map.png" in the top right corner, a dot
// per shown rider (the leader's green, drawn last so it stays on top) and
// the watched rider's arrow.
#include "view/hud.h"

#include "core/gl.h"
#include "game/game.h"
#include "game/projection.h"
#include "race/session_utils.h"
#include "race/track_load.h"
#include "riders/lap_timing.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "terrain/terrain.h"
#include "terrain/track.h"

#include <ode/ode.h>

#include <cmath>

namespace {

constexpr float kMapScale = 0.46680502547313985f; // two gauge units, of the half height

void set_colour(float r, float g, float b, float a)
{
    imm_color[0] = r;
    imm_color[1] = g;
    imm_color[2] = b;
    imm_color[3] = a;
}

// A square of half size s at map position (x, z), inside an open quads
// primitive.
void dot(float x, float z, float s)
{
    tqglVertex3f(x - s, 0.0f, z - s);
    tqglVertex3f(x - s, 0.0f, z + s);
    tqglVertex3f(x + s, 0.0f, z + s);
    tqglVertex3f(x + s, 0.0f, z - s);
}

bool map_position(const rider* r, float extent, float* x, float* z)
{
    dBodyID body = rider_get_frame_body(r);
    if (!body)
        return false;
    const dReal* p = dBodyGetPosition(body);
    *x = float(p[0]) / extent;
    *z = float(p[2]) / extent;
    return true;
}

void triangle(float x0, float z0, float x1, float z1, float x2, float z2)
{
    tqglVertex3f(x0, 0.0f, z0);
    tqglVertex3f(x1, 0.0f, z1);
    tqglVertex3f(x2, 0.0f, z2);
}

} // namespace

void draw_track_map(int watched_slot)
{
    const int map = track_state.track_map_texture;
    const terrain* ground = track.ground;
    if (map == 0 || !ground || !(ground->extent > 0.0f))
        return;
    const float scale = game.map_scale > 0.0f ? game.map_scale : 1.0f;
    const float extent = ground->extent;
    const float g = view_half_width, h = view_half_height;

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    tqglPushMatrix();
    tqglLoadIdentity();
    tqglTranslatef(g, h, -1.0f);
    const float s = scale * kMapScale * h;
    tqglScalef(s, s, s);
    tqglTranslatef(-1.0f, 0.0f, 0.0f);
    // World x runs right and world z down the screen; the map is one unit.
    tqglRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glBindTexture(GL_TEXTURE_2D, GLuint(map));
    set_colour(1.0f, 1.0f, 1.0f, 1.0f);
    tqglBegin(GL_QUADS);
    imm_in_primitive = 1;
    imm_texcoord[0] = 0.0f, imm_texcoord[1] = 0.0f;
    tqglVertex3f(0.0f, 0.0f, 0.0f);
    imm_texcoord[1] = 1.0f;
    tqglVertex3f(0.0f, 0.0f, 1.0f);
    imm_texcoord[0] = 1.0f;
    tqglVertex3f(1.0f, 0.0f, 1.0f);
    imm_texcoord[1] = 0.0f;
    tqglVertex3f(1.0f, 0.0f, 0.0f);
    imm_in_primitive = 0;
    tqglEnd();
    imm_texcoord[0] = 0.0f;
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, blank_texture);

    // Black outlines for every shown rider, then the running order's dots
    // from last to first so that the leader ends on top.
    tqglBegin(GL_QUADS);
    imm_in_primitive = 1;
    float x, z;
    set_colour(0.0f, 0.0f, 0.0f, 1.0f);
    for (int k = 0; k < rider_slot_count; ++k)
        if (rider_slots[k] && !rider_hidden(k) && map_position(rider_slots[k], extent, &x, &z))
            dot(x, z, (1.0f / 64.0f) / scale);
    for (int i = running_count - 1; i >= 0; --i) {
        int slot = running_order[i].slot;
        if (slot < 0 || slot >= rider_slot_count || !rider_slots[slot] || rider_hidden(slot))
            continue;
        rider* r = rider_slots[slot];
        if (!map_position(r, extent, &x, &z))
            continue;
        if (rider_is_finished(r))
            set_colour(0.25f, 0.25f, 0.25f, 1.0f);
        else if (i == 0)
            set_colour(0.0f, 1.0f, 0.0f, 1.0f);
        else
            set_colour(1.0f, 1.0f, 1.0f, 1.0f);
        dot(x, z, (1.0f / 128.0f) / scale);
    }
    imm_in_primitive = 0;
    tqglEnd();

    const rider* watched =
        watched_slot >= 0 && watched_slot < rider_slot_count ? rider_slots[watched_slot] : nullptr;
    if (watched && map_position(watched, extent, &x, &z)) {
        tqglTranslatef(x, 0.0f, z);
        // Local +z along the horizontal part of the frame's third axis. A
        // bike standing on end has none: the arrow keeps the map's own
        // heading instead of turning by an undefined angle.
        const dReal* R = dBodyGetRotation(rider_get_frame_body(watched));
        float ax = float(R[2]), az = float(R[10]);
        float length = std::sqrt(ax * ax + az * az);
        if (length > 1e-6f && std::isfinite(length))
            tqglRotatef(std::atan2(ax / length, az / length) * 57.29577951308232f, 0.0f, 1.0f, 0.0f);
        const float A = (3.0f / 128.0f) / scale, B = (3.0f / 256.0f) / scale, C = (9.0f / 256.0f) / scale;
        tqglBegin(GL_TRIANGLES);
        imm_in_primitive = 1;
        set_colour(0.0f, 0.0f, 0.0f, 1.0f);
        triangle(0.0f, -C, -C, C, C, C);
        triangle(0.0f, -C, -(A / 2) - B, 2 * A + B, A / 2 + B, 2 * A + B);
        set_colour(1.0f, 0.0f, 0.0f, 1.0f);
        triangle(0.0f, -A, -A, A, A, A);
        triangle(0.0f, -A, -A / 2, 2 * A, A / 2, 2 * A);
        imm_in_primitive = 0;
        tqglEnd();
    }
    set_colour(1.0f, 1.0f, 1.0f, 1.0f);
    tqglPopMatrix();
}
