// The lap readout board and the running-order ticker.
#include "view/lap_readout.h"

#include "core/fonts.h"
#include "core/gl.h"
#include "game/game.h"
#include "game/program.h"
#include "game/projection.h"
#include "race/race_tic.h"
#include "race/running_order.h"
#include "race/session.h"
#include "riders/lap_timing.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "terrain/track.h"
#include "view/widgets.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Composes and draws two race-position displays from the running order, the riders' gate and lap
// times and the session state. lap_readout_texts turns one slot into strings with the help of the
// lap and time helpers, and draw_lap_readout lays those strings over the pit board picture. For
// the ticker, ticker_entries picks the table and its rows, ticker_first_slot_entry finds the
// leftmost one for the simulated time, and ticker_entry draws one slot. Positions accumulate in
// the current matrix, so the order of the translations inside a drawing method matters.
constexpr float kBoardUnit = 0.6227179039811686f; // of the half height
constexpr float kBandScale = 0.06666666666666667f; // 15 band lines per half height
constexpr float kLappingWindowSeconds = 15.0f;
constexpr float kLappingCloseSeconds = 3.0f;
constexpr float kTickerLines = 40.0f;
constexpr float kSlotWidth = 21.5f;

// Linear search by slot; -1 tells lap_readout_texts that the rider has no row in the running
// order.
int running_index(int slot)
{
    for (int i = 0; i < running_count; ++i)
        if (running_order[i].slot == slot)
            return i;
    return -1;
}

void box(float r, float g, float b, float x0, float y0, float x1, float y1)
{
    draw_quad(r, g, b, 1.0f, x0, y0, x1, y1);
}

// One slot of the strip for listed entry j of the table.
void ticker_entry(const running_entry* table, const int* listed, int n, int j)
{
    const running_entry& e = table[listed[j]];
    char text[64];
    box(0, 0, 0, 0.0f, 2.0f, kSlotWidth, -1.0f);
    snprintf(text, sizeof text, "%d", j + 1);
    draw_text_centered(1, 1, 1, 1, 0.0f, 3.0f, text);
    tqglTranslatef(3.0f, 0.0f, 0.0f);
    box(1, 1, 1, 0.0f, 1.0f, 3.0f, 0.0f);
    const rider* r = running_entry_rider(e);
    snprintf(text, sizeof text, "%3s", r ? rider_get_number(r) : "");
    draw_text_centered(0, 0, 0, 1, 0.0f, 3.0f, text);
    tqglTranslatef(3.0f, 0.0f, 0.0f);
    box(0, 0, 0, 0.0f, 1.0f, 0.5f, 0.0f);
    tqglTranslatef(0.5f, 0.0f, 0.0f);
    box(1, 1, 1, 0.0f, 1.0f, 15.0f, 0.0f);
    if (e.slot >= 0 && e.slot < rider_slot_count && session.rider_names[e.slot][0])
        draw_text(0, 0, 0, 1, session.rider_names[e.slot]);
    tqglTranslatef(0.0f, -1.0f, 0.0f);
    if (j > 0 && n > 1) {
        const running_entry& lead = table[listed[0]];
        int o = e.tics, t = lead.tics;
        // Two times can be compared only at the same gate. With equal gate counts the rows' own
        // tics serve; otherwise both riders are looked up at the last gate they share, so 12 gates
        // against 10 compares gate index 9.
        if (e.gates_passed != lead.gates_passed) {
            int gate = (e.gates_passed < lead.gates_passed ? e.gates_passed : lead.gates_passed) - 1;
            const rider* lr = running_entry_rider(lead);
            o = r ? rider_get_gate_time(r, gate) : -1;
            t = lr ? rider_get_gate_time(lr, gate) : -1;
        }
        // A missing rider gives -1 and drops out here, as does an entry that was not behind the
        // leader at that gate.
        if (o > 0 && t > 0 && t < o) {
            snprintf(text, sizeof text, "%7.3f", double(o - t) * seconds_per_tic);
            draw_text(1, 1, 1, 1, text);
        }
    }
    // The steps 3 + 3 + 0.5 + 15 add up to kSlotWidth and the line down is undone, so the next
    // slot starts where this one ends. A changed cell width has to keep that sum.
    tqglTranslatef(15.0f, 1.0f, 0.0f);
}

} // namespace

int best_lap_number(const rider* r)
{
    int n = rider_get_laps_completed(r);
    if (n <= 1)
        return 0;
    // Laps count from 1 and the search starts at lap 2. An untimed candidate (0) gives way to
    // whatever follows: times 0, 95.2 and 96.0 for laps 2 to 4 give lap 3. Equal times keep the
    // earlier lap.
    int c = 2;
    for (int j = 3; j <= n; ++j) {
        float tc = rider_get_lap_time(r, c), tj = rider_get_lap_time(r, j);
        if (tc == 0.0f || (tj != 0.0f && tj < tc))
            c = j;
    }
    return c;
}

void format_tenths(char* out, int room, const char* pattern, float seconds)
{
    // Works in whole milliseconds and cuts off rather than rounds: 83.46 s gives 1 minute, 23
    // seconds and 4 tenths. The pattern must take exactly three ints in that order.
    int ms = int(seconds * 1000.0f);
    int minutes = ms / 60000;
    int secs = ms / 1000 - 60 * minutes;
    int tenths = (ms % 1000) / 100;
    snprintf(out, size_t(room), pattern, minutes, secs, tenths);
}

int leader_lap(int first_lap, int normal_lap, int leader_gates)
{
    // The zero test guards the division below. With 10 first-lap gates and 8 normal ones, 9 gates
    // give 0, 10 give 1 and 18 give 2.
    if (normal_lap == 0 || leader_gates < first_lap)
        return 0;
    return (leader_gates - first_lap) / normal_lap + 1;
}

void lapping_riders_text(int i, char* out)
{
    // Terminated before the early returns, so the caller gets a valid empty string for the leader,
    // a rider outside the running order or one still on the first lap.
    out[0] = '\0';
    if (i <= 0 || i >= running_count || running_count <= 1)
        return;
    const running_entry& me = running_order[i];
    const rider* mine = running_entry_rider(me);
    const int F = track.first_lap_length, N = track.normal_lap_length;
    const int m = me.gates_passed;
    if (!mine || N <= 0 || m < F)
        return;
    size_t length = 0;
    for (int k = 0; k < i; ++k) {
        const running_entry& e = running_order[k];
        const rider* other = running_entry_rider(e);
        int o = e.gates_passed;
        if (!other || m >= o)
            continue;
        // The gate at the place of e's last gate that this rider passed
        // most recently, a whole number of laps back.
        int g = o - 1 - N * ((o - m - 1) / N + 1);
        // g lies between m - N and m - 1, among this rider's latest N gates. With N = 10, m = 25
        // and o = 33 it is 32 - 10 = 22; with o = 36 two laps come off and it is 15.
        int t = rider_get_gate_time(mine, g);
        // The passing must be recent: at most 15 * 128 = 1920 tics before this rider's own latest
        // gate time.
        if (t < 0 || t > e.tics || me.tics - t > int(kLappingWindowSeconds * 128.0f))
            continue;
        // A positive d means the other rider reached the same place later, so it is behind on the
        // track although ahead in the race.
        float d = float(e.tics - t) * float(seconds_per_tic);
        if (!(d > 0.0f && d <= kLappingCloseSeconds))
            continue;
        // snprintf returns the length it wanted, not what fitted. Stopping while 40 bytes are
        // still spare keeps length inside the buffer and no rider's text is cut.
        if (length + 40 > 1023)
            break;
        int wrote = snprintf(out + length, 1024 - length, " %.5s (%.1f) ", rider_get_number(other), double(d));
        if (wrote > 0)
            length += size_t(wrote);
    }
}

int lap_readout_texts(int slot, lap_readout_text* out)
{
    const rider* r = slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : nullptr;
    if (!r)
        return 0;
    int i = running_index(slot);
    // A rider without a row is placed after everyone in the running order; its gap then stays zero
    // and its band empty.
    int place = i >= 0 ? i + 1 : running_count + 1;
    int n = rider_get_laps_completed(r);
    int c = best_lap_number(r);
    snprintf(out->number, sizeof out->number, "%s", rider_get_number(r));
    if (session.time_trial)
        snprintf(out->place, sizeof out->place, "P%d", place);
    else
        snprintf(out->place, sizeof out->place, "L%d P%d", n + 1, place);
    // Positive while this rider is ahead: the leader compares with the rider
    // behind it, everybody else with the rider ahead.
    float gap = 0.0f;
    if (i >= 0 && running_count > 1)
        gap = i == 0 ? float(gate_time_gap(running_order, 0, 1) * seconds_per_tic)
                     : -float(gate_time_gap(running_order, i - 1, i) * seconds_per_tic);
    // A tie (and the start, before any gate is timed) reads "+0.0", not the
    // negated zero's "-0.0".
    if (gap == 0.0f)
        gap = 0.0f;
    snprintf(out->gap, sizeof out->gap, "%+.1f ", double(gap));
    // Outside a time trial the last lap needs n above 1, so the first lap is not shown here
    // either. A time of zero leaves the string empty, which draw_lap_readout takes as no line.
    float last = session.time_trial ? float(time_trial_last_tics * seconds_per_tic)
                                    : (n > 1 ? rider_get_lap_time(r, n) : 0.0f);
    out->last[0] = '\0';
    if (last > 0.0f)
        format_tenths(out->last, sizeof out->last, "Last - %d:%02d.%d ", last);
    float best = session.time_trial ? float(time_trial_best_tics * seconds_per_tic)
                                    : (c > 0 ? rider_get_lap_time(r, c) : 0.0f);
    out->best[0] = '\0';
    if (best > 0.0f)
        format_tenths(out->best, sizeof out->best, "Best - %d:%02d.%d", best);
    lapping_riders_text(i, out->band);
    return 1;
}

void draw_lap_readout(int slot)
{
    // Static storage is overwritten by each call, so the texts hold only until the next one.
    static lap_readout_text texts;
    if (!lap_readout_texts(slot, &texts))
        return;
    const float g = view_half_width, h = view_half_height;

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, GLuint(program.pitboard_texture));
    tqglPushMatrix();
    tqglLoadIdentity();
    tqglTranslatef(-g, -h, -1.0f);
    const float unit = kBoardUnit * h;
    tqglScalef(unit, unit, unit);

    // The board is the picture's rows 0.1875 to 0.875.
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
    tqglBegin(GL_QUADS);
    imm_in_primitive = 1;
    // Texture rows run downwards, so each corner has y = 1 - v: row 0.1875 lands at 0.8125 and row
    // 0.875 at 0.125. That keeps the picture's proportions.
    imm_texcoord[0] = 0.0f, imm_texcoord[1] = 0.1875f;
    tqglVertex2f(0.0f, 0.8125f);
    imm_texcoord[1] = 0.875f;
    tqglVertex2f(0.0f, 0.125f);
    imm_texcoord[0] = 1.0f;
    tqglVertex2f(1.0f, 0.125f);
    imm_texcoord[1] = 0.1875f;
    tqglVertex2f(1.0f, 0.8125f);
    imm_in_primitive = 0;
    tqglEnd();
    imm_texcoord[0] = imm_texcoord[1] = 0.0f;

    tqglTranslatef(0.37109375f, 0.6796875f, 0.0f);
    tqglScalef(0.0703125f, 0.0703125f, 0.0703125f);
    draw_text(0, 0, 0, 1, texts.number);
    tqglTranslatef(0.0f, -2.0f, 0.0f);
    // Scales multiply, so from here a step of -1 is one line of the enlarged text.
    tqglScalef(1.25f, 1.25f, 1.25f);
    draw_text(0, 0, 0, 1, texts.place);
    tqglTranslatef(0.0f, -1.0f, 0.0f);
    draw_text(0, 0, 0, 1, texts.gap);
    tqglTranslatef(-2.0f, -1.0f, 0.0f);
    // The step down happens only when a line is drawn, so the best lap moves up into the place of
    // an absent last lap.
    if (texts.last[0]) {
        draw_text(0, 0, 0, 1, texts.last);
        tqglTranslatef(0.0f, -1.0f, 0.0f);
    }
    if (texts.best[0]) {
        draw_text(0, 0, 0, 1, texts.best);
        tqglTranslatef(0.0f, -1.0f, 0.0f);
    }

    if (texts.band[0]) {
        // Starts again from the corner, since the text steps and scales above have piled up in the
        // matrix. One unit is now a fifteenth of the half height, and 2 * g / s spans the whole
        // view.
        tqglLoadIdentity();
        tqglTranslatef(-g, -h, -1.0f);
        const float s = kBandScale * h;
        tqglScalef(s, s, s);
        draw_quad(0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 1.0f, 2.0f * g / s, 0.0f);
        draw_text_centered(1, 1, 1, 1, 0.0f, 2.0f * g / s, texts.band);
    }
    tqglPopMatrix();
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// listed receives row indices of the chosen table, not slots, and needs room for rider_slot_count
// of them.
int ticker_entries(int* listed, const running_entry** table)
{
    *table = session.results_final ? results_table : running_order;
    const int count = session.results_final ? results_count : running_count;
    int n = 0;
    for (int k = 0; k < count && k < rider_slot_count; ++k) {
        int slot = (*table)[k].slot;
        // The local rider is left out of the list during an online warm-up.
        if (race_warmup() && slot >= 0 && slot < rider_slot_count && slot_status[slot] == slot_local_human)
            continue;
        listed[n++] = k;
    }
    return n;
}

int ticker_first_slot_entry(double sim_clock, int n)
{
    // The strip moves one slot every two seconds. The rounding to float matches
    // draw_running_order_ticker; if they differed, the entry and the scroll offset could change at
    // different moments. At 27 s with 4 entries, floor(13.5) = 13 and 13 mod 5 = 3, the fourth
    // entry. A negative clock is wrapped back into 0 to n.
    double k = std::floor(double(float(sim_clock / 2.0)));
    int j = int(std::fmod(k, double(n + 1)));
    return j < 0 ? j + n + 1 : j;
}

void draw_running_order_ticker()
{
    static int listed[rider_slot_count];
    const running_entry* table = nullptr;
    const int n = ticker_entries(listed, &table);
    tqglUseShader(shader_unlit);
    glDisable(GL_DEPTH_TEST);
    const float E = kTickerLines * view_half_width / view_half_height;
    begin_overlay_2d(kTickerLines);
    float c = float(game.sim_clock / 2.0);
    float k = std::floor(c);
    // k - c lies above -1 and up to 0, so the first slot begins at or left of the edge: at c =
    // 13.5 it is shifted by -10.75.
    tqglTranslatef((k - c) * kSlotWidth, -0.25f, 0.0f);
    int j = ticker_first_slot_entry(game.sim_clock, n);
    // Slots left to right until one ends beyond the right edge; after the
    // last entry one blank slot, then the leader again.
    for (float x = (k - c) * kSlotWidth; x < E; x += kSlotWidth) {
        // x only mirrors the matrix, so both branches must move it by exactly kSlotWidth.
        if (j < n) {
            ticker_entry(table, listed, n, j);
        } else {
            box(0, 0, 0, 0.0f, 2.0f, kSlotWidth, -1.0f);
            tqglTranslatef(kSlotWidth, 0.0f, 0.0f);
        }
        j = (j + 1) % (n + 1);
    }
    end_overlay_2d();

    // The lap box: with nobody listed there is no leader, and no box.
    if (n == 0)
        return;
    // A fresh overlay drops the translations the strip has accumulated.
    begin_overlay_2d(kTickerLines);
    tqglTranslatef(E - 5.0f, -1.25f, 0.0f);
    const int lap = leader_lap(track.first_lap_length, track.normal_lap_length, table[listed[0]].gates_passed);
    // lap counts completed laps. With final_lap 5, lap 3 gives a green "Lap 4", lap 4 a white "Lap
    // 5", and lap 5 the chequered box.
    if (session.final_lap > lap) {
        if (lap == session.final_lap - 1)
            box(1, 1, 1, 0.0f, 1.0f, 5.0f, 0.0f);
        else
            box(0, 1, 0, 0.0f, 1.0f, 5.0f, 0.0f);
        char text[32];
        snprintf(text, sizeof text, "Lap %d", lap + 1);
        draw_text_centered(0, 0, 0, 1, 0.0f, 5.0f, text);
    } else {
        box(1, 1, 1, 0.0f, 1.0f, 5.0f, 0.0f);
        // Four black cells on white, alternating between the upper and lower half, make a 4 by 2
        // chequer.
        box(0, 0, 0, 0.0f, 1.0f, 1.25f, 0.5f);
        box(0, 0, 0, 1.25f, 0.5f, 2.5f, 0.0f);
        box(0, 0, 0, 2.5f, 1.0f, 3.75f, 0.5f);
        box(0, 0, 0, 3.75f, 0.5f, 5.0f, 0.0f);
    }
    end_overlay_2d();
}
