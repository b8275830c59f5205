// A rider's set-up (bike and riding-aid settings from menus, "@config" and
// set-up files) and its control inputs (from the bound controls or the auto
// pilot, once a tic). Both reach the rider record only through these
// setters, and every setter holds its value to a fixed range, so the physics
// can trust what it reads. rider_set_defaults gives a new rider its built-in
// set-up.
//
// The callers convert the configured values before they call: degrees x
// pi/180 for angles, mph x 22/15 for max_dab_speed, percent x 0.01 for the
// seat, 2^(value x 0.04 - 2) for the fork and shock compression and
// rebound, value x 0.02 - 1 for their slow adjustments, value x 0.01 for
// spring rate, preload and oil level.
#pragma once

struct rider;

// --- set-up values, one each: (clamp; default) ---
void rider_set_leveling(rider* r, float value);              // 0..100; 20
void rider_set_roll_damping(rider* r, float value);          // 0..100; 60
void rider_set_roll_limit_angle(rider* r, float radians);    // 0..pi; pi/4
void rider_set_roll_limit_factor(rider* r, float value);     // 0..64; 10
void rider_set_steering_damping(rider* r, float value);      // 0..100; 45
void rider_set_steering_strength(rider* r, float value);     // 0..100; 75
void rider_set_max_steering_force(rider* r, float value);    // 0..1000; 400
void rider_set_direct_steering(rider* r, float value);       // 0..1; 1
void rider_set_slow_damping_speed(rider* r, float value);    // 0..100; 0
void rider_set_slow_damping_factor(rider* r, float value);   // 1..10; 1
void rider_set_land_damping_rampup(rider* r, float seconds); // 0..0.5; 0.0625
void rider_set_land_damping_falloff(rider* r, float seconds);// 0..0.5; 0.25
void rider_set_land_damping_factor(rider* r, float value);   // 1..3; 2
void rider_set_full_lock_speed(rider* r, float ft_per_s);    // 1..100; 10
void rider_set_restricted_lock_speed(rider* r, float ft_per_s); // 1..100; 50
void rider_set_restricted_lock(rider* r, float radians);     // 0..pi/4; 5 degrees
void rider_set_auto_clutch_rpms(rider* r, float rpm);        // 0..5000; 5000
void rider_set_brake_torque(rider* r, float lb_ft);          // 0..500; 250
void rider_set_rear_brake_torque(rider* r, float lb_ft);     // 0..500; 250
void rider_set_max_dab_speed(rider* r, float ft_per_s);      // 7..100; 30
void rider_set_arcade(rider* r, int on);                     // stored as given; 0

// Riding aids: bit 0 of the value sets the aid (stop_wheelies takes a mode
// 0..3, its low two bits).
void rider_set_front_brake_mode(rider* r, int on);  // default 1
void rider_set_rear_brake_mode(rider* r, int on);   // default 0
void rider_set_stop_wheelies(rider* r, int mode);   // default 2
void rider_set_auto_shift(rider* r, int on);        // default 0
void rider_set_auto_dab(rider* r, int on);          // default 0
void rider_set_auto_align(rider* r, int on);        // default 1
void rider_set_air_steering(rider* r, int on);      // default 1; no set-up key

// Sprocket adjustments, each -2..2 teeth on the row's stock teeth (the sums
// floored, below 3 taken as 3): final_drive = rear / front.
void rider_set_sprockets(rider* r, float front_adjustment, float rear_adjustment);
// Fork: compression and rebound factors 0.25..4 and slow adjustments -1..1
// times the row's base damping; spring rate, preload and oil level lerp the
// row's ranges by a fraction 0..1. Defaults (1, 0, 1, 0, 0.5, 0.5, 0).
void rider_set_fork(rider* r, float compression, float slow_compression, float rebound, float slow_rebound,
                    float spring_rate, float preload, float oil_level);
// Shock: the same with the row's shock values. Defaults (2, 0, 2, 1, 0.5, 0.5).
void rider_set_shock(rider* r, float compression, float slow_compression, float rebound, float slow_rebound,
                     float spring_rate, float preload);
// Seat springs and damping, each 0..1. Defaults: springs 0.5, damping 0.75.
void rider_set_springs(rider* r, float y, float z);
void rider_set_damping(rider* r, float y, float z);
// The share x (0.33..0.5) of the rider's mass carried by the torso; the rest
// rides on the frame. Re-masses both bodies. The build uses 1/3.
void rider_set_mass_distribution(rider* r, float x);

// The whole built-in set-up, at the end of the build.
void rider_set_defaults(rider* r);

// --- getters of the set-up ---
float rider_get_roll_damping(const rider* r);
float rider_get_leveling(const rider* r);
float rider_get_roll_limit_factor(const rider* r);
float rider_get_roll_limit_angle(const rider* r);
float rider_get_steering_damping(const rider* r);
float rider_get_steering_strength(const rider* r);
float rider_get_max_steering_force(const rider* r);
float rider_get_direct_steering(const rider* r);
float rider_get_slow_damping_speed(const rider* r);
float rider_get_slow_damping_factor(const rider* r);
int rider_get_air_steering(const rider* r);
int rider_get_stop_wheelies(const rider* r);
int rider_get_front_brake_mode(const rider* r);
int rider_get_rear_brake_mode(const rider* r);
int rider_get_auto_shift(const rider* r);
int rider_get_auto_dab(const rider* r);
int rider_get_auto_align(const rider* r);
int rider_get_arcade(const rider* r);

// --- control inputs, each tic ---
void rider_set_throttle_input(rider* r, float v);    // 0..1; 0 while crashed
void rider_set_clutch_input(rider* r, float v);      // 0..1, 1 engaged
void rider_set_front_brake_input(rider* r, float v); // 0..1
void rider_set_rear_brake_input(rider* r, float v);  // 0..1
void rider_set_steer_input(rider* r, float v);       // -1..1
void rider_set_lean_input(rider* r, float v);        // -1..1; 0 while crashed
void rider_set_dab_input(rider* r, float v);         // at most 1; 0 while crashed or negative
void rider_set_back_up_input(rider* r, float v);     // at most 1; 0 while crashed or negative

// The highest present gear at or below target (gear 0 when the search
// reaches it, whatever its ratio); 0 for a target not above 0.
int rider_nearest_gear(const rider* r, int target);
// Shifts by d (-1, 0, +1) once per change of d, so a held shift control
// shifts once; ignored while crashed, for a repeated d, or another value.
void rider_shift(rider* r, int d);
// gear := the nearest present gear at or below g.
void rider_set_gear(rider* r, int g);
