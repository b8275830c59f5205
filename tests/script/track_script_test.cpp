// The track script host on the default track: a fixture script adds
// statues and billboards while it loads, poses a statue from a sequence,
// plays a sound and counts tics through the real race tic; the handlers
// get "0" while the race clock is within the history delay; "nofrills.js"
// wins over "frills.js"; a script that throws at its top level keeps what
// it set up before; load errors show "javascript error: ...".
#include "script_fixture.h"

#include "riders/race_state.h"
#include "script/script_natives.h"
#include "terrain/objects.h"

namespace {

using namespace script_test;
using race_test::any_message_has;

// Writes scripts into the track folder, loads the track with robots so that they run, then reads
// the script's globals back through value() and text() beside the native state they changed:
// statues, billboards, sound slots and pose sequences. Files have to be in place before
// load_with_robots, because the script's top level runs during the load. After it, simulate_tick,
// call_frame_handler and call_script_message_handler enter the handlers one call at a time. What a
// handler throws is read from script_error_text, while messages shown to the player are read from
// the race fixture's message list.
class TrackScript : public ScriptFixture {};

// Statues and billboards placed beside the first timing gate, so the
// script follows the track wherever its course runs.
const char* kFixtureScript = R"JS(
var gate = tq.gate_from_timing_position(0);
var p = [0, 0, 0];
var tics = 0, last_seconds = -1, frames = 0, messages = [];
var s0 = tq.add_statue(100, 0, 120, 0, '', '', 'unused');
var s1 = tq.add_statue(110, 2, 120, 0.5, '', '', 'unused');
var s2 = tq.add_statue(120, 0, 120, 0, '', '', 'unused');
var b0 = tq.add_billboard(100, 3, 130, 4, 1.5, '#ff8000#');
var seq = tq.create_pose_sequence(4, 2);
for (var f = 0; f < 4; f++)
  for (var b = 0; b < 2; b++)
    tq.set_pose_sequence_frame(seq, f, b, [f, 10 * f, b], [f, 0, 0, 0, 1, 0, 0, 0, 1]);
tq.set_pose_sequence_rest(seq, 1, [7, 8, 9]);
var posed = tq.pose_statue_from_sequence(s1, seq, 2.5);
var beep = tq.add_sound('@tracks/ridgeback/beep.raw');
tq.set_sound_vol(beep, 1);
tq.set_sound_freq(beep, 11025);
var started = tq.start_sound(beep);
tq.tic_handler = function (seconds) { tics++; last_seconds = seconds;
  if (tq.add_statue(0, 0, 0, 0, '', '', '') != -1) throw new Error('added while racing'); };
tq.frame_handler = function (seconds) { frames++; };
tq.script_message_handler = function (msg) { messages.push(msg); };
)JS";

TEST_F(TrackScript, TheFixtureScriptPlacesPosesPlaysAndCountsTics)
{
    // Has to exist before the load, since the script's top level adds it as a sound.
    write_track_file("beep.raw", raw_samples(2000));
    write_track_file("frills.js", kFixtureScript);
    load_with_robots(2);
    ASSERT_NE(track_script, nullptr);
    EXPECT_EQ(script_may_broadcast, 0);
    // The load is over, so from here tq.add_statue returns -1; the script's tic handler throws if
    // it does not.
    EXPECT_EQ(script_loading, 0);
    EXPECT_STREQ(script_error_text(track_script), "");

    // Three statues after the track's own, in creation order.
    EXPECT_EQ(value("s0"), 0);
    EXPECT_EQ(value("s1"), 1);
    EXPECT_EQ(value("s2"), 2);
    // Script ids start at 0 for the script's own statues, while the native list holds the track's
    // statues first, so id n is entry first_script_statue() + n.
    ASSERT_EQ(track.statues.count, first_script_statue() + 3);
    const statue* s1 = track_statue(first_script_statue() + 1);
    EXPECT_EQ(s1->position[0], 110.0f);
    // The second argument of add_statue is a height above the ground: 2 over the terrain at (110,
    // 120).
    EXPECT_FLOAT_EQ(s1->position[1], terrain_height_at(&race_terrain, 110.0f, 120.0f) + 2.0f);
    EXPECT_EQ(s1->shape, nullptr);
    EXPECT_EQ(value("tq.find_statue('', '', 1)"), 1);

    ASSERT_EQ(track.billboards.count, first_script_billboard() + 1);
    const billboard* b = track_billboard(first_script_billboard());
    // The name '#ff8000#' is taken as a colour: hex ff, 80 and 00 give 255, 128 and 0.
    EXPECT_EQ(b->tint[0], 255);
    EXPECT_EQ(b->tint[1], 128);
    EXPECT_EQ(b->tint[2], 0);
    EXPECT_EQ(b->size, 4.0f);
    EXPECT_EQ(b->aspect, 1.5f);
    EXPECT_FLOAT_EQ(b->position[1], terrain_height_at(&race_terrain, 100.0f, 130.0f) + 3.0f);

    // Frame 2.5: halfway between frames 2 and 3.
    EXPECT_EQ(value("posed"), 1);
    ASSERT_EQ(s1->bone_count, 2);
    // Centres take three floats per bone. Frame f of bone b was set to [f, 10f, b], so 2.5 blends
    // to 2.5 and 25, and entry 5, the last of bone 1, is 1 in each frame and stays 1.
    EXPECT_FLOAT_EQ(s1->bone_centres[0], 2.5f);
    EXPECT_FLOAT_EQ(s1->bone_centres[1], 25.0f);
    EXPECT_FLOAT_EQ(s1->bone_centres[5], 1.0f);
    // Rotations take nine floats per bone and are blended entry by entry without renormalising, or
    // the 2.5 would not survive. Entry 9 + 4 is the middle of bone 1's matrix.
    EXPECT_FLOAT_EQ(s1->bone_rotations[0], 2.5f);
    EXPECT_FLOAT_EQ(s1->bone_rotations[9 + 4], 1.0f);
    // Only bone 1 was given a rest centre, [7, 8, 9], which fills entries 3 to 5.
    EXPECT_EQ(s1->bone_rest[3], 7.0f);
    EXPECT_EQ(s1->bone_rest[5], 9.0f);

    EXPECT_EQ(value("beep"), 0);
    EXPECT_EQ(value("started"), 1);
    ASSERT_EQ(sound_slot_count, 1);
    EXPECT_EQ(sound_slots[0].frequency, 11025.0f);
    EXPECT_EQ(sound_slots[0].volume, 1.0f);

    // The real race tic calls the tic handler once per tic with the
    // seconds of the tic before it counts.
    for (int i = 0; i < 10; ++i)
        simulate_tick();
    EXPECT_EQ(value("tics"), 10);
    // At 128 tics a second the first of the ten calls gets 0 and the tenth 9 / 128 = 0.0703125,
    // which a double holds exactly.
    EXPECT_DOUBLE_EQ(value("last_seconds"), 9.0 / 128.0);
    // Empty also means that add_statue gave -1 on each tic, since the handler would have thrown
    // otherwise.
    EXPECT_STREQ(script_error_text(track_script), "");
    call_frame_handler();
    call_frame_handler();
    EXPECT_EQ(value("frames"), 2);
    call_script_message_handler("hello there");
    EXPECT_EQ(text("messages.join('|')"), "hello there");
}

TEST_F(TrackScript, WithinTheHistoryDelayTheHandlersGetZero)
{
    // The names ending in an underscore are the ones the host calls, and they get whole tics;
    // setting them directly bypasses the conversion to seconds that tq.tic_handler sees.
    write_track_file("frills.js", "var got = []; tq.tic_handler_ = function (t) { got.push(t); };"
                                  "tq.frame_handler_ = function (t) { got.push('f' + t); };");
    load_with_robots(1);
    ASSERT_NE(track_script, nullptr);
    // Handlers get current_tic less this delay, held at 0 from below: 100 - 127 and, after the
    // tic, 101 - 127 both give 0, then 130 - 127 gives 3.
    session.history_delay_tics = 127;
    current_tic = 100;
    simulate_tick();
    call_frame_handler();
    current_tic = 130;
    call_frame_handler();
    EXPECT_EQ(text("got.join(',')"), "0,f0,f3");
}

TEST_F(TrackScript, NofrillsWinsOverFrills)
{
    write_track_file("frills.js", "var which = 'frills';");
    write_track_file("nofrills.js", "var which = 'nofrills';");
    load_with_robots(1);
    EXPECT_EQ(text("which"), "nofrills");
    EXPECT_EQ(script_may_broadcast, 1);
    remove_track_file("nofrills.js");
    // The same track is loaded twice here with its script files changed in between.
    track_state.force_reload = 1;
    load_with_robots(1);
    EXPECT_EQ(text("which"), "frills");
    EXPECT_EQ(script_may_broadcast, 0);
}

TEST_F(TrackScript, ATopLevelThrowKeepsTheHandlersSetBeforeIt)
{
    write_track_file("frills.js", "var n = 0; tq.tic_handler = function () { n++; };\n"
                                  "throw new Error('the rest is broken');\n"
                                  "tq.tic_handler = function () { n += 100; };");
    load_with_robots(1);
    ASSERT_NE(track_script, nullptr);
    EXPECT_TRUE(any_message_has("javascript error: Error: the rest is broken"));
    simulate_tick();
    simulate_tick();
    // Each tic added 1, so the first handler is still in place; had the assignment after the throw
    // run, two tics would give 200.
    EXPECT_EQ(value("n"), 2);
}

TEST_F(TrackScript, HandlerErrorsStayInTheErrorTextAndTheRaceGoesOn)
{
    write_track_file("frills.js", "var n = 0; tq.tic_handler = function () { n++; throw new Error('tic ' + n); };");
    load_with_robots(1);
    // Emptied after the load, so the check at the end sees only what the tics showed.
    race_test::messages().clear();
    int tic = current_tic;
    for (int i = 0; i < 3; ++i)
        simulate_tick();
    EXPECT_EQ(current_tic, tic + 3);
    EXPECT_EQ(value("n"), 3);
    // A new error replaces the one before, and a handler that threw is called again on the next
    // tic.
    EXPECT_STREQ(script_error_text(track_script), "Error: tic 3");
    EXPECT_FALSE(any_message_has("javascript error"));
}

TEST_F(TrackScript, AScriptWithoutHandlersCostsOnlyThePreludesCalls)
{
    write_track_file("frills.js", "");
    load_with_robots(1);
    ASSERT_NE(track_script, nullptr);
    simulate_tick();
    call_frame_handler();
    EXPECT_STREQ(script_error_text(track_script), "");
    // The prelude's constants and helpers.
    EXPECT_EQ(value("tq.max_slots"), 160);
    EXPECT_EQ(value("tq.tics_per_second"), 128);
    EXPECT_EQ(value("tq.first_lap_length"), track.first_lap_length);
    EXPECT_EQ(value("tq.normal_lap_length"), track.normal_lap_length);
    // lap_to_index counts laps from 1 and index_to_lap from 0, so the round trip comes back one
    // lower: lap 3 gives 2.
    for (int lap = 1; lap < 6; ++lap)
        EXPECT_EQ(value("tq.index_to_lap(tq.lap_to_index(" + std::to_string(lap) + "))"), lap - 1);
    EXPECT_EQ(value("tq.get_running_order().length"), running_count);
    EXPECT_EQ(value("tq.get_position(0).length"), 3);
    EXPECT_EQ(text("tq.get_position(5)"), "null");
    EXPECT_EQ(value("tq.cache_pose_sequence({frame_count: 2, bone_count: 1, rest_centers: [1, 2, 3],"
                    "poses: [{centers: [0, 0, 0], rotations: [1, 0, 0, 0, 1, 0, 0, 0, 1]},"
                    "{centers: [1, 1, 1], rotations: [1, 0, 0, 0, 1, 0, 0, 0, 1]}]})"),
              0);
    EXPECT_EQ(pose_sequences[0].rest[2], 3.0f);
    // With one bone a frame takes three centre floats, so entry 3 opens the second frame.
    EXPECT_EQ(pose_sequences[0].centres[3], 1.0f);
}

TEST_F(TrackScript, ADeletedHandlerOnlyStoresItsLookupFailure)
{
    // A deleted handler and one that is a number end in the same kind of error, raised at the call
    // and not at the load.
    write_track_file("frills.js", "delete tq.frame_handler_; tq.tic_handler_ = 5;");
    load_with_robots(1);
    call_frame_handler();
    EXPECT_STREQ(script_error_text(track_script), "frame_handler_ is not a function");
    simulate_tick();
    EXPECT_STREQ(script_error_text(track_script), "tic_handler_ is not a function");
}

TEST_F(TrackScript, NoScriptFileMeansNoScriptAndNoMessage)
{
    // The stadium track carries no script.
    track_state.selected_track = find_track_folder("tracks/foundry");
    ASSERT_GE(track_state.selected_track, 0);
    load_with_robots(1);
    EXPECT_EQ(track_script, nullptr);
    EXPECT_FALSE(any_message_has("javascript"));
    // With track_script null, the tic and both direct handler calls have to return quietly.
    simulate_tick();
    call_frame_handler();
    call_script_message_handler("nobody listens");
}

TEST_F(TrackScript, ARestartDropsTheScriptsObjectsAndAddsThemAgain)
{
    write_track_file("frills.js", "tq.add_statue(10, 0, 10, 0, '', '', ''); tq.add_billboard(10, 0, 10, 1, 1, '');");
    load_with_robots(1);
    // Both counts include the script's own statue and billboard, so objects left over from the
    // first load would make the second counts one higher.
    int statues = track.statues.count, billboards = track.billboards.count;
    load_with_robots(1);
    EXPECT_EQ(track.statues.count, statues);
    EXPECT_EQ(track.billboards.count, billboards);
}

TEST_F(TrackScript, ScriptMessagesAreRateLimited)
{
    write_track_file("frills.js", "for (var i = 0; i < 100; i++) tq.message('line ' + i + '\\x1b[2J');");
    // Cleared before the load, because the script sends its messages from its top level.
    race_test::messages().clear();
    load_with_robots(1);
    int shown = 0;
    for (const std::string& m : race_test::messages()) {
        shown += m.rfind("line ", 0) == 0;
        EXPECT_EQ(m.find('\x1b'), std::string::npos);
    }
    // The 100 calls come in one burst, so one second's allowance gets through. The check only
    // means something while that allowance is below 100.
    EXPECT_EQ(shown, kScriptMessagesPerSecond);
}

} // namespace
