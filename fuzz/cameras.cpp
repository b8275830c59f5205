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
    read_cameras(track_fuzz::as_file("cameras", data, size).c_str());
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
    if (!write_cameras((terrain_fuzz::folder() + "/cameras_written").c_str()))
        __builtin_trap();
    track_fuzz::end();
    return 0;
}
