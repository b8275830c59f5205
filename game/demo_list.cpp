// The demo list of the Playback Race screen, its starts, the command line's
// demo and the demo services of the program.
#include "game/demo_list.h"

#include "game/control_hooks.h"
#include "game/game.h"
#include "game/messages.h"
#include "game/race_start.h"
#include "game/setting_widgets.h"
#include "replay/demo_play.h"
#include "replay/demo_record.h"
#include "replay/replay_services.h"

#include "core/alloc.h"
#include "core/file_index.h"
#include "core/settings.h"
#include "platform/log.h"
#include "race/session.h"
#include "race/track_load.h"
#include "view/menu_race.h"
#include "view/menus.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds an owned array of the demos found in the file index and serves it to the menus by
// position. Rebuilding or freeing the list ends the life of each name and path handed out before.
// A chosen demo reaches the race start through the global demo_path, which also carries the
// command line's demo. install_demo_services connects these functions to the menus and to
// playback.
constexpr const char* kDefaultDemo = "@demos/default.tqdemo";

struct listed_demo {
    char* path; // the file-index name
    char* name; // shown in the list
};

listed_demo* demos = nullptr;
int count = 0;

bool starts_with(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool ends_with_text(const char* text, const char* suffix)
{
    size_t n = strlen(text), m = strlen(suffix);
    return n >= m && strcmp(text + n - m, suffix) == 0;
}

char* copy_of(const char* text, size_t length)
{
    char* out = static_cast<char*>(checked_malloc(length + 1));
    if (!out)
        return nullptr;
    memcpy(out, text, length);
    out[length] = 0;
    return out;
}

double clock_seconds()
{
    return game.sim_clock;
}

int accurate_skip_on()
{
    return game.accurate_skip;
}

void advance_seconds(int seconds)
{
    advance_to_time(float(seconds));
}

} // namespace

void build_demo_list()
{
    // Also puts count back to 0, where the filling loop below starts.
    free_demo_list();
    const char* const* names = get_file_list();
    if (!names)
        return;
    int n = 0;
    // This pass only sizes the array. The second pass must use the same test, or count could run
    // past n.
    for (int i = 0; names[i]; ++i)
        n += starts_with(names[i], "demos/") && ends_with_text(names[i], ".tqdemo");
    if (n == 0)
        return;
    demos = static_cast<listed_demo*>(checked_malloc(sizeof(listed_demo) * size_t(n)));
    if (!demos)
        return;
    for (int i = 0; names[i]; ++i) {
        const char* path = names[i];
        if (!starts_with(path, "demos/") || !ends_with_text(path, ".tqdemo"))
            continue;
        // The "demos/" prefix guarantees a slash, so strrchr cannot return null here.
        // "demos/a/lap1.tqdemo" is shown as "lap1".
        const char* leaf = strrchr(path, '/') + 1;
        const char* dot = strrchr(leaf, '.');
        listed_demo d = {copy_of(path, strlen(path)), copy_of(leaf, dot ? size_t(dot - leaf) : strlen(leaf))};
        // An entry is kept only with both strings, so a failed copy shortens the list instead of
        // leaving a null in it.
        if (!d.path || !d.name) {
            checked_free(d.path);
            checked_free(d.name);
            continue;
        }
        if (settings.debug_level)
            log_printf("%s -> %s\n", d.path, d.name);
        demos[count++] = d;
    }
    if (count > 0)
        fill_playback_page(0);
}

void free_demo_list()
{
    for (int i = 0; i < count; ++i) {
        checked_free(demos[i].path);
        checked_free(demos[i].name);
    }
    checked_free(demos);
    demos = nullptr;
    count = 0;
}

int demo_list_count()
{
    return count;
}

const char* demo_list_name(int index)
{
    return index >= 0 && index < count ? demos[index].name : nullptr;
}

const char* demo_list_path(int index)
{
    return index >= 0 && index < count ? demos[index].path : nullptr;
}

void play_listed_demo(int index, int race_against)
{
    const char* listed = demo_list_path(index);
    if (!listed)
        return;
    char path[600];
    // The "@" gives the path the same form as kDefaultDemo, which the comparison below needs.
    snprintf(path, sizeof path, "@%s", listed);
    int lineup[kLineupSlots + 1] = {};
    int record = 0;
    if (race_against) {
        // Gate 0 is used when no gate is set to 1; otherwise the first such gate wins.
        int gate = 0;
        for (int g = 0; g < kLineupGates; ++g)
            if (gate_choices[g].current == 1) {
                gate = g;
                break;
            }
        lineup[gate] = 1;
        if (strcmp(path, kDefaultDemo) == 0)
            show_message("Can't record and play from same file - recording disabled");
        else
            record = record_demo_choice.current;
    }
    // Points into the local buffer, so it must be null again before this function returns.
    demo_path = path;
    start_race_from_menu(lineup, 1, record, 0, 10, robot_skill_choice.current);
    demo_path = nullptr;
}

int open_command_line_demo()
{
    // The demo is opened just to learn its track's folder and closed again below. If the catalogue
    // lacks that folder, start_track keeps its value and the result is still 1.
    if (!demo_path || !open_demo_playback())
        return 0;
    const char* folder = catalogue_folder(demo_track_folder());
    if (folder)
        game.start_track = folder;
    close_demo_playback();
    return 1;
}

void install_demo_services()
{
    install_replay_services();
    demo_record_hooks record = {clock_seconds};
    set_demo_record_hooks(&record);
    demo_play_hooks play = {accurate_skip_on, nullptr};
    set_demo_play_hooks(&play);
    // A later reset_control_hooks would undo this, and demo rewind and skip would then do nothing.
    control_hooks.advance_to_time = advance_seconds;
    menu_hooks.demo_count = demo_list_count;
    menu_hooks.demo_name = demo_list_name;
    menu_hooks.play_demo = play_listed_demo;
}
