// The byte-level work of the PPM, PGM, V6 and V7 readers: sample scaling and
// the predictive row decoder, apart from the streams so they stay cheap and
// easy to test.
#include "core/images_local.h"

#include <algorithm>

void decode_predictive_row(const uint8_t* diffs, int diff_bytes, uint8_t* row, const uint8_t* above, int width,
                           int channels)
{
    const int carried = std::min(diff_bytes, channels);
    for (int x = 0; x < width; ++x, diffs += diff_bytes) {
        uint8_t* p = row + x * channels;
        for (int k = 0; k < channels; ++k) {
            int predicted;
            if (!above)
                predicted = x == 0 ? 0 : p[k - channels];
            else if (x == 0)
                predicted = above[k];
            else
                predicted = std::clamp(p[k - channels] + above[x * channels + k] - above[(x - 1) * channels + k], 0,
                                       255);
            p[k] = uint8_t(predicted + (k < carried ? diffs[k] : 0));
        }
    }
}

void scale_pnm_samples(uint8_t* samples, size_t count, int maxval)
{
    if (maxval == 255)
        return;
    // Every byte value maps the same way: one table instead of a division
    // per sample.
    uint8_t table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = uint8_t(v * 255 / maxval);
    for (size_t i = 0; i < count; ++i)
        samples[i] = table[samples[i]];
}

uint8_t scale_pnm_sample(int sample, int maxval)
{
    // In 64 bits: a text sample may be any int.
    return uint8_t(int64_t(sample) * 255 / maxval);
}
