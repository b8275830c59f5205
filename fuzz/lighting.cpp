// Fuzz target: the "lighting" reader. Whatever the text, the clip planes stay
// in range, the sun vector is a unit vector and no flare has more than eight
// elements.
#include "terrain/lighting.h"
#include "track_fuzz.h"

#include "core/files.h"
#include "core/limits.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    track_fuzz::begin();
    file_stream* stream = file_open_bytes(data, size, 0);
    read_lighting_stream(stream);
    file_close(stream);
    const track_lighting& l = track_light;
    float length = std::sqrt(l.sun_vector[0] * l.sun_vector[0] + l.sun_vector[1] * l.sun_vector[1] +
                             l.sun_vector[2] * l.sun_vector[2]);
    if (!(l.near_plane >= 0.0009765625f && l.near_plane <= 0.875f && l.far_plane >= l.near_plane &&
          l.far_plane <= 1048576.0f) ||
        !(std::fabs(length - 1.0f) < 1e-3f) || !std::isfinite(track_sky.fog_density))
        __builtin_trap();
    if (track_sky.lens_flares.count > kMaxLensFlares)
        __builtin_trap();
    for (int i = 0; i < track_sky.lens_flares.count; ++i)
        if (track_flare(i)->count < 0 || track_flare(i)->count > flare_element_count)
            __builtin_trap();
    track_fuzz::end();
    return 0;
}
