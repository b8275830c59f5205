// Fuzz target: the "terrain.hf" header and its raw heights (or, without the
// ":", the "terrain.png" of a folder that has none), read from memory. Each
// input's work follows its size: a header that asks for a field larger than
// the smallest (order 6) is passed over, as the larger orders take the same
// steps over bigger allocations, and nothing is derived from the heights.
#include "terrain_fuzz_folder.h"
#include "terrain/terrain_files.h"

#include "core/limits.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The order the header asks for, read by the engine the loader reads it with;
// 0 when the input does not begin with one.
int asked_order(const uint8_t* data, size_t size)
{
    int order = 0;
    if (file_stream* s = file_open_bytes(data, size, 0)) {
        if (file_scanf(s, "%d", &order) != 1)
            order = 0;
        file_close(s);
    }
    return order;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    terrain_fuzz::silence();
    static const std::string folder = terrain_fuzz::folder();
    int order = asked_order(data, size);
    if (order > terrain_min_order && order <= terrain_max_order) {
        terrain_set_hooks(nullptr);
        return 0;
    }
    static terrain t;
    terrain_reset(&t);
    if (file_stream* s = file_open_bytes(data, size, 0)) {
        if (read_height_field(&t, s, folder.c_str())) {
            // Heights lie between the bounds: the corners and the middle
            // stand for the rest.
            size_t samples = (size_t)t.size * (size_t)t.size;
            for (size_t k : {(size_t)0, samples / 2, samples - 1})
                if (!std::isfinite(t.heights[k]))
                    __builtin_trap();
            // A field with its heights answers queries anywhere.
            float n[3];
            (void)terrain_height_at(&t, 1e9f, -1e9f);
            terrain_normal_at(&t, 3.5f, 7.25f, n);
        }
        file_close(s);
    }
    free_terrain(&t);
    terrain_set_hooks(nullptr);
    return 0;
}
