// Fuzz target: the "flaggers" reader on a track of five timing gates: every
// billboard index it keeps is a billboard, and every post gate is a timing
// gate or none.
#include "terrain/flaggers_cameras.h"
#include "track_fuzz.h"

#include "core/limits.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    track_fuzz::begin();
    // The reader only bounds the posts' gate numbers by the gate count, so
    // the count stands for a timing file read per input.
    track.timing_gate_count = 5;
    track_fuzz::input_stream in(data, size);
    read_flaggers_stream(in.stream);
    const flagger_record& f = track.flaggers;
    if (f.start_billboard >= track.billboards.count || f.lap_billboard >= track.billboards.count ||
        track.flagger_posts.count > kMaxFlaggerPosts)
        __builtin_trap();
    for (int i = 0; i < track.flagger_posts.count; ++i) {
        const flagger_post* p = track_flagger_post(i);
        if (p->billboard < 0 || p->billboard >= track.billboards.count)
            __builtin_trap();
        for (int g : p->gates)
            if (g < -1 || g >= track.timing_gate_count)
                __builtin_trap();
    }
    track_fuzz::output_stream out;
    out.write_or_trap(write_flaggers_stream);
    track_fuzz::end();
    return 0;
}
