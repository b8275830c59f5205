// The track's flag men, driven by the race each frame: the start flagger's
// sequence after the track loads, the lap flagger's half-way, last-lap and
// finish flags from the leader's progress, and the flag posts' alert flag
// while a rider is down before one of their gates.
#pragma once

// The start flagger's frame (0..4) and walk fraction (0..1) at race time t
// for a walk beginning at s seconds that lasts walk_time.
int start_flagger_frame(float t, float s, float walk_time);
float start_flagger_walk(float t, float s, float walk_time);
// The lap flagger's frame (0..3) for the leader's gates passed.
int lap_flagger_frame(int leader_gates);

// Everything above applied to the track's billboards (render_frame's step
// when the track has timing gates).
void update_flaggers();
