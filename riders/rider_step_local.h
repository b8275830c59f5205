// What the files of the rider step share: the tic length, pi and the small
// clamps every share uses. Arithmetic is in float, as the rider record is,
// in the written order (-ffp-contract=off keeps it the same everywhere).
#pragma once

namespace ride {

constexpr float pi = 3.14159265358979f;
constexpr float dt = 1.0f / 128.0f;  // one tic, seconds
constexpr float rpm_per_rad_s = 9.549296585513721f;

inline float clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// 0 for NaN, so a bad reading never escapes the range.
inline float clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

inline float min_f(float a, float b)
{
    return a < b ? a : b;
}

inline float max_f(float a, float b)
{
    return a > b ? a : b;
}

// Moves v toward 0 by step, never past it.
inline float toward_zero(float v, float step)
{
    if (v > step)
        return v - step;
    if (v < -step)
        return v + step;
    return 0.0f;
}

}  // namespace ride
