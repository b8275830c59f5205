// The auto pilot's outer loop: the personality a computer rider gets at
// track load, the start procedure at the gate, the path of line points the
// rider follows (extended section by section with racing lines chosen by
// score, match and recency) and the recovery when it is stuck. When the
// rider is neither starting nor stuck, the controller (autopilot_control.h)
// turns the path into control inputs.
//
// Times: tic stamps (progress_tic, last_picked_tic, limit_tic) are tics of
// current_tic; start_timer alone is in seconds of the tic clock, its sign
// marking the throttle phase of the engine blips before the ready time.
#pragma once
#include "terrain/track.h"

struct rider;

// One row of the fixed personality table. The near mode is the cost mode
// used normally, the far mode the one used while leading by more than the
// lead threshold; the reaction range is how long after the gate drop the
// clutch comes out.
struct autopilot_personality_row {
    const char* name;
    int near_mode;
    int far_mode;
    float lead_threshold; // seconds
    float reaction_min;   // seconds
    float reaction_max;   // seconds
};

constexpr int autopilot_personality_count = 5;
// Row 0 ("empty") is never chosen by name: its riders are not driven.
extern const autopilot_personality_row autopilot_personality[autopilot_personality_count];

// The tic from which the riders rev at the gate (5 s).
constexpr int ready_tic = 640;

// Stores the first of rows 1 to 4 whose name matches; an unknown name logs
// "auto pilot personality '%s' not found" and gives row 1.
void autopilot_set_personality(rider* r, const char* name);

// One tic of the auto pilot for a computer rider: path keeping, extending,
// the start, the controller or recovery. Nothing for personality 0.
void autopilot_drive(rider* r);

// Chooses the line of a table section for the rider's next splice and
// marks it (and lines ending within 3 ft of it) picked now; null when the
// rider has finished or the section has no line with points. The returned
// line may have no points (nothing scored above 0): the caller then tries
// again next tic, which costs little because the window scores are cached.
racing_line* autopilot_pick_line(rider* r, int table_section);

// Splices a line onto the end of the rider's path, blending the joint with
// a cubic from the current look-ahead point. Allocation failures leave the
// path shorter (logged once by the array code's caller).
void autopilot_splice_line(rider* r, const racing_line* line);

// Holds the rider at the gate: dab, clutch out, both brakes, bars straight,
// the automatic shift off and the launch gear in.
void autopilot_hold(rider* r);

// The launch gear: gear 1 when the row has a second ratio, else gear 0.
int autopilot_launch_gear(const rider* r);
