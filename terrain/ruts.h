// Wheel ruts: once a tic each wheel of a rider simulated on this machine
// tells the sampler where it touches the ground and how hard it pushes it;
// the pushes strong enough to move dirt are averaged into rut points (at
// most 16 samples and about one foot of travel each), and a trail of up to
// 64 points goes out as one erosion message through the send_erosion_data
// hook. A trail is sent when it holds 64 points and gets another, when its
// steps would spread over more than 64 ft, and when its wheel has left no
// point for more than 64 tics.
//
// The riders library feeds the sampler from its wheel contacts in plain
// values (wheel_sample), so this layer needs nothing of the physics engine.
// Main thread only.
#pragma once
#include "terrain/erosion_codec.h"

struct terrain;

constexpr int rut_trail_points = erosion_message_max_points;
// Samples a rut point averages at most.
constexpr int rut_point_samples = 16;
// A trail whose wheel has left no point for more than this many tics is sent.
constexpr int rut_idle_tics = 64;
// Largest spread of a trail's x or z steps, feet.
constexpr float rut_step_spread = 64.0f;

// One wheel's trail of rut points since its last message, with the sums of
// the point being built.
struct rut_trail {
    rut_point points[rut_trail_points]; // oldest first
    float min_dx, min_dz, max_dx, max_dz; // step bounds between consecutive points
    int last_point_tic;
    int point_count;
    float last_x, last_z;               // the last sample's position
    float sum_x, sum_z, sum_fx, sum_fz; // over the samples of the point being built
    float travel;                       // distance covered since that point began
    int sample_count;                   // 0..16
};

// What a wheel's ground contact gives the sampler for one tic, right after
// the world step. World coordinates, feet, seconds, pounds.
struct wheel_sample {
    float point[3];    // contact point
    float velocity[3]; // linear velocity of the wheel's body
    float slip[3];     // the wheel's velocity at the contact point, spin included
    float force[3];    // force this tic's contact joint put on the wheel
    float depth;       // penetration; 0 (or less) when the wheel does not touch
};

// The last sample's figures, for the position log and the wheel read-out:
// speed, slip speed, the raw push across and along the direction of travel
// and the same after the tile's shaping. All 0 after a wheel that does not
// touch (or gives values that are not finite).
struct wheel_debug {
    float speed, slip;
    float lateral, along;
    float out_lateral, out_along;
};
extern wheel_debug wheel_debug_values;

// One sample of one wheel on the terrain t at tic `tic`: the front wheel
// (front 1) then the rear (front 0), once per tic. A wheel off the ground,
// pushing too softly, or with values that are not finite (or a point more
// than kMaxTrackCoordinate out) takes no sample; its trail is then sent and
// cleared once it has been idle for more than 64 tics.
void rut_sample_wheel(const terrain* t, rut_trail* trail, const wheel_sample* wheel, int front, int tic);

// Zeroes every field but the points (a rider placed at the start).
void rut_trail_clear(rut_trail* trail);

// Closes the point being built: appends it to the trail, sending the trail
// first when it is full or when the new step would spread it too far.
void rut_trail_add_point(const terrain* t, rut_trail* trail, int tic);

// Packs the trail's points for t's field and hands them to the
// send_erosion_data hook; nothing when the trail has no points. The trail is
// not changed.
void send_erosion_message(const terrain* t, const rut_trail* trail);

// Writes the last sample's figures as "speed=..\nslip=..\nfx=..\nfz=..\n
// pfx=..\npfz=..\n" (the pushes turned to the ground's side): at most
// dst_len - 1 characters, always terminated.
void format_wheel_debug(char* dst, int dst_len);
