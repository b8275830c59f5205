// The HUD: the 2D layer over the first-person and chase views for the
// watched rider. The tachometer with its needle and the gear cell in the
// bottom right corner, the suspension graph left of it, the lap readout
// board (view/lap_readout.h), a watched remote rider's name, the lean arc
// around the screen centre, the track map in the top right corner
// (view/hud_map.cpp) and, for the first three seconds of a track, its name
// and race length.
//
// Everything is drawn at depth -1 under the frame's projection, so x runs
// from -view_half_width to +view_half_width and y from -view_half_height to
// +view_half_height; sizes are multiples of the half height. Main thread
// only, inside a frame.
#pragma once

// The HUD pictures are program.tach_texture ("!@tach.png", the face with
// its marks to 16000 rpm), program.shifter_texture (the 3 x 3 gear grid
// N 1 2 / 3 4 5 / 6) and program.pitboard_texture, loaded by start-up; the
// map is track_state.track_map_texture. A texture of 0 draws blank.

// One gauge unit in half heights: the tachometer face is two units square.
constexpr float kGaugeUnit = 0.23340251273656992f;
// The lean arc turns to its warning colours past this lean (a fifth of pi).
constexpr float kLeanWarning = 0.6283185307179586f;

// Draws the HUD for the watched slot; a slot without a rider gets only the
// map and the race title.
void draw_hud(int slot);

// The name of a watched remote or replayed rider, centred on the second line
// from the bottom; nothing for other slots or a slot without a name.
void draw_rider_message(int slot);

// The race length as the title shows it: "%d laps", "%d minutes" or
// "%d minutes + %d laps", from the session's time limit and laps. out needs
// room for 64 bytes.
void format_race_length(char* out, int room);

// A quad strip around the origin from angle a to angle b (radians,
// clockwise from straight up), inner radius 0.5 in the inner colour and
// outer radius 1 in the outer.
void draw_arc(float a, float b, const float inner[4], const float outer[4]);

// The needle's turn for an engine speed, degrees clockwise on the screen
// (0 straight up at 8000 rpm, -135 at 0, 135 at 16000).
float tach_needle_degrees(float rpm);
// The lean the indicator shows for a rider: the ground normal under the
// frame body in the body's own axes, atan2(x, y) in radians (0 square to
// the ground).
struct rider;
float rider_lean_angle(const rider* r);

// The track map with the riders' dots and the watched rider's arrow
// (view/hud_map.cpp), drawn by draw_hud.
void draw_track_map(int watched_slot);
