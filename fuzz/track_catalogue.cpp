// Fuzz target: the track catalogue over an archive of the input's bytes. The
// archive's members name the track folders and hold their "desc" files, so
// any folder names and first lines reach the catalogue, whose shown names
// must come out sorted and free of control characters.
#include "terrain/track_catalogue.h"

#include "file_fuzz.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The archive in the data folder of the scratch folder (in memory where
    // the system has one: a rewritten archive then costs no disk flush).
    static const std::string archive = file_fuzz::home(nullptr, "data") + "/data/tracks.pka";
    file_stream* s = file_open(archive.c_str(), "wb");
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
