// Gate crossing, run records of computer riders, paths offered as new
// racing lines, and the finish check at a lap end.
#include "riders/line_learning.h"
#include "riders/autopilot_path.h"
#include "riders/lap_timing.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/racing_lines.h"
#include "riders/rider.h"
#include "riders/rider_steering.h"

#include "terrain/track.h"

#include "core/dyn_array.h"
#include "core/limits.h"
#include "core/settings.h"
#include "platform/log.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int sample_interval_tics = 32;
constexpr int one_second_tics = 128;

bool has_timing()
{
    return track.timing_gate_count > 0 && track.first_lap_length > 0 && track.normal_lap_length > 0;
}

bool is_computer(const rider* r)
{
    return r->personality_index != 0;
}

bool counted(int entry)
{
    return entry >= 0 && entry < flagged_gate;
}

bool gate_missing(const rider* r, int n)
{
    return rider_get_gate_time(r, n) == -1;
}

line_point* buffer_points(dyn_array* a)
{
    return static_cast<line_point*>(a->data);
}

void empty_buffers(rider* r)
{
    r->lap_buffers[0].count = 0;
    r->lap_buffers[1].count = 0;
}

void clear_picks(rider* r)
{
    for (int& id : r->picked_line_ids)
        id = 0;
}

void sample_path(rider* r)
{
    dBodyID frame = r->bodies[body_frame];
    if (!frame)
        return;
    dyn_array* buffer = &r->lap_buffers[timing_section_index(r->gates_passed) % 2];
    // A buffer past the longest storable line can never be learned from;
    // it stops growing there (one over, so it still reads as too long).
    if (buffer->count > kMaxLinePoints)
        return;
    if (buffer->element_size != (int)sizeof(line_point))
        buffer->element_size = (int)sizeof(line_point);
    const dReal* p = dBodyGetPosition(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    float speed = std::sqrt((float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    if (!(r->front_contact.depth > 0.0f) && !(r->rear_contact.depth > 0.0f))
        speed = -speed;
    line_point point = {(float)p[0], (float)p[1], (float)p[2], speed, body_lean_angle(frame)};
    dyn_array_append(buffer, &point);
}

// Is the rider at the gate of timing position n: within its width of the
// gate's position (horizontally) and not before it along its direction.
bool at_gate(const rider* r, int n)
{
    int entry = timing_position_entry(n);
    int g = entry >= flagged_gate ? entry - flagged_gate : entry;
    dBodyID frame = r->bodies[body_frame];
    if (g < 0 || g >= track.timing_gate_count || !frame)
        return false;
    const timing_gate& gate = track.timing_gates[g];
    const dReal* p = dBodyGetPosition(frame);
    float dx = (float)p[0] - gate.position[0], dz = (float)p[2] - gate.position[2];
    if (dx * dx + dz * dz > gate.width * gate.width)
        return false;
    return dx * gate.direction[0] + dz * gate.direction[2] >= 0.0f;
}

// The three latest counted positions c0 < c1 < c2 = c, walking back over
// the gate sequence; -1 for one that does not exist.
void latest_counted(int c, int out[3])
{
    out[2] = c;
    int p = c - 1;
    for (int k = 1; k >= 0; --k) {
        while (p >= 0 && !counted(timing_position_entry(p)))
            --p;
        out[k] = p;
        if (p >= 0)
            --p;
    }
}

bool times_present(const rider* r, int from, int to)
{
    for (int n = from < 0 ? 0 : from; n <= to; ++n)
        if (gate_missing(r, n))
            return false;
    return true;
}

int time_at(const rider* r, int position)
{
    return position < 0 ? 0 : rider_get_gate_time(r, position);
}

// Distance from p to the line through a and b (to a when they coincide).
float distance_to_line(const float p[3], const line_point& a, const line_point& b)
{
    float ab[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    float ap[3] = {p[0] - a.x, p[1] - a.y, p[2] - a.z};
    float len_sq = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    if (len_sq <= 0.0f)
        return std::sqrt(ap[0] * ap[0] + ap[1] * ap[1] + ap[2] * ap[2]);
    float cx = ap[1] * ab[2] - ap[2] * ab[1], cy = ap[2] * ab[0] - ap[0] * ab[2], cz = ap[0] * ab[1] - ap[1] * ab[0];
    return std::sqrt((cx * cx + cy * cy + cz * cz) / len_sq);
}

// Did the computer rider leave its line: more than 4 ft off the stretch of
// path it is on, or clearly faster than both its ends allow.
bool off_the_line(const rider* r)
{
    const int n = r->autopilot_path.count;
    dBodyID frame = r->bodies[body_frame];
    if (n == 0 || !frame)
        return true;
    const auto* path = static_cast<const line_point*>(r->autopilot_path.data);
    int k = (int)autopilot_path_progress(r);
    auto clamp_index = [n](int i) { return i < 0 ? 0 : (i >= n ? n - 1 : i); };
    const line_point& a = path[clamp_index(k - 1)];
    const line_point& b = path[clamp_index(k)];
    const dReal* p = dBodyGetPosition(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    float pos[3] = {(float)p[0], (float)p[1], (float)p[2]};
    float speed = std::sqrt((float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    if (distance_to_line(pos, a, b) > 4.0f)
        return true;
    float fast = speed * 15.0f / 16.0f;
    return fast > std::fabs(a.speed) && fast > std::fabs(b.speed);
}

// A computer rider's run, recorded at counted gate c.
void record_run(rider* r, int c)
{
    const int sec = timing_section_index(c);
    if (sec <= 0 || line_table_sections() == 0) {
        empty_buffers(r);
        return;
    }
    int cs[3];
    latest_counted(c, cs);
    bool skipped = false;
    for (int n = cs[0] + 1; n <= cs[1]; ++n)
        skipped = skipped || (n >= 0 && gate_missing(r, n));
    if (off_the_line(r) || skipped) {
        autopilot_count_failure(r, c);
        clear_picks(r);
        return;
    }
    if (!times_present(r, cs[0], cs[2]))
        return;
    int t0 = time_at(r, cs[0]), t1 = time_at(r, cs[1]), t2 = time_at(r, cs[2]);
    int id = r->picked_line_ids[(sec - 1) % 4];
    racing_line* line = find_line_by_id(table_section(sec - 1), id);
    if (!line)
        return;
    int section = t1 - t0, pair = t2 - t0;
    ++line->runs_completed;
    line->best_section_tics = section < line->best_section_tics ? section : line->best_section_tics;
    line->best_pair_tics = pair < line->best_pair_tics ? pair : line->best_pair_tics;
    int64_t sum_section = (int64_t)line->sum_section_tics + section, sum_pair = (int64_t)line->sum_pair_tics + pair;
    line->sum_section_tics = sum_section > INT32_MAX ? INT32_MAX : (int)sum_section;
    line->sum_pair_tics = sum_pair > INT32_MAX ? INT32_MAX : (int)sum_pair;
    empty_buffers(r);
}

bool same_path(const racing_line& line, const line_point* points, int n)
{
    if (line.point_count != n)
        return false;
    for (int k = 0; k < n; ++k) {
        const line_point &a = line.points[k], &b = points[k];
        float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        if (std::fabs(a.speed - b.speed) > 1.0f / 16.0f || dx * dx + dy * dy + dz * dz > 1.0f / 256.0f)
            return false;
    }
    return true;
}

double seconds(double tics)
{
    return tics * seconds_per_tic;
}

// The section before counted gate c, as the rider that reached c rode it,
// offered to the line table; a section is offered one gate late, when the
// time of the following one is known, and competes by the two together.
void offer_path(rider* r, int c)
{
    const int sec = timing_section_index(c);
    const bool debug = settings.debug_level != 0;
    do {
        if (sec <= 0 || line_table_sections() == 0)
            break;
        int cs[3];
        latest_counted(c, cs);
        if (!times_present(r, cs[0], cs[2]))
            break;
        int t0 = time_at(r, cs[0]), t1 = time_at(r, cs[1]), t2 = time_at(r, cs[2]);
        int d1 = t1 - t0, d2 = t2 - t0;
        const int s = sec - 1, ts = table_section(s);
        dyn_array* buffer = &r->lap_buffers[s % 2];
        const int n = buffer->count;
        const line_point* points = buffer_points(buffer);
        racing_line* lines = section_lines(ts);
        if (!lines)
            break;
        if (n == 0 || n > kMaxLinePoints || (r->failed_sections & (1 << (s % 2)))) {
            if (debug)
                log_printf("auto pilot: %d canceled\n", ts);
            break;
        }
        bool duplicate = false;
        for (int i = 0; i < lines_per_section && !duplicate; ++i)
            duplicate = same_path(lines[i], points, n);
        if (duplicate) {
            if (debug)
                log_printf("auto pilot: %d rejected (duplicate)\n", ts);
            break;
        }
        int slot = 0;
        while (slot < lines_per_section && lines[slot].point_count > 0)
            ++slot;
        if (slot == lines_per_section)
            slot = autopilot_line_times(lines);
        if (slot < 0) // only when a file stored counts below 0
            break;
        racing_line& l = lines[slot];
        if ((int64_t)d2 * 5 / 4 > line_pair_estimate(&l)) {
            if (debug)
                log_printf("auto pilot: %d rejected (too slow)\n", ts);
            break;
        }
        if (debug) {
            int c_runs = l.runs_completed;
            log_printf("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n", ts,
                       seconds(l.section_tics), seconds(l.pair_tics), l.runs_completed, l.runs_failed,
                       c_runs > 0 ? seconds((double)l.sum_section_tics / c_runs) : 0.0,
                       c_runs > 0 ? seconds((double)l.sum_pair_tics / c_runs) : 0.0, seconds(d1), seconds(d2));
        }
        racing_line_store(&l, points, n, d1, d2);
    } while (false);
    // The section now beginning starts its buffer afresh.
    int begins = timing_section_index(c + 1) % 2;
    r->lap_buffers[begins].count = 0;
    r->failed_sections &= ~(1 << begins);
}

// At a lap end: has the rider finished? Then a computer rider rolls out to
// a quarter of its speed along the rest of its path.
void check_finish(rider* r)
{
    const int64_t laps = race_laps;
    int64_t last = lap_end_index(laps);
    const rider* leader = running_leader();
    int64_t own = laps_at_position(r->gates_passed);
    if (!((leader && leader->gates_passed > last) || own >= laps))
        return;
    r->finished = 1;
    if (!is_computer(r))
        return;
    const int n = r->autopilot_path.count;
    int k0 = (int)autopilot_path_progress(r);
    k0 = k0 < 0 ? 0 : k0;
    auto* path = static_cast<line_point*>(r->autopilot_path.data);
    for (int k = k0; k < n; ++k)
        path[k].speed *= 0.25f + 0.75f * (float)(n - k) / (float)(n - k0);
}

void cross_gate(rider* r, int n, int j)
{
    if (r->down != 0)
        r->failed_sections |= 1 << (timing_section_index(r->gates_passed) % 2);
    r->gates_passed = n;
    rider_set_gate_time(r, n, current_tic);
    if (counted(timing_position_entry(n))) {
        if (is_computer(r))
            record_run(r, n);
        else if (j == 0)
            offer_path(r, n);
        else
            empty_buffers(r);
    }
    r->gates_passed = n + 1;
    // Passing the gate that completes a lap is where a rider can finish.
    if (timing_position_ends_lap(n) && !r->finished)
        check_finish(r);
    refresh_running_order();
    r->down = 0;
}

} // namespace

int timing_section_index(int position)
{
    if (position <= 0 || !has_timing())
        return 0;
    const int first = track.first_lap_length, normal = track.normal_lap_length;
    const int* list = track.lap_gate_list;
    if (position <= first) {
        int n = 0;
        for (int i = 0; i < position; ++i)
            n += counted(list[i]);
        return n;
    }
    int laps = (position - first) / normal, rest = (position - first) % normal;
    int n = track.first_lap_sections + laps * track.normal_lap_sections;
    for (int i = 0; i < rest; ++i)
        n += counted(list[first + i]);
    return n;
}

int timing_position_entry(int position)
{
    if (position < 0 || !has_timing())
        return -1;
    return track.lap_gate_list[lap_list_index(position)];
}

bool timing_position_ends_lap(int position)
{
    if (!has_timing())
        return false;
    int64_t k = (int64_t)position + 1 - track.first_lap_length;
    return k >= 0 && k % track.normal_lap_length == 0;
}

void autopilot_count_failure(rider* r, int position)
{
    int s = timing_section_index(position);
    int id = r->picked_line_ids[s % 4];
    r->picked_line_ids[s % 4] = 0;
    if (id == 0)
        return;
    if (racing_line* line = find_line_by_id(table_section(s), id))
        ++line->runs_failed;
}

void autopilot_learn(rider* r)
{
    if (track.timing_gate_count == 0 || !has_timing() || r->finished)
        return;
    if (current_tic % sample_interval_tics == 0 && r->personality_index == 0)
        sample_path(r);

    if (r->down == 1) {
        r->down = 2;
        if (is_computer(r)) {
            autopilot_count_failure(r, r->gates_passed);
            int before = rider_get_gate_time(r, r->gates_passed - 1);
            if (before >= 0 && current_tic - before < one_second_tics)
                autopilot_count_failure(r, r->gates_passed - 1);
            clear_picks(r);
        }
    }

    // The next gate, up to two ahead (skipping), or back up to three when a
    // gate since then was skipped; never past an unstamped lap end.
    static const int steps[] = {-3, -2, 0, 1, 2};
    bool missing = false;
    for (int j : steps) {
        int n = r->gates_passed + j;
        if (n < 0)
            continue;
        if (gate_missing(r, n))
            missing = true;
        if (at_gate(r, n)) {
            if (j >= 0 || missing) {
                cross_gate(r, n, j);
                return;
            }
            missing = false;
            continue;
        }
        if (timing_position_ends_lap(n) && gate_missing(r, n))
            return;
    }
}
