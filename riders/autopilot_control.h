// The auto pilot's controller: once a tic it turns a computer rider's path
// into control inputs: a target speed from the path's recorded speeds
// (reduced for riders ahead, for grip and before jumps), a turning radius
// toward a point a little ahead, the lean that radius needs within the
// ground's bank and grip, a roll rate toward that lean by counter-steering,
// and throttle, clutch and brakes toward the target speed.
//
// Units: feet, seconds, radians, slugs; gravity 32 ft/s^2.
#pragma once
#include "riders/vec3.h"

struct rider;

// The velocity frame the controller aims in: side s = (-u.z, 0, u.x) and
// back b = -u for the unit velocity u; (1, 0, 0) and (0, 0, 1) at rest.
struct velocity_frame {
    vec3 side;
    vec3 back;
};

velocity_frame velocity_frame_of(vec3 v);

// A turn radius of this size or more counts as straight ahead.
constexpr float straight_radius = 1.0e6f;

// The signed radius of our current turn from speed, load factor and lean:
// -m^2 / (32 G tan(lean)) along the side vector, straight_radius (with the
// sign of the turn) when upright, so neither a zero lean nor a standstill
// divides by zero.
float autopilot_current_radius(float speed, float load_factor, float lean);

// The radius rule: the signed radius of the circle through the rider,
// tangent to its travel, that passes through the target T extrapolated
// away from our current turning circle (radius rho). A target not ahead
// gives -10 or 10, the tightest turn.
float autopilot_radius_toward(vec3 target, float rho, const velocity_frame& frame);

// The radius toward the path point at fractional position q.
float autopilot_turn_radius(const rider* r, float q, float rho, const velocity_frame& frame);

// The first index i from index, below min(index + 20, path length), at
// which points i and i + 1 (clamped to the last point) both fly (negative
// speed); -1 when none.
int path_airborne_ahead(const rider* r, int index);

// Whether rider j (frame at pj, velocity vj) is in the way of a rider at p
// with velocity v, in the ground plane: ahead of both (along the sum of
// their directions) and either in our traffic box less than 3 ft to the
// side of our course, or with a side of its box crossing the same side of
// ours. Boxes are 4 ft wide and reach from 4 ft behind to |v| + 4 ft ahead.
bool traffic_in_the_way(vec3 p, vec3 v, vec3 pj, vec3 vj);

// Whether a hazard (frame at pj: a rider down, recovering or crawling) is
// in the way of a rider at p with velocity v: ahead within 1.5 |v| + 6 ft
// and less than half_width to the side of our course, in the ground plane.
// The controller takes 5 ft for a rider down or recovering (a rider and
// bike lying on the ground reach further across than one riding) and 3.5 ft
// for one crawling upright.
bool hazard_in_the_way(vec3 p, vec3 v, vec3 pj, float half_width);

// Whether a rider with velocity vj is a hazard to one with velocity v: down
// (crash timer running), recovering, or crawling, its speed along our
// course in the ground plane below half ours and more than 10 ft/s below it.
bool rider_is_hazard(vec3 v, vec3 vj, bool down, bool recovering);

// The side step round a hazard ahead of the rider (the nearest one down,
// recovering or crawling from 4 ft behind to 1.5 |v| + 6 ft ahead and
// within 6 ft of its course, when it lies within 5.5 ft of the rider's
// path there): the offset in feet along the side vector of its velocity
// frame that passes the hazard 5.5 ft off, on the side that needs the
// smaller step (the positive side on a tie). A side has room when the lane
// lies within 2 ft of the reach of the racing lines of the rider's section
// and the next near the hazard, no more than 9 ft off the path, and no
// other rider more than 1.5 ft off our course rides within 3 ft of it from
// 8 ft behind us to 15 ft past the hazard. 0 when no hazard is near the
// path, no side has room or the rider rides slower than 15 ft/s. The
// controller adds it to its aim once the rider has passed its first
// timing gate.
float autopilot_passing_offset(const rider* r);

// Throttle, clutch and brakes toward the target speed d at speed v; in the
// air the clutch and rear brake trim the pitch.
void autopilot_throttle(rider* r, float v, float d);

// One tic of driving along the path (stall check, speed, traffic, aim,
// lean within grip, counter-steering, throttle smoothing).
void autopilot_control(rider* r);
