// Fuzz target: the "statues" reader, then its writer and the reader again:
// every statue stands at a finite point with a finite orientation, and what
// was written reads back to as many statues.
#include "terrain/objects.h"
#include "track_fuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    track_fuzz::begin();
    int n = read_statues(track_fuzz::as_file("statues", data, size).c_str());
    if (n != track.statues.count)
        __builtin_trap();
    for (int i = 0; i < track.statues.count; ++i) {
        const statue* s = track_statue(i);
        if (!track_fuzz::finite3(s->position) || !track_fuzz::finite3(s->orientation) ||
            !track_fuzz::finite3(s->orientation + 6) || !std::isfinite(s->face_radius))
            __builtin_trap();
    }
    std::string written = terrain_fuzz::folder() + "/statues_written";
    if (!write_statues_file(written.c_str()))
        __builtin_trap();
    track_objects_create();
    if (read_statues(written.c_str()) != n)
        __builtin_trap();
    track_fuzz::end();
    return 0;
}
