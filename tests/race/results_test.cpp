// The end of a race: three riders moved round the circle track through the
// real gate crossing (which asks for the running order) race two laps; the
// results become final once all have finished and "@results.txt" matches
// the golden file, the date aside. One rider cuts two gates in its second
// lap and its penalty puts it behind the rider it beat to the line. Then
// the results' own rules: a penalty longer than the best lap costs whole
// laps, no file without a finisher, and the date's width.
#include "race_rules_fixture.h"

#include "race/penalties.h"
#include "race/results.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>

namespace {

class Results : public race_rules_test {};

std::string golden(const char* name)
{
    return read_file(std::string(TQ_SOURCE_DIR) + "/tests/race/golden/" + name);
}

std::string without_date(const std::string& text)
{
    return std::regex_replace(text, std::regex("\\|Date=-?[0-9]+\\r\\n"), "|Date=*\r\n");
}

TEST_F(Results, ARaceOfTwoLapsEndsWithTheGoldenResults)
{
    struct entry {
        int slot;
        const char* number;
        const char* bike;
        int lap_tics;
    };
    // Slot 2 is the fastest but leaves the track between 100 and 190
    // degrees of its second lap, missing the gates at 135 and 180.
    const entry field[] = {{0, "7", "yz250f(2017)", 3840}, {1, "12", "kx125", 3900}, {2, "33", "cr125", 3780}};
    for (const entry& e : field)
        add_rider(e.slot, e.number, e.bike);
    update_running_order();
    ASSERT_EQ(running_count, 3);
    EXPECT_EQ(session.results_final, 0);
    for (current_tic = 0; current_tic < 3 * lap_tics && !session.results_final; ++current_tic)
        for (size_t k = 0; k < riders.size(); ++k) {
            int tics = field[k].lap_tics;
            double turn = std::fmod((double)current_tic / tics, 1.0) * 360.0;
            bool cutting = k == 2 && current_tic >= tics && current_tic < 2 * tics && turn > 100.0 && turn < 190.0;
            mover((int)k).ride_at(current_tic, tics, cutting ? 60.0f : 0.0f);
            autopilot_learn(mover((int)k).r);
        }
    ASSERT_EQ(session.results_final, 1) << "the race did not end by tic " << current_tic;
    rider* cutter = rider_slots[2];
    EXPECT_EQ(rider_get_gate_time(cutter, 11), -1);
    EXPECT_EQ(rider_get_gate_time(cutter, 12), -1);
    EXPECT_GT(track_cut_penalty(cutter), 128);
    // On the road slot 2 led; with its penalty it is second.
    ASSERT_EQ(results_count, 3);
    EXPECT_EQ(results_table[0].slot, 0);
    EXPECT_EQ(results_table[1].slot, 2);
    EXPECT_EQ(results_table[2].slot, 1);

    std::string text = home_file("results.txt");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(without_date(text), without_date(golden("circle_results.txt")));
    EXPECT_EQ(count_of(text, "\r\n"), count_of(text, "\n")) << "every line ends CR LF";
}

TEST_F(Results, APenaltyLongerThanTheBestLapCostsWholeLapsFirst)
{
    // F = 9, N = 8. Three laps: the first to index 8, then 16 and 24.
    rider* a = add_rider(0, "1", "kx125");
    rider* b = add_rider(1, "2", "kx125");
    stamp(a, 25, 100, 100); // laps of 800 tics after the first
    stamp(b, 25, 100, 100);
    // b skipped the gates at indices 18 to 21 and rode that stretch in 400
    // tics instead of 500.
    for (int i = 18; i <= 21; ++i)
        rider_set_gate_time(b, i, -1);
    for (int i = 22; i < 25; ++i)
        rider_set_gate_time(b, i, rider_get_gate_time(b, 17) + 400 + 100 * (i - 22));
    update_running_order();
    int p = track_cut_penalty(b);
    // The stretch 17..22 takes 500 tics in every lap that timed it (a's two,
    // b's second), plus the second's allowance, less b's 400.
    EXPECT_EQ(p, 500 + 128 - 400);
    build_results();
    const running_entry* rb = results_table[0].slot == 1 ? &results_table[0] : &results_table[1];
    // Its best lap (700 tics) is longer than the penalty: it is added as
    // time and no lap is lost.
    EXPECT_EQ(rb->gates_passed, 25);
    EXPECT_EQ(rb->tics, rider_get_gate_time(b, 24) + p);

    // A rider with a fast best lap (laps of 300 tics) and a big cut loses
    // whole laps, never below the first lap's gates.
    rider* c = add_rider(2, "3", "kx125");
    stamp(c, 25, 10, 300 / 8);
    for (int i = 17; i <= 23; ++i)
        rider_set_gate_time(c, i, -1);
    update_running_order();
    int pc = track_cut_penalty(c);
    int best = rider_get_gate_time(c, 16) - rider_get_gate_time(c, 8); // laps 2 and 3 tie: the earlier
    ASSERT_GT(best, 0);
    ASSERT_GT(pc, 2 * best);
    build_results();
    for (int e = 0; e < results_count; ++e)
        if (results_table[e].slot == 2) {
            EXPECT_EQ(results_table[e].gates_passed, 25 - 2 * 8);
            EXPECT_EQ(results_table[e].tics, rider_get_gate_time(c, 24) + pc - 2 * best);
        }
}

TEST_F(Results, NoFileWithoutAFinisherButTheResultsStillBecomeFinal)
{
    rider* a = add_rider(0, "1", "kx125");
    stamp(a, 4, 100, 100);
    // Nobody has finished, and no replayed rider is excused: the race runs.
    update_running_order();
    EXPECT_EQ(session.results_final, 0);
    // A replayed rider without history is excused: the race is over, but
    // with nobody finished no file is written.
    slot_status[0] = slot_from_history;
    update_running_order();
    EXPECT_EQ(session.results_final, 1);
    EXPECT_TRUE(home_file("results.txt").empty());
}

TEST_F(Results, TheDateIsASigned32BitCount)
{
    add_rider(0, "5", "kx125");
    stamp(rider_slots[0], 17, 100, 100);
    update_running_order();
    ASSERT_EQ(session.results_final, 1);
    std::string text = home_file("results.txt");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("\\|Date=(-?[0-9]+)\\r\\n")));
    long long date = std::stoll(m[1]);
    EXPECT_GE(date, INT32_MIN);
    EXPECT_LE(date, INT32_MAX);
    EXPECT_EQ(date, (long long)(int32_t)(int64_t)time(nullptr)) << "within the same second";
}

// A folder where the file should be (or a full disk) keeps the file from
// being written: the player is told, nothing lands in the data folder, and
// the race still becomes final.
TEST_F(Results, AResultsFileThatCannotBeWrittenIsReportedAndNeverWrittenElsewhere)
{
    std::filesystem::create_directories(root / "xdg" / "Tarnhill" / "results.txt");
    add_rider(0, "5", "kx125");
    stamp(rider_slots[0], 17, 100, 100);
    update_running_order();
    EXPECT_EQ(session.results_final, 1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string("Can't write results.txt")), 1);
    EXPECT_FALSE(std::filesystem::exists(root / "data" / "results.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(root / "xdg" / "Tarnhill" / "results.txt"));
}

} // namespace
