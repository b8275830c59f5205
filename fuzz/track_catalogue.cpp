// Fuzz target: the track catalogue over an archive of the input's bytes. The
// archive's members name the track folders and hold their "desc" files, so
// any folder names and first lines reach the catalogue, whose shown names
// must come out sorted and free of control characters.
#include "terrain/track_catalogue.h"

#include "core/files.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

char g_root[64];

void prepare()
{
    if (g_root[0])
        return;
    snprintf(g_root, sizeof g_root, "/tmp/tq_catalogue_fuzz_%d", int(getpid()));
    std::filesystem::create_directories(std::string(g_root) + "/data");
    setenv("XDG_DATA_HOME", (std::string(g_root) + "/xdg").c_str(), 1);
    setenv("TQ_HOME", (std::string(g_root) + "/data").c_str(), 1);
    atexit([] { std::filesystem::remove_all(g_root); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    prepare();
    file_stream* s = file_open((std::string(g_root) + "/data/tracks.pka").c_str(), "wb");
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
