// Private helper of the rut sampler and the erosion drain.
#pragma once

namespace erosion_detail {

// (v - lo) / (hi - lo) held to 0..1: the ramps of the tiles' erosion
// values. A range of no width is a step at hi, and anything that is not a
// number reads 0, so no tile value can make a ramp divide by zero or hand a
// NaN on.
inline float ramp01(float v, float lo, float hi)
{
    float d = hi - lo;
    if (!(d != 0.0f))
        return v >= hi ? 1.0f : 0.0f;
    float r = (v - lo) / d;
    if (!(r > 0.0f))
        return 0.0f;
    return r < 1.0f ? r : 1.0f;
}

} // namespace erosion_detail
