// The start of a race as the player rides it: the default set-up of the
// Bike Setup screens applied to the own rider, the real track loading and
// race tic on the default track, and the throttle held through the drop.
#include "../race/race_fixture.h"

#include "game/setups.h"
#include "race/race_rules.h"
#include "riders/rider_setup.h"

#include <cmath>

namespace {

using race_test::RaceFixture;

class RaceStart : public RaceFixture {};

float frame_speed(const rider* r)
{
    const dReal* v = dBodyGetLinearVel(r->bodies[body_frame]);
    return float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

// A bike that leans on its raised gate with the throttle open touches it
// in every tic; the gate must still fall and let it go.
TEST_F(RaceStart, ThrottleHeldThroughTheDropStillGetsAway)
{
    install_race_rules();
    reset_bike_setup();
    race_hooks h = {};
    h.apply_bike_setup = apply_bike_setup;
    install_race_hooks(&h);
    std::vector<int> lineup = robots(4);
    lineup[0] = 1;
    load_track(lineup.data(), 0, 0, 0, 1, 2);
    ASSERT_EQ(track_state.loaded, 1);
    rider* me = rider_slots[0];
    ASSERT_NE(me, nullptr);
    // Throttle and clutch (the x key, no clutch key) from 2 s before the drop.
    while (current_tic < gate_drop_tic + 6 * 128) {
        if (current_tic > gate_drop_tic - 256) {
            rider_set_throttle_input(me, 1.0f);
            rider_set_clutch_input(me, 1.0f);
        }
        simulate_tick();
    }
    EXPECT_EQ(track.gate_raise[0], 0.0f) << "the player's gate never fell";
    EXPECT_GT(frame_speed(me), 20.0f);
}

} // namespace
