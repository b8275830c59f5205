// Fuzz target: the "cameras" reader: finite cameras within the limit, and a
// gate-camera table that names only cameras added or the next one.
#include "terrain/flaggers_cameras.h"
#include "track_fuzz.h"

#include "core/limits.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    track_fuzz::begin();
    track_fuzz::input_stream in(data, size);
    read_cameras_stream(in.stream);
    int n = track.cameras.count;
    if (n < 0 || n > kMaxTrackCameras)
        __builtin_trap();
    for (int i = 0; i < n; ++i) {
        const track_camera* c = track_camera_at(i);
        if (!track_fuzz::finite3(c->position) || !(c->fov >= 0.0f) || !(c->autofovsize >= 0.0f))
            __builtin_trap();
    }
    for (int g : track.gate_camera_table)
        if (g < -1 || g > n)
            __builtin_trap();
    track_fuzz::output_stream out;
    out.write_or_trap(write_cameras_stream);
    track_fuzz::end();
    return 0;
}
