// Fuzz target: erosion messages as they come from demos and the race server,
// decoded into the erode queue of a small field (order 6, 8 ft spacing, one
// dirt tile with the stock erosion values), then the oldest of them drained
// into its heights. The wide spacing keeps each dig to a few samples (the
// stock 4 ft radius). Every entry must lie on the field with a weight of
// four bits, and the heights must stay finite.
#include "terrain_fuzz_folder.h"

#include "terrain/erosion.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_hooks.h"
#include "terrain/tileinfo.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

terrain* field()
{
    static terrain_fuzz::field_ptr made;
    if (!made) {
        made = terrain_fuzz::make_field(6, 8.0f, -5.0f, 5.0f);
        for (int j = 0; j < made->size; ++j)
            for (int i = 0; i < made->size; ++i)
                made->heights[i + j * made->size] = 4.0f * std::sin(i * 0.1f) * std::cos(j * 0.07f);
        terrain_finish_heights(made.get());
        read_tileinfo_text(made.get(), "name dirt\nerode_limit 0 1 1\nerode_limit 1.5 0.5 0.25\naddtile\n");
    }
    return made.get();
}

// Finite heights, all of them: no sample may carry the all-ones exponent of
// an infinity or a NaN. The samples with it are counted in a loop without
// branches, which the compiler turns into vector code, because it runs over
// every sample of every input. The check is no code under test: it takes
// no coverage probes and no sanitizer checks.
#if defined(__clang__)
__attribute__((no_sanitize("coverage", "address", "undefined")))
#endif
bool heights_finite(const terrain* t, size_t samples)
{
    constexpr uint32_t exponent = 0x7f800000u;
    const float* heights = t->heights;
    uint32_t non_finite = 0;
    for (size_t n = 0; n < samples; ++n) {
        uint32_t bits;
        memcpy(&bits, &heights[n], sizeof bits);
        non_finite += (bits & exponent) == exponent;
    }
    return non_finite == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    terrain_hooks hooks = {};
    hooks.show_message = terrain_fuzz::quiet;
    terrain_set_hooks(&hooks);
    terrain* t = field();
    size_t samples = (size_t)t->size * (size_t)t->size;
    memcpy(t->heights, t->loaded_heights, samples * sizeof(float));
    erosion_reset();

    int length = size > 1000000 ? 1000000 : (int)size;
    apply_erosion_message(t, data, length);
    const erode_queue& q = erosion_queue;
    if (q.count < 0 || q.count > 64)
        __builtin_trap();
    for (int k = 0; k < q.count; ++k) {
        const erode_entry& e = q.entries[k];
        if (!(e.x >= 0.0f && e.x <= t->extent && e.z >= 0.0f && e.z <= t->extent))
            __builtin_trap();
        if (!(e.fx >= -1.0f && e.fx < 1.0f && e.fz >= -1.0f && e.fz < 1.0f) || e.weight < 0 || e.weight > 15)
            __builtin_trap();
    }
    // The drain digs the oldest entries only. Every entry was checked above,
    // and a dig of any of them is a dig of one of the first few (the
    // fuzzer moves any point to the front), while each costs some
    // microseconds: a whole trail would hold the target to a couple of
    // thousand inputs a second. Eight digs still let one spot be dug deep
    // enough to reach the deepest rut limit.
    constexpr int dug_entries = 8;
    if (q.count > dug_entries)
        erosion_queue.count = dug_entries;
    // The local rider stands in the middle of the field.
    const float rider[3] = {t->extent * 0.5f, 0.0f, t->extent * 0.5f};
    // Each near entry may wait 256 tics, and only four go a frame; frames
    // 16 tics apart reach the same holds and releases in fewer calls.
    for (int tic = 0; q.count > 0 && tic < 40000; tic += 16)
        erosion_update(t, rider, 100.0f, tic);
    if (q.count != 0)
        __builtin_trap();
    if (!heights_finite(t, samples))
        __builtin_trap();
    terrain_set_hooks(nullptr);
    return 0;
}
