// The set-up files of "@setups/", the check that keeps typed names inside
// that folder, and the periodic report of changed set-up values.
#include "game/setups.h"

#include "core/files.h"
#include "game/control_hooks.h"
#include "game/frame_loop.h"
#include "game/messages.h"
#include "game/text_util.h"
#include "platform/log.h"

#include <cstdio>
#include <cstring>

namespace {

// Reads and writes set-up files by typed name and reports changed values. Both directions pass the
// name through setup_path, which trims and checks it before a file is opened. Reading feeds each
// key and value to apply_setup_pair, then refreshes the appearance choices and offers the result
// to the watched rider.
constexpr int kLineRoom = 1024; // 1023 characters and the terminator
constexpr char kSetupFolder[] = "@setups/";

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// "@setups/" and the name; 0 (logged) when the typed name would leave the
// folder or is empty.
int setup_path(const char* typed, char* path, size_t room)
{
    // The trimmed copy is both what gets checked and what goes into the path, so the check covers
    // the name actually used.
    char name[kSetupNameMost + 1];
    setup_name_from_typed(typed, name);
    if (!user_file_name_ok(name)) {
        log_printf("Set-up name '%s' refused: it must name a file inside the setups folder\n", name);
        return 0;
    }
    snprintf(path, room, "%s%s", kSetupFolder, name);
    return 1;
}

void apply_setup_line(const char* key, const char* value)
{
    apply_setup_pair(key, value);
}

} // namespace

// Splits at the first equals sign, so "a=b=c" gives key "a" and value "b=c". Lines without one are
// skipped. Both strings live in the local line buffer, so apply must copy whatever it keeps.
void read_key_lines(file_stream* stream, void (*apply)(const char* key, const char* value))
{
    char line[kLineRoom];
    while (file_read_line(stream, line, sizeof line)) {
        char* equals = strchr(line, '=');
        if (!equals)
            continue;
        *equals = '\0';
        char* value = equals + 1;
        size_t n = strlen(value);
        // Strips both line-end characters, so CRLF files read the same; trailing spaces stay in
        // the value.
        while (n > 0 && (value[n - 1] == '\r' || value[n - 1] == '\n'))
            value[--n] = '\0';
        apply(line, value);
    }
}

void read_setup_lines(file_stream* stream)
{
    read_key_lines(stream, apply_setup_line);
}

// out needs room for kSetupNameMost + 1 characters. Null gives an empty name.
void setup_name_from_typed(const char* typed, char* out)
{
    if (!typed)
        typed = "";
    while (is_blank(*typed))
        ++typed;
    snprintf(out, kSetupNameMost + 1, "%s", typed);
    // Trailing blanks go after the copy, because cutting a long name can leave a blank at its end.
    size_t n = strlen(out);
    while (n > 0 && is_blank(out[n - 1]))
        out[--n] = '\0';
}

void write_setup_file(const char* typed)
{
    char path[sizeof kSetupFolder + kSetupNameMost + 1];
    file_stream* stream = setup_path(typed, path, sizeof path) ? file_open_home(path, "w") : nullptr;
    if (!stream) {
        show_message("Error writing setup");
        return;
    }
    // The result is kept instead of returning early, so the stream is closed on failure too.
    int written = write_bike_setup(stream);
    // The old file is replaced only when the whole new one reached the disk.
    if (file_close(stream) != 0 || !written) {
        show_message("Error writing setup");
        return;
    }
    show_message("Setup written");
}

void read_setup_file(const char* typed)
{
    char path[sizeof kSetupFolder + kSetupNameMost + 1];
    file_stream* stream = setup_path(typed, path, sizeof path) ? file_open(path, "r") : nullptr;
    if (!stream) {
        show_message("Error reading setup");
    } else {
        read_setup_lines(stream);
        file_close(stream);
        control_hooks.rebuild_bike_variants();
        for (int i = 0; i < 4; ++i)
            choice_select_by_name(&appearance_choices[i], setup_texture_names[i]);
        show_message("Setup updated");
    }
    appearance_changed = 1;
    int slot = loop_state.watched_slot;
    rider* r = control_hooks.slot_rider(slot);
    // An empty slot or a nonzero status leaves the rider alone, and a moving bike can still refuse
    // the values although the widgets have already changed.
    if (r && control_hooks.slot_status(slot) == 0)
        apply_setup_when_stopped(r);
}

void report_setup_changes()
{
    char report[64];
    // Zero means there is nothing to report, and neither chat nor the message line is used.
    if (!build_setup_change_report(report))
        return;
    if (control_hooks.online())
        control_hooks.send_chat(report);
    else
        show_message(report);
}
