// Packing and unpacking erosion messages. The sender rebuilds every position
// exactly as a receiver will (same single-precision decoding) and codes each
// step from that rebuilt position, so the error of a point never exceeds half
// a step quantum whatever the length of the trail.
#include "terrain/erosion_codec.h"

#include "core/byte_order.h"

#include <cmath>

namespace {

constexpr double coordinate_scale = 16777215.0; // 24 bits

// Held to lo..hi; not a number reads lo.
double hold(double v, double lo, double hi)
{
    if (!(v > lo))
        return lo;
    return v < hi ? v : hi;
}

// A step bound in 16 bits: -1024..1024 ft in steps of 2048 / 65535.
int bound_code(float v)
{
    double d = hold(v, -1024.0, 1024.0);
    return (int)std::floor((d + 1024.0) * 65535.0 / 2048.0 + 0.5);
}

float bound_value(int code)
{
    return (float)code * 2048.0f / 65535.0f - 1024.0f;
}

// The bounds carry a sixteenth of a foot of margin, so that the rounding of
// the bounds themselves never cuts a step. Bounds below the coded range
// travel as its lowest code.
int lower_code(float v)
{
    return v < -1023.9375f ? 0 : bound_code(v - 0.0625f);
}

int upper_code(float v)
{
    return v < -1024.0625f ? 0 : bound_code(v + 0.0625f);
}

int coordinate_code(float v, float extent)
{
    double d = hold(v, 0.0, extent);
    return (int)std::floor(d / extent * coordinate_scale + 0.5);
}

float coordinate_value(int code, float extent)
{
    return (float)code / 16777215.0f * extent;
}

// A push component -1..1 in six bits: -1 travels as 0, 0 as 32, +1 as 63.
int direction_code(float f)
{
    double d = hold(((double)f + 1.0) / 2.0, 0.0, 1.0);
    int code = (int)(d * 64.0);
    return code < 63 ? code : 63;
}

float direction_value(uint8_t byte)
{
    return (float)(byte >> 2) / 32.0f - 1.0f;
}

int step_code(float step, float lo, float hi)
{
    double range = (double)hi - (double)lo;
    if (!(step >= lo) || !(range > 0.0))
        return 0;
    double d = step < hi ? step : hi;
    return (int)std::floor((d - lo) * 255.0 / range + 0.5);
}

float step_value(uint8_t code, float lo, float hi)
{
    return lo + (float)code / 255.0f * (hi - lo);
}

int count_bits(int count)
{
    return count < 0 ? 0 : (count < erosion_max_count ? count : erosion_max_count);
}

void put_directions(uint8_t* p, const rut_point& point)
{
    int c = count_bits(point.count);
    p[0] = (uint8_t)((c & 3) | (direction_code(point.fx) << 2));
    p[1] = (uint8_t)(((c >> 2) & 3) | (direction_code(point.fz) << 2));
}

void get_directions(const uint8_t* p, rut_point* point)
{
    point->fx = direction_value(p[0]);
    point->fz = direction_value(p[1]);
    point->count = (p[0] & 3) | ((p[1] & 3) << 2);
}

bool extent_ok(float extent)
{
    return std::isfinite(extent) && extent > 0.0f;
}

float held_to_field(float v, float extent)
{
    return (float)hold(v, 0.0, extent);
}

} // namespace

int erosion_message_pack(const rut_point* points, int n, const rut_bounds* bounds, float extent, uint8_t* out)
{
    if (!points || !bounds || !out || n < 1 || n > erosion_message_max_points || !extent_ok(extent))
        return 0;
    int codes[4] = {lower_code(bounds->min_dx), lower_code(bounds->min_dz), upper_code(bounds->max_dx),
                    upper_code(bounds->max_dz)};
    out[0] = (uint8_t)erosion_message_format;
    for (int b = 0; b < 4; ++b)
        put_le16(out + 1 + 2 * b, codes[b]);
    float min_x = bound_value(codes[0]), min_z = bound_value(codes[1]);
    float max_x = bound_value(codes[2]), max_z = bound_value(codes[3]);

    int qx = coordinate_code(points[0].x, extent), qz = coordinate_code(points[0].z, extent);
    put_le24(out + 9, qx);
    put_le24(out + 12, qz);
    put_directions(out + 15, points[0]);

    // Where the receiver will put the previous point.
    float x = coordinate_value(qx, extent), z = coordinate_value(qz, extent);
    uint8_t* p = out + 17;
    for (int k = 1; k < n; ++k, p += 4) {
        uint8_t sx = (uint8_t)step_code(points[k].x - x, min_x, max_x);
        uint8_t sz = (uint8_t)step_code(points[k].z - z, min_z, max_z);
        p[0] = sx;
        p[1] = sz;
        put_directions(p + 2, points[k]);
        x += step_value(sx, min_x, max_x);
        z += step_value(sz, min_z, max_z);
    }
    return erosion_message_length(n);
}

int erosion_message_decode(const uint8_t* data, int length, float extent, rut_point* out, int max)
{
    if (!data || !out || length < erosion_message_length(1) || data[0] != erosion_message_format ||
        !extent_ok(extent))
        return 0;
    if (max > erosion_message_max_points)
        max = erosion_message_max_points;
    int n = 1 + (length - erosion_message_length(1)) / 4;
    if (n > max)
        n = max;
    if (n < 1)
        return 0;
    float min_x = bound_value(get_le16(data + 1)), min_z = bound_value(get_le16(data + 3));
    float max_x = bound_value(get_le16(data + 5)), max_z = bound_value(get_le16(data + 7));

    float x = coordinate_value(get_le24(data + 9), extent);
    float z = coordinate_value(get_le24(data + 12), extent);
    get_directions(data + 15, &out[0]);
    out[0].x = held_to_field(x, extent);
    out[0].z = held_to_field(z, extent);
    // Point k lies at 17 + 4 (k - 1) .. 20 + 4 (k - 1) < length, by n above.
    const uint8_t* p = data + 17;
    for (int k = 1; k < n; ++k, p += 4) {
        x += step_value(p[0], min_x, max_x);
        z += step_value(p[1], min_z, max_z);
        get_directions(p + 2, &out[k]);
        out[k].x = held_to_field(x, extent);
        out[k].z = held_to_field(z, extent);
    }
    return n;
}
