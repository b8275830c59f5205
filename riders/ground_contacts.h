// Wheels and body parts against the height field. A wheel touches through
// one contact joint a tic at the deepest point of its torus over the ground
// triangles below it, with a friction coefficient from the ground tile's
// friction curve, a softness that stiffens as the tyre sinks, an explicit
// friction direction and a rolling-resistance force. A part (sphere set)
// gets one contact joint per touching sphere with a fixed softness. Riders
// not simulated here get a cheaper probe once a tic for their contact state.
//
// The ground is cut into triangles cell by cell as the terrain is: cell
// (i, j) splits from (i, j) to (i+1, j+1) when i and j have the same parity,
// else from (i+1, j) to (i, j+1). Heights beyond the field repeat the edge
// samples, so a wheel past the edge rests on a flat extension. Positions
// that are not finite or lie far off the field (more than one field width
// outside it) touch nothing.
#pragma once
#include "riders/contact.h"
#include "riders/contact_geometry.h"

#include <ode/ode.h>

struct terrain;
struct rider;
struct sphere_set;

// The ground the riders stand on (the game record's terrain); null when no
// track is loaded.
extern terrain* rider_ground;

// Depth of a rider contact against the ground: 1 when found, with the
// point, unit normal (from the ground toward the wheel) and depth in out.
// The probe takes the first triangle hit in centre-out order with the face
// test; the deepest scan tries every triangle under the footprint.
int wheel_terrain_first_contact(const terrain* t, const wheel_contact* wheel, contact_result* out);
int wheel_terrain_deepest_contact(const terrain* t, const wheel_contact* wheel, contact_result* out);
int sphere_terrain_test(const terrain* t, vec3 centre, float radius, contact_result* out);

// This tic's contact joint of a wheel with the ground and its rolling
// resistance; grip scales the tile's friction (1, less in arcade mode).
// Writes the wheel's contact state; 1 when it touches, else 0 (depth 0).
int wheel_terrain_contact(const terrain* t, wheel_contact* wheel, float grip);

// Moves the set to the pose (rotation 3 x 3 row by row) and, when a body is
// given, adds one contact joint per sphere touching the ground. 1 when any
// sphere touches.
int sphere_set_terrain_joints(sphere_set* set, dBodyID body, vec3 position, const float rotation[9],
                              const terrain* t);

// A rider's whole ground contact for one tic: both tyres with the grip, and
// the shapes of the frame, forks, swingarm and torso at their bodies' poses
// (the wheels' own shapes are for objects and other riders). Returns the
// part bits of what touched.
int rider_ground_contacts(rider* r, const terrain* t, float grip);

// The pose of a body as the contact code takes it: position and row-by-row
// rotation in single precision.
void body_pose(dBodyID body, vec3* position, float rotation[9]);

// --- the pieces of a wheel contact, for its tests and the rider step ---

// Friction at speed v over a tile's curve (keys ascending, 1048576 unset).
// Slip function 0 walks the squared speed over the squared keys.
float tile_friction(const float keys[8], const float values[8], float v, int slip_function);
// The friction speed of a wheel contact by the tile's slip function (1, 2;
// 0 and others take |slip| and square it in tile_friction).
float friction_speed(const wheel_contact* wheel, int slip_function);
// Rolling-resistance magnitude at ground speed w and depth share m (0..1):
// keys ascending, 0 unset; each point holds the value at zero and at full
// depth.
float tile_rolling_resistance(const float keys[8], const float values[8][2], float w, float m);

struct wheel_softness {
    float kp, kd;   // lb/ft, lb s/ft
    float erp, cfm;
};
// The tyre's softness at a depth: stiffer as it sinks, full at depth r.
wheel_softness wheel_contact_softness(float depth, float tube_radius);

// The tile type under world (x, z), clamped to the map.
int ground_tile_at(const terrain* t, float x, float z);

// Once a tic for a rider not simulated here: the probe of both wheels
// (skipped for local riders and when already probed this tic).
void rider_probe_wheels(rider* r);
// The roost limit of this tic from the roost frequency setting: F div 100,
// plus 1 with chance (F mod 100) / 100 (draws one random number).
int roost_limit_this_tic();

// Contact state for the script interface; each probes first (as above).
// The position, slip and velocity getters return 0 when the wheel does not
// touch, else 1 with the vector.
float rider_front_contact_depth(rider* r);
int rider_front_contact_position(rider* r, float out[3]);
int rider_front_contact_slip(rider* r, float out[3]);
int rider_front_contact_velocity(rider* r, float out[3]);
float rider_rear_contact_depth(rider* r);
int rider_rear_contact_position(rider* r, float out[3]);
int rider_rear_contact_slip(rider* r, float out[3]);
int rider_rear_contact_velocity(rider* r, float out[3]);
