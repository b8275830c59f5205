// The rider's feet: points that rest on the pegs, reach down to the ground
// in a dab, or fly free during a crash (falling, stopping on the ground and
// held within the legs' reach of the hips and below the torso).
#pragma once
#include "riders/vec3.h"

#include <ode/ode.h>

struct rider;

// The foot points of this tic (world) and their weights (how far each has
// left the peg toward the ground or the stored crash point); the weights
// may be null.
void rider_place_feet(const rider* r, vec3* left, float* left_weight, vec3* right, float* right_weight);

// A foot farther than reach from the hip goes back to that distance on the
// same line; its velocity along the line becomes the body's at the hip.
void point_within_reach(dBodyID body, vec3 hip, float reach, vec3* foot, vec3* velocity);
// A foot behind the plane through point with normal n goes onto it along n;
// its velocity along n becomes the body's at the moved foot.
void point_above_plane(dBodyID body, vec3 point, vec3 n, vec3* foot, vec3* velocity);

// Step item 13 (rider_update_feet, declared in rider_step.h) lives in
// rider_feet.cpp.
