// Crashes: the down test, the takeoff and landing stamps, crash detection
// from the torso's speed against the bike and its deceleration, the crash
// itself (the torso let go of the bike), the crashed rider's upkeep (hands
// leashed to the bars while moving, drawn back toward the seat as the timer
// runs, a foot sent to its peg) and the reseat when the timer runs out.
//
// crash_timer counts tics of the crash, 0 riding; it only runs down while
// the torso is slower than 2 ft/s, from 512 plus the knock-out time.
// Negative crash_immunity suppresses detection.
#pragma once

struct rider;

// The thresholds' scale k: 1.5 while falling or long after a landing, down
// to 1 in the first 1/8 s after a fall of 0.69 s or more.
float crash_threshold_scale(int takeoff_tic, int landing_tic, int now);

// A computer rider pushing its bike (the auto pilot marked the push this
// tic or the last) walks beside it: no crash rule throws it.
bool rider_walking_bike(const rider* r);

// Starts a crash: the torso hinge-2 detached, the feet's current points and
// the torso's velocity there stored, crash_timer set and crash_count raised.
void rider_crash(rider* r);

// One tic of a crashed rider: the timer, the leashes, the crashed shape
// test and the foot, and the reseat when the timer reaches 0.
void rider_crashed_upkeep(rider* r);

// Step items 1 and 3 (declared in rider_step.h): rider_down_test and
// rider_crash_share.
