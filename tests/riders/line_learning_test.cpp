// Gate crossing and learning with riders moved round a circle by position:
// stamps, skipped gates and going back, lap ends that cannot be skipped,
// lap times, the finish and its latch, sections, failures and the run
// records of a computer rider, and the paths offered as new lines.
#include "circle_track.h"

#include "riders/autopilot_path.h"
#include "riders/lap_timing.h"
#include "riders/line_learning.h"
#include "riders/race_state.h"

#include "core/settings.h"

#include "../test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

int refreshes = 0;

class GateCrossing : public ::testing::Test {
protected:
    circle_track circle;
    moved_rider rider0{0};
    rider* r = rider0.r;
    void SetUp() override
    {
        current_tic = 0;
        gate_drop_tic = 0;
        race_laps = 10;
        running_count = 0;
        refreshes = 0;
        race_state_hooks h = {};
        h.refresh_running_order = [] {
            ++refreshes;
            sort_running_order();
        };
        race_state_set_hooks(&h);
    }
    void TearDown() override
    {
        race_state_set_hooks(nullptr);
        current_tic = gate_drop_tic = race_laps = running_count = 0;
    }
    // Rides from the current tic to tic `to`, learning every tic.
    void ride_to(int to, moved_rider& m, int tics = lap_tics, float offset = 0)
    {
        for (; current_tic < to; ++current_tic) {
            m.ride_at(current_tic, tics, offset);
            autopilot_learn(m.r);
        }
    }
    // Puts the rider at a gate's angle plus a little and learns once.
    void visit(double degrees, int tic)
    {
        current_tic = tic;
        rider0.on_circle(degrees * two_pi / 360.0);
        autopilot_learn(r);
    }
};

TEST_F(GateCrossing, SectionsAndLapEndsOfTheSequence)
{
    // F = 9 with position 0 flagged; N = 8.
    const int sections[][2] = {{-1, 0}, {0, 0}, {1, 0}, {2, 1}, {9, 8}, {10, 9}, {17, 16}, {18, 17}};
    for (const auto& s : sections)
        EXPECT_EQ(timing_section_index(s[0]), s[1]) << s[0];
    EXPECT_EQ(timing_position_entry(0), flagged_gate + 8);
    EXPECT_EQ(timing_position_entry(9), 0);
    EXPECT_EQ(timing_position_entry(20), 3);
    EXPECT_TRUE(timing_position_ends_lap(8));
    EXPECT_TRUE(timing_position_ends_lap(16));
    EXPECT_FALSE(timing_position_ends_lap(9));
    EXPECT_FALSE(timing_position_ends_lap(7));
}

TEST_F(GateCrossing, ARideStampsEveryGateAndTimesTheLaps)
{
    ride_to(2 * lap_tics + 1, rider0);
    ASSERT_EQ(r->gates_passed, 17);
    // The flagged gate at 22.5 degrees, then one every 45.
    EXPECT_NEAR(rider0.gate_time(0), lap_tics / 16, 1);
    for (int g = 1; g <= 16; ++g)
        EXPECT_NEAR(rider0.gate_time(g), (g % 8 == 0 ? 8 : g % 8) * lap_tics / 8 + (g > 8 ? lap_tics : 0), 1) << g;
    EXPECT_NEAR(rider_get_lap_time(r, 1), 30.0f, 0.02f);
    EXPECT_NEAR(rider_get_lap_time(r, 2), 30.0f, 0.02f);
    EXPECT_EQ(rider_get_laps_completed(r), 2);
    EXPECT_EQ(refreshes, 17);
    EXPECT_EQ(running_order[0].slot, 0);
    EXPECT_EQ(r->finished, 0);
}

TEST_F(GateCrossing, NotBeforeTheGateNorOutsideIt)
{
    visit(44.0, 10); // just before gate 0
    EXPECT_EQ(r->gates_passed, 0);
    visit(21.0, 11);
    EXPECT_EQ(r->gates_passed, 0);
    current_tic = 12;
    rider0.on_circle(23.0 * two_pi / 360.0, 40.0f, 31.0f); // past it, but wide
    autopilot_learn(r);
    EXPECT_EQ(r->gates_passed, 0);
    visit(23.0, 13);
    EXPECT_EQ(r->gates_passed, 1);
    EXPECT_EQ(rider0.gate_time(0), 13);
}

TEST_F(GateCrossing, SkippedGatesStayUnstampedAndCanBeTakenBack)
{
    visit(23.0, 100);  // position 0
    visit(136.0, 200); // gate 2 (position 3): positions 1 and 2 skipped
    EXPECT_EQ(r->gates_passed, 4);
    EXPECT_EQ(rider0.gate_time(1), -1);
    EXPECT_EQ(rider0.gate_time(2), -1);
    EXPECT_EQ(rider0.gate_time(3), 200);
    // Back to gate 0 (position 1, three behind): accepted since it was
    // skipped, and the position goes back with it.
    visit(46.0, 300);
    EXPECT_EQ(r->gates_passed, 2);
    EXPECT_EQ(rider0.gate_time(1), 300);
    EXPECT_EQ(rider0.gate_time(3), 200);
    visit(181.0, 400); // gate 3 is position 4, two ahead of 2: fine
    EXPECT_EQ(r->gates_passed, 5);
    visit(1.0, 500); // the finish is position 8, three ahead: too far
    EXPECT_EQ(r->gates_passed, 5);
}

TEST_F(GateCrossing, GoingBackNeedsASkippedGate)
{
    visit(23.0, 100);
    visit(46.0, 200);
    visit(91.0, 300);
    visit(136.0, 400);
    ASSERT_EQ(r->gates_passed, 4);
    visit(46.0, 500); // gate 0 again, nothing skipped
    EXPECT_EQ(r->gates_passed, 4);
    EXPECT_EQ(rider0.gate_time(1), 200);
}

TEST_F(GateCrossing, AnUnstampedLapEndCannotBeSkipped)
{
    for (int p = 0; p < 8; ++p) // positions 0 .. 7 (gates up to 6 at 315)
        visit(p == 0 ? 23.0 : 45.0 * p + 1, 100 * (p + 1));
    ASSERT_EQ(r->gates_passed, 8);
    visit(46.0, 1000); // gate 0 of lap 2 (position 9), past the unstamped finish
    EXPECT_EQ(r->gates_passed, 8);
    visit(1.0, 1100); // the finish itself
    EXPECT_EQ(r->gates_passed, 9);
    visit(46.0, 1200);
    EXPECT_EQ(r->gates_passed, 10);
}

TEST_F(GateCrossing, TheFinishLatchesAndEndsTheTiming)
{
    race_laps = 2;
    ride_to(2 * lap_tics + 1, rider0);
    EXPECT_EQ(r->gates_passed, 17);
    EXPECT_EQ(r->finished, 1);
    EXPECT_EQ(rider_is_finished(r), 1);
    ride_to(2 * lap_tics + lap_tics / 4, rider0); // on round: nothing more
    EXPECT_EQ(r->gates_passed, 17);

    // A second rider, on its first lap while the leader is through, has
    // finished at its first lap end.
    moved_rider other{1};
    int from = current_tic;
    for (; current_tic < from + 2 * lap_tics + 1; ++current_tic) {
        other.ride_at(current_tic - from);
        autopilot_learn(other.r);
        if (other.r->gates_passed == 9) {
            EXPECT_EQ(other.r->finished, 1); // the leader was through long before
        }
    }
    EXPECT_EQ(other.r->gates_passed, 9);
}

TEST_F(GateCrossing, ADownRiderTeachesNothingOfThatSection)
{
    settings.debug_level = 1;
    log_capture log;
    ride_to(lap_tics / 8 + 10, rider0); // through gate 0: position 2
    r->down = 1;                        // falls in section 1
    ride_to(lap_tics / 2 + 10, rider0); // on to gate 3 (position 5)
    settings.debug_level = 0;
    EXPECT_EQ(r->down, 0);
    // Section 0 was offered at gate 1, section 1 would be at gate 2.
    EXPECT_GT(section_lines(0)[0].point_count, 0);
    EXPECT_EQ(lines_in_use(section_lines(1)), 0);
    EXPECT_EQ(log.count("auto pilot: 1 canceled\n"), 1);
    EXPECT_GT(section_lines(2)[0].point_count, 0);
}

TEST_F(GateCrossing, PathsAreOfferedOneGateLateAndDuplicatesRejected)
{
    ride_to(2 * lap_tics + lap_tics / 8 + 10, rider0);
    // Sections 0 .. 15 learned: the first lap's and the normal lap's.
    for (int s = 0; s < 16; ++s) {
        const racing_line& l = section_lines(s)[0];
        ASSERT_GT(l.point_count, 0) << s;
        EXPECT_EQ(lines_in_use(section_lines(s)), 1) << s;
        EXPECT_NEAR(l.point_count, 15, 1) << s; // 480 tics at one point every 32
        EXPECT_NEAR(l.section_tics, lap_tics / 8, 2) << s; // section 0 from tic 0
        EXPECT_NEAR(l.pair_tics, lap_tics / 4, 2) << s;
        if (s + 1 < 16) {
            EXPECT_TRUE(line_may_follow(&l, &section_lines(s + 1)[0])) << s;
        }
    }
    // The third lap rides exactly the second: every offer is a duplicate.
    settings.debug_level = 1;
    log_capture log;
    ride_to(3 * lap_tics + lap_tics / 8 + 10, rider0);
    settings.debug_level = 0;
    EXPECT_EQ(log.count("rejected (duplicate)"), 8);
    for (int s = 8; s < 16; ++s)
        EXPECT_EQ(lines_in_use(section_lines(s)), 1) << s;
}

TEST_F(GateCrossing, AFullSectionTakesOnlyAFasterPath)
{
    // Section 3 full of lines far away whose pair estimates run from
    // 2500 to 2555 tics; none has been run, so the slowest may go.
    for (int i = 0; i < lines_per_section; ++i) {
        line_point p[3] = {{0, 0, 2000.0f + i, 30, 0}, {10, 0, 2000.0f + i, 30, 0}, {20, 0, 2000.0f + i, 30, 0}};
        circle.put(3, i, p, 3)->pair_tics = 2000 + i;
    }
    settings.debug_level = 1;
    log_capture log;
    // Three times slower: 2880 tics for sections 3 and 4, x 5/4 = 3600.
    ride_to(3 * (5 * lap_tics / 8) + 10, rider0, 3 * lap_tics);
    EXPECT_EQ(r->gates_passed, 6);
    EXPECT_EQ(log.count("auto pilot: 3 rejected (too slow)\n"), 1);
    EXPECT_EQ(section_lines(3)[44].pair_tics, 2044);
    // At full speed (960 tics, x 5/4 = 1200) it takes the slowest slot.
    moved_rider fast{1};
    int from = current_tic;
    for (; fast.r->gates_passed < 6; ++current_tic) {
        fast.ride_at(current_tic - from);
        autopilot_learn(fast.r);
    }
    settings.debug_level = 0;
    EXPECT_EQ(log.count("auto pilot: evicting 3 (times: 7.81 15.97 tested (0 0): 0.00 0.00 repl: 3.7"), 1);
    const racing_line& l = section_lines(3)[44];
    EXPECT_NEAR(l.pair_tics, lap_tics / 4, 2);
    EXPECT_NEAR(l.point_count, 15, 1);
    EXPECT_EQ(l.line_id, track.line_id_counter);
    EXPECT_EQ(lines_in_use(section_lines(3)), 45);
}

// A computer rider with a picked line per section and a path along it.
class RunRecords : public GateCrossing {
protected:
    void SetUp() override
    {
        GateCrossing::SetUp();
        r->personality_index = 1;
        // A path of points round the circle every 10 degrees at speed 45.
        for (int k = 0; k <= 72; ++k) {
            double a = two_pi * k / 36.0;
            line_point p = {(float)(circle_centre + circle_radius * std::cos(a)), 2.0f,
                            (float)(circle_centre + circle_radius * std::sin(a)), 45.0f, 0.0f};
            dyn_array_append(&r->autopilot_path, &p);
        }
        r->path_index = 73;
        // One learned line in each section; the rider took them all.
        for (int s = 0; s < 16; ++s)
            lines[s] = table_line(s);
    }
    racing_line* table_line(int s)
    {
        line_point p[3] = {{0, 0, 0, 40, 0}, {10, 0, 0, 40, 0}, {20, 0, 0, 40, 0}};
        return circle.put(s, 5, p, 3);
    }
    void pick(int unfolded_section)
    {
        r->picked_line_ids[unfolded_section % 4] = lines[table_section(unfolded_section)]->line_id;
    }
    // Turns the frame to face along the circle at the tic's place.
    void face_along()
    {
        double a = two_pi * (double)(current_tic % lap_tics) / lap_tics;
        dMatrix3 m;
        // The bike faces its -z: body z points back along the way round.
        dRFromZAxis(m, std::sin(a), 0, -std::cos(a));
        dBodySetRotation(r->bodies[body_frame], m);
    }
    // Follows the path: the look-ahead target two points on.
    void steer(int tic)
    {
        int index = (int)((int64_t)tic * 36 / lap_tics) + 2;
        r->path_index = index < 73 ? index : 73;
    }
    void ride_picking(int to)
    {
        for (; current_tic < to; ++current_tic) {
            rider0.ride_at(current_tic);
            steer(current_tic);
            face_along();
            pick(timing_section_index(r->gates_passed));
            pick(timing_section_index(r->gates_passed) + 1);
            autopilot_learn(r);
        }
    }
    racing_line* lines[16];
};

TEST_F(RunRecords, CleanRunsCreditTheLineOfTheSectionBefore)
{
    ride_picking(lap_tics + lap_tics / 8 + 10);
    // Gate 1 (position 2) credits section 0 from tic 0; gate 7 (position 8)
    // credits section 6; gate 0 of lap 2 (position 9) section 7.
    EXPECT_EQ(lines[0]->runs_completed, 1);
    EXPECT_NEAR(lines[0]->best_section_tics, lap_tics / 8, 2);
    EXPECT_NEAR(lines[0]->best_pair_tics, lap_tics / 4, 2);
    for (int s = 1; s <= 7; ++s) {
        EXPECT_EQ(lines[s]->runs_completed, 1) << s;
        EXPECT_NEAR(lines[s]->sum_section_tics, lap_tics / 8, 2) << s;
        EXPECT_NEAR(lines[s]->sum_pair_tics, lap_tics / 4, 2) << s;
        EXPECT_EQ(lines[s]->runs_failed, 0) << s;
    }
    EXPECT_EQ(lines[8]->runs_completed, 0);
    // Computer riders add no lines of their own.
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(lines_in_use(section_lines(s)), 1) << s;
}

TEST_F(RunRecords, OffTheLineIsAFailureOfTheSectionJustEnded)
{
    ride_picking(lap_tics / 4 - 100); // before gate 1
    // 10 ft wide of its path at gate 1.
    for (; r->gates_passed < 3; ++current_tic) {
        rider0.ride_at(current_tic, lap_tics, 10.0f);
        steer(current_tic);
        face_along();
        pick(timing_section_index(r->gates_passed));
        autopilot_learn(r);
    }
    EXPECT_EQ(lines[1]->runs_failed, 1);
    EXPECT_EQ(lines[0]->runs_completed, 0);
    for (int id : r->picked_line_ids)
        EXPECT_EQ(id, 0);
}

TEST_F(RunRecords, GoingDownCountsOnTheLineAndTheOneBeforeWithinASecond)
{
    ride_picking(lap_tics / 8 + 20); // 20 tics past gate 0 (position 1)
    pick(1);
    pick(0);
    r->down = 1;
    autopilot_learn(r);
    EXPECT_EQ(r->down, 2);
    EXPECT_EQ(lines[1]->runs_failed, 1); // the section it is in
    EXPECT_EQ(lines[0]->runs_failed, 1); // gate 0 was less than 1 s ago
    for (int id : r->picked_line_ids)
        EXPECT_EQ(id, 0);
    // Later than a second after a gate only the current line counts.
    ride_picking(lap_tics / 4 + 200);
    pick(2);
    pick(1);
    r->down = 1;
    autopilot_learn(r);
    EXPECT_EQ(lines[2]->runs_failed, 1);
    EXPECT_EQ(lines[1]->runs_failed, 1);
}

TEST_F(RunRecords, AtTheFinishTheRestOfThePathSlowsToAQuarter)
{
    race_laps = 1;
    ride_picking(lap_tics + 10);
    ASSERT_EQ(r->finished, 1);
    // At the finish the rider was at point 36 (the start, a lap on): the
    // speeds from there fall to a quarter by the path's end.
    const auto* path = static_cast<const line_point*>(r->autopilot_path.data);
    EXPECT_FLOAT_EQ(path[35].speed, 45.0f);
    EXPECT_FLOAT_EQ(path[36].speed, 45.0f);
    EXPECT_NEAR(path[54].speed, 45.0f * (0.25f + 0.75f * 19 / 37), 0.01f);
    EXPECT_NEAR(path[72].speed, 45.0f * (0.25f + 0.75f / 37), 0.01f);
}

TEST(PathProgress, CountsThePointsBehindTheRider)
{
    moved_rider m{3};
    for (int k = 0; k < 5; ++k) {
        line_point p = {0, 0, -10.0f * k, 30, 0}; // ahead is -z
        dyn_array_append(&m.r->autopilot_path, &p);
    }
    m.r->path_index = 0;
    EXPECT_EQ(autopilot_path_progress(m.r), 0.0f);
    m.r->path_index = 4;
    m.at(0, 0, -15); // halfway from point 1 to point 2
    EXPECT_FLOAT_EQ(autopilot_path_progress(m.r), 2.5f);
    m.at(0, 0, 5); // before them all
    EXPECT_FLOAT_EQ(autopilot_path_progress(m.r), 0.0f);
    // Past point 3, the last one looked at; point 4 still gives the
    // fraction.
    m.at(0, 0, -37.5f);
    EXPECT_FLOAT_EQ(autopilot_path_progress(m.r), 4.75f);
}

} // namespace
