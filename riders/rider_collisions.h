// A rider's collisions of one tic, before the world step: with the ground,
// with a trackside object (a statue's shape, fixed or on a body) and with
// another rider. Each reports the parts that touched as part bits (frame 1,
// front wheel 2, rear wheel 4, upper fork 8, lower fork 16, swingarm 32,
// rider 64) and decides the side effects: the down state, an immediate
// crash, and the crash-immunity changes after two riders meet. A part
// without a shape is skipped everywhere.
//
// Rider pairs are O(N^2): rider_collide_all tests each pair's bounding
// spheres first, which can only skip pairs whose exact test would touch
// nothing, so every result stays what the exact test gives.
#pragma once
#include "riders/vec3.h"

#include <ode/ode.h>

struct rider;
struct sphere_set;

// The shape moved to the body's pose against the ground (rider_ground):
// contact joints per touching sphere; 1 when any touched.
int body_shape_vs_terrain(sphere_set* shape, dBodyID body);
// The shape at its body's pose against another set at its pose (the other
// body may be null for a fixed object); mode as the sphere contacts take
// it (-1 test, 0 joints, else penalty forces). 1 when any pair touched.
int body_shape_vs_set(sphere_set* shape, dBodyID body, sphere_set* other, dBodyID other_body, vec3 other_position,
                      const float other_rotation[9], int mode);
// Both tyres and the frame, fork, swingarm and rider shapes against one
// set; the bits of the parts touched. With front_only_test the front wheel
// and both fork parts are only tested (mode -1) and the rest use mode.
int rider_parts_vs_set(rider* r, sphere_set* shape, dBodyID body, vec3 position, const float rotation[9], int mode,
                       int front_only_test);

// The ground: both tyres (grip less in arcade mode as the bike leans), the
// frame, forks, swingarm and torso. A torso on the ground marks the rider
// down, and upside down at more than 5 ft/s it crashes. 1 when anything
// touched. Creates the tic's ground contact joints.
int rider_collide_terrain(rider* r);
// With more than one pool thread: each listed rider's ground contact worked
// out on the job pool into its own buffer, for rider_collide_terrain to
// make later in this tic (in the caller's order, which then gives the bits
// of one thread). Every listed rider must then be collided with the ground
// this tic. Nothing with one thread or fewer than rider_pool_min_riders.
void rider_prepare_ground_contacts(rider* const* riders, int count);
// The fewest riders whose contacts go to the pool (16): a smaller field's
// share is too short to pay for waking the workers on a busy machine.
// Tests lower it to send small fields through the pool.
extern int rider_pool_min_riders;
// The most joints and forces one ground contact of the rider makes.
int rider_ground_contact_ops(const rider* r);
// An object's shape placed at position with rotation (3 x 3, row by row),
// on body or fixed (null). A torso hitting it faster than 20 ft/s crashes.
int rider_collide_object(rider* r, sphere_set* shape, dBodyID body, const float position[3],
                         const float rotation[9]);
// The bits of rider b that rider a touched, 0 when they do not touch. Later
// contacts of either rider in the same tic use penalty forces; online only
// the remote rider's front is tested (online 1).
int rider_collide_rider(rider* a, rider* b, int online);
// For riders driven from history: nothing, 0.
int rider_noop(rider* r);

// A sphere round the frame body that holds every shape and tyre of the
// rider: its radius (feet) at the rider's current pose.
float rider_reach(const rider* r);
// Every pair of the count riders once, in order (i < j), online flag 0,
// with the bounding-sphere test first; returns the pairs that touched.
// With more than one pool thread the pairs are first tested on the pool.
int rider_collide_all(rider* const* riders, int count);

// With more than one pool thread: every pair (i < j) of the list whose
// bounding spheres meet tested on the job pool for whether
// rider_collide_rider(a, b, 0) would find a touch, writing nothing. Then
// rider_pair_may_touch(i, j) (list indices) is 0 for a pair tested apart
// and 1 otherwise, until rider_forget_pair_tests or the next preparation; a
// pass calls rider_collide_rider only where it is 1, which leaves every
// result as it was (a pair that touches nothing changes nothing). With one
// thread, or fewer than rider_pool_min_riders, nothing is tested and every
// pair may touch.
void rider_prepare_pair_tests(rider* const* riders, int count);
int rider_pair_may_touch(int i, int j);
void rider_forget_pair_tests();
