// The bike set-up screens (Bike Setup, Suspension and Gearing, Advanced
// Stability Setup) through menu_key: the push of each change to the watched
// rider and the mechanic's refusals, stability rewriting its sixteen values,
// the Name and Number fields, '*', the choosers, the derived values of the
// suspension screen, a change reaching the rider's physics and "@config";
// and the three screens drawn on a real context at 1280 x 720, kept as
// pictures in the build's artifacts folder (skipped without a display).
#include "tests/view/menu_keys.h"
#include "view/menu_bike_setup.h"
#include "view/menus.h"

#include "core/files.h"
#include "core/fonts.h"
#include "core/gl.h"
#include "core/textures.h"
#include "game/config.h"
#include "game/control_hooks.h"
#include "game/frame_loop.h"
#include "game/game.h"
#include "game/messages.h"
#include "game/program.h"
#include "game/projection.h"
#include "game/setups.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "riders/bike_table.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_setup.h"
#include "tests/game/home_fixture.h"
#include "tests/render_picture.h"
#include "tests/view/menu_window.h"
#include "view/menu_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace menu_test_keys;

constexpr char kMechanic[] = "Settings not applied.  Mechanic can't keep up error.";
constexpr int kWatched = 3;

// The watched slot's rider and kind as the race would report them.
rider* watched_rider = nullptr;
int watched_status = 0;

rider* slot_rider_of(int slot)
{
    return slot == kWatched ? watched_rider : nullptr;
}

int slot_status_of(int slot)
{
    return slot == kWatched ? watched_status : 1;
}

// A rider of the chosen stock bike with a frame body in a world of its own,
// watched from slot 3, standing still at game clock 100 s.
class BikeSetupScreens : public ::testing::Test {
protected:
    home_folder_env env;
    rider r{};

    void SetUp() override
    {
        reset_menus();
        reset_control_hooks();
        install_menu_keys();
        program.cursor_x = program.cursor_y = 0.0f;
        for (int i = 0; i < 4; ++i)
            relist_appearance(i);
        ASSERT_EQ(physics_create(), 1);
        r.bike_index = bike_model_index(bike_model_find("yz250f(2017)"));
        r.bodies[body_frame] = dBodyCreate(physics.world);
        watched_rider = &r;
        watched_status = 0;
        control_hooks.slot_rider = slot_rider_of;
        control_hooks.slot_status = slot_status_of;
        loop_state.watched_slot = kWatched;
        game.sim_clock = 100.0;
        appearance_changed = 0;
    }
    void TearDown() override
    {
        dBodyDestroy(r.bodies[body_frame]);
        physics_destroy();
        watched_rider = nullptr;
        loop_state.watched_slot = 0;
        reset_menus();
        reset_control_hooks();
        free_list_menus();
    }

    void moving_at(double speed) { dBodySetLinearVel(r.bodies[body_frame], 0, 0, speed); }

    // Opens a screen on a row, as the selection would have reached it.
    void at(int screen, int row)
    {
        current_menu = screen;
        menu_selection = row;
    }
    void keys(std::initializer_list<uint32_t> codes)
    {
        for (uint32_t c : codes)
            menu_key(c);
    }
    void type(const char* text)
    {
        for (const char* p = text; *p; ++p)
            menu_key(uint8_t(*p));
    }
};

// --- The push to the watched rider -------------------------------------------

TEST_F(BikeSetupScreens, DownThroughTheSuspensionScreenWhileRidingFastIsRefusedAndSaysSo)
{
    fork_sliders[0].value = 90;
    at(menu_suspension, 0);
    moving_at(20.0);
    for (int i = 0; i < 20; ++i) {
        game.sim_clock += 0.25;
        menu_key(kDown);
    }
    EXPECT_EQ(menu_selection, 20);
    // Every row reached asked the mechanic; the first refusal was silent,
    // the later ones within 10 s said why, and the bike kept its set-up.
    EXPECT_STREQ(message_line(0), kMechanic);
    EXPECT_DOUBLE_EQ(last_refusal_time, game.sim_clock);
    EXPECT_EQ(rider_get_roll_damping(&r), 0.0f);
    EXPECT_EQ(r.fork.compression, 0.0f);
    // Once the bike stands still the next key brings the whole set-up in.
    moving_at(0.0);
    menu_key(kUp);
    EXPECT_EQ(rider_get_roll_damping(&r), 80.0f);
    EXPECT_FLOAT_EQ(r.fork.compression, bike_model_at(r.bike_index)->fork_damping[0] * std::pow(2.0f, 1.6f));
}

TEST_F(BikeSetupScreens, ASingleRefusalAfterAQuietSpellIsSilent)
{
    at(menu_bike_setup, 9);
    moving_at(5.0);
    menu_key(kDown); // onto Stability
    EXPECT_STREQ(message_line(0), "");
    EXPECT_DOUBLE_EQ(last_refusal_time, 100.0);
}

struct watched_case {
    const char* name;
    int status;
    bool pushed;
};

class WatchedRider : public BikeSetupScreens, public ::testing::WithParamInterface<watched_case> {};

// Keys on every pushing row of the three screens: only a local human's
// bike takes the set-up.
TEST_P(WatchedRider, TakesTheSetUpOnlyWhenALocalHumanRidesIt)
{
    watched_status = GetParam().status;
    roll_damping_slider.value = 33;
    at(menu_bike_setup, 10);
    for (int row = 10; row <= 24; ++row)
        keys({kRight, kLeft, kDown});
    at(menu_suspension, 0);
    for (int row = 0; row <= 20; ++row)
        keys({kDown, kRight});
    at(menu_stability, 0);
    for (int row = 0; row <= 16; ++row)
        keys({kDown, kLeft});
    if (GetParam().pushed) {
        EXPECT_NE(rider_get_roll_damping(&r), 0.0f);
        EXPECT_NE(rider_get_max_steering_force(&r), 0.0f);
    } else {
        // Untouched since the zeroed record: not one setter ran.
        EXPECT_EQ(rider_get_roll_damping(&r), 0.0f);
        EXPECT_EQ(rider_get_max_steering_force(&r), 0.0f);
        EXPECT_EQ(r.fork.compression, 0.0f);
        EXPECT_EQ(rider_get_front_brake_mode(&r), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WatchedRider,
                         ::testing::Values(watched_case{"LocalHuman", 0, true},
                                           watched_case{"Replayed", 1, false},
                                           watched_case{"Computer", 2, false}),
                         [](const ::testing::TestParamInfo<watched_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BikeSetupScreens, NoWatchedRiderMeansNoPush)
{
    watched_rider = nullptr;
    at(menu_suspension, 3); // Fork High Speed Rebound Damping
    keys({kRight, kDown, kRight});
    EXPECT_EQ(fork_sliders[2].value, 51);
    EXPECT_EQ(fork_sliders[3].value, 51);
    EXPECT_EQ(last_refusal_time, -20.0); // the mechanic was never asked
}

struct quiet_row_case {
    const char* name;
    int row;
};

class RowsThatStayOffTheBike : public BikeSetupScreens, public ::testing::WithParamInterface<quiet_row_case> {};

// Sticky sit/dab, reversed steering and the lean indicator change the
// choice only; the bike is not touched.
TEST_P(RowsThatStayOffTheBike, ChangeTheChoiceButPushNothing)
{
    at(menu_bike_setup, GetParam().row);
    menu_key(kRight);
    EXPECT_EQ(rider_get_roll_damping(&r), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Rows, RowsThatStayOffTheBike,
                         ::testing::Values(quiet_row_case{"StickySitDab", 21}, quiet_row_case{"ReversedSteering", 23},
                                           quiet_row_case{"LeanIndicator", 24}, quiet_row_case{"Bike", 3},
                                           quiet_row_case{"Name", 4}, quiet_row_case{"Helmet", 7}),
                         [](const ::testing::TestParamInfo<quiet_row_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BikeSetupScreens, SwitchRowsReachTheirChoiceAndTheBike)
{
    at(menu_bike_setup, 16); // Front Brake: Antilock
    menu_key(kRight);
    EXPECT_EQ(front_brake_choice.current, 0);
    EXPECT_EQ(rider_get_front_brake_mode(&r), 0);
    EXPECT_EQ(rider_get_roll_damping(&r), 80.0f);
    menu_key(kDown); // Rear Brake: Normal
    menu_key(kRight);
    EXPECT_EQ(rear_brake_choice.current, 1);
    EXPECT_EQ(rider_get_rear_brake_mode(&r), 1);
    at(menu_bike_setup, 22); // Realign After Fall
    menu_key(kLeft);
    EXPECT_EQ(auto_align_choice.current, 0);
    EXPECT_EQ(rider_get_auto_align(&r), 0);
    at(menu_bike_setup, 21);
    menu_key(kRight);
    EXPECT_EQ(sticky_dab_choice.current, 1);
    at(menu_bike_setup, 23);
    menu_key(kRight);
    EXPECT_EQ(reverse_steering_choice.current, 0);
    menu_key(kDown);
    menu_key(kRight);
    EXPECT_EQ(lean_indicator_choice.current, 0);
}

// --- Stability -----------------------------------------------------------------

menu_slider* const kDerived[16] = {
    &leveling_slider,           &roll_damping_slider,        &roll_limit_angle_slider,
    &roll_limit_factor_slider,  &steering_damping_slider,    &steering_strength_slider,
    &max_steering_force_slider, &direct_steering_slider,     &slow_damping_speed_slider,
    &slow_damping_factor_slider, &land_damping_rampup_slider, &land_damping_falloff_slider,
    &land_damping_factor_slider, &full_lock_speed_slider,    &restricted_lock_speed_slider,
    &restricted_lock_slider,
};

// Values no stability gives, one per derived slider.
void mark_derived()
{
    for (int i = 0; i < 16; ++i)
        kDerived[i]->value = 0.375 + i;
}

TEST_F(BikeSetupScreens, StabilityFortyToFortyOneRewritesAllSixteen)
{
    stability_slider.value = 40;
    mark_derived();
    at(menu_bike_setup, 10);
    menu_key(kRight);
    EXPECT_EQ(stability_slider.value, 41);
    std::vector<double> keyed;
    for (menu_slider* s : kDerived)
        keyed.push_back(s->value);
    apply_stability(41);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(keyed[size_t(i)], kDerived[i]->value) << kDerived[i]->label;
        EXPECT_NE(keyed[size_t(i)], 0.375 + i) << kDerived[i]->label;
    }
    EXPECT_EQ(current_menu, menu_bike_setup);
}

struct same_integer_case {
    const char* name;
    double stability;
    std::vector<uint32_t> codes;
};

class StabilityKeptWhole : public BikeSetupScreens, public ::testing::WithParamInterface<same_integer_case> {};

TEST_P(StabilityKeptWhole, LeavesTheSixteenAlone)
{
    stability_slider.value = GetParam().stability;
    mark_derived();
    at(menu_bike_setup, 9);
    for (uint32_t c : GetParam().codes)
        menu_key(c);
    EXPECT_EQ(menu_selection, 10);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(kDerived[i]->value, 0.375 + i) << kDerived[i]->label;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, StabilityKeptWhole,
    ::testing::Values(same_integer_case{"DownOntoTheRow", 40, {kDown}},
                      same_integer_case{"RightAtTheTop", 100, {kDown, kRight}},
                      same_integer_case{"LeftAtTheBottom", 0, {kDown, kLeft}},
                      same_integer_case{"ALetter", 40, {kDown, 'x'}}),
    [](const ::testing::TestParamInfo<same_integer_case>& info) { return std::string(info.param.name); });

TEST_F(BikeSetupScreens, TheStabilityScreenTunesOneValueAndLeavesStability)
{
    at(menu_stability, 0);
    keys({kDown, kDown, kLeft, kLeft}); // Roll Damping 80 -> 78
    EXPECT_EQ(roll_damping_slider.value, 78);
    EXPECT_EQ(stability_slider.value, 100);
    EXPECT_EQ(rider_get_roll_damping(&r), 78.0f);
    at(menu_stability, 16);
    menu_key(kDown); // stays on the last row
    EXPECT_EQ(menu_selection, 16);
    menu_key(kRight);
    EXPECT_EQ(restricted_lock_slider.value, 1.125);
    at(menu_stability, 0);
    menu_key(kEnter);
    EXPECT_EQ(current_menu, menu_bike_setup);
    EXPECT_EQ(menu_selection, 0);
}

// --- '*', Name and Number --------------------------------------------------------

struct star_case {
    const char* name;
    int row;
    int want_menu;
};

class Star : public BikeSetupScreens, public ::testing::WithParamInterface<star_case> {};

TEST_P(Star, OpensTheStabilityScreenFromTheStabilityRowOnly)
{
    at(menu_bike_setup, GetParam().row);
    menu_key('*');
    EXPECT_EQ(current_menu, GetParam().want_menu);
}

INSTANTIATE_TEST_SUITE_P(Rows, Star,
                         ::testing::Values(star_case{"Stability", 10, menu_stability},
                                           star_case{"Name", 4, menu_bike_setup},
                                           star_case{"Bike", 3, menu_bike_setup},
                                           star_case{"AutoClutch", 11, menu_bike_setup},
                                           star_case{"Back", 0, menu_bike_setup}),
                         [](const ::testing::TestParamInfo<star_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BikeSetupScreens, TheNumberOverwritesAndHoldsThreeCharacters)
{
    at(menu_bike_setup, 5);
    type("1234");
    EXPECT_STREQ(rider_number_field.text, "123");
    EXPECT_EQ(appearance_changed, 1);
    menu_key(8); // Backspace
    type("5");
    EXPECT_STREQ(rider_number_field.text, "125");
}

TEST_F(BikeSetupScreens, TheNameInsertsUpToSixtyThreeAndTakesAStarAsText)
{
    at(menu_bike_setup, 4);
    rider_name_field.cursor = 3;
    type("*");
    EXPECT_STREQ(rider_name_field.text, "Joe* Motocross");
    EXPECT_EQ(current_menu, menu_bike_setup);
    EXPECT_EQ(appearance_changed, 1);
    std::string full(63, 'a');
    text_field_set(&rider_name_field, full.c_str());
    rider_name_field.cursor = 30;
    type("Z");
    std::string want = std::string(30, 'a') + "Z" + std::string(32, 'a');
    EXPECT_EQ(std::string(rider_name_field.text), want);
    EXPECT_EQ(strlen(rider_name_field.text), 63u);
}

// --- Choosers and the bike ------------------------------------------------------

TEST_F(BikeSetupScreens, TheBikeChooserPicksABikeAndListsItsGraphicsAgain)
{
    at(menu_bike_setup, 3);
    menu_key(kEnter);
    ASSERT_EQ(current_menu, menu_chooser);
    EXPECT_STREQ(chooser_page.title, "Choose Bike");
    EXPECT_EQ(chooser_page.target, &bike_choice);
    // The third entry of the first page: "fc450(2018)".
    menu_selection = 4;
    menu_key(kEnter);
    EXPECT_EQ(current_menu, menu_bike_setup);
    EXPECT_STREQ(bike_choice.items[bike_choice.current], "fc450(2018)");
    EXPECT_EQ(appearance_changed, 1);
    EXPECT_STREQ(appearance_choices[2].items[0], "default");
    EXPECT_EQ(appearance_choices[2].current, 0);
}

TEST_F(BikeSetupScreens, SteppingTheBikeListsItsGraphicsAgain)
{
    const char* const stale[2] = {"default", "old look"};
    appearance_choices[2].items = stale;
    appearance_choices[2].count = 2;
    appearance_choices[2].current = 1;
    at(menu_bike_setup, 3);
    menu_key(kRight);
    EXPECT_STREQ(bike_choice.items[bike_choice.current], "250sxf(2016)");
    EXPECT_NE(appearance_choices[2].items, stale);
    EXPECT_EQ(appearance_choices[2].current, 0);
    EXPECT_EQ(appearance_changed, 1);
}

struct appearance_case {
    const char* name;
    int row;
    const char* title;
};

class AppearanceRows : public BikeSetupScreens, public ::testing::WithParamInterface<appearance_case> {};

TEST_P(AppearanceRows, OpenTheirChooserAndRaiseTheFlag)
{
    at(menu_bike_setup, GetParam().row);
    menu_key(kClick);
    ASSERT_EQ(current_menu, menu_chooser);
    EXPECT_STREQ(chooser_page.title, GetParam().title);
    EXPECT_EQ(chooser_page.target, &appearance_choices[GetParam().row - 6]);
    EXPECT_EQ(chooser_page.callback, &set_menu_choice);
    EXPECT_EQ(appearance_changed, 1);
    menu_key(kEnter); // Cancel: back to row 0 of the set-up screen
    EXPECT_EQ(current_menu, menu_bike_setup);
    EXPECT_EQ(menu_selection, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, AppearanceRows,
                         ::testing::Values(appearance_case{"RidingGear", 6, "Choose Riding Gear"},
                                           appearance_case{"Helmet", 7, "Choose Helmet"},
                                           appearance_case{"BikeGraphics", 8, "Choose Bike Graphics"},
                                           appearance_case{"WheelGraphics", 9, "Choose Wheel Graphics"}),
                         [](const ::testing::TestParamInfo<appearance_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BikeSetupScreens, TheButtonsOpenTheirScreensAndTheBackButtonsReturn)
{
    at(menu_bike_setup, 0);
    keys({kDown, kEnter});
    EXPECT_EQ(current_menu, menu_suspension);
    EXPECT_EQ(menu_selection, 0);
    menu_key(kEnter);
    EXPECT_EQ(current_menu, menu_bike_setup);
    keys({kDown, kDown, kEnter});
    EXPECT_EQ(current_menu, menu_stability);
    menu_key(' ');
    EXPECT_EQ(current_menu, menu_bike_setup);
    menu_key(kEnter);
    EXPECT_EQ(current_menu, menu_main);
    EXPECT_EQ(menu_last_row(menu_bike_setup), 24);
    EXPECT_EQ(menu_last_row(menu_suspension), 20);
    EXPECT_EQ(menu_last_row(menu_stability), 16);
}

// The main menu's Bike Setup row opens the screen itself.
TEST_F(BikeSetupScreens, TheMainMenuRowOpensBikeSetup)
{
    at(menu_main, 5);
    menu_key(kEnter);
    EXPECT_EQ(current_menu, menu_bike_setup);
    EXPECT_EQ(menu_selection, 0);
}

// --- Derived values of the suspension screen -------------------------------------

TEST_F(BikeSetupScreens, SprocketsAtMinusTwoShowTheStockTeethLessTwo)
{
    const bike_model* bike = bike_model_find("yz250f(2017)");
    at(menu_suspension, 14);
    keys({kLeft, kLeft, kLeft}); // clamped at -2
    EXPECT_EQ(front_sprocket_slider.value, -2);
    char text[64], want[64];
    ASSERT_EQ(suspension_derived_text(14, text, sizeof text), 1);
    snprintf(want, sizeof want, "%d.00 teeth", bike_model_front_sprocket(bike) - 2);
    EXPECT_STREQ(text, want);
    rear_sprocket_slider.value = -2;
    ASSERT_EQ(suspension_derived_text(15, text, sizeof text), 1);
    snprintf(want, sizeof want, "%d.00 teeth", bike_model_rear_sprocket(bike) - 2);
    EXPECT_STREQ(text, want);
}

TEST_F(BikeSetupScreens, SpringsShowTheBikesRangeAtTheSlidersFraction)
{
    const bike_model* bike = bike_model_find("yz250f(2017)");
    fork_sliders[4].value = 25;
    char text[64], want[64];
    ASSERT_EQ(suspension_derived_text(5, text, sizeof text), 1);
    snprintf(want, sizeof want, "%.3f kg/mm", double(bike_model_fork_spring_rate(bike, 0.25f)));
    EXPECT_STREQ(text, want);
    shock_sliders[5].value = 100;
    ASSERT_EQ(suspension_derived_text(13, text, sizeof text), 1);
    snprintf(want, sizeof want, "%.2f mm", double(bike_model_shock_preload(bike, 1.0f)));
    EXPECT_STREQ(text, want);
    // Rows without a derived value, and a bike that is not a stock model.
    EXPECT_EQ(suspension_derived_text(1, text, sizeof text), 0);
    EXPECT_EQ(suspension_derived_text(20, text, sizeof text), 0);
    const char* const unknown[1] = {"not a bike"};
    bike_choice.items = unknown;
    bike_choice.count = 1;
    bike_choice.current = 0;
    EXPECT_EQ(suspension_derived_text(5, text, sizeof text), 0);
}

// --- Into the rider and across a restart ----------------------------------------

TEST_F(BikeSetupScreens, AChangeThroughTheKeysReachesTheRiderAndSurvivesARestart)
{
    at(menu_suspension, 0);
    keys({kDown, kRight, kRight, kRight, kRight, kRight}); // fork high-speed compression 55
    const bike_model* bike = bike_model_at(r.bike_index);
    EXPECT_FLOAT_EQ(r.fork.compression, bike->fork_damping[0] * std::pow(2.0f, 55 * 0.04f - 2.0f));
    at(menu_stability, 2);
    keys({kLeft}); // roll damping 79
    EXPECT_EQ(rider_get_roll_damping(&r), 79.0f);
    at(menu_bike_setup, 16);
    keys({kRight}); // front brake Normal
    EXPECT_EQ(rider_get_front_brake_mode(&r), 0);
    at(menu_bike_setup, 5);
    type("42");
    ASSERT_EQ(write_config(), 1);

    reset_config_defaults();
    ASSERT_EQ(fork_sliders[0].value, 50);
    read_config();
    EXPECT_EQ(fork_sliders[0].value, 55);
    EXPECT_EQ(roll_damping_slider.value, 79); // after stability's own line
    EXPECT_EQ(front_brake_choice.current, 0);
    EXPECT_STREQ(rider_number_field.text, "429");
    rider fresh{};
    fresh.bike_index = r.bike_index;
    fresh.bodies[body_frame] = r.bodies[body_frame];
    apply_bike_setup(&fresh);
    EXPECT_EQ(fresh.fork.compression, r.fork.compression);
    EXPECT_EQ(rider_get_roll_damping(&fresh), 79.0f);
}

// --- On a real context -------------------------------------------------------------

constexpr int kWidth = 1280, kHeight = 720;

struct picture {
    std::vector<uint8_t> rgb; // rows from the bottom
    const uint8_t* at(int x, int y_from_top) const
    {
        return &rgb[(size_t(kHeight - 1 - y_from_top) * kWidth + size_t(x)) * 3];
    }
};

bool overlap(const hit_rect& a, const hit_rect& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Pixels of a rectangle that stand out from the dimmed background: the
// text and filled parts of a widget.
int bright_pixels(const picture& p, const hit_rect& r)
{
    int n = 0;
    for (int y = r.y0 + 1; y < r.y1; ++y)
        for (int x = r.x0 + 1; x < r.x1; ++x) {
            const uint8_t* q = p.at(x, y);
            if (q[0] > 150 && q[1] > 150 && q[2] > 150)
                ++n;
        }
    return n;
}

class BikeSetupPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { menu_window::open("bike setup", "bike_setup_pictures_xdg", kWidth, kHeight); }
    static void TearDownTestSuite() { menu_window::close(); }
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display: run under xvfb-run";
        ASSERT_TRUE(menu_window::ready());
        reset_menus();
        reset_config_defaults();
        install_menu_keys();
        init_list_menus();
    }
    void TearDown() override
    {
        reset_menus();
        free_list_menus();
    }

    static picture draw(int screen, int selection) { return {menu_window::draw(screen, selection)}; }

    // Every row lies inside the window, apart from every other row, and
    // shows text or a filled part.
    static void check_rows(const picture& p, int screen)
    {
        const hit_rect* const* rows = menu_row_list(screen);
        int n = 0;
        for (; rows[n]; ++n) {
            const hit_rect& a = *rows[n];
            EXPECT_LT(a.x0, a.x1) << "row " << n;
            EXPECT_GE(a.x0, 0) << "row " << n;
            EXPECT_GE(a.y0, 0) << "row " << n;
            EXPECT_LE(a.x1, kWidth) << "row " << n;
            EXPECT_LE(a.y1, kHeight) << "row " << n;
            EXPECT_GT(bright_pixels(p, a), 20) << "row " << n << " shows nothing";
            for (int k = 0; k < n; ++k)
                EXPECT_FALSE(overlap(a, *rows[k])) << "rows " << k << " and " << n;
        }
        EXPECT_EQ(n, menu_last_row(screen) + 1);
    }
};

TEST_F(BikeSetupPictures, BikeSetupFitsTheWindowRowByRow)
{
    picture p = draw(menu_bike_setup, 10);
    ASSERT_FALSE(p.rgb.empty());
    check_rows(p, menu_bike_setup);
    // Bike, Name and Number stand beside the two buttons, right of them.
    EXPECT_GT(bike_choice.rect.x0, stability_slider.rect.x0 + (stability_slider.rect.x1 - stability_slider.rect.x0) / 3);
    EXPECT_LT(bike_choice.rect.y0, appearance_choices[0].rect.y0);
    // The right column of switches starts level with the left one.
    EXPECT_EQ(auto_dab_choice.rect.y0, arcade_choice.rect.y0);
    EXPECT_EQ(lean_indicator_choice.rect.y0, auto_shift_choice.rect.y0);
    keep_picture(p.rgb.data(), kWidth, kHeight, "menu_bike_setup.png");
}

TEST_F(BikeSetupPictures, SuspensionShowsTheDerivedValuesInGrey)
{
    picture p = draw(menu_suspension, 5);
    ASSERT_FALSE(p.rgb.empty());
    check_rows(p, menu_suspension);
    keep_picture(p.rgb.data(), kWidth, kHeight, "menu_suspension.png");
    // The derived values, grey, where they read: in the label box before
    // the value box, and never on the bar, whose near-white fill (or the
    // selected row's near-white frame) would swallow them. Compared with
    // the same screen for a bike not in the table, which shows none. The
    // sprocket at 0 of its range leaves its bar empty; the fork spring at
    // full fills it; the selected row has the light frame.
    front_sprocket_slider.value = -2;
    fork_sliders[4].value = fork_sliders[4].max;
    const int selected = 12; // shock spring rate: derived, and highlighted
    picture with = draw(menu_suspension, selected);
    keep_picture(with.rgb.data(), kWidth, kHeight, "menu_suspension_derived.png");
    const char* const unknown[1] = {"not a bike"};
    const char* const* items = bike_choice.items;
    int count = bike_choice.count, current = bike_choice.current;
    bike_choice.items = unknown, bike_choice.count = 1, bike_choice.current = 0;
    picture without = draw(menu_suspension, selected);
    bike_choice.items = items, bike_choice.count = count, bike_choice.current = current;
    for (const menu_slider* slider : {&front_sprocket_slider, &fork_sliders[4], &shock_sliders[4]}) {
        SCOPED_TRACE(slider->label ? slider->label : "");
        const hit_rect& row = slider->rect;
        int on_bar = 0, in_label = 0, grey = 0;
        long long lift = 0;
        for (int y = row.y0 + 1; y < row.y1; ++y)
            for (int x = row.x0 + 1; x < row.x1; ++x) {
                const uint8_t* a = with.at(x, y);
                const uint8_t* b = without.at(x, y);
                if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
                    continue;
                if (x >= slider->bar_x0) {
                    ++on_bar;
                    continue;
                }
                ++in_label;
                grey += std::abs(a[0] - a[1]) < 8 && std::abs(a[1] - a[2]) < 8;
                lift += a[0] - b[0];
            }
        EXPECT_EQ(on_bar, 0);
        EXPECT_GT(in_label, 30);
        EXPECT_GT(grey, 30);
        // Lighter than the box behind them (on the bar's fill they were
        // darker than it) by a clear step on average, edges included.
        EXPECT_GT(lift, 15LL * in_label);
    }
}

TEST_F(BikeSetupPictures, StabilityFitsTheWindowRowByRow)
{
    picture p = draw(menu_stability, 1);
    ASSERT_FALSE(p.rgb.empty());
    check_rows(p, menu_stability);
    keep_picture(p.rgb.data(), kWidth, kHeight, "menu_stability.png");
}

} // namespace
