// The personality table, the gate hold and the start procedure: engine
// blips before the ready time, full revs from ready until the rider's own
// reaction time after the gate drop, then two seconds letting the clutch
// out with the foot down.
#include "riders/autopilot_local.h"
#include "riders/race_state.h"
#include "riders/rider_setup.h"

#include "core/random.h"
#include "platform/log.h"

#include <cstring>

using namespace autopilot;

const autopilot_personality_row autopilot_personality[autopilot_personality_count] = {
    {"empty", 0, 0, 0.0f, 0.0f, 0.0f},
    {"kite", 0, 0, 1.0f, 0.2f, 0.4f},
    {"falcon", 2, 1, 10.0f, 0.2f, 0.4f},
    {"heron", 1, 0, 10.0f, 0.0f, 0.1f},
    {"tester", 3, 3, 1.0f, 0.2f, 0.4f},
};

void autopilot_set_personality(rider* r, const char* name)
{
    for (int i = 1; i < autopilot_personality_count; ++i)
        if (name && std::strcmp(name, autopilot_personality[i].name) == 0) {
            r->personality_index = i;
            return;
        }
    log_printf("auto pilot personality '%s' not found\n", name ? name : "");
    r->personality_index = 1;
}

int autopilot_launch_gear(const rider* r)
{
    return bike_models[r->bike_index].gear_ratios[1] > 0.0f ? 1 : 0;
}

void autopilot_hold(rider* r)
{
    rider_set_dab_input(r, 1.0f);
    rider_set_clutch_input(r, 0.0f);
    rider_set_front_brake_input(r, 1.0f);
    rider_set_rear_brake_input(r, 1.0f);
    rider_set_steer_input(r, 0.0f);
    rider_set_auto_shift(r, 0);
    rider_set_gear(r, autopilot_launch_gear(r));
}

namespace {

// A 31-bit random number (the top bit cleared). The draws are the race's
// one sequence, taken in slot order: a drive running ahead takes none (and
// is done again in turn).
float random31()
{
    if (shared_work_deferred())
        return 0.0f;
    return (float)(random_u32() & 0x7fffffffu);
}

} // namespace

bool autopilot::start_procedure(rider* r)
{
    const float now = seconds_at(current_tic);
    const float drop = seconds_at(gate_drop_tic);
    const float ready = seconds_at(ready_tic);
    if (r->start_timer == 0.0f)
        r->start_timer = random31() * (1.0f / 1073741824.0f); // 0 to 2 s

    if (now < ready) {
        // Blipping: open for 0.25 to 0.75 s, shut for 2 to 2.5 s.
        autopilot_hold(r);
        if (r->start_timer < 0.0f) {
            rider_set_throttle_input(r, 1.0f);
            if (now > -r->start_timer) {
                float t = now + 2.0f + random31() * (1.0f / 4294967296.0f);
                r->start_timer = t < ready ? t : ready;
            }
        } else {
            rider_set_throttle_input(r, 0.0f);
            if (now > r->start_timer)
                r->start_timer = -(now + 0.25f + random31() * (1.0f / 4294967296.0f));
        }
        return true;
    }

    if (r->start_timer <= ready)
        r->start_timer = ready + 0.125f + random31() * (3.0f / 17179869184.0f);
    if (drop > r->start_timer) {
        if (now < r->start_timer) {
            autopilot_hold(r);
            rider_set_throttle_input(r, 0.0f);
            return true;
        }
        const autopilot_personality_row& p = autopilot_personality[r->personality_index];
        r->start_timer = drop + p.reaction_min + (p.reaction_max - p.reaction_min) * random31() * (1.0f / 2147483648.0f);
    }

    const float launch = r->start_timer;
    if (now < launch) {
        autopilot_hold(r);
        rider_set_throttle_input(r, 1.0f);
        return true;
    }
    if (now < launch + 2.0f) {
        float z = clamp01(4.0f * (now - launch));
        if (z < 0.75f) {
            rider_set_auto_shift(r, 0);
            rider_set_gear(r, autopilot_launch_gear(r));
        } else {
            rider_set_auto_shift(r, 1);
        }
        rider_set_throttle_input(r, 1.0f);
        rider_set_dab_input(r, 1.0f - z);
        rider_set_clutch_input(r, z);
        rider_set_front_brake_input(r, 0.0f);
        rider_set_rear_brake_input(r, 0.0f);
        rider_set_steer_input(r, 0.0f);
        return true;
    }
    return false;
}
