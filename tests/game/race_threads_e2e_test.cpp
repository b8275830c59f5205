// The race tic's job pool in the built program: New Race and Start put the
// default field (computer riders and the player) on the default track, and
// it races on four threads past the gate drop; the log says the thread
// count, no rider's contacts are dropped, and the program ends in order.
// The screenshot after the drop is kept as an artifact.
#include "tests/game/x_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace x_keys;

class RaceThreadsEndToEnd : public game_under_x {};

TEST_F(RaceThreadsEndToEnd, AFieldRacesPastTheDropOnFourThreads)
{
    ASSERT_TRUE(start({"--race-threads", "4", "--nosound"}));
    ASSERT_TRUE(wait_for_menu()) << log_text();
    EXPECT_NE(log_text().find("Race tic on 4 threads"), std::string::npos) << log_text();
    x.key(kReturn); // New Race
    x.key(kDown);   // Start
    x.key(kReturn);
    ASSERT_TRUE(wait_for_log("computer riders, 1 human", 60000)) << log_text();
    ASSERT_TRUE(wait_for_log("Gate drop at tic", 60000)) << log_text();
    sleep_time(3, 0);
    keep("race_threads_after_the_drop.png");
    EXPECT_EQ(log_text().find("dropped for want of room"), std::string::npos) << log_text();
    EXPECT_EQ(stop(), 0);
}

} // namespace
