// Points series: reading a ".series" file with its standings, recording an
// event from the results or the running order, ranking rounds, writing
// the standings back, and series files that must be refused.
#include "race_rules_fixture.h"

#include "race/penalties.h"
#include "race/results.h"

#include "terrain/track_catalogue.h"

#include "core/files.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

char folder_a[] = "tracks/ridgeback";
char folder_b[] = "tracks/stadium";
char* folders[] = {folder_a, folder_b};
char* long_names[] = {folder_a, folder_b};

// Points 25, 22, 20, ... for places 1 to 40 (0 past 20).
std::string points_line(int first)
{
    std::string s;
    for (int k = 0; k < series_points_read; ++k)
        s += std::to_string(k < 20 && first ? first - k : 0) + " ";
    return s + "\n";
}

class Series : public race_rules_test {
protected:
    void SetUp() override
    {
        race_rules_test::SetUp();
        track_catalogue = {folders, long_names, 2};
    }
    void TearDown() override
    {
        track_catalogue = {};
        race_rules_test::TearDown();
    }
    void write_data(const std::string& name, const std::string& text)
    {
        std::ofstream(root / "data" / name, std::ios::binary) << text;
    }
    void write_home(const std::string& name, const std::string& text)
    {
        fs::create_directories(root / "xdg" / "Tarnhill");
        std::ofstream(root / "xdg" / "Tarnhill" / name, std::ios::binary) << text;
    }
    // Three series riders numbered 20, 21 and 22; event 1 a moto, event 2
    // closes the round (its round points 50, 40, 30, ...).
    std::string three_rider_series() const
    {
        return "\"Spring Cup\"\n3 Amateur\n20 21 22\n3\n"
               "\"Moto 1\" tracks/ridgeback 0 3\n" +
               points_line(25) + points_line(0) + "\"Moto 2\" \"tracks/stadium\" 5 1\n" + points_line(25) +
               points_line(50) + "Final tracks/ridgeback 0 2\n" + points_line(25) + points_line(50);
    }
    // Riders of the event: each a (slot, number) with timing so that they
    // finish in slot order.
    void race(const std::vector<std::pair<int, const char*>>& field, int human_slot = -1)
    {
        int k = 0;
        for (auto& [slot, number] : field) {
            rider* r = add_rider(slot, number, "kx125", slot == human_slot ? slot_local_human : slot_autopilot);
            stamp(r, 17, 100 + 10 * k++, 100);
        }
        update_running_order();
    }
};

TEST_F(Series, ReadsTheFileAndRecordsAnEventIntoTheStandings)
{
    write_data("spring.series", three_rider_series());
    ASSERT_EQ(read_series_list(), 1);
    points_series& s = series_list[0];
    EXPECT_STREQ(s.name, "Spring Cup");
    EXPECT_EQ(s.skill, 1);
    EXPECT_EQ(s.rider_count, 3);
    ASSERT_EQ(s.event_count, 3);
    EXPECT_STREQ(s.events[1].name, "Moto 2");
    EXPECT_EQ(s.events[1].track, 1);
    EXPECT_EQ(s.events[1].minutes, 5);
    EXPECT_EQ(s.events[0].laps, 3);
    EXPECT_EQ(s.events[1].round_points[0], 50);
    EXPECT_EQ(s.events_done, 0);
    EXPECT_STREQ(s.standings_path, "@spring.series_standings");

    // Event 1: 22 wins, the player second, 20 third; 21 is not in the race
    // and 99 is no series rider.
    series_active = 0;
    series_pending_event = 0;
    race({{0, "22"}, {1, "5"}, {2, "99"}, {3, "20"}}, 1);
    ASSERT_EQ(session.results_final, 1);
    EXPECT_EQ(series_active, -1);
    EXPECT_EQ(series_pending_event, -1);
    EXPECT_EQ(s.events_done, 1);
    // Columns 20, 21, 22, player: places 2, unplaced (3), 0, 1.
    EXPECT_EQ(home_file("spring.series_standings"), "3 4 1 2 \n");

    // The file reads back to the same standings.
    points_series again;
    ASSERT_EQ(read_series(&again, "spring.series"), 1);
    EXPECT_EQ(again.events_done, 1);
    for (int c = 0; c <= 3; ++c)
        EXPECT_EQ(again.events[0].place[c], s.events[0].place[c]) << c;
    free_series(&again);
}

// Standings the home folder cannot take: the player is told, the data
// folder is never written, and the event still counts in memory.
TEST_F(Series, StandingsThatCannotBeWrittenAreReportedAndNeverWrittenElsewhere)
{
    write_data("spring.series", three_rider_series());
    ASSERT_EQ(read_series_list(), 1);
    fs::create_directories(root / "xdg" / "Tarnhill" / "spring.series_standings");
    series_active = 0;
    series_pending_event = 0;
    race({{0, "22"}, {1, "20"}});
    ASSERT_EQ(session.results_final, 1);
    EXPECT_EQ(series_list[0].events_done, 1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string("Can't write spring.series_standings")), 1);
    EXPECT_FALSE(fs::exists(root / "data" / "spring.series_standings"));
}

// A rewrite replaces the old standings whole.
TEST_F(Series, TheStandingsAreReplacedWhole)
{
    write_data("spring.series", three_rider_series());
    write_home("spring.series_standings", "1 2 3 4 \n");
    ASSERT_EQ(read_series_list(), 1);
    series_active = 0;
    series_pending_event = 1;
    race({{0, "21"}, {1, "22"}, {2, "20"}});
    EXPECT_EQ(home_file("spring.series_standings"), "1 2 3 4 \n3 1 2 4 \n");
    EXPECT_TRUE(std::none_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.find("Can't write") != std::string::npos;
    }));
}

TEST_F(Series, RoundsAreRankedByTheirMotoPointsWithTiesBrokenByTheLastPlace)
{
    write_data("spring.series", three_rider_series());
    // Points 25, 24, 23, ... Moto 1: 20 first, 21 second, 22 third, player
    // fourth. Moto 2: 21 first, 20 second, player third, 22 fourth. 20 and
    // 21 tie on 49, 22 and the player on 45: the better place in the
    // round-closing moto ranks first.
    write_home("spring.series_standings", "1 2 3 4 \n2 1 4 3 \n");
    ASSERT_EQ(read_series_list(), 1);
    points_series& s = series_list[0];
    ASSERT_EQ(s.events_done, 2);
    EXPECT_EQ(s.events[1].rank[1], 0);
    EXPECT_EQ(s.events[1].rank[0], 1);
    EXPECT_EQ(s.events[1].rank[3], 2);
    EXPECT_EQ(s.events[1].rank[2], 3);
    // Round points 50, 49, 48, 47 by rank.
    EXPECT_EQ(series_score(&s, 1), 50);
    EXPECT_EQ(series_score(&s, 0), 49);
    EXPECT_EQ(series_score(&s, 3), 48);
    EXPECT_EQ(series_score(&s, 2), 47);
    // Moto 1 closes no round: nobody is ranked by it.
    EXPECT_EQ(s.events[0].round_points[0], 0);
}

TEST_F(Series, AnAbandonedEventLeavesAnUnfinishedPlayerUnplaced)
{
    write_data("spring.series", three_rider_series());
    ASSERT_EQ(read_series_list(), 1);
    series_active = 0;
    series_pending_event = 0;
    rider* own = add_rider(0, "7", "kx125", slot_local_human);
    rider* r20 = add_rider(1, "20", "kx125", slot_autopilot);
    rider* r21 = add_rider(2, "21", "kx125", slot_autopilot);
    rider* r21b = add_rider(3, "21", "kx125", slot_autopilot);
    stamp(own, 10, 100, 100);
    stamp(r20, 8, 100, 100);
    stamp(r21, 6, 100, 100);
    stamp(r21b, 5, 100, 100);
    update_running_order();
    ASSERT_EQ(session.results_final, 0);
    // The track is reloaded: the event is recorded from the running order.
    update_series_standings();
    const series_event& e = series_list[0].events[0];
    EXPECT_EQ(e.place[3], 3) << "the unfinished player is not placed";
    EXPECT_EQ(e.place[0], 0);
    // Two riders numbered 21: the column takes the later one's place too.
    EXPECT_EQ(e.place[1], 2);
    EXPECT_EQ(e.place[2], 3) << "22 did not race";
    EXPECT_EQ(series_list[0].events_done, 1);
    // A second call without a pending event changes nothing.
    update_series_standings();
    EXPECT_EQ(series_list[0].events_done, 1);
}

TEST_F(Series, APlayerWithASeriesRidersNumberIsPlacedTwice)
{
    write_data("spring.series", three_rider_series());
    ASSERT_EQ(read_series_list(), 1);
    series_active = 0;
    series_pending_event = 0;
    race({{0, "21"}, {1, "20"}}, 0);
    const series_event& e = series_list[0].events[0];
    EXPECT_EQ(e.place[3], 0);
    EXPECT_EQ(e.place[1], 1);
    EXPECT_EQ(e.place[0], 2);
}

TEST_F(Series, AShortLastStandingsLineIsIgnoredAndWildPlacesAreHeldToTheColumns)
{
    write_data("spring.series", three_rider_series());
    write_home("spring.series_standings", "-5 2000000000 -2147483648 2147483647 \n1 2 \n");
    ASSERT_EQ(read_series_list(), 1);
    const points_series& s = series_list[0];
    EXPECT_EQ(s.events_done, 1);
    EXPECT_EQ(s.events[0].place[0], 0);
    EXPECT_EQ(s.events[0].place[1], 3);
    EXPECT_EQ(s.events[0].place[2], 0);
    EXPECT_EQ(s.events[0].place[3], 3);
}

struct hostile_case {
    const char* name;
    std::string text;
    const char* message; // part of the message given, "" for none
};

class HostileSeries : public Series, public ::testing::WithParamInterface<hostile_case> {};

TEST_P(HostileSeries, IsRefusedWithoutHarm)
{
    write_data("bad.series", GetParam().text);
    write_data("good.series", three_rider_series());
    EXPECT_EQ(read_series_list(), 1) << "the other series still loads";
    EXPECT_STREQ(series_list[0].name, "Spring Cup");
    std::string all;
    for (const std::string& m : messages)
        all += m + "\n";
    if (*GetParam().message)
        EXPECT_NE(all.find(GetParam().message), std::string::npos) << all;
    else
        EXPECT_TRUE(messages.empty()) << all;
}

const hostile_case hostile_cases[] = {
    {"NegativeRiderCount", "S\n-3 Expert\n1\n", "rider count -3"},
    {"TooManyRiders", "S\n160 Expert\n" + std::string(160 * 3, '1') + "\n", "rider count 160"},
    {"HugeEventCount", "S\n1 Expert\n20\n2000000000\n", "event count 2000000000"},
    {"NegativeEventCount", "S\n1 Expert\n20\n-1\n", "event count -1"},
    {"UnknownTrack", "S\n1 Expert\n20\n1\nE tracks/nowhere 0 1\n" + points_line(25) + points_line(0), ""},
    {"MissingPoints", "S\n1 Expert\n20\n1\nE tracks/ridgeback 0 1\n1 2 3\n", ""},
    {"UnclosedQuote", "\"Spring\n1 Expert\n", ""},
    {"NegativeLaps", "S\n1 Expert\n20\n1\nE tracks/ridgeback 0 -4\n" + points_line(25) + points_line(0),
     "negative"},
    {"Empty", "", ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, HostileSeries, ::testing::ValuesIn(hostile_cases),
                         [](const ::testing::TestParamInfo<hostile_case>& info) { return std::string(info.param.name); });

} // namespace
