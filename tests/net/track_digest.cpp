// Headless track loading for the digest a race server offers; the set-up
// and tear-down are those of the race tests' headless loads.
#include "track_digest.h"

#include "race/racing_line_files.h"
#include "race/session.h"
#include "race/track_load.h"

#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/sphere_set.h"
#include "terrain/terrain_hooks.h"
#include "terrain/track_catalogue.h"

#include "core/file_index.h"
#include "core/hooks.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace race_server {
namespace {

std::string* messages = nullptr;

void keep_message(const char* text)
{
    if (messages)
        *messages += text;
}

} // namespace

bool track_digest_of(const std::string& data_dir, const std::string& folder, uint8_t digest[20],
                     std::string* error)
{
    std::string said;
    messages = &said;
    char home[] = "/tmp/tq_track_digest.XXXXXX";
    if (!mkdtemp(home)) {
        *error = "no scratch home folder";
        return false;
    }
    setenv("XDG_DATA_HOME", home, 1);
    setenv("TQ_HOME", data_dir.c_str(), 1);
    file_index_reset();
    core_hooks c = {};
    c.show_message = keep_message;
    set_core_hooks(&c);
    terrain_hooks h = {};
    h.show_message = keep_message;
    sphere_set_terrain_hooks(&h);
    terrain_set_hooks(&h);
    rider_set_headless(1);
    race_headless = 1;
    reset_race_hooks();
    race_session_reset();
    track_state = track_load_state{};
    set_track_load_seed(1);
    bool ok = false;
    if (physics_create() == 1 && scan_tracks() == 1) {
        track_state.selected_track = find_track_folder(folder.c_str());
        if (track_state.selected_track >= 0) {
            std::vector<int> lineup(kLineupSlots + 1, 0);
            lineup[0] = 2;   // one computer rider: the loader needs a line-up
            load_track(lineup.data(), 0, 0, 0, 1, 0);
            ok = track_state.loaded == 1;
            if (ok)
                memcpy(digest, track_state.track_digest, 20);
        } else {
            said += "'" + folder + "' is not a track of the catalogue\n";
        }
        for (int k = 0; k < rider_slot_count; ++k) {
            if (rider_slots[k])
                rider_free(rider_slots[k]);
            rider_slots[k] = nullptr;
            slot_status[k] = slot_from_history;
        }
        free_ai_lines();
        if (track_state.loaded)
            free_track();
        track_state = track_load_state{};
        free_track_catalogue();
        physics_destroy();
    } else {
        said += "no physics world or no track catalogue\n";
    }
    reset_race_hooks();
    terrain_set_hooks(nullptr);
    set_core_hooks(nullptr);
    race_headless = 0;
    set_track_load_seed(-1);
    file_index_reset();
    unsetenv("TQ_HOME");
    unsetenv("XDG_DATA_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    messages = nullptr;
    if (!ok)
        *error = said.empty() ? "the track did not load" : said;
    return ok;
}

} // namespace race_server
