// A rider's collision parts as one list, shared by the ground and collision
// files so both walk the same shapes in the same order (the order decides
// which contact joints are made first, so it must not differ between them).
#pragma once
#include "riders/rider.h"

namespace ride {

struct part_ref {
    sphere_set* shape;
    int body;
    int bit;
};

constexpr int part_count = 7;
// The first two are the wheels; the rest are the solid parts.
constexpr int first_solid_part = 2;

// A rider's parts in the order of the pair test: front wheel, rear wheel,
// frame, upper fork, lower fork, swingarm, rider.
inline void parts_of(const rider* r, part_ref out[part_count])
{
    out[0] = {r->front_wheel.shape, body_front_wheel, part_bit_front_wheel};
    out[1] = {r->rear_wheel.shape, body_rear_wheel, part_bit_rear_wheel};
    out[2] = {r->frame.shape, body_frame, part_bit_frame};
    out[3] = {r->upper_fork.shape, body_upper_fork, part_bit_upper_fork};
    out[4] = {r->lower_fork.shape, body_lower_fork, part_bit_lower_fork};
    out[5] = {r->swingarm.shape, body_swingarm, part_bit_swingarm};
    out[6] = {r->rider_shape, body_torso, part_bit_rider};
}

} // namespace ride
