// The rider step on the generated default track: every one of the 80 stock
// bikes, from rest at the middle starting gate, at full throttle with the
// automatic shift for ten seconds (the faster bikes leave the start
// straight before the time is up and run on over the ground beyond). The
// engine must stay finite and below the row's limit, and the bike must go
// up through every gear in order.
#include "ride_fixture.h"

#include "riders/rider_setup.h"

#include "../terrain/terrain_fixture.h"
#include "../test_support.h"

#include "core/file_index.h"
#include "core/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace ride_test;

struct start_gate {
    float x, z, heading;
};

// The default track's ground and its middle starting gate, loaded once.
struct default_track {
    terrain_ptr ground;
    start_gate gate = {0, 0, 0};
    bool loaded = false;

    default_track()
    {
        std::filesystem::path xdg = temp_path("ride_track_xdg");
        std::filesystem::create_directories(xdg);
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        ground = empty_terrain();
        loaded = load_terrain_files(ground.get(), "@tracks/ridgeback") == 1 && read_middle_gate();
        file_index_reset();
        unsetenv("TQ_HOME");
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(xdg);
    }

    // "startinggate:" then one "[ x y z ] heading" line per gate.
    bool read_middle_gate()
    {
        file_stream* s = file_open("@tracks/ridgeback/timing_gates", "rb");
        if (!s)
            return false;
        start_gate gates[64];
        int count = 0;
        float y;
        if (file_scanf(s, " startinggate:") == 0)
            while (count < 64 &&
                   file_scanf(s, " [ %f %f %f ] %f", &gates[count].x, &y, &gates[count].z, &gates[count].heading) == 4)
                ++count;
        file_close(s);
        if (count == 0)
            return false;
        gate = gates[count / 2];
        return true;
    }
};

default_track& track_once()
{
    static default_track t;
    return t;
}

// The row's rev limit: where the open throttle curve first falls to 0, so
// the engine cannot drive itself past it. Driven by the rear wheel (down a
// slope, or spun up on landing from a jump) it may overrun the limit a
// little while its torque brakes it back; the test allows 10 % for that and
// takes more as a drive line that ran away.
float rev_limit(const bike_model& row)
{
    for (int i = 1; i < bike_torque_points; ++i)
        if (row.open_torque[i] <= 0.0f) {
            float a = row.open_torque[i - 1], b = row.open_torque[i];
            return bike_torque_rpm_step * ((float)(i - 1) + a / (a - b));
        }
    return bike_torque_rpm_step * (float)(bike_torque_points - 1);
}

constexpr float overrun_allowed = 1.10f;

int highest_gear(const bike_model& row)
{
    int g = 0;
    for (int i = 1; i < bike_gear_count; ++i)
        if (row.gear_ratios[i] > 0.0f)
            g = i;
    return g;
}

class FullThrottle : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(physics_create(), 1);
        ASSERT_TRUE(track_once().loaded);
        rider_slots_clear();
        current_tic = 0;
        rider_ground = track_once().ground.get();
    }
    void TearDown() override
    {
        free_rider(r);
        rider_ground = nullptr;
    }
    rider* r = nullptr;
};

TEST_P(FullThrottle, UpThroughTheGearsForTenSeconds)
{
    const bike_model& row = bike_models[GetParam()];
    const start_gate& gate = track_once().gate;
    r = place_rider(row.name, rider_ground, gate.x, gate.z, gate.heading);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->bike_index, GetParam());
    rider_set_auto_shift(r, 1);
    // The player's default aids: on ground that grips a spinning tyre, the
    // strongest bikes loop over at full throttle without the wheelie cut.
    rider_set_stop_wheelies(r, 3);
    // Half a second to settle on the suspension before the throttle opens.
    for (int tic = 0; tic < 64; ++tic)
        run_tic(r);
    const float limit = rev_limit(row) * overrun_allowed;
    // The tic at which each gear was first reached.
    int first_tic[bike_gear_count] = {0, -1, -1, -1, -1, -1};
    float top_rpm = 0, top_speed = 0;
    for (int tic = 0; tic < 10 * 128; ++tic) {
        r->throttle = 1;
        r->clutch = 1;
        run_tic(r);
        float rpm = rider_get_rpm(r);
        ASSERT_TRUE(std::isfinite(rpm)) << "tic " << tic;
        ASSERT_LT(rpm, limit) << "tic " << tic << " gear " << r->gear;
        top_rpm = std::max(top_rpm, rpm);
        top_speed = std::max(top_speed, frame_speed(r));
        if (first_tic[r->gear] < 0)
            first_tic[r->gear] = tic;
    }
    // Every gear, in order, up to the top one.
    for (int g = 1; g <= highest_gear(row); ++g) {
        ASSERT_GE(first_tic[g], 0) << "never reached gear " << g;
        EXPECT_GT(first_tic[g], first_tic[g - 1]) << "gear " << g;
    }
    EXPECT_GT(top_speed, 60.0f);
    EXPECT_GT(top_rpm, row.shift_up_rpm);
}

INSTANTIATE_TEST_SUITE_P(EveryBike, FullThrottle, ::testing::Range(0, bike_model_count), bike_row_label);

}  // namespace
