// The aids that act through the rider's feet: pushing the bike backwards
// while stopped (back-up, in pulses), putting the feet down by themselves
// at low speed with a stopped hold on both brakes (auto dab), the dab push
// itself (a foot on the ground pushing the bike upright) and auto-align,
// which turns a fallen, stopped bike toward the track as it is lifted.
//
// Speeds ft/s, angles rad, forces lb. Angular motors go into the per-tic
// contact group, frame to world, about the world's y axis.
#pragma once
#include "riders/vec3.h"

struct rider;

// The back-up push's strength in this tic, 0..1: a pulse a second (peak at
// the middle of each 128 tics); before the first whole second after the
// gate drop only in the first quarter of every 512 tics.
float back_up_pulse(int tic, int gate_drop);

// Whether the automatic dab puts the feet down at this speed, lean and
// drive (throttle and clutch inputs), with the dab speed limit m.
int auto_dab_wanted(float speed, float lean, float throttle, float clutch, float m);

// The dab speed limit: max_dab_speed, raised to 75 ft/s while the rider is
// deeply immune (crash_immunity <= -512).
float dab_speed_limit(const rider* r);

// The dab push's force along the frame's x axis before the steering and
// speed shares (lean and roll rate about the frame's own z axis), with the
// quick form for auto_dab riders that are immune.
float dab_push_force(float lean, float roll_rate, int quick);
// The push's share left by the lean, speed, steer and bar saturation once
// the rider is moving or backing (the factor d is multiplied by).
float dab_push_share(float lean, float q, float speed, float max_dab_speed, float roll_limit_angle, float steer,
                     float back_up, float steer_saturation);

// Where auto-align turns the bike: the racing line a little ahead (or an
// auto pilot rider's path point), else the next timing gate. 0 when the
// track gives no target.
int auto_align_target(const rider* r, vec3* target);

// Whether this tic's dab share may turn to auto-align (which reads the
// gates passed, the path, and through rider_is_finished the leader): the
// aid on, not arcade, not crashed, and the bike slow and leaning as the dab
// share asks. Its speed and lean are those the dab share will see, as
// nothing in the step moves a body.
int rider_may_auto_align(const rider* r);

// Step items 5 and 11 (rider_foot_aids and rider_dab_share, declared in
// rider_step.h).
