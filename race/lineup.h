// The race line-up: the codes that say what each starting-gate slot holds,
// the table of the 80 computer riders and the order in which a race takes
// them, each rider's start point from the starting gates, and placing the
// riders on the ground at track load.
//
// Line-up codes: 0 nothing (or the next rider of the replayed demo), 1 the
// player (the first 1 only), 2 the next computer rider, 3 and 4 a computer
// rider on a "125" (two-stroke) or a four-stroke bike, 5 a remote or replayed human rider, 1000 and
// above the computer rider numbered code - 1000. Codes 6..999 and negative
// ones place nothing.
#pragma once

constexpr int kRobotRiders = 80;
constexpr int kFirstRobotNumber = 20;
constexpr int kLineupCodeNumbered = 1000;

struct robot_rider {
    const char* number;
    const char* rider_set; // also the auto pilot personality
    const char* bike;
    const char* body_skin; // texture names, null for none
    const char* head_skin;
    const char* bike_skin;
    const char* wheel_skin;
};

extern const robot_rider robot_riders[kRobotRiders];

// A permutation of the 80 rows, made at every track load, and the counter
// of computer riders placed so far. The counter runs past 80 for bigger
// fields: the order is then taken again from its start (counter mod 80).
extern int robot_order[kRobotRiders];
extern int robot_counter;

// Shuffles 0..79 with the simulation's random generator (seeded first by
// the caller).
void make_robot_order();

// 1 when the robot's bike (a model name with or without its year) is a
// four-stroke: its table rows are of a class ending in "f" ("250f").
int robot_bike_four_stroke(const char* bike);

// The row for a computer rider of the code (2, 3, 4 or >= 1000) at the
// counter, swapping a matching row into the counter's entry, as placement
// takes it. Does not advance the counter.
int pick_robot_row(int code);

// Start point and heading of position p: from the starting gates when the
// track has any (gate p mod G, row p div G, 10 ft per row back along the
// gate's heading), else 5 ft apart along x from the middle of the terrain.
void lineup_start_point(int p, float extent, float* x, float* z, float* heading);

// The line-up of a load: a practice ride (null) is the player alone in slot
// 0; otherwise a copy. Picks the watched slot (first non-0 code, the first
// 1 if any) and drops later 1s; an all-0 line-up gets one computer rider in
// slot 0 unless a demo is replayed. Returns the watched slot, or -1 when it
// stays as it was.
int prepare_lineup(const int* given, int out[160], int replaying_demo);

// Creates and places the riders of the line-up (shows "Loading bikes").
void place_lineup(const int lineup[160]);

// Sets the rider on the ground at (x, z) facing the heading: from the
// height sample under the point, lifted 0.25 ft at a time until it touches
// nothing. Returns the height used.
float place_rider_on_ground(struct rider* r, float x, float z, float heading);
