// The points-series list (screen 4), the event page with its standings
// (screen 5), and the start of a series event with its gate picks.
#include "view/menu_series.h"

#include "core/gl.h"
#include "core/fonts.h"
#include "game/game.h"
#include "game/program.h"
#include "game/setting_widgets.h"
#include "game/setups.h"
#include "race/lineup.h"
#include "race/points_series.h"
#include "riders/physics.h"
#include "view/menu_race.h"
#include "view/menus_local.h"

#include <algorithm>
#include <initializer_list>
#include <cstdio>

// Lists the points series page by page, shows one series' standings by rounds and starts its next
// event. Picking a list row stores its index in series_shown; the event page, the lineup and the
// start read the series from there. Totals and order are not stored: each draw works them out from
// the results of the events before events_done. Rider columns run from 0 to rider_count - 1, and
// column rider_count is the player. Entering an event marks the series active, while practice uses
// the same start without that mark.
list_page series_page;
int series_shown = 0;

namespace {

constexpr int kListFirstRow = 2;
constexpr int kRoundsPerBlock = 8;
constexpr int kMaxRounds = 512;

menu_button list_back = {"Back to Main Menu", {}};
menu_button list_prev = {"Prev Page", {}};
menu_button list_next = {"Next Page", {}};
menu_button event_back = {"Back to Points Series List", {}};
menu_button enter_event = {"Enter Next Event", {}};
menu_button practice_event = {"Practice Next Event", {}};
menu_button reset_points = {"Reset Points", {}};

const hit_rect* list_rows[kSeriesListLastRow + 2];
const hit_rect* event_rows[kSeriesEventLastRow + 2];

// Gates taken in turn by the riders of a later event, the first pick first.
constexpr int kSmallFieldPicks[15] = {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34};
// Fourteen riders and the player make 15 picks, exactly the length of the table above.
constexpr int kSmallFieldMost = 14;

int large_field_pick(int k)
{
    // 10, 9, 11, 8, 12, ... 19, 0 from the middle outwards, then 20 on.
    if (k >= 20)
        return k;
    // Even k climb from 10 and odd k descend from 9, so k = 3 gives 8 and k = 4 gives 12. The
    // first 20 picks use gates 0 to 19 once each, so k from 20 on can be its own gate without a
    // clash.
    return k % 2 == 0 ? 10 + k / 2 : 9 - k / 2;
}

const char* series_label(int index)
{
    return series_list[index].name;
}

points_series* shown()
{
    // An index outside the list gives null, so callers have to test the result.
    return series_shown >= 0 && series_shown < series_count ? &series_list[series_shown] : nullptr;
}

int last_page(int count)
{
    return count > 0 ? (count - 1) / kPageRows : 0;
}

// One round: its events first .. last (last closes it).
struct round_span {
    int first, last;
};

// An event whose first round_points value is not 0 closes a round that began after the previous
// closing event. If events 1 and 4 of five close, the rounds are 0..1 and 2..4. Events after the
// last closing one belong to no round, and rounds beyond room are dropped.
int list_rounds(const points_series* s, round_span* out, int room)
{
    int n = 0, first = 0;
    for (int e = 0; e < s->event_count && n < room; ++e)
        if (s->events[e].round_points[0] != 0) {
            out[n++] = {first, e};
            first = e + 1;
        }
    return n;
}

int clamp_column_value(int v)
{
    return v < 0 ? 0 : v >= series_columns ? series_columns - 1 : v;
}

// The whole round is paid by the rank stored at its closing event; the ranks of its earlier events
// are not read.
int round_points_of(const points_series* s, int closing_event, int column)
{
    const series_event& ev = s->events[closing_event];
    return ev.round_points[clamp_column_value(ev.rank[column])];
}

// Scratch space that both the table and series_round_cell fill. The table goes on reading it
// between calls to series_round_cell, which works because both list the same series.
round_span rounds[kMaxRounds];

void draw_bar(float x0, float x1, float r, float g, float b, float a)
{
    draw_quad(r, g, b, a, x0, 1.0f, x1, 0.0f);
}

void white_centred(float left, float right, const char* text)
{
    draw_text_centered_shadow(1.0f, 1.0f, 1.0f, 1.0f, left, right, text);
}

void draw_standings_table(const points_series* s)
{
    int round_count = list_rounds(s, rounds, kMaxRounds);
    int n = s->rider_count;
    char text[64];
    // The second condition draws one block when there are no rounds, so the riders still appear;
    // last_round is then -1 and the round loops do nothing. Ten rounds give blocks 0..7 and 8..9.
    for (int block = 0; block * kRoundsPerBlock < round_count || (block == 0 && round_count == 0); ++block) {
        int first_round = block * kRoundsPerBlock;
        int last_round = std::min(first_round + kRoundsPerBlock, round_count) - 1;
        draw_bar(0.0f, 57.0f, 0.0f, 0.0f, 0.0f, 0.5f);
        white_centred(0.0f, 3.0f, "No.");
        white_centred(3.0f, 6.0f, "Total");
        for (int r = first_round; r <= last_round; ++r) {
            int c = r - first_round;
            snprintf(text, sizeof text, "Rd %d", r + 1);
            white_centred(6.0f * c + 6.0f, 6.0f * c + 12.0f, text);
        }
        // Totals over the raced rounds up to this block's last.
        int total[series_columns] = {}, last_rank[series_columns] = {};
        // Starts at round 0 rather than first_round, so a later block carries the points of the
        // earlier ones. Rounds whose closing event is not done add nothing.
        for (int r = 0; r <= last_round; ++r) {
            int e = rounds[r].last;
            if (e >= s->events_done)
                continue;
            for (int col = 0; col <= n; ++col) {
                total[col] += round_points_of(s, e, col);
                last_rank[col] = s->events[e].rank[col];
            }
        }
        int order[series_columns];
        for (int col = 0; col <= n; ++col)
            order[col] = col;
        // Equal totals are settled by the rank in the latest raced round counted: at 40 points
        // each, rank 0 comes before rank 1. Where that is equal too, the stable sort keeps column
        // order.
        std::stable_sort(order, order + n + 1, [&](int a, int b) {
            if (total[a] != total[b])
                return total[a] > total[b];
            return last_rank[a] < last_rank[b];
        });
        for (int line = 0; line <= n; ++line) {
            int col = order[line];
            tqglTranslatef(0.0f, -1.0f, 0.0f);
            if (line % 2 == 1)
                draw_bar(0.0f, 57.0f, 1.0f, 1.0f, 1.0f, 0.25f);
            if (col == n) {
                draw_text_centered_shadow(0.75f, 0.75f, 1.0f, 1.0f, 0.0f, 3.0f, rider_number_field.text ? rider_number_field.text : "");
            } else {
                snprintf(text, sizeof text, "%d", s->rider_numbers[col]);
                white_centred(0.0f, 3.0f, text);
            }
            for (int r = first_round; r <= last_round; ++r) {
                int c = r - first_round;
                series_round_cell(s, r, col, text);
                white_centred(6.0f * c + 6.0f, 6.0f * c + 12.0f, text);
            }
            snprintf(text, sizeof text, "%d", total[col]);
            white_centred(3.0f, 6.0f, text);
        }
        tqglTranslatef(0.0f, -1.5f, 0.0f);
    }
}

} // namespace

// --- Screen 4 -------------------------------------------------------------------

void fill_series_page(int page)
{
    fill_page(&series_page, series_label, series_count, page);
}

int series_list_candidate(int c, int direction, int page, int count)
{
    if (c > kSeriesListLastRow)
        c = kSeriesListLastRow;
    int filled = count - page * kPageRows;
    filled = filled < 0 ? 0 : filled > kPageRows ? kPageRows : filled;
    bool on_last_page = page >= last_page(count);
    // A pass either moves off a row that cannot be selected or stops. With three series on page 0,
    // Down from row 4 runs over the empty rows to Next Page, turns there and comes back to row 4.
    // The bound leaves room for one run down and one back.
    for (int guard = 0; guard < 2 * (kSeriesListLastRow + 2); ++guard) {
        if (c < 0) {
            c = 0;
            break;
        }
        if (c == 1 && page == 0)
            c += direction;
        else if (c >= kListFirstRow + filled && c < kListFirstRow + kPageRows)
            c += direction;
        else if (c == kSeriesListLastRow && on_last_page) {
            // The turn has to change direction too, or the empty rows would send the candidate
            // straight back here.
            direction = -1;
            c -= 1;
        } else
            break;
    }
    return c < 0 ? 0 : c;
}

const hit_rect* const* series_list_rows()
{
    if (!list_rows[0]) {
        list_rows[0] = &list_back.rect;
        list_rows[1] = &list_prev.rect;
        for (int k = 0; k < kPageRows; ++k)
            list_rows[kListFirstRow + k] = &series_page.rows[k].rect;
        list_rows[kSeriesListLastRow] = &list_next.rect;
    }
    return list_rows;
}

void draw_series_list()
{
    pen2 pen, scale;
    begin_titled_screen("Points Series", &list_back, &pen, &scale);
    bool show_prev = series_page.page > 0, show_next = series_page.page < last_page(series_count);
    // A button that is not drawn would keep its last rectangle, and the pointer could still select
    // it.
    if (!show_prev)
        clear_hit_rect(&list_prev.rect);
    if (!show_next)
        clear_hit_rect(&list_next.rect);
    draw_list_page(show_prev ? &list_prev : nullptr, &series_page, kListFirstRow, show_next ? &list_next : nullptr, 0,
                   &pen, scale);
    end_overlay_2d();
}

void series_list_key(uint32_t code)
{
    int direction = menu_code_is(code, named_key_up) ? -1 : 1;
    int row = series_list_candidate(menu_candidate(code), direction, series_page.page, series_count);
    menu_selection = row;
    if (row == 0) {
        if (button_key(&list_back, code))
            menu_go(menu_main);
    } else if (row == 1 || row == kSeriesListLastRow) {
        // The candidate rule does not rest on Prev Page at page 0 or on Next Page at the last
        // page, so the new page number stays in range.
        if (button_key(row == 1 ? &list_prev : &list_next, code))
            fill_series_page(series_page.page + (row == 1 ? -1 : 1));
    } else {
        menu_button* r = &series_page.rows[row - kListFirstRow];
        if (!r->label || !button_key(r, code))
            return;
        series_shown = series_page.page * kPageRows + (row - kListFirstRow);
        menu_go(menu_series_event);
    }
}

// --- Screen 5 -------------------------------------------------------------------

void series_round_cell(const points_series* s, int round, int column, char* out)
{
    const int room = 64;
    round_span span = rounds[0];
    int count = list_rounds(s, rounds, kMaxRounds);
    if (round < 0 || round >= count) {
        snprintf(out, room, "-");
        return;
    }
    span = rounds[round];
    int events = span.last - span.first + 1;
    bool raced = span.last < s->events_done;
    auto place = [&](int e) { return s->events[e].place[column] + 1; };
    // Two events worth 25 points with stored places 0 and 2 read "25 (1-3)", as places count from
    // 0. With only the first one run, the cell reads "- (1-)".
    if (events == 2) {
        if (raced)
            snprintf(out, room, "%d (%d-%d)", round_points_of(s, span.last, column), place(span.first),
                     place(span.last));
        else if (span.first < s->events_done)
            snprintf(out, room, "- (%d-)", place(span.first));
        else
            snprintf(out, room, "-");
    } else if (events == 3) {
        if (raced)
            snprintf(out, room, "%d (%d-%d-%d)", round_points_of(s, span.last, column), place(span.first),
                     place(span.first + 1), place(span.last));
        else
            snprintf(out, room, "-");
    } else if (raced) {
        // A round that is not two or three events long shows the closing event's rank instead of
        // places: rank 1 worth 22 points reads "22 (2)".
        snprintf(out, room, "%d (%d)", round_points_of(s, span.last, column), s->events[span.last].rank[column] + 1);
    } else {
        snprintf(out, room, "-");
    }
}

const hit_rect* const* series_event_rows()
{
    if (!event_rows[0]) {
        event_rows[0] = &event_back.rect;
        event_rows[1] = &enter_event.rect;
        event_rows[2] = &practice_event.rect;
        event_rows[3] = &reset_points.rect;
    }
    return event_rows;
}

void draw_series_standings()
{
    const points_series* s = shown();
    pen2 pen, scale;
    begin_titled_screen(s ? s->name : "", &event_back, &pen, &scale);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    const colour_pair& green = menu_selection == 1 ? menu_palette.action_highlighted : menu_palette.action;
    draw_list_item(&enter_event, pen, scale, button_width, 0.0f, green.text, green.frame);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_button(&practice_event, menu_selection == 2, pen, scale, button_width, 0.0f);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_button(&reset_points, menu_selection == 3, pen, scale, button_width, 0.0f);
    if (s) {
        advance_text_pen(&pen, 2.333334f, -2.0f);
        draw_bar(0.0f, 38.0f, 0.0f, 0.0f, 0.0f, 0.5f);
        char heading[1024];
        if (s->events_done < s->event_count)
            snprintf(heading, sizeof heading, "Next Event: %.900s", s->events[s->events_done].name);
        else
            snprintf(heading, sizeof heading, "%.900s Final Standings", s->name);
        white_centred(0.0f, 38.0f, heading);
        tqglTranslatef(0.0f, -1.0f, 0.0f);
        // The table is laid out 57 units wide; at two thirds that is 38, the width of the heading
        // bar.
        tqglScalef(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f);
        draw_standings_table(s);
    }
    end_overlay_2d();
}

int series_event_lineup(int lineup[160])
{
    const points_series* s = shown();
    if (!s || s->events_done >= s->event_count)
        return 0;
    for (int i = 0; i < 160; ++i)
        lineup[i] = 0;
    int e = s->events_done, n = s->rider_count;
    // The first event has no result to pick by, so riders fill the gates in series order and the
    // player, code 1, takes the next one.
    if (e == 0) {
        for (int i = 0; i < n; ++i)
            lineup[i] = kLineupCodeNumbered + s->rider_numbers[i];
        lineup[n] = 1;
        return 1;
    }
    const series_event& prev = s->events[e - 1];
    int pick = 0;
    auto next_gate = [&]() {
        int k = pick++;
        if (n <= kSmallFieldMost)
            return k < 15 ? kSmallFieldPicks[k] : 20 + k;
        return large_field_pick(k);
    };
    // The slowest pick first, so the winner of the last event picks last.
    for (int i = n; i >= 0; --i) {
        // With two riders and previous places 1, 0 and 2 for columns 0, 1 and the player, the
        // player gets gate 6, rider 0 gate 8 and rider 1 gate 10. Columns that share a place each
        // get a gate, in column order.
        for (int col = 0; col <= n; ++col) {
            // Places beyond the field count as last, so such a column still gets a gate.
            int place = prev.place[col] > n ? n : prev.place[col];
            if (place != i)
                continue;
            int gate = next_gate();
            if (gate >= 0 && gate < 160)
                lineup[gate] = col == n ? 1 : kLineupCodeNumbered + s->rider_numbers[col];
        }
    }
    return 1;
}

int start_series_event()
{
    const points_series* s = shown();
    int lineup[160];
    // Nothing has been changed yet when this refuses. Success also means s is not null, which the
    // lines below rely on.
    if (!series_event_lineup(lineup))
        return 0;
    const series_event& ev = s->events[s->events_done];
    if (ev.track >= 0 && ev.track < track_menu_choice.count)
        track_menu_choice.current = ev.track;
    sync_track_setting();
    menu_hooks.leave_server();
    // Laps and minutes come from the event and the skill from the series; of the New Race settings
    // only demo recording is taken over.
    menu_hooks.load_track(lineup, 0, record_demo_choice.current, int(double(ev.minutes) * 60.0 / seconds_per_tic),
                          ev.laps, s->skill);
    return 1;
}

void series_event_key(uint32_t code)
{
    int row = menu_select_clamped(menu_candidate(code), kSeriesEventLastRow);
    points_series* s = shown();
    switch (row) {
    case 0:
        if (button_key(&event_back, code))
            menu_go(menu_series_list);
        return;
    case 1: {
        if (!button_key(&enter_event, code) || series_active == series_shown)
            return;
        current_menu = menu_none;
        int event = s ? s->events_done : -1;
        // The series becomes active only after a start that succeeded. The event number was read
        // beforehand, so the pending event is the one being entered.
        if (start_series_event()) {
            series_active = series_shown;
            series_pending_event = event;
        }
        return;
    }
    case 2:
        if (!button_key(&practice_event, code))
            return;
        current_menu = menu_none;
        start_series_event();
        return;
    default:
        // Earlier results stay in memory but count for nothing once events_done is 0: the totals
        // skip them and the next lineup is the first event's.
        if (button_key(&reset_points, code) && s)
            s->events_done = 0;
        return;
    }
}

void reset_series_menus()
{
    series_page = {};
    series_shown = 0;
    for (menu_button* b : {&list_back, &list_prev, &list_next, &event_back, &enter_event, &practice_event, &reset_points})
        b->rect = {};
}
