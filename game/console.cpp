// The console line: chat to the server, or one of the commands of the table
// below, tried in order; the first whose word matches takes the line.
#include "net/net_reliable.h"
#include "game/console.h"

#include "core/file_index.h"
#include "core/files.h"
#include "game/control_hooks.h"
#include "game/frame_loop.h"
#include "game/game.h"
#include "game/key_camera.h"
#include "game/messages.h"
#include "game/setting_widgets.h"
#include "game/setups.h"
#include "game/text_util.h"
#include "race/session.h"
#include "race/track_load.h"
#include "replay/demo_record.h"
#include "sound/engine_sound.h"
#include "riders/rider.h"
#include "terrain/decals.h"
#include "terrain/ground.h"
#include "terrain/terrain.h"
#include "terrain/track.h"
#include "view/billboards.h"
#include "view/cameras.h"
#include "view/race_overlay.h"
#include "view/widgets.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

// A typed line enters through handle_console_line. Without a leading slash it goes to chat_line;
// otherwise the command table is scanned from the top and the first match receives the rest of the
// line as its arguments. A row with a handler returns that handler's result, and a row without one
// flips an int flag through toggle_setting. The handlers write straight into settings that other
// modules own, and into console_state. The position-log functions at the end read the flag and
// spacing that the log command stores there, so log_wants_point refuses every position until bit 0
// is set.
console_state_record console_state = {0.0, 0, 0, 10.0f, {1.75f, 0.3f, -0.75f}, {0, 15}};

namespace {

constexpr double kChatSpacing = 2.0; // seconds of game clock between chat lines
constexpr int kChatMost = 466;       // bytes of text a chat record carries
constexpr int kFileNameMost = 1024;
constexpr double kPi = 3.14159265358979323846;

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

const char* skip_blanks(const char* s)
{
    while (is_blank(*s))
        ++s;
    return s;
}

// Reads one number; 0 (value unchanged) when none parses or it is not finite.
bool scan_float(const char* text, float* value)
{
    float v;
    // Parsing into a local first keeps *value untouched when the scan fails, and the finite test
    // stops an infinity or NaN from reaching a setting.
    if (file_scan_text(text, "%f", &v) != 1 || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// Callers pass the setting itself, so text without a number leaves it alone and their message then
// reports the current value: "/messagelines" by itself just shows the limit.
bool scan_int(const char* text, int* value)
{
    return file_scan_text(text, "%d", value) == 1;
}

// Null means the slot has no rider, while an empty string means a rider without a class. Callers
// test only for null, so a rider without a class still gets past them.
const char* race_watched_bike_class()
{
    rider* r = control_hooks.slot_rider(loop_state.watched_slot);
    if (!r)
        return nullptr;
    const char* bike_class = rider_get_bike_class(r);
    return bike_class ? bike_class : "";
}

// --- Commands: each gets the argument text and returns the line's result.

int cmd_savetrackinfo(const char*)
{
    if (save_track_info())
        show_messagef("Track info saved to %s.trackinfo", track_state.folder);
    return 1;
}

// Sets the flag rather than flipping it, so typing the command again keeps the display on and
// restarts the maxima.
int cmd_renderstats(const char*)
{
    game.draw_render_stats = 1;
    render_stats_maxima = {};
    return 1;
}

int cmd_bbopt(const char* args)
{
    scan_int(args, &game.billboard_optimize_lookahead);
    show_messagef("Billboard optimization window is now %d", game.billboard_optimize_lookahead);
    return 1;
}

// Each call starts from the built-in values for the watched bike's class, not from the last ones
// set, and the scan replaces as many as were typed, from the left. On a "450f", "/pipe 2" gives 2,
// 0.918207, -0.85, 0 and 15, and "/pipe" alone restores the defaults.
int cmd_pipe(const char* args)
{
    const char* bike_class = console_watched_bike_class();
    // There is no class to choose defaults by without a rider; returning 0 leaves the typed line
    // in the console.
    if (!bike_class)
        return 0;
    bool four_stroke = !strcmp(bike_class, "250f") || !strcmp(bike_class, "450f");
    float f[3] = {1.75f, 0.3f, -0.75f};
    int n[2] = {0, 15};
    if (four_stroke)
        f[0] = 5.0f, f[1] = 0.918207f, f[2] = -0.85f;
    file_scan_text(args, "%f %f %f %d %d", &f[0], &f[1], &f[2], &n[0], &n[1]);
    for (int i = 0; i < 3; ++i)
        console_state.pipe_bands[i] = f[i];
    console_state.pipe_counts[0] = n[0], console_state.pipe_counts[1] = n[1];
    const int slot = loop_state.watched_slot;
    // The values are already kept in console_state at this point. The range test guards the array
    // index, so a watched slot without an engine voice just skips the live update.
    if (slot >= 0 && slot < kEngineVoiceSlots)
        set_pipe_bands(&engine_voices[slot].desc, f[0], f[1], f[2], n[0], n[1]);
    show_message("Pipe updated");
    return 1;
}

int cmd_namedemo(const char* args)
{
    const char* name = skip_blanks(args);
    char word[kFileNameMost];
    size_t len = strcspn(name, " \t");
    // The 8 is the seven characters of ".tqdemo" plus the terminator, reserved even if the name
    // already ends that way. The test must come before the memcpy, which relies on it to stay
    // inside word.
    if (len + 8 > size_t(kFileNameMost) || len + 8 > sizeof pending_demo_name) {
        show_message("Name too long");
        return 1;
    }
    memcpy(word, name, len);
    word[len] = '\0';
    if (len > 0 && !user_file_name_ok(word)) {
        show_message("Demo name refused: it must name a file inside the demos folder");
        return 1;
    }
    if (control_hooks.time_trial() || !demo_recording()) {
        show_message("Not currently recording a demo");
        return 1;
    }
    static constexpr char kDemoExtension[] = ".tqdemo";
    // "lap1" and "lap1.tqdemo" both end up as "lap1.tqdemo". The length test comes first so that
    // word + len - 7 cannot point before the buffer.
    const bool has_extension = len >= strlen(kDemoExtension) && !strcmp(word + len - strlen(kDemoExtension), kDemoExtension);
    snprintf(pending_demo_name, sizeof pending_demo_name, "%s%s", word, has_extension ? "" : kDemoExtension);
    show_message("Demo name updated");
    return 1;
}

int cmd_camangle(const char* args)
{
    if (!console_watched_bike_class())
        return 0;
    float yaw, pitch;
    // Both angles must parse and be finite before the camera is touched, so a bad line never
    // changes just one of them.
    if (file_scan_text(args, "%f %f", &yaw, &pitch) != 2 || !std::isfinite(yaw) || !std::isfinite(pitch)) {
        show_message("Usage: camangle <yaw> <pitch>");
        return 1;
    }
    // Typed in degrees, stored in radians: 90 becomes about 1.5708.
    free_camera.yaw = float(yaw * kPi / 180.0);
    free_camera.pitch = float(pitch * kPi / 180.0);
    // Clearing the rates keeps a turn from before the command from being carried over to the new
    // aim.
    free_camera.yaw_rate = free_camera.pitch_rate = 0.0f;
    show_message("Camera aimed");
    return 1;
}

int cmd_fov(const char* args)
{
    show_message(slider_parse_value(&fov_slider, args) ? "fov set" : "Usage: fov <degrees>");
    return 1;
}

int cmd_fpshist(const char*)
{
    static const int kRates[kFrameTimeBins] = {128, 64, 32, 16, 8, 4, 2, 1};
    char line[256];
    int at = 0;
    for (int i = 0; i < kFrameTimeBins; ++i) {
        // One entry takes at most 16 characters (a three-digit rate, "=", an int of up to 11
        // characters and a blank), so eight of them use at most 128 of the 256 bytes and the
        // remaining size passed to snprintf stays positive.
        at += snprintf(line + at, sizeof line - size_t(at), "%d=%d ", kRates[i], frame_time_histogram[i]);
        // Emptying the bin as it is printed makes the next "/fpshist" cover only the frames since
        // this one.
        frame_time_histogram[i] = 0;
    }
    show_message(line);
    return 1;
}

int cmd_saveframetimes(const char*)
{
    file_stream* f = file_open_home("@frametimes.txt", "w");
    // ok gathers the failures of opening, writing and closing. A failed write ends the loop, but
    // the file is still closed below.
    bool ok = f != nullptr;
    for (int i = 0; ok && i < frame_time_log_count; ++i)
        ok = file_printf(f, "%f\n", double(frame_time_log[i])) > 0;
    if (f && file_close(f) != 0)
        ok = false;
    if (!ok) {
        show_message("Error opening \"frametimes.txt\" for writing");
        return 1;
    }
    // Emptied only after the file closed well, so a failed save keeps the samples for another try.
    frame_time_log_count = 0;
    show_message("Frame times saved to \"frametimes.txt\"");
    return 1;
}

int cmd_forcereload(const char*)
{
    track_state.force_reload = 1;
    show_message("Track will be reloaded on next restart");
    return 1;
}

int cmd_sendfile(const char* args)
{
    const char* name = args;
    // The slash and backslash are outside the permitted set, so a name cannot lead into another
    // folder. A blank after the name is refused too, because only leading blanks were removed. The
    // cast is needed since isalnum is undefined for negative char values.
    for (const char* p = name; *p; ++p)
        if (!isalnum(static_cast<unsigned char>(*p)) && *p != '_' && *p != '.') {
            show_message("Filename may only contain alphanumeric characters, '_' or '.'");
            return 1;
        }
    // Only files of the outgoing folder itself may leave the machine.
    if (name[0] == '.' || strstr(name, "..")) {
        show_message("Filename may not start with '.' or contain '..'");
        return 1;
    }
    if (strlen(name) + 11 > size_t(kFileNameMost)) {
        show_message("Filename too long");
        return 1;
    }
    // The upload's own result decides whether the line counts as taken.
    return net_start_upload(name);
}

// 1 when the text holds the pattern, letter case ignored.
bool contains_ignoring_case(const char* text, const char* pattern)
{
    size_t n = strlen(pattern);
    for (const char* t = text; *t; ++t)
        if (strncasecmp(t, pattern, n) == 0)
            return true;
    // Decides the case of an empty text, which the loop never looks at: only an empty pattern
    // matches it.
    return n == 0;
}

int cmd_listfiles(const char* args)
{
    char pattern[256];
    // Only the first word is used, cut to 255 characters. With no argument the pattern is empty
    // and every entry is listed.
    snprintf(pattern, sizeof pattern, "%.*s", int(strcspn(args, " \t")), args);
    char entry[1024];
    for (int i = 0; get_file_index_entry_text(i, entry, sizeof entry); ++i)
        if (contains_ignoring_case(entry, pattern))
            show_message(entry);
    return 1;
}

int cmd_messagelines(const char* args)
{
    scan_int(args, &message_lines);
    show_messagef("Maximum showing messages is now %d", message_lines);
    return 1;
}

int cmd_demobackups(const char* args)
{
    scan_int(args, &demo_backups);
    show_messagef("Now keeping %d demo backups", demo_backups);
    return 1;
}

int cmd_mapscale(const char* args)
{
    float v = game.map_scale;
    // The scale is held to 0.125 through 8, so "/mapscale 20" sets 8. An unreadable number keeps
    // the old scale, which is then reported.
    if (scan_float(args, &v))
        game.map_scale = v < 0.125f ? 0.125f : v > 8.0f ? 8.0f : v;
    show_messagef("Map scale set to %f", double(game.map_scale));
    return 1;
}

int cmd_hfvol(const char*)
{
    terrain* t = track.ground;
    if (!t || !t->heights)
        return 1;
    float sum = 0.0f;
    // Widening size before the multiplication makes the product a long rather than an int.
    long n = long(t->size) * t->size;
    for (long i = 0; i < n; ++i)
        sum += t->heights[i];
    show_messagef("%f\n", double(sum));
    return 1;
}

int cmd_toggledecals(const char*)
{
    terrain* t = track.ground;
    if (!t)
        return 1;
    // The flag has to flip before the decals are rebuilt and the whole grid refreshed, so that
    // both work with the new value.
    toggle_setting("Hide decals", &t->decals_hidden);
    decal_rebuild_all(t);
    terrain_refresh_region(t, 0, 0, t->size - 1, t->size - 1);
    return 1;
}

int cmd_log(const char* args)
{
    // Both settings return to their start values before anything is read, so "/log" alone turns
    // logging off and puts the spacing back to 10.
    console_state.log_flags = 0;
    console_state.log_spacing = 10.0f;
    const char* p = args;
    // The flags word ends at a blank or anything unprintable; each "e" in it
    // logs the riders' tyres.
    while (*p && !is_blank(*p) && isprint(static_cast<unsigned char>(*p))) {
        if (*p == 'e')
            console_state.log_flags |= 1;
        ++p;
    }
    // The scan begins where the flags word ended: "/log e 2.5" sets bit 0 and a spacing of 2.5. In
    // "/log 5" the 5 is itself the flags word, so no bit is set and the spacing stays 10.
    scan_float(p, &console_state.log_spacing);
    show_messagef("Logging 0x%x, spacing %f", unsigned(console_state.log_flags), double(console_state.log_spacing));
    return 1;
}

int cmd_reportstutter(const char* args)
{
    double v;
    if (file_scan_text(args, "%lf", &v) == 1 && std::isfinite(v))
        stutter_threshold = v;
    show_messagef("Stutter threshold set to %f", stutter_threshold);
    return 1;
}

// How much may surround the word. exact allows nothing after it, not even a blank. prefix takes
// whatever follows as the argument, so "/fov90" works like "/fov 90". word needs a blank or the
// end of the line after it, and also allows blanks between the slash and the word.
enum class match { exact, prefix, word };

// A command: its word and match kind, and either its handler or, for an
// on/off setting, the label toggle_setting announces and the flag.
struct console_command {
    const char* word;
    match kind;
    // Null marks a toggle row; the label and flag must then both be set, because
    // handle_console_line passes them on without a test.
    int (*run)(const char* args);
    const char* toggle_label;
    int* flag;
};

// Order matters around the prefix rows, which also catch longer words: a new "pipeinfo" would have
// to stand above "pipe". The lambdas end in ", 1", so their lines count as taken whatever the
// called function did.
const console_command kCommands[] = {
    {"savetrackinfo", match::exact, cmd_savetrackinfo, nullptr, nullptr},
    {"renderstats", match::exact, cmd_renderstats, nullptr, nullptr},
    {"togglespy", match::exact, nullptr, "Spy mode", &game.spy},
    {"togglegraph", match::exact, nullptr, "Suspension graph", &console_state.suspension_graph_on},
    {"bbopt", match::prefix, cmd_bbopt, nullptr, nullptr},
    {"pipe", match::prefix, cmd_pipe, nullptr, nullptr},
    {"namedemo", match::prefix, cmd_namedemo, nullptr, nullptr},
    {"camangle", match::prefix, cmd_camangle, nullptr, nullptr},
    {"fov", match::prefix, cmd_fov, nullptr, nullptr},
    {"fpshist", match::exact, cmd_fpshist, nullptr, nullptr},
    {"saveframetimes", match::exact, cmd_saveframetimes, nullptr, nullptr},
    {"forcereload", match::exact, cmd_forcereload, nullptr, nullptr},
    {"readsetup", match::prefix, [](const char* a) { return read_setup_file(a), 1; }, nullptr, nullptr},
    {"writesetup", match::prefix, [](const char* a) { return write_setup_file(a), 1; }, nullptr, nullptr},
    {"randdump", match::exact, [](const char*) { return 1; }, nullptr, nullptr},
    {"addkey", match::exact, [](const char*) { return add_camera_key(), 1; }, nullptr, nullptr},
    {"deletekey", match::exact, [](const char*) { return delete_camera_key_near(), 1; }, nullptr, nullptr},
    {"rmkey", match::exact, [](const char*) { return delete_camera_key_near(), 1; }, nullptr, nullptr},
    {"clearkeys", match::exact, [](const char*) { return clear_camera_keys(), 1; }, nullptr, nullptr},
    {"listkeys", match::exact, [](const char*) { return list_camera_keys(), 1; }, nullptr, nullptr},
    {"readkeys", match::prefix, [](const char* a) { return read_camera_keys(a), 1; }, nullptr, nullptr},
    {"writekeys", match::prefix, [](const char* a) { return write_camera_keys(a), 1; }, nullptr, nullptr},
    {"togglekeycam", match::exact, nullptr, "Keycam mode", &keycam_mode},
    {"togglefps", match::exact, nullptr, "FPS display", &game.draw_fps},
    {"toggletime", match::exact, nullptr, "Time display", &game.draw_time},
    {"toggleping", match::exact, nullptr, "Ping display", &game.draw_ping},
    {"togglespam", match::exact, nullptr, "Hide spam", &hide_spam},
    {"togglespeed", match::exact, nullptr, "Speed display", &game.draw_speed},
    {"sendfile", match::word, cmd_sendfile, nullptr, nullptr},
    {"listfiles", match::word, cmd_listfiles, nullptr, nullptr},
    {"messagelines", match::word, cmd_messagelines, nullptr, nullptr},
    {"demobackups", match::word, cmd_demobackups, nullptr, nullptr},
    {"mapscale", match::word, cmd_mapscale, nullptr, nullptr},
    {"hfvol", match::exact, cmd_hfvol, nullptr, nullptr},
    {"toggledecals", match::exact, cmd_toggledecals, nullptr, nullptr},
    {"clearlog", match::word, [](const char*) { return clear_position_log(), 1; }, nullptr, nullptr},
    {"log", match::word, cmd_log, nullptr, nullptr},
    {"reportstutter", match::word, cmd_reportstutter, nullptr, nullptr},
};

// The argument text when the command matches the rest of the line after
// the slash; null when it does not.
const char* command_args(const console_command& c, const char* rest)
{
    size_t n = strlen(c.word);
    switch (c.kind) {
    case match::exact:
        return strcmp(rest, c.word) == 0 ? rest + n : nullptr;
    case match::prefix:
        return strncmp(rest, c.word, n) == 0 ? rest + n : nullptr;
    case match::word:
        rest = skip_blanks(rest);
        // rest[n] can be read because the comparison before it has shown that the line holds at
        // least n characters.
        if (strncmp(rest, c.word, n) != 0 || (rest[n] != '\0' && !is_blank(rest[n])))
            return nullptr;
        // Arguments of word commands arrive without leading blanks, which cmd_sendfile and
        // cmd_listfiles depend on. The prefix kind hands them over as typed, blanks included.
        return skip_blanks(rest + n);
    }
    return nullptr;
}

int chat_line(const char* line)
{
    // The gap must be more than two seconds: after a line at 10.0, one at 12.0 is refused. Since
    // the stored time starts at 0, chat is also refused during the first two seconds of the game
    // clock.
    if (!(game.sim_clock > console_state.last_chat_time + kChatSpacing)) {
        show_message("No one likes a spammer");
        return 0;
    }
    // Stamped before the connection test, so a line typed while offline starts the wait as well.
    console_state.last_chat_time = game.sim_clock;
    if (!control_hooks.online()) {
        show_message("Not connected to server");
        return 1;
    }
    char text[kChatMost + 1];
    // A longer line is cut to 466 bytes without a message.
    snprintf(text, sizeof text, "%s", line);
    control_hooks.send_chat(text);
    return 1;
}

} // namespace

const char* (*console_watched_bike_class)() = race_watched_bike_class;

void reset_console_state()
{
    // These values repeat the initializer of console_state, so a new default has to be changed in
    // both places. The pipe numbers are also those cmd_pipe uses for classes other than "250f" and
    // "450f".
    console_state = {0.0, 0, 0, 10.0f, {1.75f, 0.3f, -0.75f}, {0, 15}};
    console_watched_bike_class = race_watched_bike_class;
}

int handle_console_line(const char* line)
{
    // An empty line has no slash either and so takes the chat path, spacing rule included.
    if (line[0] != '/' && line[0] != '\\')
        return chat_line(line);
    const char* rest = line + 1;
    for (const console_command& c : kCommands)
        if (const char* args = command_args(c, rest)) {
            if (!c.run) {
                toggle_setting(c.toggle_label, c.flag);
                return 1;
            }
            return c.run(args);
        }
    return 0;
}

int save_track_info()
{
    if (!track_state.loaded)
        return 0;
    // The extra 16 bytes cover the "@" and the ten characters of ".trackinfo".
    char path[sizeof track_state.folder + 16];
    snprintf(path, sizeof path, "@%s.trackinfo", track_state.folder);
    file_stream* f = file_open_home(path, "w");
    if (!f)
        return 0;
    file_printf(f, "dir=%s\n", track_state.folder);
    file_printf(f, "longname=%s\n", track_state.long_name ? track_state.long_name : track_state.folder);
    file_printf(f, "firstlap=%d\n", track.first_lap_length);
    file_printf(f, "normallap=%d\n", track.normal_lap_length);
    file_printf(f, "gatecount=%d\n", track.starting_gate_count);
    file_puts(f, "hash=");
    // Two lower-case hex digits per byte with the leading zero kept, so a byte of 10 is written as
    // "0a" and the length is fixed.
    for (uint8_t b : track_state.track_digest)
        file_printf(f, "%02x", b);
    file_puts(f, "\n");
    return file_close(f) == 0;
}

float distance_to_last_log_point(float x, float y, float z)
{
    // Far enough to count as beyond any ordinary spacing, so the first point of an empty log is
    // accepted.
    if (position_log.count == 0)
        return 1000000.0f;
    const log_point* p = static_cast<const log_point*>(dyn_array_at(&position_log, position_log.count - 1));
    float dx = x - p->x, dy = y - p->y, dz = z - p->z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void add_log_point(float x, float y, float z, const char* label)
{
    const float p[3] = {x, y, z};
    add_position_log_point(p, label);
}

int log_wants_point(const float position[3])
{
    // The distance is measured only while the bit is set, and must exceed the spacing: at 10, a
    // point exactly 10 away is left out. There is one log for all callers, so the newest point may
    // have come from a different one.
    return (console_state.log_flags & 1) &&
           distance_to_last_log_point(position[0], position[1], position[2]) > console_state.log_spacing;
}

void add_log_point_at(const float position[3], const char* label)
{
    add_log_point(position[0], position[1], position[2], label);
}

void log_rider_position(const float position[3], const char* label)
{
    if (log_wants_point(position))
        add_log_point_at(position, label);
}
