// The rider step: once a tic for every rider, after the wheel contacts were
// found and the world was stepped, it turns the rider's control inputs and
// set-up into the forces, torques and joint motors of the next world step.
// Motors and soft joints it makes go into the per-tic contact group, which
// the race tic empties after the world step; it allocates nothing.
//
// The step's order, and who owns each share:
//   1. down test; riders not simulated here only move their feet
//   2. crash immunity one step toward 0
//   3. takeoff and landing stamps; crash detection or the crashed upkeep
//   4. sit_dab and the brake inputs saved (later shares may override them
//      for this tic only)
//   5. back-up push, or automatic dab and the stopped hold
//   6. seat springs
//   7. fork, then shock                         (rider_suspension.h)
//   8. steering and the riding aids             (rider_steering.h)
//   9. automatic shift, engine, clutch, brakes  (rider_engine.h)
//  10. steering damping; the joints' net force on the bike cancelled
//  11. dab: while crashed the foot rises, else the dab push and auto-align
//  12. the saved inputs written back
//  13. the feet; the torso velocity kept for the crash test
// Shares 1, 3, 5, 6, 11 and the feet of 13 are the seat, crash and dab
// code's (rider_crash.h, rider_seat.h, rider_dab.h, rider_feet.h).
#pragma once

struct rider;

// The whole step for one rider on the track's ground (rider_ground); does
// nothing while no ground is loaded.
void rider_step(rider* r);

// The shares of the step the seat, crash and dab code provides (items 1,
// 3, 5, 6, 11 and the feet of 13).
void rider_down_test(rider* r);
void rider_crash_share(rider* r);
void rider_foot_aids(rider* r);
void rider_seat_joints(rider* r);
void rider_dab_share(rider* r);
void rider_update_feet(rider* r);
