// Deterministic value noise for the generated terrain and textures.
#include "datagen.h"

#include <cmath>

namespace datagen {

// The top 24 bits of each draw fit a float exactly and map to -1 up to just below 1. The period
// must be positive.
value_noise::value_noise(uint32_t seed, int period) : period_(period), lattice_((size_t)period * period)
{
    mt19937_state rng;
    mt19937_seed(&rng, seed);
    for (float& v : lattice_)
        v = (float)(mt19937_next(&rng) >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

float value_noise::at(float x, float y) const
{
    float fx = std::floor(x), fy = std::floor(y);
    float tx = x - fx, ty = y - fy;
    // Quintic fade: continuous slope at the lattice lines.
    tx = tx * tx * tx * (tx * (tx * 6.0f - 15.0f) + 10.0f);
    ty = ty * ty * ty * (ty * (ty * 6.0f - 15.0f) + 10.0f);
    // The remainder keeps the sign of v, so negatives are moved up: with period 8, x = -2.25 lies
    // between columns 5 and 6.
    auto wrap = [this](float v) {
        long i = (long)v % period_;
        return (int)(i < 0 ? i + period_ : i);
    };
    int x0 = wrap(fx), y0 = wrap(fy);
    int x1 = (x0 + 1) % period_, y1 = (y0 + 1) % period_;
    auto l = [this](int i, int j) { return lattice_[(size_t)i + (size_t)j * period_]; };
    float a = lerp(l(x0, y0), l(x1, y0), tx);
    float b = lerp(l(x0, y1), l(x1, y1), tx);
    return lerp(a, b, ty);
}

fractal_noise::fractal_noise(uint32_t seed, int period, int octaves)
{
    // Doubling the period along with the sampling scale makes all octaves repeat together: for
    // period 4, octave 2 has period 16 and is read at 4x.
    for (int k = 0; k < octaves; ++k)
        octaves_.emplace_back(seed * 7919u + (uint32_t)k * 104729u + 1u, period << k);
}

float fractal_noise::at(float x, float y) const
{
    float sum = 0.0f, amplitude = 0.5f, scale = 1.0f, total = 0.0f;
    for (const value_noise& o : octaves_) {
        sum += amplitude * o.at(x * scale, y * scale);
        total += amplitude;
        amplitude *= 0.5f;
        scale *= 2.0f;
    }
    // Dividing by the summed weights, 0.875 for three octaves, keeps the result within -1 to 1. At
    // least one octave is needed.
    return sum / total;
}

} // namespace datagen
