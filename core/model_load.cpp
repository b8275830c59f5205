// The ".vm" reader: the magic and version, mesh blocks and the legacy form,
// the bone-weight slots, and the completion of each mesh (tangents, removal
// of degenerate triangles, upload into a vertex array object).
//
// Counts, indices and numbers come from files that may come from anywhere:
// counts are bounded (core/limits.h) before the mesh is allocated, every
// value must be finite, and every index is tested as unsigned against the
// vertex count before it is used.
#include "core/models.h"

#include "core/alloc.h"
#include "core/fatal.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/limits.h"

#include <cmath>
#include <initializer_list>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/gl_api.h"

namespace {

constexpr float kTangentEpsilon = 1.0f / 1048576.0f; // 2^-20
// A squared length of 2^-80 means a cross product 2^-40 long, that is a triangle area of 2^-41.
const float kAreaEpsilon = std::ldexp(1.0f, -80);    // squared cross-product length

// The numbers that open a mesh block, in file order. The counts are unchecked until counts_ok has
// seen them.
struct mesh_header {
    float shininess;
    float alpha;
    float colour[3];
    int vertex_count;
    int triangle_count;
};

bool index_ok(int32_t index, int vertex_count)
{
    // One comparison covers both ends: -1 becomes 4294967295 as unsigned and fails. It relies on
    // vertex_count not being negative.
    return uint32_t(index) < uint32_t(vertex_count);
}

// The mesh with room for its arrays and name, one allocation.
model* allocate_mesh(const char* name, const mesh_header& header, int weights_per_vertex)
{
    const size_t v = size_t(header.vertex_count), t = size_t(header.triangle_count);
    const size_t skin = weights_per_vertex > 0 ? v * 4 : 0;
    // Eleven floats per vertex: position, normal and tangent of three each, and two texture
    // coordinates. Three vertices and one triangle take 33 floats and 3 ints; with skinning, 45
    // floats and 15 ints.
    const size_t floats = v * 11 + skin;
    const size_t ints = skin + t * 3;
    const size_t length = strlen(name);
    const size_t bytes = sizeof(model) + floats * sizeof(float) + ints * sizeof(int32_t) + length + 1;
    auto* mesh = static_cast<model*>(alloc_or_die(bytes));
    // Only the record is cleared, which leaves the chain pointers null and the GL names 0. The
    // arrays are filled later by the reader and by compute_mesh_tangents.
    memset(mesh, 0, sizeof(model));
    // The order of the arrays is also the layout of the vertex buffer, so a change here must be
    // matched by the offsets in upload_model_mesh. The name comes last because characters need no
    // alignment.
    auto* f = reinterpret_cast<float*>(mesh + 1);
    mesh->positions = f;
    mesh->normals = f + v * 3;
    mesh->tangents = f + v * 6;
    mesh->texcoords = f + v * 9;
    mesh->weights = skin ? f + v * 11 : nullptr;
    auto* i = reinterpret_cast<int32_t*>(f + floats);
    mesh->bones = skin ? i : nullptr;
    mesh->triangles = i + skin;
    mesh->name = reinterpret_cast<char*>(i + ints);
    memcpy(mesh->name, name, length + 1);

    mesh->vertex_count = header.vertex_count;
    mesh->triangle_count = header.triangle_count;
    mesh->weights_per_vertex = weights_per_vertex;
    memcpy(mesh->colour, header.colour, sizeof mesh->colour);
    mesh->shininess = header.shininess;
    mesh->alpha = header.shininess < 0.0f ? header.alpha : 1.0f;
    mesh->translucent = header.shininess == -1.0f;
    return mesh;
}

// The farthest vertex from the mesh's origin; a value that is not a number
// plays no part.
float farthest_vertex(const model* mesh)
{
    float most = 0.0f;
    for (int i = 0; i < mesh->vertex_count; ++i) {
        const float* p = mesh->positions + size_t(i) * 3;
        most = std::fmax(most, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    }
    return most;
}

bool counts_ok(const mesh_header& header, const char* name)
{
    // Zero passes for either count. This must run before allocate_mesh, which computes its sizes
    // from these numbers without testing them.
    if (header.vertex_count < 0 || header.vertex_count > kMaxModelVertices || header.triangle_count < 0 ||
        header.triangle_count > kMaxModelTriangles) {
        core_show_messagef("Warning: bad vertex or triangle count in '%.900s'", name);
        return false;
    }
    return true;
}

// False both for a missing number and for one that is not finite, but only the second shows a
// warning. *bad is shared by all reads of one mesh and keeps that warning to one.
bool read_finite(file_stream* stream, float* value, const char* name, bool* bad)
{
    if (file_scanf(stream, "%f", value) != 1)
        return false;
    if (!std::isfinite(*value)) {
        if (!*bad)
            core_show_messagef("Warning: number out of range in '%.900s'", name);
        *bad = true;
        return false;
    }
    return true;
}

// The four weight slots of a vertex from the file's W weights.
bool read_weights(file_stream* stream, model* mesh, int vertex, const char* name, bool* warned, bool* bad)
{
    float* w = mesh->weights + size_t(vertex) * 4;
    int32_t* b = mesh->bones + size_t(vertex) * 4;
    // Slots that stay unused must hold weight 0 and a valid bone number, and allocate_mesh has not
    // cleared them.
    for (int k = 0; k < 4; ++k) {
        w[k] = 0.0f;
        b[k] = 0;
    }
    int used = 0;
    for (int j = 0; j < mesh->weights_per_vertex; ++j) {
        float value;
        if (!read_finite(stream, &value, name, bad))
            return false;
        // Zero and negative weights take no slot, yet j still advances, so the bone number remains
        // the weight's position in the vertex's list.
        if (!(value > 0.0f))
            continue;
        int slot = used;
        if (used < 4) {
            ++used;
        } else {
            slot = 0;
            for (int k = 1; k < 4; ++k)
                if (w[k] < w[slot])
                    slot = k;
            if (!*warned)
                core_show_messagef("Warning: vertex with more than 4 bone influences in '%.900s'", name);
            *warned = true;
        }
        w[slot] = value;
        b[slot] = j;
    }
    // With no positive weight the four slots share the vertex equally. All of them name bone 0, so
    // it follows that bone entirely.
    if (used == 0) {
        for (int k = 0; k < 4; ++k)
            w[k] = 0.25f;
        return true;
    }
    const float sum = w[0] + w[1] + w[2] + w[3];
    // Each weight is finite and positive, but their sum may still overflow.
    if (!std::isfinite(sum)) {
        if (!*bad)
            core_show_messagef("Warning: number out of range in '%.900s'", name);
        *bad = true;
        return false;
    }
    // Scales the slots to a sum of 1: file weights 1 and 3 become 0.25 and 0.75. The sum cannot be
    // zero here, because at least one slot holds a positive value.
    for (int k = 0; k < 4; ++k)
        w[k] /= sum;
    return true;
}

// Vertices and triangles after the header, then the completion steps. Null
// when anything is missing or refused.
model* read_mesh_body(file_stream* stream, const char* name, const mesh_header& header, int weights_per_vertex,
                      int* degenerate)
{
    if (!counts_ok(header, name))
        return nullptr;
    model* mesh = allocate_mesh(name, header, weights_per_vertex);
    bool warned = false, bad = false;
    for (int i = 0; i < mesh->vertex_count; ++i) {
        float* p = mesh->positions + size_t(i) * 3;
        float* n = mesh->normals + size_t(i) * 3;
        float* uv = mesh->texcoords + size_t(i) * 2;
        // The chain of && stops at the first value that fails, so the order of the calls is the
        // order of the numbers in the file.
        bool ok = read_finite(stream, &p[0], name, &bad) && read_finite(stream, &p[1], name, &bad) &&
                  read_finite(stream, &p[2], name, &bad) && read_finite(stream, &n[0], name, &bad) &&
                  read_finite(stream, &n[1], name, &bad) && read_finite(stream, &n[2], name, &bad) &&
                  read_finite(stream, &uv[0], name, &bad) && read_finite(stream, &uv[1], name, &bad);
        if (ok) {
            // The file's t is flipped as it is read: 0.25 is stored as 0.75. The tangents are
            // later computed from the flipped value.
            uv[1] = 1.0f - uv[1];
            if (weights_per_vertex > 0)
                ok = read_weights(stream, mesh, i, name, &warned, &bad);
        }
        if (!ok) {
            // No GL object exists yet at this point, so releasing the single allocation is all the
            // cleanup needed.
            checked_free(mesh);
            return nullptr;
        }
    }
    // Indices are stored as read. Those out of range are skipped by compute_mesh_tangents and then
    // dropped by remove_degenerate_triangles, so both must keep their own test.
    for (size_t i = 0, n = size_t(mesh->triangle_count) * 3; i < n; ++i)
        if (file_scanf(stream, "%d", &mesh->triangles[i]) != 1) {
            checked_free(mesh);
            return nullptr;
        }
    // The order matters: tangents are summed while thin triangles are still present, and removal
    // comes before the upload so that the index buffer holds only the triangles kept.
    compute_mesh_tangents(mesh);
    *degenerate += remove_degenerate_triangles(mesh);
    upload_model_mesh(mesh);
    // Covers every vertex, including those that no remaining triangle uses.
    mesh->radius = farthest_vertex(mesh);
    return mesh;
}

void add(float* sum, const float* v)
{
    sum[0] += v[0];
    sum[1] += v[1];
    sum[2] += v[2];
}

// out must not be the same array as a or b, since components are written while the inputs are
// still being read.
void cross(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Scales v to unit length, or sets it to (x, y, z) when its length is zero or not a number, as the
// comparison is false for both.
void normalise_or(float* v, float x, float y, float z)
{
    const float length = std::sqrt(dot(v, v));
    if (length > 0.0f) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    } else {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }
}

} // namespace

model* parse_mesh_block(file_stream* stream, const char* name, int weights_per_vertex, int* degenerate)
{
    mesh_header header;
    // Running out of numbers gives null without a warning, because this is how read_model_stream
    // notices the end of the file.
    if (file_scanf(stream, "%f %f %f %f %f %d %d", &header.shininess, &header.alpha, &header.colour[0],
                   &header.colour[1], &header.colour[2], &header.vertex_count, &header.triangle_count) != 7)
        return nullptr;
    for (float v : {header.shininess, header.alpha, header.colour[0], header.colour[1], header.colour[2]})
        if (!std::isfinite(v)) {
            core_show_messagef("Warning: number out of range in '%.900s'", name);
            return nullptr;
        }
    return read_mesh_body(stream, name, header, weights_per_vertex, degenerate);
}

model* read_model_stream(file_stream* stream, const char* name)
{
    int degenerate = 0;
    model* first = nullptr;
    // Peeking first leaves the opening digit of a legacy file in the stream, where the scan for
    // its counts needs it.
    if (file_peek(stream) == 'V' && file_getc(stream) >= 0 && file_peek(stream) == 'M') {
        file_getc(stream);
        int version = 0, weights = 0;
        // Version 0 stands for refused: neither mesh branch accepts it and the result is null.
        if (file_scanf(stream, "%d", &version) != 1)
            version = 0;
        if (version == 2) {
            // The width in the format below is a literal, so this buffer must stay at least 1024
            // bytes long.
            char unused[kMaxTextToken + 1];
            if (file_scanf(stream, "%d %1023s", &weights, unused) != 2)
                version = 0;
            else if (weights < 0 || weights > kMaxModelBoneWeights) {
                core_show_messagef("Warning: bad bone weight count in '%.900s'", name);
                version = 0;
            }
        }
        if (version == 1 || version == 2) {
            first = parse_mesh_block(stream, name, weights, &degenerate);
            model* last = first;
            // Ends at the first block that does not parse, whether the file is finished or the
            // block is broken, and keeps the meshes read before it. If the first block fails, the
            // whole model is null.
            while (last) {
                model* next = parse_mesh_block(stream, name, weights, &degenerate);
                if (!next)
                    break;
                // Gathers the flag on the first mesh, the only one that model_has_alpha looks at.
                if (next->translucent)
                    first->translucent = 1;
                last->next = next;
                last = next;
            }
        }
    } else {
        // The legacy form: one white mesh of shininess 32, no weights.
        mesh_header header{32.0f, 1.0f, {1.0f, 1.0f, 1.0f}, 0, 0};
        if (file_scanf(stream, "%d %d", &header.vertex_count, &header.triangle_count) == 2)
            first = read_mesh_body(stream, name, header, 0, &degenerate);
    }
    // Shown once with the total over all meshes, which is why the count is passed down by pointer.
    if (first && degenerate > 0)
        core_show_messagef("%d degenerate triangles deleted in %.100s", degenerate, name);
    return first;
}

model* load_model_file(const char* name)
{
    file_stream* stream = file_open(name, "rb");
    if (!stream)
        return nullptr;
    model* first = read_model_stream(stream, name);
    file_close(stream);
    return first;
}

// Adds each triangle's tangent to its three corner vertices, then scales every sum to unit length,
// which smooths the direction across shared vertices. Existing tangents are overwritten.
void compute_mesh_tangents(model* mesh)
{
    const int v = mesh->vertex_count;
    for (size_t i = 0, n = size_t(v) * 3; i < n; ++i)
        mesh->tangents[i] = 0.0f;
    for (int t = 0; t < mesh->triangle_count; ++t) {
        const int32_t* tri = mesh->triangles + size_t(t) * 3;
        // This runs before the removal, so triangles with bad indices are still in the list.
        if (!index_ok(tri[0], v) || !index_ok(tri[1], v) || !index_ok(tri[2], v))
            continue;
        const float* p0 = mesh->positions + size_t(tri[0]) * 3;
        const float* p1 = mesh->positions + size_t(tri[1]) * 3;
        const float* p2 = mesh->positions + size_t(tri[2]) * 3;
        const float* uv0 = mesh->texcoords + size_t(tri[0]) * 2;
        const float* uv1 = mesh->texcoords + size_t(tri[1]) * 2;
        const float* uv2 = mesh->texcoords + size_t(tri[2]) * 2;
        const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const float du1 = uv1[0] - uv0[0], dv1 = uv1[1] - uv0[1];
        const float du2 = uv2[0] - uv0[0], dv2 = uv2[1] - uv0[1];
        // Twice the signed area of the triangle in texture space; near zero means its texture
        // coordinates fall on a line or a point.
        const float det = du1 * dv2 - dv1 * du2;
        float contribution[3];
        if (std::fabs(det) < kTangentEpsilon) {
            // No usable texture mapping: a tiny tangent along the longer
            // edge, so mapped neighbours decide the sum.
            const float l1 = dot(e1, e1), l2 = dot(e2, e2);
            const float* edge = l1 > l2 ? e1 : e2;
            // True when the chosen edge has some length. With both edges zero there is no
            // direction to take, and the tiny tangent goes along x.
            if (l1 > l2 || l2 != 0.0f) {
                const float length = std::sqrt(dot(edge, edge));
                for (int k = 0; k < 3; ++k)
                    contribution[k] = edge[k] / length * kTangentEpsilon;
            } else {
                contribution[0] = kTangentEpsilon;
                contribution[1] = contribution[2] = 0.0f;
            }
        } else {
            float tangent[3], bitangent[3];
            for (int k = 0; k < 3; ++k) {
                // Solves e1 = du1 * T + dv1 * B and e2 = du2 * T + dv2 * B. With e1 (2,0,0) for a
                // texture step (1,0) and e2 (0,2,0) for (0,1), det is 1, T is (2,0,0) and B is
                // (0,2,0).
                tangent[k] = (e1[k] * dv2 - e2[k] * dv1) / det;
                bitangent[k] = (e2[k] * du1 - e1[k] * du2) / det;
            }
            float face[3], frame[3];
            cross(e2, e1, face);
            cross(tangent, bitangent, frame);
            // Gives a mirrored mapping the same tangent as a plain one. With the first texture
            // step turned to (-1,0), T comes out as (-2,0,0), the product is 16 and the sign flips
            // back to (2,0,0); unmirrored it is -16 and T stays.
            if (dot(face, frame) >= 0.0f)
                for (float& c : tangent)
                    c = -c;
            // Not scaled to unit length, so a triangle whose texture is stretched over more
            // distance weighs more in the sum.
            memcpy(contribution, tangent, sizeof contribution);
        }
        for (int k = 0; k < 3; ++k)
            add(mesh->tangents + size_t(tri[k]) * 3, contribution);
    }
    // A vertex that no valid triangle touched has a zero sum and gets the x axis.
    for (int i = 0; i < v; ++i)
        normalise_or(mesh->tangents + size_t(i) * 3, 1.0f, 0.0f, 0.0f);
}

// Packs the kept triangles to the front in their old order. Vertices stay where they are, so the
// remaining indices need no change.
int remove_degenerate_triangles(model* mesh)
{
    const int v = mesh->vertex_count;
    int kept = 0;
    for (int t = 0; t < mesh->triangle_count; ++t) {
        const int32_t* tri = mesh->triangles + size_t(t) * 3;
        if (!index_ok(tri[0], v) || !index_ok(tri[1], v) || !index_ok(tri[2], v))
            continue;
        const float* p0 = mesh->positions + size_t(tri[0]) * 3;
        const float* p1 = mesh->positions + size_t(tri[1]) * 3;
        const float* p2 = mesh->positions + size_t(tri[2]) * 3;
        const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        float area[3];
        cross(e1, e2, area);
        // Written as a negated >= so that a NaN area is dropped as well.
        if (!(dot(area, area) >= kAreaEpsilon))
            continue;
        // kept never passes t, so no unread triangle is overwritten. The two places are the same
        // until the first removal, hence memmove.
        memmove(mesh->triangles + size_t(kept) * 3, tri, 3 * sizeof(int32_t));
        ++kept;
    }
    const int removed = mesh->triangle_count - kept;
    mesh->triangle_count = kept;
    return removed;
}

void upload_model_mesh(model* mesh)
{
    const size_t v = size_t(mesh->vertex_count);
    GLuint vertex_array = 0, buffers[2] = {0, 0};
    glGenVertexArrays(1, &vertex_array);
    glGenBuffers(2, buffers);
    mesh->vertex_array = vertex_array;
    mesh->vertex_buffer = buffers[0];
    mesh->index_buffer = buffers[1];

    glBindVertexArray(vertex_array);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    const bool skinned = mesh->weights_per_vertex > 0;
    // 44 bytes are the eleven floats of a vertex; skinning adds 16 for weights and 16 for bone
    // numbers. A single copy works because allocate_mesh puts these arrays back to back, starting
    // at positions.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v * (skinned ? 76 : 44)), mesh->positions, GL_STATIC_DRAW);
    struct attribute {
        GLuint location;
        GLint size;
        GLenum type;
        size_t offset; // bytes into the buffer
    };
    // Each array is a block of its own, so offsets grow with v: for 100 vertices the normals start
    // at 1200 and the tangents at 2400. The two skinning entries must stay last, because the loop
    // stops at the first of them for an unskinned mesh.
    const attribute attributes[] = {
        {0, 3, GL_FLOAT, 0},       // position
        {2, 3, GL_FLOAT, v * 12},  // normal
        {9, 3, GL_FLOAT, v * 24},  // tangent
        {8, 2, GL_FLOAT, v * 36},  // texture coordinate
        {10, 4, GL_FLOAT, v * 44}, // bone weights
        {11, 4, GL_INT, v * 60},   // bone indices, as floats in the shader
    };
    for (const attribute& a : attributes) {
        if (a.location >= 10 && !skinned)
            break;
        // Records the currently bound array buffer in the vertex array object, so that buffer can
        // be unbound afterwards. Stride 0 means tightly packed.
        glVertexAttribPointer(a.location, a.size, a.type, GL_FALSE, 0, reinterpret_cast<const void*>(a.offset));
        glEnableVertexAttribArray(a.location);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The index buffer binding belongs to the vertex array object, so it has to be made while that
    // object is bound and must not be undone before it is released.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(size_t(mesh->triangle_count) * 12), mesh->triangles,
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
}

void free_mesh_chain(model* mesh)
{
    while (mesh) {
        // The link and the GL names are copied out first, since they live in the allocation about
        // to be freed.
        model* next = mesh->next;
        GLuint vertex_array = mesh->vertex_array;
        GLuint buffers[2] = {mesh->vertex_buffer, mesh->index_buffer};
        glDeleteVertexArrays(1, &vertex_array);
        glDeleteBuffers(2, buffers);
        checked_free(mesh);
        mesh = next;
    }
}

// Takes the first mesh of level 0, and null is accepted. It does not touch the cache, so whoever
// frees a cached model must also drop its entry, as delete_models does.
void free_model_levels(model* m)
{
    if (!m)
        return;
    model* level = m->next_level;
    while (level) {
        model* next = level->next_level;
        free_mesh_chain(level);
        level = next;
    }
    free_mesh_chain(m);
}
