// Turning a bike table row into a working bike with its rider: seven bodies
// with their masses and six joints with feedback records in the physics
// world, the parts' collision shapes, models and skins, the number plate and
// the default set-up. Also placing a rider at its start pose, moving and
// turning it as a whole, and switching it between simulated here and posed
// from received state frames (kinematic).
//
// Headless: with rider_set_headless(1) the build loads no model, texture or
// number plate, so riders build without a GL context (tests, tools and
// benchmarks). Collision shapes still load.
#pragma once
#include "riders/contact.h"

#include <ode/ode.h>

struct rider;

void rider_set_headless(int on);
int rider_headless();

// Builds the rider of row row_index into r (expected zeroed) in the physics
// world, which must exist. Skin names may be null; a name that fails the
// outside-name check is treated as null (the row's default skin). Never
// fails: missing files leave parts undrawn or without collision.
void rider_build(rider* r, int row_index, const char* number, const char* body_texture, const char* head_texture,
                 const char* bike_texture, const char* wheels_texture);

// Every body back at its row position with identity orientation and at
// rest, the inputs, drive line, timing, auto pilot state and stamps reset.
void rider_place_at_start(rider* r);

// Only the bodies back at their row positions, identity and at rest.
void rider_place_bodies(rider* r);

// Adds the offset to all seven bodies' positions.
void rider_translate(rider* r, float dx, float dy, float dz);

// Sets every body's rotation to the turn about the axis by the angle and
// turns its position about the world origin (right after placement).
void rider_rotate(rider* r, float ax, float ay, float az, float angle);
// Turns every body of the rider by angle (rad) about the unit axis through
// pivot, on top of the pose it has; the velocities are kept.
void rider_turn_about(rider* r, const float pivot[3], const float axis[3], float angle);

// Position set, rotation identity, velocities, force and torque 0.
void body_place(dBodyID body, const float position[3]);

// Pulls the body's horizontal velocity toward a target: nothing within
// 0.25 ft/s, full gain from 1.5 ft/s of difference.
void body_pull_toward(dBodyID body, float gain, const float target_velocity[3]);

// The velocity of the wheel's stored contact point without the wheel's spin
// about its axle.
void wheel_point_velocity(const wheel_contact* wheel, float out[3]);

// The wheel's mass: a hub sphere and 16 tyre spheres on the ring, with the
// mass centre moved back to the body origin (the physics engine refuses a
// body whose mass centre is off its origin).
void wheel_mass(dMass* mass, float ring_radius, float tube_radius, float tyre_mass, float hub_radius, float hub_mass);

// Simulated here (blend 1) or posed from state frames (blend 0); above a
// blend of 0.25 the bodies are enabled and simulated.
void rider_set_simulated(rider* r);
void rider_set_kinematic(rider* r);
void body_set_blend(rider* r, float blend);
// After a local rider touched this remote rider: blend 0 wakes fully, a
// blend in (0, 0.25] to 0.25; above 0.25 nothing.
void rider_wake(rider* r);
// Once a tic for history riders: the blend runs down by 1/128.
void rider_wake_decay(rider* r);
