// Sphere contacts: one pair of spheres as a test, a soft contact joint or a
// penalty force; two sphere sets against each other; a sphere set against a
// wheel's tyre. Contact joints go into the one contact group of the world.
#include "riders/contact_geometry.h"
#include "riders/physics.h"
#include "riders/sphere_set.h"

#include "core/limits.h"

#include <cmath>

namespace {

// The tyre's own surface when it meets an object.
constexpr float tyre_friction = 1.0f;
constexpr float tyre_spring = 25000.0f;
constexpr float tyre_damping = 2500.0f;

vec3 point_velocity(dBodyID body, vec3 p)
{
    if (!body)
        return {0.0f, 0.0f, 0.0f};
    dVector3 v;
    dBodyGetPointVel(body, p.x, p.y, p.z, v);
    return {(float)v[0], (float)v[1], (float)v[2]};
}

vec3 body_position(dBodyID body)
{
    const dReal* p = dBodyGetPosition(body);
    return {(float)p[0], (float)p[1], (float)p[2]};
}

float min_f(float a, float b)
{
    return a < b ? a : b;
}

} // namespace

sphere_pair_surface sphere_pair_softness(const sphere& a, const sphere& b, float depth)
{
    sphere_pair_surface s;
    s.kp = min_f(a.spring, b.spring);
    if (depth * s.kp > sphere_spring_force_limit)
        s.kp = sphere_spring_force_limit / depth;
    s.kd = min_f(a.damping, b.damping);
    s.mu = min_f(a.friction, b.friction);
    // A pure damper (kp 0) against a pure spring (kd 0) leaves the pair with
    // neither: CFM would be infinite and ERP not a number. Such a pair pushes
    // nothing; both stay 0 and no joint is made for it.
    double softness = (double)s.kd + seconds_per_tic * (double)s.kp;
    if (!(softness > 0.0)) {
        s.cfm = 0.0f;
        s.erp = 0.0f;
        return s;
    }
    double cfm = 1.0 / softness;
    s.cfm = (float)cfm;
    s.erp = (float)(seconds_per_tic * (double)s.kp * cfm);
    return s;
}

int sphere_pair_contact(const sphere& a, dBodyID body_a, const sphere& b, dBodyID body_b, int mode,
                        contact_state* state)
{
    if (!spheres_overlap(a, b))
        return 0;
    vec3 ca = {a.x, a.y, a.z};
    vec3 d = vec3{b.x, b.y, b.z} - ca;
    float reach = a.radius + b.radius;
    float d2 = length_sq(d);
    if (!body_a && !body_b)
        return 1;
    // Centres that nearly coincide give no usable direction.
    float small = min_f(a.radius, b.radius);
    if (d2 < 1.0f / 256.0f && d2 < small * small / 256.0f)
        return 1;

    float l = (float)std::sqrt((double)d2);
    float depth = reach - l;
    vec3 n = {d.x / l, d.y / l, d.z / l};
    vec3 p = ca + d * ((a.radius - depth / 2.0f) / l);
    if (state) {
        state->point = p;
        state->slip = point_velocity(body_a, p);
        state->normal = n;
        state->depth = depth;
        state->feedback = {};
    }
    if (mode == contact_mode_test)
        return 1;

    sphere_pair_surface s = sphere_pair_softness(a, b, depth);
    if (mode == contact_mode_joint) {
        if (!physics.world || s.cfm == 0.0f)
            return 1;
        dContact contact = {};
        contact.surface.mode = dContactApprox1_1 | dContactApprox1_2 | dContactSoftERP | dContactSoftCFM;
        contact.surface.mu = s.mu;
        contact.surface.soft_erp = s.erp;
        contact.surface.soft_cfm = s.cfm;
        contact.geom.pos[0] = p.x;
        contact.geom.pos[1] = p.y;
        contact.geom.pos[2] = p.z;
        contact.geom.normal[0] = n.x;
        contact.geom.normal[1] = n.y;
        contact.geom.normal[2] = n.z;
        contact.geom.depth = depth;
        dJointID joint = dJointCreateContact(physics.world, physics.contact_group, &contact);
        dJointAttach(joint, body_b, body_a);
        return 1;
    }

    // Penalty: a spring-damper along the line of centres.
    float speed = dot(point_velocity(body_a, p), n) - dot(point_velocity(body_b, p), n);
    float force = s.kp * depth + s.kd * speed;
    if (force > penalty_force_limit)
        force = penalty_force_limit;
    if (force < -penalty_force_limit)
        force = -penalty_force_limit;
    if (body_b && dBodyIsEnabled(body_b))
        dBodyAddForceAtPos(body_b, force * n.x, force * n.y, force * n.z, p.x, p.y, p.z);
    if (body_a && dBodyIsEnabled(body_a))
        dBodyAddForceAtPos(body_a, -force * n.x, -force * n.y, -force * n.z, p.x, p.y, p.z);
    return 1;
}

int sphere_sets_contacts(sphere_set* a, dBodyID body_a, vec3 position_a, const float rotation_a[9], sphere_set* b,
                         dBodyID body_b, vec3 position_b, const float rotation_b[9], int mode)
{
    float reach = a->bounding_radius + b->bounding_radius;
    if (length_sq(position_b - position_a) >= reach * reach)
        return 0;
    sphere_set_to_world(a, position_a, rotation_a);
    sphere_set_to_world(b, position_b, rotation_b);
    int touched = 0;
    for (int i = 0; i < a->count; ++i)
        for (int j = 0; j < b->count; ++j)
            touched |= sphere_pair_contact(a->spheres[i], body_a, b->spheres[j], body_b, mode, nullptr);
    return touched;
}

namespace {

// The wheel's centre and axle (world axes, from the centre); false when
// the set lies beyond the tyre's reach.
bool wheel_within_reach(const sphere_set* set, vec3 position, const wheel_contact* wheel, vec3* c, vec3* a)
{
    *c = body_position(wheel->body);
    float reach = wheel->ring_radius + wheel->tube_radius + set->bounding_radius;
    if (length_sq(*c - position) >= reach * reach)
        return false;
    dVector3 axle_end;
    dBodyGetRelPointPos(wheel->body, wheel->axle.x, wheel->axle.y, wheel->axle.z, axle_end);
    *a = vec3{(float)axle_end[0], (float)axle_end[1], (float)axle_end[2]} - *c;
    return true;
}

// The tyre's sphere nearest the world sphere s.
sphere tyre_sphere(const wheel_contact* wheel, vec3 c, vec3 a, const sphere& s)
{
    vec3 ring = ring_closest_point(c, a, wheel->ring_radius, {s.x, s.y, s.z});
    return {ring.x, ring.y, ring.z, wheel->tube_radius, tyre_friction, tyre_spring, tyre_damping};
}

} // namespace

int sphere_sets_touch(const sphere_set* a, vec3 position_a, const float rotation_a[9], const sphere_set* b,
                      vec3 position_b, const float rotation_b[9])
{
    float reach = a->bounding_radius + b->bounding_radius;
    if (length_sq(position_b - position_a) >= reach * reach)
        return 0;
    sphere wa[kMaxShapeSpheres], wb[kMaxShapeSpheres];
    if (a->count > kMaxShapeSpheres || b->count > kMaxShapeSpheres)
        return 1; // never from a loaded shape; the caller then runs the full test
    sphere_set_world_spheres(a, position_a, rotation_a, wa);
    sphere_set_world_spheres(b, position_b, rotation_b, wb);
    for (int i = 0; i < a->count; ++i)
        for (int j = 0; j < b->count; ++j)
            if (spheres_overlap(wa[i], wb[j]))
                return 1;
    return 0;
}

int sphere_set_wheel_touches(const sphere_set* set, vec3 position, const float rotation[9],
                             const wheel_contact* wheel)
{
    vec3 c, a;
    if (!wheel_within_reach(set, position, wheel, &c, &a))
        return 0;
    if (set->count > kMaxShapeSpheres)
        return 1;
    sphere w[kMaxShapeSpheres];
    sphere_set_world_spheres(set, position, rotation, w);
    for (int i = 0; i < set->count; ++i)
        if (spheres_overlap(tyre_sphere(wheel, c, a, w[i]), w[i]))
            return 1;
    return 0;
}

int sphere_set_wheel_contacts(sphere_set* set, dBodyID body, vec3 position, const float rotation[9],
                              wheel_contact* wheel, int mode)
{
    vec3 c, a;
    if (!wheel_within_reach(set, position, wheel, &c, &a))
        return 0;
    sphere_set_to_world(set, position, rotation);

    int touched = 0;
    contact_state deepest = {};
    for (int i = 0; i < set->count; ++i) {
        const sphere& s = set->spheres[i];
        sphere tyre = tyre_sphere(wheel, c, a, s);
        contact_state state = {};
        if (!sphere_pair_contact(tyre, wheel->body, s, body, mode, &state))
            continue;
        touched = 1;
        if (state.depth > deepest.depth)
            deepest = state;
    }
    // An object only stands in for the ground when the ground gave nothing.
    if (deepest.depth > 0.0f && wheel->depth == 0.0f)
        wheel_contact_take(wheel, deepest);
    return touched;
}
