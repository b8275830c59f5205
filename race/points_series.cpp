// Reading ".series" files and their standings, ranking the rounds, and
// recording a finished or abandoned event.
#include "race/points_series.h"

#include "race/penalties.h"
#include "race/running_order.h"
#include "race/session.h"

#include "riders/lap_timing.h"

#include "terrain/track_catalogue.h"

#include "core/alloc.h"
#include "core/fatal.h"
#include "core/file_index.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/intern.h"
#include "core/limits.h"
#include "core/settings.h"
#include "platform/log.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Loads the points series from their ".series" files, joins each with its saved standings, ranks
// the rounds and adds the result of an event. read_series_list fills series_list, and
// series_active and series_pending_event then name the one event that update_series_standings may
// record. Standings have a column for each numbered rider and a last one, at index rider_count,
// for the player. Places count from 0 in memory and from 1 in the file.
points_series* series_list = nullptr;
int series_count = 0;
// Both indices are -1 when no event is waiting to be recorded.
int series_active = -1;
int series_pending_event = -1;

namespace {

// A name: a text in double quotes (white space before it skipped) or else
// one word, at most kMaxTextToken bytes either way.
bool read_name(file_stream* f, char (&text)[kMaxTextToken + 1])
{
    int c;
    while ((c = file_peek(f)) == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v')
        file_getc(f);
    // The width in the format must not exceed kMaxTextToken, or the word would overrun the buffer.
    if (c != '"')
        return file_scanf(f, "%1023s", text) == 1;
    file_getc(f);
    int n = 0;
    while ((c = file_getc(f)) != '"') {
        // End of file before the closing quote fails, as does a text longer than kMaxTextToken;
        // one of exactly that length still passes.
        if (c < 0 || n == kMaxTextToken)
            return false;
        text[n++] = (char)c;
    }
    text[n] = 0;
    return true;
}

bool read_int(file_stream* f, int* value)
{
    return file_scanf(f, "%d", value) == 1;
}

// Failures the file's own limits catch are told; plain format errors
// only leave the series out.
bool refuse(const char* file_name, const char* what, int value, int limit)
{
    core_show_messagef("series %s: %s %d is not in 0..%d", file_name, what, value, limit);
    return false;
}

bool read_header(file_stream* f, points_series* s, const char* file_name)
{
    char text[kMaxTextToken + 1];
    if (!read_name(f, text))
        return false;
    s->name = intern_text(text);
    int n;
    if (file_scanf(f, "%d %1023s", &n, text) != 2)
        return false;
    // Checked before the numbers are read, because the count bounds the writes into rider_numbers
    // and, later, the standings columns.
    if (n < 0 || n > kMaxSeriesRiders)
        return refuse(file_name, "rider count", n, kMaxSeriesRiders);
    s->rider_count = n;
    // Any word other than these two, misspelled ones included, counts as the highest skill.
    s->skill = strcmp(text, "Novice") == 0 ? 0 : strcmp(text, "Amateur") == 0 ? 1 : 2;
    for (int k = 0; k < n; ++k)
        if (!read_int(f, &s->rider_numbers[k]))
            return false;
    if (!read_int(f, &s->event_count))
        return false;
    if (s->event_count < 0 || s->event_count > kMaxSeriesEvents)
        return refuse(file_name, "event count", s->event_count, kMaxSeriesEvents);
    return true;
}

bool read_event(file_stream* f, series_event* e, const char* file_name)
{
    char name[kMaxTextToken + 1], folder[kMaxTextToken + 1];
    if (!read_name(f, name) || !read_name(f, folder))
        return false;
    e->name = intern_text(name);
    e->track = find_track_folder(folder);
    if (settings.debug_level > 0)
        log_printf("  event %s (%s)\n", folder, name);
    // One event on a track that isn't installed leaves out the whole series, since
    // read_series_from stops at the first event that fails.
    if (e->track < 0)
        return false;
    if (!read_int(f, &e->minutes) || !read_int(f, &e->laps))
        return false;
    if (e->minutes < 0 || e->laps < 0) {
        core_show_messagef("series %s: event \"%s\" has a negative length", file_name, name);
        return false;
    }
    for (int k = 0; k < series_points_read; ++k)
        if (!read_int(f, &e->moto_points[k]))
            return false;
    for (int k = 0; k < series_points_read; ++k)
        if (!read_int(f, &e->round_points[k]))
            return false;
    return true;
}

// Standings lines: n + 1 places counted from 1, each held to 1..n + 1 so
// that it can index the points tables; a short line ends the progress.
void read_standings_stream(points_series* s, file_stream* f)
{
    s->events_done = 0;
    int n = s->rider_count;
    for (int e = 0; e < s->event_count; ++e) {
        // A line is read here first, so an incomplete one leaves the event's places untouched.
        int places[series_columns];
        bool complete = true;
        for (int k = 0; k <= n && complete; ++k)
            complete = read_int(f, &places[k]);
        if (!complete)
            break;
        // With 3 riders a file place of 9 becomes 8 and is held to 3, the last. The subtraction is
        // 64-bit because the smallest int minus 1 would overflow.
        for (int k = 0; k <= n; ++k)
            s->events[e].place[k] = (int)std::clamp((int64_t)places[k] - 1, (int64_t)0, (int64_t)n);
        ++s->events_done;
    }
}

void read_standings(points_series* s)
{
    s->events_done = 0;
    if (file_stream* f = file_open(s->standings_path, "rb")) {
        read_standings_stream(s, f);
        file_close(f);
    }
}

void write_standings(const points_series* s)
{
    file_stream* f = user_file_open(s->standings_path, "wb");
    if (!f)
        return; // the standings stay in memory for this run
    // Only recorded events are written, each place raised by 1 to undo what reading took off.
    for (int e = 0; e < s->events_done; ++e) {
        for (int k = 0; k <= s->rider_count; ++k)
            file_printf(f, "%d ", s->events[e].place[k] + 1);
        file_puts(f, "\n");
    }
    user_file_close(f, s->standings_path);
}

} // namespace

int read_series_from(points_series* s, file_stream* f, const char* file_name)
{
    // Cleared first so that a failure at any point leaves events either null or allocated here,
    // which is what free_series relies on.
    memset(static_cast<void*>(s), 0, sizeof *s);
    bool ok = read_header(f, s, file_name);
    if (ok && settings.debug_level > 0)
        log_printf("series %s (%s)\n", file_name, s->name);
    if (ok && s->event_count > 0) {
        s->events = static_cast<series_event*>(alloc_or_die(sizeof(series_event) * (size_t)s->event_count));
        memset(static_cast<void*>(s->events), 0, sizeof(series_event) * (size_t)s->event_count);
        for (int e = 0; e < s->event_count && ok; ++e)
            ok = read_event(f, &s->events[e], file_name);
    }
    if (!ok) {
        free_series(s);
        return 0;
    }
    // "a.series" keeps its standings in "@a.series_standings".
    snprintf(s->standings_path, sizeof s->standings_path, "@%s_standings", file_name);
    return 1;
}

int read_series(points_series* s, const char* file_name)
{
    memset(static_cast<void*>(s), 0, sizeof *s);
    char path[kMaxOutsideName + 2];
    // A name too long for the buffer is refused, as a cut one could open another file.
    if (snprintf(path, sizeof path, "@%s", file_name) >= (int)sizeof path)
        return 0;
    file_stream* f = file_open(path, "rb");
    if (!f)
        return 0;
    int ok = read_series_from(s, f, file_name);
    file_close(f);
    if (!ok)
        return 0;
    // Ranking works from the places, so they have to be read first.
    read_standings(s);
    rank_standings(s);
    return 1;
}

int read_series_standings_from(points_series* s, file_stream* f)
{
    read_standings_stream(s, f);
    rank_standings(s);
    return s->events_done;
}

void free_series(points_series* s)
{
    checked_free(s->events);
    memset(static_cast<void*>(s), 0, sizeof *s);
}

int read_series_list()
{
    free_series_list();
    const char* const* names = get_file_list();
    int candidates = 0;
    for (const char* const* p = names; p && *p; ++p)
        ++candidates;
    if (candidates == 0)
        return 0;
    // Sized for every listed file, series or not, so the array never has to grow; only the first
    // series_count entries are in use.
    series_list = static_cast<points_series*>(alloc_or_die(sizeof(points_series) * (size_t)candidates));
    for (const char* const* p = names; *p; ++p) {
        size_t len = strlen(*p);
        // The length test rejects a file named just ".series". A series that fails to load doesn't
        // advance the count, and the next one takes over its entry.
        if (len > 7 && strcmp(*p + len - 7, ".series") == 0 && read_series(&series_list[series_count], *p))
            ++series_count;
    }
    return series_count;
}

void free_series_list()
{
    for (int i = 0; i < series_count; ++i)
        free_series(&series_list[i]);
    checked_free(series_list);
    series_list = nullptr;
    series_count = 0;
    // Both refer to entries of the list just released.
    series_active = series_pending_event = -1;
}

// Adds up moto points until an event whose first round points value is not 0; that event closes
// the round and receives the ranks. Other events only add to the total and get no rank.
void rank_standings(points_series* s)
{
    int columns = s->rider_count + 1;
    // 64-bit totals: a file may give any int as points.
    int64_t total[series_columns] = {};
    for (int e = 0; e < s->events_done && e < s->event_count; ++e) {
        series_event& ev = s->events[e];
        for (int c = 0; c < columns; ++c)
            total[c] += ev.moto_points[std::clamp(ev.place[c], 0, series_columns - 1)];
        if (ev.round_points[0] == 0)
            continue;
        bool ranked[series_columns] = {};
        for (int pick = 0; pick < columns; ++pick) {
            int best = -1;
            for (int c = 0; c < columns; ++c) {
                if (ranked[c])
                    continue;
                // Equal totals go to the better place in the round's last moto. If one rider
                // scores 25 + 22 and another 22 + 25, the second ranks first. If the places are
                // equal too, the lower column wins.
                if (best < 0 || total[c] > total[best] || (total[c] == total[best] && ev.place[c] < ev.place[best]))
                    best = c;
            }
            ranked[best] = true;
            ev.rank[best] = pick;
        }
        // The next round starts from nothing.
        std::fill(total, total + columns, 0);
    }
}

int series_score(const points_series* s, int column)
{
    int64_t score = 0;
    for (int e = 0; e < s->events_done && e < s->event_count; ++e) {
        const series_event& ev = s->events[e];
        // Only events that close a round have a rank, so only they score.
        if (ev.round_points[0] != 0)
            score += ev.round_points[std::clamp(ev.rank[column], 0, series_columns - 1)];
    }
    return (int)std::clamp<int64_t>(score, INT32_MIN, INT32_MAX);
}

void update_series_standings()
{
    if (series_active < 0 || series_active >= series_count) {
        series_active = series_pending_event = -1;
        return;
    }
    points_series* s = &series_list[series_active];
    // The pending event must be the next unrecorded one. This keeps an event from being recorded
    // twice or out of order.
    if (s->events_done != series_pending_event || s->events_done >= s->event_count) {
        series_active = series_pending_event = -1;
        return;
    }
    int n = s->rider_count;
    series_event& ev = s->events[series_pending_event];
    // Anyone not found below keeps the last place, n, counted from 0.
    std::fill(ev.place, ev.place + series_columns, n);
    // An event left before its results are final is scored from the order as it stands.
    const running_entry* table = session.results_final ? results_table : running_order;
    int count = session.results_final ? results_count : running_count;
    // Counts only riders of the series. With the player first, a stranger second and a series
    // rider third, the places are 0 and 1.
    int p = 0;
    for (int i = 0; i < count; ++i) {
        int slot = table[i].slot;
        rider* r = slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : nullptr;
        if (!r)
            continue;
        // Before the results are final, the player gets a place only after finishing without a
        // track-cut penalty; otherwise the last place stays.
        if (slot_status[slot] == slot_local_human &&
            (session.results_final || (rider_is_finished(r) && track_cut_penalty(r) <= 0)))
            ev.place[n] = std::min(p++, series_columns - 1);
        char number[16];
        for (int c = 0; c < n; ++c) {
            snprintf(number, sizeof number, "%d", s->rider_numbers[c]);
            // Compared as text, so a rider numbered "07" is not series number 7.
            if (strcmp(number, rider_get_number(r)) == 0) {
                ev.place[c] = std::min(p++, series_columns - 1);
                break;
            }
        }
    }
    // Raised before ranking and writing, as both stop at events_done and would leave this event
    // out.
    ++s->events_done;
    rank_standings(s);
    series_active = series_pending_event = -1;
    write_standings(s);
}
