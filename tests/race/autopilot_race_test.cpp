// Computer riders on the generated default track through the harness race
// tic: one rider on each skill's lines completes its laps in time with
// continuous splices, every personality launches within its reaction
// range, ten riders race three laps without one lying off the track for
// longer than recovery takes and with few falls on the jumps, and a seed
// gives the same race bit for bit. TQ_TRACE_LAPS=1 prints the lap times,
// the falls and where each fall happened.
#include "race_tic_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace race_harness;

// Seconds of a normal lap on each section's first line: what the lines
// were learned at.
double line_lap_seconds()
{
    double tics = 0;
    for (int s = track.first_lap_sections; s < line_table_sections(); ++s)
        tics += section_lines(s)[0].section_tics;
    return tics / 128.0;
}

// Every line point of the loaded skill, for "on the track" (the lines
// cover the track's width between them).
struct track_points {
    std::vector<line_point> points;
    track_points()
    {
        for (int s = 0; s < line_table_sections(); ++s)
            for (int i = 0; i < lines_per_section; ++i) {
                const racing_line& l = section_lines(s)[i];
                points.insert(points.end(), l.points, l.points + l.point_count);
            }
    }
    float distance(const rider* r) const
    {
        const dReal* p = dBodyGetPosition(r->bodies[body_frame]);
        float best = 1e30f;
        for (const line_point& q : points) {
            float dx = q.x - (float)p[0], dz = q.z - (float)p[2];
            best = std::min(best, dx * dx + dz * dz);
        }
        return std::sqrt(best);
    }
};

// The largest step between neighbouring path points as a share of what
// their speed allows, and the largest change of speed (ft/s), over a path.
struct path_steps {
    float worst_gap = 0, worst_speed_step = 0;
};

path_steps measure_path(const rider* r, int from, int to)
{
    path_steps m;
    const auto* p = static_cast<const line_point*>(r->autopilot_path.data);
    to = to < r->autopilot_path.count - 1 ? to : r->autopilot_path.count - 1;
    for (int k = from < 0 ? 0 : from; k < to; ++k) {
        // Over the ground (a take-off rises steeply): a quarter second at
        // the faster of the two speeds, and a quarter more with 3 ft to
        // spare (the lines' own points off a ramp lie a little further
        // apart than their recorded speed says).
        float dx = p[k + 1].x - p[k].x, dz = p[k + 1].z - p[k].z;
        float allowed = 0.3125f * std::max(std::fabs(p[k].speed), std::fabs(p[k + 1].speed)) + 3.0f;
        float g = std::sqrt(dx * dx + dz * dz) / allowed;
        m.worst_gap = std::max(m.worst_gap, g);
        m.worst_speed_step = std::max(m.worst_speed_step, std::fabs(std::fabs(p[k + 1].speed) - std::fabs(p[k].speed)));
    }
    return m;
}

class SkillRace : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_TRUE(load_default_track(TQ_DEFAULT_DATA_DIR, GetParam())); }
    void TearDown() override { unload_track(); }
};

TEST_P(SkillRace, OneRiderCompletesThreeLapsInTimeWithContinuousSplices)
{
    ASSERT_EQ(start_race(1, 1234u + (uint32_t)GetParam(), "crf250(2007)", "kite"), 1);
    rider* r = rider_slots[0];
    const double line_lap = line_lap_seconds();
    // The lines' own lap time with room for a fall or two on the jumps
    // (the rider cannot crash and restart yet, so a fall costs the wait
    // until recovery pushes it up).
    const int limit = gate_drop_tic + (int)(3.0 * 2.5 * line_lap * 128.0);
    int sections = r->next_section;
    int splices = 0;
    path_steps worst;
    while (rider_get_laps_completed(r) < 3 && current_tic < limit) {
        tic();
        if (r->next_section != sections) {
            // The join: from the point before the blend's start to the
            // line's second point. The first splice blends from the frame
            // itself, which point 0 (never a target) does not lie on.
            const racing_line* line = find_line_by_id(table_section(r->next_section - 1),
                                                      r->picked_line_ids[(r->next_section - 1) % 4]);
            ASSERT_NE(line, nullptr);
            int n = r->autopilot_path.count - line->point_count;
            int i = std::max(std::min(r->path_index, 30), n - 5);
            path_steps m = measure_path(r, std::max(i - 1, sections == 0 ? 1 : 0), n + 1);
            worst.worst_gap = std::max(worst.worst_gap, m.worst_gap);
            worst.worst_speed_step = std::max(worst.worst_speed_step, m.worst_speed_step);
            sections = r->next_section;
            ++splices;
        }
    }
    ASSERT_EQ(rider_get_laps_completed(r), 3) << "at " << (current_tic - gate_drop_tic) / 128.0 << " s";
    if (getenv("TQ_TRACE_LAPS"))
        printf("line lap %.1f s, laps %.1f %.1f %.1f s, crashes %d\n", line_lap, rider_get_lap_time(r, 0),
               rider_get_lap_time(r, 1), rider_get_lap_time(r, 2), r->crash_count);
    // The jumps are ridden, not crashed: a rider that crashed on every jump
    // face fell about three times a lap and lost half a lap or more.
    for (int lap = 1; lap < 3; ++lap) {
        float t = rider_get_lap_time(r, lap);
        EXPECT_GT(t, 0.8 * line_lap) << "lap " << lap;
        EXPECT_LT(t, 1.6 * line_lap) << "lap " << lap;
    }
    EXPECT_LE(r->crash_count, 6);
    EXPECT_GE(splices, 3 * track.normal_lap_sections);
    EXPECT_LE(worst.worst_gap, 1.0f);
    EXPECT_LE(worst.worst_speed_step, 12.0f);
}

INSTANTIATE_TEST_SUITE_P(Skills, SkillRace, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "novice" : info.param == 1 ? "amateur" : "expert");
                         });

class DefaultRace : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(load_default_track(TQ_DEFAULT_DATA_DIR, 1)); }
    void TearDown() override { unload_track(); }
};

TEST_F(DefaultRace, EveryPersonalityLaunchesWithinItsReactionRange)
{
    for (uint32_t seed : {7u, 8u, 9u}) {
        ASSERT_EQ(start_race(8, seed), 8);
        int launch[8];
        for (int& t : launch)
            t = -1;
        while (current_tic < gate_drop_tic + 3 * 128) {
            tic();
            for (int k = 0; k < 8; ++k)
                if (launch[k] < 0 && rider_slots[k]->clutch > 0.0f)
                    launch[k] = current_tic - 1;
        }
        for (int k = 0; k < 8; ++k) {
            const autopilot_personality_row& p = autopilot_personality[rider_slots[k]->personality_index];
            ASSERT_GE(launch[k], 0) << p.name;
            double after = (launch[k] - gate_drop_tic) / 128.0;
            // The clutch moves in the first tic at or after the launch moment.
            EXPECT_GE(after, p.reaction_min) << p.name << " seed " << seed;
            EXPECT_LE(after, p.reaction_max + 1.0 / 128.0) << p.name << " seed " << seed;
            EXPECT_GT(rider_slots[k]->start_timer, 0.0f);
            // And it has left the gate.
            const dReal* v = dBodyGetLinearVel(rider_slots[k]->bodies[body_frame]);
            EXPECT_GT(std::sqrt(v[0] * v[0] + v[2] * v[2]), 15.0) << p.name;
        }
    }
}

TEST_F(DefaultRace, TenRidersRaceThreeLapsAndNoneLiesOffTheTrack)
{
    ASSERT_EQ(start_race(10, 20261219u), 10);
    track_points on_track;
    const double line_lap = line_lap_seconds();
    const int limit = gate_drop_tic + (int)(3.0 * 2.5 * line_lap * 128.0);
    // Tics each rider has been off the track in a row, and the most.
    int off[10] = {}, most_off[10] = {};
    auto all_done = [] {
        for (int k = 0; k < 10; ++k)
            if (rider_get_laps_completed(rider_slots[k]) < 3)
                return false;
        return true;
    };
    const bool trace = getenv("TQ_TRACE_LAPS") != nullptr;
    int crashes_seen[10] = {};
    while (!all_done() && current_tic < limit) {
        tic();
        if (trace)
            for (int k = 0; k < 10; ++k)
                if (rider_slots[k]->crash_count != crashes_seen[k]) {
                    crashes_seen[k] = rider_slots[k]->crash_count;
                    const dReal* p = dBodyGetPosition(rider_slots[k]->bodies[body_frame]);
                    printf("crash rider %d at %.0f %.0f tic %d\n", k, (double)p[0], (double)p[2], current_tic);
                }
        if (current_tic % 32)
            continue;
        for (int k = 0; k < 10; ++k) {
            off[k] = on_track.distance(rider_slots[k]) > 25.0f ? off[k] + 32 : 0;
            most_off[k] = std::max(most_off[k], off[k]);
        }
    }
    int crashes = 0;
    for (int k = 0; k < 10; ++k)
        crashes += rider_slots[k]->crash_count;
    if (trace) {
        printf("line lap %.1f s, crashes %d, finished at %.1f s\n", line_lap, crashes,
               (current_tic - gate_drop_tic) / 128.0);
        for (int k = 0; k < 10; ++k)
            printf("rider %d laps %.1f %.1f %.1f crashes %d\n", k, rider_get_lap_time(rider_slots[k], 0),
                   rider_get_lap_time(rider_slots[k], 1), rider_get_lap_time(rider_slots[k], 2),
                   rider_slots[k]->crash_count);
    }
    // A field that takes the jumps: a few falls among ten riders in three
    // laps (not three a lap each), and the laps after the start near the
    // lines' own time on average (the field holds itself up a little).
    EXPECT_LE(crashes, 15);
    double lap_sum = 0;
    for (int k = 0; k < 10; ++k)
        lap_sum += rider_get_lap_time(rider_slots[k], 1) + rider_get_lap_time(rider_slots[k], 2);
    EXPECT_LT(lap_sum / 20.0, 1.4 * line_lap);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(rider_get_laps_completed(rider_slots[k]), 3) << "rider " << k;
        // Recovery starts over from another path point after 40 s.
        EXPECT_LE(most_off[k], 40 * 128) << "rider " << k;
    }
}

TEST_F(DefaultRace, TheSameSeedGivesTheSameRaceBitForBit)
{
    auto run = [](uint32_t seed) {
        EXPECT_TRUE(reload_lines(1));
        start_race(10, seed);
        const int end = gate_drop_tic + 40 * 128;
        while (current_tic < end)
            tic();
        uint64_t d = race_digest();
        end_race();
        return d;
    };
    uint64_t a = run(42), b = run(42), c = run(43);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

} // namespace
