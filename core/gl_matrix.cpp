// The emulated matrix stacks. Products are single precision, column by
// column, so a matrix multiplied on acts on vertices before the top does, as
// with fixed-function OpenGL; the frustum and ortho matrices are worked out in
// double precision first.
#include "core/gl.h"

#include "platform/log.h"

#include <cmath>
#include <cstring>

// Ten matrix stacks share one record, and each operation rewrites the top of the current stack and
// sets that stack's dirty bit. Translations, scalings, rotations and projections build a
// column-major matrix and pass it through multiply_top, while loads and pops change the top
// directly. The marks gather until upload_matrices sends the tops to the current program, so a run
// of changes costs one upload per stack. reset_matrix_stacks has to run first: the static record
// starts as zeros, and a product with a zero top stays zero.
matrix_stack_record matrix_stacks;

// Indexed by stack number, so the order is fixed: texture unit 3 uses stack 5, whose entry is
// "u_texture3".
const char* const kMatrixUniformNames[kMatrixStackCount] = {
    "u_modelview", "u_projection", "u_texture0", "u_texture1", "u_texture2",
    "u_texture3",  "u_texture4",   "u_texture5", "u_texture6", "u_texture7",
};

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

float* current_top()
{
    return matrix_top(matrix_stacks.current_stack);
}

void mark_current_dirty()
{
    matrix_stacks.dirty_mask |= 1u << matrix_stacks.current_stack;
}

// top = top * m; m may not alias the top.
void multiply_top(const float* m)
{
    float* t = current_top();
    // Each column of the product reads all four columns of the old top, so the result is built
    // aside and copied back whole.
    float r[16];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            r[j * 4 + i] = t[i] * m[j * 4] + t[4 + i] * m[j * 4 + 1] + t[8 + i] * m[j * 4 + 2] + t[12 + i] * m[j * 4 + 3];
    memcpy(t, r, sizeof r);
    mark_current_dirty();
}

void multiply_top_double(const double* m)
{
    float f[16];
    for (int i = 0; i < 16; ++i)
        f[i] = float(m[i]);
    multiply_top(f);
}

// Logs a refused volume once per kind and context: drawing code may repeat it
// every frame.
void log_degenerate_once(bool* logged, const char* text)
{
    if (!*logged) {
        *logged = true;
        log_printf("%s", text);
    }
}

bool g_logged_frustum = false;
bool g_logged_ortho = false;

} // namespace

void reset_matrix_stacks()
{
    for (int s = 0; s < kMatrixStackCount; ++s) {
        // Only level 0 needs a value, because a push fills a higher level before it becomes the
        // top.
        memcpy(matrix_stacks.matrices[s][0], kIdentity, sizeof kIdentity);
        matrix_stacks.depth[s] = 0;
    }
    matrix_stacks.active_unit = 0;
    matrix_stacks.current_stack = 0;
    mark_all_matrices_dirty();
    g_logged_frustum = false;
    g_logged_ortho = false;
}

void tqglMatrixMode(GLenum mode)
{
    switch (mode) {
    case GL_MODELVIEW: matrix_stacks.current_stack = 0; break;
    case GL_PROJECTION: matrix_stacks.current_stack = 1; break;
    // The unit is resolved here: with unit 3 active, stack 5 becomes current.
    case GL_TEXTURE: matrix_stacks.current_stack = 2 + matrix_stacks.active_unit; break;
    default: break;
    }
}

void tqglActiveTexture(GLenum unit)
{
    glActiveTexture(unit);
    if (unit < GL_TEXTURE0 || unit >= GL_TEXTURE0 + kTextureUnitCount) {
        log_printf("Error: glActiveTexture out of range\n");
        return;
    }
    matrix_stacks.active_unit = int(unit - GL_TEXTURE0);
    // A current stack of 2 or more is what marks texture mode; model-view and projection stay
    // current across a unit change.
    if (matrix_stacks.current_stack >= 2)
        matrix_stacks.current_stack = 2 + matrix_stacks.active_unit;
}

void tqglPushMatrix()
{
    int s = matrix_stacks.current_stack;
    int d = matrix_stacks.depth[s];
    // Level 31 is the last; a copy to level 32 would land outside this stack.
    if (d == kMatrixStackDepth - 1) {
        log_printf("Error: tqglPushMatrix overflowed\n");
        return;
    }
    // No dirty mark is needed, since the new top equals the old one and an upload still owed reads
    // whichever top is current.
    memcpy(matrix_stacks.matrices[s][d + 1], matrix_stacks.matrices[s][d], sizeof(float) * 16);
    matrix_stacks.depth[s] = d + 1;
}

void tqglPopMatrix()
{
    int s = matrix_stacks.current_stack;
    if (matrix_stacks.depth[s] == 0) {
        log_printf("Error: tqglPopMatrix with empty stack\n");
        return;
    }
    --matrix_stacks.depth[s];
    mark_current_dirty();
}

void tqglLoadIdentity()
{
    memcpy(current_top(), kIdentity, sizeof kIdentity);
    mark_current_dirty();
}

void tqglLoadMatrixf(const float* m)
{
    memcpy(current_top(), m, sizeof(float) * 16);
    mark_current_dirty();
}

void tqglMultMatrixf(const float* m)
{
    float copy[16]; // the caller may pass the top itself
    memcpy(copy, m, sizeof copy);
    multiply_top(copy);
}

void tqglTranslatef(float x, float y, float z)
{
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    multiply_top(m);
}

void tqglScalef(float x, float y, float z)
{
    const float m[16] = {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
    multiply_top(m);
}

void tqglRotatef(float angle, float x, float y, float z)
{
    // The negated comparison below also turns away a NaN length, and the finite test catches
    // components whose squares overflow.
    float length = std::sqrt(x * x + y * y + z * z);
    // A zero axis names no rotation; scaling it would fill the top with NaN.
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    float inv = 1.0f / length;
    x *= inv;
    y *= inv;
    z *= inv;
    double theta = double(angle) * 0.017453292519943295;
    float c = float(std::cos(theta));
    float s = float(std::sin(theta));
    // For 90 degrees about (0, 0, 2), the axis becomes (0, 0, 1), c is about 0 and s is 1, so the
    // first column is about (0, 1, 0) and x turns onto y.
    float k = 1.0f - c;
    // Column-major: m[col * 4 + row].
    const float m[16] = {
        x * x * k + c,     y * x * k + z * s, z * x * k - y * s, 0,
        x * y * k - z * s, y * y * k + c,     z * y * k + x * s, 0,
        x * z * k + y * s, y * z * k - x * s, z * z * k + c,     0,
        0,                 0,                 0,                 1,
    };
    multiply_top(m);
}

void tqglFrustum(double l, double r, double b, double t, double n, double f)
{
    if (l == r || b == t || n == f || !(n > 0.0) || !(f > 0.0)) {
        log_degenerate_once(&g_logged_frustum, "Error: tqglFrustum with an empty view volume\n");
        return;
    }
    // The -1 makes w the distance in front of the eye. With n = 1 and f = 3 the depth terms are -2
    // and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
    const double m[16] = {
        2 * n / (r - l),   0, 0, 0,
        0, 2 * n / (t - b),   0, 0,
        (r + l) / (r - l), (t + b) / (t - b), (f + n) / (n - f), -1,
        0, 0, -2 * f * n / (f - n), 0,
    };
    multiply_top_double(m);
}

void tqglOrtho(double l, double r, double b, double t, double n, double f)
{
    // Only equal bounds are refused, so a negative near plane or a flipped axis (b > t) is
    // accepted.
    if (l == r || b == t || n == f) {
        log_degenerate_once(&g_logged_ortho, "Error: tqglOrtho with an empty view volume\n");
        return;
    }
    const double m[16] = {
        2 / (r - l), 0, 0, 0,
        0, 2 / (t - b), 0, 0,
        0, 0, -2 / (f - n), 0,
        -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1,
    };
    multiply_top_double(m);
}

void upload_matrices()
{
    unsigned mask = matrix_stacks.dirty_mask;
    if (!mask)
        return;
    // Cleared even when no valid program is current, so a program switch must mark every top
    // again.
    matrix_stacks.dirty_mask = 0;
    int index = shader_programs.current;
    if (index <= 0 || index >= shader_count)
        return;
    shader_program& p = shader_programs.programs[index];
    for (int s = 0; s < kMatrixStackCount; ++s) {
        if (!(mask & (1u << s)))
            continue;
        // A reference, so the lookup is cached in the program: -2 means not asked yet, and the -1
        // GL returns for an absent uniform is kept and skipped from then on.
        GLint& location = p.matrix_locations[s];
        if (location == -2)
            location = glGetUniformLocation(p.program, kMatrixUniformNames[s]);
        if (location >= 0)
            glUniformMatrix4fv(location, 1, GL_FALSE, matrix_top(s));
    }
}
