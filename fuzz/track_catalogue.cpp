// Fuzz target: the track catalogue over an archive of the input's bytes. The
// archive's members name the track folders and hold their "desc" files, so
// any folder names and first lines reach the catalogue, whose shown names
// must come out sorted and free of control characters.
#include "terrain/track_catalogue.h"

#include "core/files.h"
#include "terrain_fuzz_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The data folder of the scratch folder (in memory where the system has
// one: a rewritten archive then costs no disk flush) and a home folder.
std::string g_archive;

void prepare()
{
    if (!g_archive.empty())
        return;
    std::string root = terrain_fuzz::folder();
    std::filesystem::create_directories(root + "/data");
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    setenv("TQ_HOME", (root + "/data").c_str(), 1);
    g_archive = root + "/data/tracks.pka";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    prepare();
    file_stream* s = file_open(g_archive.c_str(), "wb");
    if (!s)
        return 0;
    file_write(s, data, size);
    file_close(s);
    file_index_reset();
    if (scan_tracks()) {
        if (track_catalogue.count < 1)
            __builtin_trap();
        for (int i = 0; i + 1 < track_catalogue.count; ++i)
            if (track_name_compare(track_catalogue.long_names[i], track_catalogue.long_names[i + 1]) > 0)
                __builtin_trap();
        // Names shown to the player hold no control characters.
        for (int i = 0; i < track_catalogue.count; ++i)
            for (const char* c = track_catalogue.long_names[i]; *c; ++c)
                if ((*c >= 0 && *c < ' ') || *c == 127)
                    __builtin_trap();
    }
    free_track_catalogue();
    file_index_reset();
    return 0;
}
