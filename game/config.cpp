// The lines of "@config" in their written order, their reader and writer.
#include "game/config.h"

#include "core/files.h"
#include "core/intern.h"
#include "game/bindings.h"
#include "game/game.h"
#include "game/messages.h"
#include "game/options.h"
#include "game/setting_widgets.h"
#include "game/setups.h"
#include "replay/demo_record.h"
#include "platform/log.h"
#include "terrain/track_catalogue.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Settings are stored as key=value lines, and the same tables, which pair a key with the address
// and form of its setting, drive both reading and writing. Reading passes each pair to apply_pair,
// which offers it to the bike setup, then to the tables, then to the keys with rules of their own.
// A setting whose key is absent keeps its value, so defaults belong in place before a read.
// Writing follows a fixed order and gathers failures in one flag, which is judged together with
// the result of closing the file.
constexpr char kConfigName[] = "@config";

enum class form { integer, slider, choice };

// The kind decides what setting is cast to: an int, a menu_slider or a menu_choice. The void
// pointer hides a mismatch from the compiler, so a wrong pair in a table would read and write
// memory as the wrong type.
struct config_line {
    const char* key;
    form kind;
    void* setting;
};

// The plain lines written before the track line.
const config_line kHead[] = {
    {"xres", form::integer, &run_options.xres},       {"yres", form::integer, &run_options.yres},
    {"draw_fps", form::integer, &game.draw_fps},      {"draw_time", form::integer, &game.draw_time},
    {"draw_ping", form::integer, &game.draw_ping},    {"draw_speed", form::integer, &game.draw_speed},
    {"spy", form::integer, &game.spy},
};

// From "record" to "time_trial_abort", the gates left out (they are keyed
// by number).
const config_line kRace[] = {
    {"record", form::choice, &record_demo_choice},
    {"skill", form::choice, &robot_skill_choice},
    {"minutes", form::slider, &minutes_slider},
    {"laps", form::slider, &laps_slider},
};
// Separate from kRace because the writer puts the numbered gate lines between the two tables.
const config_line kRaceAfterGates[] = {
    {"ghost_fade_distance", form::slider, &ghost_fade_distance_slider},
    {"time_trial_abort", form::choice, &time_trial_abort_choice},
};

// From "ground_detail" to "message_lines", after the server lines.
const config_line kTail[] = {
    {"ground_detail", form::slider, &ground_detail_slider},
    {"ground_texture_detail", form::slider, &ground_texture_levels_slider},
    {"ground_texture_dim", form::choice, &ground_texture_resolution_choice},
    {"ground_mipmaps", form::choice, &ground_mipmaps_choice},
    {"texture_compress", form::choice, &compress_textures_choice},
    {"render_texture", form::choice, &render_method_choice},
    {"use_shader", form::choice, &use_shader_choice},
    {"roost_density", form::slider, &roost_density_slider},
    {"reshade_delay", form::slider, &reshade_delay_slider},
    {"lens_flare", form::choice, &lens_flare_choice},
    {"reflections", form::choice, &reflections_choice},
    {"hide_rider", form::choice, &hide_rider_choice},
    {"rigid_camera", form::choice, &rigid_camera_choice},
    {"model_detail", form::slider, &model_detail_slider},
    {"model_texture_detail", form::slider, &model_texture_detail_slider},
    {"fov", form::slider, &fov_slider},
    {"first_person_height", form::slider, &first_person_height_slider},
    {"first_person_angle", form::slider, &first_person_angle_slider},
    {"first_person_gimbal", form::slider, &first_person_gimbal_slider},
    {"third_person_height", form::slider, &third_person_height_slider},
    {"third_person_distance", form::slider, &third_person_distance_slider},
    {"volume", form::slider, &volume_slider},
    {"comp_volume", form::slider, &competitor_volume_slider},
    {"playback_mode", form::choice, &playback_mode_choice},
    {"billboard_optimize_lookahead", form::integer, &game.billboard_optimize_lookahead},
    {"message_lines", form::integer, &message_lines},
    {"demo_backups", form::integer, &demo_backups},
};

const char* current_item(const menu_choice* c)
{
    // A choice with no items, an index out of range or a null item yields an empty value, so the
    // writer still puts out a "key=" line.
    if (c->items && c->current >= 0 && c->current < c->count && c->items[c->current])
        return c->items[c->current];
    return "";
}

// "%d": white space, a sign and digits; a number out of range saturates.
bool scan_int(const char* text, int* out)
{
    // Text after the digits is ignored, so "12abc" gives 12, while "abc" fails and leaves *out
    // untouched. 99999999999 becomes INT_MAX, also where long has only 32 bits, since strtol then
    // saturates by itself.
    char* end;
    long value = strtol(text, &end, 10);
    if (end == text)
        return false;
    *out = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
    return true;
}

// A number read as "%f" would; infinities and NaN count as none.
bool scan_finite(const char* text, double* out)
{
    // "1e999" overflows to infinity and is refused like a word that is no number; *out then keeps
    // its value.
    char* end;
    double value = strtod(text, &end);
    if (end == text || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

// Trues when the write went through.
struct writer {
    file_stream* stream;
    // Starts true and is only ever cleared, so one test at the end covers every line, however many
    // were written after a failure.
    int ok = 1;

    void line(const char* key, const char* value)
    {
        if (file_printf(stream, "%s=%s\n", key, value) < 0)
            ok = 0;
    }

    void lines(const config_line* table, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const config_line& l = table[i];
            char text[32];
            switch (l.kind) {
            case form::integer:
                snprintf(text, sizeof text, "%d", *static_cast<int*>(l.setting));
                line(l.key, text);
                break;
            case form::slider:
                slider_value_text(static_cast<menu_slider*>(l.setting)->value, text);
                line(l.key, text);
                break;
            case form::choice:
                // Saved by the item's text and not its index, so items can be added or reordered
                // without changing what an existing file means; renaming one does break the match.
                line(l.key, current_item(static_cast<menu_choice*>(l.setting)));
                break;
            }
        }
    }
};

bool apply_table_line(const config_line* table, size_t count, const char* key, const char* value)
{
    for (size_t i = 0; i < count; ++i) {
        const config_line& l = table[i];
        if (strcmp(l.key, key) != 0)
            continue;
        switch (l.kind) {
        case form::integer:
            // The result is ignored on purpose of the key alone deciding the match: "xres=abc"
            // leaves xres alone, yet the line counts as handled and is not offered to the later
            // tables.
            scan_int(value, static_cast<int*>(l.setting));
            break;
        case form::slider:
            slider_parse_value(static_cast<menu_slider*>(l.setting), value);
            break;
        case form::choice:
            choice_select_by_name(static_cast<menu_choice*>(l.setting), value);
            break;
        }
        return true;
    }
    return false;
}

// "slot%02d", "server_name_hist%02d": the number after the prefix, two
// digits exactly, below limit; -1 otherwise.
int numbered_key(const char* key, const char* prefix, int limit)
{
    size_t n = strlen(prefix);
    if (strncmp(key, prefix, n) != 0)
        return -1;
    const char* d = key + n;
    // "slot07" gives 7, while "slot7" and "slot007" give -1. The tests run left to right and stop
    // at the terminator, so a short key is not read past its end.
    if (d[0] < '0' || d[0] > '9' || d[1] < '0' || d[1] > '9' || d[2] != '\0')
        return -1;
    int number = (d[0] - '0') * 10 + (d[1] - '0');
    // A number at or above the limit is refused, which lets callers index their arrays with any
    // result that is not negative.
    return number < limit ? number : -1;
}

void apply_pair(const char* key, const char* value)
{
    // The bike setup has first claim, so a key it accepts never reaches the tables; a new key here
    // must not collide with one of its own.
    if (apply_setup_pair(key, value))
        return;
    if (apply_table_line(kHead, sizeof kHead / sizeof kHead[0], key, value) ||
        apply_table_line(kRace, sizeof kRace / sizeof kRace[0], key, value) ||
        apply_table_line(kRaceAfterGates, sizeof kRaceAfterGates / sizeof kRaceAfterGates[0], key, value) ||
        apply_table_line(kTail, sizeof kTail / sizeof kTail[0], key, value))
        return;
    int n;
    if ((n = numbered_key(key, "slot", kLineupGates)) >= 0) {
        choice_select_by_name(&gate_choices[n], value);
    } else if ((n = numbered_key(key, "server_name_hist", kServerHistoryEntries)) >= 0) {
        // Entries are written whole, so up to 127 characters read back.
        if (strlen(value) < size_t(kServerNameRoom))
            snprintf(game.server_history[n], kServerNameRoom, "%s", value);
    } else if (strcmp(key, "track") == 0) {
        // Only the name is kept. It serves write_config as the fallback when no catalogue entry is
        // chosen.
        game.default_track_name = intern_text(value);
    } else if (strcmp(key, "video_mode") == 0) {
        choice_select_by_name(&video_mode_choice, value);
    } else if (strcmp(key, "server_name") == 0) {
        text_field_set(&server_field, value);
    } else if (strcmp(key, "map_scale") == 0) {
        double scale;
        // Clamped to 0.125 to 8, so 20 becomes 8; a value that is not a finite number leaves the
        // scale as it was.
        if (scan_finite(value, &scale))
            game.map_scale = float(scale < 0.125 ? 0.125 : scale > 8.0 ? 8.0 : scale);
    } else if (strcmp(key, "use_fbo") == 0) {
        choice_select_by_name(&use_fbo_choice, value);
        // Carries the setting over to render_texture, the key that write_config writes: the first
        // item selects method 1, any other selects 2. If a file holds both keys, the later line
        // decides.
        render_method_choice.current = use_fbo_choice.current != 0 ? 2 : 1;
    } else if (strcmp(key, "ground_texture_distance") == 0) {
        // An older key, read by nothing now.
    } else {
        // Last resort, so a key that matches no binding either is dropped without a message.
        for (int i = 0; i < binding_count; ++i)
            if (strcmp(key, kBindingKeys[i]) == 0) {
                // This stores names and ranges only; key codes and axes stay unset until the
                // bindings are resolved.
                parse_binding(&control_bindings[i], value);
                return;
            }
    }
}

} // namespace

void read_config_stream(file_stream* stream)
{
    read_key_lines(stream, apply_pair);
}

void read_config()
{
    // Having no file is not an error: every setting keeps its present value.
    file_stream* stream = file_open(kConfigName, "r");
    if (!stream)
        return;
    read_config_stream(stream);
    file_close(stream);
}

int write_config()
{
    file_stream* stream = file_open_home(kConfigName, "w");
    if (!stream)
        return 0;
    writer w{stream};
    w.lines(kHead, sizeof kHead / sizeof kHead[0]);
    const char* track = game.default_track_name ? game.default_track_name : "";
    // The chosen catalogue entry wins over the stored name. While the catalogue is empty no choice
    // is in range, so the name read earlier is written back and a save does not lose it.
    if (game.track_choice >= 0 && game.track_choice < track_catalogue.count)
        track = track_catalogue.folders[game.track_choice];
    w.line("track", track);
    w.lines(kRace, sizeof kRace / sizeof kRace[0]);
    for (int i = 0; i < kLineupGates; ++i) {
        char key[16];
        // Two digits are what numbered_key demands; with more than 100 gates, "slot100" would be
        // written but not read back.
        snprintf(key, sizeof key, "slot%02d", i);
        w.line(key, current_item(&gate_choices[i]));
    }
    w.lines(kRaceAfterGates, sizeof kRaceAfterGates / sizeof kRaceAfterGates[0]);
    if (!write_bike_setup(stream))
        w.ok = 0;
    w.line("video_mode", current_item(&video_mode_choice));
    w.line("server_name", server_field.text ? server_field.text : "");
    for (int i = 0; i < kServerHistoryEntries; ++i) {
        char key[32];
        snprintf(key, sizeof key, "server_name_hist%02d", i);
        // Empty entries are written too, so each keeps its number when the file is read again.
        w.line(key, game.server_history[i]);
    }
    w.lines(kTail, sizeof kTail / sizeof kTail[0]);
    char scale[32];
    snprintf(scale, sizeof scale, "%f", double(game.map_scale));
    w.line("map_scale", scale);
    // A binding with neither key nor axis writes no line and still counts as a success.
    for (int i = 0; i < binding_count; ++i)
        if (!write_binding(stream, kBindingKeys[i], &control_bindings[i]))
            w.ok = 0;
    // Closing renames the new file over the old one only when every byte
    // reached the disk.
    if (file_close(stream) != 0 || !w.ok) {
        log_printf("Can't write '%s': the old file is kept\n", kConfigName);
        return 0;
    }
    return 1;
}

void reset_config_defaults()
{
    run_options.xres = 640;
    run_options.yres = 480;
    game.draw_fps = 0;
    game.draw_time = 0;
    game.draw_ping = 1;
    game.draw_speed = 0;
    game.spy = 0;
    // A literal here but interned text after a read, so the pointer must not be freed by whoever
    // replaces it.
    game.default_track_name = "rabbithill";
    game.billboard_optimize_lookahead = 8;
    demo_backups = 0;
    game.map_scale = 1.0f;
    message_lines = 5;
    clear_server_history();
    reset_setting_widgets();
    reset_bike_setup();
    // Comes after the widgets are reset, so the preset's values stand wherever both set the same
    // widget.
    apply_graphics_preset(0);
    // Also cancels a running capture and closes open axes, so the bindings have to be resolved
    // again before they work.
    reset_bindings();
}
