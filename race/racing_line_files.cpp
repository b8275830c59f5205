// Reading and writing the racing-line files, bringing read statistics into
// range, thinning crowded sections and freeing the store.
#include "race/racing_line_files.h"

#include "riders/racing_lines.h"

#include "terrain/track.h"

#include "core/alloc.h"
#include "core/fatal.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/limits.h"
#include "core/number_text.h"
#include "core/settings.h"
#include "platform/log.h"

#include <cmath>

const char* const lines_file_names[3] = {"lines_novice", "lines_amateur", "lines_expert"};
int current_lines_skill = -1;

namespace {

// Entries of the file being read that were dropped or cut short without a
// message of their own (refused counts and points out of reach have one).
int g_dropped_entries = 0;

// Lines a first-lap section keeps after thinning.
constexpr int pruned_section_lines = 43;

// Run statistics beyond these are halved (averages kept) at reading.
constexpr int max_read_runs = 65535;
constexpr int max_read_pair_sum = 100000000;

bool point_ok(const line_point& p)
{
    const float v[5] = {p.x, p.y, p.z, p.speed, p.lean};
    for (float f : v)
        if (!std::isfinite(f) || f < -kMaxTrackCoordinate || f > kMaxTrackCoordinate)
            return false;
    return true;
}

int read_point(file_stream* stream, line_point* p)
{
    return file_scanf(stream, " [ %f %f %f ] %f %f ", &p->x, &p->y, &p->z, &p->speed, &p->lean);
}

// Reads and drops up to n point lines, stopping at the first that does not
// give five values. The last read's result.
int skip_points(file_stream* stream, int n)
{
    int got = 5;
    line_point p;
    for (int i = 0; i < n; ++i) {
        got = read_point(stream, &p);
        if (got != 5)
            break;
    }
    return got;
}

// Halves the run counts of a line from a long history, keeping its average
// times, until they fit; at most 17 passes, then a clamp.
void bring_into_range(int v[9])
{
    int& completed = v[3];
    int& sum_section = v[6];
    int& sum_pair = v[7];
    int& failed = v[8];
    for (int pass = 0; pass < 17; ++pass) {
        if (!(sum_pair > max_read_pair_sum || completed > max_read_runs || failed > max_read_runs))
            break;
        int half = completed / 2;
        failed /= 2;
        if (half == 0)
            continue;
        sum_section = sum_section / completed * half;
        sum_pair = sum_pair / completed * half;
        completed = half;
    }
    sum_section = sum_section > max_read_pair_sum ? max_read_pair_sum : sum_section;
    sum_pair = sum_pair > max_read_pair_sum ? max_read_pair_sum : sum_pair;
    completed = completed > max_read_runs ? max_read_runs : completed;
    failed = failed > max_read_runs ? max_read_runs : failed;
}

// Does segment ab cross segment cd in the x-z plane? A point on a line
// counts as on its non-negative side.
bool side(const line_point& a, const line_point& b, const line_point& p)
{
    return (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x) < 0.0f;
}

bool segments_cross(const line_point& a, const line_point& b, const line_point& c, const line_point& d)
{
    return side(a, b, c) != side(a, b, d) && side(c, d, a) != side(c, d, b);
}

bool lines_cross(const racing_line& p, const racing_line& q)
{
    for (int i = 0; i + 1 < p.point_count; ++i)
        for (int j = 0; j + 1 < q.point_count; ++j)
            if (segments_cross(p.points[i], p.points[i + 1], q.points[j], q.points[j + 1]))
                return true;
    return false;
}

// The line to empty first: the one crossing most others (at least one); at
// equal counts a tested line before an untried one, then the faster by
// average pair time, or by learned pair time when neither was tested.
int most_crossing_line(const racing_line* lines)
{
    int crossings[lines_per_section] = {};
    for (int j = 0; j < lines_per_section; ++j) {
        if (lines[j].point_count < 2)
            continue;
        for (int i = 0; i < lines_per_section; ++i)
            if (i != j && lines[i].point_count >= 2 && lines_cross(lines[j], lines[i]))
                ++crossings[j];
    }
    int chosen = -1;
    for (int j = 0; j < lines_per_section; ++j) {
        if (crossings[j] <= 0)
            continue;
        if (chosen < 0 || crossings[j] > crossings[chosen]) {
            chosen = j;
            continue;
        }
        if (crossings[j] < crossings[chosen])
            continue;
        const racing_line &l = lines[j], &c = lines[chosen];
        bool tested = l.runs_completed > 0, chosen_tested = c.runs_completed > 0;
        if ((tested && !chosen_tested) ||
            (tested && chosen_tested && l.sum_pair_tics / l.runs_completed < c.sum_pair_tics / c.runs_completed) ||
            (!tested && !chosen_tested && l.pair_tics < c.pair_tics))
            chosen = j;
    }
    return chosen;
}

// An entry's header, "%d %d %d %d %d %d %d %d %d\n", and a point line,
// "[%f %f %f] %f %f\n", each made in one buffer and written at once: a line
// file holds thousands of numbers.
void write_header(file_stream* out, const racing_line& l)
{
    const int v[9] = {l.point_count,       l.section_tics,     l.pair_tics,
                      l.runs_completed,    l.best_section_tics, l.best_pair_tics,
                      l.sum_section_tics,  l.sum_pair_tics,    l.runs_failed};
    char text[9 * kNumberTextRoom];
    char* p = text;
    for (int i = 0; i < 9; ++i) {
        p += int_text(v[i], p);
        *p++ = i < 8 ? ' ' : '\n';
    }
    file_write(out, text, size_t(p - text));
}

void write_point(file_stream* out, const line_point& point)
{
    const float v[5] = {point.x, point.y, point.z, point.speed, point.lean};
    static constexpr char after[5] = {' ', ' ', ']', ' ', '\n'};
    char text[5 * (kNumberTextRoom + 1) + 1];
    char* p = text;
    *p++ = '[';
    for (int i = 0; i < 5; ++i) {
        p += fixed6_text(v[i], p);
        *p++ = after[i];
        if (i == 2)
            *p++ = ' ';
    }
    file_write(out, text, size_t(p - text));
}

void write_lines(file_stream* out)
{
    int sections = line_table_sections();
    file_printf(out, "ct03 %d\n", sections);
    for (int s = 0; s < sections; ++s) {
        const racing_line* lines = section_lines(s);
        file_printf(out, "%d\n", lines_in_use(lines));
        for (int i = 0; i < lines_per_section; ++i) {
            const racing_line& l = lines[i];
            if (l.point_count <= 0)
                continue;
            write_header(out, l);
            for (int k = 0; k < l.point_count; ++k)
                write_point(out, l.points[k]);
        }
    }
}

} // namespace

namespace {

// One entry; *header gets what its nine-number header converted.
int read_entry(file_stream* stream, racing_line* line, int* header)
{
    int v[9];
    int got = file_scanf(stream, " %d %d %d %d %d %d %d %d %d ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                         &v[7], &v[8]);
    *header = got;
    if (got != 9) {
        g_dropped_entries += got > 0; // a header cut short; one converting nothing ends the reading
        return got;
    }
    const int count = v[0];
    if (count < 0 || count > kMaxLinePoints) {
        core_show_messagef("Racing line of %d points refused (at most %d)\n", count, kMaxLinePoints);
        if (line) {
            checked_free(line->points);
            line->points = nullptr;
            line->point_count = 0;
        }
        return count > 0 ? skip_points(stream, count) : got;
    }
    if (!line)
        return count > 0 ? skip_points(stream, count) : got;

    checked_free(line->points);
    line->points = nullptr;
    line->point_count = 0;
    line_point* points = count > 0 ? static_cast<line_point*>(alloc_or_die((size_t)count * sizeof(line_point)))
                                   : nullptr;
    bool in_reach = true;
    for (int i = 0; i < count; ++i) {
        got = read_point(stream, &points[i]);
        if (got != 5) {
            ++g_dropped_entries;
            checked_free(points);
            return got;
        }
        in_reach = in_reach && point_ok(points[i]);
    }
    if (!in_reach) {
        // The whole entry is read, so the next one starts where it should.
        core_show_messagef("Racing line with a point out of reach dropped\n");
        checked_free(points);
        return got;
    }
    bring_into_range(v);
    line->points = points;
    line->point_count = count;
    line->section_tics = v[1];
    line->pair_tics = v[2];
    line->runs_completed = v[3];
    line->best_section_tics = v[4];
    line->best_pair_tics = v[5];
    line->sum_section_tics = v[6];
    line->sum_pair_tics = v[7];
    line->runs_failed = v[8];
    line->line_id = ++track.line_id_counter;
    return got;
}

} // namespace

int read_racing_line(file_stream* stream, racing_line* line)
{
    int header;
    return read_entry(stream, line, &header);
}

int read_lines_stream(file_stream* stream, int* dropped)
{
    free_ai_lines();
    g_dropped_entries = 0;
    int sections = line_table_sections(), header = -1;
    if (file_scanf(stream, "ct03 %d ", &header) != 1 || header != sections) {
        if (dropped)
            *dropped = 1;
        return 0;
    }
    int read = 0;
    for (int s = 0; s < sections; ++s) {
        int m;
        if (file_scanf(stream, " %d ", &m) != 1) {
            ++g_dropped_entries;
            break;
        }
        if (m < 0 || m > kMaxFileSectionLines) {
            core_show_messagef("Racing lines: section %d lists %d lines, refused\n", s, m);
            break;
        }
        if (settings.debug_level > 0)
            log_printf("%d: %d\n", s, m);
        racing_line* lines = section_lines(s);
        bool ended = false;
        for (int i = 0; i < m && !ended; ++i) {
            racing_line* slot = i < lines_per_section ? &lines[i] : nullptr;
            int converted;
            read_entry(stream, slot, &converted);
            // A header that converts nothing: the input is over or not a
            // number, and every further read would stop at the same place.
            ended = converted <= 0;
            g_dropped_entries += ended || !slot;
            read += slot && slot->point_count > 0;
        }
        if (ended)
            break;
    }
    if (dropped)
        *dropped = g_dropped_entries;
    return read;
}

int read_ai_lines(int skill)
{
    if (skill < 0 || skill > 2)
        return 0;
    current_lines_skill = skill;
    char path[kMaxDataPath + 1];
    if (!track_file_path(lines_file_names[skill], path, sizeof path))
        return 0;
    file_stream* stream = file_open(path, "rb");
    if (!stream) {
        free_ai_lines();
        return 0;
    }
    int dropped = 0;
    int read = read_lines_stream(stream, &dropped);
    file_close(stream);
    if (dropped > 0)
        core_show_messagef("%s: %d bad entries dropped\n", path + (path[0] == '@'), dropped);
    return read;
}

void write_lines_stream(file_stream* out)
{
    write_lines(out);
}

int write_lines_file(const char* path)
{
    // An "@" name is the player's learned lines: a user file, kept in the
    // home folder alone and reported when it cannot be written.
    const bool user_file = path[0] == '@';
    file_stream* out = user_file ? user_file_open(path, "wb") : file_open(path, "wb");
    if (!out)
        return 0;
    write_lines(out);
    return user_file ? user_file_close(out, path) : file_close(out) == 0;
}

void write_ai_lines(const char* name)
{
    if (!settings.learning_enabled || line_table_sections() == 0)
        return;
    char path[kMaxDataPath + 1];
    if (!track_file_path(name, path, sizeof path))
        return;
    write_lines_file(path);
}

void write_current_ai_lines()
{
    if (current_lines_skill >= 0 && current_lines_skill <= 2)
        write_ai_lines(lines_file_names[current_lines_skill]);
}

void prune_ai_lines()
{
    for (int s = 0; s < track.first_lap_sections; ++s) {
        racing_line* lines = section_lines(s);
        if (!lines)
            return;
        int in_use = lines_in_use(lines);
        while (in_use > pruned_section_lines) {
            int crossing = most_crossing_line(lines);
            if (crossing >= 0)
                racing_line_empty(&lines[crossing]);
            int slow = autopilot_line_times(lines);
            if (slow >= 0)
                racing_line_empty(&lines[slow]);
            in_use -= 2;
        }
    }
}

void free_ai_lines()
{
    int sections = line_table_sections();
    for (int s = 0; s < sections; ++s) {
        racing_line* lines = section_lines(s);
        for (int i = 0; i < lines_per_section; ++i)
            racing_line_empty(&lines[i]);
    }
}
