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

// The step in two shares, for a tic whose per-slot loop hands the second
// to the job pool. rider_step_begin is items 1 to 3, all of the step that
// another rider's auto pilot can see (the crash timer). rider_step_finish
// is the rest: apart from auto-align (item 11, see rider_may_auto_align)
// it reads the rider's own
// state, its bodies and joints, the ground and the bike rows, and writes
// only the rider, forces on its bodies, its own joints' settings and the
// joints of the contact group that item 6, 8 and 11 make, each between the
// rider's bodies or one of them and the world. Those joints go through
// contact_deferral.h, so a second share on the pool records them in the
// rider's buffer. rider_step(r) is rider_step_begin(r) then
// rider_step_finish(r).
void rider_step_begin(rider* r);
void rider_step_finish(rider* r);

// The most joints the second share makes: the two seat springs, the arcade
// roll motor and two yaw motors (the back-up push, auto-align).
constexpr int rider_step_joint_ops = 5;

// In a tic's per-slot loop in place of rider_step: the first share now,
// the second put off (or at once for a rider that may auto-align this
// tic). rider_step_finish_put_off, after the loop, runs the
// second shares on the job pool and then makes their joints in slot order.
// A joint of the step joins only its own rider's bodies, so each body's
// joints are in the order of the step in turn and the world step gives the
// same bits; nothing in the loop after a rider's turn reads what its second
// share writes. Returns the shares run.
void rider_step_put_off(rider* r);
int rider_step_finish_put_off();

// The shares of the step the seat, crash and dab code provides (items 1,
// 3, 5, 6, 11 and the feet of 13).
void rider_down_test(rider* r);
void rider_crash_share(rider* r);
void rider_foot_aids(rider* r);
void rider_seat_joints(rider* r);
void rider_dab_share(rider* r);
void rider_update_feet(rider* r);
