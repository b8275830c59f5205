// Shared by the terrain fuzz targets: a scratch track folder of this process
// for what the targets write (their writers' files, fixed companion files),
// quiet terrain hooks, and small fields kept for the whole run.
#pragma once
#include "core/files.h"
#include "terrain/terrain.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_hooks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace terrain_fuzz {

// The folder's path lives in a plain buffer, so the clean-up at exit still
// finds it after the static strings are gone.
inline char folder_path[64];

inline std::string folder()
{
    if (!folder_path[0]) {
        // Unique per process, so targets running side by side keep apart.
        // In memory where the system offers it: a written file then costs
        // no disk work.
        long long stamp = (long long)std::chrono::steady_clock::now().time_since_epoch().count();
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        snprintf(folder_path, sizeof folder_path, "%s/tq_terrain_fuzz_%llx", base, stamp);
        file_stream* s = file_open((std::string(folder_path) + "/.keep").c_str(), "wb"); // makes the folder
        if (s)
            file_close(s);
        atexit([] { std::filesystem::remove_all(folder_path); });
    }
    return folder_path;
}

inline void write(const char* name, const void* data, size_t size)
{
    file_stream* s = file_open((folder() + "/" + name).c_str(), "wb");
    if (!s)
        return;
    file_write(s, data, size);
    file_close(s);
}

inline void quiet(const char*) {}

inline void silence()
{
    terrain_hooks h = {};
    h.show_message = quiet;
    h.loading_status_reset = quiet;
    h.loading_done = quiet;
    terrain_set_hooks(&h);
}

struct field_deleter {
    void operator()(terrain* t) const
    {
        free_terrain(t);
        delete t;
    }
};
using field_ptr = std::unique_ptr<terrain, field_deleter>;

// A field of the order, spacing and height bounds with every height 0; the
// caller sets heights and finishes them (terrain_finish_heights).
inline field_ptr make_field(int order, float spacing, float min_height, float max_height)
{
    field_ptr made(new terrain);
    terrain_reset(made.get());
    terrain_allocate(made.get(), order, spacing, min_height, max_height);
    return made;
}

} // namespace terrain_fuzz
