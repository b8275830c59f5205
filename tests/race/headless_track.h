// Loading tracks headless through the real track loading, for the race
// tests and for the test race server's digests: a home folder of the
// caller's, a data folder as the second search directory, the track
// catalogue, the physics world, statue shapes from the riders' shape cache,
// riders built without GL and a fixed seed for the robot order and the
// gate drop. Messages go to the caller's function. No GoogleTest here: the
// race server's program uses it too.
#pragma once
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
#include <filesystem>
#include <system_error>

// Points the file index at home (which must exist) and data_dir, sends the
// messages of core and terrain to show_message, makes riders and the race
// headless with the race hooks and session cleared, and seeds track loads.
// The caller then makes the physics world and scans the track catalogue,
// checking each apart so it can say which failed; headless_track_end is
// due whatever they answer. The terrain hooks installed are copied to
// *installed when given, for a caller that adds its own to them.
inline void headless_track_begin(const char* home, const char* data_dir, void (*show_message)(const char*),
                                 int seed, terrain_hooks* installed = nullptr)
{
    setenv("XDG_DATA_HOME", home, 1);
    setenv("TQ_HOME", data_dir, 1);
    file_index_reset();
    core_hooks c = {};
    c.show_message = show_message;
    set_core_hooks(&c);
    terrain_hooks h = {};
    h.show_message = show_message;
    sphere_set_terrain_hooks(&h);
    terrain_set_hooks(&h);
    if (installed)
        *installed = h;
    rider_set_headless(1);
    race_headless = 1;
    reset_race_hooks();
    race_session_reset();
    track_state = track_load_state{};
    set_track_load_seed(seed);
}

// Frees the riders of every slot (their slots back to history), the racing
// lines, the track, the catalogue and the physics world, whatever of them
// exists; puts the hooks, the seed and the environment back and removes
// the home folder.
inline void headless_track_end(const char* home)
{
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
}
