// Ruts from a rider's wheels: once a tic, after the world step, both wheels'
// contacts go to the terrain's rut sampler, front then rear, so the ground
// they push on wears away (terrain/ruts.h).
#pragma once
#include "terrain/ruts.h"

struct rider;
struct wheel_contact;

// A wheel's contact of this tic as the rut sampler takes it: point, the
// wheel body's velocity, slip, the force of this tic's contact joint on the
// wheel and the depth. A wheel without a body reads as standing still.
wheel_sample rider_wheel_sample(const wheel_contact* wheel);

// Feeds both wheels to the rut sampler on the riders' ground at the current
// tic; nothing while no ground is loaded.
void rider_update_ruts(rider* r);

// The position log's seam: while wants says yes for the frame body's
// position, rider_update_ruts hands add a label of both wheels' sample
// values ("front:\n", the front values, "rear:\n", the rear values, at most
// 1023 characters). Null entries: nothing is logged.
struct rider_position_log_hooks {
    int (*wants)(const float position[3]);
    void (*add)(const float position[3], const char* label);
};
extern rider_position_log_hooks rider_position_log;
