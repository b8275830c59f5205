// The rider on the seat: the torso is a body of its own, held on the bike by
// the torso hinge-2 (which stops turning about its first axis) and by two
// soft seat springs made anew every tic, one fore and aft along the frame's
// z axis and one up and down along its y axis. Also the one-sided soft leash
// (tether) that holds a crashed rider's hands to the bars and draws the
// rider back to the seat, and the reseat after a crash.
//
// Soft joints are contact joints in the per-tic contact group with soft ERP
// and CFM made from a stiffness kp and a damping kd: CFM = 1 / (h kp + kd),
// ERP = h kp CFM, h = 1/128 s; friction 0. Body 1 is the first body named.
#pragma once
#include "riders/vec3.h"

#include <ode/ode.h>

struct rider;

// A soft contact joint between a and b (b may be null: the world) at a
// world point, with the normal as given (it is not scaled here) and the
// depth. Nothing when no world or group exists.
void soft_joint(dBodyID a, dBodyID b, vec3 position, vec3 normal, float depth, float kp, float kd);

// A one-sided leash between a point of body a and a point of body b (each in
// its body's own frame): nothing while the points are within limit of each
// other; beyond it a soft joint (kp 5000, kd 500) at a's point along the
// difference vector itself (deliberately not of unit length, which stiffens
// the leash as it stretches), depth the stretch past the limit. 1 when a
// joint was made.
int tether_joint(dBodyID a, vec3 point_a, dBodyID b, vec3 point_b, float limit);

// What the seat springs of one tic are, from the torso's offset on the seat
// (fore-aft M and up-down J, in feet along the frame's z and y axes), the
// sit/dab and lean inputs, the seat set-up and the rider-mass scale S. A
// spring whose extension is exactly 0 has no direction and is left out for
// the tic (made is 0).
struct seat_spring {
    int made;
    float sign;   // of the normal along the axis
    float depth;  // |extension|
    float kp, kd; // already times S
};
seat_spring seat_fore_aft_spring(float M, float J, float sit_dab, float lean, float zspring, float S);
seat_spring seat_up_down_spring(float J, float sit_dab, float yspring, float ydamping, float S);

// The seat springs of one tic and the torso hinge-2's suspension softness
// (crashed or not).
void rider_seat_joints(rider* r);

// The torso back at its seat point with the frame's rotation (velocities
// kept), and the torso hinge-2 attached again with its build anchor and
// axes.
void rider_reseat(rider* r);
