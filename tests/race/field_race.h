// A full field of computer riders racing a default track through the real
// track loading and race tic, measured the way a player judges a race:
// falls per rider per lap, the second lap against the time of the lines
// each rider picked for it, the longest stretch any rider spent stuck
// (no progress along its path), and how many finished. The
// caller prepares the search directories, the catalogue and the physics
// world (the race fixture, or the benchmark's own set-up).
#pragma once
#include "race/race_tic.h"
#include "race/session.h"
#include "race/track_load.h"

#include "riders/lap_timing.h"
#include "riders/race_state.h"
#include "riders/racing_lines.h"
#include "riders/rider.h"
#include "riders/rider_steering.h"
#include "terrain/track.h"
#include "terrain/track_catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace field_race {

struct field_result {
    int riders = 0;
    int finished = 0;
    double crashes_per_rider_lap = 0; // falls before each rider's finish
    double lap2_ratio = 0;      // mean over riders of lap 2 (lap 1 in a one-lap race) / its picked lines' time
    double worst_lap2_ratio = 0;
    // Stuck: no progress along the path (no path point reached) since 5 s
    // after the drop, for an unfinished rider; the longest stretch of any
    // rider, and the mean of each rider's longest.
    double longest_stuck_s = 0;
    double mean_longest_stuck_s = 0;
    double longest_recovery_s = 0; // the longest stretch of recovery driving (reaching points or not)
    int jumps = 0;              // flights of a quarter second or more
    double mean_takeoff_roll = 0; // |roll rate| as the wheels left the ground, rad/s
    double rolling_takeoffs = 0;  // share of jumps left rolling faster than 0.3 rad/s
    int falls_after_finish = 0; // falls in the roll-out past a rider's finish (not in the figure)
    int stuck_rider = -1;       // whose stretch it was
    float stuck_x = 0, stuck_z = 0; // where it began
};

inline const char* skill_name(int skill)
{
    return skill == 0 ? "novice" : skill == 1 ? "amateur" : "expert";
}

inline void trace_rider(int k, const rider* r, double stuck_s)
{
    const dReal* p = dBodyGetPosition(r->bodies[body_frame]);
    const dReal* v = dBodyGetLinearVel(r->bodies[body_frame]);
    const dReal* w = dBodyGetAngularVel(r->bodies[body_rear_wheel]);
    const line_point* path = static_cast<const line_point*>(r->autopilot_path.data);
    const int pi = r->path_index < r->autopilot_path.count ? r->path_index : r->autopilot_path.count - 1;
    const float tx = pi >= 0 ? path[pi].x : 0, tz = pi >= 0 ? path[pi].z : 0;
    dVector3 local = {0, 0, 0, 0};
    if (pi >= 0)
        dBodyGetPosRelPoint(r->bodies[body_frame], tx, path[pi].y, tz, local);
    dVector3 spin;
    const dReal* wf = dBodyGetAngularVel(r->bodies[body_frame]);
    dBodyVectorFromWorld(r->bodies[body_frame], wf[0], wf[1], wf[2], spin);
    const dReal* rot = dBodyGetRotation(r->bodies[body_frame]);
    printf("local target (%.1f %.1f) yaw rate %.2f roll rate %.2f lean %.2f up %.2f immunity %.0f contact %.2f s ago\n",
           local[0], local[2], spin[1], spin[2], body_lean_angle(r->bodies[body_frame]), rot[5], r->crash_immunity,
           r->rider_contact_tic >= 0 ? (current_tic - r->rider_contact_tic) / 128.0 : -1.0);
    printf("stuck rider %d %.0f s at (%.1f %.1f %.1f) v (%.2f %.2f %.2f) target %d/%d (%.0f %.0f) state %d since %.1f s"
           " thr %.2f clutch %.2f brk %.2f/%.2f steer %.2f dab %.2f gear %d crank %.0f rear spin %.1f crash %d down %d"
           " front depth %.2f rear depth %.2f\n",
           k, stuck_s, p[0], p[1], p[2], v[0], v[1], v[2], r->path_index, r->autopilot_path.count, tx, tz,
           r->stuck_state, (current_tic - r->progress_tic) / 128.0, r->throttle, r->clutch, r->front_brake,
           r->rear_brake, r->steer, r->sit_dab, r->gear, r->crank_speed, std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]),
           r->crash_timer, r->down, r->front_contact.depth, r->rear_contact.depth);
}

inline void trace_crash(int k, const rider* r)
{
    const dReal* p = dBodyGetPosition(r->bodies[body_frame]);
    const dReal* v = dBodyGetLinearVel(r->bodies[body_frame]);
    float nearest = 1e9f;
    for (int j = 0; j < rider_slot_count; ++j) {
        const rider* o = rider_slots[j];
        if (!o || o == r)
            continue;
        const dReal* q = dBodyGetPosition(o->bodies[body_frame]);
        nearest = std::fmin(nearest, (float)std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[2] - q[2]) * (p[2] - q[2])));
    }
    // The nearest rider's place and velocity in this rider's course: along
    // (ahead positive) and across (right positive), and whether it was down
    // (crash timer), recovering (stuck state) or crawling (its speed).
    float along = 0, across = 0, dvx = 0, dvz = 0;
    int nearest_k = -1;
    for (int j = 0; j < rider_slot_count; ++j) {
        const rider* o = rider_slots[j];
        if (!o || o == r)
            continue;
        const dReal* q = dBodyGetPosition(o->bodies[body_frame]);
        if ((float)std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[2] - q[2]) * (p[2] - q[2])) > nearest)
            continue;
        const dReal* w = dBodyGetLinearVel(o->bodies[body_frame]);
        const double m = std::sqrt(v[0] * v[0] + v[2] * v[2]) + 1e-9;
        const double ux = v[0] / m, uz = v[2] / m;
        along = (float)((q[0] - p[0]) * ux + (q[2] - p[2]) * uz);
        across = (float)(-(q[0] - p[0]) * uz + (q[2] - p[2]) * ux);
        dvx = (float)((w[0] - v[0]) * ux + (w[2] - v[2]) * uz);
        dvz = (float)(-(w[0] - v[0]) * uz + (w[2] - v[2]) * ux);
        nearest_k = j;
    }
    printf("  nearest %d along %.1f across %.1f rel v along %.1f across %.1f", nearest_k, along, across, dvx, dvz);
    if (nearest_k >= 0) {
        const rider* o = rider_slots[nearest_k];
        const dReal* w = dBodyGetLinearVel(o->bodies[body_frame]);
        const double contact = o->rider_contact_tic >= 0 ? (current_tic - o->rider_contact_tic) / 128.0 : -1.0;
        printf(" other: crash %d stuck %d speed %.1f contact %.2f s ago", o->crash_timer, o->stuck_state,
               std::sqrt(w[0] * w[0] + w[2] * w[2]), contact);
    }
    printf("\n");
    printf("crash rider %d at %.1f s lap %d at (%.0f %.0f) speed %.1f, %.2f s after landing (%.2f s flight), nearest rider %.1f ft, "
           "last rider contact %.2f s ago, stuck %d\n",
           k, (current_tic - gate_drop_tic) / 128.0, rider_get_laps_completed(r) + 1, p[0], p[2],
           std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), (current_tic - r->landing_tic) / 128.0,
           (r->landing_tic - r->takeoff_tic) / 128.0, nearest,
           r->rider_contact_tic >= 0 ? (current_tic - r->rider_contact_tic) / 128.0 : -1.0, r->stuck_state);
}

// A rider inside the watched box (x0, z0, x1, z1 in box[0..3], world
// feet): where it is, how fast, its recovery state, controls, lean, target
// and last contact with another rider.
inline void watch_rider(int k, const rider* r, double since_drop, const float* box)
{
    const dReal* p = dBodyGetPosition(r->bodies[body_frame]);
    const dReal* v = dBodyGetLinearVel(r->bodies[body_frame]);
    if (p[0] < box[0] || p[0] > box[2] || p[2] < box[1] || p[2] > box[3])
        return;
    const line_point* path = static_cast<const line_point*>(r->autopilot_path.data);
    const int pi = r->path_index < r->autopilot_path.count ? r->path_index : r->autopilot_path.count - 1;
    printf("watch %.2f r%d lap %d (%.1f %.1f) v %.1f (%.1f %.1f) st %d crash %d thr %.2f brk %.2f steer %.2f lean %.2f"
           " tgt (%.0f %.0f) tgt_v %.0f contact %.2f\n",
           since_drop, k, rider_get_laps_completed(r) + 1, p[0], p[2], std::sqrt(v[0] * v[0] + v[2] * v[2]), v[0], v[2],
           r->stuck_state, r->crash_timer, r->throttle, r->front_brake, r->steer, body_lean_angle(r->bodies[body_frame]),
           pi >= 0 ? path[pi].x : 0, pi >= 0 ? path[pi].z : 0, pi >= 0 ? path[pi].speed : 0,
           r->rider_contact_tic >= 0 ? (current_tic - r->rider_contact_tic) / 128.0 : -1.0);
}

// Races n computer riders of one skill (0 novice .. 2 expert) for the laps
// on the track folder. The race runs until every rider has finished or
// three times the lines' laps (and a minute) have passed since the drop.
// False when the track does not load.
inline bool race_field(const char* folder, int n, int laps, int skill, field_result* out)
{
    *out = field_result{};
    track_state.selected_track = find_track_folder(folder);
    if (track_state.selected_track < 0)
        return false;
    std::vector<int> lineup(kLineupSlots + 1, 0);
    for (int k = 0; k < n; ++k)
        lineup[k] = 2;
    track_state.force_reload = 1;
    load_track(lineup.data(), 0, 0, 0, laps, skill);
    if (!track_state.loaded || line_table_sections() == 0)
        return false;

    // The lines' own lap: each normal section's first line.
    double line_lap = 0;
    for (int s = track.first_lap_sections; s < line_table_sections(); ++s)
        line_lap += section_lines(s)[0].section_tics / 128.0;
    const int limit = gate_drop_tic + (int)((3.0 * line_lap * laps + 60.0) * 128.0);

    // Per rider: the sections picked so far and the tics of lap 2's picks,
    // the stuck stretch in progress and the longest.
    // The timed lap is the second (the first when the race has one): its
    // unfolded sections.
    const int first_normal = track.first_lap_sections, per_lap = track.normal_lap_sections;
    const int timed_from = laps >= 2 ? first_normal : 0;
    const int timed_to = laps >= 2 ? first_normal + per_lap : first_normal;
    std::vector<int> seen_section(rider_slot_count, 0), lap2_tics(rider_slot_count, 0);
    std::vector<int> stuck_since(rider_slot_count, -1), longest(rider_slot_count, 0);
    std::vector<int> recovery_since(rider_slot_count, -1);
    std::vector<float> since_x(rider_slot_count), since_z(rider_slot_count);
    // Flights: when the wheels left the ground and the roll rate then.
    std::vector<int> left_tic(rider_slot_count, -1);
    std::vector<float> left_roll(rider_slot_count, 0.0f);
    double roll_sum = 0;
    int rolling = 0;
    std::vector<int> crashes_seen(rider_slot_count, 0), crashes_at_finish(rider_slot_count, -1);
    // TQ_FIELD_SECTIONS=1 prints, per section of the timed lap, the mean
    // seconds a rider took over its picked line's time there, and where
    // the section ends: where the field loses its time.
    const bool by_section = getenv("TQ_FIELD_SECTIONS") != nullptr;
    std::vector<int> entered_tic(rider_slot_count, gate_drop_tic);
    std::vector<double> section_loss(per_lap, 0.0);
    std::vector<int> section_riders(per_lap, 0);
    std::vector<float> section_x(per_lap, 0.0f), section_z(per_lap, 0.0f);
    auto done = [&] {
        for (int k = 0; k < rider_slot_count; ++k)
            if (rider_slots[k] && rider_get_laps_completed(rider_slots[k]) < laps)
                return false;
        return true;
    };
    // TQ_FIELD_TRACE=1 prints every second what a rider stuck for more than
    // 10 s is doing (a bench run with TQ_FIELD_RIDERS=10 TQ_FIELD_LAPS=1 is quick).
    const bool trace = getenv("TQ_FIELD_TRACE") != nullptr;
    // TQ_FIELD_WATCH="x0,z0,x1,z1,t0,t1" prints every eighth of a second
    // from t0 to t1 s after the drop each rider inside the box (world feet)
    // and what its auto pilot is doing: how a heap starts.
    float watch[6] = {0, 0, 0, 0, 0, -1};
    if (const char* w = getenv("TQ_FIELD_WATCH"))
        sscanf(w, "%f,%f,%f,%f,%f,%f", &watch[0], &watch[1], &watch[2], &watch[3], &watch[4], &watch[5]);
    while (current_tic < limit && !(current_tic > gate_drop_tic && done())) {
        simulate_tick();
        if (current_tic < gate_drop_tic)
            continue;
        const double since_drop = (current_tic - gate_drop_tic) / 128.0;
        if (since_drop >= watch[4] && since_drop <= watch[5] && current_tic % 16 == 0)
            for (int k = 0; k < rider_slot_count; ++k)
                if (rider_slots[k])
                    watch_rider(k, rider_slots[k], since_drop, watch);
        for (int k = 0; k < rider_slot_count; ++k) {
            const rider* r = rider_slots[k];
            if (!r)
                continue;
            for (; seen_section[k] < r->next_section; ++seen_section[k]) {
                const int s = seen_section[k];
                const int entered = entered_tic[k];
                entered_tic[k] = current_tic;
                if (s < timed_from || s >= timed_to)
                    continue;
                const racing_line* picked = find_line_by_id(table_section(s), r->picked_line_ids[s % 4]);
                // Traffic may have cleared the pick already: the section's
                // first line stands in.
                const int line_tics = picked ? picked->section_tics : section_lines(table_section(s))[0].section_tics;
                lap2_tics[k] += line_tics;
                if (by_section) {
                    const int i = s - timed_from;
                    section_loss[i] += (current_tic - entered - line_tics) / 128.0;
                    if (section_riders[i]++ == 0) {
                        const dReal* q = dBodyGetPosition(r->bodies[body_frame]);
                        section_x[i] = (float)q[0];
                        section_z[i] = (float)q[2];
                    }
                }
            }
            if (trace && r->crash_count != crashes_seen[k]) {
                crashes_seen[k] = r->crash_count;
                trace_crash(k, r);
            }
            const bool grounded = r->front_contact.depth > 0.0f || r->rear_contact.depth > 0.0f;
            if (!grounded && left_tic[k] < 0 && r->crash_timer == 0) {
                left_tic[k] = current_tic;
                dBodyID frame = r->bodies[body_frame];
                const dReal* w = dBodyGetAngularVel(frame);
                dVector3 spin;
                dBodyVectorFromWorld(frame, w[0], w[1], w[2], spin);
                left_roll[k] = (float)std::fabs(spin[2]);
            } else if (grounded && left_tic[k] >= 0) {
                if (current_tic - left_tic[k] >= 32) {
                    ++out->jumps;
                    roll_sum += left_roll[k];
                    rolling += left_roll[k] > 0.3f;
                }
                left_tic[k] = -1;
            }
            const bool unfinished = rider_get_laps_completed(r) < laps;
            if (!unfinished && crashes_at_finish[k] < 0)
                crashes_at_finish[k] = r->crash_count;
            if (r->stuck_state > 0 && unfinished) {
                if (recovery_since[k] < 0)
                    recovery_since[k] = current_tic;
                out->longest_recovery_s = std::max(out->longest_recovery_s, (current_tic - recovery_since[k]) / 128.0);
            } else {
                recovery_since[k] = -1;
            }
            const int counted_from = std::max(r->progress_tic, gate_drop_tic + 5 * 128);
            const bool stuck = unfinished && current_tic - counted_from > 128;
            if (stuck && stuck_since[k] < 0) {
                stuck_since[k] = counted_from;
                const dReal* p = dBodyGetPosition(r->bodies[body_frame]);
                since_x[k] = (float)p[0];
                since_z[k] = (float)p[2];
            }
            if (!stuck)
                stuck_since[k] = -1;
            if (trace && stuck_since[k] >= 0 && current_tic - stuck_since[k] > 10 * 128 && current_tic % 128 == 0)
                trace_rider(k, r, (current_tic - stuck_since[k]) / 128.0);
            if (stuck_since[k] >= 0 && current_tic - stuck_since[k] > longest[k]) {
                longest[k] = current_tic - stuck_since[k];
                if (longest[k] / 128.0 > out->longest_stuck_s) {
                    out->longest_stuck_s = longest[k] / 128.0;
                    out->stuck_rider = k;
                    out->stuck_x = since_x[k];
                    out->stuck_z = since_z[k];
                }
            }
        }
    }

    if (by_section)
        for (int i = 0; i < per_lap; ++i)
            printf("section %d (ends at %.0f %.0f): %d riders, %.2f s over the lines each\n", i, (double)section_x[i],
                   (double)section_z[i], section_riders[i], section_riders[i] ? section_loss[i] / section_riders[i] : 0.0);
    // Who did not finish, and what each was doing at the end.
    if (trace)
        for (int k = 0; k < rider_slot_count; ++k)
            if (rider_slots[k] && rider_get_laps_completed(rider_slots[k]) < laps) {
                printf("unfinished: ");
                trace_rider(k, rider_slots[k], (current_tic - std::max(rider_slots[k]->progress_tic, gate_drop_tic)) / 128.0);
            }
    int crashes = 0, timed = 0;
    double ratio_sum = 0, stuck_sum = 0;
    for (int k = 0; k < rider_slot_count; ++k) {
        const rider* r = rider_slots[k];
        if (!r)
            continue;
        ++out->riders;
        // A fall in the roll-out past the finish is in no lap of the race:
        // finished riders stop where their paths end and the later ones
        // roll into them. Those are counted apart.
        const int raced = crashes_at_finish[k] >= 0 ? crashes_at_finish[k] : r->crash_count;
        crashes += raced;
        out->falls_after_finish += r->crash_count - raced;
        stuck_sum += longest[k] / 128.0;
        if (rider_get_laps_completed(r) >= laps)
            ++out->finished;
        const float lap2 = rider_get_lap_time(r, laps >= 2 ? 2 : 1); // laps count from 1
        if (lap2 > 0 && lap2_tics[k] > 0) {
            const double ratio = lap2 / (lap2_tics[k] / 128.0);
            ratio_sum += ratio;
            out->worst_lap2_ratio = std::max(out->worst_lap2_ratio, ratio);
            ++timed;
        } else {
            out->worst_lap2_ratio = 99;
        }
    }
    if (out->riders > 0) {
        out->crashes_per_rider_lap = (double)crashes / (out->riders * laps);
        out->mean_longest_stuck_s = stuck_sum / out->riders;
    }
    out->lap2_ratio = timed ? ratio_sum / timed : 99;
    if (out->jumps > 0) {
        out->mean_takeoff_roll = roll_sum / out->jumps;
        out->rolling_takeoffs = (double)rolling / out->jumps;
    }
    return true;
}

inline void print_result(const char* folder, int skill, const field_result& f)
{
    printf("%-18s %-8s riders %3d finished %3d  crashes/rider/lap %.3f (and %d falls after the finish)  lap2/lines %.3f (worst %.3f)  "
           "stuck longest %.1f s (mean %.1f; rider %d from %.0f, %.0f), recovering %.1f s  jumps %d, take-off roll %.2f rad/s, %.0f%% above 0.3\n",
           folder, skill_name(skill), f.riders, f.finished, f.crashes_per_rider_lap, f.falls_after_finish, f.lap2_ratio,
           f.worst_lap2_ratio, f.longest_stuck_s, f.mean_longest_stuck_s, f.stuck_rider, (double)f.stuck_x,
           (double)f.stuck_z, f.longest_recovery_s, f.jumps, f.mean_takeoff_roll, 100.0 * f.rolling_takeoffs);
    fflush(stdout);
}

// Several races of one field (other seeds): the mean and the worst of each figure.
struct field_spread {
    int races = 0;
    double crashes_sum = 0, worst_crashes = 0;
    double lap2_sum = 0, worst_lap2 = 0;
    double stuck_sum = 0, worst_stuck = 0;
    int fewest_finished = 0, riders = 0;

    void add(const field_result& f)
    {
        crashes_sum += f.crashes_per_rider_lap;
        worst_crashes = std::max(worst_crashes, f.crashes_per_rider_lap);
        lap2_sum += f.lap2_ratio;
        worst_lap2 = std::max(worst_lap2, f.lap2_ratio);
        stuck_sum += f.longest_stuck_s;
        worst_stuck = std::max(worst_stuck, f.longest_stuck_s);
        fewest_finished = races == 0 ? f.finished : std::min(fewest_finished, f.finished);
        riders = f.riders;
        ++races;
    }
    double mean_crashes() const { return races ? crashes_sum / races : 0; }
    double mean_lap2() const { return races ? lap2_sum / races : 0; }
    double mean_stuck() const { return races ? stuck_sum / races : 0; }
};

inline void print_spread(const char* folder, int skill, const field_spread& s)
{
    printf("%-18s %-8s %d seeds, mean (worst): crashes/rider/lap %.3f (%.3f)  lap2/lines %.3f (%.3f)  "
           "longest stuck %.1f s (%.1f s)  finished at least %d of %d\n",
           folder, skill_name(skill), s.races, s.mean_crashes(), s.worst_crashes, s.mean_lap2(), s.worst_lap2,
           s.mean_stuck(), s.worst_stuck, s.fewest_finished, s.riders);
    fflush(stdout);
}

} // namespace field_race
