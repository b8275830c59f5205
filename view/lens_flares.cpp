// Lens flare visibility (view tests, pixel read-back) and drawing.
#include "view/lens_flares.h"

#include "core/gl.h"
#include "game/game.h"
#include "game/projection.h"
#include "terrain/lighting.h"

#include <cmath>

namespace {

// Decides for each lens flare of the track whether its source can be seen, then draws the visible
// ones as additive quads. flare_edge_visibility projects the source and gives a fade near the
// view's edges; draw_lens_flares then reads the framebuffer at that pixel and compares its depth
// with flare_required_depth. The result is kept in the flare's visibility and screen position,
// which the drawing pass uses. The scene must already be in the framebuffer when this runs.
float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Rises from 0 at either edge to 1 at distance e inside it. With half = 1 and e = 1/32, s =
// 0.984375 is half a margin from the edge and gives 0.5.
float edge_fade(float s, float half, float e)
{
    if (s < e - half)
        return clamp01((half + s) / e);
    if (s > half - e)
        return clamp01((half - s) / e);
    return 1.0f;
}

float view_depth(const lens_flare* f, const float camera[3], const float m[9])
{
    // Kind 0 holds a world position and is taken relative to the camera; other kinds are used as
    // they stand, so moving the camera does not shift them.
    float p[3] = {f->position[0], f->position[1], f->position[2]};
    if (f->kind == 0)
        for (int i = 0; i < 3; ++i)
            p[i] -= camera[i];
    return p[0] * m[2] + p[1] * m[5] + p[2] * m[8];
}

} // namespace

float flare_edge_visibility(lens_flare* f, const float camera[3], const float m[9], float g, float h, int width,
                            int height, int* px, int* py)
{
    // Cleared first, so a flare that fails a later test is skipped by the drawing pass.
    f->visibility = 0.0f;
    float p[3] = {f->position[0], f->position[1], f->position[2]};
    if (f->kind == 0)
        for (int i = 0; i < 3; ++i)
            p[i] -= camera[i];
    float xv = p[0] * m[0] + p[1] * m[3] + p[2] * m[6];
    float yv = p[0] * m[1] + p[1] * m[4] + p[2] * m[7];
    float zv = p[0] * m[2] + p[1] * m[5] + p[2] * m[8];
    // Points in front have negative zv, and these are the four side planes of the view. The
    // negated comparisons also reject NaN.
    if (!(xv - g * zv >= 0.0f) || !(xv + g * zv <= 0.0f) || !(yv - h * zv >= 0.0f) || !(yv + h * zv <= 0.0f))
        return 0.0f;
    // A source at the eye passes the tests above with zv = 0 and has no
    // place on the screen.
    if (!(zv < 0.0f))
        return 0.0f;
    float sx = xv * (-1.0f / zv), sy = yv * (-1.0f / zv);
    f->screen_x = sx, f->screen_y = sy;
    // A source exactly on the right or top edge clamps to 1 and gives x = width or y = height,
    // which the next test rejects before the pixel is read.
    int x = int(clamp01((sx + g) * 0.5f / g) * float(width));
    int y = int(clamp01((sy + h) * 0.5f / h) * float(height));
    if (x < 0 || x >= width || y < 0 || y >= height)
        return 0.0f;
    *px = x, *py = y;
    float e = (g < h ? g : h) / 32.0f;
    float fx = edge_fade(sx, g, e), fy = edge_fade(sy, h, e);
    // The smaller fade wins, so a corner is not dimmed twice.
    return fx < fy ? fx : fy;
}

float flare_linear_depth(float d, float n, float f)
{
    // Turns window depth into distance as a share of the clip range: d = 0 gives 0 and d = 1 gives
    // 1. With planes 1 and 101, d = 0.5 gives only about 0.0098.
    return (-(f * n) / (d * (f - n) - f) - n) / (f - n);
}

float flare_required_depth(int kind, float zv)
{
    if (kind != 0)
        return 0.4f;
    return clamp01((-0.25f - zv) * 0.00020001f);
}

void draw_lens_flares(const float camera[3], const float m[9])
{
    const int count = track_sky.lens_flares.count;
    const int width = game.window_width, height = game.window_height;
    const float g = view_half_width, h = view_half_height;
    // The track's own clip planes, the ones the frame was projected with.
    const float n = track_light.near_plane, f = track_light.far_plane;
    // All sources are tested before anything is drawn; otherwise one flare's added light could
    // brighten the pixel tested for another.
    for (int i = 0; i < count; ++i) {
        lens_flare* flare = track_flare(i);
        int px = 0, py = 0;
        float fade = flare_edge_visibility(flare, camera, m, g, h, width, height, &px, &py);
        if (!(fade > 0.0f))
            continue;
        uint8_t colour[4] = {0, 0, 0, 0};
        glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, colour);
        // All three channels must reach 224, so a darker surface in front hides the flare.
        if (colour[0] <= 223 || colour[1] <= 223 || colour[2] <= 223)
            continue;
        // OpenGL ES cannot read depth back: the bright-pixel test stands alone.
        if (!gl_info.is_es) {
            float d = 1.0f;
            glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
            float z = flare_linear_depth(d, n, f);
            // A pixel nearer than the source requires belongs to something in front of it.
            if (z < flare_required_depth(flare->kind, view_depth(flare, camera, m)))
                continue;
        }
        flare->visibility = fade;
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    tqglUseShader(shader_unlit);
    for (int i = 0; i < count; ++i) {
        const lens_flare* flare = track_flare(i);
        float v = flare->visibility;
        if (!(v > 0.0f))
            continue;
        for (int k = 0; k < flare->count && k < flare_element_count; ++k) {
            glBindTexture(GL_TEXTURE_2D, GLuint(flare->texture[k]));
            float a = flare->placement[k][0], b = flare->placement[k][1];
            // The offset is the source's screen position scaled by b plus its quarter turn scaled
            // by a. With a = 0, b = 1 sits on the source and b = -0.5 lies across the centre at
            // half the distance.
            float x = b * flare->screen_x + a * flare->screen_y;
            float y = b * flare->screen_y - a * flare->screen_x;
            float s = flare->size[k];
            // Alpha stays 1 and the blend adds, so the fade has to go into the colour.
            imm_color[0] = flare->colour[k][0] * v;
            imm_color[1] = flare->colour[k][1] * v;
            imm_color[2] = flare->colour[k][2] * v;
            imm_color[3] = 1.0f;
            tqglBegin(GL_QUADS);
            imm_in_primitive = 1;
            imm_texcoord[0] = 0.0f, imm_texcoord[1] = 1.0f;
            tqglVertex2f_back(x - s, y + s);
            imm_texcoord[1] = 0.0f;
            tqglVertex2f_back(x - s, y - s);
            imm_texcoord[0] = 1.0f;
            tqglVertex2f_back(x + s, y - s);
            imm_texcoord[1] = 1.0f;
            tqglVertex2f_back(x + s, y + s);
            imm_in_primitive = 0;
            tqglEnd();
        }
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}
