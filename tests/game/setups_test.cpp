// The bike set-up: the stability mapping, the applier's rules, the values a
// rider receives, the mechanic's stopped-bike rule, set-up files with their
// name check, and the change report.
#include "game/setups.h"

#include "game/game.h"
#include "game/messages.h"
#include "game/setting_widgets.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_setup.h"
#include "game/text_util.h"
#include "tests/game/home_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so each has its own `env`, through which the file
// tests reach their home folder.
class Setups : public ::testing::Test {
protected:
    home_folder_env env;
};

// Holds the nine values that differ between the cases; the seven that are the same at every tested
// stability stand as constants in the test body.
struct stability_case {
    const char* name;
    int stability;
    double roll_damping, roll_limit_angle, roll_limit_factor, steering_damping, direct_steering,
        slow_damping_factor, land_damping_falloff, land_damping_factor, restricted_lock;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const stability_case& c, std::ostream* out)
{
    *out << c.name;
}

class Stability : public Setups, public ::testing::WithParamInterface<stability_case> {};

// Compares doubles for exact equality, which works because every expected value, such as 0.0625 or
// 7.5, is exact in binary.
TEST_P(Stability, SetsTheSixteenHandlingValues)
{
    const stability_case& c = GetParam();
    apply_stability(c.stability);
    EXPECT_EQ(leveling_slider.value, 20);
    EXPECT_EQ(roll_damping_slider.value, c.roll_damping);
    EXPECT_EQ(roll_limit_angle_slider.value, c.roll_limit_angle);
    EXPECT_EQ(roll_limit_factor_slider.value, c.roll_limit_factor);
    EXPECT_EQ(steering_damping_slider.value, c.steering_damping);
    EXPECT_EQ(steering_strength_slider.value, 75);
    EXPECT_EQ(direct_steering_slider.value, c.direct_steering);
    EXPECT_EQ(max_steering_force_slider.value, 400);
    EXPECT_EQ(slow_damping_speed_slider.value, 40);
    EXPECT_EQ(slow_damping_factor_slider.value, c.slow_damping_factor);
    EXPECT_EQ(land_damping_rampup_slider.value, 0.0625);
    EXPECT_EQ(land_damping_falloff_slider.value, c.land_damping_falloff);
    EXPECT_EQ(land_damping_factor_slider.value, c.land_damping_factor);
    EXPECT_EQ(full_lock_speed_slider.value, 10);
    EXPECT_EQ(restricted_lock_speed_slider.value, 50);
    EXPECT_EQ(restricted_lock_slider.value, c.restricted_lock);
}

// 250 gives the row of 100 and -5 the row of 0, so stability is held to 0..100. The middle row
// guards the shape between the ends: roll damping at 50 is 65, not the 60 halfway between 40 and
// 80, and the roll limit angle has already reached its final 45.
const stability_case kStabilityCases[] = {
    {"Zero", 0, 40, 90, 0, 45, 1, 1, 0, 1, 45},
    {"Fifty", 50, 65, 45, 21, 45, 1, 1.75, 0.25, 2, 7.5},
    {"Hundred", 100, 80, 45, 32, 60, 0.125, 2, 0.25, 2, 1},
    {"AboveTheRange", 250, 80, 45, 32, 60, 0.125, 2, 0.25, 2, 1},
    {"BelowTheRange", -5, 40, 90, 0, 45, 1, 1, 0, 1, 45},
};

INSTANTIATE_TEST_SUITE_P(Points, Stability, ::testing::ValuesIn(kStabilityCases),
                         [](const ::testing::TestParamInfo<stability_case>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // made of letters and digits.
                             return std::string(info.param.name);
                         });

// The return value tells whether the key belongs to the set-up, not whether the value was usable:
// an unknown bike or a number that is not finite still gives 1, while "laps" gives 0 and is left
// for others. The pairs build on each other, so their order matters.
TEST_F(Setups, TheApplierTakesSetUpKeysOnly)
{
    EXPECT_EQ(apply_setup_pair("stability", "50"), 1);
    EXPECT_EQ(roll_damping_slider.value, 65);
    EXPECT_EQ(apply_setup_pair("roll_damping", "33"), 1); // a later line wins
    EXPECT_EQ(roll_damping_slider.value, 33);
    EXPECT_EQ(apply_setup_pair("laps", "3"), 0);
    // A name without a year is accepted and picks the 2008 model here. The unknown name after it
    // leaves that choice standing.
    EXPECT_EQ(apply_setup_pair("bike", "yz250f"), 1);
    EXPECT_STREQ(bike_choice.items[bike_choice.current], "yz250f(2008)");
    EXPECT_EQ(apply_setup_pair("bike", "no such bike"), 1);
    EXPECT_STREQ(bike_choice.items[bike_choice.current], "yz250f(2008)");
    // The number field keeps the first three characters and drops the rest without refusing the
    // pair.
    EXPECT_EQ(apply_setup_pair("number", "12345"), 1);
    EXPECT_STREQ(rider_number_field.text, "123");
    EXPECT_EQ(apply_setup_pair("bike_texture", "yz250fv2014-blue"), 1);
    EXPECT_STREQ(setup_texture_names[2], "yz250fv2014-blue");
    // Shared files reach the physics: what is not finite changes nothing.
    EXPECT_EQ(apply_setup_pair("max_steering_force", "nan"), 1);
    EXPECT_EQ(apply_setup_pair("fork_compression_adjustment", "inf"), 1);
    EXPECT_EQ(max_steering_force_slider.value, 400);
    EXPECT_EQ(fork_sliders[0].value, 50);
}

TEST_F(Setups, TheBikeChoiceHoldsTheEightyModelsWithYz250f2017AtStartUp)
{
    EXPECT_EQ(bike_choice.count, 80);
    EXPECT_STREQ(bike_choice.items[bike_choice.current], "yz250f(2017)");
    EXPECT_STREQ(kBikeModelNames[0], "450sxf(2018)");
    // Names and skin prefixes are parallel tables: index 79 must mean the same bike in both, so a
    // model added to one needs its entry at the same place in the other.
    EXPECT_STREQ(kBikeModelNames[79], "rs50yz");
    EXPECT_STREQ(kBikeSkinPrefixes[79], "yz125-");
}

// A rider of a stock bike with a frame body in a world of its own.
class RiderSetup : public Setups {
protected:
    // Only the bike index and the frame body are filled in; everything else in the rider stays
    // zero until a set-up is applied.
    rider r{};
    void SetUp() override
    {
        ASSERT_EQ(physics_create(), 1);
        r.bike_index = bike_model_index(bike_model_find("yz250f(2017)"));
        r.bodies[body_frame] = dBodyCreate(physics.world);
        // The clock starts at a fixed time so the tests can step it by hand; the mechanic's 10 s
        // rule is measured on it.
        game.sim_clock = 100.0;
    }
    void TearDown() override
    {
        // The body goes before the world, since destroying an ODE world also destroys the bodies
        // in it and would leave this pointer dangling.
        dBodyDestroy(r.bodies[body_frame]);
        physics_destroy();
    }
    // Sets the velocity directly. No physics step is run, so the speed stays as set until the next
    // call.
    void moving_at(double speed) { dBodySetLinearVel(r.bodies[body_frame], 0, 0, speed); }
    const bike_model& row() const { return *bike_model_at(r.bike_index); }
};

// Sliders and the model's damping rows share one index order: 0 fast compression, 1 slow
// compression, 2 fast rebound, 3 slow rebound. The converted slider multiplies the row's value, so
// a low-speed slider at 0 gives the stock value with its sign turned.
TEST_F(RiderSetup, TheRiderGetsTheConvertedValues)
{
    fork_sliders[0].value = 100; // high-speed compression: 4
    fork_sliders[2].value = 0;   // high-speed rebound: 0.25
    fork_sliders[1].value = 100; // low-speed compression: 1
    shock_sliders[3].value = 0;  // low-speed rebound: -1
    stop_wheelies_choice.current = 1;
    arcade_choice.current = 1;
    arcade_forbidden = 1;
    roll_limit_angle_slider.value = 90;
    apply_bike_setup(&r);
    EXPECT_FLOAT_EQ(r.fork.compression, row().fork_damping[0] * 4.0f);
    EXPECT_FLOAT_EQ(r.fork.rebound, row().fork_damping[2] * 0.25f);
    EXPECT_FLOAT_EQ(r.fork.slow_compression, row().fork_damping[1]);
    EXPECT_FLOAT_EQ(r.shock.slow_rebound, -row().shock_damping[3]);
    // The rider receives a converted value, not the index of the choice: item 1 arrives as 3.
    EXPECT_EQ(rider_get_stop_wheelies(&r), 3);
    EXPECT_EQ(rider_get_arcade(&r), 0); // the server forbids it; the choice keeps "Yes"
    EXPECT_EQ(arcade_choice.current, 1);
    // The slider is in degrees and the rider holds radians, so 90 becomes pi / 2. Roll damping is
    // passed on as it stands.
    EXPECT_FLOAT_EQ(rider_get_roll_limit_angle(&r), float(M_PI / 2));
    EXPECT_FLOAT_EQ(rider_get_roll_damping(&r), 80.0f);
}

// The refusals come at 100, 105 and 116 s. The second is 5 s after the first and gives the
// message; the third is 11 s after the second and is silent again, so the wait counts from the
// last refusal, not the first. At a speed of 10 the rider keeps the old values, at 0.1 the new
// ones go in.
TEST_F(RiderSetup, TheMechanicWorksOnAStoppedBikeOnly)
{
    roll_damping_slider.value = 33;
    moving_at(10.0);
    apply_setup_when_stopped(&r); // the first refusal is silent
    EXPECT_NE(rider_get_roll_damping(&r), 33.0f);
    EXPECT_STREQ(message_line(0), "");
    game.sim_clock = 105.0;
    apply_setup_when_stopped(&r); // a second one within 10 s says why
    EXPECT_STREQ(message_line(0), "Settings not applied.  Mechanic can't keep up error.");
    // Emptied so that the blank line checked next can only mean that no new message came.
    clear_message_log();
    game.sim_clock = 116.0; // more than 10 s after the last refusal
    apply_setup_when_stopped(&r);
    EXPECT_STREQ(message_line(0), "");
    moving_at(0.1);
    apply_setup_when_stopped(&r);
    EXPECT_EQ(rider_get_roll_damping(&r), 33.0f);
}

// Each value has a fixed place in the report, with its letter if it changed and a dash if not.
// Building the report clears the marks, so the second one shows the m alone and no d.
TEST_F(RiderSetup, TheReportNamesTheChangedValues)
{
    char report[64];
    EXPECT_EQ(build_setup_change_report(report), 0);
    roll_damping_slider.value = 70;
    apply_bike_setup(&r);
    ASSERT_EQ(build_setup_change_report(report), 1);
    EXPECT_STREQ(report, "[SPAM] Setup change -d--------------------------------------\n");
    EXPECT_EQ(build_setup_change_report(report), 0); // reported once
    rider_mass_distribution_slider.value = 0.5;
    apply_bike_setup(&r);
    report_setup_changes();
    EXPECT_STREQ(message_line(0), "[SPAM] Setup change ---------------------------------------m\n");
}

TEST_F(Setups, ASetUpFileRoundTrips)
{
    roll_damping_slider.value = 33;
    // 1/128 is exact in binary but needs seven decimals in text; a writer that rounded to six
    // would fail the equality below.
    land_damping_rampup_slider.value = 0.0078125;
    choice_select_by_name(&bike_choice, "kx125");
    text_field_set(&rider_name_field, "Rider Two");
    // Blanks around the typed name are dropped, so the file is found as "mine".
    write_setup_file("  mine  ");
    EXPECT_STREQ(message_line(0), "Setup written");
    EXPECT_TRUE(fs::exists(env.home() / "setups" / "mine"));
    // Puts the defaults back, so that the values checked below can only have come from the file.
    reset_bike_setup();
    read_setup_file("mine");
    EXPECT_STREQ(message_line(0), "Setup updated");
    EXPECT_EQ(roll_damping_slider.value, 33);
    EXPECT_EQ(land_damping_rampup_slider.value, 0.0078125);
    EXPECT_STREQ(bike_choice.items[bike_choice.current], "kx125");
    EXPECT_STREQ(rider_name_field.text, "Rider Two");
    EXPECT_EQ(appearance_changed, 1);
    std::string text = env.read("setups/mine");
    // One line for each pair written; a key added to or taken from the file changes this count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 58);
}

TEST_F(Setups, AMissingFileSaysSo)
{
    read_setup_file("nothing here");
    EXPECT_STREQ(message_line(0), "Error reading setup");
    // The flag is expected to be set after a failed read too, not only after a successful one.
    EXPECT_EQ(appearance_changed, 1);
}

TEST_F(Setups, TypedNamesStayInsideTheSetupsFolder)
{
    // Covers both kinds of slash, a leading dot, the parent folder, an empty name and one of
    // blanks alone. Reading and writing must both refuse each of them.
    for (const char* name : {"../config", "a/b", "a\\b", ".hidden", "..", "", "   "}) {
        clear_message_log();
        write_setup_file(name);
        EXPECT_STREQ(message_line(0), "Error writing setup") << name;
        read_setup_file(name);
        EXPECT_STREQ(message_line(0), "Error reading setup") << name;
    }
    // This is where "../config" would have ended up, one level above the setups folder.
    EXPECT_FALSE(fs::exists(env.home() / "config"));
    EXPECT_EQ(user_file_name_ok("my setup (wet).txt"), 1);
    // Two dots in a row are refused even inside a name, while the single dot, blanks and brackets
    // above are fine.
    EXPECT_EQ(user_file_name_ok("fast..txt"), 0);
}

TEST_F(Setups, AWriteThatCannotReplaceTheFileSaysSo)
{
    // The name itself is acceptable, so the error has to come from the blocked path and not from
    // the name check.
    env.block("setups/taken");
    write_setup_file("taken");
    EXPECT_STREQ(message_line(0), "Error writing setup");
}

} // namespace
