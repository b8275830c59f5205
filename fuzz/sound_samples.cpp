// Fuzz target: the raw sample reader. The input is the sample file. A read
// that succeeds holds half the input's bytes (rounded down) as samples, each
// within -1 .. 1; an empty or too long input fails.
#include "sound/engine_sound.h"

#include "core/alloc.h"
#include "core/files.h"
#include "core/limits.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    file_stream* in = file_open_bytes(data, size, 0);
    if (!in)
        return 0;
    float* samples = nullptr;
    int count = 0;
    int ok = read_sound_samples(in, &samples, &count);
    file_close(in);
    size_t expected = size / 2;
    if (ok != (expected >= 1 && expected <= size_t(kMaxSoundSamples)))
        __builtin_trap();
    if (ok && size_t(count) != expected)
        __builtin_trap();
    for (int i = 0; i < count; ++i)
        if (!(samples[i] >= -1.0f && samples[i] < 1.0f))
            __builtin_trap();
    checked_free(samples);
    return 0;
}
