// Engine sound synthesis, sample by sample. Every engine cycle (phase
// wrapping at 2^24) picks up to four recorded cycles from the table by
// engine speed and load, each stretched to the current cycle's length; every
// sample adds sixteen delayed taps of the voice's own output (the exhaust
// pipe's echoes) to the blend of the four readers.
//
// The per-sample work runs in spans: a span ends at the sample that starts a
// cycle, and is cut further so that no pipe tap reads a sample written in
// the same span. Within a span each tap and each reader is one plain loop;
// the sums per sample are made in the same order as one sample at a time
// would make them (taps by band, then readers), so the output is the same.
#include "sound/engine_sound.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kRingMask = kEngineRingSize - 1;
constexpr int kPhaseOne = 1 << 24;
// The highest cycle rate: below half the synthesis rate, so a cycle lasts at
// least two samples and the phase always wraps back below 2^24.
constexpr float kMaxCycleRate = 22050.0f;
constexpr float kMinCycleRate = 5.0f;

float clamp01(float x)
{
    // NaN gives 0.
    return x > 1.0f ? 1.0f : (x > 0.0f ? x : 0.0f);
}

float cycle_rate(float f)
{
    // NaN gives the lowest rate.
    return f > kMaxCycleRate ? kMaxCycleRate : (f >= kMinCycleRate ? f : kMinCycleRate);
}

// The first row (or column) whose value is above x; lower and upper around it.
void choose_pair(const sound_table* t, bool rows, float x, int* lower, int* upper)
{
    int count = rows ? t->rows : t->columns;
    int i = 0;
    for (; i < count; ++i) {
        float value = rows ? t->cells[i * t->columns].row_value : t->cells[i].column_value;
        if (value > x)
            break;
    }
    if (i == 0) {
        *lower = *upper = 0;
    } else if (i == count) {
        *lower = *upper = count - 1;
    } else {
        *lower = i - 1;
        *upper = i;
    }
}

// The weight of the upper of two rows or columns: 1 when they are one (or
// equal in value), else where x lies between them.
float upper_weight(float x, float lower, float upper)
{
    float span = upper - lower;
    return span > 0.0f ? clamp01((x - lower) / span) : 1.0f;
}

void point_reader(engine_cycle_reader* r, const sound_cell* cell, uint32_t next_cycle, float weight, float frequency)
{
    uint32_t i = cell->remap_count > 0 ? uint32_t(cell->remap[next_cycle % uint32_t(cell->remap_count)]) : next_cycle;
    float per_cycle = float(cell->sample_count) / float(cell->cycles);
    r->samples = cell->samples;
    r->weight = weight;
    r->position = uint32_t(float(i % uint32_t(cell->cycles)) * per_cycle) * 1024u;
    r->step = int(per_cycle * (frequency / float(kEngineSoundRate)) * 1024.0f);
    r->last = uint32_t(cell->sample_count - 1);
}

// Starts a cycle at sample k of the n made by this update; returns the new
// phase increment.
int start_cycle(engine_voice* v, int k, int n, float rpm, float throttle, float load)
{
    const engine_sound_desc& d = v->desc;
    uint32_t c = uint32_t(v->cycle_counter);
    float q = (float(k) / float(n) * (rpm - v->previous_rpm) + v->previous_rpm + d.bias[c % uint32_t(d.bias_count)]) *
              d.scale[c % uint32_t(d.scale_count)];
    if (!(q >= d.minrpm))
        q = d.minrpm;
    const sound_table* t = d.table;
    int row_lo, row_hi, col_lo, col_hi;
    choose_pair(t, true, q, &row_lo, &row_hi);
    choose_pair(t, false, load, &col_lo, &col_hi);
    v->phase -= kPhaseOne;
    v->cycle_counter = int(c + 1u);
    v->throttle_gain = d.closed_gain + (d.open_gain - d.closed_gain) * throttle;
    v->frequency = cycle_rate(d.firings_per_rev * q / 60.0f);
    int inc = int(float(kPhaseOne) * (v->frequency / float(kEngineSoundRate)) + 0.5f);
    const sound_cell* cells = t->cells;
    int columns = t->columns;
    float h = upper_weight(q, cells[row_lo * columns].row_value, cells[row_hi * columns].row_value);
    float w = upper_weight(load, cells[col_lo].column_value, cells[col_hi].column_value);
    point_reader(&v->readers[0], &cells[row_lo * columns + col_lo], c + 1u, (1.0f - h) * (1.0f - w), v->frequency);
    point_reader(&v->readers[1], &cells[row_hi * columns + col_lo], c + 1u, h * (1.0f - w), v->frequency);
    point_reader(&v->readers[2], &cells[row_lo * columns + col_hi], c + 1u, (1.0f - h) * w, v->frequency);
    point_reader(&v->readers[3], &cells[row_hi * columns + col_hi], c + 1u, h * w, v->frequency);
    return inc;
}

// sums[i] += g_b x source_b[i] for the bands in order, four to a pass.
void add_bands(float* __restrict sums, int count, const float* gains, const float* const* sources, int bands)
{
    int b = 0;
    for (; b + 4 <= bands; b += 4) {
        // The sums are a buffer of their own, never the ring.
        const float* __restrict s0 = sources[b];
        const float* __restrict s1 = sources[b + 1];
        const float* __restrict s2 = sources[b + 2];
        const float* __restrict s3 = sources[b + 3];
        float g0 = gains[b], g1 = gains[b + 1], g2 = gains[b + 2], g3 = gains[b + 3];
        for (int i = 0; i < count; ++i)
            sums[i] = (((sums[i] + g0 * s0[i]) + g1 * s1[i]) + g2 * s2[i]) + g3 * s3[i];
    }
    for (; b < bands; ++b) {
        const float* __restrict src = sources[b];
        float g = gains[b];
        for (int i = 0; i < count; ++i)
            sums[i] += g * src[i];
    }
}

// The samples w .. w+count-1 (count no more than the shortest positive pipe
// delay, and not past the ring's end) into sums[0 .. count-1].
void make_span(engine_voice* v, int w, int count, float* sums)
{
    for (int i = 0; i < count; ++i)
        sums[i] = 0.0f;
    const engine_sound_desc& d = v->desc;
    // The sounding bands; four at a time in one pass where none of the four
    // wraps round the ring's end within the span (the sums keep band order).
    float gains[kPipeBands];
    const float* sources[kPipeBands];
    int bands = 0;
    for (int b = 0; b < kPipeBands; ++b) {
        if (d.pipe_gain[b] == 0.0f)
            continue;
        int from = (w - d.pipe_delay[b]) & kRingMask;
        gains[bands] = d.pipe_gain[b];
        sources[bands] = v->ring + from;
        if (kEngineRingSize - from < count) {
            // This band wraps: add the bands gathered so far, then it alone.
            add_bands(sums, count, gains, sources, bands);
            int first = kEngineRingSize - from;
            const float* src = v->ring + from;
            float g = d.pipe_gain[b];
            for (int i = 0; i < first; ++i)
                sums[i] += g * src[i];
            for (int i = first; i < count; ++i)
                sums[i] += g * v->ring[i - first];
            bands = 0;
            continue;
        }
        ++bands;
    }
    add_bands(sums, count, gains, sources, bands);
    // The playing readers, two to a pass (the sums keep reader order).
    engine_cycle_reader* playing[4];
    int readers = 0;
    for (engine_cycle_reader& r : v->readers) {
        if (r.weight == 0.0f)
            r.position += uint32_t(r.step) * uint32_t(count);
        else
            playing[readers++] = &r;
    }
    int p = 0;
    for (; p + 2 <= readers; p += 2) {
        engine_cycle_reader& a = *playing[p];
        engine_cycle_reader& b = *playing[p + 1];
        const float* sa = a.samples;
        const float* sb = b.samples;
        uint32_t pa = a.position, qa = uint32_t(a.step), la = a.last;
        uint32_t pb = b.position, qb = uint32_t(b.step), lb = b.last;
        float ga = a.weight, gb = b.weight;
        for (int i = 0; i < count; ++i) {
            uint32_t ia = pa >> 10, ib = pb >> 10;
            sums[i] = (sums[i] + ga * sa[ia < la ? ia : la]) + gb * sb[ib < lb ? ib : lb];
            pa += qa;
            pb += qb;
        }
        a.position = pa;
        b.position = pb;
    }
    if (p < readers) {
        engine_cycle_reader& r = *playing[p];
        const float* samples = r.samples;
        uint32_t position = r.position, step = uint32_t(r.step), last = r.last;
        float g = r.weight;
        for (int i = 0; i < count; ++i) {
            uint32_t at = position >> 10;
            sums[i] += g * samples[at < last ? at : last];
            position += step;
        }
        r.position = position;
    }
    float* out = v->ring + w;
    for (int i = 0; i < count; ++i) {
        float s = sums[i];
        // NaN gives -16; nothing from a table or a tap is NaN, but the clamp
        // holds the ring finite whatever the gains.
        out[i] = s > 16.0f ? 16.0f : (s >= -16.0f ? s : -16.0f);
    }
}

// The shortest pipe delay that reads samples of the current span.
int span_limit(const engine_sound_desc& d)
{
    int limit = kMaxEngineSamplesPerUpdate;
    for (int b = 0; b < kPipeBands; ++b) {
        int delay = d.pipe_delay[b] & kRingMask;
        if (d.pipe_gain[b] != 0.0f && delay > 0 && delay < limit)
            limit = delay;
    }
    return limit;
}

} // namespace

uint8_t engine_sample_byte(float s)
{
    // (s + 1) x 127 is exact in double, and so is adding the half; the
    // clamp before the truncation rounds halves up and maps NaN to 0.
    double x = (double(s) + 1.0) * 127.0 + 0.5;
    x = x > 0.0 ? x : 0.0;
    x = x < 255.5 ? x : 255.5;
    return uint8_t(int(x));
}

void reset_engine_voice(engine_voice* v)
{
    memset(v->ring, 0, sizeof v->ring);
    v->throttle_gain = v->desc.closed_gain;
    v->frequency = 10.0f;
    v->loudness = 1.0f;
    v->previous_rpm = 1000.0f;
    v->write_position = 11025;
    v->phase = 0;
    v->cycle_counter = 0;
    const sound_cell& first = v->desc.table->cells[0];
    for (engine_cycle_reader& r : v->readers)
        r = {first.samples, 0.0f, 0u, 0, uint32_t(first.sample_count - 1)};
}

void synthesize_engine_samples(engine_voice* v, float rpm, float throttle, float torque, int n, uint8_t* out)
{
    const engine_sound_desc& d = v->desc;
    float load = clamp01((torque - d.lowtorque) / (d.hightorque - d.lowtorque));
    v->frequency = cycle_rate(v->frequency);
    int inc = int(std::lround(double(v->frequency) * double(kPhaseOne) / double(kEngineSoundRate)));
    int limit = span_limit(d);
    float sums[kMaxEngineSamplesPerUpdate];
    int w = v->write_position & kRingMask;
    int start = w;
    for (int k = 0; k < n;) {
        // Samples up to and including the one whose phase step wraps.
        int to_wrap = (kPhaseOne - 1 - v->phase) / inc + 1;
        int count = n - k;
        bool wraps = to_wrap <= count;
        if (wraps)
            count = to_wrap;
        int done = 0;
        while (done < count) {
            int span = count - done;
            if (span > limit)
                span = limit;
            if (span > kEngineRingSize - w)
                span = kEngineRingSize - w;
            make_span(v, w, span, sums);
            w = (w + span) & kRingMask;
            done += span;
        }
        v->phase += inc * count;
        k += count;
        if (wraps)
            inc = start_cycle(v, k - 1, n, rpm, throttle, load);
    }
    v->write_position = w;
    v->previous_rpm = rpm;
    // In at most two runs that do not wrap, so the conversion is one loop.
    int first = kEngineRingSize - start < n ? kEngineRingSize - start : n;
    const float* ring = v->ring;
    for (int i = 0; i < first; ++i)
        out[i] = engine_sample_byte(ring[start + i]);
    for (int i = first; i < n; ++i)
        out[i] = engine_sample_byte(ring[i - first]);
}
