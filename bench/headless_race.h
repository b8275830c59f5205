// What the race benchmarks share: a home folder of their own with the
// generated default data as the second search directory, quiet messages,
// headless riders and track loading, a fixed seed, the physics world and
// the track catalogue. Needs TQ_DEFAULT_DATA_DIR from the build rule.
#pragma once
#include "race/session.h"
#include "race/track_load.h"

#include "riders/physics.h"
#include "riders/rider_build.h"
#include "riders/sphere_set.h"
#include "terrain/terrain_hooks.h"
#include "terrain/track_catalogue.h"

#include "core/file_index.h"
#include "core/hooks.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench_race {

inline void quiet(const char*) {}

// The home folder made for this run ("tq_bench_<tag>_<time>" in the temp
// folder), or an empty path when the world or the catalogue failed.
inline std::filesystem::path start_headless_race(const char* tag)
{
    std::filesystem::path home =
        std::filesystem::temp_directory_path() /
        ("tq_bench_" + std::string(tag) + "_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(home);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
    file_index_reset();
    core_hooks c = {};
    c.show_message = quiet;
    set_core_hooks(&c);
    terrain_hooks h = {};
    h.show_message = quiet;
    sphere_set_terrain_hooks(&h);
    terrain_set_hooks(&h);
    rider_set_headless(1);
    race_headless = 1;
    set_track_load_seed(1);
    if (!physics_create() || !scan_tracks())
        return {};
    return home;
}

} // namespace bench_race
