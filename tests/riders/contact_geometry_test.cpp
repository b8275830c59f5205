// Contact geometry: the Newton refinement, the ring's nearest point, the torus
// and the sphere against single triangles, checked on hand-built cases and
// against brute-force sampling over random triangles.
#include "riders/contact_geometry.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

constexpr float two_pow_minus_20 = 9.5367431640625e-7f;

// A flat face at y = 0 over the region x, z >= -10, x + z <= 20, with N up.
const vec3 flat[3] = {{-10, 0, -10}, {-10, 0, 30}, {30, 0, -10}};

void expect_vec(vec3 got, vec3 want, float tol)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST(QuarticNewtonRoot, ConvergesToTheNearRoot)
{
    // (t - 0.3)(t + 2)(t - 1.5)(t - 4) expanded.
    const double r[4] = {0.3, -2.0, 1.5, 4.0};
    double c[5] = {1, 0, 0, 0, 0};
    for (double root : r) {
        double n[5] = {};
        for (int k = 0; k < 4; ++k) {
            n[k + 1] += c[k];
            n[k] -= root * c[k];
        }
        for (int k = 0; k < 5; ++k)
            c[k] = n[k];
    }
    float a[5];
    for (int k = 0; k < 5; ++k)
        a[k] = (float)c[k];
    EXPECT_NEAR(quartic_newton_root(a, 0.25f), 0.3f, 1e-5f);
    EXPECT_NEAR(quartic_newton_root(a, 1.45f), 1.5f, 1e-4f);
}

TEST(QuarticNewtonRoot, FlatDerivativeKeepsTheStart)
{
    const float a[5] = {-1, 0, 1, 0, 0}; // t^2 - 1, flat at 0
    EXPECT_EQ(quartic_newton_root(a, 0.0f), 0.0f);
}

TEST(QuarticNewtonRoot, AStepThatRaisesTheValueIsRefused)
{
    // t^4 - t^2 + 0.5 has no real root; from 0.72 the first Newton step
    // lands where |f| is larger, so the start comes back.
    const float a[5] = {0.5f, 0, -1, 0, 1};
    float f0 = 0.5f - 0.72f * 0.72f + 0.72f * 0.72f * 0.72f * 0.72f;
    float d = 4 * 0.72f * 0.72f * 0.72f - 2 * 0.72f;
    float t1 = 0.72f - f0 / d;
    float f1 = 0.5f - t1 * t1 + t1 * t1 * t1 * t1;
    ASSERT_GT(std::fabs(f1), std::fabs(f0));
    EXPECT_EQ(quartic_newton_root(a, 0.72f), 0.72f);
}

TEST(RingClosestPoint, OffAxisPointsProjectOntoTheRing)
{
    vec3 c = {1, 2, 3};
    vec3 p = ring_closest_point(c, {2, 0, 0}, 1.5f, {5, 2, 7});
    expect_vec(p, {1, 2, 4.5f}, 1e-6f);
}

struct on_axis_case {
    vec3 axis;
    vec3 want_offset;
};

class RingOnAxis : public ::testing::TestWithParam<on_axis_case> {};

TEST_P(RingOnAxis, TakesTheFirstUsableCoordinateDirection)
{
    const on_axis_case& k = GetParam();
    vec3 c = {4, 5, 6};
    vec3 p = ring_closest_point(c, k.axis, 2.0f, c + k.axis * 3.0f);
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    expect_vec(p - c, k.want_offset, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Axes, RingOnAxis,
                         ::testing::Values(on_axis_case{{1, 0, 0}, {0, 2, 0}}, on_axis_case{{0, 1, 0}, {2, 0, 0}},
                                           on_axis_case{{0, 0, 1}, {2, 0, 0}},
                                           // (R, R, 0) lies along the axis; (R, 0, 0) is the first usable one.
                                           on_axis_case{{1, 1, 0}, {1.41421356f, -1.41421356f, 0}}),
                         [](const auto& info) {
                             const vec3& a = info.param.axis;
                             return case_name("axis_%g_%g_%g", double(a.x), double(a.y), double(a.z));
                         });

TEST(WheelTriangle, UprightWheelAboveTheFaceWithinTheTube)
{
    const float R = 1.0f, r = 0.2f;
    for (float h : {0.05f, 0.1f, 0.19f}) {
        contact_result c;
        float d = wheel_triangle_contact({1, R + h, 2}, {1, 0, 0}, R, r, flat, &c);
        EXPECT_NEAR(d, r - h, 1e-6f);
        EXPECT_NEAR(c.depth, d, 0);
        expect_vec(c.normal, {0, 1, 0}, 1e-6f);
        expect_vec(c.point, {1, h - r, 2}, 1e-6f);
    }
}

TEST(WheelTriangle, RingCrossingTheFaceAddsTheTube)
{
    const float R = 1.0f, r = 0.2f;
    for (float s : {0.05f, 0.4f, 0.9f}) {
        contact_result c;
        float d = wheel_triangle_contact({1, R - s, 2}, {1, 0, 0}, R, r, flat, &c);
        EXPECT_NEAR(d, s + r, 1e-6f);
        expect_vec(c.normal, {0, 1, 0}, 1e-6f);
    }
}

TEST(WheelTriangle, RingWhollyBelowTheFaceGivesTheDiameter)
{
    const float R = 1.1f, r = 0.2f;
    for (vec3 axle : {vec3{1, 0, 0}, vec3{1, 0.5f, 0.3f}, vec3{0.1f, 1, 0}, vec3{0, 0, 3}}) {
        contact_result c;
        float d = wheel_triangle_contact({1, -R - 0.5f, 2}, axle, R, r, flat, &c);
        EXPECT_EQ(d, 2.0f * R);
        expect_vec(c.normal, {0, 1, 0}, 0);
        contact_result p;
        EXPECT_EQ(wheel_triangle_probe({1, -R - 0.5f, 2}, axle, R, r, flat, &p), 2.0f * R);
    }
}

TEST(WheelTriangle, SunkWheelBesideTheTriangleIsLeftToTheEdges)
{
    const float R = 1.0f, r = 0.2f;
    const vec3 small[3] = {{5, 0, 5}, {5, 0, 6}, {6, 0, 5}};
    contact_result c;
    EXPECT_EQ(wheel_triangle_probe({0, -2, 0}, {1, 0, 0}, R, r, small, &c), 0.0f);
    EXPECT_LT(wheel_triangle_contact({0, -2, 0}, {1, 0, 0}, R, r, small, &c), 0.0f);
}

TEST(WheelTriangle, EdgeThroughTheDiscLosesOnlyTheSlack)
{
    // A triangle in front of the wheel (z from 0.5) whose back edge crosses
    // the wheel plane x = 0 inside the disc, however deep the wheel sits.
    const vec3 tri[3] = {{-1, 0, 0.5f}, {0, 0, 1.5f}, {1, 0, 0.5f}};
    const float R = 1.0f, r = 0.25f;
    for (float sink : {0.3f, 0.5f, 0.8f}) {
        contact_result c;
        float d = wheel_triangle_contact({0, R - sink, 0}, {1, 0, 0}, R, r, tri, &c);
        EXPECT_EQ(d, r - two_pow_minus_20);
        EXPECT_NEAR(std::sqrt(length_sq(c.normal)), 1.0f, 1e-6f);
        EXPECT_GT(c.normal.y, 0.0f);
        EXPECT_LT(c.normal.z, 0.0f); // pushes the wheel back off the edge
        contact_result p;
        EXPECT_EQ(wheel_triangle_probe({0, R - sink, 0}, {1, 0, 0}, R, r, tri, &p), r - two_pow_minus_20);
    }
}

TEST(WheelTriangle, ProbeIgnoresEdgesThatTheFullTestFinds)
{
    // The wheel beside the triangle, its tube reaching over one edge.
    const vec3 tri[3] = {{0.1f, 0, -1}, {0.1f, 0, 1}, {2, 0, -1}};
    const float R = 1.0f, r = 0.3f;
    contact_result c, p;
    float d = wheel_triangle_contact({-0.05f, R + 0.05f, 0}, {1, 0, 0}, R, r, tri, &c);
    EXPECT_GT(d, 0.0f);
    EXPECT_EQ(wheel_triangle_probe({-0.05f, R + 0.05f, 0}, {1, 0, 0}, R, r, tri, &p), 0.0f);
}

TEST(WheelTriangle, VertexInsideTheDiscIsMeasuredToTheDisc)
{
    // A spike beside an upright wheel, 0.1 ft from its plane and well
    // inside its rim: the disc, not the ring, is what the spike meets.
    vec3 tri[3] = {{0.1f, 0.5f, 0}, {3, 0, 2}, {3, 0, -2}};
    ASSERT_GT(cross(tri[1] - tri[0], tri[2] - tri[0]).y, 0.0f);
    const float R = 1.0f, r = 0.25f;
    contact_result c;
    float d = wheel_triangle_contact({0, 1, 0}, {1, 0, 0}, R, r, tri, &c);
    EXPECT_NEAR(d, r - 0.1f, 1e-6f);
    expect_vec(c.point, tri[0], 0);
    expect_vec(c.normal, {-1, 0, 0}, 0); // from the spike's side towards the wheel plane
    // The same spike on the other side of the plane pushes the other way.
    vec3 mirrored[3] = {{-0.1f, 0.5f, 0}, {-3, 0, -2}, {-3, 0, 2}};
    d = wheel_triangle_contact({0, 1, 0}, {1, 0, 0}, R, r, mirrored, &c);
    EXPECT_NEAR(d, r - 0.1f, 1e-6f);
    expect_vec(c.normal, {1, 0, 0}, 0);
}

TEST(SphereTriangle, NearAVertexOutsideEveryEdgeSpan)
{
    const vec3 tri[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    struct {
        vec3 centre;
        int vertex;
    } cases[] = {{{-1.5f, 0.2f, -0.2f}, 0}, {{1.5f, 0.1f, -0.6f}, 2}};
    for (auto& k : cases) {
        contact_result c;
        vec3 d = k.centre - tri[k.vertex];
        float dist = std::sqrt(length_sq(d));
        EXPECT_NEAR(sphere_triangle_contact(k.centre, 2.0f, tri, &c), 2.0f - dist, 1e-6f);
        expect_vec(c.normal, d * (1.0f / dist), 1e-6f);
        expect_vec(c.point, k.centre - c.normal * 2.0f, 1e-6f);
    }
}

TEST(SphereTriangle, DeepBelowCountsOnlyOverTheTriangle)
{
    contact_result c;
    // Five feet under a flat face: over the triangle, depth 6.
    EXPECT_NEAR(sphere_triangle_contact({1, -5, 2}, 1.0f, flat, &c), 6.0f, 1e-5f);
    expect_vec(c.normal, {0, 1, 0}, 1e-6f);
    // Five feet under a 45-degree face along its normal: inside the prism,
    // but beside the triangle seen from above.
    const vec3 slope[3] = {{0, 0, 0}, {0, 0, 1}, {1, 1, 0}};
    vec3 n = {-0.70710678f, 0.70710678f, 0};
    vec3 middle = {1.0f / 3, 1.0f / 3, 1.0f / 3};
    vec3 centre = middle - n * 5.0f;
    ASSERT_TRUE(inside_prism(slope, centre));
    ASSERT_FALSE(over_triangle(slope, centre));
    EXPECT_EQ(sphere_triangle_contact(centre, 1.0f, slope, &c), 0.0f);
    // Within two radii the same sphere counts.
    EXPECT_NEAR(sphere_triangle_contact(middle - n * 0.5f, 1.0f, slope, &c), 1.5f, 1e-5f);
}

// ---- brute force ----

struct dvec {
    double x, y, z;
};
dvec dv(vec3 v)
{
    return {v.x, v.y, v.z};
}
dvec operator-(dvec a, dvec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
dvec operator+(dvec a, dvec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
dvec operator*(dvec a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double ddot(dvec a, dvec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
dvec dcross(dvec a, dvec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dlen(dvec a)
{
    return std::sqrt(ddot(a, a));
}

// Smallest distance from p to points sampled over the triangle.
double sampled_triangle_distance(const vec3 tri[3], dvec p, int n)
{
    dvec a = dv(tri[0]), b = dv(tri[1]), c = dv(tri[2]);
    double best = 1e30;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; i + j <= n; ++j) {
            double u = (double)i / n, v = (double)j / n;
            dvec q = a + (b - a) * u + (c - a) * v;
            best = std::min(best, dlen(p - q));
        }
    return best;
}

// Exact distance from p to the triangle (closest-point regions).
double triangle_distance(const vec3 tri[3], dvec p)
{
    dvec a = dv(tri[0]), b = dv(tri[1]), c = dv(tri[2]);
    dvec ab = b - a, ac = c - a, ap = p - a;
    double d1 = ddot(ab, ap), d2 = ddot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return dlen(p - a);
    dvec bp = p - b;
    double d3 = ddot(ab, bp), d4 = ddot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return dlen(p - b);
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return dlen(p - (a + ab * (d1 / (d1 - d3))));
    dvec cp = p - c;
    double d5 = ddot(ab, cp), d6 = ddot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return dlen(p - c);
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return dlen(p - (a + ac * (d2 / (d2 - d6))));
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return dlen(p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
    double denom = 1.0 / (va + vb + vc);
    return dlen(p - (a + ab * (vb * denom) + ac * (vc * denom)));
}

struct random_scene {
    std::mt19937 gen;
    explicit random_scene(unsigned seed) : gen(seed) {}
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }

    // A wheel's ring and tube radii and an axle; false for an axle too short
    // to use.
    bool wheel(float* R, float* r, vec3* axle)
    {
        *R = uniform(0.8f, 1.2f);
        *r = uniform(0.1f, 0.3f);
        const float x = uniform(-1, 1), y = uniform(-0.4f, 0.4f), z = uniform(-1, 1);
        *axle = {x, y, z};
        return length_sq(*axle) >= 0.05f;
    }

    // A ground-like triangle near the origin, ordered so N points up, with
    // a face that is no steeper than 60 degrees and not a sliver.
    void triangle(vec3 tri[3], float size)
    {
        for (;;) {
            for (int k = 0; k < 3; ++k)
                tri[k] = {uniform(-size, size), uniform(-0.5f * size, 0.5f * size), uniform(-size, size)};
            vec3 n = cross(tri[1] - tri[0], tri[2] - tri[0]);
            if (n.y < 0) {
                vec3 t = tri[1];
                tri[1] = tri[2];
                tri[2] = t;
                n = -n;
            }
            float area2 = std::sqrt(length_sq(n));
            float longest = 0;
            for (int k = 0; k < 3; ++k)
                longest = std::max(longest, length_sq(tri[(k + 1) % 3] - tri[k]));
            if (n.y > 0.5f * area2 && area2 > 0.2f * longest)
                return;
        }
    }
};

TEST(SphereTriangleBruteForce, AgreesWithSampledDistances)
{
    random_scene scene(20211126);
    int face = 0, vertex = 0, single_edge = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        vec3 tri[3];
        scene.triangle(tri, 1.5f);
        float rho = scene.uniform(0.2f, 0.8f);
        vec3 centre = {scene.uniform(-2.0f, 2.0f), scene.uniform(-0.2f, 1.5f), scene.uniform(-2.0f, 2.0f)};
        vec3 N = cross(tri[1] - tri[0], tri[2] - tri[0]);
        if (dot(centre - tri[0], N) < 0)
            continue; // below the face, where the rule is not a distance
        contact_result c;
        float depth = sphere_triangle_contact(centre, rho, tri, &c);
        double reported = (double)rho - depth;
        double sampled = sampled_triangle_distance(tri, dv(centre), 160);
        double exact = triangle_distance(tri, dv(centre));
        ASSERT_NEAR(sampled, exact, 0.03) << "sampling";
        EXPECT_NEAR(std::sqrt(length_sq(c.normal)), 1.0f, 1e-5f);
        expect_vec(c.point, centre - c.normal * rho, 1e-5f);
        // Every reported distance is the distance to a point of the triangle.
        EXPECT_GE(reported, exact - 1e-4) << trial;

        bool outside[3];
        int outside_count = 0;
        for (int i = 0; i < 3; ++i) {
            vec3 out = cross(tri[(i + 1) % 3] - tri[i], N);
            outside[i] = dot(out, centre - tri[i]) > 0;
            outside_count += outside[i];
        }
        int first_edge = -1;
        for (int i = 0; i < 3 && first_edge < 0; ++i) {
            vec3 e = tri[(i + 1) % 3] - tri[i];
            float t = dot(centre - tri[i], e) / dot(e, e);
            if (t >= 0 && t <= 1)
                first_edge = i;
        }
        if (outside_count == 0) {
            ++face;
            EXPECT_NEAR(reported, sampled, 0.03) << trial;
        } else if (first_edge < 0) {
            ++vertex;
            EXPECT_NEAR(reported, exact, 1e-4) << trial;
        } else if (outside_count == 1 && outside[first_edge]) {
            ++single_edge;
            EXPECT_NEAR(reported, exact, 1e-4) << trial;
        }
    }
    EXPECT_GT(face, 50);
    EXPECT_GT(vertex, 20);
    EXPECT_GT(single_edge, 20);
}

// Smallest distance from the ring to the triangle, over sampled ring points.
double sampled_ring_distance(vec3 c, vec3 a, float R, const vec3 tri[3], int samples)
{
    dvec axis = dv(a) * (1.0 / dlen(dv(a)));
    dvec helper = std::fabs(axis.x) < 0.9 ? dvec{1, 0, 0} : dvec{0, 1, 0};
    dvec u = dcross(axis, helper);
    u = u * (1.0 / dlen(u));
    dvec v = dcross(axis, u);
    double best = 1e30;
    for (int k = 0; k < samples; ++k) {
        double th = 2 * M_PI * k / samples;
        dvec p = dv(c) + (u * std::cos(th) + v * std::sin(th)) * R;
        best = std::min(best, triangle_distance(tri, p));
    }
    return best;
}

TEST(WheelTriangleBruteForce, AgreesWithTheSampledTorusAboveTheFace)
{
    random_scene scene(128);
    int face = 0, edges = 0, compared = 0, close_edges = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        vec3 tri[3];
        scene.triangle(tri, 1.2f);
        float R, r;
        vec3 axle;
        if (!scene.wheel(&R, &r, &axle))
            continue;
        vec3 centre = {scene.uniform(-1.5f, 1.5f), 0, scene.uniform(-1.5f, 1.5f)};
        // Lift the wheel so its lowest ring point is a little above the
        // triangle's plane: the ring never cuts the face.
        vec3 N = cross(tri[1] - tri[0], tri[2] - tri[0]);
        vec3 n = N * (1.0f / std::sqrt(length_sq(N)));
        vec3 D = cross(cross(N, axle), axle);
        if (dot(N, D) > 0)
            D = -D;
        vec3 reach = D * (R / std::sqrt(length_sq(D)));
        float h = scene.uniform(0.01f, 0.35f);
        centre.y = (h - dot(vec3{centre.x, 0, centre.z} + reach - tri[0], n)) / n.y;
        ASSERT_NEAR(dot(centre + reach - tri[0], n), h, 2e-4f);

        // Vertices inside the disc's cylinder are measured to the filled
        // disc, not the ring; keep to triangles whose vertices lie outside it.
        bool vertex_in_disc = false;
        for (int k = 0; k < 3; ++k) {
            vec3 d = tri[k] - centre;
            vec3 w = d - axle * (dot(d, axle) / dot(axle, axle));
            vertex_in_disc |= length_sq(w) <= R * R;
        }
        double sampled = sampled_ring_distance(centre, axle, R, tri, 4096);
        if (vertex_in_disc || sampled > 2 * r)
            continue;
        contact_result c;
        float depth = wheel_triangle_contact(centre, axle, R, r, tri, &c);
        ++compared;
        bool on_face = inside_prism(tri, centre + reach);
        (on_face ? face : edges)++;
        double truth = (double)r - sampled;
        if (on_face) {
            EXPECT_NEAR(depth, truth, 2e-3) << trial;
        } else {
            // Four Newton steps from the two starts do not always settle on
            // the edge's nearest point: never deeper than the torus, a few
            // millimetres shallow at worst, and mostly exact.
            EXPECT_LE(depth, truth + 1e-4) << trial;
            EXPECT_GE(depth, truth - 0.025) << trial;
            close_edges += std::fabs(depth - truth) < 2e-3;
        }
    }
    EXPECT_GT(face, 30);
    EXPECT_GT(edges, 30);
    EXPECT_GT(compared, 100);
    EXPECT_GE(close_edges * 10, edges * 8);
}

TEST(WheelTriangleBruteForce, CuttingRingReachesItsDeepestSampledPoint)
{
    random_scene scene(7);
    int compared = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const vec3 big[3] = {{-20, 0, -20}, {-20, 0, 60}, {60, 0, -20}};
        vec3 tri[3];
        float tilt_x = scene.uniform(-0.3f, 0.3f), tilt_z = scene.uniform(-0.3f, 0.3f);
        for (int k = 0; k < 3; ++k)
            tri[k] = {big[k].x, big[k].x * tilt_x + big[k].z * tilt_z, big[k].z};
        const float R = 1.0f, r = 0.2f;
        vec3 axle = {scene.uniform(-1, 1), scene.uniform(-0.5f, 0.5f), scene.uniform(-1, 1)};
        if (length_sq(axle) < 0.05f)
            continue;
        vec3 centre = {scene.uniform(-2, 2), 0, scene.uniform(-2, 2)};
        centre.y = centre.x * tilt_x + centre.z * tilt_z + scene.uniform(-0.6f, 0.6f);
        vec3 N = cross(tri[1] - tri[0], tri[2] - tri[0]);
        dvec n = dv(N) * (1.0 / dlen(dv(N)));
        // Deepest sampled ring point below the plane.
        dvec axis = dv(axle) * (1.0 / dlen(dv(axle)));
        dvec u = dcross(axis, std::fabs(axis.x) < 0.9 ? dvec{1, 0, 0} : dvec{0, 1, 0});
        u = u * (1.0 / dlen(u));
        dvec v = dcross(axis, u);
        double deepest = -1e30, highest = -1e30;
        for (int k = 0; k < 4096; ++k) {
            double th = 2 * M_PI * k / 4096;
            dvec p = dv(centre) + (u * std::cos(th) + v * std::sin(th)) * R;
            double below = -ddot(p - dv(tri[0]), n);
            deepest = std::max(deepest, below);
            highest = std::max(highest, -below);
        }
        if (deepest <= 0 || highest <= 0)
            continue; // the ring must cut the plane
        contact_result c;
        float depth = wheel_triangle_contact(centre, axle, R, r, tri, &c);
        ++compared;
        EXPECT_NEAR(depth, deepest + r, 1e-4) << trial;
        EXPECT_NEAR(c.normal.x, n.x, 1e-5);
        EXPECT_NEAR(c.normal.y, n.y, 1e-5);
        EXPECT_NEAR(c.normal.z, n.z, 1e-5);
    }
    EXPECT_GT(compared, 100);
}

TEST(WheelTriangleBruteForce, AxleParallelToAnEdge)
{
    // The wheel beside the edge x = 0.3 (z from -2 to 2), axle along it: the
    // quartic starts use the fallback half-width and still find the edge.
    const vec3 tri[3] = {{0.3f, 0, -2}, {0.3f, 0, 2}, {3, 0, -2}};
    const float R = 1.0f, r = 0.25f;
    for (float lift : {0.05f, 0.1f, 0.2f}) {
        vec3 centre = {0.0f, R + lift, 0.4f};
        vec3 axle = {0, 0, 1};
        contact_result c;
        float depth = wheel_triangle_contact(centre, axle, R, r, tri, &c);
        double sampled = sampled_ring_distance(centre, axle, R, tri, 8192);
        EXPECT_NEAR(depth, (double)r - sampled, 1e-3) << lift;
        EXPECT_TRUE(std::isfinite(c.normal.x) && std::isfinite(c.normal.y) && std::isfinite(c.normal.z));
    }
}

} // namespace

namespace {

struct slab_case {
    const char* name;
    vec3 tri[3];
    vec3 axle;
    bool beyond;
};

// A wheel at the origin with its tube 0.2 thick; the slab reaches a little
// past |x| = 0.2 for an axle along x.
const slab_case slab_cases[] = {
    {"all_beyond_positive", {{0.3f, 0, 0}, {0.5f, 0, 1}, {0.4f, 1, 0}}, {1, 0, 0}, true},
    {"all_beyond_negative", {{-0.3f, 0, 0}, {-0.5f, 0, 1}, {-0.4f, 1, 0}}, {1, 0, 0}, true},
    {"longer_axle_same_slab", {{0.3f, 0, 0}, {0.5f, 0, 1}, {0.4f, 1, 0}}, {4, 0, 0}, true},
    {"straddling_the_plane", {{-0.3f, 0, 0}, {0.5f, 0, 1}, {0.4f, 1, 0}}, {1, 0, 0}, false},
    {"one_vertex_inside", {{0.1f, 0, 0}, {0.5f, 0, 1}, {0.4f, 1, 0}}, {1, 0, 0}, false},
    {"on_the_tube_edge", {{0.2f, 0, 0}, {0.5f, 0, 1}, {0.4f, 1, 0}}, {1, 0, 0}, false},
    {"within_the_margin", {{0.205f, 0, 0}, {0.5f, 0, 1}, {0.4f, 1, 0}}, {1, 0, 0}, false},
    {"tilted_axle_beyond", {{1, 1, 0}, {1, 2, 1}, {2, 1, 1}}, {0.6f, 0.8f, 0}, true},
    {"zero_axle", {{0.3f, 0, 0}, {0.5f, 0, 1}, {0.4f, 1, 0}}, {0, 0, 0}, false},
};

class WheelSlab : public ::testing::TestWithParam<slab_case> {};

TEST_P(WheelSlab, SaysWhetherTheTriangleLiesBeyondTheTube)
{
    const slab_case& c = GetParam();
    EXPECT_EQ(beyond_wheel_slab({0, 0, 0}, c.axle, 0.2f, c.tri), c.beyond);
}

INSTANTIATE_TEST_SUITE_P(Cases, WheelSlab, ::testing::ValuesIn(slab_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// Over random wheels and triangles, also far out on a large field where the
// rounding is coarse: a triangle beyond the slab is farther than the tube
// from the sampled ring, and whenever the full torus test gives it a
// positive depth the probe gives the very same result.
TEST(WheelTriangleBruteForce, BeyondTheSlabOnlyTheFaceStepsCanTouch)
{
    random_scene scene(41);
    int beyond = 0, faces = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        vec3 tri[3];
        scene.triangle(tri, 2.0f);
        float R, r;
        vec3 axle;
        if (!scene.wheel(&R, &r, &axle))
            continue;
        vec3 centre = {scene.uniform(-1.5f, 1.5f), scene.uniform(-1.5f, 1.0f), scene.uniform(-1.5f, 1.5f)};
        const vec3 offset = trial % 2 ? vec3{3000, 40, -2500} : vec3{0, 0, 0};
        for (vec3& v : tri)
            v = v + offset;
        centre = centre + offset;
        if (!beyond_wheel_slab(centre, axle, r, tri))
            continue;
        ++beyond;
        if (trial % 2 == 0) {
            EXPECT_GT(sampled_ring_distance(centre, axle, R, tri, 2048), (double)r) << trial;
        }
        contact_result full, probe;
        const float depth = wheel_triangle_contact(centre, axle, R, r, tri, &full);
        const float probed = wheel_triangle_probe(centre, axle, R, r, tri, &probe);
        if (depth > 0.0f) {
            ++faces;
            EXPECT_EQ(probed, depth) << trial;
            EXPECT_EQ(probe.point.x, full.point.x) << trial;
            EXPECT_EQ(probe.point.y, full.point.y) << trial;
            EXPECT_EQ(probe.point.z, full.point.z) << trial;
            EXPECT_EQ(probe.normal.x, full.normal.x) << trial;
            EXPECT_EQ(probe.normal.y, full.normal.y) << trial;
            EXPECT_EQ(probe.normal.z, full.normal.z) << trial;
        }
    }
    EXPECT_GT(beyond, 300);
    EXPECT_GT(faces, 0);
}
