// The in-race overlay: the text layer over every view (the title screen and
// the editor too) while the HUD is shown: the results table once the
// leader has finished, the column of read-outs and the newest lines of the
// message log.
#pragma once

// Draws the overlay for the watched slot in the 50-line overlay space, and
// starts the frame-step records of the frame loop again (the FPS read-out
// shows the longest step since the previous overlay).
void draw_race_overlay(int watched_slot);

// The largest render counts seen since the console last cleared them:
// ground polygons, model triangles, billboards, decals, texture changes,
// shader changes.
struct render_stats_maxima_record {
    int most[6];
};
extern render_stats_maxima_record render_stats_maxima;

// The speed read-out of a velocity in feet per second: miles per hour.
float speed_readout_mph(const float velocity[3]);
