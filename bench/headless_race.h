// A headless race for the benchmarks that race through the real track
// loading and tic: the default data as the second search directory, a home
// folder of the benchmark's own, messages dropped, riders built without
// GL, the track-load seed, the physics world and the track catalogue.
// Needs TQ_DEFAULT_DATA_DIR from the benchmark's build rule.
#pragma once
#include "../tests/race/headless_track.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace bench_race {

inline void quiet(const char*) {}

// Sets it all up once; false when the physics world or the catalogue
// fails. The terrain hooks installed are left in *hooks, for a caller that
// adds its own to them.
inline bool prepare_headless_race(const char* home_prefix, int seed, terrain_hooks* hooks,
                                  std::filesystem::path* home_out = nullptr)
{
    std::filesystem::path home =
        std::filesystem::temp_directory_path() /
        (home_prefix + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(home);
    headless_track_begin(home.c_str(), TQ_DEFAULT_DATA_DIR, quiet, seed, hooks);
    if (home_out)
        *home_out = home;
    return physics_create() && scan_tracks();
}

// The same with seed 1: the home folder made for this run
// ("tq_bench_<tag>_<time>" in the temp folder), or an empty path when the
// world or the catalogue failed.
inline std::filesystem::path start_headless_race(const char* tag)
{
    terrain_hooks hooks;
    std::filesystem::path home;
    if (!prepare_headless_race(("tq_bench_" + std::string(tag) + "_").c_str(), 1, &hooks, &home))
        return {};
    return home;
}

} // namespace bench_race
