// The race tic in its fixed order, the starting-gate statues and the
// time-trial lap bookkeeping.
#include "race/race_tic.h"

#include "race/collisions.h"
#include "race/session.h"
#include "race/track_load.h"
#include "riders/autopilot.h"
#include "riders/autopilot_pass.h"
#include "riders/lap_timing.h"
#include "riders/line_learning.h"
#include "riders/bike_table.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/rider_hooks.h"
#include "riders/rider_ruts.h"
#include "riders/rider_setup.h"
#include "riders/rider_step.h"
#include "riders/rider_suspension.h"
#include "terrain/objects.h"
#include "terrain/track.h"

#include "core/files.h"
#include "platform/log.h"

#include <cmath>
#include <cstdio>

suspension_graph_record suspension_graph = {0, {}, kSuspensionGraphLength};
int time_trial_best_tics = 0;
int time_trial_last_tics = 0;

namespace {

constexpr float kGateFallAngle = 0.5890486225480862f; // 3 pi / 16
constexpr float kGateFallAcceleration = 32.0f;        // per second squared
constexpr float kGateFallSpeedMost = 8.0f;
constexpr float kUprightAngle = 3.25f;
constexpr float kFalseStartDistanceSquared = 9.0f;    // 3 ft
constexpr int kOnlineOrderPeriod = 512;

int delayed_tic()
{
    int t = current_tic - session.history_delay_tics;
    return t < 0 ? 0 : t;
}

void false_start_rule(rider* r)
{
    if (session.false_start_hold_tics > 0) {
        --session.false_start_hold_tics;
        rider_set_front_brake_input(r, 1.0f);
        rider_set_rear_brake_input(r, 1.0f);
        rider_set_back_up_input(r, 0.0f);
        rider_set_clutch_input(r, 0.0f);
        rider_set_throttle_input(r, 0.0f);
        rider_set_dab_input(r, 1.0f);
        return;
    }
    if (current_tic > gate_drop_tic)
        return;
    rider_set_dab_input(r, 1.0f);
    const dReal* p = dBodyGetPosition(rider_get_frame_body(r));
    float dx = float(p[0]) - session.false_start_origin[0];
    float dy = float(p[1]) - session.false_start_origin[1];
    float dz = float(p[2]) - session.false_start_origin[2];
    if (dx * dx + dy * dy + dz * dz >= kFalseStartDistanceSquared) {
        session.false_start_hold_tics = gate_drop_tic - current_tic + int(15.0 / seconds_per_tic);
        rider_message("15 second false start penalty");
    }
}

// Per slot the auto pilot, the rider step and learning. The computer
// riders' auto pilot is worked out ahead on the job pool when the race
// drives them with the riders' own (riders/autopilot_pass.h), and their
// steps finished on the pool after the loop (riders/rider_step.h), with
// the same outcome as each in its turn.
void step_riders()
{
    bool online = race_online();
    const bool ahead = race_services.autopilot_drive == autopilot_drive && autopilot_pass_begin();
    for (int k = 0; k < rider_slot_count; ++k) {
        rider* r = rider_slots[k];
        if (!r)
            continue;
        int status = slot_status[k];
        if (status == slot_autopilot) {
            if (ahead)
                autopilot_pass_drive(r);
            else
                race_services.autopilot_drive(r);
        }
        if (online && status == slot_from_history)
            rider_wake_decay(r);
        if (online && status == slot_local_human)
            false_start_rule(r);
        if (ahead && status == slot_autopilot)
            rider_step_put_off(r);
        else
            rider_step(r);
        if (!online || status == slot_local_human)
            autopilot_learn(r);
        if (ahead)
            autopilot_pass_done(k);
    }
    if (ahead) {
        rider_step_finish_put_off();
        autopilot_pass_end();
    }
}

// One line a lap per rider, so a run's log shows the race go round.
void log_laps()
{
    for (int k = 0; k < rider_slot_count; ++k) {
        rider* r = rider_slots[k];
        if (!r)
            continue;
        int laps = rider_get_laps_completed(r);
        if (laps == session.laps_seen[k])
            continue;
        session.laps_seen[k] = laps;
        if (laps > 0)
            log_printf("Rider %d (%s) completed lap %d in %.3f s at tic %d\n", k, rider_get_number(r), laps,
                       double(rider_get_lap_time(r, -1)), current_tic);
    }
}

void pose_gate_statue(statue* s, float fall)
{
    float theta = fall * kGateFallAngle;
    float c = std::cos(theta), sn = std::sin(theta);
    if (s->angle >= kUprightAngle) {
        const float r[9] = {1, 0, 0, 0, c, sn, 0, -sn, c};
        for (int i = 0; i < 9; ++i)
            s->orientation[i] = r[i];
        return;
    }
    float m[9];
    ground_frame(m, s->position[0], s->position[2], s->angle);
    for (int row = 0; row < 3; ++row) {
        float second = m[row * 3 + 1], third = m[row * 3 + 2];
        m[row * 3 + 1] = c * second - sn * third;
        m[row * 3 + 2] = sn * second + c * third;
    }
    for (int i = 0; i < 9; ++i)
        s->orientation[i] = m[i];
}

void sample_suspension_graph()
{
    suspension_graph_record& g = suspension_graph;
    if (g.write_index >= kSuspensionGraphLength) {
        g.write_index = 0;
        for (auto& ring : g.rings)
            for (float& v : ring)
                v = 0.0f;
    }
    rider* r = rider_slots[session.watched_slot];
    if (!r)
        return;
    float fork[4], shock[4];
    rider_get_fork_state(r, &fork[0], &fork[1], &fork[2], &fork[3]);
    rider_get_shock_state(r, &shock[0], &shock[1], &shock[2], &shock[3]);
    g.rings[0][g.write_index] = fork[0];
    g.rings[1][g.write_index] = fork[1];
    g.rings[2][g.write_index] = fork[3];
    g.rings[3][g.write_index] = shock[0];
    g.rings[4][g.write_index] = shock[1];
    g.rings[5][g.write_index] = shock[3];
    g.write_index = (g.write_index + 1) % kSuspensionGraphLength;
}

// The full normal lap between timing indices l0 and l1, 0 when a gate of it
// has no time.
int full_lap_tics(const rider* r, int l0, int l1)
{
    for (int i = l0; i <= l1; ++i)
        if (rider_get_gate_time(r, i) < 0)
            return 0;
    return rider_get_gate_time(r, l1) - rider_get_gate_time(r, l0);
}

void lower_best(int lap)
{
    if (lap > 0 && (time_trial_best_tics == 0 || time_trial_best_tics > lap))
        time_trial_best_tics = lap;
}

bool copy_file(const char* from, const char* to)
{
    file_stream* in = file_open(from, "rb");
    if (!in)
        return false;
    file_stream* out = file_open(to, "wb");
    if (!out) {
        file_close(in);
        return false;
    }
    uint8_t block[1024];
    for (size_t n; (n = file_read(in, block, sizeof block)) > 0;)
        file_write(out, block, n);
    file_close(in);
    return file_close(out) == 0;
}

// The ghosts of the fastest lap: recorded rider f in slot f + 1, kinematic,
// timed from the start of a normal lap.
void reload_ghost(int start_gates)
{
    if (!race_services.open_demo_playback())
        return;
    rider_identity id;
    for (int slot = 1; slot < rider_slot_count && race_services.next_demo_rider(slot, &id); ++slot) {
        if (!id.bike)
            continue;
        rider* r = create_rider(current_bike_name(id.bike), slot, 0, id.number ? id.number : "", id.body_skin,
                                id.head_skin, id.bike_skin, id.wheel_skin);
        if (!r)
            continue;
        rider_slots[slot] = r;
        slot_status[slot] = slot_from_history;
        race_services.load_engine_sound(slot, r, id.bike_skin);
        rider_set_kinematic(r);
        rider_reset_timing(r, start_gates);
    }
}

// The time-trial share of the tic: lap times of the ghost and the own
// rider; at every own lap end the lap's demo is finished, kept as the
// fastest lap when it beat the ghost (or none was kept), the ghost is
// reloaded from the fastest lap and the next lap is recorded.
void time_trial_laps(const int laps_before[2])
{
    // The first lap's end and the first normal lap's end.
    int l0 = int(lap_end_index(1));
    int l1 = int(lap_end_index(2));
    rider* ghost = rider_slots[1];
    if (ghost && rider_get_laps_completed(ghost) != laps_before[1] && l0 >= 0)
        lower_best(full_lap_tics(ghost, l0, l1));
    rider* own = rider_slots[0];
    if (!own || rider_get_laps_completed(own) == laps_before[0])
        return;
    int own_gates = rider_get_timing_position(own);
    int ghost_gates = ghost ? rider_get_timing_position(ghost) : -1;
    race_services.stop_demo();
    if (track.timing_gate_count == 0)
        return;
    char fast[600], last[600];
    snprintf(fast, sizeof fast, "@%s/fastlap.tqdemo", track.folder);
    snprintf(last, sizeof last, "@%s/lastlap.tqdemo", track.folder);
    bool have_fast = file_opens(fast);
    time_trial_last_tics = l0 >= 0 ? full_lap_tics(own, l0, l1) : 0;
    lower_best(time_trial_last_tics);
    if (!have_fast || (time_trial_last_tics > 0 && own_gates >= 0 && own_gates > ghost_gates))
        copy_file(last, fast);
    int start = l0 < 0 ? 0 : l0;
    reload_ghost(start);
    rider_reset_timing(own, start);
    autopilot_learn(own);
    race_services.start_demo_recording();
    race_services.record_demo_states(1);
    if (!session.results_final)
        race_services.update_running_order();
}

} // namespace

int wheel_contact_order(int tic, int* out)
{
    int occupied[rider_slot_count];
    int n = 0;
    for (int k = 0; k < rider_slot_count; ++k)
        if (rider_slots[k])
            occupied[n++] = k;
    for (int i = 0; i < n; ++i)
        out[i] = occupied[(unsigned(tic) + unsigned(i)) % unsigned(n)];
    return n;
}

void animate_gate_statues()
{
    int drop = gate_drop_tic + session.history_delay_tics;
    if (current_tic * seconds_per_tic > drop * seconds_per_tic + 10.0)
        return;
    int n = track.starting_gate_count;
    if (drop > current_tic)
        for (int g = 0; g < n; ++g) {
            track.gate_raise[g] = 1.0f;
            track.gate_fall_speed[g] = 0.0f;
        }
    for (int g = 0; g < n; ++g) {
        int index = track.gate_statue[g];
        if (index < 0 || index >= track.statues.count || !(track.gate_raise[g] > 0.0f))
            continue;
        statue* s = track_statue(index);
        bool touched = s->contact_tic == current_tic;
        // A touch holds a falling gate so that it does not swing through a
        // rider who got in its way. A bike that was already leaning on the
        // raised gate when it dropped (the throttle held at the start) keeps
        // touching it as it follows it; holding the gate for that touch would
        // pin gate and bike together for good, so only a touch that began
        // after the drop, or after a tic apart, holds it.
        if (drop >= current_tic)
            track.gate_leaned_on[g] = touched ? 1 : 0;
        else if (!touched)
            track.gate_leaned_on[g] = 0;
        if (drop < current_tic) {
            if (touched && !track.gate_leaned_on[g]) {
                track.gate_fall_speed[g] = 0.0f;
                continue;
            }
            float speed = track.gate_fall_speed[g] + kGateFallAcceleration * float(seconds_per_tic);
            float fall = track.gate_raise[g] - speed * float(seconds_per_tic);
            track.gate_raise[g] = fall > 0.0f ? fall : 0.0f;
            track.gate_fall_speed[g] = speed < kGateFallSpeedMost ? speed : kGateFallSpeedMost;
        }
        pose_gate_statue(s, track.gate_raise[g]);
    }
}

void simulate_tick()
{
    race_services.script_tic(delayed_tic());
    for (int k = 0; k < rider_slot_count; ++k)
        if (rider_slots[k] && slot_status[k] == slot_from_history)
            race_services.pose_from_history(k);
    int laps_before[2] = {0, 0};
    if (session.time_trial)
        for (int k = 0; k < 2; ++k)
            laps_before[k] = rider_slots[k] ? rider_get_laps_completed(rider_slots[k]) : 0;

    collision_pass();

    int order[rider_slot_count];
    int n = wheel_contact_order(current_tic, order);
    for (int i = 0; i < n; ++i)
        race_services.update_wheel_contacts(rider_slots[order[i]]);

    physics_step();

    if (session.erosion_rate > 0 && !race_warmup())
        for (int k = 0; k < rider_slot_count; ++k)
            if (rider_slots[k] && slot_status[k] != slot_from_history)
                rider_update_ruts(rider_slots[k]);

    step_riders();
    log_laps();
    race_services.update_roost_particles();
    animate_gate_statues();
    if (current_tic == gate_drop_tic)
        log_printf("Gate drop at tic %d\n", current_tic);

    ++current_tic;
    if (race_online() && current_tic % kOnlineOrderPeriod == kOnlineOrderPeriod - 1 && !session.results_final)
        race_services.update_running_order();

    race_services.record_demo_states(0);
    race_services.read_demo_chunks();
    if (session.time_trial)
        time_trial_laps(laps_before);
    if (suspension_graph.on)
        sample_suspension_graph();
}
