// The immediate-mode batch: tqglBegin, a run of vertices, tqglEnd, turned into
// buffered draws. Vertices go into one 512-vertex array streamed into a GL
// vertex buffer; quads, quad strips and polygons become indexed triangles; a
// primitive longer than the array is drawn in pieces that join without a
// seam. A program with vattr_position, vattr_texcoord and vattr_color (unlit,
// terrain_normals or terrain) must be selected.
#pragma once

#include "core/gl_api.h"

#include <cstdint>

constexpr int kImmMaxVertices = 512;
constexpr int kImmMaxIndices = 3 * kImmMaxVertices;

struct imm_vertex {
    float position[4]; // x, y, z, w
    float texcoord[4]; // s, t, r, q
    float color[4];    // r, g, b, a
};
static_assert(sizeof(imm_vertex) == 48, "the buffer layout has a 48-byte stride");

struct imm_batch_record {
    imm_vertex vertices[kImmMaxVertices]; // primitives one after another
    int count;                            // vertices of the open primitive
    int start;                            // slot of its first vertex
    uint16_t indices[kImmMaxIndices];     // triangles built for quads, quad strips, polygons
    int index_count;                      // indices of the open primitive
    int index_start;                      // slot of its first index
    GLenum mode;                          // the open primitive's mode
    imm_vertex pending_loop_vertex;       // a continued line loop's first vertex, appended at tqglEnd
    int pending_loop;
    int set_up; // the GL objects exist
    GLuint vertex_array;
    GLuint vertex_buffer; // 24,576 bytes
    GLuint index_buffer;  // 3,072 bytes
};

extern imm_batch_record imm_batch;

// Copied into every emitted vertex; drawing code stores into them directly.
extern float imm_color[4];    // initially 1, 1, 1, 1
extern float imm_texcoord[4]; // initially 0, 0, 0, 1
// Set to 1 by drawing code right after tqglBegin, to 0 right before tqglEnd.
extern int imm_in_primitive;

void tqglBegin(GLenum mode);
void tqglEnd();

// Creates the GL objects when not done yet.
void imm_init();
// Forgets the GL objects and empties the batch, for a new context. Part of tqglInit.
void imm_reset();

// Called by an emitter that finds start + count = 512.
void imm_buffer_full();
// Draws a primitive that fills all 512 slots and keeps what its mode needs to go on.
void imm_restart_when_full();
void imm_build_indices();
void imm_draw_batch();
void imm_orphan_buffers();
void imm_create_buffers();

// The one emitting rule every vertex emitter follows.
inline void imm_emit(float x, float y, float z, float w)
{
    if (imm_batch.start + imm_batch.count == kImmMaxVertices)
        imm_buffer_full();
    imm_vertex& v = imm_batch.vertices[imm_batch.start + imm_batch.count++];
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.position[3] = w;
    for (int i = 0; i < 4; ++i) {
        v.texcoord[i] = imm_texcoord[i];
        v.color[i] = imm_color[i];
    }
}

inline void tqglVertex3f(float x, float y, float z)
{
    imm_emit(x, y, z, 1.0f);
}

inline void tqglVertex2f(float x, float y)
{
    imm_emit(x, y, 0.0f, 1.0f);
}

// z = -1: full-screen backgrounds drawn behind everything with an identity
// model-view.
inline void tqglVertex2f_back(float x, float y)
{
    imm_emit(x, y, -1.0f, 1.0f);
}

// One quad of the colour from corner (x0, y0) to (x1, y1) at z = 0, as a
// primitive of its own; imm_color is left at the colour. The caller has set
// the shader, texture and blending.
void imm_solid_quad(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
