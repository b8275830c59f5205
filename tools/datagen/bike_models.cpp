// The bike's rigid models, modelled where the parts sit at the start pose
// (from the row's positions) and saved centred on their bodies: the frame
// with engine, tank, shrouds, seat, side panels, rear fender, exhaust, pegs
// and shock; the upper fork with triple clamps, outer tubes, bars, front
// fender and plate panel; the lower fork with stanchions, guards, axle lugs
// and caliper; the swingarm with the chain; and the number panels drawn with
// the number-plate texture. Feet throughout; x is the rider's right.
#include "bike_art.h"

#include <cmath>

namespace datagen {

namespace {

vec3 v3(const float p[3])
{
    return {p[0], p[1], p[2]};
}

const vec3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};

// The steering axis: down the fork from the upper fork's centre.
struct fork_axis {
    vec3 top;     // upper fork centre, on the axis
    vec3 down;    // unit, toward the lower fork
    vec3 forward; // unit, across the axis toward the front and a little up
    float half_spacing;
    vec3 at(float s) const { return top + down * s; }
};

fork_axis axis_of(const bike_model& row)
{
    fork_axis a;
    a.top = v3(row.upper_fork_pos);
    a.down = unit(v3(row.lower_fork_pos) - a.top);
    a.forward = cross(kX, a.down);
    a.half_spacing = row.fork_leg_spacing * 0.5f;
    return a;
}

// A point on each side of the bike: the same for x = -p.x and +p.x.
template <typename F> void both_sides(F f)
{
    f(-1.0f);
    f(1.0f);
}

// The outline of the side panels in (z, y), shared by the frame's plate
// panels and the number panels just outside them.
const std::vector<std::pair<float, float>> kSidePanel = {{4.3f, 3.0f}, {5.35f, 3.02f}, {5.15f, 2.42f}, {4.45f, 2.22f}};
const float kSidePanelX = 0.37f;

// The front plate's outline across x and up the fork, about its centre.
const std::vector<std::pair<float, float>> kFrontPlate = {{-0.45f, -0.38f}, {0.45f, -0.38f}, {0.48f, 0.22f},
                                                         {0.3f, 0.42f},    {-0.3f, 0.42f},  {-0.48f, 0.22f}};
const float kFrontPlateOut = 0.3f; // ahead of the steering axis
const float kFrontPlateUp = 0.25f; // up the axis from the upper fork's centre

// The triple clamps along the steering axis from the upper fork's centre
// (negative is up), far enough up that the bars rise only a little to the
// row's grips; the frame's head tube sits between them.
const float kTopClamp = -0.6f;
const float kBottomClamp = 0.1f;

std::vector<std::pair<float, float>> scaled(const std::vector<std::pair<float, float>>& outline, float k, float cu,
                                            float cv)
{
    std::vector<std::pair<float, float>> out;
    for (auto [u, v] : outline)
        out.push_back({cu + (u - cu) * k, cv + (v - cv) * k});
    return out;
}

// A slab in the plane x = x0 whose outward face looks along sign x; the
// outline is in (z, y).
void side_slab(mesh_builder& b, const std::vector<std::pair<float, float>>& zy, float x0, float sign, float thickness)
{
    // u = -z on the right (so u x v = +x), +z on the left.
    std::vector<std::pair<float, float>> uv;
    for (auto [z, y] : zy)
        uv.push_back({-sign * z, y});
    b.slab(uv, {x0 * sign, 0, 0}, {0, 0, -sign}, kY, thickness);
}

void exhaust(mesh_builder& b, const bike_look& look)
{
    b.set_uv(bike_area::exhaust);
    if (look.four_stroke) {
        // Header from the head's front round the right of the frame, then a
        // big silencer under the right side panel.
        b.tube_path({{0.0f, 2.5f, 2.62f}, {0.16f, 2.3f, 2.38f}, {0.3f, 1.9f, 2.55f}, {0.34f, 1.8f, 3.3f},
                     {0.36f, 2.15f, 3.95f}, {0.39f, 2.42f, 4.35f}},
                    0.065f, 8);
        b.tube({0.4f, 2.45f, 4.3f}, {0.43f, 2.82f, 5.75f}, 0.15f, 0.14f, 10);
        b.set_uv(bike_area::chrome);
        b.tube({0.43f, 2.82f, 5.75f}, {0.43f, 2.85f, 5.9f}, 0.08f, 0.06f, 8);
    } else {
        // The expansion chamber: out of the cylinder's front, down, back
        // along the right, then up to a slim silencer.
        b.tube_path({{0.0f, 2.15f, 2.7f}, {0.1f, 1.95f, 2.4f}}, 0.09f, 8);
        b.tube({0.1f, 1.95f, 2.4f}, {0.28f, 1.55f, 2.55f}, 0.1f, 0.15f, 10);
        b.tube({0.28f, 1.55f, 2.55f}, {0.34f, 1.45f, 3.25f}, 0.15f, 0.17f, 10);
        b.tube({0.34f, 1.45f, 3.25f}, {0.36f, 2.0f, 3.95f}, 0.17f, 0.08f, 10);
        b.tube({0.36f, 2.0f, 3.95f}, {0.39f, 2.4f, 4.4f}, 0.08f, 0.06f, 8);
        b.set_uv(bike_area::black);
        b.tube({0.4f, 2.42f, 4.35f}, {0.43f, 2.78f, 5.6f}, 0.11f, 0.1f, 10);
    }
}

void engine(mesh_builder& b, const bike_look& look)
{
    b.set_uv(bike_area::engine);
    b.box({0.0f, 1.58f, 3.3f}, {0.25f, 0.33f, 0.5f});
    b.ellipsoid({0.26f, 1.6f, 3.35f}, kX, kY, kZ, {0.08f, 0.28f, 0.33f}, 5, 10);   // clutch cover
    b.ellipsoid({-0.26f, 1.62f, 3.05f}, kX, kY, kZ, {0.07f, 0.22f, 0.22f}, 5, 10); // ignition cover
    // The cylinder leans a little forward.
    b.tube({0.0f, 1.85f, 3.05f}, {0.0f, 2.42f, 2.88f}, 0.21f, 0.19f, 10);
    if (look.four_stroke) {
        float grow = look.big_bore ? 1.15f : 1.0f;
        b.box({0.0f, 2.55f, 2.86f}, {0.21f * grow, 0.14f * grow, 0.24f * grow});
        b.set_uv(bike_area::anodised);
        b.box({0.0f, 2.72f, 2.86f}, {0.16f * grow, 0.04f, 0.18f * grow}); // valve cover
    } else {
        b.tube({0.0f, 2.42f, 2.88f}, {0.0f, 2.55f, 2.85f}, 0.17f, 0.15f, 10);
    }
    // Throttle body or carburettor into the airbox.
    b.set_uv(bike_area::black);
    b.tube({0.0f, 2.3f, 3.15f}, {0.0f, 2.45f, 3.85f}, 0.08f, 0.1f, 8);
}

} // namespace

vm2_model frame_model(const bike_model& row, const bike_look& look, const detail_level& level)
{
    vm2_model m;
    m.meshes.resize(1);
    m.meshes[0].shininess = 24.0f;
    mesh_builder b(&m.meshes[0], v3(row.frame_pos), level.detail, level.least_size);
    fork_axis a = axis_of(row);

    // The frame: head tube, twin spars over the engine to the pivot plates,
    // a down tube and cradle under the engine, and the subframe.
    b.set_uv(bike_area::frame);
    b.tube(a.at(kTopClamp + 0.08f), a.at(kBottomClamp - 0.08f), 0.11f, 0.11f, 10);
    vec3 head_top = a.at(kTopClamp + 0.2f), head_low = a.at(kBottomClamp - 0.15f);
    both_sides([&](float s) {
        b.bar(head_top + kX * (0.1f * s), {0.33f * s, 2.72f, 3.35f}, kX, 0.1f, 0.24f);
        b.bar({0.33f * s, 2.72f, 3.35f}, {0.38f * s, 2.45f, 3.95f}, kX, 0.1f, 0.24f);
        b.bar({0.38f * s, 2.5f, 3.95f}, {0.39f * s, 1.3f, 4.08f}, kX, 0.08f, 0.3f); // pivot plate
        b.tube_path({{0.17f * s, 1.28f, 2.62f}, {0.2f * s, 1.15f, 3.3f}, {0.33f * s, 1.3f, 3.98f}}, 0.05f, 8);
        b.tube_path({{0.37f * s, 2.45f, 3.98f}, {0.26f * s, 2.84f, 5.5f}}, 0.045f, 8);
        b.tube_path({{0.38f * s, 1.95f, 4.12f}, {0.26f * s, 2.76f, 5.2f}}, 0.04f, 8);
    });
    b.tube_path({head_low, {0.0f, 1.95f, 2.35f}, {0.0f, 1.35f, 2.55f}}, 0.07f, 8);
    b.bar({-0.2f, 1.3f, 2.6f}, {0.2f, 1.3f, 2.6f}, kZ, 0.1f, 0.1f);

    engine(b, look);
    exhaust(b, look);

    // Radiators either side of the down tube, behind the shrouds.
    b.set_uv(bike_area::radiator);
    both_sides([&](float s) { b.box({0.27f * s, 2.3f, 2.62f}, kX, -a.down, a.forward, {0.05f, 0.36f, 0.2f}); });

    // Tank and shrouds carrying the graphics.
    b.set_uv(bike_area::plastic);
    b.ellipsoid({0.0f, 2.95f, 3.2f}, kX, kY, kZ, {0.34f, 0.22f, 0.52f}, 6, 12);
    b.set_uv(bike_area::graphic);
    both_sides([&](float s) {
        side_slab(b, {{2.35f, 3.22f}, {3.25f, 3.08f}, {3.05f, 2.5f}, {2.55f, 2.02f}, {2.22f, 2.5f}}, 0.4f, s, 0.04f);
    });

    // Seat over the tank's back to the rear fender.
    b.set_uv(bike_area::seat);
    b.bar({0.0f, 3.14f, 3.05f}, {0.0f, 3.1f, 3.6f}, kX, 0.42f, 0.14f);
    b.bar({0.0f, 3.1f, 3.5f}, {0.0f, 3.06f, 5.4f}, kX, 0.5f, 0.16f);

    // Side panels in the plate colour; the numbers go on them.
    b.set_uv(bike_area::plate);
    both_sides([&](float s) { side_slab(b, kSidePanel, kSidePanelX, s, 0.04f); });

    // Airbox between the panels and the shock behind the engine.
    b.set_uv(bike_area::black);
    b.box({0.0f, 2.6f, 4.62f}, {0.24f, 0.28f, 0.4f});
    b.set_uv(bike_area::spring);
    b.tube({0.0f, 2.62f, 4.22f}, {0.0f, 1.75f, 4.4f}, 0.12f, 0.12f, 10);
    b.set_uv(bike_area::chrome);
    b.tube({0.0f, 1.75f, 4.4f}, {0.0f, 1.45f, 4.46f}, 0.05f, 0.05f, 8);
    b.set_uv(bike_area::anodised);
    b.tube({0.15f, 2.55f, 4.3f}, {0.15f, 2.15f, 4.38f}, 0.06f, 0.06f, 8); // reservoir

    // Rear fender rising behind the seat.
    b.set_uv(look.generation == 1 ? bike_area::secondary : bike_area::plastic);
    const vec3 fender[4] = {{0.0f, 3.0f, 5.25f}, {0.0f, 3.03f, 5.95f}, {0.0f, 3.16f, 6.6f}, {0.0f, 3.32f, 7.05f}};
    for (int i = 0; i < 3; ++i)
        b.bar(fender[i], fender[i + 1], kX, 0.56f - 0.06f * (float)i, 0.07f);

    // Footpegs where the row puts them, brake pedal and gear lever.
    b.set_uv(bike_area::chrome);
    for (int k = 0; k < 2; ++k) {
        vec3 peg = v3(row.frame_pos) + v3(row.body_points.pegs[k]);
        float s = peg.x < 0.0f ? -1.0f : 1.0f;
        b.bar({0.26f * s, peg.y, peg.z}, {peg.x + 0.08f * s, peg.y, peg.z}, kZ, 0.14f, 0.05f);
        b.bar({0.32f * s, peg.y + 0.12f, peg.z - 0.15f}, {0.34f * s, peg.y + 0.05f, peg.z - 0.6f}, kX, 0.04f, 0.05f);
    }
    return m;
}

vm2_model upper_fork_model(const bike_model& row, const bike_look& look, const detail_level& level)
{
    vm2_model m;
    m.meshes.resize(1);
    m.meshes[0].shininess = 32.0f;
    fork_axis a = axis_of(row);
    mesh_builder b(&m.meshes[0], a.top, level.detail, level.least_size);
    vec3 up = -a.down;

    b.set_uv(bike_area::anodised);
    b.box(a.at(kTopClamp), kX, up, a.forward, {a.half_spacing + 0.12f, 0.05f, 0.14f});
    b.box(a.at(kBottomClamp), kX, up, a.forward, {a.half_spacing + 0.12f, 0.07f, 0.16f});
    b.set_uv(bike_area::black);
    both_sides([&](float s) {
        b.tube(a.at(kTopClamp - 0.07f) + kX * (a.half_spacing * s), a.at(0.95f) + kX * (a.half_spacing * s), 0.1f, 0.1f, 10);
    });

    // Bar clamps and the bend up to the grips the row gives.
    vec3 grip[2] = {a.top + v3(row.body_points.grips[0]), a.top + v3(row.body_points.grips[1])};
    vec3 clamp = a.at(kTopClamp) + up * 0.2f;
    b.set_uv(bike_area::anodised);
    both_sides([&](float s) { b.tube(a.at(kTopClamp) + kX * (0.2f * s), clamp + kX * (0.2f * s), 0.05f, 0.05f, 8); });
    b.set_uv(bike_area::chrome);
    auto bar_at = [&](int k, float t) { return mix(clamp + kX * (0.25f * (k ? 1.0f : -1.0f)), grip[k], t); };
    for (int k = 0; k < 2; ++k) {
        vec3 bend = mix(bar_at(k, 0.0f), grip[k], 0.55f) + up * 0.08f;
        vec3 end = grip[k] + unit(grip[k] - bend) * 0.12f;
        std::vector<vec3> half = {bar_at(k, 0.0f), bend, end};
        b.tube_path(half, 0.045f, 8);
        b.set_uv(bike_area::black);
        b.tube(mix(bend, end, 0.35f), end, 0.065f, 0.065f, 8); // grip rubber
        b.set_uv(bike_area::chrome);
        b.bar(mix(bend, end, 0.3f) + a.forward * 0.04f, mix(bend, end, 0.85f) + a.forward * 0.25f, up, 0.04f, 0.03f);
    }
    b.tube(bar_at(0, 0.0f), bar_at(1, 0.0f), 0.045f, 0.045f, 8);
    b.set_uv(look.generation == 2 ? bike_area::secondary : bike_area::plastic);
    b.box(clamp + up * 0.12f, kX, up, a.forward, {0.28f, 0.05f, 0.05f}); // crossbar pad

    // Front fender round the front wheel, mounted under the bottom clamp.
    vec3 wheel = v3(row.front_wheel.centre);
    float reach = row.front_wheel.ring_radius + row.front_wheel.tube_radius + 0.3f;
    b.set_uv(bike_area::plastic);
    vec3 last{};
    for (int i = 0; i <= 7; ++i) {
        float angle = (-40.0f + 115.0f * (float)i / 7.0f) * 0.017453293f;
        vec3 p = wheel + vec3{0.0f, std::cos(angle), -std::sin(angle)} * reach;
        if (i > 0)
            b.bar(last, p, kX, 0.56f, 0.035f);
        last = p;
    }
    b.bar(a.at(kBottomClamp + 0.05f), wheel + vec3{0.0f, std::cos(-0.35f), -std::sin(-0.35f)} * reach, kX, 0.2f, 0.06f);

    // The plate panel in the plate colour ahead of the clamps.
    b.set_uv(bike_area::plate);
    b.slab(kFrontPlate, a.top + a.forward * kFrontPlateOut + up * kFrontPlateUp, -kX, up, 0.03f);
    return m;
}

vm2_model lower_fork_model(const bike_model& row, const bike_look& look, const detail_level& level)
{
    (void)look;
    vm2_model m;
    m.meshes.resize(1);
    m.meshes[0].shininess = 48.0f;
    fork_axis a = axis_of(row);
    mesh_builder b(&m.meshes[0], v3(row.lower_fork_pos), level.detail, level.least_size);
    vec3 wheel = v3(row.front_wheel.centre);
    float leg_end = dot(wheel - a.top, a.down); // along the axis to the axle's height
    both_sides([&](float s) {
        vec3 x = kX * (a.half_spacing * s);
        b.set_uv(bike_area::fork_tube);
        b.tube(a.at(0.55f) + x, a.at(leg_end - 0.1f) + x, 0.072f, 0.072f, 10);
        b.set_uv(bike_area::black);
        b.bar(a.at(leg_end - 0.25f) + x, wheel + x + a.down * 0.05f, kX, 0.14f, 0.16f); // axle lug
        b.bar(a.at(0.95f) + x + a.forward * 0.1f, a.at(leg_end - 0.3f) + x + a.forward * 0.1f, kX, 0.15f, 0.04f);
    });
    b.set_uv(bike_area::chrome);
    b.tube(wheel - kX * (a.half_spacing + 0.08f), wheel + kX * (a.half_spacing + 0.08f), 0.04f, 0.04f, 8);
    b.set_uv(bike_area::anodised);
    b.box(wheel + vec3{-0.3f, 0.3f, 0.22f}, {0.05f, 0.12f, 0.09f}); // caliper over the disc
    return m;
}

vm2_model swingarm_model(const bike_model& row, const bike_look& look, const detail_level& level)
{
    (void)look;
    vm2_model m;
    m.meshes.resize(1);
    m.meshes[0].shininess = 24.0f;
    mesh_builder b(&m.meshes[0], v3(row.swingarm_pos), level.detail, level.least_size);
    vec3 pivot = v3(row.pivot_pos), axle = v3(row.rear_wheel.centre);
    vec3 along = unit(axle - pivot);
    float out = row.frame_box[0] * 0.5f; // where the swingarm's boxes sit
    b.set_uv(bike_area::frame);
    both_sides([&](float s) {
        vec3 start = {0.3f * s, pivot.y, pivot.z};
        vec3 bend = mix(pivot, axle, 0.35f) + kX * (out * s - mix(pivot, axle, 0.35f).x);
        vec3 end = axle + along * 0.15f + kX * (out * s);
        b.bar(start, bend, kX, 0.08f, 0.2f);
        b.bar(bend, end, kX, 0.07f, 0.17f);
    });
    b.tube(pivot - kX * 0.33f, pivot + kX * 0.33f, 0.08f, 0.08f, 10);
    vec3 brace = mix(pivot, axle, 0.2f);
    b.bar(brace - kX * 0.34f, brace + kX * 0.34f, along, 0.14f, 0.12f);
    b.set_uv(bike_area::chrome);
    b.tube(axle - kX * (out + 0.06f), axle + kX * (out + 0.06f), 0.04f, 0.04f, 8);
    b.set_uv(bike_area::anodised);
    b.box(axle + vec3{0.3f, -0.22f, -0.2f}, {0.04f, 0.1f, 0.1f}); // rear caliper

    // The chain on the left, from the gearbox sprocket by the pivot to the
    // wheel's sprocket.
    const float chain_x = -0.36f;
    vec3 front = {chain_x, pivot.y + 0.02f, pivot.z - 0.22f};
    float front_r = 0.09f, rear_r = 0.09f * row.rear_sprocket / row.front_sprocket;
    b.set_uv(bike_area::chain);
    b.bar(front + kY * front_r, vec3{chain_x, axle.y + rear_r, axle.z}, kX, 0.03f, 0.05f);
    b.bar(front - kY * front_r, vec3{chain_x, axle.y - rear_r, axle.z}, kX, 0.03f, 0.05f);
    b.disc(front, kX, 0.03f, front_r + 0.02f, 0.03f, 10);
    return m;
}

vm2_model side_plates_model(const bike_model& row)
{
    vm2_model m;
    m.meshes.resize(1);
    m.meshes[0].shininess = 8.0f;
    mesh_builder b(&m.meshes[0], v3(row.frame_pos));
    // The number fills most of each panel, just proud of it.
    b.set_uv(kNumberArea);
    float cz = 0, cy = 0;
    for (auto [z, y] : kSidePanel)
        cz += z * 0.25f, cy += y * 0.25f;
    both_sides([&](float s) { side_slab(b, scaled(kSidePanel, 0.8f, cz, cy), kSidePanelX + 0.03f, s, 0.01f); });
    return m;
}

vm2_model front_plate_model(const bike_model& row)
{
    vm2_model m;
    m.meshes.resize(1);
    m.meshes[0].shininess = 8.0f;
    fork_axis a = axis_of(row);
    mesh_builder b(&m.meshes[0], a.top);
    b.set_uv(kNumberArea);
    b.slab(scaled(kFrontPlate, 0.8f, 0.0f, 0.0f), a.top + a.forward * (kFrontPlateOut + 0.025f) - a.down * kFrontPlateUp, -kX,
           -a.down, 0.01f);
    return m;
}

vm2_model wheel_model(const bike_model& row, bool front, const detail_level& level)
{
    const bike_wheel& w = front ? row.front_wheel : row.rear_wheel;
    vm2_model m;
    m.meshes.resize(1);
    m.meshes[0].shininess = 12.0f;
    vec3 c = v3(w.centre);
    mesh_builder b(&m.meshes[0], c, level.detail, level.least_size);
    const float R = w.ring_radius, r = w.tube_radius;
    b.set_uv(wheel_area::tread);
    b.torus(c, kX, R, r, 32, 10, true);
    float rim = R - r;
    b.set_uv(wheel_area::rim);
    b.disc(c, kX, rim - 0.05f, rim + 0.03f, 0.22f, 32);
    b.set_uv(wheel_area::hub);
    b.tube(c - kX * 0.3f, c + kX * 0.3f, 0.09f, 0.09f, 10);
    for (float s : {-1.0f, 1.0f})
        b.disc(c + kX * (0.19f * s), kX, 0.05f, 0.16f, 0.03f, 12);
    // Sixteen spokes, alternately to each flange, each leaning across.
    b.set_uv(wheel_area::spoke);
    for (int k = 0; k < 16; ++k) {
        float angle = 6.2831853f * (float)k / 16.0f, lead = 0.35f * (k % 4 < 2 ? 1.0f : -1.0f);
        float s = k % 2 ? 1.0f : -1.0f;
        vec3 hub = c + vec3{0.19f * s, 0.14f * std::cos(angle + lead), 0.14f * std::sin(angle + lead)};
        vec3 end = c + vec3{0.05f * s, (rim - 0.04f) * std::cos(angle), (rim - 0.04f) * std::sin(angle)};
        b.tube(hub, end, 0.014f, 0.014f, 4, false);
    }
    b.set_uv(wheel_area::disc);
    if (front)
        b.disc(c - kX * 0.25f, kX, 0.2f, 0.42f, 0.02f, 24);
    else
        b.disc(c + kX * 0.25f, kX, 0.17f, 0.33f, 0.02f, 24);
    if (!front) {
        b.set_uv(wheel_area::sprocket);
        float teeth = 0.09f * row.rear_sprocket / row.front_sprocket;
        b.disc(c - kX * 0.36f, kX, 0.12f, teeth, 0.03f, 24);
    }
    return m;
}

} // namespace datagen
