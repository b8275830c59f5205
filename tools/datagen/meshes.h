// Low-poly meshes for the generator's ".vm" version 2 models: vertices with
// normals, texture coordinates and up to four bone influences, built from a
// few primitives (oriented boxes, tubes, tori, ellipsoids, extruded convex
// outlines), and the writer with its fixed print format. Every triangle is
// wound so that its face points the way its vertex normals do, and the
// writer refuses a triangle that the model loader would find degenerate
// after the numbers are printed.
#pragma once
#include "datagen.h"

#include "riders/vec3.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace datagen {

inline float length(vec3 a)
{
    return std::sqrt(dot(a, a));
}
inline vec3 unit(vec3 a)
{
    float l = length(a);
    return l > 0.0f ? a * (1.0f / l) : vec3{0, 0, 0};
}
inline vec3 mix(vec3 a, vec3 b, float t)
{
    return a + (b - a) * t;
}

// A rectangle of a texture, in fractions of its width and height with y
// running down from the top row, as the painters draw. at() turns a place
// inside it into the file's s and t (t counts up from the bottom row).
struct uv_rect {
    float x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    void at(float u, float v, float* s, float* t) const
    {
        *s = x0 + (x1 - x0) * u;
        *t = 1.0f - (y0 + (y1 - y0) * v);
    }
};

// A rectangle given in pixels of a side x side texture.
inline uv_rect pixel_rect(int x, int y, int w, int h, int side)
{
    float k = 1.0f / (float)side;
    return {(float)x * k, (float)y * k, (float)(x + w) * k, (float)(y + h) * k};
}

// Up to four bones and their weights; count 0 is a rigid vertex.
struct skin {
    int count = 0;
    int bone[4] = {0, 0, 0, 0};
    float weight[4] = {0, 0, 0, 0};
};

struct mesh_vertex {
    vec3 position, normal;
    float s, t;
    skin influences;
};

// One mesh block of a ".vm" file.
struct mesh_block {
    float shininess = 16.0f;
    float alpha = 1.0f;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    std::vector<mesh_vertex> vertices;
    std::vector<int> triangles;
};

// A version 2 model: bone_count weights are written for every vertex (0 for
// a rigid part).
struct vm2_model {
    int bone_count = 0;
    std::vector<mesh_block> meshes;
};

// Writes "VM2", the bone count and a label token, then the mesh blocks, with
// four decimals. false after a message, also when a triangle would come out
// degenerate or a vertex has more influences than the model has bones.
bool write_vm2(const std::string& path, const vm2_model& model);

// Adds primitives to one mesh block. Positions are given in the bike's own
// start-pose coordinates (feet; y up, x to the rider's right, the front at
// negative z) and stored less `origin`, the centre of the body that carries
// the part, so every part is modelled where it sits and saved centred on its
// body. The current texture rectangle and skinning rule apply to what is
// added until they change.
//
// Detail below 1 builds a coarser level of the same model: the faces round
// tubes, tori, ellipsoids and discs are scaled by it (never below a few, and
// never above the count asked for), so the shapes keep their places and sizes
// with fewer triangles; and a part thinner than `least_size` (feet) across
// two of its three extents (a spoke, a lever, a thin pipe) is left out, as it
// would cover less than that of the picture. Below 0.4 the least counts
// drop too (three-sided tubes, four-sided ellipsoids), the end caps of
// tubes thinner than four times that size are left open, and a face
// narrower than that size (the edge of a thin plate, box or disc, which
// seen edge-on would be a sliver under a third of a pixel) is left out.
// Detail 1 builds exactly the counts given and leaves nothing out.
class mesh_builder {
public:
    mesh_builder(mesh_block* mesh, vec3 origin, float detail = 1.0f, float least_size = 0.0f)
        : mesh_(mesh), origin_(origin), detail_(detail), least_size_(least_size)
    {
    }

    // n faces at this builder's detail: n itself at detail 1, else n scaled
    // and rounded, but at least `least` (or n when that is smaller).
    int faces(int n, int least) const;
    // True when a part of these three extents (feet) is left out.
    bool too_thin(float a, float b, float c) const;
    // The levels seen from afar (below 0.4): the fewest faces, thin tubes
    // without end caps.
    bool coarse() const { return detail_ < 0.4f; }
    // True when a face this wide (feet) is left out: at the coarse levels,
    // narrower than the least size.
    bool narrow(float width) const { return coarse() && width < least_size_; }

    void set_uv(uv_rect r) { uv_ = r; }
    // The influences of a vertex from its bike-frame position; none: rigid.
    void set_skin(std::function<skin(vec3)> rule) { skin_ = std::move(rule); }

    // A vertex at bike-frame position p with texture place (u, v) inside the
    // current rectangle; returns its index.
    int vertex(vec3 p, vec3 n, float u, float v);
    // A triangle, turned if needed so its face agrees with the normals.
    void triangle(int a, int b, int c);
    void quad(int a, int b, int c, int d);

    // A box of half sizes h along the orthonormal axes x, y, z about c, one
    // flat face each with the whole rectangle.
    void box(vec3 c, vec3 x, vec3 y, vec3 z, vec3 h);
    // An axis-aligned box.
    void box(vec3 c, vec3 h) { box(c, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, h); }
    // A box from a to b (its length axis), width across `across` and the
    // given thickness on the third axis.
    void bar(vec3 a, vec3 b, vec3 across, float width, float thickness);
    // A round tube (a cone frustum) from a to b with radii ra and rb, sides
    // faces around, smooth sides and flat end caps when caps is set.
    void tube(vec3 a, vec3 b, float ra, float rb, int sides, bool caps = true);
    // Tubes through the points, one per stretch, each with its caps so the
    // bends stay closed.
    void tube_path(const std::vector<vec3>& points, float radius, int sides);
    // A torus about the axis: ring radius R, tube radius r. With tiles each
    // face gets the whole rectangle (a tread block); else the rectangle is
    // spread once round the ring.
    void torus(vec3 c, vec3 axis, float R, float r, int major, int minor, bool tiles);
    // An ellipsoid with radii h along the orthonormal axes x, y, z.
    void ellipsoid(vec3 c, vec3 x, vec3 y, vec3 z, vec3 h, int rings, int segments);
    // A convex outline (counter-clockwise (u, v) points in the plane through
    // o spanned by the unit vectors u and v) extruded by thickness about that
    // plane; its faces carry the rectangle over the outline's bounding box.
    void slab(const std::vector<std::pair<float, float>>& outline, vec3 o, vec3 u, vec3 v, float thickness);
    // A flat ring about the axis between radii r0 and r1, thickness along it.
    void disc(vec3 c, vec3 axis, float r0, float r1, float thickness, int sides);

private:
    mesh_block* mesh_;
    vec3 origin_;
    float detail_;
    float least_size_;
    uv_rect uv_;
    std::function<skin(vec3)> skin_;
};

// Two unit vectors across the axis that make a right-handed set with it.
void across_axis(vec3 axis, vec3* e1, vec3* e2);

} // namespace datagen
