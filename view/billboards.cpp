// Depth-sorted billboards and the position-log labels.
#include "view/billboards.h"

#include "core/fonts.h"
#include "core/gl.h"
#include "game/game.h"
#include "race/track_load.h"
#include "terrain/track.h"
#include "view/frame.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Sorts sprites and text labels by depth along the camera's view axis and draws them from far to
// near. Both draw functions put the indices of the items in front of the camera in the first half
// of an index array, sort them with the second half as scratch, and walk the result to its closing
// -1. Depth keys are stored in the items before sorting, because the sort passes read them through
// the indices. Billboards get a further step that brings equal textures together to save binds.
dyn_array position_log = {nullptr, 0, 0, sizeof(log_point)};
dyn_array position_log_sort = {nullptr, 0, 0, sizeof(int)};

namespace {

// Keys are compared as unsigned 32-bit values.
template <typename KeyOf>
void radix_pass(int* destination, const int* source, int n, int shift, KeyOf key_of)
{
    int counts[256] = {};
    for (int i = 0; i < n; ++i)
        ++counts[(uint32_t(key_of(source[i])) >> shift) & 255u];
    int total = 0;
    // Turns the counts into start offsets: 2, 0, 3 becomes 0, 2, 2. The forward scan below keeps
    // items with equal bytes in source order, which the later passes rely on.
    for (int& c : counts) {
        int here = c;
        c = total;
        total += here;
    }
    for (int i = 0; i < n; ++i)
        destination[counts[(uint32_t(key_of(source[i])) >> shift) & 255u]++] = source[i];
}

// Sorts by the lowest byte first. The even number of passes brings the result back into a, so a
// needs room for 2 * n ints. It needs one int even when n is 0, for the terminator.
template <typename Pass>
void radix_sort(int* a, int n, Pass pass)
{
    int* b = a + n;
    pass(b, a, n, 0);
    pass(a, b, n, 8);
    pass(b, a, n, 16);
    pass(a, b, n, 24);
    a[n] = -1;
}

// Keys step by 1/1024 unit. The offset of 2^24 keeps dots from -16384 up non-negative, so signed
// comparisons agree with the unsigned sort: -1.5 gives 16777216 - 1536 = 16775680.
int key_of_dot(double dot)
{
    return int(int64_t(std::floor(dot * 1024.0 + 16777216.0)));
}

// The roost pool's billboards: their base is the particle's centre, so
// their key is taken half a width nearer.
bool in_roost_pool(int i)
{
    int first = track_state.loaded ? track_state.roost_billboard_first : -1;
    return first >= 0 && i >= first && i < first + kRoostBillboards;
}

struct segment {
    double lx, lz, rx, rz;
};

// Base line of a billboard seen from above, relative to the camera. (a, bz) must be the camera's
// unit right direction on the ground.
segment camera_segment(const billboard* b, double a, double bz, const float camera[3])
{
    double hw = double(b->size) * double(b->aspect) * 0.5;
    double x = double(b->position[0]) - camera[0], z = double(b->position[2]) - camera[2];
    return {x - a * hw, z - bz * hw, x + a * hw, z + bz * hw};
}

double cross(double ux, double uz, double vx, double vz)
{
    return ux * vz - uz * vx;
}

// True when the two segments cover a common horizontal angle from the camera; heights are ignored.
// Looking along -z at distance 10, spans -1..1 and 0..2 give -10 and -30, so they overlap. Spans
// that only touch give 0 and do not.
bool overlaps(const segment& k, const segment& c)
{
    return cross(k.rx, k.rz, c.lx, c.lz) < 0.0 && cross(c.rx, c.rz, k.lx, k.lz) < 0.0;
}

int* sort_buffer()
{
    return static_cast<int*>(track.billboard_sort_indices.data);
}

} // namespace

int billboard_depth_key(const float p[3], const float c[3])
{
    float dot = p[0] * c[0] + p[1] * c[1] + p[2] * c[2];
    return key_of_dot(dot);
}

void radix_pass_billboards(int* destination, const int* source, int n, int shift)
{
    radix_pass(destination, source, n, shift, [](int i) { return track_billboard(i)->depth_key; });
}

void radix_pass_log_points(int* destination, const int* source, int n, int shift)
{
    radix_pass(destination, source, n, shift, [](int i) {
        return static_cast<log_point*>(dyn_array_at(&position_log, i))->depth_key;
    });
}

// Holds the order of the last draw_billboards call that got as far as sorting, texture grouping
// included, ending with -1.
const int* billboard_draw_order()
{
    return sort_buffer();
}

int add_position_log_point(const float p[3], const char* label)
{
    log_point point = {};
    point.x = p[0], point.y = p[1], point.z = p[2];
    snprintf(point.label, sizeof point.label, "%s", label ? label : "");
    // The sort slots are added before the point, so a failure here never leaves a point without
    // its two ints.
    if (!dyn_array_append(&position_log_sort, nullptr) || !dyn_array_append(&position_log_sort, nullptr))
        return 0;
    return dyn_array_append(&position_log, &point);
}

void clear_position_log()
{
    dyn_array_free(&position_log);
    dyn_array_free(&position_log_sort);
    position_log.element_size = sizeof(log_point);
    position_log_sort.element_size = sizeof(int);
}

void draw_billboards(const float camera[3], const float m[9])
{
    int total = track.billboards.count;
    int* list = sort_buffer();
    if (total < 1 || !list || track.billboard_sort_indices.count < 2 * total)
        return;
    // The camera's backward axis: a larger dot is nearer the viewer, and keys below the camera's
    // own lie in front of it.
    const float c[3] = {m[2], m[5], m[8]};
    int camera_key = billboard_depth_key(camera, c);
    int n = 0;
    for (int i = 0; i < total; ++i) {
        billboard* b = track_billboard(i);
        if (!b->texture || !b->tint[3])
            continue;
        float dot = b->position[0] * c[0] + b->position[1] * c[1] + b->position[2] * c[2];
        // Raising the dot makes these sprites draw later, over others at a similar depth.
        if (in_roost_pool(i))
            dot += b->size * b->aspect;
        b->depth_key = key_of_dot(dot);
        if (b->depth_key < camera_key)
            list[n++] = i;
    }
    radix_sort(list, n, radix_pass_billboards);

    // Looking straight up or down leaves no horizontal direction to turn the sprites to, and the
    // division below would be by zero.
    double h2 = double(m[2]) * m[2] + double(m[8]) * m[8];
    if (h2 == 0.0)
        return;
    double h = std::sqrt(h2);
    double a = m[8] / h, bz = -m[2] / h;

    int lookahead = game.billboard_optimize_lookahead;
    // Textures A B C A with a lookahead of 4 become A A B C, one bind fewer. The moved sprite then
    // serves as the next starting point and can pull in another.
    if (lookahead > 1) {
        for (int i = 0; list[i] != -1; ++i) {
            int texture = track_billboard(list[i])->texture;
            int j = 1;
            for (; j < lookahead && list[i + j] != -1; ++j)
                if (track_billboard(list[i + j])->texture == texture)
                    break;
            if (j >= lookahead || list[i + j] == -1 || j == 1)
                continue;
            segment moving = camera_segment(track_billboard(list[i + j]), a, bz, camera);
            bool blocked = false;
            // Moving a sprite forward draws it before the ones it passes, which would blend
            // wrongly wherever they overlap on screen.
            for (int k = 1; k < j && !blocked; ++k)
                blocked = overlaps(camera_segment(track_billboard(list[i + k]), a, bz, camera), moving);
            if (blocked)
                continue;
            int moved = list[i + j];
            memmove(&list[i + 2], &list[i + 1], size_t(j - 1) * sizeof(int));
            list[i + 1] = moved;
        }
    }

    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Sprites must not write depth, or their transparent parts would hide what is drawn later.
    glDepthMask(GL_FALSE);
    tqglUseShader(shader_unlit);
    int bound = -1, drawn = 0;
    bool open = false;
    for (int i = 0; list[i] != -1; ++i) {
        const billboard* b = track_billboard(list[i]);
        if (b->texture != bound) {
            // A texture cannot be bound inside an open primitive, so the running batch ends first.
            if (open) {
                imm_in_primitive = 0;
                tqglEnd();
            }
            glBindTexture(GL_TEXTURE_2D, GLuint(b->texture));
            bound = b->texture;
            ++texture_bind_count;
            tqglBegin(GL_QUADS);
            imm_in_primitive = 1;
            open = true;
        }
        for (int k = 0; k < 4; ++k)
            imm_color[k] = b->tint[k] / 255.0f;
        float hw = float(double(b->size) * double(b->aspect) * 0.5);
        float dx = float(a) * hw, dz = float(bz) * hw;
        float x = b->position[0], y = b->position[1], z = b->position[2];
        // Texture coordinates persist between vertices, so each step sets only what changes. The
        // quad stands upright on the billboard's position.
        imm_texcoord[0] = 0.0f, imm_texcoord[1] = 1.0f;
        tqglVertex3f(x - dx, y, z - dz);
        imm_texcoord[0] = 1.0f;
        tqglVertex3f(x + dx, y, z + dz);
        imm_texcoord[1] = 0.0f;
        tqglVertex3f(x + dx, y + b->size, z + dz);
        imm_texcoord[0] = 0.0f;
        tqglVertex3f(x - dx, y + b->size, z - dz);
        ++drawn;
    }
    billboards_drawn = drawn;
    if (open) {
        imm_in_primitive = 0;
        tqglEnd();
    }
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

void draw_position_log_labels(const float camera[3], const float m[9])
{
    int total = position_log.count;
    int* list = static_cast<int*>(position_log_sort.data);
    if (total < 1 || !list || position_log_sort.count < 2 * total)
        return;
    const float c[3] = {m[2], m[5], m[8]};
    double camera_dot = double(camera[0]) * c[0] + double(camera[1]) * c[1] + double(camera[2]) * c[2];
    // Skips points behind the camera or less than two units in front of it.
    int limit = key_of_dot(float(camera_dot) - 2.0f);
    int n = 0;
    for (int i = 0; i < total; ++i) {
        log_point* p = static_cast<log_point*>(dyn_array_at(&position_log, i));
        float at[3] = {p->x, p->y, p->z};
        p->depth_key = billboard_depth_key(at, c);
        if (p->depth_key < limit)
            list[n++] = i;
    }
    radix_sort(list, n, radix_pass_log_points);
    tqglUseShader(shader_unlit);
    for (int i = 0; list[i] != -1; ++i) {
        const log_point* p = static_cast<log_point*>(dyn_array_at(&position_log, list[i]));
        glDisable(GL_DEPTH_TEST);
        tqglPushMatrix();
        tqglTranslatef(p->x, p->y, p->z);
        // Column-major turn about the vertical axis only, so labels face the camera's heading but
        // stay upright.
        float turn[16] = {m[8], 0, -m[2], 0, 0, 1, 0, 0, m[2], 0, m[8], 0, 0, 0, 0, 1};
        tqglMultMatrixf(turn);
        tqglScalef(0.5f, 0.5f, 0.5f);
        glBindTexture(GL_TEXTURE_2D, blank_texture);
        glDisable(GL_BLEND);
        float w = text_width(p->label);
        float lines = 1.0f;
        for (const char* s = p->label; *s; ++s)
            lines += *s == '\n';
        // A balloon whose tip at (0, 0) marks the logged point. With two lines the box spans y 1
        // to 3 and the fan's centre is at y 2.
        const float fan[9][2] = {{0, lines / 2 + 1}, {-w / 2, lines + 1}, {-w / 2, 1}, {-1, 1}, {0, 0},
                                 {1, 1},             {w / 2, 1},          {w / 2, lines + 1}, {-w / 2, lines + 1}};
        imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
        tqglBegin(GL_TRIANGLE_FAN);
        imm_in_primitive = 1;
        for (const auto& v : fan)
            tqglVertex2f(v[0], v[1]);
        imm_in_primitive = 0;
        tqglEnd();
        // One unit below the box's top edge.
        tqglTranslatef(0.0f, lines, 0.0f);
        draw_text_centered(0.0f, 0.0f, 0.0f, 1.0f, -w, w, p->label);
        tqglPopMatrix();
    }
}
