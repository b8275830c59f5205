// Shared by the track-file fuzz targets: a small flat ground made once, the
// terrain hooks answering every texture, model and shape without files, a
// fresh track record for each input, and the input and what the writers
// write as streams in memory (file_fuzz.h).
#pragma once
#include "file_fuzz.h"
#include "terrain_fuzz_folder.h"

#include "terrain/terrain.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_hooks.h"
#include "terrain/track.h"

#include "core/alloc.h"
#include "core/files.h"
#include "core/intern.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace track_fuzz {

inline char model_token;

inline void begin()
{
    static terrain* ground = nullptr;
    if (!ground) {
        ground = new terrain;
        terrain_reset(ground);
        terrain_allocate(ground, 6, 2.0f, 0.0f, 10.0f);
        for (int j = 0; j < ground->size; ++j)
            for (int i = 0; i < ground->size; ++i)
                ground->heights[i + j * ground->size] = (float)((i * 7 + j * 3) % 11);
        terrain_finish_heights(ground);
    }
    terrain_hooks h = {};
    h.show_message = terrain_fuzz::quiet;
    h.loading_status_reset = terrain_fuzz::quiet;
    h.loading_progress_dots = terrain_fuzz::quiet;
    h.loading_done = terrain_fuzz::quiet;
    h.read_texture = [](const char* name) { return name[0] ? 1 : 0; };
    h.load_model = [](const char*) { return reinterpret_cast<model*>(&model_token); };
    h.load_shape = [](const char*) { return static_cast<sphere_set*>(checked_malloc(8)); };
    h.free_shape = [](sphere_set* s) { checked_free(s); };
    terrain_set_hooks(&h);
    track.ground = ground;
    track_objects_create();
}

// The texts interned for the input go with it: the table is searched from
// its start, so texts kept from every earlier input would make each input
// slower than the one before.
inline void end()
{
    track_objects_free();
    free_interned_texts();
    terrain_set_hooks(nullptr);
}

// The input and a writer's output in memory.
using file_fuzz::input_stream;
using file_fuzz::output_stream;

inline bool finite3(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace track_fuzz
