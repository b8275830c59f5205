// The start of a race as the player rides it: the default set-up of the
// Bike Setup screens applied to the own rider, the real track loading and
// race tic on the default track, and the throttle held through the drop.
#include "../race/race_fixture.h"

#include "game/race_start.h"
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

// A track load ends with every set-up value counted as reported: a value
// changed before the load is in the rider, and the change report starts
// from there.
TEST_F(RaceStart, ATrackLoadCountsEverySetUpValueAsReported)
{
    install_race_rules();
    reset_bike_setup();
    install_race_services();
    take_setup_snapshot();
    setup_change_entry* moved = nullptr;
    for (setup_change_entry& e : setup_change_table)
        if (e.slider && !moved)
            moved = &e;
    ASSERT_NE(moved, nullptr);
    // The table only reads its sliders; the player moves them.
    menu_slider* slider = const_cast<menu_slider*>(moved->slider);
    slider->value = slider->value > slider->min ? slider->min : slider->max;
    mark_setup_changes();
    ASSERT_EQ(moved->changed, 1);
    std::vector<int> lineup = robots(1);
    lineup[0] = 1;
    load_track(lineup.data(), 0, 0, 0, 1, 2);
    ASSERT_EQ(track_state.loaded, 1);
    for (const setup_change_entry& e : setup_change_table) {
        EXPECT_EQ(e.changed, 0) << e.letter;
        if (e.slider) {
            EXPECT_EQ(e.last_reported, e.slider->value) << e.letter;
        }
    }
    reset_bike_setup();
}

} // namespace
