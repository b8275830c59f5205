// The default track's "frills.js" through the real track loading and race
// tic: the flag billboard by the holeshot gate, the board that turns toward
// the leader as the leader passes, the horn at the holeshot and the message
// on the last lap, each seen in the records it changes.
#include "script_fixture.h"

#include "game/text_util.h"

#include "riders/race_state.h"
#include "terrain/objects.h"
#include "view/frame.h"

#include <cmath>
#include <cstring>

namespace {

using namespace script_test;
using race_test::any_message_has;

class DefaultFrills : public ScriptFixture {
protected:
    void load(int laps)
    {
        std::vector<int> lineup = robots(2);
        load_track(lineup.data(), 0, 0, 0, laps, 1);
        ASSERT_EQ(track_state.loaded, 1);
        ASSERT_NE(track_script, nullptr);
    }
};

TEST_F(DefaultFrills, LoadsWithoutAnErrorAndPlacesItsObjectsByTheHoleshot)
{
    load(3);
    EXPECT_FALSE(any_message_has("javascript error")) << script_error_text(track_script);
    EXPECT_TRUE(any_message_has("Welcome to Ridgeback Motocross Park"));
    EXPECT_EQ(script_may_broadcast, 0);

    ASSERT_EQ(track.billboards.count, first_script_billboard() + 1);
    const billboard* flag = track_billboard(first_script_billboard());
    EXPECT_TRUE(ends_with(flag->texture_name, "/flag.seq"));
    // The holeshot gate opens the first lap.
    const timing_gate& holeshot = track.timing_gates[track.lap_gate_list[0] - flagged_gate];
    float d = std::hypot(flag->position[0] - holeshot.position[0], flag->position[2] - holeshot.position[2]);
    // Hung over the middle of the gate.
    EXPECT_LT(d, 1.0f);
    EXPECT_FLOAT_EQ(flag->position[1], terrain_height_at(&race_terrain, flag->position[0], flag->position[2]) + 12.0f);

    ASSERT_EQ(track.statues.count, first_script_statue() + 1);
    const statue* board = track_statue(first_script_statue());
    EXPECT_TRUE(ends_with(board->model_name, "/board.vm"));
    EXPECT_EQ(board->shape, nullptr);

    ASSERT_EQ(sound_slot_count, 1);
    EXPECT_TRUE(ends_with(sound_slots[0].name, "/horn.raw"));
    EXPECT_NE(sound_slots[0].voice, nullptr);
    EXPECT_EQ(sound_slots[0].frequency, 22050.0f);
}

// Loud samples in one readback block with the listener at the flag.
int loud_samples_at_flag()
{
    const billboard* flag = track_billboard(first_script_billboard());
    view_camera = {{flag->position[0], flag->position[1], flag->position[2] + 5.0f}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    update_script_sounds(1.0f, 1.0f);
    // A quarter second of blocks: the horn opens with a short swell.
    int loud = 0;
    for (int block = 0; block < 32; ++block) {
        uint8_t* mix = audio_read_mix(script_sound_device);
        for (int i = 0; mix && i < 2 * 172; ++i)
            loud += mix[i] < 120 || mix[i] > 136;
    }
    return loud;
}

TEST_F(DefaultFrills, TheHornSoundsAtTheHoleshotAndTheBoardTurnsToTheLeader)
{
    load(3);
    const statue* board = track_statue(first_script_statue());
    float heading = board->angle;
    EXPECT_EQ(loud_samples_at_flag(), 0);
    int holeshot_tic = -1, turned_tic = -1;
    for (int i = 0; i < 128 * 40 && (holeshot_tic < 0 || turned_tic < 0); ++i) {
        simulate_tick();
        if (holeshot_tic < 0 && any_message_has("Holeshot: ")) {
            holeshot_tic = current_tic;
            EXPECT_GT(loud_samples_at_flag(), 1000);
        }
        if (turned_tic < 0 && board->angle != heading)
            turned_tic = current_tic;
    }
    ASSERT_GT(holeshot_tic, gate_drop_tic);
    EXPECT_GE(running_order[0].gates_passed, 1);
    // The leader reaches the board after the holeshot, and it faces them.
    ASSERT_GT(turned_tic, holeshot_tic);
    const dReal* leader = dBodyGetPosition(rider_get_frame_body(rider_slots[running_order[0].slot]));
    float dx = float(leader[0]) - board->position[0], dz = float(leader[2]) - board->position[2];
    EXPECT_NEAR(board->angle, std::atan2(dx, dz), 0.3f);
    EXPECT_LT(std::hypot(dx, dz), 70.0f);
    EXPECT_FALSE(any_message_has("javascript error"));
    EXPECT_STREQ(script_error_text(track_script), "");
}

TEST_F(DefaultFrills, TheLastLapIsAnnouncedOnce)
{
    load(2);
    ASSERT_GT(running_count, 0);
    race_test::messages().clear();
    // The leader through the holeshot, then at the end of lap 1.
    running_order[0].gates_passed = 1;
    call_tic_handler(1);
    EXPECT_FALSE(any_message_has("Last lap!"));
    running_order[0].gates_passed = track.first_lap_length;
    call_tic_handler(2);
    call_tic_handler(3);
    int said = 0;
    for (const std::string& m : race_test::messages())
        said += m == "Last lap!";
    EXPECT_EQ(said, 1);
}

} // namespace
