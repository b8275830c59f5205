// The game record's line-up rotation and server history, and the shared
// text routines.
#include "game/game.h"
#include "game/text_util.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The game record is a global, so it is set back to a fresh value both before and after each test.
// No line-up or server history carries over from one test to the next.
class GameRecordTest : public ::testing::Test {
protected:
    void SetUp() override { game = game_record{}; }
    void TearDown() override { game = game_record{}; }
};

TEST_F(GameRecordTest, RotateGatePicks)
{
    struct row {
        int n;
        int from;
        int to;
    };
    // An entry at index i must end at (i + n) modulo 160, wrapped to stay non-negative. For n =
    // -161 index 5 goes to 4, and for n = 321 it goes to 6. The two extreme int values check that
    // the wrap doesn't overflow: -2147483648 leaves a remainder of -128, which becomes 32.
    for (row r : {row{1, 159, 0}, row{1, 0, 1}, row{-1, 0, 159}, row{-1, 96, 95}, row{160, 7, 7}, row{321, 5, 6},
                  row{-161, 5, 4}, row{2147483647, 0, 2147483647 % 160}, row{-2147483647 - 1, 0, 32}}) {
        for (int i = 0; i < kRiderSlots; ++i)
            game.lineup[i] = 1000 + i;
        rotate_gate_picks(r.n);
        EXPECT_EQ(game.lineup[r.to], 1000 + r.from) << r.n;
        // Still a permutation: every entry present once.
        bool seen[kRiderSlots] = {};
        for (int i = 0; i < kRiderSlots; ++i) {
            int v = game.lineup[i] - 1000;
            ASSERT_TRUE(v >= 0 && v < kRiderSlots);
            EXPECT_FALSE(seen[v]) << r.n;
            seen[v] = true;
        }
    }
}

TEST_F(GameRecordTest, ServerHistoryNewestFirstWithoutRepeats)
{
    strcpy(game.server_text, "");
    push_server_history();
    EXPECT_STREQ(game.server_history[0], "");

    // One name more than the history keeps. The newest sits at index 0, so index i holds server(16
    // - i) afterwards.
    for (int i = 0; i < 17; ++i) {
        snprintf(game.server_text, sizeof game.server_text, "server%d", i);
        push_server_history();
    }
    EXPECT_STREQ(game.server_history[0], "server16");
    EXPECT_STREQ(game.server_history[15], "server1"); // server0 dropped off

    // A cursor of 4 shows that the repeated push returns early, because a push that changes the
    // list sets the cursor to -1, as the next step checks.
    game.server_history_cursor = 4;
    push_server_history(); // the same name again changes nothing
    EXPECT_STREQ(game.server_history[1], "server15");
    EXPECT_EQ(game.server_history_cursor, 4);

    // This name is already in the list, at index 13, and pushing it again must bring it to the
    // front.
    strcpy(game.server_text, "server3");
    push_server_history();
    EXPECT_STREQ(game.server_history[0], "server3");
    EXPECT_EQ(game.server_history_cursor, -1);

    clear_server_history();
    for (auto& entry : game.server_history)
        EXPECT_STREQ(entry, "");
}

TEST(TextUtilTest, EndsWith)
{
    // The match is case-sensitive, a text equal to the suffix counts, and a text shorter than the
    // suffix gives 0.
    EXPECT_EQ(ends_with("demos/race.tqdemo", ".tqdemo"), 1);
    EXPECT_EQ(ends_with(".tqdemo", ".tqdemo"), 1);
    EXPECT_EQ(ends_with("tqdemo", ".tqdemo"), 0);
    EXPECT_EQ(ends_with("race.TQDEMO", ".tqdemo"), 0);
    EXPECT_EQ(ends_with("anything", ""), 1);
}

TEST(TextUtilTest, LineHasKeyword)
{
    struct row {
        const char* line;
        int expected;
    };
    // Blanks before the keyword are skipped, but the keyword must be the first word and must end
    // there, so "eroded" doesn't count as "erode".
    for (row r : {row{"erode 5", 1}, row{"  \terode", 1}, row{"erode\n", 1}, row{"eroded 5", 0},
                  row{"ero", 0}, row{"", 0}, row{"x erode", 0}})
        EXPECT_EQ(line_has_keyword(r.line, "erode"), r.expected) << r.line;
}

int64_t g_ms = 0;
int g_reads = 0;
// Each reading moves on by 10 ms, so a sleep ends after a known number of
// readings without waiting for the real clock.
int64_t stepping_clock()
{
    ++g_reads;
    return g_ms += 10;
}

TEST(TextUtilTest, WaitSecondsEndsAtTheDeadline)
{
    // Zero and negative times must return almost at once. The 0.05 s of slack equals five readings
    // of the stepping clock.
    for (double seconds : {0.02, 1.02, 0.0, -3.0}) {
        g_ms = 1000;
        g_reads = 0;
        clock_set_source(stepping_clock);
        wait_seconds(seconds);
        clock_set_source(nullptr);
        double waited = (g_ms - 1000) * 0.001;
        EXPECT_GE(waited, seconds > 0 ? seconds : 0.0) << seconds;
        EXPECT_LT(waited, (seconds > 0 ? seconds : 0.0) + 0.05) << seconds;
    }
}

} // namespace
