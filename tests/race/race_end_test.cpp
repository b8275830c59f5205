// A whole race, headless, through the real track loading and race tic: three
// computer riders race two laps of the stadium track; when the last of them
// finishes the results become final and "@results.txt" matches the golden
// file with its times masked (the layout, the riders in their finishing
// order, bikes, laps and gate counts are the file's form; the race is the
// same bit for bit in every build, so the order is too), and the rows stand
// in order of their total times.
#include "race_fixture.h"

#include "race/race_rules.h"
#include "race/running_order.h"

#include "riders/lap_timing.h"

#include <algorithm>
#include <regex>

namespace {

using race_test::RaceFixture;

class RaceEnd : public RaceFixture {};

std::string golden(const char* name)
{
    return read_file(std::string(TQ_SOURCE_DIR) + "/tests/race/golden/" + name);
}

// Times, unknown gate times and the date become "#": what stays is the
// form, the riders in their order, their bikes, laps, best-lap numbers and
// gates passed.
std::string times_masked(const std::string& text)
{
    std::string s = std::regex_replace(text, std::regex("Date=-?[0-9]+"), "Date=#");
    s = std::regex_replace(s, std::regex("[0-9]+:[0-9]{2}\\.[0-9]{3}"), "#:##.###");
    s = std::regex_replace(s, std::regex(" *-?[0-9]+\\.[0-9]{3}"), " #");
    s = std::regex_replace(s, std::regex(" +-1\\b"), " #");
    return s;
}

// The total times of the table's rows, in milliseconds.
std::vector<int> total_times(const std::string& text)
{
    std::vector<int> ms;
    std::regex row("\\| +[0-9]+ \\| +([0-9]+):([0-9]{2})\\.([0-9]{3}) \\|");
    for (std::sregex_iterator m(text.begin(), text.end(), row), e; m != e; ++m)
        ms.push_back(std::stoi((*m)[1]) * 60000 + std::stoi((*m)[2]) * 1000 + std::stoi((*m)[3]));
    return ms;
}

TEST_F(RaceEnd, ThreeComputerRidersRaceTwoLapsToTheGoldenResults)
{
    install_race_rules();
    track_state.selected_track = find_track_folder("tracks/foundry");
    ASSERT_GE(track_state.selected_track, 0);
    std::vector<int> lineup = robots(3);
    load_track(lineup.data(), 0, 0, 0, 2, 2);
    ASSERT_EQ(track_state.loaded, 1);
    ASSERT_EQ(session.results_final, 0);
    ASSERT_EQ(race_laps, 2);
    // Two laps of about 40 s each; a rider that falls gets up again.
    const int limit = gate_drop_tic + 128 * 300;
    while (!session.results_final && current_tic < limit)
        simulate_tick();
    ASSERT_EQ(session.results_final, 1) << "no result by tic " << current_tic;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(rider_is_finished(rider_slots[k]), 1) << k;
    std::string text = read_file((home / "Tarnhill" / "results.txt").string());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(times_masked(text), times_masked(golden("foundry_results.txt"))) << text;
    std::vector<int> totals = total_times(text);
    ASSERT_EQ(totals.size(), 3u) << text;
    EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end())) << text;
    // Once final, the running order stands still.
    running_entry before[rider_slot_count];
    std::copy(running_order, running_order + running_count, before);
    for (int t = 0; t < 256; ++t)
        simulate_tick();
    for (int e = 0; e < running_count; ++e)
        EXPECT_EQ(running_order[e].slot, before[e].slot);
}

} // namespace
