// A field of ten computer riders races one lap of each default track at
// each skill through the real track loading and race tic: few falls, a lap
// near the time of the lines the riders picked, no rider stuck for long and
// every rider home.
#include "field_race.h"
#include "race_fixture.h"

#include <ostream>

namespace {

using race_test::RaceFixture;

struct field_case {
    const char* name;
    const char* track;
    int skill;
};

void PrintTo(const field_case& c, std::ostream* os)
{
    *os << c.name;
}

const field_case field_cases[] = {
    {"RidgebackNovice", "tracks/ridgeback", 0}, {"RidgebackAmateur", "tracks/ridgeback", 1},
    {"RidgebackExpert", "tracks/ridgeback", 2}, {"FoundryNovice", "tracks/foundry", 0},
    {"FoundryAmateur", "tracks/foundry", 1},    {"FoundryExpert", "tracks/foundry", 2},
};

class FieldRace : public RaceFixture, public ::testing::WithParamInterface<field_case> {};

TEST_P(FieldRace, TenRidersRaceALapCleanly)
{
    const field_case& c = GetParam();
    field_race::field_result f;
    ASSERT_TRUE(field_race::race_field(c.track, 10, 1, c.skill, &f));
    field_race::print_result(c.track, c.skill, f);
    EXPECT_EQ(f.riders, 10);
    EXPECT_EQ(f.finished, 10);
    // At most four falls among the ten (a field that crashed on the jumps
    // fell two to three times a lap each).
    EXPECT_LE(f.crashes_per_rider_lap, 0.4);
    // The first lap starts from the gate in a pack: it is measured against
    // the first lap's lines, which start from the gate too, and the pack
    // holds itself up a little in the first turns.
    EXPECT_LE(f.lap2_ratio, 1.2);
    // No rider goes without progress along its path for long (riders held
    // in recovery or dragged while down sat for minutes).
    EXPECT_LE(f.longest_stuck_s, 15.0) << "rider " << f.stuck_rider << " from " << f.stuck_x << ", " << f.stuck_z;
}

INSTANTIATE_TEST_SUITE_P(Tracks, FieldRace, ::testing::ValuesIn(field_cases),
                         [](const ::testing::TestParamInfo<field_case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
