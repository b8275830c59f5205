// Fuzz target: the "billboards" reader: finite billboards, two sort entries
// each, and a written file that reads back to the billboards with names.
#include "terrain/objects.h"
#include "track_fuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    track_fuzz::begin();
    track_fuzz::input_stream in(data, size);
    int n = read_billboards_stream(in.stream);
    if (n != track.billboards.count || track.billboard_sort_indices.count != 2 * n)
        __builtin_trap();
    int named = 0;
    for (int i = 0; i < n; ++i) {
        const billboard* b = track_billboard(i);
        if (!track_fuzz::finite3(b->position) || !std::isfinite(b->size) || !std::isfinite(b->aspect))
            __builtin_trap();
        named += b->texture_name != nullptr;
    }
    track_fuzz::output_stream out;
    out.write_or_trap([](file_stream* s) { write_billboards_stream(s); });
    track_objects_create();
    track_fuzz::input_stream back(out.data, out.size);
    if (read_billboards_stream(back.stream) != named)
        __builtin_trap();
    track_fuzz::end();
    return 0;
}
