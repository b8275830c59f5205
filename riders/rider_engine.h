// The drive line of a bike: engine torque from the two torque curves, the
// wheelie cut, the clutch as a torsion spring with slip, the crank's speed,
// automatic shifting and the two brakes. Units: lb·ft, rad/s at the crank,
// rpm where named; one step is one tic of 1/128 s.
//
// The pure functions take plain numbers so they can be checked on their own;
// rider_drive_line applies them to a rider once a tic.
#pragma once

#include "riders/bike_table.h"

#include <cstdint>

struct rider;

// Torque at the crank: both curves read at rpm (clamped to the table, so
// negative speeds read the first point and speeds past 24500 the last),
// blended by the throttle (0 shut, 1 open).
float engine_curve_torque(const float closed[bike_torque_points], const float open[bike_torque_points],
                          float rpm, float throttle);

// The wheelie cut: with the front wheel in the air, the rear on the ground
// and the nose not dropping (pitch rate about the frame's own x axis above
// -1/32 rad/s), the engine may not drive: the torque is held at 0 or below.
float wheelie_cut(float torque, int front_touches, int rear_touches, float pitch_rate);

// The clutch engagement the automatic clutch allows: the input, limited to
// 0 at auto_clutch_rpms and opening linearly to fully engaged 2000 rpm above.
float auto_clutch_limit(float clutch_input, float rpm, float auto_clutch_rpms);

// The highest gear from target down whose ratio is above 0; gear 0 is taken
// without a test, and any target at or below 0 gives gear 0.
int nearest_present_gear(const float ratios[bike_gear_count], int target);

// The automatic shift's choice: down a gear below down_rpm, up one (at most
// the sixth) above up_rpm, else the gear kept. wheel_rpm is the engine
// speed the rear wheel's rate asks for through the overall ratio.
int auto_shift_gear(const float ratios[bike_gear_count], int gear, float wheel_rpm, float down_rpm, float up_rpm);

// The clutch and crank state that persists between tics.
struct clutch_state {
    float clutch_phase;  // engine-side angle of the clutch spring, -pi..pi
    float crank_speed;   // rad/s
};

// What one clutch step reads.
struct clutch_inputs {
    float axle_angle;        // rear axle hinge angle, rad
    float axle_rate;         // its rate, rad/s, positive rolling forward
    float overall_ratio;     // G: gear ratio × primary ratio × final drive, above 0
    float engine_torque;     // T_e, lb·ft
    float clutch_input;      // 0 open .. 1 engaged
    float auto_clutch_rpms;
    float stiffness;         // lb·ft per rad of spring wind-up
    float slip_damping;      // lb·ft per rad/s of slip
    float engine_inertia;    // slug·ft²
};

// One tic of clutch and crank: winds the spring, lets it slip past pi/4 of
// the engagement, advances the crank by the net torque and returns the
// torque T the clutch passes (the rear wheel gets -T about its axle, the
// frame +T).
float clutch_step(clutch_state* s, const clutch_inputs& in);

// Brake torques (lb·ft of the axle hinge motors). The front_brake aid
// (aids bit 3) frees a front wheel that slides on the ground faster than
// 2 ft/s, stop_wheelies mode 2 or 3 (bit 2) frees it while only the front
// wheel is down; the rear_brake aid (bit 4) frees a sliding rear wheel.
float front_brake_torque(float input, float brake_torque, uint8_t aids, int front_touches, float front_slip_sq,
                         int rear_touches);
float rear_brake_torque(float input, float brake_torque, uint8_t aids, int rear_touches, float rear_slip_sq);

// The overall ratio G of the rider's gear; rider_get_engine_torque reads
// the curves at the rider's rpm and throttle and applies the wheelie cut.
float rider_overall_ratio(const rider* r);
float rider_get_engine_torque(const rider* r);

// The drive-line share of the rider step: automatic shift, engine, clutch
// and crank, brakes.
void rider_drive_line(rider* r);
