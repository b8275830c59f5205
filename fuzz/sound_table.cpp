// Fuzz target: the "SOUNDTABLE" reader. The input is the table file; its
// cells may name the sample "@s.raw" (a short sample in a search folder of
// the target's own) or anything else. Whatever is read keeps its sizes
// within the limits, every cell at least one cycle and its remap entries
// within the cycles, and the table plays without reading outside a cell.
#include "file_fuzz.h"

#include "sound/engine_sound.h"

#include "core/file_index.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/limits.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void make_sample_folder()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    char folder[] = "/tmp/tq_fuzz_sound_XXXXXX";
    if (!mkdtemp(folder))
        return;
    std::string path = std::string(folder) + "/s.raw";
    if (FILE* f = fopen(path.c_str(), "wb")) {
        const int16_t samples[] = {0, 12000, -20000, 32767, -32768, 5, 9, -700, 3000};
        fwrite(samples, sizeof samples, 1, f);
        fclose(f);
    }
    setenv("TQ_HOME", folder, 1);
    file_index_reset();
}

void check(const sound_table& t)
{
    if (t.rows < 1 || t.columns < 1 || t.rows > kMaxSoundTableSide || t.columns > kMaxSoundTableSide ||
        t.rows * t.columns > kMaxSoundTableCells)
        __builtin_trap();
    for (int i = 0; i < t.rows * t.columns; ++i) {
        const sound_cell& c = t.cells[i];
        if (c.cycles < 1 || c.sample_count < 1 || !c.samples || c.remap_count < 0 ||
            c.remap_count > kMaxSoundRemapEntries)
            __builtin_trap();
        for (int k = 0; k < c.remap_count; ++k)
            if (c.remap[k] < 0 || c.remap[k] >= c.cycles)
                __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    make_sample_folder();
    file_fuzz::quiet_core();
    file_stream* in = file_open_bytes(data, size, 0);
    if (in) {
        sound_table* t = read_sound_table(in, "@fuzz.soundtable");
        file_close(in);
        if (t) {
            check(*t);
            // Play it a little at a few engine speeds and loads.
            auto v = std::make_unique<engine_voice>();
            load_engine_sound_for(v.get(), "125", nullptr);
            v->desc.table = t;
            reset_engine_voice(v.get());
            v->phase = (1 << 24) - 1; // a cycle starts at the first sample
            uint8_t bytes[kMaxEngineSamplesPerUpdate];
            for (float rpm : {500.0f, 9000.0f, 4e5f})
                synthesize_engine_samples(v.get(), rpm, 1.0f, rpm / 3000.0f - 2.0f, 1500, bytes);
            free_sound_table(t);
        }
    }
    free_sound_tables();
    core_reset_hooks();
    return 0;
}
