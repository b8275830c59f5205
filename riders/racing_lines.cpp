// Racing lines: table lookups, line costs, the pair-time estimate, the
// circumcentre of three points and the transition rule between lines of
// consecutive sections.
#include "riders/racing_lines.h"

#include "core/alloc.h"
#include "core/limits.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// A float result as an int, saturated: statistics from a file may be any
// int, and a cost or time outside the int range must not wrap.
int saturate(float v)
{
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(v))
        return untried_line_cost;
    if (v >= 2147483520.0f) // the largest float below 2^31
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return (int)v;
}

int saturate(int64_t v)
{
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : (int)v);
}

float distance_sq_xz(vec3 c, const line_point& p)
{
    float dx = p.x - c.x, dz = p.z - c.z;
    return dx * dx + dz * dz;
}

} // namespace

int line_table_sections()
{
    if (!track.racing_line_table)
        return 0;
    return track.first_lap_sections + track.normal_lap_sections;
}

// Folds an unwrapped section number into the table, repeating only the normal lap. With 5
// first-lap and 4 normal sections, 12 gives 5 + 7 % 4 = 8.
int table_section(int s)
{
    int first = track.first_lap_sections, normal = track.normal_lap_sections;
    if (s < 0 || !track.racing_line_table || normal <= 0)
        return -1;
    return s < first ? s : first + (s - first) % normal;
}

// Expects an already folded index. Without a table the section count is 0, so every index yields
// null.
racing_line* section_lines(int table_section)
{
    if (table_section < 0 || table_section >= line_table_sections())
        return nullptr;
    return track.racing_line_table + (size_t)table_section * lines_per_section;
}

racing_line* find_line_by_id(int table_section, int id)
{
    racing_line* lines = section_lines(table_section);
    if (!lines || id == 0)
        return nullptr;
    for (int i = 0; i < lines_per_section; ++i)
        if (lines[i].line_id == id)
            return &lines[i];
    return nullptr;
}

int line_cost(const racing_line* line, int mode)
{
    const int c = line->runs_completed, f = line->runs_failed;
    if (mode == cost_mode_explore) {
        // Counts from a file may be negative; a non-positive tally counts
        // as untried rather than reaching the logarithm.
        int64_t tries = (int64_t)c + 4 * (int64_t)f;
        // Tested before the tally, so a line that mostly fails is priced out: 1 completed and 5
        // failed runs give 100000.
        if ((int64_t)c + f > 5 && (int64_t)f > 4 * (int64_t)c)
            return 100000;
        if (tries <= 0)
            return 0;
        // Cost rises by 1000 per doubling of the tally, favouring little-tried lines: 3 completed
        // and 1 failed make 7, log2 floors to 2, cost 7000.
        return 1000 * ((int)std::floor(std::log2((double)tries)) + 5);
    }
    float w;
    int needed;
    switch (mode) {
    case cost_mode_bold:
        w = (float)f * 8.0f / 7.0f;
        needed = 5;
        break;
    case cost_mode_brave:
        w = (float)f * 4.0f;
        needed = 1;
        break;
    default:
        w = (float)f;
        needed = 5;
        break;
    }
    // As needed is at least 1, this also keeps zero and negative counts out of the division by c
    // below.
    if (c < needed)
        return untried_line_cost;
    float share = w / ((float)c + (float)f);
    share = share > 1.0f ? 1.0f : share;
    share = share > 0.0f ? share : 0.0f; // also catches 0 / 0 from odd files
    // Failure share of five seconds plus the mean section time: in the default mode, 6 completed
    // and 2 failed runs add a quarter of five seconds.
    return saturate(share * (float)five_seconds_tics + (float)line->sum_section_tics / (float)c);
}

int line_pair_estimate(const racing_line* line)
{
    const int64_t c = line->runs_completed, f = line->runs_failed;
    if (c > 0) {
        int64_t failures = c + f != 0 ? five_seconds_tics * f / (c + f) : 0;
        return saturate(failures + line->sum_pair_tics / c);
    }
    // With no completed run, the line's own pair time is raised by a quarter, 400 tics becoming
    // 500, and any failure adds the full five seconds.
    return saturate((int64_t)line->pair_tics * 5 / 4 + (f > 0 ? five_seconds_tics : 0));
}

// Intersects the perpendicular bisectors of p1-p2 and p2-p3 in the xz plane; y is just p1's.
// Points (0,0), (2,0), (2,2) give t = -0.5 and centre (1,1).
vec3 line_circumcentre(const line_point& p1, const line_point& p2, const line_point& p3)
{
    float e = (p3.x - p2.x) / 2.0f, f = (p3.z - p2.z) / 2.0f;
    float mx = (p1.x + p2.x) / 2.0f, mz = (p1.z + p2.z) / 2.0f;
    float g = e * (p2.z - p1.z) + (p1.x - p2.x) * f;
    // Kept for nearly collinear points, where g is about 0: the centre lands far away and the arc
    // is almost straight.
    float t = 1000000.0f;
    if (std::fabs(g) > 1e-6f)
        t = ((p2.x + e) * e + (p2.z + f) * f - (e * mx + f * mz)) / g;
    return {mx + t * (p2.z - p1.z), p1.y, mz + t * (p1.x - p2.x)};
}

bool line_may_follow(const racing_line* a, const racing_line* b)
{
    if (a->point_count < 3 || b->point_count < 2)
        return false;
    const line_point* end = a->points + a->point_count;
    const line_point& first = b->points[0];
    // Only slowing down is limited: an end speed of 60 cannot meet a start of 44, but a faster
    // start passes.
    if (std::fabs(end[-1].speed) > std::fabs(first.speed) + 15.0f)
        return false;
    vec3 c = line_circumcentre(end[-3], end[-2], end[-1]);
    float r = std::sqrt(distance_sq_xz(c, end[-1]));
    // Clamped at 0 because a negative bound would square to a positive one and refuse points near
    // the centre of a tight turn.
    float lo = r - 2.5f > 0.0f ? r - 2.5f : 0.0f, hi = r + 2.5f;
    float d0_sq = distance_sq_xz(c, first);
    // Written as a negated range so that a NaN distance is refused too.
    if (!(d0_sq >= lo * lo && d0_sq <= hi * hi))
        return false;
    float d0 = std::sqrt(d0_sq), d1 = std::sqrt(distance_sq_xz(c, b->points[1]));
    return std::fabs(d1 - d0) <= 2.0f;
}

void racing_line_empty(racing_line* line)
{
    racing_line_reset(line);
}

bool racing_line_store(racing_line* line, const line_point* points, int n, int section_tics, int pair_tics)
{
    if (n < 1 || n > kMaxLinePoints)
        return false;
    // Copied before the reset, so a failed allocation leaves the old line untouched.
    auto* copy = static_cast<line_point*>(checked_malloc((size_t)n * sizeof(line_point)));
    if (!copy)
        return false;
    memcpy(copy, points, (size_t)n * sizeof(line_point));
    int last_picked = line->last_picked_tic;
    racing_line_reset(line);
    line->points = copy;
    line->point_count = n;
    line->section_tics = section_tics;
    line->pair_tics = pair_tics;
    line->last_picked_tic = last_picked;
    // Each store takes a new id, so an id remembered for the slot's former line no longer finds
    // it.
    line->line_id = ++track.line_id_counter;
    return true;
}

int lines_in_use(const racing_line* lines)
{
    int n = 0;
    for (int i = 0; i < lines_per_section; ++i)
        n += lines[i].point_count > 0;
    return n;
}

// Returns the index of the slowest eligible line by estimated pair time, the lowest index on ties,
// or -1 when none is eligible.
int autopilot_line_times(const racing_line* lines)
{
    int64_t time[lines_per_section];
    int good = 0;
    for (int i = 0; i < lines_per_section; ++i) {
        const racing_line& l = lines[i];
        time[i] = line_pair_estimate(&l);
        good += l.runs_completed > 0 && l.runs_completed > l.runs_failed;
        if (l.point_count < 1)
            continue;
        bool alone = true;
        for (int j = 0; j < lines_per_section && alone; ++j) {
            if (j == i || lines[j].point_count < 1)
                continue;
            float dx = lines[j].points[0].x - l.points[0].x, dy = lines[j].points[0].y - l.points[0].y,
                  dz = lines[j].points[0].z - l.points[0].z;
            // Squared distance: another line starting less than 2 ft away means this one is not
            // alone.
            alone = !(dx * dx + dy * dy + dz * dz < 4.0f);
        }
        if (alone)
            time[i] = time[i] * 3 / 4;
    }
    int chosen = -1;
    for (int i = 0; i < lines_per_section; ++i) {
        const racing_line& l = lines[i];
        // Until more than 22 lines have more completed than failed runs, those lines are passed
        // over; equal counts, including untried lines, stay eligible.
        if (l.point_count < 1 || (good <= 22 && l.runs_failed < l.runs_completed))
            continue;
        if (chosen < 0 || time[i] > time[chosen])
            chosen = i;
    }
    return chosen;
}
