// The race-position displays: the lap readout, a pit board in the bottom
// left corner for the watched rider (number, place and lap, gap to the
// rider ahead or behind, last and best lap, and a blue band naming the
// riders about to lap it), drawn by the HUD; and the running-order ticker, a
// strip across the top of the track-camera view scrolling the running order
// (or the final results) with a lap box in the top right corner. Main thread
// only, inside a frame.
#pragma once

struct rider;
struct running_entry;

// The board's texts for a slot: the number, "L%d P%d" (laps completed + 1
// and place; "P%d" in a time trial), the gap "%+.1f " in seconds (+ while
// ahead), "Last - ..." and "Best - ..." ("" when there is none) and the
// blue band's lapping riders ("" for none). 0 for a slot without a rider.
struct lap_readout_text {
    char number[16];
    char place[32];
    char gap[32];
    char last[48];
    char best[48];
    char band[1024];
};
int lap_readout_texts(int slot, lap_readout_text* out);

// The ticker's listed entries (rows of *table, the final results or the
// running order, leaving out the local rider in an online warm-up); returns
// their number. And the listed entry (n for the blank slot) that the
// strip's first slot shows at a simulated time, in seconds.
int ticker_entries(int* listed, const running_entry** table);
int ticker_first_slot_entry(double sim_clock, int n);

// Draws the board for a slot that has a rider.
void draw_lap_readout(int slot);
// Draws the ticker and the lap box.
void draw_running_order_ticker();
// How far the strip and the lap box reach down from the top of the window,
// as a share of its height: 2.25 of the ticker's 40 lines.
constexpr float kTickerStripDepth = 2.25f / 40.0f;

// The rider's best lap number: 0 with fewer than two laps completed; the
// first lap (which holds the start) never counts, and an untimed lap loses
// to any timed one.
int best_lap_number(const rider* r);

// A time in seconds as "%d:%02d.%d" (minutes, seconds, tenths) into out.
void format_tenths(char* out, int room, const char* pattern, float seconds);

// The laps a running-order entry has completed (for the leader, the lap it
// is on, from 0) with first-lap gates F, normal-lap gates N and the entry's
// gates passed L: 0 before the first lap ends.
int leader_lap(int first_lap, int normal_lap, int leader_gates);

// The riders ahead in the race that are about to lap the rider of running
// order row i: " %.5s (%.1f) " per rider, the number and how many seconds
// after this rider it passed the same place. "" when none; out needs 1024
// bytes.
void lapping_riders_text(int i, char* out);
