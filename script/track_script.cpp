// The track script host: loading with the prelude, the handler calls and
// unloading.
#include "script/track_script.h"

#include "core/alloc.h"
#include "core/files.h"
#include "core/hooks.h"
#include "game/text_util.h"
#include "platform/log.h"
#include "race/session.h"
#include "riders/rider.h"
#include "script/script_engine.h"
#include "script/script_natives.h"
#include "script/script_objects.h"
#include "script/script_sounds.h"

#include <cstdio>
#include <cstring>

// Runs one track script at a time in its own context and passes race events to it.
// load_track_script registers the natives, evaluates the prelude and then the track's text; after
// that the call_ functions enter the script through the prelude's underscore handlers until
// unload_track_script clears track_script. With no script loaded those calls do nothing. Script
// errors are reported and the script stays loaded.
script_context* track_script = nullptr;
int script_loading = 0;
int script_may_broadcast = 0;

namespace {

// The first handler error of the loaded script goes to the log; later ones
// stay in the error text (a failing handler fails every frame).
bool handler_error_logged = false;

// Reads track_script after the handler has returned, so the script must not be unloaded from
// inside one of its own handlers.
void note_handler_error()
{
    if (handler_error_logged || !track_script->error_text[0])
        return;
    handler_error_logged = true;
    log_printf("Track script handler: %.900s\n", track_script->error_text);
}

void call_with_tic(const char* handler, int tic)
{
    char text[16];
    // The clamp keeps negative tics from the script. The prelude multiplies the text by
    // seconds_per_tic, which makes it a number again.
    snprintf(text, sizeof text, "%d", tic < 0 ? 0 : tic);
    script_call_function(track_script, handler, text, (const char*)nullptr);
    note_handler_error();
}

} // namespace

// The host calls the names ending in an underscore; these set tq.seconds where a tic is given,
// then call the plain handler, which a script may replace or delete. With a first lap length of 10
// and a normal one of 8, index_to_lap gives 0 for index 9, 1 for index 10 and 2 for index 18. The
// closing lines call natives as soon as they are evaluated, so the natives must be registered
// first.
const char* const script_prelude = R"JS(
tq.get_running_order = function () {
  var n = tq.get_running_count(), order = [];
  for (var i = 0; i < n; i++)
    order.push({ slot: tq.get_running_order_slot(i), position: tq.get_running_order_position(i),
                 time: tq.get_running_order_time(i) * tq.seconds_per_tic });
  return order;
};
tq.frame_handler = function (tics) {};
tq.frame_handler_ = function (tics) {
  tq.seconds = tics * tq.seconds_per_tic;
  if ('frame_handler' in tq) tq.frame_handler(tq.seconds);
};
tq.tic_handler = function (tics) {};
tq.tic_handler_ = function (tics) {
  tq.seconds = tics * tq.seconds_per_tic;
  if ('tic_handler' in tq) tq.tic_handler(tq.seconds);
};
tq.script_message_handler = function (msg) {};
tq.script_message_handler_ = function (msg) {
  if ('script_message_handler' in tq) tq.script_message_handler(msg);
};
tq.lap_to_index = function (lap) {
  return lap == 0 ? 0 : tq.first_lap_length + tq.normal_lap_length * (lap - 1) - 1;
};
tq.index_to_lap = function (index) {
  if (tq.normal_lap_length == 0 || index < tq.first_lap_length) return 0;
  return 1 + Math.floor((index - tq.first_lap_length) / tq.normal_lap_length);
};
tq.get_position = function (slot) {
  var p = [];
  return tq.get_position_(slot, p) ? p : null;
};
tq.get_velocity = function (slot) {
  var v = [];
  return tq.get_velocity_(slot, v) ? v : null;
};
tq.cache_pose_sequence = function (anim) {
  var id = tq.create_pose_sequence(anim.frame_count, anim.bone_count);
  var c = [0, 0, 0], r = [0, 0, 0, 0, 0, 0, 0, 0, 0], b, f, k;
  for (b = 0; b < anim.bone_count; b++) {
    for (k = 0; k < 3; k++) c[k] = anim.rest_centers[3 * b + k];
    tq.set_pose_sequence_rest(id, b, c);
  }
  for (f = 0; f < anim.frame_count; f++) {
    var pose = anim.poses[f];
    for (b = 0; b < anim.bone_count; b++) {
      for (k = 0; k < 3; k++) c[k] = pose.centers[3 * b + k];
      for (k = 0; k < 9; k++) r[k] = pose.rotations[9 * b + k];
      tq.set_pose_sequence_frame(id, f, b, c, r);
    }
  }
  return id;
};
tq.max_slots = tq.get_max_slots();
tq.first_lap_length = tq.get_first_lap_length();
tq.normal_lap_length = tq.get_normal_lap_length();
tq.seconds_per_tic = tq.get_seconds_per_tic();
tq.tics_per_second = 1 / tq.seconds_per_tic;
)JS";

namespace {

// Drops the result so that the function fits the hook; a track without a readable script simply
// runs with none.
void load_script_of_track(const char* path)
{
    load_track_script(path);
}

} // namespace

void install_track_script_host()
{
    race_hooks h = {};
    h.script_tic = call_tic_handler;
    h.load_track_script = load_script_of_track;
    h.unload_track_script = unload_track_script;
    h.free_script_sounds = free_script_sounds;
    install_race_hooks(&h);
}

int register_natives_on(script_context* context, const char* object_name)
{
    script_register_functions(context, object_name, script_native_names, script_native_functions,
                              script_native_arg_counts);
    return 1;
}

void report_script_error(script_context* context)
{
    if (context && context->error_text[0])
        core_show_messagef("javascript error: %.900s\n", context->error_text);
}

// Replaces track_script without freeing the old context, so unload any loaded script first. When
// it returns 0, track_script and the flags are unchanged.
int load_track_script(const char* path)
{
    char* text = file_to_string(path);
    if (!text)
        return 0;
    script_context* context = script_context_new();
    if (!context) {
        checked_free(text);
        return 0;
    }
    // Set with script_loading before any script code runs, so that both already hold during the
    // load-time code.
    script_may_broadcast = ends_with(path, "/nofrills.js") ? 1 : 0;
    script_loading = 1;
    handler_error_logged = false;
    script_natives_reset();
    register_natives_on(context, "tq");
    // Pose sequences belong to one script; clearing them before evaluation lets the new script
    // start from a count of 0.
    free_pose_sequences();
    if (!script_eval(context, script_prelude))
        report_script_error(context);
    // Set before the track's own text runs, and kept even if that fails, so handlers defined
    // before the error can still be called.
    track_script = context;
    if (!script_eval(context, text))
        report_script_error(context);
    checked_free(text);
    script_loading = 0;
    return 1;
}

// Script sounds are not freed here; they have their own hook. Clearing the pointer turns later
// handler calls into no-ops.
void unload_track_script()
{
    if (!track_script)
        return;
    free_pose_sequences();
    script_context_free(track_script);
    track_script = nullptr;
}

void call_frame_handler()
{
    // Early in a race the difference can be negative: tic 30 with a delay of 64 gives -34, which
    // call_with_tic passes as 0.
    if (track_script)
        call_with_tic("tq.frame_handler_", current_tic - session.history_delay_tics);
}

void call_tic_handler(int tic)
{
    if (track_script)
        call_with_tic("tq.tic_handler_", tic);
}

void call_script_message_handler(const char* text)
{
    if (!track_script)
        return;
    // A null text becomes an empty string, so the handler still gets a message argument.
    script_call_function(track_script, "tq.script_message_handler_", text ? text : "", (const char*)nullptr);
    note_handler_error();
}
