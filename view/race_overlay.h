// The in-race overlay: the text layer over every view (the title screen and
// the editor too) while the HUD is shown: the results table once the
// leader has finished, the column of read-outs and the newest lines of the
// message log.
#pragma once

// Draws the overlay for the watched slot in the 50-line overlay space, and
// starts the frame-step records of the frame loop again (the FPS read-out
// shows the longest step since the previous overlay). below_ticker 1: the
// running-order strip is across the top of this frame, and the overlay
// starts below it.
void draw_race_overlay(int watched_slot, int below_ticker);

// The largest render counts seen since the console last cleared them:
// ground polygons, model triangles, billboards, decals, texture changes,
// shader changes.
struct render_stats_maxima_record {
    int most[6];
};
extern render_stats_maxima_record render_stats_maxima;

// The speed read-out of a velocity in feet per second: miles per hour.
float speed_readout_mph(const float velocity[3]);

// The results table's title, "Final Results" once the results are final,
// else "Unofficial Results"; null while no table is shown (nobody in the
// order, or its leader has not finished).
const char* results_title();

// One row of the results table as drawn. place counts every entry, also
// those not shown.
struct results_row {
    int slot;
    char place[16];
    char number[16];   // "%3s"
    char laps[16];     // "L%d"
    char gap[32];      // "%7.3f" seconds behind the row before
    char best_time[32]; // "%d:%02d.%03d"
    char best_lap[16]; // "(%d)", 0 with fewer than two laps
};
// The rows drawn, in order, at most room; returns their number.
int results_table_rows(results_row* rows, int room);

// "Time - %d:%02d.%d " of the race time (0 before the gate drop) and
// "Speed - %.2f" of a velocity in feet per second.
void race_time_text(char* out, int room);
void speed_text(char* out, int room, const float velocity[3]);
