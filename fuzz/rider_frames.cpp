// Fuzz target: rider state frames as demos and the race server deliver
// them. The first byte picks the form (26 or 39 bytes), the second the tics
// between stored frames and the rider's physics blend, the third the
// interpolation fraction; the rest is frames. Every frame poses a rider
// whose bodies must stay finite, unit-turned and within reach of the field,
// and packs again without fault.
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/rider_frames.h"
#include "riders/rider_hooks.h"
#include "riders/rider_kinematic.h"
#include "riders/ground_contacts.h"

#include "terrain/terrain.h"
#include "terrain/terrain_files.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

rider* fuzz_rider()
{
    static rider* r = nullptr;
    static terrain ground;
    if (r)
        return r;
    rider_hooks quiet = {[](const char*) {}, nullptr, nullptr};
    rider_set_hooks(&quiet);
    terrain_reset(&ground);
    if (!terrain_allocate(&ground, 6, 2.0f, 0.0f, 20.0f))
        __builtin_trap();
    for (int i = 0; i < ground.size * ground.size; ++i)
        ground.heights[i] = (float)(i % 7);
    terrain_finish_heights(&ground);
    rider_ground = &ground;
    if (!physics_create())
        __builtin_trap();
    rider_set_headless(1);
    r = create_rider("cr125", 0, 0, "1", nullptr, nullptr, nullptr, nullptr);
    rider_slots[0] = r;
    return r;
}

void check(const rider* r)
{
    for (dBodyID b : r->bodies) {
        const dReal* p = dBodyGetPosition(b);
        const dReal* q = dBodyGetQuaternion(b);
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(p[k]) || std::fabs(p[k]) > 1000.0)
                __builtin_trap();
        double l = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        if (!(std::fabs(l - 1.0) < 1e-6))
            __builtin_trap();
    }
    if (!std::isfinite(r->crank_speed) || !std::isfinite(r->throttle) || r->gear < 0 || r->gear > 5)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 4096)
        return 0;
    rider* r = fuzz_rider();
    const int format = data[0] & 1 ? 4 : 5;
    const int n = (int8_t)data[1] >> 2;
    const float blend = (data[1] & 3) / 3.0f;
    const float f = data[2] / 64.0f;
    const uint8_t* frames = data + 3;
    const int count = state_frame_count((long)(size - 3), format);
    const int bytes = state_frame_size(format);
    body_set_blend(r, 0.0f);
    r->crash_timer = 0;
    for (int i = 0; i < count; ++i) {
        if (!rider_apply_frame(r, frames + i * bytes, format))
            __builtin_trap();
        check(r);
        uint8_t packed[state_frame_bytes];
        rider_pack_frame(r, packed);
    }
    if (count >= 2) {
        const uint8_t* A = frames;
        const uint8_t* B = frames + bytes;
        uint8_t T[state_frame_bytes];
        if (format == 5)
            interpolate_state_frame(T, A, B, f);
        else
            std::memcpy(T, A, state_frame_bytes_old);
        body_set_blend(r, blend);
        rider_apply_frames(r, T, A, B, n, format);
        check(r);
        if (format == 5) {
            rider_pull_to_frame(r, T, A, B, n);
            check(r);
        }
        body_set_blend(r, 0.0f);
    }
    return 0;
}
