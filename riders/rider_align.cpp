// Auto-align's target point (rider_dab.h): a point a little ahead on the
// fastest racing line of the rider's section, an auto pilot rider's own
// path point, or else the next timing gate.
#include "riders/lap_timing.h"
#include "riders/rider.h"
#include "riders/rider_body_local.h"
#include "riders/rider_dab.h"

#include "terrain/track.h"

using namespace ride;

namespace {

// How far ahead along the line the bike is turned, in points (a second).
constexpr int align_lookahead = 4;

// The lap gate list entry of timing position n: the first lap once, then
// the normal lap over and over. -1 when the lists give none.
int fold_position(int n)
{
    int i = lap_list_index(n);
    return i < lap_gate_list_room ? i : -1;
}

// The section a rider at timing position n rides in: the counted gates
// among positions 0 .. n - 1.
int section_of_position(int n)
{
    int count = 0;
    for (int p = 0; p < n; ++p) {
        int i = fold_position(p);
        if (i >= 0 && track.lap_gate_list[i] < flagged_gate)
            ++count;
    }
    return count;
}

// The racing-line table's section of an unfolded section; -1 without one.
int table_section(int s)
{
    int E = track.first_lap_sections, k = track.normal_lap_sections;
    if (!track.racing_line_table || s < 0)
        return -1;
    if (s < E)
        return s;
    if (k <= 0)
        return -1;
    return E + (s - E) % k;
}

const racing_line* best_line(int section)
{
    int ts = table_section(section);
    if (ts < 0)
        return nullptr;
    const racing_line* lines = track.racing_line_table + (long)ts * lines_per_section;
    const racing_line* best = nullptr;
    for (int i = 0; i < lines_per_section; ++i)
        if (lines[i].point_count > 0 && (!best || lines[i].section_tics < best->section_tics))
            best = &lines[i];
    return best;
}

vec3 point_of(const line_point& p)
{
    return {p.x, p.y, p.z};
}

int line_target(const rider* r, vec3 frame, vec3* out)
{
    int section = section_of_position(r->gates_passed);
    for (int tries = 0; tries < 2; ++tries, ++section) {
        const racing_line* line = best_line(section);
        if (!line || line->point_count < 2)
            return 0;
        int n = line->point_count;
        int nearest = 0;
        float best = length_sq(point_of(line->points[0]) - frame);
        for (int i = 1; i < n; ++i) {
            float d = length_sq(point_of(line->points[i]) - frame);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        if (nearest == n - 1)
            continue;
        if (nearest + align_lookahead < n) {
            *out = point_of(line->points[nearest + align_lookahead]);
            return 1;
        }
        int left = n - 1 - nearest;
        const racing_line* next = best_line(section + 1);
        if (!next || next->point_count < 2)
            return 0;
        int i = align_lookahead - left;
        if (i > next->point_count - 1)
            i = next->point_count - 1;
        *out = point_of(next->points[i]);
        return 1;
    }
    return 0;
}

int next_gate(const rider* r, vec3* out)
{
    int i = fold_position(r->gates_passed);
    if (i < 0)
        return 0;
    int gate = track.lap_gate_list[i];
    if (gate >= flagged_gate)
        gate -= flagged_gate;
    if (gate < 0 || gate >= track.timing_gate_count)
        return 0;
    const float* p = track.timing_gates[gate].position;
    *out = {p[0], p[1], p[2]};
    return 1;
}

}  // namespace

int auto_align_target(const rider* r, vec3* target)
{
    if (r->slot >= 0 && r->slot < rider_slot_count && slot_status[r->slot] == slot_autopilot) {
        const dyn_array& path = r->autopilot_path;
        if (r->path_index >= 0 && r->path_index < path.count && path.data) {
            *target = point_of(static_cast<const line_point*>(path.data)[r->path_index]);
            return 1;
        }
        return next_gate(r, target);
    }
    if (line_target(r, body_position(r->bodies[body_frame]), target))
        return 1;
    return next_gate(r, target);
}
