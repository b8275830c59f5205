// Fuzz target: the "billboards" reader: finite billboards, two sort entries
// each, and a written file that reads back to the billboards with names.
#include "terrain/objects.h"
#include "track_fuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    track_fuzz::begin();
    int n = read_billboards(track_fuzz::as_file("billboards", data, size).c_str());
    if (n != track.billboards.count || track.billboard_sort_indices.count != 2 * n)
        __builtin_trap();
    int named = 0;
    for (int i = 0; i < n; ++i) {
        const billboard* b = track_billboard(i);
        if (!track_fuzz::finite3(b->position) || !std::isfinite(b->size) || !std::isfinite(b->aspect))
            __builtin_trap();
        named += b->texture_name != nullptr;
    }
    std::string written = terrain_fuzz::folder() + "/billboards_written";
    if (!write_billboards_file(written.c_str()))
        __builtin_trap();
    track_objects_create();
    if (read_billboards(written.c_str()) != named)
        __builtin_trap();
    track_fuzz::end();
    return 0;
}
