// The immediate-mode batch: index building, drawing, and the two ways the
// 512-vertex array is refilled (moving the open primitive to the front, or
// drawing a primitive that fills the array and carrying over what its mode
// needs to go on). No allocation: the arrays are static and the GL buffers
// are reused, orphaned only when the array wraps.
#include "core/gl.h"

#include <cstddef>
#include <cstring>

imm_batch_record imm_batch;
float imm_color[4] = {1, 1, 1, 1};
float imm_texcoord[4] = {0, 0, 0, 1};
int imm_in_primitive = 0;

namespace {

constexpr GLsizeiptr kVertexBufferBytes = kImmMaxVertices * sizeof(imm_vertex); // 24,576
constexpr GLsizeiptr kIndexBufferBytes = kImmMaxIndices * sizeof(uint16_t);     // 3,072

// Attribute locations bound by every program (core/gl_shaders.cpp).
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kColorAttribute = 3;
constexpr GLuint kTexcoordAttribute = 8;

const void* byte_offset(size_t bytes)
{
    return reinterpret_cast<const void*>(bytes);
}

void copy_vertex(int to, int from)
{
    imm_batch.vertices[to] = imm_batch.vertices[from];
}

} // namespace

void imm_create_buffers()
{
    imm_batch.set_up = 1;
    glGenVertexArrays(1, &imm_batch.vertex_array);
    glGenBuffers(1, &imm_batch.vertex_buffer);
    glGenBuffers(1, &imm_batch.index_buffer);
    glBindVertexArray(imm_batch.vertex_array);
    glBindBuffer(GL_ARRAY_BUFFER, imm_batch.vertex_buffer);
    glBufferData(GL_ARRAY_BUFFER, kVertexBufferBytes, nullptr, GL_DYNAMIC_DRAW);
    const GLsizei stride = sizeof(imm_vertex);
    glEnableVertexAttribArray(kPositionAttribute);
    glVertexAttribPointer(kPositionAttribute, 4, GL_FLOAT, GL_FALSE, stride, byte_offset(offsetof(imm_vertex, position)));
    glEnableVertexAttribArray(kTexcoordAttribute);
    glVertexAttribPointer(kTexcoordAttribute, 4, GL_FLOAT, GL_FALSE, stride, byte_offset(offsetof(imm_vertex, texcoord)));
    glEnableVertexAttribArray(kColorAttribute);
    glVertexAttribPointer(kColorAttribute, 4, GL_FLOAT, GL_FALSE, stride, byte_offset(offsetof(imm_vertex, color)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, imm_batch.index_buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, kIndexBufferBytes, nullptr, GL_DYNAMIC_DRAW);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void imm_init()
{
    if (!imm_batch.set_up)
        imm_create_buffers();
}

void imm_reset()
{
    imm_batch.set_up = 0;
    imm_batch.vertex_array = imm_batch.vertex_buffer = imm_batch.index_buffer = 0;
    imm_batch.start = imm_batch.count = 0;
    imm_batch.index_start = imm_batch.index_count = 0;
    imm_batch.pending_loop = 0;
    imm_batch.mode = GL_POINTS;
    imm_in_primitive = 0;
}

// The element buffer binding belongs to the vertex array object, so both are
// re-specified with it bound.
void imm_orphan_buffers()
{
    glBindVertexArray(imm_batch.vertex_array);
    glBindBuffer(GL_ARRAY_BUFFER, imm_batch.vertex_buffer);
    glBufferData(GL_ARRAY_BUFFER, kVertexBufferBytes, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, imm_batch.index_buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, kIndexBufferBytes, nullptr, GL_DYNAMIC_DRAW);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void tqglBegin(GLenum mode)
{
    imm_init();
    imm_batch.start += imm_batch.count;
    imm_batch.index_start += imm_batch.index_count;
    imm_batch.mode = mode;
    imm_batch.count = 0;
    imm_batch.index_count = 0;
}

void imm_build_indices()
{
    imm_batch_record& b = imm_batch;
    const int s = b.start;
    uint16_t* out = b.indices + b.index_start;
    switch (b.mode) {
    case GL_QUADS:
        if (b.count < 4) {
            b.count = 0;
            break;
        }
        b.count &= ~3; // a trailing incomplete quad is dropped
        b.index_count = b.count / 4 * 6;
        for (int v = s; v < s + b.count; v += 4) {
            *out++ = uint16_t(v);
            *out++ = uint16_t(v + 1);
            *out++ = uint16_t(v + 3);
            *out++ = uint16_t(v + 3);
            *out++ = uint16_t(v + 1);
            *out++ = uint16_t(v + 2);
        }
        break;
    case GL_QUAD_STRIP:
        if (b.count < 4) {
            b.count = 0;
            break;
        }
        b.count &= ~1; // the last vertex of an odd strip is dropped
        b.index_count = 3 * (b.count - 2);
        // Odd triangles swap their last two vertices so every face keeps the
        // strip's winding.
        for (int k = 0; k <= b.count - 3; ++k) {
            *out++ = uint16_t(s + k);
            *out++ = uint16_t(s + k + 1 + (k & 1));
            *out++ = uint16_t(s + k + 2 - (k & 1));
        }
        break;
    case GL_POLYGON:
        if (b.count < 3) {
            b.count = 0;
            break;
        }
        b.index_count = 3 * b.count - 6;
        for (int i = s + 2; i <= s + b.count - 1; ++i) {
            *out++ = uint16_t(s);
            *out++ = uint16_t(i - 1);
            *out++ = uint16_t(i);
        }
        break;
    default:
        b.index_count = 0;
        break;
    }
}

void imm_draw_batch()
{
    imm_batch_record& b = imm_batch;
    glBindVertexArray(b.vertex_array);
    glBindBuffer(GL_ARRAY_BUFFER, b.vertex_buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.index_buffer);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(b.start * sizeof(imm_vertex)), GLsizeiptr(b.count * sizeof(imm_vertex)),
                    &b.vertices[b.start]);
    if (b.index_count > 0) {
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(b.index_start * sizeof(uint16_t)),
                        GLsizeiptr(b.index_count * sizeof(uint16_t)), &b.indices[b.index_start]);
        tqglDrawRangeElements(GL_TRIANGLES, GLuint(b.start), GLuint(b.start + b.count - 1), b.index_count,
                              GL_UNSIGNED_SHORT, byte_offset(size_t(b.index_start) * sizeof(uint16_t)));
    } else {
        tqglDrawArrays(b.mode, b.start, b.count);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void imm_restart_when_full()
{
    imm_batch_record& b = imm_batch;
    int carried = 0;
    switch (b.mode) {
    case GL_LINE_LOOP:
        // The loop goes on as a strip; its first vertex closes it at tqglEnd.
        b.pending_loop_vertex = b.vertices[0];
        b.pending_loop = 1;
        b.mode = GL_LINE_STRIP;
        break;
    case GL_TRIANGLES:
        b.count -= 2; // 510: whole triangles only
        break;
    default:
        break;
    }
    imm_build_indices();
    if (b.count > 0)
        imm_draw_batch();
    switch (b.mode) {
    case GL_LINE_STRIP:
        copy_vertex(0, kImmMaxVertices - 1);
        carried = 1;
        break;
    case GL_TRIANGLES:
    case GL_TRIANGLE_STRIP:
    case GL_QUAD_STRIP:
        // 510 is even, so the strips go on with the same winding.
        copy_vertex(0, kImmMaxVertices - 2);
        copy_vertex(1, kImmMaxVertices - 1);
        carried = 2;
        break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        copy_vertex(1, kImmMaxVertices - 1); // the centre stays in slot 0
        carried = 2;
        break;
    default: // points, lines, quads: whole primitives only
        break;
    }
    b.count = carried;
    b.start = 0;
    b.index_start = 0;
    b.index_count = 0;
    imm_orphan_buffers();
}

void imm_buffer_full()
{
    imm_batch_record& b = imm_batch;
    if (b.count == kImmMaxVertices) {
        imm_restart_when_full();
    } else if (b.start + b.count == kImmMaxVertices) {
        imm_orphan_buffers();
        memmove(&b.vertices[0], &b.vertices[b.start], size_t(b.count) * sizeof(imm_vertex));
        b.start = 0;
        b.index_start = 0;
    } else if (!imm_in_primitive) {
        imm_orphan_buffers();
        b.start = b.count = 0;
        b.index_start = b.index_count = 0;
    }
}

void tqglEnd()
{
    imm_batch_record& b = imm_batch;
    if (b.pending_loop) {
        if (b.count == kImmMaxVertices)
            imm_restart_when_full();
        b.vertices[b.start + b.count++] = b.pending_loop_vertex;
        b.pending_loop = 0;
    }
    imm_build_indices();
    if (b.count > 0)
        imm_draw_batch();
}

void imm_solid_quad(float r, float g, float b, float a, float x0, float y0, float x1, float y1)
{
    imm_color[0] = r;
    imm_color[1] = g;
    imm_color[2] = b;
    imm_color[3] = a;
    tqglBegin(GL_QUADS);
    imm_in_primitive = 1;
    tqglVertex2f(x0, y0);
    tqglVertex2f(x0, y1);
    tqglVertex2f(x1, y1);
    tqglVertex2f(x1, y0);
    imm_in_primitive = 0;
    tqglEnd();
}
