// The generated default track, loaded once for the benchmarks that stand
// riders on it: its ground and its timing gates (which hold the starting
// gates). Needs TQ_DEFAULT_DATA_DIR from the benchmark's build rule.
#pragma once
#include "terrain/terrain.h"
#include "terrain/terrain_files.h"
#include "terrain/timing_gates.h"

namespace bench_track {

// The default track's ground, or null (with the loader's reason logged)
// when the generated data is missing; later calls return the same ground.
inline terrain* default_ground()
{
    static terrain* ground = nullptr;
    if (!ground) {
        terrain* t = new terrain;
        terrain_reset(t);
        if (!load_terrain_files(t, TQ_DEFAULT_DATA_DIR "/tracks/ridgeback")) {
            delete t;
            return nullptr;
        }
        read_timing_gates(TQ_DEFAULT_DATA_DIR "/tracks/ridgeback/timing_gates");
        ground = t;
    }
    return ground;
}

} // namespace bench_track
