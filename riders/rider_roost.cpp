// Roost emission (rider_roost.h).
#include "riders/rider_roost.h"

#include "riders/ground_contacts.h"
#include "riders/rider.h"
#include "riders/rider_body_local.h"
#include "riders/rider_hooks.h"
#include "riders/rider_step_local.h"

#include "core/random.h"
#include "terrain/terrain.h"

#include <cmath>

using namespace ride;

namespace {

// Random fractions in [0, 1): 24 and 31 bits of one draw.
float r24()
{
    // A float holds 24 bits exactly, so the largest draw stays just below 1 instead of rounding up
    // to it.
    return (float)(random_u32() & 0xFFFFFFu) * 5.960465e-8f;
}

float r31()
{
    return (float)(random_u32() & 0x7FFFFFFFu) * 4.656612873077393e-10f;
}

// The particles of a type this tic: the whole count, plus one with the
// chance of its fraction, at most max_count (a count that is not a number
// or not positive gives none).
int particle_count(float count, int max_count)
{
    float whole = std::floor(count);
    // A count of 2.3 gives 2, or 3 when the draw is below 0.3. The draw is made for whole counts
    // too, so the number of draws does not depend on the count.
    float n = whole + (count - whole > r31() ? 1.0f : 0.0f);
    if (!(n > 0.0f))
        return 0;
    // Compared as floats before the conversion, so a huge count cannot overflow the int.
    return n < (float)max_count ? (int)n : max_count;
}

vec3 jitter(vec3 v, float randomize)
{
    // Separate initialisers fix the order of the draws as x, y, z. Each component moves by at most
    // half of randomize either way.
    float x = r24(), y = r24(), z = r24();
    return {v.x + (x - 0.5f) * randomize, v.y + (y - 0.5f) * randomize, v.z + (z - 0.5f) * randomize};
}

void spawn(vec3 p, vec3 v, const roost_type* type)
{
    const float position[3] = {p.x, p.y, p.z};
    const float velocity[3] = {v.x, v.y, v.z};
    rider_get_hooks()->spawn_roost_particle(position, velocity, type);
}

void splash(const wheel_contact* w, const roost_type* type, int k)
{
    vec3 v = body_velocity(w->body);
    vec3 N = w->normal;
    // Takes out the part along the normal and leaves the wheel's motion along the ground.
    vec3 t = v - N * dot(v, N);
    float K = length_of(t);
    // A wheel not sliding over the ground sprays no sheets: the sheet
    // velocities vanish rather than divide by its zero speed.
    vec3 e1 = {0, 0, 0}, e2 = {0, 0, 0};
    if (K > 0.0f) {
        vec3 th = t * (1.0f / K);
        vec3 side = cross(th, N);
        // N and side are unit length and square to each other, so N + side is 1.414 long; dividing
        // by that gives each sheet the speed K, at 45 degrees to the ground.
        float s = K / 1.41421356f;
        e1 = (N - side) * s;
        e2 = (N + side) * s;
    }
    for (int i = 0; i < k; ++i) {
        // Alternates the sheets, and the tic swaps which one starts, so an odd count evens out: of
        // three particles, e1 gets two on an even tic and e2 two on the next.
        vec3 d = ((i ^ current_tic) & 1) ? e2 : e1;
        // Spreads the starts over the tic's travel, with four particles at 0, 1/4, 1/2 and 3/4 of
        // it, so they do not leave in one clump.
        vec3 p = w->point + d * ((float)i * dt / (float)k);
        vec3 u = jitter(d, type->randomize);
        float speed = r31();
        spawn(p, u * (type->vscale * speed), type);
    }
}

void roost(const wheel_contact* w, const roost_type* type, int k, float max_angle)
{
    float thr = type->slip_threshold;
    if (length_sq(w->slip) < thr * thr)
        return;
    dBodyID b = w->body;
    vec3 v = body_velocity(b);
    vec3 omega = vec_of(dBodyGetAngularVel(b));
    float A = pi / 64.0f;
    // Only slip pointing against the wheel's travel earns the wider spray; otherwise the arc stays
    // at pi/64, about 2.8 degrees.
    if (dot(v, w->slip) < 0.0f)
        A = roost_spray_angle(length_sq(omega), type->slow_angle, type->fast_angle, type->slow_speed,
                              type->fast_speed, max_angle);
    vec3 c = body_position(b);
    vec3 a = body_world_vector(b, {1.0f, 0.0f, 0.0f});
    vec3 r = w->point - c;
    for (int i = 0; i < k; ++i) {
        // The contact point turned back about the axle, up the tyre.
        float theta = r24() * A;
        float cs = std::cos(theta), sn = std::sin(theta);
        // Rotation by -theta about the axle, the body's x axis; a theta of 0 gives the contact
        // point itself.
        vec3 p = c + r * cs - cross(a, r) * sn + a * ((1.0f - cs) * dot(a, r));
        // The velocity of the tyre at that point, spin included, so the throw direction turns with
        // theta.
        vec3 u = body_point_velocity(b, p);
        vec3 pos = p + u * ((float)i * dt / (float)k);
        spawn(pos, jitter(u, type->randomize) * type->vscale, type);
    }
}

}  // namespace

float roost_spray_angle(float spin_sq, float slow_angle, float fast_angle, float slow_speed, float fast_speed,
                        float max_angle)
{
    float lo = slow_speed * slow_speed, hi = fast_speed * fast_speed;
    float share;
    if (hi != lo)
        share = clamp01((spin_sq - lo) / (hi - lo));
    else
        share = spin_sq >= hi ? 1.0f : 0.0f;
    float A = slow_angle + (fast_angle - slow_angle) * share;
    return A < max_angle ? A : max_angle;
}

void emit_roost(const wheel_contact* w, int max_count, float max_angle)
{
    const terrain* t = rider_ground;
    // The negated test also turns away a depth that is NaN.
    if (!(w->depth > 0.0f) || !w->body || !t || !t->tile_map || max_count <= 0)
        return;
    int tile = ground_tile_at(t, w->point.x, w->point.z);
    const roost_type* types = t->roost_types[tile];
    if (types[0].mode == 0)
        return;
    for (int i = 0; i < tile_roost_types; ++i) {
        const roost_type* type = &types[i];
        // The first entry of mode 0 ends the tile's list, so entries behind it are not read.
        if (type->mode == 0)
            break;
        int k = particle_count(type->count, max_count);
        if (type->mode == 2)
            splash(w, type, k);
        else if (type->mode == 1)
            roost(w, type, k, max_angle);
    }
}

void rider_update_wheel_contacts(rider* r)
{
    int q = roost_limit_this_tic();
    if (q == 0)
        return;
    // Has to come before the emission, which reads the contacts as they stand.
    rider_probe_wheels(r);
    // Both wheels draw from one random sequence, so swapping them would change the particles of
    // each.
    emit_roost(&r->front_contact, q, 0.3926991f);
    emit_roost(&r->rear_contact, q, 6.2831855f);
}
