// Contact records shared by the contact code, the rider step, the roost
// emitter, the rut sampler and the script interface: a wheel's tyre torus
// with the state of its contact this tic, and the contact state that a
// sphere pair writes in the same layout.
#pragma once
#include "riders/vec3.h"

#include <ode/ode.h>

// What one contact found: where, how fast the touching body's point moves,
// the unit normal (from the ground or the other body into the pushed body)
// and the depth (0 for no contact). The feedback is the physics engine's
// record of the forces of this tic's contact joint, filled by the world step.
struct contact_state {
    vec3 point;
    vec3 slip;
    vec3 normal;
    float depth;
    dJointFeedback feedback;
};

// One per wheel in the rider record. The rider build fills body, axle and
// the radii; the contact code writes the rest every tic.
struct wheel_contact {
    dBodyID body;
    vec3 axle;          // in the wheel body's own frame; (1, 0, 0) for both wheels
    float ring_radius;  // R: wheel centre to the middle of the tyre tube, feet
    float tube_radius;  // r: radius of the tyre tube, feet
    vec3 point;         // world point of the last contact or probe
    vec3 slip;          // world velocity of the wheel body at that point
    vec3 normal;        // unit, from the ground (or object) toward the wheel
    float depth;        // 0 when the wheel does not touch
    dJointFeedback feedback;
};

// Copies a contact state over the wheel's contact fields, feedback cleared.
inline void wheel_contact_take(wheel_contact* w, const contact_state& s)
{
    w->point = s.point;
    w->slip = s.slip;
    w->normal = s.normal;
    w->depth = s.depth;
    w->feedback = {};
}
