// Contact geometry: Newton refinement of a quartic, the nearest point of a
// wheel's ring, the torus against a triangle (full and probe) and a sphere
// against a triangle. Single precision except where a step says double.
#include "riders/contact_geometry.h"

#include <cmath>

namespace {

// 2^-20: the depth a triangle edge through the wheel's disc loses, and the
// distance below which an edge counts as running through the ring itself.
constexpr float edge_slack = 9.5367431640625e-7f;
// 2^-30: a smaller derivative ends the Newton refinement.
constexpr float flat_derivative = 9.313225746154785e-10f;

vec3 face_vector(const vec3 tri[3])
{
    return cross(tri[1] - tri[0], tri[2] - tri[0]);
}

vec3 unit(vec3 v)
{
    float l = std::sqrt(length_sq(v));
    if (l == 0.0f)
        return v;
    return {v.x / l, v.y / l, v.z / l};
}

float horner(const float a[5], float t)
{
    return (((a[4] * t + a[3]) * t + a[2]) * t + a[1]) * t + a[0];
}

float derivative(const float a[5], float t)
{
    double u = t;
    return (float)(4.0 * a[4] * u * u * u + 3.0 * a[3] * u * u + 2.0 * a[2] * u + (double)a[1]);
}

// The part of v perpendicular to the axis a.
vec3 perpendicular(vec3 v, vec3 a)
{
    float s = dot(v, a) / dot(a, a);
    return v - a * s;
}

float distance(vec3 a, vec3 b)
{
    return std::sqrt(length_sq(a - b));
}

// Steps 1 to 5 of the torus test, shared by the full test and the probe.
// Returns true when they settled the contact (out filled, depth returned in
// *depth); false when the edges and vertices must decide.
bool wheel_face_contact(vec3 c, vec3 a, float R, float r, const vec3 tri[3], contact_result* out, float* depth)
{
    const vec3 N = face_vector(tri);
    vec3 D = cross(cross(N, a), a);
    if (dot(N, D) > 0.0f)
        D = -D;
    float dl = std::sqrt(length_sq(D));
    vec3 reach;
    if (dl > 0.0f) {
        reach = D * (R / dl);
    } else {
        // The wheel lies flat on the plane: every ring point is as near as
        // any other, so take the one the on-axis rule gives.
        reach = ring_closest_point(c, a, R, c) - c;
        D = reach;
    }
    const vec3 Q = c + reach;
    const float q_height = dot(Q - tri[0], N);
    const float opposite_height = dot(c - reach - tri[0], N);

    vec3 normal, point;
    float d;
    if (q_height <= 0.0f && opposite_height <= 0.0f) {
        // The whole ring is under the face: a sunk wheel pushed up by its
        // full diameter while it stands over the triangle.
        if (!over_triangle(tri, c))
            return false;
        out->depth = 2.0f * R;
        out->point = Q;
        out->normal = {0.0f, 1.0f, 0.0f};
        *depth = out->depth;
        return true;
    }
    if (q_height <= 0.0f) {
        // The ring cuts the plane.
        float nd = dot(N, D);
        vec3 X = nd != 0.0f ? c + D * (dot(tri[0] - c, N) / nd) : c;
        if (inside_prism(tri, X)) {
            normal = N;
            d = -q_height / std::sqrt(length_sq(N)) + r;
            point = Q;
        } else {
            bool side[3];
            for (int i = 0; i < 3; ++i)
                side[i] = dot(tri[i] - c, a) > 0.0f;
            bool found = false;
            for (int i = 0; i < 3 && !found; ++i) {
                int j = (i + 1) % 3;
                vec3 e = tri[j] - tri[i];
                vec3 out_i = cross(e, N);
                if (!(dot(out_i, X - tri[i]) > 0.0f) || side[i] == side[j])
                    continue;
                float den = dot(e, a);
                vec3 I = den != 0.0f ? tri[i] + e * (dot(c - tri[i], a) / den) : tri[i];
                if (!(length_sq(I - c) < R * R))
                    continue;
                vec3 T = cross(I - c, a);
                if (dot(N, T) < 0.0f)
                    T = -T;
                normal = unit(cross(e, T));
                d = r - edge_slack;
                point = I;
                found = true;
            }
            if (!found)
                return false;
        }
    } else {
        // The ring is above the plane: the face decides when the ring's
        // lowest point stands over it.
        if (!inside_prism(tri, Q))
            return false;
        normal = N;
        vec3 F = Q - N * (q_height / length_sq(N));
        d = r - distance(Q, F);
        point = F;
    }
    vec3 n = unit(normal);
    out->depth = d;
    out->normal = n;
    out->point = ring_closest_point(c, a, R, point) - n * r;
    *depth = d;
    return true;
}

// Coefficients of the quartic whose roots are the edge parameters s at which
// the squared distance from Pi + s e to the ring is stationary.
void edge_quartic(vec3 y0, vec3 e, vec3 a, float R, float q[5])
{
    const float aa = dot(a, a);
    const float ee = dot(e, e);
    const float ea = dot(e, a);
    const float y0e = dot(y0, e);
    const float y0a = dot(y0, a);
    const float y0y0 = dot(y0, y0);
    // g(s) = Y.e - (Y.a)(e.a)/|a|^2, h(s) = |Y|^2 - (Y.a)^2/|a|^2, p(s) = Y.e.
    const float g0 = y0e - y0a * ea / aa;
    const float g1 = ee - ea * ea / aa;
    const float h0 = y0y0 - y0a * y0a / aa;
    const float h1 = 2.0f * y0e - 2.0f * y0a * ea / aa;
    const float h2 = g1;
    const float p0 = y0e;
    const float p1 = ee;
    const float R2 = R * R;
    q[0] = R2 * g0 * g0 - p0 * p0 * h0;
    q[1] = R2 * 2.0f * g0 * g1 - (p0 * p0 * h1 + 2.0f * p0 * p1 * h0);
    q[2] = R2 * g1 * g1 - (p0 * p0 * h2 + 2.0f * p0 * p1 * h1 + p1 * p1 * h0);
    q[3] = -(2.0f * p0 * p1 * h2 + p1 * p1 * h1);
    q[4] = -(p1 * p1 * h2);
}

float clamp01(float s)
{
    return s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
}

// Step 6: the nearest edge or vertex decides.
float wheel_edge_vertex_contact(vec3 c, vec3 a, float R, float r, const vec3 tri[3], contact_result* out)
{
    int best_edge = -1;
    float best_edge_dist = 0.0f;
    vec3 best_edge_point = {}, best_ring_point = {};
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        vec3 e = tri[j] - tri[i];
        float ee = dot(e, e);
        float q[5];
        edge_quartic(tri[i] - c, e, a, R, q);
        float s0 = dot(c - tri[i], e) / ee;
        vec3 w = cross(cross(e, a), a);
        double w2 = (double)length_sq(w);
        float U;
        if (w2 < (double)R * 1e-6)
            U = 0.001f * R;
        else
            U = R * std::fabs(dot(e, unit(w))) / ee;
        float edge_dist = 0.0f;
        vec3 edge_point = {}, ring_point = {};
        for (int k = 0; k < 2; ++k) {
            float s = clamp01(quartic_newton_root(q, k == 0 ? s0 - U : s0 + U));
            vec3 X = tri[i] + e * s;
            vec3 P = ring_closest_point(c, a, R, X);
            float dist = distance(P, X);
            if (k == 0 || dist < edge_dist) {
                edge_dist = dist;
                edge_point = X;
                ring_point = P;
            }
        }
        if (best_edge < 0 || edge_dist < best_edge_dist) {
            best_edge = i;
            best_edge_dist = edge_dist;
            best_edge_point = edge_point;
            best_ring_point = ring_point;
        }
    }

    int best_vertex = -1;
    float best_dist = best_edge_dist;
    for (int v = 0; v < 3; ++v) {
        vec3 w = perpendicular(tri[v] - c, a);
        float wl2 = length_sq(w);
        if (wl2 > R * R)
            w = w * (R / std::sqrt(wl2));
        float dist = distance(c + w, tri[v]);
        if (dist < best_dist) {
            best_dist = dist;
            best_vertex = v;
        }
    }

    if (best_vertex >= 0) {
        vec3 V = tri[best_vertex];
        out->point = V;
        out->normal = dot(V - c, a) > 0.0f ? -a : a;
        out->depth = r - best_dist;
        return out->depth;
    }
    if (best_edge_dist > edge_slack) {
        out->point = best_edge_point;
        out->normal = best_ring_point - best_edge_point;
        out->depth = r - best_edge_dist;
        return out->depth;
    }
    // The edge runs through the ring itself.
    const vec3 N = face_vector(tri);
    vec3 e = tri[(best_edge + 1) % 3] - tri[best_edge];
    vec3 T = cross(best_ring_point - c, a);
    if (dot(N, T) < 0.0f)
        T = -T;
    vec3 eT = cross(e, T);
    vec3 n = length_sq(eT) < edge_slack ? unit(N) : unit(eT);
    out->normal = n;
    out->point = ring_closest_point(c, a, R, best_edge_point) - n * r;
    out->depth = r - best_edge_dist;
    return out->depth;
}

} // namespace

bool inside_prism(const vec3 tri[3], vec3 x)
{
    const vec3 N = face_vector(tri);
    for (int i = 0; i < 3; ++i) {
        vec3 out = cross(tri[(i + 1) % 3] - tri[i], N);
        if (dot(out, x - tri[i]) > 0.0f)
            return false;
    }
    return true;
}

bool over_triangle(const vec3 tri[3], vec3 x)
{
    for (int i = 0; i < 3; ++i) {
        vec3 e = tri[(i + 1) % 3] - tri[i];
        vec3 d = x - tri[i];
        if (e.x * d.z - e.z * d.x > 0.0f)
            return false;
    }
    return true;
}

float quartic_newton_root(const float a[5], float start)
{
    float t = start;
    float ft = horner(a, t);
    for (int step = 0; step < 4; ++step) {
        float fp = derivative(a, t);
        if (std::fabs(fp) < flat_derivative)
            return t;
        float next = t - ft / fp;
        float fn = horner(a, next);
        // A refused step keeps t; an accepted one never raises |f|, so the
        // last accepted value is also the better of the final two.
        if (std::fabs(fn) > std::fabs(ft))
            return t;
        t = next;
        ft = fn;
    }
    return t;
}

vec3 ring_closest_point(vec3 centre, vec3 axis, float R, vec3 point)
{
    vec3 d = perpendicular(point - centre, axis);
    const double limit = (double)R * 1e-6;
    if ((double)length_sq(d) < limit) {
        // On the axis: the first combination of coordinate directions that
        // has a usable part across the axis.
        for (int k = 1; k < 8; ++k) {
            vec3 e = {(k & 1) ? R : 0.0f, (k & 2) ? R : 0.0f, (k & 4) ? R : 0.0f};
            vec3 p = perpendicular(e, axis);
            if ((double)length_sq(p) >= limit) {
                d = p;
                break;
            }
        }
    }
    double l2 = (double)length_sq(d);
    if (l2 <= 0.0)
        return centre;
    float s = (float)((double)R / std::sqrt(l2));
    return centre + d * s;
}

bool beyond_wheel_slab(vec3 centre, vec3 axle, float r, const vec3 tri[3])
{
    const float aa = dot(axle, axle);
    if (!(aa > 0.0f))
        return false;
    const float inv = 1.0f / std::sqrt(aa);
    // A margin of a thousandth of the tube and 1/128 ft covers the rounding
    // of the edge and vertex distances far out on a large field.
    const float half = r * 1.001f + 1.0f / 128.0f;
    int above = 0, below = 0;
    for (int i = 0; i < 3; ++i) {
        const float h = dot(tri[i] - centre, axle) * inv;
        above += h > half;
        below += h < -half;
    }
    return above == 3 || below == 3;
}

float wheel_triangle_contact(vec3 centre, vec3 axle, float R, float r, const vec3 tri[3], contact_result* out)
{
    float depth;
    if (wheel_face_contact(centre, axle, R, r, tri, out, &depth))
        return depth;
    return wheel_edge_vertex_contact(centre, axle, R, r, tri, out);
}

float wheel_triangle_probe(vec3 centre, vec3 axle, float R, float r, const vec3 tri[3], contact_result* out)
{
    float depth;
    if (wheel_face_contact(centre, axle, R, r, tri, out, &depth))
        return depth;
    *out = {};
    return 0.0f;
}

float sphere_triangle_contact(vec3 centre, float radius, const vec3 tri[3], contact_result* out)
{
    vec3 n;
    float depth;
    if (inside_prism(tri, centre)) {
        n = unit(face_vector(tri));
        depth = radius - dot(centre - tri[0], n);
        // Sunk deeper than its radius: it counts only over the triangle,
        // so a sphere under a neighbouring slope is not pulled sideways.
        if (depth > 2.0f * radius && !over_triangle(tri, centre)) {
            *out = {};
            return 0.0f;
        }
    } else {
        int edge = -1;
        float t = 0.0f;
        for (int i = 0; i < 3 && edge < 0; ++i) {
            vec3 e = tri[(i + 1) % 3] - tri[i];
            t = dot(centre - tri[i], e) / dot(e, e);
            if (t >= 0.0f && t <= 1.0f)
                edge = i;
        }
        if (edge >= 0) {
            vec3 e = tri[(edge + 1) % 3] - tri[edge];
            vec3 d = (centre - tri[edge]) - e * t;
            float l = std::sqrt(length_sq(d));
            depth = radius - l;
            n = l > 0.0f ? vec3{d.x / l, d.y / l, d.z / l} : d;
        } else {
            int v = 0;
            float best = length_sq(centre - tri[0]);
            for (int k = 1; k < 3; ++k) {
                float d2 = length_sq(centre - tri[k]);
                if (d2 < best) {
                    best = d2;
                    v = k;
                }
            }
            vec3 d = centre - tri[v];
            n = unit(d);
            depth = radius - std::sqrt(length_sq(d));
        }
    }
    out->depth = depth;
    out->normal = n;
    out->point = centre - n * radius;
    return depth;
}
