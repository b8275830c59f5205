// Ground contacts worked out on the job pool and made afterwards by one
// thread. A rider's ground contact reads the ground and the rider's own
// bodies only, so each rider's share can run on any thread; what it would
// change in the shared world (contact joints in the world and the contact
// group, forces on bodies) is recorded in the rider's own buffer instead,
// and the race tic makes the records in the rider order the tic has always
// used. Joints are then created, and forces summed, in exactly the order of
// a run on one thread, so the world step sees the same bits.
//
// While a job records, the calling thread's ground contact code writes to
// the rider's buffer (a thread-local pointer); everywhere else it makes the
// joints and forces at once.
#pragma once
#include <ode/ode.h>

// One joint of the contact group, or a force to add to a body.
void physics_add_contact(dBodyID body, const dContact& contact, dJointFeedback* feedback);
void physics_add_force(dBodyID body, dReal x, dReal y, dReal z);

// The rider step's joints of the contact group, recorded the same way when
// the step's second share runs on the pool (rider_step.h): a contact joint
// between two bodies (a to b, b may be null), and an angular motor of one
// axis (world axes) between a body and the world, in ODE's user mode set
// explicitly when user_mode is 1 (the default mode otherwise).
void physics_add_joint(dBodyID a, dBodyID b, const dContact& contact);
void physics_add_motor(dBodyID body, int user_mode, const dReal axis[3], dReal vel, dReal fmax);

// Room for a slot's records: ops joints and forces at most (at rider
// creation, from the rider's sphere counts; the buffer only grows).
void contact_deferral_reserve(int slot, int ops);

// Records of the calling thread go to the slot's buffer (emptied first),
// until contact_deferral_end. For the jobs of the parallel share.
void contact_deferral_begin(int slot);
void contact_deferral_end();

// Makes the slot's records in the order they were made and empties the
// buffer. 0 when records were dropped for want of room (never with the
// room reserved at creation), else 1.
int contact_deferral_apply(int slot);

// Frees every buffer (at physics shutdown).
void contact_deferral_free();
