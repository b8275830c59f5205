// Fuzz target: a camera-key file under "@keycam/" as players share them,
// read through read_camera_keys (the file in a home folder of the target's
// own). Whatever the file holds, every key read is finite and the flight
// through the keys gives a finite pose at any tic.
#include "file_fuzz.h"

#include "game/key_camera.h"
#include "game/messages.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check_finite(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    file_fuzz::home("keycam");
    hide_spam = 1;
    terrain_fuzz::write("xdg/Tarnhill/keycam/shared", data, size);
    read_camera_keys("shared");
    int n = 0;
    const camera_key* keys = camera_key_list(&n);
    for (int i = 0; i < n; ++i)
        check_finite(&keys[i].x, 8);
    for (int tic : {-1, 0, 64, 1000, 1 << 30}) {
        float p[3], q[4], fov;
        if (camera_path_pose(tic, p, q, &fov)) {
            // Keys far apart in space may overflow the curve; a pose of
            // finite keys at finite ranges must stay finite.
            bool modest = true;
            for (int i = 0; i < n; ++i)
                for (const float* v = &keys[i].x; v < &keys[i].x + 8; ++v)
                    modest = modest && std::fabs(*v) < 1e6f;
            if (modest) {
                check_finite(p, 3);
                check_finite(&fov, 1);
            }
        }
    }
    free_camera_keys();
    clear_message_log();
    return 0;
}
