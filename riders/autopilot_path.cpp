// Where a computer rider is along its path.
#include "riders/autopilot_path.h"
#include "riders/rider.h"

#include "terrain/track.h"

namespace {

// How far a point lies behind the rider: its offset from the frame along
// the frame's body z axis (the bike faces -z).
float behind(const line_point& p, const dReal* pos, const dReal* rot)
{
    float dx = p.x - (float)pos[0], dy = p.y - (float)pos[1], dz = p.z - (float)pos[2];
    return dx * (float)rot[2] + dy * (float)rot[6] + dz * (float)rot[10];
}

} // namespace

float autopilot_path_progress(const rider* r)
{
    const int p = r->path_index, n = r->autopilot_path.count;
    if (p - 1 < 0)
        return (float)p;
    const dBodyID frame = r->bodies[body_frame];
    if (!frame || n == 0)
        return 0.0f;
    const dReal* pos = dBodyGetPosition(frame);
    const dReal* rot = dBodyGetRotation(frame);
    const auto* points = static_cast<const line_point*>(r->autopilot_path.data);
    for (int k = (p - 1 < n - 1 ? p - 1 : n - 1); k >= 0; --k) {
        float h = behind(points[k], pos, rot);
        if (h <= 0.0f)
            continue;
        float progress = (float)(k + 1);
        if (k + 1 < n) {
            float a = -behind(points[k + 1], pos, rot);
            if (a > 0.0f) {
                float f = h / (a + h);
                progress += f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
            }
        }
        return progress;
    }
    return 0.0f;
}
