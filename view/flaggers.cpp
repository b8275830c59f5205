// The flag men and flag posts, set from the race every frame.
#include "view/flaggers.h"

#include "core/textures.h"
#include "race/session.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "terrain/terrain.h"
#include "terrain/track.h"

#include <cmath>

namespace {

// Turns the race state into billboard textures and positions each time update_flaggers runs. The
// start flagger is posed from the clock, the lap flagger from the gate count of the first rider in
// the running order, and the flag posts from rider_down marks on the timing gates, which are
// rebuilt on every call. A flagger or post whose billboard index is out of range is skipped.
bool valid_billboard(int i)
{
    return i >= 0 && i < track.billboards.count;
}

// A new frame restarts its animation, so a ".seq" plays from the moment it
// was chosen; an unchanged one is left running.
void show_frame(billboard* b, int texture)
{
    if (b->texture == texture)
        return;
    if (b->texture)
        stop_texture_animation(b->texture);
    if (texture)
        start_texture_animation(texture, current_tic);
    b->texture = texture;
}

void update_start_flagger()
{
    const flagger_record& f = track.flaggers;
    if (!valid_billboard(f.start_billboard))
        return;
    // The start is rounded down to a whole second, so 5.7 s begins the sequence at 5.
    float s = std::floor(float(session.flagger_start_tic * seconds_per_tic));
    float t = float(current_tic * seconds_per_tic);
    float q = start_flagger_walk(t, s, f.walk_time);
    billboard* b = track_billboard(f.start_billboard);
    for (int i = 0; i < 3; ++i)
        b->position[i] = f.start_point[i] + (f.end_point[i] - f.start_point[i]) * q;
    // The position was just recomputed from the two end points, so the ground height does not pile
    // up from frame to frame.
    if (track.ground && track.ground->heights)
        b->position[1] += terrain_height_at(track.ground, b->position[0], b->position[2]);
    show_frame(b, f.start_frames[start_flagger_frame(t, s, f.walk_time)]);
}

void update_lap_flagger()
{
    const flagger_record& f = track.flaggers;
    if (!valid_billboard(f.lap_billboard))
        return;
    int leader = running_count > 0 ? running_order[0].gates_passed : 0;
    show_frame(track_billboard(f.lap_billboard), f.lap_frames[lap_flagger_frame(leader)]);
}

// The lap gate list index a rider with p gates passed is heading for.
int next_gate_index(int p)
{
    // With a first lap of 5 gates and later laps of 4, p = 11 gives (11 - 5) % 4 + 5 = 7.
    int first = track.first_lap_length, normal = track.normal_lap_length;
    if (p < 0 || normal == 0)
        return 0;
    if (p < first)
        return p;
    return (p - first) % normal + first;
}

void update_flag_posts()
{
    // Marks must be cleared before the riders are scanned, or a post would keep its alert after
    // the rider got up.
    for (int g = 0; g < track.timing_gate_count; ++g)
        track.timing_gates[g].rider_down = 0;
    for (int k = 0; k < running_count; ++k) {
        int slot = running_order[k].slot;
        if (slot < 0 || slot >= rider_slot_count)
            continue;
        if (race_online() && slot_status[slot] == slot_from_history)
            continue;
        rider* r = rider_slots[slot];
        if (!r || !rider_is_down(r))
            continue;
        int i = next_gate_index(running_order[k].gates_passed);
        if (i < 0 || i >= lap_gate_list_room)
            continue;
        int gate = track.lap_gate_list[i];
        // Entries from flagged_gate upwards carry that offset on top of the gate number.
        if (gate >= flagged_gate)
            gate -= flagged_gate;
        if (gate >= 0 && gate < track.timing_gate_count)
            track.timing_gates[gate].rider_down = 1;
    }
    for (int p = 0; p < track.flagger_posts.count; ++p) {
        const flagger_post* post = track_flagger_post(p);
        if (!valid_billboard(post->billboard))
            continue;
        bool alert = false;
        for (int gate : post->gates)
            if (gate >= 0 && gate < track.timing_gate_count && track.timing_gates[gate].rider_down)
                alert = true;
        // Set directly, not through show_frame, so no animation is started or stopped here.
        track_billboard(post->billboard)->texture = alert ? post->alert_frame : post->normal_frame;
    }
}

} // namespace

float start_flagger_walk(float t, float s, float walk_time)
{
    // The walk begins one second after s, just when start_flagger_frame turns to frame 3.
    float into = t - 1.0f - s;
    // A walk of no length (or a broken one) is a jump to the end point.
    if (!(walk_time > 0.0f))
        return into >= 0.0f ? 1.0f : 0.0f;
    float q = into / walk_time;
    return q < 0.0f ? 0.0f : (q > 1.0f ? 1.0f : q);
}

int start_flagger_frame(float t, float s, float walk_time)
{
    if (t < s + 0.1f)
        return 0;
    if (t < s + 0.4f)
        return 1;
    if (t < s + 1.0f)
        return 2;
    if (t < s + 1.0f + walk_time)
        return 3;
    return 4;
}

int lap_flagger_frame(int leader_gates)
{
    int first = track.first_lap_length, normal = track.normal_lap_length;
    int lap = 0, idx = 0;
    // The lap count rises one gate early, while the leader is still heading for the lap's last
    // gate. With first = 5 and normal = 4, 8 gates passed give k = 1, lap = 2 and idx = 8.
    if (normal != 0 && leader_gates + 1 >= first) {
        int k = (leader_gates + 1 - first) / normal;
        lap = k + 1;
        idx = first + k * normal - 1;
    }
    int final_lap = session.final_lap;
    // Once the time has run out, a leader exactly at idx can bring the final lap forward; only the
    // local copy changes.
    if (leader_gates == idx && current_tic >= gate_drop_tic + session.finish_tics) {
        int limit = session.finish_laps + lap;
        if (limit < final_lap)
            final_lap = limit;
    }
    // The order settles ties: with a final lap of 2 and half-way at 1, lap 1 shows frame 2, not 1.
    if (lap >= final_lap)
        return 3;
    if (lap == final_lap - 1)
        return 2;
    if (lap == session.halfway_lap)
        return 1;
    return 0;
}

void update_flaggers()
{
    update_start_flagger();
    update_lap_flagger();
    update_flag_posts();
}
