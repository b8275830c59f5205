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
