// Fuzz target: the ".braap" description reader. The input is the file's
// text, read over the built-in two-stroke description. Whatever is read
// keeps the bias and scale counts within their lists and every value
// finite, and the voice plays it without reading outside its table.
#include "file_fuzz.h"

#include "sound/engine_sound.h"

#include "core/files.h"
#include "core/hooks.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    file_fuzz::quiet_core();
    static engine_voice voice;
    engine_voice* v = &voice;
    v->desc = *builtin_engine_sound("250");
    file_stream* in = file_open_bytes(data, size, 0);
    if (in) {
        read_engine_sound_lines(&v->desc, in);
        file_close(in);
    }
    engine_sound_desc& d = v->desc;
    if (d.bias_count < 0 || d.bias_count > kEngineSoundListSize || d.scale_count < 0 ||
        d.scale_count > kEngineSoundListSize)
        __builtin_trap();
    if (!std::isfinite(d.minrpm) || !std::isfinite(d.lowtorque) || !std::isfinite(d.hightorque))
        __builtin_trap();
    for (int b = 0; b < kPipeBands; ++b)
        if (!std::isfinite(d.pipe_gain[b]))
            __builtin_trap();
    if (d.bias_count == 0)
        d.bias_count = 1, d.bias[0] = 0.0f;
    if (d.scale_count == 0)
        d.scale_count = 1, d.scale[0] = 1.0f;
    reset_engine_voice(v);
    // A cycle starts at the first sample, so the readers play at once.
    v->phase = (1 << 24) - 1;
    uint8_t bytes[kMaxEngineSamplesPerUpdate];
    for (float rpm : {0.0f, 7000.0f, 1e6f})
        synthesize_engine_samples(v, rpm, 0.5f, 1.0f, 32, bytes);
    for (int i = 11025; i < 11025 + 3 * 32; ++i)
        if (!std::isfinite(v->ring[i]))
            __builtin_trap();
    free_sound_tables();
    core_reset_hooks();
    return 0;
}
