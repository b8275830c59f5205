// The natives against the real records of the default track with two
// computer riders: every slot or index native with a valid argument, an
// empty slot (or unused index), -1, 160 and NaN (which reads as 0), and the
// race-state, terrain, camera and object natives on their edge cases.
#include "script_fixture.h"

#include "core/limits.h"
#include "riders/ground_contacts.h"
#include "riders/lap_timing.h"
#include "riders/race_state.h"
#include "script/script_natives.h"
#include "terrain/objects.h"
#include "view/frame.h"

#include <functional>

namespace {

using namespace script_test;

// The argument kinds of the table and the slot or index each stands for
// (NaN reads as 0).
struct argument {
    const char* label;
    const char* text;
    // The expected-value functions of the table are called with this number, while the script gets
    // the text beside it, so the two must describe the same argument after the native's own
    // conversion.
    int effective;
};
// Entries are picked by position: every_pair runs its inner loop over exactly five of them, so a
// sixth entry needs that bound raised too. The labels become part of test names and must stay
// letters only.
constexpr argument kArguments[] = {
    {"Valid", "1", 1}, {"Empty", "5", 5}, {"MinusOne", "-1", -1}, {"OneSixty", "160", 160}, {"NaN", "NaN", 0},
};

// Does the range check for the expected values, so -1 and 160 give null just as an empty slot does
// and the callers need a single test for "no rider".
rider* rider_in(int slot)
{
    return slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : nullptr;
}

// Without a rider the expected answer is 0, not "unchanged": the scripts of the position cases
// fill their array with 9 first, so a native that returned early without writing would read back 9
// and fail.
float frame_position(int slot, int axis)
{
    rider* r = rider_in(slot);
    return r ? float(dBodyGetPosition(rider_get_frame_body(r))[axis]) : 0.0f;
}

float frame_velocity(int slot, int axis)
{
    rider* r = rider_in(slot);
    return r ? float(dBodyGetLinearVel(rider_get_frame_body(r))[axis]) : 0.0f;
}

// One row of the table. Just one of number and words is set, the one that the text flag selects;
// the other is null, and calling an empty std::function would throw.
struct native_case {
    const char* label;
    const char* expression; // "A" stands for the argument
    // True compares the answers as strings through words, false compares them as numbers through
    // number.
    bool text;
    std::function<double(int)> number;
    std::function<std::string(int)> words;
};

// Replaces a capital A only where it stands alone, with no letter or digit on either side, so the
// names of natives and the lower-case array variable a are kept. With "-1", "tq.get_position_(A,
// a)" becomes "tq.get_position_(-1, a)".
std::string with_argument(const char* expression, const char* arg)
{
    std::string out;
    // Looking at p[1] is fine on the last character, since it then reads the terminating zero, and
    // p[-1] is read only once p is past the start.
    for (const char* p = expression; *p; ++p)
        out += *p == 'A' && (p == expression || !isalnum((unsigned char)p[-1]) || p[-1] == '(') &&
                       !isalnum((unsigned char)p[1])
                   ? std::string(arg)
                   : std::string(1, *p);
    return out;
}

using three_fn = int (*)(rider*, float*);
// Gives either the return value of a contact query or one component of its vector, so the same
// function serves the "Result" rows and the component rows of the table.
double contact_component(three_fn get, int slot, int axis, bool result)
{
    rider* r = rider_in(slot);
    float v[3] = {0, 0, 0};
    int ok = r ? get(r, v) : 0;
    if (result)
        return ok;
    // A rider whose wheel has no contact counts like a missing rider: the native is expected to
    // write 0 over the 9s the script put into the array.
    return ok ? v[axis] : 0.0;
}

// The rows are built on the first call and kept, so the positions stored in table_case stay valid
// for both the test bodies and the test names. The lambdas read the records when they are called,
// after the ticks have run, and so see the same state as the script. Range checks are written out
// in the rows because the fallback differs: running order rows give 0, timing rows give -1.
const std::vector<native_case>& cases()
{
    static const std::vector<native_case> all = {
        {"RiderDown", "tq.get_rider_down(A)", false,
         [](int s) { return rider_in(s) ? rider_is_down(rider_in(s)) : 0; }, nullptr},
        {"TimingPosition", "tq.get_timing_position(A)", false,
         [](int s) { return rider_in(s) ? rider_get_timing_position(rider_in(s)) : -1; }, nullptr},
        {"TimingUnreached", "tq.get_timing(A, 100000)", false,
         [](int s) { return rider_in(s) ? -0.0078125 : -1; }, nullptr},
        {"RiderNumber", "tq.get_rider_number(A)", true, nullptr,
         [](int s) { return std::string(rider_in(s) ? rider_get_number(rider_in(s)) : ""); }},
        {"RiderName", "tq.get_rider_name(A)", true, nullptr,
         [](int s) { return std::string(s >= 0 && s < 160 ? session.rider_names[s] : ""); }},
        {"BikeModel", "tq.get_bike_model(A)", true, nullptr,
         [](int s) { return std::string(rider_in(s) ? rider_get_bike_model(rider_in(s))->name : ""); }},
        {"PositionResult", "tq.get_position_(A, [])", false, [](int s) { return rider_in(s) ? 1 : 0; }, nullptr},
        {"PositionX", "(function () { var a = [9, 9, 9]; tq.get_position_(A, a); return a[0]; })()", false,
         [](int s) { return frame_position(s, 0); }, nullptr},
        {"PositionZ", "(function () { var a = [9, 9, 9]; tq.get_position_(A, a); return a[2]; })()", false,
         [](int s) { return frame_position(s, 2); }, nullptr},
        {"VelocityY", "(function () { var a = []; tq.get_velocity_(A, a); return a[1]; })()", false,
         [](int s) { return frame_velocity(s, 1); }, nullptr},
        {"FrontDepth", "tq.get_front_contact_depth(A)", false,
         [](int s) { return rider_in(s) ? rider_front_contact_depth(rider_in(s)) : 0.0f; }, nullptr},
        {"RearDepth", "tq.get_rear_contact_depth(A)", false,
         [](int s) { return rider_in(s) ? rider_rear_contact_depth(rider_in(s)) : 0.0f; }, nullptr},
        {"RearPositionResult", "tq.get_rear_contact_position(A, [])", false,
         [](int s) { return contact_component(rider_rear_contact_position, s, 0, true); }, nullptr},
        {"RearPositionY", "(function () { var a = [9, 9, 9]; tq.get_rear_contact_position(A, a); return a[1]; })()",
         false, [](int s) { return contact_component(rider_rear_contact_position, s, 1, false); }, nullptr},
        {"FrontSlipX", "(function () { var a = [9, 9, 9]; tq.get_front_contact_slip(A, a); return a[0]; })()",
         false, [](int s) { return contact_component(rider_front_contact_slip, s, 0, false); }, nullptr},
        {"RearVelocityZ",
         "(function () { var a = [9, 9, 9]; tq.get_rear_contact_velocity(A, a); return a[2]; })()", false,
         [](int s) { return contact_component(rider_rear_contact_velocity, s, 2, false); }, nullptr},
        {"OrderSlot", "tq.get_running_order_slot(A)", false,
         [](int i) { return i >= 0 && i < 160 ? running_order[i].slot : 0; }, nullptr},
        {"OrderPosition", "tq.get_running_order_position(A)", false,
         [](int i) { return i >= 0 && i < 160 ? running_order[i].gates_passed : 0; }, nullptr},
        {"OrderTime", "tq.get_running_order_time(A)", false,
         [](int i) { return i >= 0 && i < 160 ? running_order[i].tics : 0; }, nullptr},
        {"StartSound", "tq.start_sound(A)", false, [](int i) { return i >= 0 && i < sound_slot_count ? 1 : 0; },
         nullptr},
        {"SoundVolume", "tq.set_sound_vol(A, 0.5)", false,
         [](int i) { return i >= 0 && i < sound_slot_count ? 1 : 0; }, nullptr},
        // A negative index reaches the track's own statues; those with a
        // collision shape never move.
        {"MoveStatue", "tq.move_statue(A, 50, 1, 60, 0)", false,
         [](int i) {
             // Script statue numbers count from the first statue the script added. With 20 track
             // statues, index -1 means entry 19, which is a valid record, so the expected answer
             // depends on whether that statue has a shape.
             int a = first_script_statue() + i;
             return a >= 0 && a < track.statues.count && !track_statue(a)->shape ? 1 : 0;
         },
         nullptr},
        {"SizeBillboard", "tq.size_billboard(A, 6)", false,
         [](int i) { return i >= 0 && first_script_billboard() + i < track.billboards.count ? 1 : 0; }, nullptr},
        {"PoseRest", "tq.set_pose_sequence_rest(A, 0, [1, 2, 3])", false,
         [](int i) { return i >= 0 && i < pose_sequence_count ? 1 : 0; }, nullptr},
        {"PoseFromSequence", "tq.pose_statue_from_sequence(0, A, 1)", false,
         [](int i) { return i >= 0 && i < pose_sequence_count ? 1 : 0; }, nullptr},
        {"BeginCustomFrame", "tq.begin_custom_frame(A)", false, [](int) { return 0; }, nullptr},
    };
    return all;
}

// Two positions, into cases() and into kArguments. Plain numbers keep the parameter cheap to copy
// and let the test name be looked up from the same tables.
struct table_case {
    int native;
    int argument;
};

// The fixture is set up again for each pair, so rows that change something, such as moving a
// statue or starting a sound, can't disturb the others.
class NativeTable : public ScriptFixture, public ::testing::WithParamInterface<table_case> {};

// Two statues, two billboards, two sounds and two pose sequences of the
// script, so index 1 is valid and 5 is not.
const char* kTableScript = R"JS(
tq.add_statue(40, 0, 40, 0, '', '', ''); tq.add_statue(45, 0, 40, 0, '', '', '');
tq.add_billboard(40, 0, 50, 2, 1, ''); tq.add_billboard(45, 0, 50, 2, 1, '');
tq.add_sound('@tracks/ridgeback/a.raw'); tq.add_sound('@tracks/ridgeback/a.raw');
tq.create_pose_sequence(3, 1); tq.create_pose_sequence(3, 1);
)JS";

// Loads a real race, runs it a little, then asks the script and the C++ records the same question.
// Both sides are read with no tick in between, so moving riders can't make them differ.
TEST_P(NativeTable, AnswersFromTheRealRecords)
{
    // Both files have to be in place before loading, because the script runs during loading and
    // its add calls are refused afterwards.
    write_track_file("a.raw", raw_samples(64));
    write_track_file("frills.js", kTableScript);
    load_with_robots(2);
    ASSERT_NE(track_script, nullptr);
    // At 128 tics a second, 40 tics are 0.3125 seconds of simulation, so the records compared have
    // been through real steps and are not just their loaded values.
    for (int i = 0; i < 40; ++i)
        simulate_tick();
    const native_case& c = cases()[GetParam().native];
    const argument& a = kArguments[GetParam().argument];
    std::string expression = with_argument(c.expression, a.text);
    if (c.text) {
        EXPECT_EQ(text(expression), c.words(a.effective)) << expression;
    } else {
        double expected = c.number(a.effective);
        // The tolerance grows with the number, since the records are floats and the script works
        // in doubles: 1e-6 around 0, but about 5e-4 around 500. A script error comes back from
        // value as NaN, which fails this comparison.
        EXPECT_NEAR(value(expression), expected, 1e-6 * (1 + std::fabs(expected))) << expression;
    }
}

// Builds the full product of rows and argument kinds, in row order, so a new row in cases() is
// tested with all five arguments without further changes.
std::vector<table_case> every_pair()
{
    std::vector<table_case> all;
    for (int n = 0; n < int(cases().size()); ++n)
        for (int a = 0; a < 5; ++a)
            all.push_back({n, a});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Natives, NativeTable, ::testing::ValuesIn(every_pair()),
                         [](const auto& info) {
                             // Joins the two labels, as in "RiderDownMinusOne". The labels are
                             // used because test names may not hold characters such as a minus
                             // sign, and they must be unique within the suite.
                             return std::string(cases()[info.param.native].label) +
                                    kArguments[info.param.argument].label;
                         });

class Natives : public ScriptFixture {};

TEST_F(Natives, RaceStateAnswers)
{
    // Even an empty script gives the track a script context; without one, value would return NaN
    // for every expression.
    write_track_file("frills.js", "");
    load_with_robots(2);
    EXPECT_EQ(value("tq.get_max_slots()"), 160);
    // This is 1/128, which a double holds exactly, so an exact comparison is right here.
    EXPECT_EQ(value("tq.get_seconds_per_tic()"), 0.0078125);
    EXPECT_EQ(value("tq.get_running_count()"), running_count);
    EXPECT_EQ(value("tq.get_finish_laps()"), 3);
    EXPECT_EQ(value("tq.get_finish_time()"), 0);
    // Only computer riders: no player.
    EXPECT_EQ(value("tq.get_player_slot()"), -1);
    // Offline the player is found through the slot statuses, so marking slot 1 is enough; the
    // status is put back before the online checks.
    slot_status[1] = slot_local_human;
    EXPECT_EQ(value("tq.get_player_slot()"), 1);
    slot_status[1] = slot_autopilot;
    // Online in a warm-up there is no player slot, whatever the own slot.
    server_socket = 3;
    own_slot = 0;
    server_race_state = kWarmupRaceState;
    EXPECT_EQ(value("tq.get_player_slot()"), -1);
    // Out of the warm-up the answer is the own slot, although slot 0 still holds a computer rider:
    // online the slot statuses don't decide it.
    server_race_state = 0;
    EXPECT_EQ(value("tq.get_player_slot()"), 0);
    // Puts the offline state back, so that the rest of the test and the teardown don't run as if
    // connected.
    server_socket = -1;
    own_slot = kNoOwnSlot;
    // The gate drop: -1 up to the tic before it, then its time for good.
    current_tic = gate_drop_tic - 1;
    EXPECT_EQ(value("tq.get_gate_drop_time()"), -1);
    current_tic = gate_drop_tic;
    EXPECT_DOUBLE_EQ(value("tq.get_gate_drop_time()"), gate_drop_tic / 128.0);
    current_tic = gate_drop_tic + 5000;
    // 5000 tics are about 39 seconds after the drop; the answer must stay the drop's own time and
    // not follow the clock.
    EXPECT_DOUBLE_EQ(value("tq.get_gate_drop_time()"), gate_drop_tic / 128.0);
}

// The gate list holds the first lap followed by one normal lap, and positions past its end repeat
// the normal part only. With a first lap of 10 and a normal lap of 8, position 24 reads entry 10 +
// (24 - 10) % 8 = 16.
TEST_F(Natives, GateFromTimingPositionCyclesTheNormalLap)
{
    write_track_file("frills.js", "");
    load_with_robots(1);
    int first = track.first_lap_length, normal = track.normal_lap_length;
    // The normal lap length is the divisor of the remainder below, so a zero has to stop the test
    // here.
    ASSERT_GT(normal, 0);
    // Entries from flagged_gate upwards are a gate number with that offset added; the script is
    // given the plain number, so the offset is taken off before comparing.
    auto gate = [](int i) {
        int g = track.lap_gate_list[i];
        return g >= flagged_gate ? g - flagged_gate : g;
    };
    EXPECT_EQ(value("tq.gate_from_timing_position(-5)"), gate(0));
    EXPECT_EQ(value("tq.gate_from_timing_position(NaN)"), gate(0));
    // The last position of the first lap must still come from the first part of the list, one
    // entry before the repeating starts.
    EXPECT_EQ(value("tq.gate_from_timing_position(" + std::to_string(first - 1) + ")"), gate(first - 1));
    // Runs over three normal laps, so the position passes the end of the list and wraps more than
    // once.
    for (int p = first; p < first + 3 * normal; p += 7)
        EXPECT_EQ(value("tq.gate_from_timing_position(" + std::to_string(p) + ")"), gate(first + (p - first) % normal));
    // A number too large for an int falls back to position 0 and is not wrapped into the lap.
    EXPECT_EQ(value("tq.gate_from_timing_position(1e300)"), gate(0));
}

// Positions from a script can be any double, and each must end as an index inside the tile map.
// Finite numbers are held to the nearest edge, while NaN and both infinities read as 0.
TEST_F(Natives, TerrainQueriesStayInsideTheirArrays)
{
    write_track_file("frills.js", "");
    load_with_robots(1);
    const terrain& t = race_terrain;
    float x = 300.5f, z = 411.25f;
    EXPECT_FLOAT_EQ(float(value("tq.get_elevation(300.5, 411.25)")), terrain_height_at(&t, x, z));
    // The factor 0.5 makes a tile two height spacings wide. The map is stored row by row with 1 <<
    // order tiles in a row, hence the shift.
    int column = int(x * t.inv_spacing * 0.5f), row = int(z * t.inv_spacing * 0.5f);
    EXPECT_EQ(value("tq.get_tile_number(300.5, 411.25)"), t.tile_map[column + (row << t.order)]);
    int last = (1 << t.order) - 1;
    EXPECT_EQ(value("tq.get_tile_number(NaN, NaN)"), t.tile_map[0]);
    // The column is held to 0 because it is far below the map; the row is 0 because Infinity reads
    // as 0, not as the last row.
    EXPECT_EQ(value("tq.get_tile_number(-1e9, Infinity)"), t.tile_map[0]);
    // 1e300 doesn't fit a float but is a finite double, so it must be held to the last tile and
    // not be treated like Infinity.
    EXPECT_EQ(value("tq.get_tile_number(1e38, 1e300)"), t.tile_map[last + (last << t.order)]);
    // Column 0 of the last row, so only the row part of the index is left.
    EXPECT_EQ(value("tq.get_tile_number(-Infinity, 1e30)"), t.tile_map[last << t.order]);
    EXPECT_TRUE(std::isfinite(value("tq.get_elevation(1e300, NaN)")));
}

TEST_F(Natives, TheCameraComesFromTheLastDrawnFrame)
{
    write_track_file("frills.js", "");
    load_with_robots(1);
    // The camera is filled in by hand with nine different numbers, so a swapped or transposed
    // element shows up. The script gets the matrix transposed: stored 1,2,3,4,5,6,7,8,9 comes out
    // as 1,4,7,2,5,8,3,6,9.
    view_camera = {{1, 2, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
    EXPECT_EQ(text("(function () { var p = [], r = []; var ok = tq.get_camera_location(p, r);"
                   "return ok + ':' + p.join(',') + ':' + r.join(','); })()"),
              "1:1,2,3:1,4,7,2,5,8,3,6,9");
    // Arguments that are not arrays are left alone.
    EXPECT_EQ(value("tq.get_camera_location(5, null)"), 1);
}

TEST_F(Natives, StatuesFollowTheirRules)
{
    // Three statues without files; their numbers start at 0 whatever the track itself holds.
    write_track_file("frills.js", R"JS(
var a = tq.add_statue(40, 0, 40, 0, '', '', ''), b = tq.add_statue(45, 0, 40, 0, '', '', '');
var c = tq.add_statue(50, 0, 40, 0, '', '', '');
)JS");
    load_with_robots(1);
    EXPECT_EQ(text("[a, b, c].join()"), "0,1,2");
    // Outside loading nothing is added.
    EXPECT_EQ(value("tq.add_statue(1, 1, 1, 0, '', '', '')"), -1);
    EXPECT_EQ(value("tq.add_billboard(1, 1, 1, 1, 1, '')"), -1);
    EXPECT_EQ(value("tq.find_statue('', '', 1)"), 1);
    // A name that no statue uses gives -1, the same answer as a start past the last statue.
    EXPECT_EQ(value("tq.find_statue('@tracks/ridgeback/none.vm', '', 0)"), -1);
    EXPECT_EQ(value("tq.find_statue('', '', 3)"), -1);
    // A start far below the list begins at its first statue.
    EXPECT_EQ(value("tq.find_statue('', '', -1e12)"), -first_script_statue());
    // A track statue with a shape is not moved.
    int shaped = -1;
    // Looks only among the track's own statues, which come before the script's in the same list.
    for (int i = 0; i < first_script_statue() && shaped < 0; ++i)
        if (track_statue(i)->shape)
            shaped = i;
    // The refusal can be tested only on a track that has such a statue, so the default track must
    // hold one.
    ASSERT_GE(shaped, 0);
    float before = track_statue(shaped)->position[0];
    // The list position is turned into the script's numbering, which is negative for track
    // statues: position 4 with 20 track statues is -16.
    EXPECT_EQ(value("tq.move_statue(" + std::to_string(shaped - first_script_statue()) + ", 1, 1, 1, 0)"), 0);
    EXPECT_EQ(track_statue(shaped)->position[0], before);
    // Moves: on the ground, and absolute with the axes as columns.
    EXPECT_EQ(value("tq.move_statue(1, 70, 2, 80, 0.25)"), 1);
    statue* s = track_statue(first_script_statue() + 1);
    // In this call the height is measured from the ground below the new place, so 2 is added to
    // the terrain at (70, 80).
    EXPECT_FLOAT_EQ(s->position[1], terrain_height_at(&race_terrain, 70, 80) + 2);
    EXPECT_EQ(s->angle, 0.25f);
    EXPECT_EQ(race_terrain.edit_flags, 7);
    EXPECT_EQ(value("tq.move_statue_absolute(1, 1, 2, 3, [1, 2, 3, 4, 5, 6, 7, 8, 9])"), 1);
    // Here the height is taken as it is, with no terrain added.
    EXPECT_EQ(s->position[1], 2.0f);
    // The script's rows become stored columns: stored element 1 is the script's element 3, which
    // is 4, and stored element 3 is the script's element 1, which is 2.
    EXPECT_EQ(s->orientation[1], 4.0f);
    EXPECT_EQ(s->orientation[3], 2.0f);
    // Huge and not-finite numbers are held to the track's limits.
    EXPECT_EQ(value("tq.move_statue_absolute(1, 1e300, NaN, -Infinity, [NaN])"), 1);
    EXPECT_EQ(s->position[0], kMaxTrackCoordinate);
    EXPECT_EQ(s->position[1], 0.0f);
    // Negative infinity becomes 0 and not the lower limit; only finite numbers such as 1e300 are
    // held to the limit.
    EXPECT_EQ(s->position[2], 0.0f);
    EXPECT_EQ(s->orientation[0], 0.0f);
    // Poses: 1..32 bones, the count fixed by the first pose.
    EXPECT_EQ(value("tq.pose_statue(0, 0, [], [], [])"), 0);
    EXPECT_EQ(value("tq.pose_statue(0, 33, [], [], [])"), 0);
    // All three arrays are shorter than ten bones need, and the call is still accepted.
    EXPECT_EQ(value("tq.pose_statue(0, 10, [1, 2, 3], [4], [1])"), 1);
    statue* first = track_statue(first_script_statue());
    // Stops the test before the bone arrays are read if the pose was not set up with ten bones.
    ASSERT_EQ(first->bone_count, 10);
    EXPECT_EQ(first->bone_rest[2], 3.0f);
    EXPECT_EQ(first->bone_centres[1], 0.0f); // missing elements read as 0
    // Ten bones were fixed by the earlier pose, so twelve are refused although twelve is within
    // the general range; the next call shows that ten still works afterwards.
    EXPECT_EQ(value("tq.pose_statue(0, 12, [], [], [])"), 0);
    EXPECT_EQ(value("tq.pose_statue(0, 10, [], [], [])"), 1);
}

TEST_F(Natives, PoseSequencesAreBounded)
{
    write_track_file("frills.js", "");
    load_with_robots(1);
    // A sequence takes 1 to 4096 frames and 1 to 32 bones. These calls go just past each limit,
    // then to numbers no int can hold, and to NaN, which reads as 0 frames.
    EXPECT_EQ(value("tq.create_pose_sequence(0, 1)"), -1);
    EXPECT_EQ(value("tq.create_pose_sequence(1, 0)"), -1);
    EXPECT_EQ(value("tq.create_pose_sequence(4097, 1)"), -1);
    EXPECT_EQ(value("tq.create_pose_sequence(1, 33)"), -1);
    EXPECT_EQ(value("tq.create_pose_sequence(1e12, 1e12)"), -1);
    EXPECT_EQ(value("tq.create_pose_sequence(NaN, 1)"), -1);
    // Number 0 also shows that the refused calls before it used up no sequence.
    EXPECT_EQ(value("tq.create_pose_sequence(3, 2)"), 0);
    // Bones are stored frame by frame, so the second bone of the third frame is entry 2 * 2 + 1 =
    // 5, and its ninth rotation number is at 9 * 5 + 8 = 53. A 1 there is the diagonal of the
    // identity matrix new frames start with.
    EXPECT_EQ(pose_sequences[0].rotations[9 * 5 + 8], 1.0f);
    EXPECT_EQ(pose_sequences[0].centres[17], 0.0f);
    // The numbers all sequences hold together are bounded: large ones run
    // out long before 1024 of them are made.
    EXPECT_EQ(value("(function () { var n = 0; while (tq.create_pose_sequence(4096, 32) >= 0) n++; return n; })()"),
              double(kMaxPoseSequenceFloats / (4096 * 32 * 12 + 96)));
    // The large sequences each take 4096 * 32 * 12 + 96 = 1572960 numbers: nine rotation and three
    // centre numbers per bone and frame, plus three rest numbers for 32 bones. What is left over
    // is too little for another of those but enough for this one.
    EXPECT_EQ(value("tq.create_pose_sequence(1, 1) >= 0 ? 1 : 0"), 1);
    // Small sequences hit the limit on the count instead, which ends the loop; the call after it
    // shows that the refusal lasts.
    EXPECT_EQ(value("(function () { while (tq.create_pose_sequence(1, 1) >= 0); return tq.create_pose_sequence(1, 1); })()"),
              -1);
    EXPECT_EQ(pose_sequence_count, kMaxPoseSequences);
    // The sequence has three frames, 0 to 2, so frame 3 is the first one out of range.
    EXPECT_EQ(value("tq.set_pose_sequence_frame(0, 3, 0, [1, 1, 1], [])"), 0);
    // Frame 2 and bone 1 are the last entry, so this write reaches the very end of both arrays, at
    // centre 17 and rotation 53.
    EXPECT_EQ(value("tq.set_pose_sequence_frame(0, 2, 1, [1, 2, 3], [1, 2, 3, 4, 5, 6, 7, 8, 9])"), 1);
    EXPECT_EQ(pose_sequences[0].centres[3 * 5 + 2], 3.0f);
    EXPECT_EQ(pose_sequences[0].rotations[9 * 5 + 8], 9.0f);
}

struct frame_case {
    const char* frame;
    // Whole frames are compared as they are; -1 is only a mark, since a blended value is not a
    // frame number.
    int frame_shown; // -1: the blend of frames 2 and 3
};

class PoseFrames : public ScriptFixture, public ::testing::WithParamInterface<frame_case> {};

TEST_P(PoseFrames, FramesAreClampedOrBlended)
{
    // Each frame stores its own number as the first centre and first rotation value, so the pose
    // set on the statue tells which frame, or which mix of two, was used.
    write_track_file("frills.js", R"JS(
tq.add_statue(40, 0, 40, 0, '', '', '');
var q = tq.create_pose_sequence(5, 1);
for (var f = 0; f < 5; f++) tq.set_pose_sequence_frame(q, f, 0, [f, 0, 0], [f, 0, 0, 0, 1, 0, 0, 0, 1]);
)JS");
    load_with_robots(1);
    // The frame is put into the script as text, so NaN and Infinity arrive as real script numbers.
    EXPECT_EQ(value(std::string("tq.pose_statue_from_sequence(0, 0, ") + GetParam().frame + ")"), 1);
    statue* s = track_statue(first_script_statue());
    // Frame 2.5 lies halfway between frames 2 and 3, so both values are 2 * 0.5 + 3 * 0.5 = 2.5.
    // Frame 12 is held to the last frame, 4, but Infinity shows frame 0, as it does for other
    // natives.
    float expected = GetParam().frame_shown < 0 ? 2.5f : float(GetParam().frame_shown);
    EXPECT_EQ(s->bone_centres[0], expected);
    EXPECT_EQ(s->bone_rotations[0], expected);
}

INSTANTIATE_TEST_SUITE_P(Frames, PoseFrames,
                         ::testing::Values(frame_case{"-3", 0}, frame_case{"0", 0}, frame_case{"2.5", -1},
                                           frame_case{"12", 4}, frame_case{"NaN", 0}, frame_case{"Infinity", 0},
                                           frame_case{"3", 3}),
                         [](const auto& info) {
                             std::string f = info.param.frame;
                             // Test names allow only letters, digits and underscores, so "2.5"
                             // becomes "Frame2_5" and "-3" becomes "Frame_3", which stays
                             // different from "Frame3".
                             for (char& c : f)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return "Frame" + f;
                         });

TEST_F(Natives, BillboardsOfTheScriptOnly)
{
    write_track_file("frills.js", "var a = tq.add_billboard(40, 2, 50, 3, 1, '#00ff00#');");
    load_with_robots(1);
    EXPECT_EQ(value("a"), 0);
    billboard* b = track_billboard(first_script_billboard());
    // Colours are held to 0..1 and scaled to bytes with rounding: 2 gives 255, 0.5 gives 127.5 and
    // so 128, and -1 gives 0.
    EXPECT_EQ(value("tq.color_billboard(0, 2, 0.5, -1, 1)"), 1);
    EXPECT_EQ(b->tint[0], 255);
    EXPECT_EQ(b->tint[1], 128);
    EXPECT_EQ(b->tint[2], 0);
    EXPECT_EQ(b->tint[3], 255);
    // Unlike statues, negative billboard numbers don't reach back into the track's own list.
    EXPECT_EQ(value("tq.color_billboard(-1, 1, 1, 1, 1)"), 0);
    EXPECT_EQ(value("tq.move_billboard(0, 60, 1, 70)"), 1);
    EXPECT_FLOAT_EQ(b->position[1], terrain_height_at(&race_terrain, 60, 70) + 1);
    EXPECT_EQ(value("tq.move_billboard_absolute(0, 1, 2, 3)"), 1);
    EXPECT_EQ(b->position[1], 2.0f);
    EXPECT_EQ(value("tq.size_billboard(0, NaN)"), 1);
    EXPECT_EQ(b->size, 0.0f);
    EXPECT_EQ(value("tq.find_billboard('@tracks/ridgeback/not-loaded.png', 0)"), -1);
    EXPECT_EQ(value("tq.find_billboard('', 0)"), 0); // no texture headless
    // The script added a single billboard, so a search from 1 starts past the end.
    EXPECT_EQ(value("tq.find_billboard('', 1)"), -1);
}

struct name_case {
    const char* label;
    const char* name;
};

class FileNames : public ScriptFixture, public ::testing::WithParamInterface<name_case> {};

// Names that must not reach a reader: not "@" names, escapes from the
// data folders, folders, and a file over 16 MiB.
TEST_P(FileNames, AreRefusedByEveryFileNamingNative)
{
    // Two bytes over the limit are one more 16-bit sample, so the size is the only thing wrong
    // with this file.
    write_track_file("big.raw", std::string(size_t(kMaxScriptFileBytes) + 2, 'x'));
    // A folder with a sound file's name: its path exists, so checking for existence alone would
    // let it through.
    std::filesystem::create_directories(track_dir / "folder.raw");
    // The calls run while the track loads, when adding is allowed, so each -1 is due to the name.
    // The last one puts a colour in front of the name, which must not get it past the check.
    write_track_file("frills.js", std::string("var n = '") + GetParam().name + "';"
                     "var s = tq.add_sound(n), st = tq.add_statue(1, 0, 1, 0, n, '', ''),"
                     "st2 = tq.add_statue(1, 0, 1, 0, '', n, ''), b = tq.add_billboard(1, 0, 1, 1, 1, n),"
                     "b2 = tq.add_billboard(1, 0, 1, 1, 1, '#ff0000#' + n);");
    load_with_robots(1);
    EXPECT_EQ(value("s"), -1);
    EXPECT_EQ(value("st"), -1);
    EXPECT_EQ(value("st2"), -1);
    EXPECT_EQ(value("b"), -1);
    EXPECT_EQ(value("b2"), -1);
    EXPECT_EQ(value("tq.read_texture(n)"), 0);
    // The name is refused with the "!" prefix as well, so the check has to apply to what follows
    // it.
    EXPECT_EQ(value("tq.read_texture('!' + n)"), 0);
    // A refused add must leave nothing behind: all three counts are the same as before the script
    // ran.
    EXPECT_EQ(sound_slot_count, 0);
    EXPECT_EQ(track.statues.count, first_script_statue());
    EXPECT_EQ(track.billboards.count, first_script_billboard());
}

INSTANTIATE_TEST_SUITE_P(Names, FileNames,
                         ::testing::Values(name_case{"Absolute", "/etc/passwd"},
                                           name_case{"AtAbsolute", "@/etc/passwd"},
                                           name_case{"Parent", "@tracks/../../../etc/passwd"},
                                           name_case{"Relative", "tracks/ridgeback/a.raw"},
                                           name_case{"Folder", "@tracks/ridgeback/folder.raw"},
                                           name_case{"Missing", "@tracks/ridgeback/missing.raw"},
                                           name_case{"TooBig", "@tracks/ridgeback/big.raw"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Natives, SoundSlotsShareSamplesAndStopAt256)
{
    write_track_file("a.raw", raw_samples(100));
    // Three bytes are one whole 16-bit sample and a spare byte, which is accepted. The one-byte
    // file holds no whole sample and is refused.
    write_track_file("odd.raw", std::string("\x01\x02\x03", 3));
    write_track_file("one.raw", std::string("\x01", 1));
    // The counter starts at 2 for the two sounds already added; the refused one takes no slot. The
    // loop then adds 254 more before the limit of 256 stops it.
    write_track_file("frills.js", R"JS(
var first = tq.add_sound('@tracks/ridgeback/a.raw'), odd = tq.add_sound('@tracks/ridgeback/odd.raw');
var one = tq.add_sound('@tracks/ridgeback/one.raw');
var n = 2; while (tq.add_sound('@tracks/ridgeback/a.raw') >= 0) n++;
)JS");
    load_with_robots(1);
    EXPECT_EQ(value("first"), 0);
    EXPECT_EQ(value("odd"), 1);
    EXPECT_EQ(value("one"), -1);
    EXPECT_EQ(value("n"), 256);
    EXPECT_EQ(sound_slot_count, 256);
    // Slot 2 is the first one filled by the loop, from the same file as slot 0.
    EXPECT_EQ(sound_slots[2].name, sound_slots[0].name);
    EXPECT_EQ(value("tq.set_sound_loop(0, 1)"), 1);
    EXPECT_EQ(value("tq.set_sound_pos(0, 1, NaN, 3)"), 1);
    EXPECT_EQ(sound_slots[0].position[1], 0.0f);
    EXPECT_EQ(value("tq.set_sound_vel(0, 1e300, 0, 0)"), 1);
    EXPECT_EQ(sound_slots[0].velocity[0], kMaxTrackCoordinate);
    // The last valid slot is 255, so 256 is the first number past the end.
    EXPECT_EQ(value("tq.stop_sound(256)"), 0);
    EXPECT_EQ(value("tq.set_sound_freq(-1, 5)"), 0);
}

TEST_F(Natives, BroadcastSendsOnlyOnlineFromNofrills)
{
    // Static storage lets the hook below use the list without capturing it. It also outlives the
    // test, hence the clear that follows.
    static std::vector<std::string> sent;
    sent.clear();
    script_hooks h = {};
    h.send_reliable = [](int type, const void* bytes, int length) {
        EXPECT_EQ(type, kScriptMessageRecord);
        sent.emplace_back(static_cast<const char*>(bytes), size_t(length));
    };
    h.race_id = [] { return 42; };
    script_set_hooks(&h);
    write_track_file("nofrills.js", "");
    load_with_robots(1);
    // Offline the call still succeeds as script; it just sends nothing.
    EXPECT_TRUE(run("tq.broadcast_script_message('offline')"));
    EXPECT_TRUE(sent.empty());
    server_socket = 3;
    EXPECT_TRUE(run("tq.broadcast_script_message('hello')"));
    // Joining 300 empty elements gives 299 letters, well over the length a message may have.
    EXPECT_TRUE(run("tq.broadcast_script_message(new Array(300).join('x'))"));
    // With this at 0 the script runs without an error but its message must not reach the hook.
    script_may_broadcast = 0;
    EXPECT_TRUE(run("tq.broadcast_script_message('from frills')"));
    server_socket = -1;
    // The hooks structure is a local of this test, so it is taken out before the test ends. The
    // checks on the sent messages come after this clean-up because a failing ASSERT returns at
    // once.
    script_set_hooks(nullptr);
    remove_track_file("nofrills.js");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "42 hello");
    // The limit of 128 counts the message text alone; the race number and the space come on top.
    EXPECT_EQ(sent[1], "42 " + std::string(128, 'x'));
}

// Needs no track or script, because the three tables are fixed data. A script calls natives by
// name, so names, functions and argument counts must stay at matching positions; a few entries
// along the table are checked to catch one that was inserted or dropped.
TEST(NativeNames, TheTableHoldsSixtyOneNativesInOrder)
{
    EXPECT_STREQ(script_native_names[0], "message");
    EXPECT_STREQ(script_native_names[29], "pose_statue");
    EXPECT_STREQ(script_native_names[48], "get_camera_location");
    EXPECT_STREQ(script_native_names[60], "add_billboard");
    // The entry after the last native is empty in all three tables and marks their end.
    EXPECT_EQ(script_native_names[61], nullptr);
    EXPECT_EQ(script_native_functions[61], nullptr);
    EXPECT_EQ(script_native_arg_counts[61], 0);
    EXPECT_EQ(script_native_arg_counts[5], 8);
    EXPECT_EQ(script_native_arg_counts[58], 7);
    for (int i = 0; i < kScriptNativeCount; ++i)
        EXPECT_NE(script_native_functions[i], nullptr) << script_native_names[i];
}

} // namespace
