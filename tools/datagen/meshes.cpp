// The mesh primitives and the ".vm" version 2 writer of the generator.
#include "meshes.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace datagen {

namespace {

constexpr float kPi = 3.14159265f;

// The loader drops a triangle whose doubled area squared is below 2^-80 of
// the positions it reads; the writer asks far more of the printed numbers,
// so no triangle comes near that line.
constexpr double kMinDoubledAreaSquared = 1e-12;

// Sends the value through the same "%.4f" text that write_vm2 puts in the file, so the area test
// works on what a reader will get: 1.23456 becomes 1.2346 and 0.00004 becomes 0.
double printed(float v)
{
    char text[32];
    snprintf(text, sizeof text, "%.4f", v);
    return strtod(text, nullptr);
}

// Takes the cross product of two edges of the rounded triangle; its length is twice the area, and
// the squared length is compared to avoid a root. Legs of 0.0001 give a doubled area of 1e-8,
// squared 1e-16, and are refused; legs of 0.002 give 4e-6, squared 1.6e-11, and pass. Corners that
// differ in memory but print alike count as one point, so the area is 0. The indices must already
// be valid for the mesh.
bool degenerate_when_printed(const mesh_block& m, int a, int b, int c)
{
    const vec3 p[3] = {m.vertices[(size_t)a].position, m.vertices[(size_t)b].position,
                       m.vertices[(size_t)c].position};
    double q[3][3];
    for (int i = 0; i < 3; ++i) {
        q[i][0] = printed(p[i].x);
        q[i][1] = printed(p[i].y);
        q[i][2] = printed(p[i].z);
    }
    double e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = q[1][k] - q[0][k];
        e2[k] = q[2][k] - q[0][k];
    }
    double x = e1[1] * e2[2] - e1[2] * e2[1], y = e1[2] * e2[0] - e1[0] * e2[2], z = e1[0] * e2[1] - e1[1] * e2[0];
    return x * x + y * y + z * z < kMinDoubledAreaSquared;
}

// The attribute makes the compiler check the arguments against the format string. It stands on a
// separate declaration because GCC does not accept it in this place on a definition.
void append(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string* text, const char* format, ...)
{
    // One call can add at most 255 characters, as vsnprintf cuts off the rest. Long lines
    // therefore have to be put together from several calls, as write_vm2 does with the bone
    // weights.
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *text += line;
}

} // namespace

// Crossing the axis with a nearly parallel hint would give a vector too short to normalise well,
// so the hint changes from y to x once the axis is within about 26 degrees of vertical. For the
// axis (0, 0, 1) the result is e1 = (1, 0, 0) and e2 = (0, 1, 0). A zero axis gives two zero
// vectors.
void across_axis(vec3 axis, vec3* e1, vec3* e2)
{
    vec3 a = unit(axis);
    vec3 hint = std::fabs(a.y) < 0.9f ? vec3{0, 1, 0} : vec3{1, 0, 0};
    *e1 = unit(cross(hint, a));
    *e2 = cross(a, *e1);
}

// The whole file is built in memory and handed to write_text at the end, so a mesh that is refused
// halfway leaves no partly written file behind.
bool write_vm2(const std::string& path, const vm2_model& model)
{
    std::string text = "VM2\n";
    append(&text, "%d %s\n", model.bone_count, model.bone_count > 0 ? "skinned" : "rigid");
    for (const mesh_block& m : model.meshes) {
        if (m.vertices.empty() || m.triangles.empty())
            return generator_failure("an empty mesh in %s", path.c_str());
        append(&text, "%.4f %.4f %.4f %.4f %.4f %d %d\n", m.shininess, m.alpha, m.colour[0], m.colour[1],
               m.colour[2], (int)m.vertices.size(), (int)(m.triangles.size() / 3));
        for (const mesh_vertex& v : m.vertices) {
            append(&text, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f", v.position.x, v.position.y, v.position.z,
                   v.normal.x, v.normal.y, v.normal.z, v.s, v.t);
            // The influence arrays have four places, and a rigid model writes no weight columns,
            // so its vertices may not carry influences.
            if (v.influences.count > 4 || (model.bone_count == 0 && v.influences.count > 0))
                return generator_failure("a vertex with %d influences in %s", v.influences.count, path.c_str());
            // Weights are written as a full row, one column per bone in bone order, with zeros for
            // the bones that do not act. With three bones and the influences (2, 0.75) and (0,
            // 0.25) the row ends in 0.2500 0.0000 0.7500. Two influences of the same bone add up.
            // A bone index must be below bone_count, since it would match no column otherwise.
            for (int j = 0; j < model.bone_count; ++j) {
                float w = 0.0f;
                for (int i = 0; i < v.influences.count; ++i)
                    if (v.influences.bone[i] == j)
                        w += v.influences.weight[i];
                append(&text, " %.4f", w);
            }
            text += "\n";
        }
        for (size_t i = 0; i < m.triangles.size(); i += 3) {
            int a = m.triangles[i], b = m.triangles[i + 1], c = m.triangles[i + 2];
            if (degenerate_when_printed(m, a, b, c))
                return generator_failure("a degenerate triangle %d in %s", (int)(i / 3), path.c_str());
            append(&text, "%d %d %d\n", a, b, c);
        }
    }
    return write_text(path, text);
}

// With least 4 and detail 0.2, 12 faces scale to 2.4, round to 2 and are raised to 4, while a
// request for 3 stays 3. Callers pass the smallest count that still makes a solid shape.
int mesh_builder::faces(int n, int least) const
{
    if (detail_ >= 1.0f)
        return n;
    int scaled = (int)std::lround((float)n * detail_);
    int floor = least < n ? least : n;
    return scaled > floor ? scaled : floor;
}

bool mesh_builder::too_thin(float a, float b, float c) const
{
    if (detail_ >= 1.0f)
        return false;
    // The middle extent: the part is thin across two directions below it.
    float middle = std::fmax(std::fmin(a, b), std::fmin(std::fmax(a, b), c));
    // For 0.02 x 0.5 x 0.01 the middle extent is 0.02, so a least size of 0.03 drops the rod; for
    // a 0.5 x 0.5 x 0.01 plate it is 0.5, so the plate stays.
    return middle < least_size_;
}

// Appends without looking for an equal vertex, so primitives share corners only by reusing the
// returned index. The skinning rule is given p before the origin is taken off; passing it the
// stored position would shift the weights by the body's centre.
int mesh_builder::vertex(vec3 p, vec3 n, float u, float v)
{
    mesh_vertex out;
    out.position = p - origin_;
    out.normal = unit(n);
    uv_.at(u, v, &out.s, &out.t);
    if (skin_)
        out.influences = skin_(p);
    mesh_->vertices.push_back(out);
    return (int)mesh_->vertices.size() - 1;
}

// The winding is tested against the sum of the three normals, so callers may list corners in
// either order. For (0,0,0), (0,1,0), (1,0,0) with normals along +z the cross product points to
// -z, and b and c are swapped. The three vertices must be in the mesh already, with normals that
// do not cancel out, because a dot product of 0 leaves the order as given.
void mesh_builder::triangle(int a, int b, int c)
{
    const mesh_vertex& va = mesh_->vertices[(size_t)a];
    const mesh_vertex& vb = mesh_->vertices[(size_t)b];
    const mesh_vertex& vc = mesh_->vertices[(size_t)c];
    vec3 face = cross(vb.position - va.position, vc.position - va.position);
    if (dot(face, va.normal + vb.normal + vc.normal) < 0.0f)
        std::swap(b, c);
    mesh_->triangles.insert(mesh_->triangles.end(), {a, b, c});
}

// The corners must follow one another round the edge, since the split runs along the diagonal from
// a to c. Each half is oriented separately.
void mesh_builder::quad(int a, int b, int c, int d)
{
    triangle(a, b, c);
    triangle(a, c, d);
}

// Each face gets four vertices of its own, 24 for a full box, because a corner shared between
// faces would need three normals and three texture places at once.
void mesh_builder::box(vec3 c, vec3 x, vec3 y, vec3 z, vec3 h)
{
    if (too_thin(2.0f * h.x, 2.0f * h.y, 2.0f * h.z))
        return;
    const vec3 axes[3] = {x, y, z};
    const float half[3] = {h.x, h.y, h.z};
    for (int a = 0; a < 3; ++a) {
        vec3 n = axes[a], u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
        float hu = half[(a + 1) % 3], hv = half[(a + 2) % 3];
        // Skips both faces across this axis. For half sizes 0.5, 0.01, 0.5 the faces across x and
        // z are 0.02 wide and can go at a coarse level, while the two broad ones across y remain.
        if (narrow(2.0f * std::fmin(hu, hv)))
            continue;
        for (float sign : {-1.0f, 1.0f}) {
            vec3 centre = c + n * (sign * half[a]);
            int k[4];
            const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int i = 0; i < 4; ++i)
                k[i] = vertex(centre + u * (corner[i][0] * hu) + v * (corner[i][1] * hv), n * sign,
                              (corner[i][0] + 1) * 0.5f, (1 - corner[i][1]) * 0.5f);
            quad(k[0], k[1], k[2], k[3]);
        }
    }
}

// Crossing twice keeps just the part of `across` that is perpendicular to the bar, so a rough
// direction will do. It must not be parallel to b - a, which would leave zero axes.
void mesh_builder::bar(vec3 a, vec3 b, vec3 across, float width, float thickness)
{
    vec3 along = unit(b - a);
    vec3 third = unit(cross(along, across));
    vec3 side = cross(third, along);
    box((a + b) * 0.5f, side, third, along, {width * 0.5f, thickness * 0.5f, length(b - a) * 0.5f});
}

// Both radii must stay above zero when printed: at a radius of 0 neighbouring ring vertices fall
// on one point, and write_vm2 refuses the triangles between them. The points a and b must differ
// too, as the length is a divisor.
void mesh_builder::tube(vec3 a, vec3 b, float ra, float rb, int sides, bool caps)
{
    float across = 2.0f * std::fmax(ra, rb);
    // Two of the three extents are the larger diameter, so that is the middle one whatever the
    // length: a short fat tube is kept and a long thin one is dropped.
    if (too_thin(length(b - a), across, across))
        return;
    sides = faces(sides, coarse() ? 3 : 4);
    // Far away the ends of a thin tube are a pixel or two: left open.
    if (coarse() && across < 4.0f * least_size_)
        caps = false;
    vec3 d = unit(b - a), e1, e2;
    across_axis(d, &e1, &e2);
    // The side normal leans toward the narrow end of a cone.
    float slope = (ra - rb) / length(b - a);
    int first = (int)mesh_->vertices.size();
    // The first column is repeated at i = sides so that u can reach 1. With a shared column the
    // last of 8 faces would run from 7/8 back to 0 and squeeze the whole picture into itself.
    for (int i = 0; i <= sides; ++i) {
        float angle = 2.0f * kPi * (float)i / (float)sides;
        vec3 radial = e1 * std::cos(angle) + e2 * std::sin(angle);
        // This is exactly perpendicular to the side: radii 0.2 and 0.1 over a length of 0.5 give a
        // slope of 0.2. vertex() brings it to unit length.
        vec3 n = radial + d * slope;
        float u = (float)i / (float)sides;
        vertex(a + radial * ra, n, u, 1.0f);
        vertex(b + radial * rb, n, u, 0.0f);
    }
    for (int i = 0; i < sides; ++i) {
        // Vertices alternate between the a end (even offsets) and the b end (odd offsets), so k
        // and k + 1 are one column and k + 2 and k + 3 the next.
        int k = first + 2 * i;
        quad(k, k + 2, k + 3, k + 1);
    }
    if (!caps)
        return;
    for (int end = 0; end < 2; ++end) {
        vec3 centre = end ? b : a, n = end ? d : -d;
        float r = end ? rb : ra;
        // The caps need new vertices, since their normals lie along the axis while those of the
        // sides point outward. The ring index is read after the middle vertex has been added.
        int mid = vertex(centre, n, 0.5f, 0.5f);
        int ring = (int)mesh_->vertices.size();
        for (int i = 0; i < sides; ++i) {
            float angle = 2.0f * kPi * (float)i / (float)sides;
            vec3 radial = e1 * std::cos(angle) + e2 * std::sin(angle);
            vertex(centre + radial * r, n, 0.5f + 0.5f * std::cos(angle), 0.5f + 0.5f * std::sin(angle));
        }
        // The ring closes by the modulo here, because the texture place is itself on a circle and
        // has no seam.
        for (int i = 0; i < sides; ++i)
            triangle(mid, ring + i, ring + (i + 1) % sides);
    }
}

// Fewer than two points add nothing; writing i + 1 < size keeps the unsigned count from wrapping
// on an empty list. Neighbouring points must differ, as tube() divides by their distance.
void mesh_builder::tube_path(const std::vector<vec3>& points, float radius, int sides)
{
    for (size_t i = 0; i + 1 < points.size(); ++i)
        tube(points[i], points[i + 1], radius, radius, sides, true);
}

// There is no too_thin test here, so a torus is kept at every detail and only its face counts
// shrink.
void mesh_builder::torus(vec3 c, vec3 axis, float R, float r, int major, int minor, bool tiles)
{
    major = faces(major, 8);
    minor = faces(minor, coarse() ? 3 : 4);
    vec3 n = unit(axis), e1, e2;
    across_axis(n, &e1, &e2);
    auto place = [&](int i, int j, vec3* p, vec3* normal) {
        // phi goes round the ring and theta round the tube: theta 0 lies on the outer edge at R +
        // r from the axis, and half a turn later it is at R - r.
        float phi = 2.0f * kPi * (float)i / (float)major, theta = 2.0f * kPi * (float)j / (float)minor;
        vec3 radial = e1 * std::cos(phi) + e2 * std::sin(phi);
        *normal = radial * std::cos(theta) + n * std::sin(theta);
        *p = c + radial * R + *normal * r;
    };
    // A grid corner belongs to four tiles that each need a different texture place there, so
    // nothing is shared. A 12 x 6 torus takes 288 vertices this way and 13 x 7 = 91 in the shared
    // grid below.
    if (tiles) {
        for (int i = 0; i < major; ++i)
            for (int j = 0; j < minor; ++j) {
                int k[4];
                const int di[4] = {0, 1, 1, 0}, dj[4] = {0, 0, 1, 1};
                for (int q = 0; q < 4; ++q) {
                    vec3 p, normal;
                    place(i + di[q], j + dj[q], &p, &normal);
                    k[q] = vertex(p, normal, (float)di[q], (float)dj[q]);
                }
                quad(k[0], k[1], k[2], k[3]);
            }
        return;
    }
    int first = (int)mesh_->vertices.size();
    for (int i = 0; i <= major; ++i)
        for (int j = 0; j <= minor; ++j) {
            vec3 p, normal;
            place(i, j, &p, &normal);
            vertex(p, normal, (float)i / (float)major, (float)j / (float)minor);
        }
    for (int i = 0; i < major; ++i)
        for (int j = 0; j < minor; ++j) {
            // Each step round the ring holds minor + 1 vertices, the seam included. With minor =
            // 4, i = 2 and j = 1, k is first + 11 and the face uses offsets 11, 16, 17 and 12.
            int k = first + i * (minor + 1) + j;
            quad(k, k + minor + 1, k + minor + 2, k + 1);
        }
}

void mesh_builder::ellipsoid(vec3 c, vec3 x, vec3 y, vec3 z, vec3 h, int rings, int segments)
{
    if (too_thin(2.0f * h.x, 2.0f * h.y, 2.0f * h.z))
        return;
    rings = faces(rings, 3);
    segments = faces(segments, coarse() ? 4 : 6);
    // Rings of latitude from the -y pole to the +y pole; the poles are one
    // vertex each, so their rows are triangles, never squashed quads.
    auto place = [&](float beta, float alpha, vec3* p, vec3* n) {
        // (dx, dy, dz) is a direction on the unit sphere. The position multiplies it by the radii,
        // but the normal divides by them, as the slope of a stretched sphere demands: for h = (2,
        // 1, 1) the direction (0.6, 0.8, 0) has a normal along (0.3, 0.8, 0). No radius may be 0.
        float dx = std::cos(beta) * std::cos(alpha), dy = std::sin(beta), dz = std::cos(beta) * std::sin(alpha);
        *p = c + x * (h.x * dx) + y * (h.y * dy) + z * (h.z * dz);
        *n = x * (dx / h.x) + y * (dy / h.y) + z * (dz / h.z);
    };
    vec3 p, n;
    place(-kPi / 2, 0, &p, &n);
    int south = vertex(p, -y, 0.5f, 1.0f);
    int first = (int)mesh_->vertices.size();
    // Only the rows between the poles are stored here, so rings must be at least 2; with 1 there
    // would be no row for the pole triangles to join.
    for (int j = 1; j < rings; ++j)
        for (int i = 0; i <= segments; ++i) {
            float beta = -kPi / 2 + kPi * (float)j / (float)rings, alpha = 2.0f * kPi * (float)i / (float)segments;
            place(beta, alpha, &p, &n);
            vertex(p, n, (float)i / (float)segments, 1.0f - (float)j / (float)rings);
        }
    place(kPi / 2, 0, &p, &n);
    int north = vertex(p, y, 0.5f, 0.0f);
    // Rows count from 1, since row 0 is the south pole. With 6 segments, at(2, 3) is first + 7 +
    // 3.
    auto at = [&](int j, int i) { return first + (j - 1) * (segments + 1) + i; };
    for (int i = 0; i < segments; ++i) {
        triangle(south, at(1, i), at(1, i + 1));
        triangle(north, at(rings - 1, i + 1), at(rings - 1, i));
        for (int j = 1; j + 1 < rings; ++j)
            quad(at(j, i), at(j, i + 1), at(j + 1, i + 1), at(j + 1, i));
    }
}

void mesh_builder::slab(const std::vector<std::pair<float, float>>& outline, vec3 o, vec3 u, vec3 v, float thickness)
{
    vec3 n = unit(cross(u, v));
    // Counter-clockwise in (u, v), so the side faces' normals point out.
    float area = 0.0f;
    // The shoelace sum gives twice the signed area, which is negative for a clockwise outline.
    for (size_t i = 0; i < outline.size(); ++i) {
        const auto& a = outline[i];
        const auto& b = outline[(i + 1) % outline.size()];
        area += a.first * b.second - b.first * a.second;
    }
    // The reversed outline has a positive area, so this recurses at most once. The plane's axes
    // are passed on unchanged and the shape stays where it was.
    if (area < 0.0f) {
        std::vector<std::pair<float, float>> turned(outline.rbegin(), outline.rend());
        slab(turned, o, u, v, thickness);
        return;
    }
    // The bounds scale the outline to the texture rectangle, so the outline must have some extent
    // along both u and v.
    float u0 = 1e9f, u1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
    for (auto [a, b] : outline) {
        u0 = std::fmin(u0, a), u1 = std::fmax(u1, a);
        v0 = std::fmin(v0, b), v1 = std::fmax(v1, b);
    }
    const size_t count = outline.size();
    auto point = [&](size_t i, float side) {
        return o + u * outline[i].first + v * outline[i].second + n * (side * thickness * 0.5f);
    };
    for (float side : {-1.0f, 1.0f}) {
        int first = (int)mesh_->vertices.size();
        for (size_t i = 0; i < count; ++i) {
            // Both faces read the picture the right way round from outside.
            float fu = (outline[i].first - u0) / (u1 - u0);
            vertex(point(i, side), n * side, side > 0 ? fu : 1.0f - fu, (v1 - outline[i].second) / (v1 - v0));
        }
        // A fan from the first corner covers the outline with count - 2 triangles, which is right
        // only for a convex one.
        for (size_t i = 1; i + 1 < count; ++i)
            triangle(first, first + (int)i, first + (int)i + 1);
    }
    for (size_t i = 0; i < count && !narrow(thickness); ++i) {
        size_t j = (i + 1) % count;
        vec3 edge = point(j, 0) - point(i, 0);
        // For a counter-clockwise outline edge x n points outward: along the bottom edge of a
        // square, in direction u, it gives -v.
        vec3 out = unit(cross(edge, n));
        int k[4] = {vertex(point(i, -1), out, 0.5f, 0.5f), vertex(point(j, -1), out, 0.5f, 0.5f),
                    vertex(point(j, 1), out, 0.5f, 0.5f), vertex(point(i, 1), out, 0.5f, 0.5f)};
        quad(k[0], k[1], k[2], k[3]);
    }
}

void mesh_builder::disc(vec3 c, vec3 axis, float r0, float r1, float thickness, int sides)
{
    // The outer diameter fills two of the three extents, so it alone decides; a thin disc is not
    // dropped for its thickness.
    if (too_thin(2.0f * r1, 2.0f * r1, thickness))
        return;
    sides = faces(sides, 6);
    vec3 n = unit(axis), e1, e2;
    across_axis(n, &e1, &e2);
    for (float side : {-1.0f, 1.0f}) {
        vec3 centre = c + n * (side * thickness * 0.5f);
        int first = (int)mesh_->vertices.size();
        for (int i = 0; i <= sides; ++i) {
            float angle = 2.0f * kPi * (float)i / (float)sides;
            vec3 radial = e1 * std::cos(angle) + e2 * std::sin(angle);
            float u = (float)i / (float)sides;
            vertex(centre + radial * r0, n * side, u, 1.0f);
            vertex(centre + radial * r1, n * side, u, 0.0f);
        }
        for (int i = 0; i < sides; ++i) {
            int k = first + 2 * i;
            quad(k, k + 2, k + 3, k + 1);
        }
    }
    // The rim's outer and inner edges.
    for (float r : {r0, r1}) {
        if (r <= 0.0f || narrow(thickness))
            continue;
        // The wall at r0 faces the axis, so its normals are reversed, and triangle() winds its
        // faces to match.
        float out = r == r1 ? 1.0f : -1.0f;
        // The walls do not reuse the vertices of the flat sides, whose normals lie along the axis;
        // sharing them would shade the sharp edge as a round one.
        int first = (int)mesh_->vertices.size();
        for (int i = 0; i <= sides; ++i) {
            float angle = 2.0f * kPi * (float)i / (float)sides;
            vec3 radial = e1 * std::cos(angle) + e2 * std::sin(angle);
            vertex(c + radial * r - n * (thickness * 0.5f), radial * out, 0.5f, 0.5f);
            vertex(c + radial * r + n * (thickness * 0.5f), radial * out, 0.5f, 0.5f);
        }
        for (int i = 0; i < sides; ++i) {
            int k = first + 2 * i;
            quad(k, k + 2, k + 3, k + 1);
        }
    }
}

} // namespace datagen
