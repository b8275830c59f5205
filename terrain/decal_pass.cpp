// The decal pass of the ground texture passes: the decals under the rendered
// square painted over the target, alpha-blended, in ascending order so that
// later decals cover earlier ones. Consecutive decals with the same texture
// share one primitive and one bind.
#include "terrain/decals.h"
#include "terrain/ground.h"

#include "core/gl.h"

namespace {

// On the driver that needs it, no quad of a decal spans more than this many
// feet: larger decals are cut into pieces.
constexpr float workaround_piece_feet = 256.0f;
constexpr int workaround_max_pieces = 64;

struct vec2 {
    float x, y;
};

vec2 operator+(vec2 a, vec2 b)
{
    return {a.x + b.x, a.y + b.y};
}
vec2 operator-(vec2 a, vec2 b)
{
    return {a.x - b.x, a.y - b.y};
}
vec2 operator*(vec2 a, float s)
{
    return {a.x * s, a.y * s};
}

void corner(vec2 p, float s, float tc)
{
    imm_texcoord[0] = s;
    imm_texcoord[1] = tc;
    imm_texcoord[2] = 0.0f;
    imm_texcoord[3] = 1.0f;
    tqglVertex2f_back(p.x, p.y);
}

int texture_of(const decal* d, int kind)
{
    if (kind == 1)
        return d->normal_texture;
    if (kind == 2)
        return d->specular_texture;
    return d->colour_texture;
}

} // namespace

void terrain_decal_pass(terrain* t, int x, int z, int count, int kind)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    float X0 = 2.0f * (float)x * t->spacing, X1 = 2.0f * (float)(x + count) * t->spacing;
    float Z0 = 2.0f * (float)z * t->spacing, Z1 = 2.0f * (float)(z + count) * t->spacing;
    const dyn_array* list = decal_clip_to_ground(t, X0, Z0, X1, Z1);
    if (!list || list->count == 0)
        return;
    t->texture_quads += list->count;
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
    float k = 2.0f / (X1 - X0); // clip units per foot

    const int* indices = static_cast<const int*>(list->data);
    int last_texture = 0;
    bool open = false;
    for (int n = 0; n < list->count; ++n) {
        if (indices[n] < 0 || indices[n] >= decal_count(t))
            continue; // an edit that has not renumbered yet
        const decal* d = decal_at(t, indices[n]);
        int texture = texture_of(d, kind);
        if (!texture)
            continue;
        if (texture != last_texture) {
            if (open) {
                imm_in_primitive = 0;
                tqglEnd();
                open = false;
            }
            glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
            last_texture = texture;
        }
        if (!open) {
            tqglBegin(GL_QUADS);
            imm_in_primitive = 1;
            open = true;
        }
        float sn = d->sin_angle, cs = d->cos_angle;
        vec2 c = {(d->x - X0) * k - 1.0f, (d->z - Z0) * k - 1.0f};
        vec2 S = vec2{sn, cs} * (d->size / 2 * k);
        vec2 L = vec2{cs, -sn} * (d->size * d->aspect / 2 * k);

        if (ground_driver_workaround != 1 || !(d->size > workaround_piece_feet)) {
            corner(c - L - S, 0, 0);
            corner(c + L - S, 1, 0);
            corner(c + L + S, 1, 1);
            corner(c - L + S, 0, 1);
            continue;
        }
        int pieces = 2;
        float e = 0.5f;
        while (d->size * e > workaround_piece_feet && pieces < workaround_max_pieces) {
            e *= 0.5f;
            pieces *= 2;
        }
        vec2 origin = c - L - S;
        auto at = [&](int a, int b) { return origin + L * (2.0f * (float)a * e) + S * (2.0f * (float)b * e); };
        for (int j = 0; j < pieces; ++j)
            for (int i = 0; i < pieces; ++i) {
                corner(at(j, i), (float)j * e, (float)i * e);
                corner(at(j + 1, i), (float)(j + 1) * e, (float)i * e);
                corner(at(j + 1, i + 1), (float)(j + 1) * e, (float)(i + 1) * e);
                corner(at(j, i + 1), (float)j * e, (float)(i + 1) * e);
            }
    }
    if (open) {
        imm_in_primitive = 0;
        tqglEnd();
    }
}
