// The in-race overlay: the results table once the leader has finished, the
// read-out column (frame rate, race time, speed, render statistics, the
// sticky-dab notice) and the newest lines of the message log.
#include "view/race_overlay.h"

#include "core/fonts.h"
#include "core/gl.h"
#include "core/models.h"
#include "game/frame_loop.h"
#include "game/game.h"
#include "game/input_dispatch.h"
#include "game/messages.h"
#include "game/setups.h"
#include "race/running_order.h"
#include "race/session.h"
#include "riders/lap_timing.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "terrain/decals.h"
#include "terrain/erosion.h"
#include "terrain/terrain.h"
#include "terrain/track.h"
#include "view/frame.h"
#include "view/lap_readout.h"
#include "net/net_client.h"
#include "view/widgets.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Draws one text column from the top left corner downwards, moving the model-view origin a line at
// a time, so each piece starts where the last one left the pen. draw_race_overlay runs the order:
// the results table first, which shifts the column to its right when it shows, then the read-outs
// that are switched on, then the messages. results_title decides whether there is a table,
// results_table_rows turns the order into text, and draw_results_table places that text. Drawing
// also changes shared state: the step records of the frame loop start again, and the render maxima
// grow.
render_stats_maxima_record render_stats_maxima = {};

namespace {

// The depth of the running-order strip is a fraction of this height, so draw_race_overlay
// multiplies the two to get lines.
constexpr float kOverlayLines = 50.0f;
// Has to reach the right edge of the last column, 19 in the header list and in the row loop.
constexpr float kTableWidth = 19.0f;
constexpr float kGrey = 0.75f;
// The column titles: a whole line, as tall as the rows they head (14 px in
// a 720-pixel window), in the dark title bar below the title.
constexpr float kHeaderScale = 1.0f;

// The step is in the current scale and adds up on the matrix: under the half scale of the penalty
// lines it is half a line, and a pop takes it back.
void next_line()
{
    tqglTranslatef(0.0f, -1.0f, 0.0f);
}

void right_text(float r, float g, float b, float x, const char* text)
{
    draw_text_right_shadow(r, g, b, 1.0f, x, text);
}

// "%d:%02d.%03d": minutes, seconds and milliseconds.
void format_millis(char* out, size_t room, const char* pattern, double seconds)
{
    // Cuts to whole milliseconds once, so the three fields agree: 83.4567 s gives 83456 ms, 1
    // minute, 83 - 60 = 23 seconds and 456, "1:23.456". The pattern must take exactly three ints.
    int ms = int(seconds * 1000.0);
    int minutes = ms / 60000;
    snprintf(out, room, pattern, minutes, ms / 1000 - 60 * minutes, ms % 1000);
}

// Finds penalties by comparing each entry of the final table with the rider's own timing: laps or
// tics that the entry has lost against it are the penalty. Riders without a difference in time get
// no line.
void draw_penalty_lines(const running_entry* table, int count)
{
    const int F = track.first_lap_length, N = track.normal_lap_length;
    char text[256];
    for (int i = 0; i < count; ++i) {
        const rider* r = running_entry_rider(table[i]);
        if (!r)
            continue;
        // The last recorded gate is p - 1, so a rider with no gate timed has nothing to compare
        // and would give index -1.
        int p = rider_get_timing_position(r);
        if (p <= 0)
            continue;
        int c = rider_get_gate_time(r, p - 1);
        if (c >= table[i].tics)
            continue;
        // snprintf returns the length it wanted, which may exceed the buffer. The later pieces are
        // added only while used is inside it; otherwise the remaining room would wrap to a huge
        // size_t.
        int used = snprintf(text, sizeof text, "%3s penalized ", rider_get_number(r));
        int entry_laps = leader_lap(F, N, table[i].gates_passed);
        int d = rider_get_laps_completed(r) - entry_laps;
        if (d > 0 && used > 0 && size_t(used) < sizeof text)
            used += snprintf(text + used, sizeof text - size_t(used), "%d %s ", d, d == 1 ? "lap" : "laps");
        if (used > 0 && size_t(used) < sizeof text)
            snprintf(text + used, sizeof text - size_t(used), "%.2f seconds for cutting track",
                     double(table[i].tics - c) * seconds_per_tic);
        draw_text_shadow(1.0f, 0.0f, 0.0f, 1.0f, text);
        next_line();
    }
}

// The table of results, leaving the origin where the read-out column
// starts: to the right of the table, or at the left edge when there is
// none.
void draw_results_table(int watched_slot)
{
    // results_title and results_table_rows make the same choice between the two tables; all three
    // must agree, or title, rows and winner's time would come from different orders.
    const int final_results = session.results_final;
    const running_entry* table = final_results ? results_table : running_order;
    const int count = final_results ? results_count : running_count;
    const char* title = results_title();
    if (!title)
        return;
    char text[128];

    tqglPushMatrix();
    tqglTranslatef(0.25f, -0.25f, 0.0f);
    // The bar runs from one line above the pen to one below it, and so lies behind both the title
    // and the column titles.
    draw_quad(0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 1.0f, kTableWidth, -kHeaderScale);
    draw_text_centered_shadow(1, 1, 1, 1, 0.0f, kTableWidth, title);
    // Columns in table units, each title centred over its column's values.
    static const struct {
        const char* text;
        // Table units. The right edges passed to right_text in the row loop are separate numbers,
        // so a column that moves must be changed in both places.
        float left, right;
    } headers[] = {{"Pos.", 0, 2}, {"No.", 2, 4}, {"Lap", 4, 6.25f}, {"Gap", 6.25f, 11.5f},
                   {"Best Time", 11.5f, 16.5f}, {"BLap", 16.5f, 19}};
    tqglPushMatrix();
    // Inside this scale the column bounds are divided by it, which keeps the titles over their
    // columns at another header size.
    tqglTranslatef(0.0f, -kHeaderScale, 0.0f);
    tqglScalef(kHeaderScale, kHeaderScale, 1.0f);
    for (const auto& col : headers)
        draw_text_centered_shadow(1, 1, 1, 1, col.left / kHeaderScale, col.right / kHeaderScale, col.text);
    tqglPopMatrix();
    // Steps past the header line, then next_line puts the pen on the first row, two lines below
    // the title.
    tqglTranslatef(0.0f, -kHeaderScale, 0.0f);
    next_line();

    static results_row rows[rider_slot_count];
    const int shown = results_table_rows(rows, rider_slot_count);
    for (int k = 0; k < shown; ++k) {
        const results_row& row = rows[k];
        // Stripes go by the rows drawn and not by place, so they alternate even where unfinished
        // riders are left out.
        if (k % 2 == 1)
            draw_quad(1.0f, 1.0f, 1.0f, 0.25f, 0.0f, 1.0f, kTableWidth, 0.0f);
        float shade = row.slot == watched_slot ? 1.0f : kGrey;
        right_text(shade, shade, shade, 1.5f, row.place);
        right_text(shade, shade, shade, 4.0f, row.number);
        right_text(shade, shade, shade, 6.25f, row.laps);
        right_text(shade, shade, shade, 11.0f, row.gap);
        right_text(shade, shade, shade, 16.5f, row.best_time);
        right_text(shade, shade, shade, 19.0f, row.best_lap);
        next_line();
    }

    if (final_results) {
        // The winner's time since the gate drop. Entry 0 exists here because results_title returns
        // null for an empty table.
        format_millis(text, sizeof text, "Total Race Time: %d:%02d.%03d",
                      double(table[0].tics - gate_drop_tic) * seconds_per_tic);
        draw_text_grey_shadow(text);
        next_line();
        next_line();
        tqglScalef(0.5f, 0.5f, 1.0f);
        draw_penalty_lines(table, count);
        tqglScalef(2.0f, 2.0f, 1.0f);
        tqglTranslatef(0.0f, -0.5f, 0.0f);
    }
    // Drops every line step of the table, so the read-outs start level with its top however many
    // rows it had.
    tqglPopMatrix();
    tqglTranslatef(kTableWidth + 0.5f, 0.0f, 0.0f);
}

void grey_line(const char* text)
{
    draw_text_grey_shadow(text);
    next_line();
}

void draw_render_statistics()
{
    const terrain* ground = track.ground;
    // The order is shared with names below and with render_stats_maxima.most; a new count needs
    // its place in all three. Counts that need a terrain are 0 without one.
    const int now[6] = {ground ? ground->ground_polygons : 0, render_triangle_count, billboards_drawn,
                        ground ? decal_count(ground) : 0, last_frame_stats.texture_binds,
                        last_frame_stats.shader_switches};
    static const char* const names[6] = {"Ground polygons", "Model polygons", "Billboards",
                                          "Decals",          "Texture Changes", "Shader Changes"};
    char text[96];
    for (int k = 0; k < 6; ++k) {
        // A peak is recorded only in frames that draw these statistics.
        render_stats_maxima.most[k] = std::max(render_stats_maxima.most[k], now[k]);
        snprintf(text, sizeof text, "%s - %d max=%d", names[k], now[k], render_stats_maxima.most[k]);
        grey_line(text);
    }
    snprintf(text, sizeof text, "Terrain texture age - %d", ground ? terrain_rebuild_backlog(ground) : 0);
    grey_line(text);
    snprintf(text, sizeof text, "Reshades pending - %d", ground ? terrain_dirty_block_count(ground) : 0);
    grey_line(text);
    snprintf(text, sizeof text, "Erode buffered - %d", erosion_queue.count);
    grey_line(text);
}

} // namespace

// Only the first entry is asked whether it has finished, so the table appears with the leader's
// finish while the others still race.
const char* results_title()
{
    const running_entry* table = session.results_final ? results_table : running_order;
    const int count = session.results_final ? results_count : running_count;
    if (count <= 0)
        return nullptr;
    rider* leader = running_entry_rider(table[0]);
    if (!leader || !rider_is_finished(leader))
        return nullptr;
    return session.results_final ? "Final Results" : "Unofficial Results";
}

int results_table_rows(results_row* rows, int room)
{
    const int final_results = session.results_final;
    const running_entry* table = final_results ? results_table : running_order;
    const int count = final_results ? results_count : running_count;
    const int F = track.first_lap_length, N = track.normal_lap_length;
    int drawn = 0;
    for (int i = 0; i < count && drawn < room; ++i) {
        // Can be null. Unofficial results then skip the entry, but final results keep its row with
        // a blank number, best time "0:00.000" and lap "(0)".
        rider* r = running_entry_rider(table[i]);
        // Unofficial results list the finished riders only; the places
        // still count everybody, so the numbering has gaps.
        if (!final_results && (!r || !rider_is_finished(r)))
            continue;
        results_row& row = rows[drawn++];
        row.slot = table[i].slot;
        // The place comes from the index in the whole order: with the second entry still racing,
        // the rows read 1, 3.
        snprintf(row.place, sizeof row.place, "%d", i + 1);
        snprintf(row.number, sizeof row.number, "%3s", r ? rider_get_number(r) : "");
        int gates = table[i].gates_passed;
        snprintf(row.laps, sizeof row.laps, "L%d", leader_lap(F, N, gates));
        // Measured to the entry one place ahead, even if that one has no row of its own. The first
        // entry has none ahead and shows 0.
        int gap = i > 0 ? -gate_time_gap(table, i, i - 1) : 0;
        snprintf(row.gap, sizeof row.gap, "%7.3f", double(gap) * seconds_per_tic);
        int best = r ? best_lap_number(r) : 0;
        float best_time = best > 0 ? rider_get_lap_time(r, best) : 0.0f;
        format_millis(row.best_time, sizeof row.best_time, "%d:%02d.%03d", double(best_time));
        snprintf(row.best_lap, sizeof row.best_lap, "(%d)", best);
    }
    return drawn;
}

void race_time_text(char* out, int room)
{
    // Until the gate drops the difference is negative, which the clamp keeps away from the
    // formatter.
    int tics = std::max(current_tic - gate_drop_tic, 0);
    format_tenths(out, room, "Time - %d:%02d.%d ", float(double(tics) * seconds_per_tic));
}

void speed_text(char* out, int room, const float velocity[3])
{
    snprintf(out, size_t(room), "Speed - %.2f", double(speed_readout_mph(velocity)));
}

float speed_readout_mph(const float velocity[3])
{
    float length = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
    // 3600 / 5280, so 88 feet per second read as 60. The length takes in all three axes, so
    // falling counts as speed too.
    return length * 0.6818182f;
}

void draw_race_overlay(int watched_slot, int below_ticker)
{
    tqglUseShader(shader_unlit);
    begin_overlay_2d(kOverlayLines);
    // Under the running-order strip the whole column starts below it, a
    // quarter line clear of its bottom edge (the title bar reaches a line
    // above its pen).
    if (below_ticker)
        tqglTranslatef(0.0f, -(kTickerStripDepth * kOverlayLines), 0.0f);
    draw_results_table(watched_slot);

    // The longest step since the last overlay gives the frame rate shown.
    double longest = max_step;
    // A longest step of 0.02 s reads 50. With no step recorded the rate is 0 instead of a division
    // by zero.
    int fps = longest > 0.0 ? int(1.0 / longest) : 0;
    // Done even with the FPS line off; otherwise switching it on would show the longest step of
    // all the time since.
    max_step = 0.0;
    min_step = 1.0;

    char line[96];
    if (game.draw_fps) {
        snprintf(line, sizeof line, "FPS - %d", fps);
        grey_line(line);
    }
    if (game.draw_time) {
        race_time_text(line, sizeof line);
        grey_line(line);
    }
    // The range test on own_slot guards the index into slot_lag. The offset is positive when the
    // latest server tic is ahead of current_tic.
    if (game.draw_ping && server_socket != -1 && own_slot >= 0 && own_slot < kNetSlots) {
        snprintf(line, sizeof line, "Ping - %dms (%dms offset)", int(slot_lag[own_slot] * seconds_per_tic * 1000.0),
                 int((double(latest_server_tic) - double(current_tic)) * seconds_per_tic * 1000.0));
        grey_line(line);
    }
    // Null for a slot outside the table or an empty one, which drops the speed line only.
    const rider* watched =
        watched_slot >= 0 && watched_slot < rider_slot_count ? rider_slots[watched_slot] : nullptr;
    if (game.draw_speed && watched && rider_get_frame_body(watched)) {
        // ODE may be built with single or double reals, hence the copy into floats.
        const dReal* v = dBodyGetLinearVel(rider_get_frame_body(watched));
        const float velocity[3] = {float(v[0]), float(v[1]), float(v[2])};
        speed_text(line, sizeof line, velocity);
        grey_line(line);
    }
    if (game.draw_render_stats)
        draw_render_statistics();
    if (sticky_dab_choice.current == 1 && dispatch.sticky_dab_on)
        grey_line("Dabbing!");

    // The newest shown lines, oldest first.
    for (int age = message_lines_to_show() - 1; age >= 0; --age)
        grey_line(message_line(age));

    end_overlay_2d();
}
