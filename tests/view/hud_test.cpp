// The HUD, the lap readout and the overlay's texts on the recording fake
// GL: riders moved by hand round the round track of the race-rules tests
// over a flat field, the generated fonts and HUD pictures.
#include "view/hud.h"
#include "view/lap_readout.h"
#include "view/race_overlay.h"

#include "../race/race_rules_fixture.h"

#include "core/fake_gl.h"
#include "core/fonts.h"
#include "core/gl.h"
#include "core/textures.h"
#include "game/game.h"
#include "game/program.h"
#include "game/projection.h"
#include "game/setups.h"
#include "race/track_load.h"
#include "terrain/terrain.h"
#include "terrain/terrain_files.h"

#include <ode/ode.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kPosition = 0; // vattr_position
constexpr int kColour = 3;   // vattr_color
constexpr int kTexcoord = 8; // vattr_texcoord
constexpr double kDegrees = 57.29577951308232;

struct point {
    float x, y;
};

// A vertex of a draw where the draw's model-view puts it (x and y at depth
// -1, the HUD space).
point placed(const fake_gl_draw& d, size_t i)
{
    const auto& v = d.attributes[kPosition][i];
    const std::vector<float>& m = d.modelview;
    if (m.size() != 16)
        return {v[0], v[1]};
    return {m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12], m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13]};
}

bool colour_is(const fake_gl_draw& d, size_t i, float r, float g, float b)
{
    const auto& c = d.attributes[kColour][i];
    return std::fabs(c[0] - r) < 1e-4f && std::fabs(c[1] - g) < 1e-4f && std::fabs(c[2] - b) < 1e-4f;
}

class Hud : public race_rules_test {
protected:
    terrain field = {};

    void SetUp() override
    {
        race_rules_test::SetUp();
        // The generated fonts and pictures live in the default data.
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        fake_gl_reset();
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        ASSERT_EQ(create_shaders(), 1);
        load_fonts();
        program.tach_texture = read_texture("!@tach.png");
        program.shifter_texture = read_texture("!@shifter.png");
        program.pitboard_texture = read_texture("!@pitboard.png");
        ASSERT_NE(program.tach_texture, 0);
        // A flat field of 1024 ft round the circle, and a map picture.
        terrain_reset(&field);
        ASSERT_EQ(terrain_allocate(&field, 6, 8.0f, 0.0f, 1.0f), 1);
        terrain_finish_heights(&field);
        track.ground = &field;
        track_state.track_map_texture = program.pitboard_texture;
        set_projection(1280, 720, 90.0f);
        reset_setting_widgets_for_test();
        fake_gl.draws.clear();
        fake_gl.calls.clear();
    }
    void TearDown() override
    {
        EXPECT_TRUE(fake_gl.errors.empty()) << fake_gl.errors.front();
        track.ground = nullptr;
        track_state = track_load_state{};
        free_terrain(&field);
        free_fonts();
        delete_textures(1);
        program.tach_texture = program.shifter_texture = program.pitboard_texture = 0;
        gl_set_loader(nullptr);
        session.finish_tics = session.finish_laps = 0;
        race_rules_test::TearDown();
    }

    static void reset_setting_widgets_for_test()
    {
        lean_indicator_choice.current = 1;
        game.map_scale = 1.0f;
    }

    // The watched rider at the circle's start, upright.
    rider* one_rider(int slot = 0)
    {
        rider* r = add_rider(slot, "7", "cr125");
        mover(int(riders.size()) - 1).on_circle(0.0);
        return r;
    }

    // The needle: the one dark red triangle.
    const fake_gl_draw* needle() const
    {
        for (const fake_gl_draw& d : fake_gl.draws)
            if (d.attributes[kPosition].size() == 3 && colour_is(d, 0, 0.75f, 0.0f, 0.0f))
                return &d;
        return nullptr;
    }
};

struct needle_case {
    const char* name;
    float rpm;
    double degrees; // clockwise from straight up
};

class HudNeedle : public Hud, public ::testing::WithParamInterface<needle_case> {};

TEST_P(HudNeedle, TurnsClockwiseFromTheLeftAtZeroOverTheTopToSixteenThousand)
{
    rider* r = one_rider();
    r->crank_speed = GetParam().rpm / 9.549296585513721f;
    draw_hud(0);
    const fake_gl_draw* d = needle();
    ASSERT_NE(d, nullptr);
    // The gauge centre is one unit in from the bottom right corner.
    const float u = kGaugeUnit * view_half_height;
    point tip = placed(*d, 0);
    double dx = tip.x - (view_half_width - u), dy = tip.y - (-view_half_height + u);
    EXPECT_NEAR(std::atan2(dx, dy) * kDegrees, GetParam().degrees, 0.05);
    EXPECT_NEAR(std::hypot(dx, dy), 0.75 * u, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Speeds, HudNeedle,
                         ::testing::Values(needle_case{"Idle", 0.0f, -135.0}, needle_case{"Middle", 8000.0f, 0.0},
                                           needle_case{"Top", 16000.0f, 135.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hud, EachGearShowsItsCellOfTheShifterGrid)
{
    rider* r = one_rider();
    const float third = 1.0f / 3.0f;
    for (int gear = 0; gear <= 6; ++gear) {
        SCOPED_TRACE(gear);
        r->gear = gear;
        fake_gl.draws.clear();
        draw_hud(0);
        // The gear quad is the one drawn at +-1/3 gauge units.
        const fake_gl_draw* cell = nullptr;
        for (const fake_gl_draw& d : fake_gl.draws) {
            if (d.attributes[kPosition].size() != 6)
                continue;
            float lo = 1e9f, hi = -1e9f;
            for (const auto& v : d.attributes[kPosition])
                lo = std::min(lo, v[0]), hi = std::max(hi, v[0]);
            if (std::fabs(lo + third) < 1e-6f && std::fabs(hi - third) < 1e-6f)
                cell = &d;
        }
        ASSERT_NE(cell, nullptr);
        float s0 = 1, t0 = 1, s1 = 0, t1 = 0;
        for (const auto& t : cell->attributes[kTexcoord]) {
            s0 = std::min(s0, t[0]), t0 = std::min(t0, t[1]);
            s1 = std::max(s1, t[0]), t1 = std::max(t1, t[1]);
        }
        EXPECT_NEAR(s0, float(gear % 3) * third, 1e-6);
        EXPECT_NEAR(t0, float(gear / 3) * third, 1e-6);
        EXPECT_NEAR(s1 - s0, third, 1e-6);
        EXPECT_NEAR(t1 - t0, third, 1e-6);
    }
}

struct lean_case {
    const char* name;
    float lean; // radians about the bike's forward axis
    bool warning;
};

class HudLean : public Hud, public ::testing::WithParamInterface<lean_case> {};

TEST_P(HudLean, TheArcTurnsRedBeyondAFifthOfPi)
{
    rider* r = one_rider();
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 0, 1, GetParam().lean);
    dBodySetRotation(rider_get_frame_body(r), R);
    EXPECT_NEAR(std::fabs(rider_lean_angle(r)), std::fabs(GetParam().lean), 1e-5);
    draw_hud(0);
    // The arc is the quad strip whose outer vertices lie one lean unit
    // (four gauge units) from the screen centre.
    const float outer = 0.9336100509462797f * view_half_height;
    const fake_gl_draw* arc = nullptr;
    for (const fake_gl_draw& d : fake_gl.draws)
        if (d.attributes[kPosition].size() >= 4) {
            point p = placed(d, 1);
            if (std::fabs(std::hypot(p.x, p.y) - outer) < 1e-4f && d.attributes[kColour][1][3] > 0.0f)
                arc = &d;
        }
    ASSERT_NE(arc, nullptr);
    // Clear at the inner edge, a quarter-opaque dark shadow (red when warning)
    // at the outer.
    const auto& in = arc->attributes[kColour][0];
    const auto& c = arc->attributes[kColour][1];
    const float red = GetParam().warning ? 1.0f : 0.0f;
    EXPECT_FLOAT_EQ(in[0], red);
    EXPECT_FLOAT_EQ(in[1], 0.0f);
    EXPECT_FLOAT_EQ(in[2], 0.0f);
    EXPECT_FLOAT_EQ(in[3], 0.0f);
    EXPECT_FLOAT_EQ(c[0], red);
    EXPECT_FLOAT_EQ(c[1], 0.0f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 0.25f);
    // The arc runs from straight up (or down) over the side the bike leans to.
    size_t n = arc->attributes[kPosition].size();
    point first = placed(*arc, 1), last = placed(*arc, n - 1);
    double sweep = std::fabs(std::atan2(first.x, first.y) - std::atan2(last.x, last.y));
    EXPECT_NEAR(std::fmin(sweep, 2 * 3.141592653589793 - sweep), std::fabs(GetParam().lean), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Leans, HudLean,
                         ::testing::Values(lean_case{"ThirtyDegreesLeft", 0.5236f, false},
                                           lean_case{"ThirtyFiveDegreesRight", -0.6109f, false},
                                           lean_case{"FortyDegreesLeft", 0.6981f, true},
                                           lean_case{"FortyDegreesRight", -0.6981f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An upright bike, or one a hair off upright, draws no arc at all: no
// sliver across the middle of the view.
TEST_F(Hud, TheLeanArcIsEmptyWhenUpright)
{
    rider* r = one_rider();
    const float outer = 0.9336100509462797f * view_half_height;
    for (float lean : {0.0f, 0.002f, -0.002f}) {
        dMatrix3 R;
        dRFromAxisAndAngle(R, 0, 0, 1, lean);
        dBodySetRotation(rider_get_frame_body(r), R);
        fake_gl.draws.clear();
        draw_hud(0);
        int arcs = 0;
        for (const fake_gl_draw& d : fake_gl.draws)
            if (d.attributes[kPosition].size() >= 4) {
                point p = placed(d, 1);
                arcs += std::fabs(std::hypot(p.x, p.y) - outer) < 1e-4f;
            }
        EXPECT_EQ(arcs, 0) << lean;
    }
}

TEST_F(Hud, TheMapShowsEveryRiderWithTheLeaderGreenAndOnTop)
{
    for (int k = 0; k < 3; ++k) {
        add_rider(k, k == 0 ? "7" : (k == 1 ? "12" : "33"), "cr125");
        mover(k).on_circle(0.5 * k);
    }
    // Slot 2 leads.
    running_order[0] = {2, 5, 100};
    running_order[1] = {0, 4, 90};
    running_order[2] = {1, 3, 80};
    running_count = 3;
    draw_hud(0);
    const float extent = field.extent;
    int black = 0, green = 0, white = 0;
    point green_centre = {0, 0};
    bool green_last = false;
    const fake_gl_draw* dots = nullptr;
    for (const fake_gl_draw& d : fake_gl.draws)
        if (d.attributes[kPosition].size() == 36)
            dots = &d; // 3 outlines and 3 dots, two triangles each
    ASSERT_NE(dots, nullptr);
    for (size_t i = 0; i < dots->attributes[kPosition].size(); ++i) {
        const auto& v = dots->attributes[kPosition][i];
        if (colour_is(*dots, i, 0, 0, 0))
            ++black;
        else if (colour_is(*dots, i, 0, 1, 0)) {
            ++green;
            green_centre.x += v[0] / 6, green_centre.y += v[2] / 6;
            green_last = i >= 30;
        } else if (colour_is(*dots, i, 1, 1, 1))
            ++white;
    }
    EXPECT_EQ(black, 18);
    EXPECT_EQ(green, 6);
    EXPECT_EQ(white, 12);
    EXPECT_TRUE(green_last);
    const dReal* p = dBodyGetPosition(rider_get_frame_body(rider_slots[2]));
    EXPECT_NEAR(green_centre.x, p[0] / extent, 1e-5);
    EXPECT_NEAR(green_centre.y, p[2] / extent, 1e-5);
}

TEST_F(Hud, ABikeStandingOnEndStillGetsAFiniteArrow)
{
    rider* r = one_rider();
    dMatrix3 R;
    dRFromAxisAndAngle(R, 1, 0, 0, -1.5707963267948966); // the frame's z axis straight up
    dBodySetRotation(rider_get_frame_body(r), R);
    const dReal* now = dBodyGetRotation(rider_get_frame_body(r));
    ASSERT_NEAR(now[2], 0.0, 1e-6);
    ASSERT_NEAR(now[10], 0.0, 1e-6);
    draw_hud(0);
    int red = 0;
    for (const fake_gl_draw& d : fake_gl.draws)
        for (size_t i = 0; i < d.attributes[kPosition].size(); ++i) {
            point p = placed(d, i);
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            red += colour_is(d, i, 1, 0, 0) && d.attributes[kPosition].size() == 12;
        }
    EXPECT_EQ(red, 6); // both red triangles of the arrow
}

struct length_case {
    const char* name;
    int minutes;
    int laps;
    const char* text;
};

class RaceLength : public Hud, public ::testing::WithParamInterface<length_case> {};

TEST_P(RaceLength, TheTitleShowsTheRaceLength)
{
    session.finish_tics = GetParam().minutes * 60 * 128;
    session.finish_laps = GetParam().laps;
    char text[64];
    format_race_length(text, sizeof text);
    EXPECT_STREQ(text, GetParam().text);
    // The title draws that very text (its glyphs, without blanks, with a
    // shadow) while the race is young, and nothing at 3 s.
    size_t glyphs = 0;
    for (const char* p = GetParam().text; *p; ++p)
        glyphs += *p != ' ';
    auto count_text_draws = [&] {
        int n = 0;
        for (const fake_gl_draw& d : fake_gl.draws)
            n += d.elements.size() == 6 * glyphs;
        return n;
    };
    current_tic = 2 * 128;
    draw_hud(0); // no rider: the map and the title only
    EXPECT_GE(count_text_draws(), 2);
    fake_gl.draws.clear();
    current_tic = 3 * 128;
    draw_hud(0);
    EXPECT_EQ(count_text_draws(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RaceLength,
                         ::testing::Values(length_case{"TimeAndLaps", 10, 2, "10 minutes + 2 laps"},
                                           length_case{"LapsOnly", 0, 5, "5 laps"},
                                           length_case{"TimeOnly", 15, 0, "15 minutes"},
                                           length_case{"OneLap", 0, 1, "1 lap"},
                                           length_case{"OneMinute", 1, 0, "1 minute"},
                                           length_case{"OneMinuteAndOneLap", 1, 1, "1 minute + 1 lap"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Overlay texts ---------------------------------------------------------

TEST_F(Hud, UnofficialResultsLeaveGapsInTheNumbering)
{
    // F = 9 and N = 8: 17 gates are two laps.
    rider* a = add_rider(0, "7", "cr125");
    rider* b = add_rider(1, "12", "cr125");
    rider* c = add_rider(2, "33", "cr125");
    stamp(a, 17, 100, 400);
    stamp(b, 12, 110, 400); // still on its second lap
    stamp(c, 17, 120, 400);
    a->finished = 1;
    c->finished = 1;
    running_order[0] = {0, 17, 100 + 16 * 400};
    running_order[1] = {1, 12, 110 + 11 * 400};
    running_order[2] = {2, 17, 120 + 16 * 400};
    running_count = 3;
    ASSERT_STREQ(results_title(), "Unofficial Results");
    results_row rows[4];
    ASSERT_EQ(results_table_rows(rows, 4), 2);
    EXPECT_STREQ(rows[0].place, "1");
    EXPECT_STREQ(rows[1].place, "3");
    EXPECT_STREQ(rows[1].number, " 33");
    EXPECT_STREQ(rows[1].laps, "L2");
    // Behind the entry before it (unshown slot 1) at their last common gate.
    EXPECT_STREQ(rows[1].gap, "  0.078");
    // Nothing is drawn while the leader is still riding.
    a->finished = 0;
    a->gates_passed = running_order[0].gates_passed = 16;
    EXPECT_EQ(results_title(), nullptr);
}

TEST_F(Hud, OneLapCompletedShowsNoBestLap)
{
    rider* a = add_rider(0, "7", "cr125");
    stamp(a, 9, 100, 400); // lap 1 only
    a->finished = 1;
    running_order[0] = {0, 9, 100 + 8 * 400};
    running_count = 1;
    results_row row;
    ASSERT_EQ(results_table_rows(&row, 1), 1);
    EXPECT_STREQ(row.best_lap, "(0)");
    EXPECT_STREQ(row.best_time, "0:00.000");
}

TEST_F(Hud, TheFinalResultsSaySo)
{
    rider* a = add_rider(0, "7", "cr125");
    stamp(a, 17, 100, 400);
    a->finished = 1;
    results_table[0] = {0, 17, 100 + 16 * 400};
    results_count = 1;
    session.results_final = 1;
    EXPECT_STREQ(results_title(), "Final Results");
    session.results_final = 0;
    results_count = 0;
}

TEST_F(Hud, ReadoutsOfSpeedAndTime)
{
    char text[64];
    const float v[3] = {0.0f, 22.0f, 0.0f};
    speed_text(text, sizeof text, v);
    EXPECT_STREQ(text, "Speed - 15.00");
    gate_drop_tic = 640;
    current_tic = 300;
    race_time_text(text, sizeof text);
    EXPECT_STREQ(text, "Time - 0:00.0 ");
    current_tic = 640 + 75 * 128 + 55; // 75.43 s after the drop
    race_time_text(text, sizeof text);
    EXPECT_STREQ(text, "Time - 1:15.4 ");
}

TEST_F(Hud, TheBoardFollowsTheOrderAndBestLapSkipsTheFirst)
{
    rider* a = add_rider(0, "7", "cr125");
    rider* b = add_rider(1, "12", "cr125");
    // a: lap 1 of 3000 tics, lap 2 of 3300, lap 3 of 3200 (75.43 s is 9655 tics).
    stamp(a, 9, 0, 375);        // lap 1 ends at index 8: tic 3000
    for (int i = 9; i < 17; ++i) // lap 2 ends at index 16
        rider_set_gate_time(a, i, 3000 + (i - 8) * 3300 / 8);
    for (int i = 17; i < 25; ++i)
        rider_set_gate_time(a, i, 6300 + (i - 16) * 9655 / 8);
    a->gates_passed = 25;
    stamp(b, 20, 10, 600); // a lap down and slower
    running_order[0] = {0, 25, rider_get_gate_time(a, 24)};
    running_order[1] = {1, 20, rider_get_gate_time(b, 19)};
    running_count = 2;
    EXPECT_EQ(best_lap_number(a), 2);
    lap_readout_text t;
    ASSERT_EQ(lap_readout_texts(0, &t), 1);
    EXPECT_STREQ(t.place, "L4 P1");
    EXPECT_STREQ(t.last, "Last - 1:15.4 ");
    EXPECT_STREQ(t.best, "Best - 0:25.7");
    EXPECT_EQ(t.gap[0], '+');
    ASSERT_EQ(lap_readout_texts(1, &t), 1);
    EXPECT_STREQ(t.place, "L3 P2");
    EXPECT_EQ(t.gap[0], '-');
    // Before any gate is timed the gap is no gap at all, for every place.
    running_order[0].gates_passed = running_order[1].gates_passed = 0;
    running_order[0].tics = running_order[1].tics = 0;
    ASSERT_EQ(lap_readout_texts(1, &t), 1);
    EXPECT_STREQ(t.gap, "+0.0 ");
}

TEST_F(Hud, TheTickerAlternatesOneEntryWithABlankSlot)
{
    EXPECT_EQ(ticker_first_slot_entry(0.0, 1), 0);
    EXPECT_EQ(ticker_first_slot_entry(2.5, 1), 1);
    EXPECT_EQ(ticker_first_slot_entry(4.1, 1), 0);
    EXPECT_EQ(ticker_first_slot_entry(7.0, 0), 0);
}

} // namespace
