// Fuzz target: track scripts against the natives. Each input is read as a
// program of calls, one native (or prelude function) and its arguments
// chosen from a palette of troublesome values (slots and indices at and
// beyond their ranges, NaN, infinities, huge numbers, names that escape the
// data folders, objects whose getters throw, Proxies), evaluated in one
// context that holds the 61 natives and the prelude, on a small flat track
// with script loading on or off by the first byte. No call may end the
// process, and every number left in the records stays finite.
#include "script/script_engine.h"
#include "script/script_natives.h"
#include "script/script_objects.h"
#include "script/script_sounds.h"
#include "script/track_script.h"
#include "race/track_load.h"
#include "terrain/objects.h"
#include "track_fuzz.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

const char* const kValues[] = {
    "0", "1", "2", "-1", "159", "160", "255", "256", "1023", "1024", "4096", "32", "33", "NaN", "Infinity",
    "-Infinity", "huge", "-huge", "2147483648", "-2147483649", "0.5", "2.5", "undefined", "null", "true", "''",
    "'@tracks/x/none.vm'", "'/etc/passwd'", "'@../../etc/passwd'", "'@tracks/x/../../y'", "'#ff8000#'",
    "'#zzzzzz#@a.png'", "'!@a.png'", "'a\\u0000b'", "[]", "[1, 2, 3]", "extremes", "long_text", "{}",
    "thrower", "proxy", "getter_array", "sequence_object", "function () {}",
};
constexpr int kValueCount = int(sizeof kValues / sizeof kValues[0]);

// The extra names the program may call besides the natives.
const char* const kPreludeCalls[] = {
    "get_running_order", "lap_to_index", "index_to_lap", "get_position", "get_velocity", "cache_pose_sequence",
    "frame_handler_", "tic_handler_", "script_message_handler_",
};
constexpr int kPreludeCallCount = int(sizeof kPreludeCalls / sizeof kPreludeCalls[0]);

// Values that cost the engine time to make (a literal like 1e300 takes it
// milliseconds to parse) are made once here and named by the palette.
const char* kSetup = R"JS(
var huge = 1e300, extremes = [NaN, huge, -huge], long_text = new Array(300).join('x');
var thrower = { valueOf: function () { throw new Error('valueOf'); }, toString: function () { throw 1; } };
var proxy = new Proxy([], { get: function () { throw new TypeError('trap'); } });
var getter_array = [];
Object.defineProperty(getter_array, 0, { get: function () { throw new Error('element'); } });
var sequence_object = { frame_count: 2, bone_count: 1, rest_centers: [0, 0, 0],
  poses: [{ centers: [0, 0, 0], rotations: [1, 0, 0, 0, 1, 0, 0, 0, 1] }, proxy] };
)JS";

script_context* make_context()
{
    script_context* c = script_context_new();
    if (!c)
        __builtin_trap();
    register_natives_on(c, "tq");
    if (!script_eval(c, script_prelude) || !script_eval(c, kSetup))
        __builtin_trap();
    return c;
}

std::string program_of(const uint8_t* data, size_t size)
{
    std::string text;
    size_t i = 1;
    while (i < size) {
        int pick = data[i++] % (kScriptNativeCount + kPreludeCallCount);
        int args = pick < kScriptNativeCount ? script_native_arg_counts[pick] : 2;
        text += "try { tq.";
        text += pick < kScriptNativeCount ? script_native_names[pick] : kPreludeCalls[pick - kScriptNativeCount];
        text += "(";
        for (int a = 0; a < args && i < size; ++a) {
            if (a)
                text += ", ";
            text += kValues[data[i++] % kValueCount];
        }
        text += "); } catch (e) {}\n";
    }
    return text;
}

bool finite_all(const float* v, int n)
{
    for (int k = 0; k < n; ++k)
        if (!std::isfinite(v[k]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static script_context* context = make_context();
    track_fuzz::begin();
    track_state.file_statue_count = 0;
    track_state.file_billboard_count = 0;
    script_loading = size > 0 && (data[0] & 1);
    script_eval(context, program_of(data, size).c_str());
    for (int i = 0; i < track.statues.count; ++i) {
        const statue* s = track_statue(i);
        if (!finite_all(s->position, 3) || !finite_all(s->orientation, 9) || !std::isfinite(s->face_radius) ||
            s->bone_count < 0 || s->bone_count > kMaxPoseBones)
            __builtin_trap();
        if (s->bone_count && (!finite_all(s->bone_centres, 3 * s->bone_count) ||
                              !finite_all(s->bone_rotations, 9 * s->bone_count)))
            __builtin_trap();
    }
    for (int i = 0; i < track.billboards.count; ++i) {
        const billboard* b = track_billboard(i);
        if (!finite_all(b->position, 3) || !std::isfinite(b->size))
            __builtin_trap();
    }
    if (pose_sequence_count < 0 || pose_sequence_count > kMaxPoseSequences)
        __builtin_trap();
    script_loading = 0;
    free_pose_sequences();
    free_script_sounds();
    script_natives_reset();
    for (int i = 0; i < track.statues.count; ++i)
        free_statue(track_statue(i));
    track_fuzz::end();
    return 0;
}
