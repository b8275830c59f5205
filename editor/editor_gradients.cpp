// The height profile of the selected gradient, as the gradient brushes
// paint and add it: along the line from its first end (linear) or around
// the first end (radial). Profile points are {along, height} pairs; a
// segment is a straight line or a cubic Hermite curve whose end slopes come
// from gradient_slope_at. Without a selected gradient every height is 0.
#include "editor/editor.h"

#include <cmath>

namespace {

const editor_gradient* selected()
{
    int g = editor.selected_gradient;
    if (g < 0 || g >= editor.gradients.count)
        return nullptr;
    return static_cast<const editor_gradient*>(editor.gradients.data) + g;
}

struct profile_point {
    float along, height;
};

const profile_point* points_of(const editor_gradient* e)
{
    return static_cast<const profile_point*>(e->points.data);
}

int type_of(const editor_gradient* e, int k)
{
    if (k < 0 || k >= e->types.count)
        return 0;
    return static_cast<const uint8_t*>(e->types.data)[k];
}

// Slope of segment k (points k and k + 1); 0 for a segment of no length.
float segment_slope(const editor_gradient* e, int k)
{
    const profile_point* p = points_of(e);
    float d = p[k + 1].along - p[k].along;
    return d != 0.0f ? (p[k + 1].height - p[k].height) / d : 0.0f;
}

float slope_at(const editor_gradient* e, int k)
{
    int count = e->points.count;
    if (count < 2)
        return 0.0f;
    if (k < 1)
        return segment_slope(e, 0);
    if (k >= count - 1)
        return segment_slope(e, count - 2);
    float in = segment_slope(e, k - 1), out = segment_slope(e, k);
    if (type_of(e, k - 1) == 1)
        return type_of(e, k) == 1 ? (in + out) * 0.5f : out;
    return in;
}

float curve_height(const editor_gradient* e, int k, float u)
{
    const profile_point* p = points_of(e);
    if (k >= e->points.count - 1)
        return p[e->points.count - 1].height;
    float D = p[k + 1].along - p[k].along;
    float h0 = p[k].height, h1 = p[k + 1].height;
    float m0 = slope_at(e, k) * D, m1 = slope_at(e, k + 1) * D;
    return h0 + u * (m0 + u * (3.0f * (h1 - h0) - 2.0f * m0 - m1 + u * (m0 + m1 - 2.0f * (h1 - h0))));
}

float profile_height(const editor_gradient* e, float a)
{
    int count = e->points.count;
    if (count < 1)
        return 0.0f;
    const profile_point* p = points_of(e);
    if (!(a >= p[0].along))
        return p[0].height;
    for (int k = 0; k + 1 < count; ++k) {
        if (a >= p[k + 1].along)
            continue;
        float D = p[k + 1].along - p[k].along;
        float u = D > 0.0f ? (a - p[k].along) / D : 0.0f;
        if (type_of(e, k) == 1)
            return curve_height(e, k, u);
        return p[k].height + u * (p[k + 1].height - p[k].height);
    }
    return p[count - 1].height;
}

} // namespace

float gradient_linear_height(float x, float z)
{
    const editor_gradient* e = selected();
    if (!e || e->points.count < 1)
        return 0.0f;
    float dx = e->x1 - e->x0, dz = e->z1 - e->z0;
    float len = std::sqrt(dx * dx + dz * dz);
    float along = len > 0.0f ? ((x - e->x0) * dx + (z - e->z0) * dz) / len : 0.0f;
    return profile_height(e, along);
}

float gradient_radial_height(float x, float z)
{
    const editor_gradient* e = selected();
    if (!e || e->points.count < 1)
        return 0.0f;
    float vx = x - e->x0, vz = z - e->z0;
    float dx = e->x1 - e->x0, dz = e->z1 - e->z0;
    float dot = vx * dx + vz * dz;
    float distance;
    if (dot >= 0.0f) {
        distance = std::sqrt(vx * vx + vz * vz);
    } else {
        float len2 = dx * dx + dz * dz;
        float k = len2 > 0.0f ? dot / len2 : 0.0f;
        float px = vx - k * dx, pz = vz - k * dz;
        distance = std::sqrt(px * px + pz * pz);
    }
    return profile_height(e, distance);
}
