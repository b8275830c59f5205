// The "timing_gates" file: lap entry mapping and the rules that make a file
// usable, starting gates with their statues, the shared lap gate list that
// must not overflow, and writing back what was read.
#include "terrain/objects.h"
#include "terrain/timing_gates.h"
#include "track_fixture.h"
#include "tests/test_support.h"

#include <cmath>

namespace {

// Runs small timing_gates texts through the reader and checks what lands in the global track
// record, whose objects the base fixture frees and creates again before each test. The inputs are
// glued together from section builders, so a case can bend one section and keep the others valid.
// load() saves the text in the scratch folder and parses it at once; the tests then look at track,
// at the messages the hooks caught, or at the file the writer makes from the same record. Entry
// mapping and heading wrap are plain functions, called directly without a file.
class TimingGatesTest : public TrackTest {
protected:
    void load(const std::string& text)
    {
        write("timing_gates", text);
        read_timing_gates(path("timing_gates").c_str());
    }
    // Gate i stands at x = 10 * i, so a position tells which line a gate came from:
    // timing_gates[3] must lie at x 30.
    static std::string gates(int n)
    {
        std::string text = "checkpoints:\n";
        for (int i = 0; i < n; ++i)
            text += "12 [ " + std::to_string(i * 10) + " 0 5 ] [ 1 0 0 ]\n";
        return text;
    }
    // Lists n consecutive gate numbers from first on: 4 numbers from 1 give "1 2 3 4". Keep them
    // below the gate count, since the entry mapping clamps larger ones to the last gate.
    static std::string sequence(const char* keyword, int n, int first = 0)
    {
        std::string text = std::string(keyword) + "\n";
        for (int i = 0; i < n; ++i)
            text += std::to_string(first + i) + " ";
        return text + "\n";
    }
};

// v is the number as a lap lists it and gates the number of timing gates it may refer to. An entry
// with counted false stays in the lap but adds no section to it.
struct entry_case {
    int v, gates, want;
    bool counted;
};

class LapGateEntry : public ::testing::TestWithParam<entry_case> {};

TEST_P(LapGateEntry, MapsAndFlags)
{
    const entry_case& k = GetParam();
    // Starts as the opposite of the expected flag, so a call that leaves the flag unwritten fails.
    bool counted = !k.counted;
    EXPECT_EQ(lap_gate_entry(k.v, k.gates, &counted), k.want) << k.v;
    EXPECT_EQ(counted, k.counted) << k.v;
}

// Below 100000 the number is clamped to 0..gates-1 and counted. From 100000 on, the results fit
// the remainder by 100000, clamped the same way, plus 100000. With 10 gates 200003 leaves 3 and
// gives 100003, while 250003 leaves 50003, is clamped to 9 and gives 100009.
INSTANTIATE_TEST_SUITE_P(Table, LapGateEntry,
                         ::testing::Values(entry_case{-5, 10, 0, true}, entry_case{12, 10, 9, true},
                                           entry_case{3, 10, 3, true}, entry_case{9, 10, 9, true},
                                           entry_case{100012, 10, 100009, false},
                                           entry_case{250003, 4, 100003, false},
                                           entry_case{250003, 10, 100009, false},
                                           entry_case{200003, 10, 100003, false},
                                           entry_case{100000, 10, 100000, false},
                                           entry_case{2147483647, 10, 100009, false}),
                         [](const auto& info) { return case_name("v_%d_gates_%d", info.param.v, info.param.gates); });

// Headings inside the range must come back bit for bit, hence EXPECT_EQ for 3 and -3. 20 needs
// three full turns taken off (about 1.15 remains), so a single subtraction would not do.
TEST(GateHeading, WrapsOnlyOutsideMinusPiToPi)
{
    EXPECT_NEAR(wrap_gate_heading(4.0f), 4.0f - 2.0f * 3.14159265f, 1e-5f);
    EXPECT_EQ(wrap_gate_heading(3.0f), 3.0f);
    EXPECT_EQ(wrap_gate_heading(-3.0f), -3.0f);
    EXPECT_NEAR(wrap_gate_heading(-4.0f), -4.0f + 2.0f * 3.14159265f, 1e-5f);
    EXPECT_NEAR(wrap_gate_heading(20.0f), 20.0f - 6.0f * 3.14159265f, 1e-4f);
}

TEST_F(TimingGatesTest, CheckpointsFirstMeansNoStartingGates)
{
    load(gates(5) + sequence("firstlap:", 5) + sequence("normallap:", 4, 1));
    EXPECT_EQ(track.starting_gate_count, 0);
    EXPECT_EQ(track.timing_gate_count, 5);
    EXPECT_EQ(track.first_lap_length, 5);
    EXPECT_EQ(track.normal_lap_length, 4);
    EXPECT_EQ(track.first_lap_sections, 5);
    EXPECT_EQ(track.normal_lap_sections, 4);
    EXPECT_EQ(track.lap_gate_list[5], 1); // the normal lap right after the first
    EXPECT_FLOAT_EQ(track.timing_gates[3].position[0], 30);
    EXPECT_FLOAT_EQ(track.timing_gates[3].width, 12);
    EXPECT_EQ(track.timing_gates[3].rider_down, 0);
    ASSERT_NE(track.racing_line_table, nullptr);
    ASSERT_NE(track.line_chain_table, nullptr);
    // Both laps share one table: 5 first-lap plus 4 normal-lap sections make 9. Looking at the
    // very last line, and below at the last of 3 * 9 chain entries, shows that the starting values
    // reach the end of each table.
    const racing_line& last = track.racing_line_table[9 * lines_per_section - 1];
    EXPECT_EQ(last.points, nullptr);
    EXPECT_EQ(last.point_count, 0);
    EXPECT_EQ(last.section_tics, 1000000);
    EXPECT_EQ(last.best_pair_tics, 1000000);
    EXPECT_EQ(last.runs_failed, 0);
    EXPECT_EQ(track.line_chain_table[3 * 9 - 1], 0);
}

// The three optional names are model, texture and shape, in that order. A name left out takes its
// default, whereas the word null gives no name at all, so the two must not be merged.
TEST_F(TimingGatesTest, StartingGateLinesMakeGateStatues)
{
    load("startinggate:\n"
         "[ 100 2 200 ] 0\n"
         "[ 110 2 200 ] 4 @tracks/a/gate.vm\n"
         "[ 120 2 200 ] 1.5 @tracks/a/gate.vm @tracks/a/gate.png\n"
         "[ 130 2 200 ] -1 null null null\n"
         "[ 140 2 200 ] 0 ../gate.vm /etc/gate.png gate.shp\n" +
         gates(3) + sequence("firstlap:", 3) + sequence("normallap:", 3));
    ASSERT_EQ(track.starting_gate_count, 5);
    EXPECT_EQ(track.timing_gate_count, 3);
    EXPECT_NEAR(track.starting_gate_heading[1], 4.0f - 2.0f * 3.14159265f, 1e-5f);
    struct {
        const char *model, *texture, *shape;
    } want[] = {
        {"@startgate.vm", "@startgate.ppm", "@startgate.shp"},
        {"@tracks/a/gate.vm", "@startgate.ppm", "@startgate.shp"},
        {"@tracks/a/gate.vm", "@tracks/a/gate.png", "@startgate.shp"},
        {nullptr, nullptr, nullptr},
        // Names the check refuses take the defaults.
        {"@startgate.vm", "@startgate.ppm", "@startgate.shp"},
    };
    // Two null names are equal, a null and a real name are not; the pointer checks come first
    // because std::string must not be built from null.
    auto same = [](const char* a, const char* b) { return a == b || (a && b && std::string(a) == b); };
    for (int i = 0; i < 5; ++i) {
        const statue* s = track_statue(track.gate_statue[i]);
        EXPECT_TRUE(same(s->model_name, want[i].model)) << i;
        EXPECT_TRUE(same(s->texture_name, want[i].texture)) << i;
        EXPECT_TRUE(same(s->shape_name, want[i].shape)) << i;
        float h = track.starting_gate_heading[i];
        // The statue stands 3 units behind its gate along the heading. Gate 0 at (100, 200) with
        // heading 0 puts it at x 100, z 197.
        EXPECT_FLOAT_EQ(s->position[0], track.starting_gate_x[i] - 3 * std::sin(h)) << i;
        EXPECT_FLOAT_EQ(s->position[2], 200 - 3 * std::cos(h)) << i;
        EXPECT_FLOAT_EQ(s->height, 2) << i;
        EXPECT_FLOAT_EQ(s->angle, h) << i;
    }
}

// A refused entry leaves no hole: the gate at x 120 moves up to index 1. Messages number the
// entries from 0 as they stand in the file. 1e30 still fits a float, so the accepted range is
// narrower than the type's.
TEST_F(TimingGatesTest, AnEntryWithANumberOutOfRangeIsRefusedAloneAndTheSectionReadsOn)
{
    load("startinggate:\n"
         "[ 100 2 200 ] 0\n"
         "[ 1e30 2 200 ] 0\n"
         "[ 120 2 200 ] 0\n"
         "checkpoints:\n"
         "12 [ 0 0 5 ] [ 1 0 0 ]\n"
         "12 [ 10 0 5 ] [ 1e30 0 0 ]\n"
         "12 [ 20 0 5 ] [ 1 0 0 ]\n"
         "12 [ 30 0 5 ] [ 1 0 0 ]\n" +
         sequence("firstlap:", 3) + sequence("normallap:", 3));
    EXPECT_EQ(track.starting_gate_count, 2);
    EXPECT_FLOAT_EQ(track.starting_gate_x[1], 120);
    EXPECT_EQ(track.timing_gate_count, 3);
    EXPECT_FLOAT_EQ(track.timing_gates[1].position[0], 20);
    EXPECT_EQ(track.first_lap_length, 3);
    EXPECT_TRUE(hooks.has_message("Bad entry 1 of startinggate in 'timing_gates': a number out of range"));
    EXPECT_TRUE(hooks.has_message("Bad entry 1 of checkpoints in 'timing_gates': a number out of range"));
}

TEST_F(TimingGatesTest, GateWithOnlyPositionAndHeadingWritesBackWithoutNames)
{
    // Already in the writer's own format, with six decimals and a space after each lap number, so
    // the output can be compared byte for byte. The first gate's statue has default names that
    // must not appear in the file; the second gate keeps all three words, null included.
    const std::string text = "startinggate:\n[100.000000 2.000000 200.000000] 0.500000\n"
                             "[110.000000 2.000000 200.000000] 0.500000 @tracks/a/gate.vm null @startgate.shp\n"
                             "checkpoints:\n12.000000 [1.000000 2.000000 3.000000] [0.000000 0.000000 -1.000000]\n"
                             "10.000000 [4.000000 5.000000 6.000000] [1.000000 0.000000 0.000000]\n"
                             "8.000000 [7.000000 8.000000 9.000000] [0.000000 0.000000 1.000000]\n"
                             "firstlap:\n0 1 100002 2 0 \nnormallap:\n1 2 0 \n";
    load(text);
    ASSERT_EQ(track.timing_gate_count, 3);
    // Five entries but four sections, because 100002 is flagged and not counted.
    EXPECT_EQ(track.first_lap_sections, 4);
    ASSERT_EQ(write_timing_gates_file(path("written").c_str()), 1);
    EXPECT_EQ(read("written"), text);
}

TEST_F(TimingGatesTest, GateWithoutItsStatueWritesPositionAndHeading)
{
    load("startinggate:\n[ 1 2 3 ] 0.5\n" + gates(3) + sequence("firstlap:", 3) + sequence("normallap:", 3));
    // -1 marks a gate that has no statue, so the writer has no names to take from one.
    track.gate_statue[0] = -1;
    ASSERT_EQ(write_timing_gates_file(path("written").c_str()), 1);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(read("written").rfind("startinggate:\n[1.000000 2.000000 3.000000] 0.500000\ncheckpoints:\n", 0), 0u);
}

struct usable_case {
    const char* what;
    std::string text;
    int gates; // timing gate count afterwards, 0 when unusable
};

// Takes WithParamInterface instead of TestWithParam, because the fixture already derives from
// ::testing::Test and a second Test base would be ambiguous.
class TimingUsable : public TimingGatesTest, public ::testing::WithParamInterface<usable_case> {};

TEST_P(TimingUsable, GivesTimingOnlyWhenTheRulesHold)
{
    const usable_case& k = GetParam();
    load(k.text);
    EXPECT_EQ(track.timing_gate_count, k.gates) << k.what;
    // A refused file must leave no half-filled timing behind: lap lengths, sections and the line
    // table are empty along with the gates.
    if (k.gates == 0) {
        EXPECT_EQ(track.first_lap_length, 0) << k.what;
        EXPECT_EQ(track.normal_lap_sections, 0) << k.what;
        EXPECT_EQ(track.racing_line_table, nullptr) << k.what;
    }
}

std::string gate_lines(int n)
{
    std::string text = "startinggate:\n";
    for (int i = 0; i < n; ++i)
        text += "[ " + std::to_string(i) + " 0 0 ] 0\n";
    return text;
}

std::string checkpoints(int n)
{
    std::string text = "checkpoints:\n";
    for (int i = 0; i < n; ++i)
        text += "12 [ 0 0 0 ] [ 1 0 0 ]\n";
    return text;
}

// Cycling through 0, 1 and 2 keeps every entry valid with just three checkpoints, however long the
// lap is, so only the length can make a case fail.
std::string laps(int first, int normal)
{
    std::string text = "firstlap:\n";
    for (int i = 0; i < first; ++i)
        text += std::to_string(i % 3) + " ";
    text += "\nnormallap:\n";
    for (int i = 0; i < normal; ++i)
        text += std::to_string(i % 3) + " ";
    return text + "\n";
}

// Each lap needs at least three counted entries, and there may be at most 256 timing gates. Both
// laps together may hold 257 entries: 254 + 3 fits, 255 + 3 does not, even though each lap alone
// would be short enough.
INSTANTIATE_TEST_SUITE_P(
    Rules, TimingUsable,
    ::testing::Values(
        usable_case{"plain", checkpoints(3) + laps(3, 3), 3},
        usable_case{"a flagged first-lap entry leaves 2 counted", checkpoints(3) + "firstlap:\n0 100001 2\nnormallap:\n0 1 2\n", 0},
        usable_case{"short normal lap", checkpoints(3) + laps(3, 2), 0},
        usable_case{"no normal lap", checkpoints(3) + "firstlap:\n0 1 2\n", 0},
        usable_case{"no first lap", checkpoints(3) + "normallap:\n0 1 2\n", 0},
        usable_case{"no checkpoints", std::string("firstlap:\n0 1 2\nnormallap:\n0 1 2\n"), 0},
        usable_case{"an empty line ends the starting gates", "startinggate:\n[ 0 0 0 ] 0\n\n" + checkpoints(3) + laps(3, 3), 0},
        usable_case{"a gate line of three numbers ends them", "startinggate:\n[ 0 0 0 ]\n" + checkpoints(3) + laps(3, 3), 0},
        usable_case{"160 starting gates", gate_lines(160) + checkpoints(3) + laps(3, 3), 3},
        usable_case{"256 timing gates", checkpoints(256) + laps(3, 3), 256},
        usable_case{"257 timing gates", checkpoints(257) + laps(3, 3), 0},
        usable_case{"a checkpoint number too large", "checkpoints:\n1e50 [ 0 0 0 ] [ 1 0 0 ]\n" + laps(3, 3), 0},
        usable_case{"laps filling the list", checkpoints(3) + laps(254, 3), 3},
        usable_case{"laps one past the list", checkpoints(3) + laps(255, 3), 0},
        usable_case{"laps of 256 each", checkpoints(3) + laps(256, 256), 0},
        usable_case{"a 257th first-lap number is no keyword", checkpoints(3) + laps(257, 3), 0}),
    [](const auto& info) { return case_name("%s", info.param.what); });

TEST_F(TimingGatesTest, OverlongLapsAreRefusedWithAMessage)
{
    // -7 can't come from a file, since mapped entries are never below 0, so any write to the list
    // would show. 200 + 100 entries exceed 257, and the total has to be refused before the first
    // entry is stored.
    for (int& e : track.lap_gate_list)
        e = -7;
    load(checkpoints(3) + laps(200, 100));
    EXPECT_EQ(track.timing_gate_count, 0);
    ASSERT_EQ(hooks.messages.size(), 1u);
    EXPECT_NE(hooks.messages[0].find("at most 257"), std::string::npos);
    // The list's room past the entries was never written.
    for (int i = 0; i < lap_gate_list_room; ++i)
        EXPECT_EQ(track.lap_gate_list[i], -7) << i;
}

// The ten surplus lines are read past without ending the section, so the checkpoints after them
// still load. They make no statues either.
TEST_F(TimingGatesTest, MoreThan160StartingGatesKeepTheFirst160)
{
    load(gate_lines(170) + checkpoints(3) + laps(3, 3));
    EXPECT_EQ(track.starting_gate_count, 160);
    EXPECT_FLOAT_EQ(track.starting_gate_x[159], 159);
    EXPECT_EQ(track.statues.count, 160);
    EXPECT_EQ(track.timing_gate_count, 3);
}

// The normal lap has only two entries, which discards the timing but not the starting gate or its
// statue.
TEST_F(TimingGatesTest, UnusableFileKeepsItsStartingGates)
{
    load("startinggate:\n[ 5 0 5 ] 0\n" + checkpoints(3) + laps(3, 2));
    EXPECT_EQ(track.starting_gate_count, 1);
    EXPECT_EQ(track.statues.count, 1);
    EXPECT_EQ(track.timing_gate_count, 0);
}

// The folder can't be made under /proc, whatever rights the test runs with. The message names only
// the file, not its path.
TEST_F(TimingGatesTest, WriterReportsAFileItCannotCreate)
{
    EXPECT_EQ(write_timing_gates_file("/proc/no-such-dir/timing_gates"), 0);
    EXPECT_TRUE(hooks.has_message("Can't open 'timing_gates'\n"));
}

} // namespace
