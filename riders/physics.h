// The physics world the riders live in: one ODE world (double precision) with
// gravity (0, -32, 0) ft/s^2 and the one contact-joint group into which every
// contact joint and per-tic motor goes; the race tic empties the group after
// each world step. The program computes every contact itself, so no ODE
// collision space or geometry is ever made.
#pragma once
#include <ode/ode.h>

// The tic length h in seconds: the world advances in tics of 1/128 s.
constexpr double seconds_per_tic = 1.0 / 128.0;

struct physics_state {
    dWorldID world;              // null until physics_create
    dJointGroupID contact_group; // null until physics_create
    // The engine found the last world step's constraint set degenerate
    // ("LCP internal error"), and how many steps it has so far.
    int last_step_degenerate;
    int degenerate_steps;
};

extern physics_state physics;

// Initialises ODE and creates the world and the contact group. 1 on success,
// also when they exist already; 0 when ODE could not be set up.
int physics_create();

// Destroys the contact group and the world and closes ODE; nothing when they
// do not exist.
void physics_destroy();

// Removes every joint of the contact group (once per tic, after the step).
void physics_empty_contacts();

// Advances the world by one tic and then empties the contact group: the
// contact joints and motors made for a tic live for that tic only. With the
// job pool on more than one thread the world's islands step on its threads
// (riders/world_step_threads.h), to the same bits as on one.
void physics_step();
