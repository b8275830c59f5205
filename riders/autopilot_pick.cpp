// Line choice and splicing: which racing line of a section a computer rider
// takes next (window score, chain lift, match with its path, recency, and
// the far mode while it leads comfortably), and how the line joins the
// path (a cubic blend from the look-ahead point into the line's start).
#include "riders/autopilot_local.h"
#include "riders/lap_timing.h"
#include "riders/line_pick.h"
#include "riders/race_state.h"

#include "core/settings.h"
#include "platform/log.h"

#include <cstring>

using namespace autopilot;

namespace {

// Tics by which this rider leads the second in the running order at the
// second's last gate; 0 unless this rider leads.
int lead_tics(const rider* r)
{
    if (running_count < 2 || running_order[0].slot != r->slot)
        return 0;
    const rider* second = rider_slot_record(running_order[1].slot);
    if (!second || !rider_slots[running_order[1].slot])
        return 0;
    int g = rider_get_timing_position(second) - 1;
    if (g < 0)
        return 0;
    int a = rider_get_gate_time(r, g), b = rider_get_gate_time(second, g);
    return a > 0 && b > a && b > 0 ? b - a : 0;
}

} // namespace

racing_line* autopilot_pick_line(rider* r, int s)
{
    racing_line* lines = section_lines(s);
    if (r->finished || !lines || lines_in_use(lines) == 0)
        return nullptr;
    const autopilot_personality_row& p = autopilot_personality[r->personality_index];
    const int lead = lead_tics(r);
    line_pick_input in;
    in.section = s;
    in.mode = seconds_between(lead, 0) > p.lead_threshold ? p.far_mode : p.near_mode;
    in.current_tic = current_tic;
    in.path = path_points(r);
    in.path_count = r->autopilot_path.count;
    in.frame_position = body_position(r->bodies[body_frame]);
    line_pick_weights w;
    line_pick_weigh(&in, &w);
    if (settings.debug_level != 0)
        log_printf("auto pilot: picking %d score = %f match = %f last_picked = %f\n", w.winner,
                   (double)w.score[w.winner], (double)w.match[w.winner],
                   (double)seconds_between(current_tic, lines[w.winner].last_picked_tic));
    // Picks are stamped in tics, like every other tic field of the table.
    line_pick_mark(s, w.winner, current_tic);
    return &lines[w.winner];
}

void autopilot_splice_line(rider* r, const racing_line* line)
{
    dyn_array& path = r->autopilot_path;
    if (path.element_size != (int)sizeof(line_point))
        dyn_array_init(&path, sizeof(line_point));
    const bool first_section = r->next_section == 0;

    // Keep at most 30 points behind the look-ahead target.
    if (r->path_index > 30) {
        int drop = r->path_index - 30;
        std::memmove(path.data, path_points(r) + drop, (size_t)(path.count - drop) * sizeof(line_point));
        path.count -= drop;
        r->path_index = 30;
    }
    if (path.count == 0)
        for (int k = 0; k < 5; ++k)
            dyn_array_append(&path, &line->points[0]);
    if (path.count == 0)
        return;
    const int n = path.count;
    const int i = r->path_index > n - 5 ? r->path_index : n - 5;
    for (int k = 0; k < line->point_count; ++k)
        if (!dyn_array_append(&path, &line->points[k]))
            break;
    line_point* pts = path_points(r);
    const int count = path.count;

    if (count > n && i < n && pts[i].speed >= 0.0f && pts[n].speed >= 0.0f) {
        // Hermite blend from point i (the frame at the path's start) into
        // the line's first point, tangents from the neighbouring points.
        const float steps = (float)(n - i);
        vec3 s = point_position(pts[i]);
        vec3 t0;
        if (i == 0) {
            s = body_position(r->bodies[body_frame]);
            vec3 forward = -body_axis(r->bodies[body_frame], 2);
            t0 = forward * (7.5f * steps);
        } else {
            t0 = (point_position(pts[i]) - point_position(pts[i - 1])) * steps;
        }
        vec3 e = point_position(pts[n]);
        vec3 t1 = n + 1 < count ? (point_position(pts[n + 1]) - e) * steps : vec3{0, 0, 0};
        vec3 c2 = 3.0f * (e - s) - 2.0f * t0 - t1;
        vec3 c3 = 2.0f * (s - e) + t0 + t1;
        const float lean0 = pts[i].lean, speed0 = pts[i].speed;
        for (int j = i + 1; j < n; ++j) {
            float t = (float)(j - i) / steps;
            vec3 q = s + t0 * t + c2 * (t * t) + c3 * (t * t * t);
            pts[j].x = q.x;
            pts[j].y = q.y;
            pts[j].z = q.z;
            pts[j].lean = lean0 + (pts[n].lean - lean0) * t;
            float blended = speed0 + (pts[n].speed - speed0) * t;
            pts[j].speed = pts[j].speed < blended ? pts[j].speed : blended;
        }
    }

    if (first_section) {
        // Off the gate: look ahead past the gate area, and give the start
        // 30 s before a lack of progress counts as stuck.
        int k = 1;
        vec3 p0 = point_position(pts[0]);
        while (k < count && length(point_position(pts[k]) - p0) <= 10.0f)
            ++k;
        r->path_index = k;
        r->progress_tic = 3840;
    }
}
