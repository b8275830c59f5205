// Emulated fixed-function matrix stacks: model-view, projection and one
// texture stack per texture unit, driven by tqgl calls named after the GL 1.x
// ones. The tops that changed are sent as uniforms of the current program just
// before each draw (upload_matrices, called by the draw wrappers of core/gl.h).
#pragma once

#include "core/gl_api.h"

constexpr int kMatrixStackCount = 10; // 0 model-view, 1 projection, 2..9 texture units 0..7
constexpr int kMatrixStackDepth = 32;
constexpr int kTextureUnitCount = 8;

struct matrix_stack_record {
    float matrices[kMatrixStackCount][kMatrixStackDepth][16]; // column-major
    int depth[kMatrixStackCount];                             // level of each top, 0..31
    int active_unit;                                          // last unit given to tqglActiveTexture, 0..7
    int current_stack;                                        // the stack matrix operations act on, 0..9
    unsigned dirty_mask; // bit s: the top of stack s may differ from what the current program holds
};

extern matrix_stack_record matrix_stacks;

// Uniform names of the ten tops, by stack.
extern const char* const kMatrixUniformNames[kMatrixStackCount];

// Every level-0 matrix the identity, every depth 0, model-view current,
// unit 0 active, all tops dirty. Part of tqglInit.
void reset_matrix_stacks();

// The top of stack s (0..9).
inline float* matrix_top(int s)
{
    return matrix_stacks.matrices[s][matrix_stacks.depth[s]];
}

// GL_MODELVIEW, GL_PROJECTION or GL_TEXTURE (the active unit's stack); other
// values are ignored.
void tqglMatrixMode(GLenum mode);

// Passes the unit to glActiveTexture; for GL_TEXTURE0..GL_TEXTURE7 also
// tracks it (and follows it with the current stack in texture mode). Other
// units are logged and not tracked.
void tqglActiveTexture(GLenum unit);

// At depth 31 the push is refused with a log line; at depth 0 so is the pop.
void tqglPushMatrix();
void tqglPopMatrix();

void tqglLoadIdentity();
void tqglLoadMatrixf(const float* m); // 16 floats, column-major
void tqglMultMatrixf(const float* m); // top = top * m
void tqglTranslatef(float x, float y, float z);
// Degrees about the axis; a zero axis leaves the top unchanged.
void tqglRotatef(float angle, float x, float y, float z);
void tqglScalef(float x, float y, float z);
// The glFrustum and glOrtho matrices; a volume with an empty extent (or, for
// the frustum, a near or far plane not in front of the eye) leaves the top
// unchanged, as glFrustum and glOrtho do.
void tqglFrustum(double left, double right, double bottom, double top, double near_plane, double far_plane);
void tqglOrtho(double left, double right, double bottom, double top, double near_plane, double far_plane);

// Sends every dirty top that the current program has to it; clears the mask.
void upload_matrices();

// Marks every top dirty (a program switch).
inline void mark_all_matrices_dirty()
{
    matrix_stacks.dirty_mask = (1u << kMatrixStackCount) - 1;
}
