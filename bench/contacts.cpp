// Contact speed per call: the wheel torus against one ground triangle (full
// test and probe), a sphere against a triangle, and sphere sets against each
// other and against a tyre, over a fixed spread of poses.
#include "riders/contact_geometry.h"
#include "riders/physics.h"
#include "riders/sphere_set.h"

#include "core/alloc.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct lcg {
    uint32_t state;
    float next(float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * (float)(state >> 8) * (1.0f / 16777216.0f);
    }
};

// Wheels near the ground over a ground-like triangle, some on the face,
// some over an edge, some sunk.
struct wheel_scene {
    vec3 tri[3] = {{0, 0.1f, 0}, {0, -0.1f, 2}, {2, 0.2f, 0}};
    std::vector<vec3> centres, axles;
    wheel_scene()
    {
        lcg g{42};
        for (int i = 0; i < 256; ++i) {
            centres.push_back({g.next(-0.5f, 2.0f), g.next(0.7f, 1.3f), g.next(-0.5f, 2.0f)});
            axles.push_back({g.next(0.5f, 1.0f), g.next(-0.2f, 0.2f), g.next(-0.5f, 0.5f)});
        }
    }
};

void BM_WheelTriangleContact(benchmark::State& state)
{
    wheel_scene s;
    size_t i = 0;
    contact_result c;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wheel_triangle_contact(s.centres[i], s.axles[i], 1.05f, 0.18f, s.tri, &c));
        i = (i + 1) & 255;
    }
}
BENCHMARK(BM_WheelTriangleContact);

void BM_WheelTriangleProbe(benchmark::State& state)
{
    wheel_scene s;
    size_t i = 0;
    contact_result c;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wheel_triangle_probe(s.centres[i], s.axles[i], 1.05f, 0.18f, s.tri, &c));
        i = (i + 1) & 255;
    }
}
BENCHMARK(BM_WheelTriangleProbe);

void BM_SphereTriangleContact(benchmark::State& state)
{
    wheel_scene s;
    size_t i = 0;
    contact_result c;
    for (auto _ : state) {
        vec3 p = s.centres[i] - vec3{0, 0.8f, 0};
        benchmark::DoNotOptimize(sphere_triangle_contact(p, 0.4f, s.tri, &c));
        i = (i + 1) & 255;
    }
}
BENCHMARK(BM_SphereTriangleContact);

// A rider-sized shape of n spheres, as a fresh instance (uncached copy).
sphere_set* rider_shape(int n)
{
    std::string text = std::to_string(n) + "\n";
    lcg g{7};
    for (int i = 0; i < n; ++i)
        text += std::to_string(g.next(-0.8f, 0.8f)) + " " + std::to_string(g.next(-0.5f, 1.5f)) + " " +
                std::to_string(g.next(-1.2f, 1.2f)) + "\n0.35 0.8 20000 400\n";
    sphere_set* shape = read_sphere_set_text("@bench.shp", text.data(), (int)text.size());
    // An instance of it: a second block of spheres whose source is the
    // shape (the name stays the shape's).
    size_t bytes = sizeof(sphere_set) + (size_t)n * sizeof(sphere);
    auto* instance = static_cast<sphere_set*>(checked_malloc(bytes));
    *instance = *shape;
    instance->spheres = reinterpret_cast<sphere*>(instance + 1);
    for (int i = 0; i < n; ++i)
        instance->spheres[i] = shape->spheres[i];
    instance->source = shape;
    return instance;
}

const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

void BM_SphereSetsContacts(benchmark::State& state)
{
    const int n = (int)state.range(0);
    sphere_set* a = rider_shape(n);
    sphere_set* b = rider_shape(n);
    lcg g{3};
    std::vector<vec3> offsets;
    for (int i = 0; i < 256; ++i)
        offsets.push_back({g.next(-2.5f, 2.5f), g.next(-1, 1), g.next(-2.5f, 2.5f)});
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            sphere_sets_contacts(a, nullptr, {0, 0, 0}, identity, b, nullptr, offsets[i], identity, contact_mode_test));
        i = (i + 1) & 255;
    }
    checked_free(const_cast<sphere_set*>(a->source));
    checked_free(const_cast<sphere_set*>(b->source));
    checked_free(a);
    checked_free(b);
}
BENCHMARK(BM_SphereSetsContacts)->Arg(8)->Arg(24);

void BM_SphereSetWheelContacts(benchmark::State& state)
{
    physics_create();
    sphere_set* set = rider_shape(16);
    dBodyID wheel_body = dBodyCreate(physics.world);
    wheel_contact w = {};
    w.body = wheel_body;
    w.axle = {1, 0, 0};
    w.ring_radius = 1.05f;
    w.tube_radius = 0.18f;
    lcg g{11};
    std::vector<vec3> centres;
    for (int i = 0; i < 256; ++i)
        centres.push_back({g.next(-1, 1), g.next(1.0f, 2.5f), g.next(-1, 1)});
    size_t i = 0;
    for (auto _ : state) {
        dBodySetPosition(wheel_body, centres[i].x, centres[i].y, centres[i].z);
        w.depth = 0;
        benchmark::DoNotOptimize(sphere_set_wheel_contacts(set, nullptr, {0, 0, 0}, identity, &w, contact_mode_test));
        i = (i + 1) & 255;
    }
    checked_free(const_cast<sphere_set*>(set->source));
    checked_free(set);
    physics_destroy();
}
BENCHMARK(BM_SphereSetWheelContacts);

} // namespace
