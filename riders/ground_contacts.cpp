// Wheel and part contacts with the ground: the footprint scans over the
// height field's triangles, the wheel's contact joint with tile friction,
// softness and rolling resistance, part spheres, the per-tic probe and the
// contact getters of the script interface.
#include "riders/ground_contacts.h"

#include "riders/contact_deferral.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/rider_parts_local.h"
#include "riders/sphere_set.h"

#include "core/random.h"
#include "core/settings.h"
#include "terrain/terrain.h"

#include <cmath>

terrain* rider_ground = nullptr;

namespace {

// Wheels and parts reach at most this far from their centre; a shape said
// to reach farther is a broken one and touches nothing.
constexpr float max_reach = 2.0f * kMaxShapeRadius;

// The surface of every ground contact: approximation 1 in both friction
// directions with soft ERP and CFM.
constexpr int ground_surface_mode = dContactApprox1_1 | dContactApprox1_2 | dContactSoftERP | dContactSoftCFM;
static_assert(ground_surface_mode == 0x3018, "the contact surface mode of every ground contact");

// Part spheres on the ground.
constexpr float part_spring = 2500.0f;
constexpr float part_damping = 250.0f;

struct footprint {
    int x0, x1, z0, z1;
};

bool finite3(vec3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Beyond the field the ground is its border carried straight out: along an
// axis past the edge every cell is the same. A coordinate farther out than
// the reach of any contact (and a cell to spare) is folded back by whole
// cells to just that far out; the contact found there, moved back by the
// same amount, is the contact at the real place, however far out it lies.
float fold_beyond_edge(float v, float extent, float spacing)
{
    const float band = max_reach + 2.0f * spacing;
    if (v > extent + band)
        return extent + band + std::fmod(v - extent - band, spacing);
    if (v < -band)
        return -band - std::fmod(-band - v, spacing);
    return v;
}

// The centre folded towards the field, and what was taken off it.
vec3 fold_centre(const terrain* t, vec3 c, vec3* shift)
{
    vec3 folded = {fold_beyond_edge(c.x, t->extent, t->spacing), c.y, fold_beyond_edge(c.z, t->extent, t->spacing)};
    *shift = {c.x - folded.x, 0.0f, c.z - folded.z};
    return folded;
}

// The cells under a centre and reach. False for a centre that is not finite
// or lies farther off the field than fold_beyond_edge leaves any (callers
// fold it first), or a reach out of range: nothing is converted to an
// integer then, and a loop is never longer than the reach allows.
bool make_footprint(const terrain* t, vec3 c, float reach, footprint* f)
{
    if (!t || !t->heights || !finite3(c) || !std::isfinite(reach) || reach < 0.0f || reach > max_reach)
        return false;
    float e = t->extent, s = t->spacing;
    float out = max_reach + 3.0f * s; // past the folding band, with room for rounding
    if (c.x < -out || c.x > e + out || c.z < -out || c.z > e + out)
        return false;
    int lo = (int)std::floor((-out - max_reach) / s) - 1, hi = (int)std::ceil((e + out + max_reach) / s) + 1;
    f->x0 = clamp_int((int)std::floor((c.x - reach) / s), lo, hi);
    f->x1 = clamp_int((int)std::ceil((c.x + reach) / s), lo, hi);
    f->z0 = clamp_int((int)std::floor((c.z - reach) / s), lo, hi);
    f->z1 = clamp_int((int)std::ceil((c.z + reach) / s), lo, hi);
    return true;
}

// Sample (i, j) at its unclamped world place with the height of the
// nearest sample in the field.
vec3 sample(const terrain* t, int i, int j)
{
    int n = t->size - 1;
    int ci = clamp_int(i, 0, n), cj = clamp_int(j, 0, n);
    return {(float)i * t->spacing, t->heights[ci + cj * t->size], (float)j * t->spacing};
}

// The two triangles of cell (i, j), each ordered so that its face vector
// points up.
void cell_triangles(const terrain* t, int i, int j, vec3 tri[2][3])
{
    vec3 a = sample(t, i, j), b = sample(t, i, j + 1), c = sample(t, i + 1, j + 1), d = sample(t, i + 1, j);
    if (((i ^ j) & 1) == 0) {
        tri[0][0] = a, tri[0][1] = b, tri[0][2] = c;
        tri[1][0] = c, tri[1][1] = d, tri[1][2] = a;
    } else {
        tri[0][0] = a, tri[0][1] = b, tri[0][2] = d;
        tri[1][0] = c, tri[1][1] = d, tri[1][2] = b;
    }
}

// True when no point of the triangle comes within reach of c while c lies
// above the triangle's plane: neither a tyre nor a sphere can then touch it
// (every contact test gives a depth of 0 or less), so the scans skip it.
// The bound is the triangle's box, nearer than the triangle itself, with a
// margin for rounding. A centre below the plane is always tested: a wheel
// or sphere sunk through the ground must still find the surface above it.
bool out_of_reach(const vec3 tri[3], vec3 c, float reach)
{
    float d2 = 0.0f;
    const float* axes[3] = {&c.x, &c.y, &c.z};
    for (int k = 0; k < 3; ++k) {
        float lo = (&tri[0].x)[k], hi = lo;
        for (int v = 1; v < 3; ++v) {
            float x = (&tri[v].x)[k];
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
        }
        float p = *axes[k];
        float gap = p < lo ? lo - p : (p > hi ? p - hi : 0.0f);
        d2 += gap * gap;
    }
    float limit = reach * 1.001f + 1.0f / 1024.0f;
    if (d2 <= limit * limit)
        return false;
    vec3 n = cross(tri[1] - tri[0], tri[2] - tri[0]);
    return dot(n, c - tri[0]) > 0.0f;
}

vec3 tidy_normal(vec3 n)
{
    if (n.y < 0.0f) {
        float h = n.x * n.x + n.z * n.z;
        if (h < 1.0f / 1024.0f)
            return {0.0f, 1.0f, 0.0f};
        float l = (float)std::sqrt((double)h);
        return {n.x / l, 0.0f, n.z / l};
    }
    float l = (float)std::sqrt((double)length_sq(n));
    if (l == 0.0f)
        return {0.0f, 1.0f, 0.0f};
    return {n.x / l, n.y / l, n.z / l};
}

vec3 body_position_of(dBodyID b)
{
    const dReal* p = dBodyGetPosition(b);
    return {(float)p[0], (float)p[1], (float)p[2]};
}

// The axle's far end seen from the wheel's centre, in world axes.
vec3 world_axle(const wheel_contact* wheel, vec3 centre)
{
    dVector3 end;
    dBodyGetRelPointPos(wheel->body, wheel->axle.x, wheel->axle.y, wheel->axle.z, end);
    return vec3{(float)end[0], (float)end[1], (float)end[2]} - centre;
}

vec3 point_velocity(dBodyID b, vec3 p)
{
    dVector3 v;
    dBodyGetPointVel(b, p.x, p.y, p.z, v);
    return {(float)v[0], (float)v[1], (float)v[2]};
}

// The k-th of n indices visited from the middle outward: m, m+1, m-1, ...
int centre_out(int k, int n)
{
    int m = (n - 1) / 2;
    return (k % 2 == 0) ? m - k / 2 : m + 1 + (k - 1) / 2;
}

float clamp01(float v)
{
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

void add_contact(dBodyID body, const contact_result& hit, float mu, float erp, float cfm, const vec3* fdir,
                 dJointFeedback* feedback)
{
    dContact contact = {};
    contact.surface.mode = ground_surface_mode;
    contact.surface.mu = mu;
    contact.surface.soft_erp = erp;
    contact.surface.soft_cfm = cfm;
    contact.geom.pos[0] = hit.point.x;
    contact.geom.pos[1] = hit.point.y;
    contact.geom.pos[2] = hit.point.z;
    contact.geom.normal[0] = hit.normal.x;
    contact.geom.normal[1] = hit.normal.y;
    contact.geom.normal[2] = hit.normal.z;
    contact.geom.depth = hit.depth;
    if (fdir) {
        contact.surface.mode |= dContactFDir1;
        contact.fdir1[0] = fdir->x;
        contact.fdir1[1] = fdir->y;
        contact.fdir1[2] = fdir->z;
    }
    physics_add_contact(body, contact, feedback);
}

} // namespace

int wheel_terrain_first_contact(const terrain* t, const wheel_contact* wheel, contact_result* out)
{
    vec3 c = body_position_of(wheel->body);
    float R = wheel->ring_radius, r = wheel->tube_radius;
    footprint f;
    if (!t || !finite3(c))
        return 0;
    // Taken at the wheel's real place, before the centre is folded.
    vec3 a = world_axle(wheel, c);
    vec3 shift;
    c = fold_centre(t, c, &shift);
    if (!make_footprint(t, c, R + r, &f))
        return 0;
    int rows = f.z1 - f.z0, columns = f.x1 - f.x0;
    for (int kz = 0; kz < rows; ++kz) {
        int j = f.z0 + centre_out(kz, rows);
        for (int kx = 0; kx < columns; ++kx) {
            int i = f.x0 + centre_out(kx, columns);
            vec3 tri[2][3];
            cell_triangles(t, i, j, tri);
            for (int k = 0; k < 2; ++k) {
                contact_result hit;
                if (out_of_reach(tri[k], c, R + r))
                    continue;
                if (wheel_triangle_probe(c, a, R, r, tri[k], &hit) > 0.0f) {
                    hit.normal = tidy_normal(hit.normal);
                    hit.point = hit.point + shift;
                    *out = hit;
                    return 1;
                }
            }
        }
    }
    return 0;
}

int wheel_terrain_deepest_contact(const terrain* t, const wheel_contact* wheel, contact_result* out)
{
    vec3 c = body_position_of(wheel->body);
    float R = wheel->ring_radius, r = wheel->tube_radius;
    footprint f;
    if (!t || !finite3(c))
        return 0;
    // Taken at the wheel's real place, before the centre is folded.
    vec3 a = world_axle(wheel, c);
    vec3 shift;
    c = fold_centre(t, c, &shift);
    if (!make_footprint(t, c, R + r, &f))
        return 0;
    contact_result best = {};
    for (int j = f.z0; j < f.z1; ++j)
        for (int i = f.x0; i < f.x1; ++i) {
            vec3 tri[2][3];
            cell_triangles(t, i, j, tri);
            for (int k = 0; k < 2; ++k) {
                contact_result hit;
                if (out_of_reach(tri[k], c, R + r))
                    continue;
                // The probe settles a triangle beyond the wheel's slab as
                // the full test would whenever that gives a positive depth.
                float depth = beyond_wheel_slab(c, a, r, tri[k]) ? wheel_triangle_probe(c, a, R, r, tri[k], &hit)
                                                                 : wheel_triangle_contact(c, a, R, r, tri[k], &hit);
                if (depth > best.depth)
                    best = hit;
            }
        }
    if (!(best.depth > 0.0f))
        return 0;
    best.normal = tidy_normal(best.normal);
    best.point = best.point + shift;
    *out = best;
    return 1;
}

int sphere_terrain_test(const terrain* t, vec3 centre, float radius, contact_result* out)
{
    footprint f;
    if (!t || !finite3(centre))
        return 0;
    vec3 shift;
    centre = fold_centre(t, centre, &shift);
    if (!std::isfinite(radius) || !make_footprint(t, centre, radius, &f))
        return 0;
    contact_result best = {};
    for (int j = f.z0; j < f.z1; ++j)
        for (int i = f.x0; i < f.x1; ++i) {
            vec3 tri[2][3];
            cell_triangles(t, i, j, tri);
            for (int k = 0; k < 2; ++k) {
                contact_result hit;
                if (out_of_reach(tri[k], centre, radius))
                    continue;
                if (sphere_triangle_contact(centre, radius, tri[k], &hit) > best.depth)
                    best = hit;
            }
        }
    if (!(best.depth > 0.0f))
        return 0;
    best.normal = tidy_normal(best.normal);
    best.point = best.point + shift;
    *out = best;
    return 1;
}

float tile_friction(const float keys[8], const float values[8], float v, int slip_function)
{
    // Slip function 0 compares squared speeds with squared keys.
    bool squared = slip_function != 1 && slip_function != 2;
    auto key = [&](int i) { return squared ? keys[i] * keys[i] : keys[i]; };
    auto unset = [&](int i) { return keys[i] == friction_key_unset; };
    float x = squared ? v * v : v;
    if (unset(0) || x < key(0))
        return values[0];
    for (int i = 1; i < 8; ++i) {
        if (unset(i))
            return values[i - 1];
        if (key(i) > x)
            return values[i - 1] + (values[i] - values[i - 1]) * clamp01((x - key(i - 1)) / (key(i) - key(i - 1)));
    }
    return values[7];
}

float friction_speed(const wheel_contact* wheel, int slip_function)
{
    float speed = (float)std::sqrt((double)length_sq(wheel->slip));
    if (slip_function != 2 || speed < 1.0f / 16.0f)
        return speed;
    // The tyre's sliding measured without its spin: a wheel spinning in
    // place reads the bike's speed, a wheel sliding sideways its full slip.
    dBodyID b = wheel->body;
    const dReal* w = dBodyGetAngularVel(b);
    const dReal* lin = dBodyGetLinearVel(b);
    const dReal* R = dBodyGetRotation(b);
    vec3 a = {(float)R[0], (float)R[4], (float)R[8]};
    vec3 omega = {(float)w[0], (float)w[1], (float)w[2]};
    vec3 no_spin = omega - a * dot(omega, a);
    vec3 u = vec3{(float)lin[0], (float)lin[1], (float)lin[2]} + cross(no_spin, wheel->point - body_position_of(b));
    float v = dot(u, wheel->slip) / speed;
    return v < -speed ? -speed : (v > speed ? speed : v);
}

float tile_rolling_resistance(const float keys[8], const float values[8][2], float w, float m)
{
    float g, f;
    auto unset = [&](int i) { return keys[i] == roll_resist_key_unset; };
    int pair = -1;
    float along = 0.0f;
    if (unset(0) || w < keys[0]) {
        pair = 0;
    } else {
        for (int i = 1; i < 8 && pair < 0; ++i) {
            if (unset(i)) {
                pair = i - 1;
            } else if (keys[i] > w) {
                pair = i - 1;
                along = clamp01((w - keys[i - 1]) / (keys[i] - keys[i - 1]));
            }
        }
        if (pair < 0)
            pair = 7;
    }
    g = values[pair][0];
    f = values[pair][1];
    if (along > 0.0f) {
        g += (values[pair + 1][0] - g) * along;
        f += (values[pair + 1][1] - f) * along;
    }
    return g + m * (f - g);
}

wheel_softness wheel_contact_softness(float depth, float tube_radius)
{
    float m = depth / tube_radius;
    if (m > 1.0f)
        m = 1.0f;
    float M = m * m * m;
    wheel_softness s;
    s.kp = 24000.0f * M + 1000.0f;
    s.kd = 2300.0f * M + 200.0f;
    double cfm = 1.0 / ((double)s.kd + seconds_per_tic * (double)s.kp);
    s.cfm = (float)cfm;
    s.erp = (float)(seconds_per_tic * (double)s.kp * cfm);
    return s;
}

int ground_tile_at(const terrain* t, float x, float z)
{
    float last = (float)((1 << t->order) - 1);
    float tx = x / (2.0f * t->spacing), tz = z / (2.0f * t->spacing);
    // Clamped before the conversion; not a number reads tile (0, 0).
    tx = tx >= 0.0f ? (tx > last ? last : tx) : 0.0f;
    tz = tz >= 0.0f ? (tz > last ? last : tz) : 0.0f;
    return t->tile_map[(int)tx + ((int)tz << t->order)];
}

int wheel_terrain_contact(const terrain* t, wheel_contact* wheel, float grip)
{
    contact_result hit;
    if (!wheel_terrain_deepest_contact(t, wheel, &hit)) {
        wheel->depth = 0.0f;
        return 0;
    }
    dBodyID b = wheel->body;
    wheel->point = hit.point;
    wheel->normal = hit.normal;
    wheel->depth = hit.depth;
    wheel->slip = point_velocity(b, hit.point);

    int tile = t->tile_map ? ground_tile_at(t, hit.point.x, hit.point.z) : 0;
    int slip_function = t->slip_function[tile];
    float v = friction_speed(wheel, slip_function);
    float mu = tile_friction(t->friction_key[tile], t->friction_value[tile], v, slip_function) * grip;

    wheel_softness soft = wheel_contact_softness(hit.depth, wheel->tube_radius);
    vec3 n = hit.normal;
    vec3 c = body_position_of(b);
    vec3 dir = cross(n, wheel->slip);
    if (length_sq(dir) < 1.0f / 1024.0f)
        dir = cross(n, world_axle(wheel, c));
    float l2 = length_sq(dir);
    vec3 fdir = {};
    if (l2 > 0.0f) {
        float l = (float)std::sqrt((double)l2);
        fdir = {dir.x / l, dir.y / l, dir.z / l};
    }
    if (physics.world)
        add_contact(b, hit, mu, soft.erp, soft.cfm, l2 > 0.0f ? &fdir : nullptr, &wheel->feedback);

    // Rolling resistance along the ground, full above 1 ft/s.
    const dReal* lin = dBodyGetLinearVel(b);
    vec3 vel = {(float)lin[0], (float)lin[1], (float)lin[2]};
    vec3 vt = vel - n * dot(vel, n);
    float W = (float)std::sqrt((double)length_sq(vt));
    float m = hit.depth / wheel->tube_radius;
    if (m > 1.0f)
        m = 1.0f;
    float F = tile_rolling_resistance(t->roll_resist_key[tile], t->roll_resist_value[tile], W, m);
    if (W > 1.0f)
        vt = vt * (1.0f / W);
    physics_add_force(b, -F * vt.x, -F * vt.y, -F * vt.z);
    return 1;
}

int sphere_set_terrain_joints(sphere_set* set, dBodyID body, vec3 position, const float rotation[9],
                              const terrain* t)
{
    if (!set)
        return 0;
    sphere_set_to_world(set, position, rotation);
    double cfm = 1.0 / (part_damping + seconds_per_tic * part_spring);
    float soft_cfm = (float)cfm;
    float soft_erp = (float)(seconds_per_tic * part_spring * cfm);
    int touched = 0;
    for (int i = 0; i < set->count; ++i) {
        const sphere& s = set->spheres[i];
        contact_result hit;
        if (!sphere_terrain_test(t, {s.x, s.y, s.z}, s.radius, &hit))
            continue;
        touched = 1;
        if (body && physics.world)
            add_contact(body, hit, s.friction, soft_erp, soft_cfm, nullptr, nullptr);
    }
    return touched;
}

void body_pose(dBodyID body, vec3* position, float rotation[9])
{
    *position = body_position_of(body);
    const dReal* R = dBodyGetRotation(body);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            rotation[row * 3 + col] = (float)R[row * 4 + col];
}

int rider_ground_contacts(rider* r, const terrain* t, float grip)
{
    int touched = 0;
    if (wheel_terrain_contact(t, &r->front_contact, grip))
        touched |= part_bit_front_wheel;
    if (wheel_terrain_contact(t, &r->rear_contact, grip))
        touched |= part_bit_rear_wheel;
    // The wheels meet the ground with their tyres; their sphere shapes are
    // for objects and other riders.
    ride::part_ref parts[ride::part_count];
    ride::parts_of(r, parts);
    for (int i = ride::first_solid_part; i < ride::part_count; ++i) {
        const ride::part_ref& p = parts[i];
        if (!p.shape)
            continue;
        vec3 position;
        float rotation[9];
        body_pose(r->bodies[p.body], &position, rotation);
        if (sphere_set_terrain_joints(p.shape, r->bodies[p.body], position, rotation, t))
            touched |= p.bit;
    }
    return touched;
}

namespace {

void probe_wheel(const terrain* t, wheel_contact* wheel)
{
    contact_result hit;
    if (t && wheel->body && wheel_terrain_first_contact(t, wheel, &hit)) {
        wheel->point = hit.point;
        wheel->normal = hit.normal;
        wheel->depth = hit.depth;
        wheel->slip = point_velocity(wheel->body, hit.point);
    } else {
        wheel->depth = 0.0f;
    }
}

int contact_vector(const wheel_contact& w, vec3 v, float out[3])
{
    if (!(w.depth > 0.0f))
        return 0;
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    return 1;
}

int contact_velocity(const wheel_contact& w, float out[3])
{
    if (!(w.depth > 0.0f))
        return 0;
    wheel_point_velocity(&w, out);
    return 1;
}

} // namespace

void rider_probe_wheels(rider* r)
{
    if ((r->flags & rider_flag_local) || r->probe_tic == current_tic)
        return;
    r->probe_tic = current_tic;
    probe_wheel(rider_ground, &r->front_contact);
    probe_wheel(rider_ground, &r->rear_contact);
}

int roost_limit_this_tic()
{
    int F = settings.roost_frequency;
    int q = F / 100;
    if ((int)(random_u32() % 100u) < F % 100)
        ++q;
    return q;
}

float rider_front_contact_depth(rider* r)
{
    rider_probe_wheels(r);
    return r->front_contact.depth;
}

int rider_front_contact_position(rider* r, float out[3])
{
    rider_probe_wheels(r);
    return contact_vector(r->front_contact, r->front_contact.point, out);
}

int rider_front_contact_slip(rider* r, float out[3])
{
    rider_probe_wheels(r);
    return contact_vector(r->front_contact, r->front_contact.slip, out);
}

int rider_front_contact_velocity(rider* r, float out[3])
{
    rider_probe_wheels(r);
    return contact_velocity(r->front_contact, out);
}

float rider_rear_contact_depth(rider* r)
{
    rider_probe_wheels(r);
    return r->rear_contact.depth;
}

int rider_rear_contact_position(rider* r, float out[3])
{
    rider_probe_wheels(r);
    return contact_vector(r->rear_contact, r->rear_contact.point, out);
}

int rider_rear_contact_slip(rider* r, float out[3])
{
    rider_probe_wheels(r);
    return contact_vector(r->rear_contact, r->rear_contact.slip, out);
}

int rider_rear_contact_velocity(rider* r, float out[3])
{
    rider_probe_wheels(r);
    return contact_velocity(r->rear_contact, out);
}
