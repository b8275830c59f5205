// Fuzz target: the "statues" reader, then its writer and the reader again:
// every statue stands at a finite point with a finite orientation, and what
// was written reads back to as many statues.
#include "terrain/objects.h"
#include "track_fuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    track_fuzz::begin();
    track_fuzz::input_stream in(data, size);
    int n = read_statues_stream(in.stream);
    if (n != track.statues.count)
        __builtin_trap();
    for (int i = 0; i < track.statues.count; ++i) {
        const statue* s = track_statue(i);
        if (!track_fuzz::finite3(s->position) || !track_fuzz::finite3(s->orientation) ||
            !track_fuzz::finite3(s->orientation + 6) || !std::isfinite(s->face_radius))
            __builtin_trap();
    }
    track_fuzz::output_stream out;
    out.write_or_trap([](file_stream* s) { write_statues_stream(s); });
    track_objects_create();
    track_fuzz::input_stream back(out.data, out.size);
    if (read_statues_stream(back.stream) != n)
        __builtin_trap();
    track_fuzz::end();
    return 0;
}
