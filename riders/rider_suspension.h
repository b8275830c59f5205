// The fork and the rear shock. Neither is a spring in the physics engine:
// each tic the fork slider and the swingarm pivot get a motor whose force
// is the suspension force worked out here. The motor pushes toward
// extension (target rate 100) with the force as its limit, or, when the
// force would pull, holds still (target 0) with its size as the limit: the
// damper never pulls. Also here: the cancellation of the net force the
// bike's own joints put on it, and the read-outs of the set-up screen's
// suspension graph.
//
// Joint conventions: slider position 0 at full extension, -fork_travel at
// full compression; pivot angle 0 extended, down to -A compressed (A the
// linkage's swingarm travel angle).
#pragma once

struct rider;

// The damping law, fork and shock alike: for a rate v (negative
// compressing) D := |v| × the base coefficient of the direction and s the
// slow-speed adjustment of that direction; the magnitude is D + s held
// within D/8 .. 8D, positive while compressing, negative while rebounding.
float suspension_damping(float v, float compression, float slow_compression, float rebound, float slow_rebound);

// The rear linkage of a bike row: shock travel at the knee y_k, at full
// travel y_1, the swingarm travel angle A, the knee's place x_k, and the
// slopes at 0, at the knee and at 1.
struct linkage_curve {
    float knee_travel;
    float full_travel;
    float travel_angle;
    float knee;
    float slope0, slope_knee, slope1;
};

// The bike table's seven linkage floats in their order.
linkage_curve linkage_from_row(const float linkage[7]);

// Shock travel y and ratio k = dy/dx at the swingarm travel fraction x,
// along two cubic Hermite pieces that meet at the knee.
void linkage_travel(const linkage_curve& c, float x, float* y, float* k);

// The suspension's set-up: fork or shock alike (the shock has no air gap).
struct suspension_setup {
    float compression, slow_compression, rebound, slow_rebound;
    float spring_rate;  // lb/ft
    float preload;      // ft
    float oil_level;    // air-gap length, ft (fork only)
};

// The fork's slider force (lb, positive extending) at slider position p and
// rate v: spring and preload, damping, the air spring of the gap above the
// oil, faded in over the first 1/32 of the travel.
float fork_force(const suspension_setup& s, float fork_travel, float p, float v);

// The shock's pivot torque at pivot angle a and rate v through the linkage.
float shock_force(const suspension_setup& s, const linkage_curve& c, float a, float v);

// A motor's settings for a suspension force.
struct suspension_motor {
    float vel;
    float fmax;
};
suspension_motor suspension_motor_for(float force);

// The rider's linkage: shock travel y and ratio k at fraction x.
void shock_linkage(const rider* r, float x, float* y, float* k);

// The two suspension motors of one tic: fork, then shock.
void rider_fork_motor(rider* r);
void rider_shock_motor(rider* r);

// Cancels the net force and torque the six joints put on the bike as a
// whole in the last world step, by applying the opposite to the frame.
// Only after the first tic of a race and while not crashed; nothing when
// any joint lacks a body.
void rider_cancel_joint_forces(rider* r);

// The suspension graph's read-outs: travel fraction, shaft rate, the
// slow-speed share of the damping and the damping force, from the row's
// base coefficients (not the rider's set-up).
struct suspension_state {
    float fraction;
    float rate;
    float ratio;
    float force;
};
suspension_state suspension_readout(float fraction, float rate, const float base_damping[4]);
void rider_get_fork_state(const rider* r, float* fraction, float* rate, float* ratio, float* force);
void rider_get_shock_state(const rider* r, float* fraction, float* rate, float* ratio, float* force);
