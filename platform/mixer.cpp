// The software mixer: voice creation and control, the level buckets, the
// volume tables, stepping one voice side through a block, and mixing a block.
#include "platform/mixer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLevels = 32;
constexpr uint32_t kOne = 0x80000000u;  // one sample in fraction units

// Heads of the lists of playing sides, by level. Left (or mono) sides and
// right sides have separate arrays; new sides go to the head.
mixer_side* g_left_buckets[kLevels];
mixer_side* g_right_buckets[kLevels];

// g_tables[L][s]: sample byte s scaled to level L (1..31); level 0 unused.
int8_t g_tables[kLevels][256];
bool g_tables_built = false;

void build_tables()
{
    for (int level = 0; level < kLevels; ++level) {
        for (int s = 0; s < 256; ++s) {
            int d = s - 128;
            int magnitude = d < 0 ? -d : d;
            int value = magnitude == 0 ? 0 : (magnitude - 1) * level / 32;
            g_tables[level][s] = int8_t(d < 0 ? -value : value);
        }
    }
    memset(g_left_buckets, 0, sizeof g_left_buckets);
    memset(g_right_buckets, 0, sizeof g_right_buckets);
    g_tables_built = true;
}

void link_side(mixer_side* side, mixer_side** buckets)
{
    mixer_side*& head = buckets[side->level];
    side->previous = nullptr;
    side->next = head;
    if (head)
        head->previous = side;
    head = side;
}

void unlink_side(mixer_side* side, mixer_side** buckets)
{
    if (side->previous)
        side->previous->next = side->next;
    else
        buckets[side->level] = side->next;
    if (side->next)
        side->next->previous = side->previous;
    side->next = side->previous = nullptr;
}

void link_voice(mixer_voice* voice)
{
    link_side(&voice->left, g_left_buckets);
    if (voice->flags & mixer_stereo)
        link_side(&voice->right, g_right_buckets);
}

void unlink_voice(mixer_voice* voice)
{
    unlink_side(&voice->left, g_left_buckets);
    if (voice->flags & mixer_stereo)
        unlink_side(&voice->right, g_right_buckets);
}

// Levels 0..31: at full volume a centred stereo voice has 15 a side, a voice
// panned fully to one side 31 there, a mono voice (pan -0x8000) 31.
void compute_levels(mixer_voice* voice)
{
    uint32_t volume = uint32_t(voice->volume);
    voice->left.level = int32_t((uint32_t(0x7FFF - voice->pan) * volume) >> 26);
    voice->right.level = int32_t((volume * uint32_t(voice->pan + 0x8000)) >> 26);
}

void apply_volume(mixer_voice* voice, int32_t volume)
{
    bool playing = voice->flags & mixer_playing;
    if (playing)
        unlink_voice(voice);
    voice->volume = std::clamp(volume, 0, 0x7FFF);
    compute_levels(voice);
    if (playing)
        link_voice(voice);
}

sample_block* new_block(int32_t length)
{
    auto* block = static_cast<sample_block*>(malloc(sizeof(sample_block) + size_t(length)));
    if (block) {
        block->references = 1;
        block->length = length;
    }
    return block;
}

// Most quotients here fit 32 bits, and a 32-bit division is several times
// cheaper than a 64-bit one; unheard voices pay only for this.
inline uint64_t divide(uint64_t a, uint64_t b)
{
    if ((a | b) <= UINT32_MAX)
        return uint32_t(a) / uint32_t(b);
    return a / b;
}

// The per-frame step of rate / base as q whole samples and f fraction units.
inline void step_size(uint64_t rate, uint64_t base, uint32_t& q, uint32_t& f)
{
    q = uint32_t(divide(rate, base));
    f = uint32_t(((rate - q * base) * (kOne / base)) % kOne);
}

// One fixed-point step: p moves q whole samples plus the fraction f.
inline void advance(uint32_t& p, uint32_t& phi, uint32_t q, uint32_t f)
{
    phi += f;
    p += q;
    if (phi >= kOne) {
        phi -= kOne;
        p += 1;
    }
}

// The inner loops. The accumulator is never one of the byte arrays; saying so
// lets the compiler keep the byte loads and the sums apart.
void add_run(int32_t* __restrict acc, const int8_t* __restrict t, const uint8_t* __restrict src, uint32_t run)
{
    for (uint32_t k = 0; k < run; ++k)
        acc[k] += t[src[k]];
}

void add_run_resampled(int32_t* __restrict acc, const int8_t* __restrict t, const uint8_t* __restrict d, uint32_t run,
                       uint32_t& p, uint32_t& phi, uint32_t q, uint32_t f)
{
    uint32_t pos = p, frac = phi;
    for (uint32_t k = 0; k < run; ++k) {
        acc[k] += t[d[pos]];
        advance(pos, frac, q, f);
    }
    p = pos;
    phi = frac;
}

// Steps one side through the block's `frames` frames into `accumulator`
// (null: the output has no such channel, so the side only advances).
// `heard` tells whether the side got one of the block's heard places.
void mixer_voice_step(mixer_side* side, int32_t* accumulator, int32_t frames, bool heard)
{
    mixer_voice* voice = side->voice;
    if (!accumulator) {
        side->heard_level = 0;
        heard = false;
    }
    const uint32_t n = uint32_t(voice->samples->length);
    const uint8_t* d = voice->samples->bytes();
    uint32_t p = side->read_position;
    uint32_t phi = side->fraction;
    const bool restart = voice->flags & mixer_restart;
    const bool loop = voice->flags & mixer_loop;

    // An empty sample has nothing to play and ends at once; a voice without a
    // positive rate (or made for an output without one) stands silent in its
    // place until the rate is set. Both would divide by zero below.
    if (n == 0 || voice->rate <= 0 || voice->base_rate <= 0) {
        side->heard_level = 0;
        if (n == 0)
            voice->flags |= mixer_finished;
        if (n == 0 || restart || p >= n)
            p = phi = 0;
        side->read_position = p;
        side->fraction = phi;
        return;
    }
    if (p >= n)
        p = phi = 0;

    // Products of positions and rates run past 32 bits for long sounds, so
    // they are done in 64 bits.
    const uint64_t base = uint64_t(voice->base_rate);
    const uint64_t rate = uint64_t(voice->rate);
    uint32_t q, f;
    const int32_t level = (heard && !(voice->flags & mixer_finished)) ? side->level : 0;
    const int32_t old_level = side->heard_level;
    int32_t i = 0;

    // Old-level tail: the sound goes on at the level it was heard at until
    // its waveform crosses zero (the top bit of the sample byte flips), so a
    // change of level, a stop or a restart does not click.
    if (old_level != 0 && (old_level != level || restart)) {
        const int8_t* t = g_tables[old_level];
        step_size(rate, base, q, f);
        uint64_t limit = std::min<uint64_t>(uint64_t(frames), divide(uint64_t(n - 1 - p) * base, rate));
        const uint8_t top = d[p] & 0x80;
        while (uint64_t(i) < limit) {
            accumulator[i++] += t[d[p]];
            advance(p, phi, q, f);
            if (p >= n || (d[p] & 0x80) != top)
                break;
        }
        if (p >= n) {
            p = phi = 0;
            if (!loop)
                voice->flags |= mixer_finished;
        }
    }
    side->heard_level = level;
    if (restart)
        p = phi = 0;

    if ((voice->flags & mixer_finished) || i >= frames) {
        side->read_position = p;
        side->fraction = phi;
        return;
    }
    const uint32_t remaining = uint32_t(frames - i);

    // Unheard: the place in the sample moves on arithmetically.
    if (level == 0) {
        uint64_t offset = uint64_t(p) + divide(rate * remaining, base);
        if (offset < n)
            p = uint32_t(offset);
        else if (loop)
            p = uint32_t(offset % n);
        else {
            p = 0;
            voice->flags |= mixer_finished;
        }
        side->read_position = p;
        side->fraction = 0;
        return;
    }

    // Heard: runs up to the sample's last byte or the block's end.
    const int8_t* t = g_tables[level];
    step_size(rate, base, q, f);
    const uint64_t reach = divide(uint64_t(remaining) * rate, base);
    while (i < frames) {
        uint32_t run = uint32_t(frames - i);
        bool runs_out = false;
        if (n - 1 - p <= reach) {
            uint64_t to_end = divide(uint64_t(n - 1 - p) * base, rate);
            // A loop shorter than one step would give no frames from its start
            // and never fill the block; it gets one frame per pass instead.
            if (to_end == 0 && p == 0 && loop)
                to_end = 1;
            if (to_end < run) {
                run = uint32_t(to_end);
                runs_out = true;
            }
        }
        if (q == 1 && f == 0) {
            add_run(accumulator + i, t, d + p, run);
            p += run;
        } else {
            add_run_resampled(accumulator + i, t, d, run, p, phi, q, f);
        }
        i += int32_t(run);
        if (runs_out) {
            if (loop) {
                p = 0;
            } else {
                voice->flags |= mixer_finished;
                p = phi = 0;
                break;
            }
        }
    }
    if (p >= n)
        p = 0;
    side->read_position = p;
    side->fraction = phi;
}

} // namespace

const int8_t* mixer_volume_table(int level)
{
    return level >= 1 && level < kLevels ? g_tables[level] : nullptr;
}

mixer_voice* mixer_create_sound(mixer_output* output, int32_t length, const uint8_t* samples, int32_t rate)
{
    if (length < 0)
        return nullptr;
    // 64-bit: a long sound times the mixer rate passes 32 bits.
    int64_t n = rate ? int64_t(length) * output->mixer_rate / rate : length;
    if (n < 0 || n > INT32_MAX - int64_t(sizeof(sample_block)))
        return nullptr;
    if (!g_tables_built)
        build_tables();

    sample_block* block = new_block(int32_t(n));
    auto* voice = static_cast<mixer_voice*>(calloc(1, sizeof(mixer_voice)));
    if (!block || !voice) {
        free(block);
        free(voice);
        return nullptr;
    }
    // Point sampling: output byte j takes input byte floor(j * length / n).
    uint8_t* dst = block->bytes();
    if (!samples) {
        memset(dst, 128, size_t(n));
    } else if (n > 0) {
        const uint32_t whole = uint32_t(length) / uint32_t(n);
        const uint32_t part = uint32_t(length) % uint32_t(n);
        uint32_t src = 0, carry = 0;
        for (uint32_t j = 0; j < uint32_t(n); ++j) {
            dst[j] = samples[src];
            src += whole;
            carry += part;
            if (carry >= uint32_t(n)) {
                carry -= uint32_t(n);
                ++src;
            }
        }
    }
    voice->left.voice = voice;
    voice->right.voice = voice;
    voice->samples = block;
    voice->base_rate = voice->rate = output->mixer_rate;
    voice->flags = output->stereo ? mixer_stereo : 0;
    voice->volume = 0x7FFF;
    voice->pan = output->stereo ? 0 : -0x8000;
    compute_levels(voice);
    return voice;
}

mixer_voice* mixer_clone_sound(mixer_voice* source)
{
    auto* voice = static_cast<mixer_voice*>(malloc(sizeof(mixer_voice)));
    if (!voice)
        return nullptr;
    *voice = *source;
    for (mixer_side* side : {&voice->left, &voice->right}) {
        side->voice = voice;
        side->next = side->previous = nullptr;
        side->heard_level = 0;
    }
    voice->flags = source->flags & (mixer_loop | mixer_stereo);
    voice->samples->references += 1;
    return voice;
}

void mixer_free_sound(mixer_voice* voice)
{
    if (!voice)
        return;
    if (voice->flags & mixer_playing)
        unlink_voice(voice);
    if (--voice->samples->references == 0)
        free(voice->samples);
    free(voice);
}

int mixer_play(mixer_voice* voice)
{
    voice->flags = uint8_t((voice->flags | mixer_restart) & ~mixer_finished);
    if (!(voice->flags & mixer_playing)) {
        voice->flags |= mixer_playing;
        link_voice(voice);
    }
    return 1;
}

int mixer_stop(mixer_voice* voice)
{
    voice->flags |= mixer_finished;
    return 1;
}

int mixer_set_rate(mixer_voice* voice, int32_t rate)
{
    voice->rate = rate;
    return 1;
}

int mixer_set_volume(mixer_voice* voice, int32_t volume)
{
    apply_volume(voice, volume);
    return 1;
}

int mixer_set_pan(mixer_voice* voice, int32_t pan)
{
    pan = std::min(pan, 0x7FFF);
    if (voice->flags & mixer_stereo)
        voice->pan = std::max(pan, -0x8000);
    // The sides are still linked under their old levels; this relinks them.
    apply_volume(voice, voice->volume);
    return 1;
}

int mixer_set_loop(mixer_voice* voice, int32_t flag)
{
    voice->flags = uint8_t((voice->flags & ~mixer_loop) | (flag & 1));
    return 1;
}

int32_t mixer_get_position(mixer_voice* voice)
{
    if ((voice->flags & mixer_playing) && !(voice->flags & mixer_restart))
        return int32_t(voice->left.read_position);
    return 0;
}

int mixer_stream_write(mixer_voice* voice, int32_t length, const uint8_t* bytes, int32_t offset)
{
    const int64_t n = voice->samples->length;
    if (n == 0 || length <= 0)
        return 1;
    ring_write(voice->samples->bytes(), n, bytes, length, offset);
    return 1;
}

ring_span ring_write(uint8_t* ring, int64_t n, const uint8_t* bytes, int64_t length, int64_t offset)
{
    int64_t k = length;
    int64_t o = offset;
    if (k > n) {
        bytes += k - n;
        o += k - n;
        k = n;
    }
    // A true modulo: a negative offset counts back from the end of the ring
    // instead of writing before it.
    o %= n;
    if (o < 0)
        o += n;
    int64_t first = std::min(k, n - o);
    memcpy(ring + o, bytes, size_t(first));
    memcpy(ring, bytes + first, size_t(k - first));
    return {bytes, o, k};
}

void mixer_mix_block(mixer_output* output)
{
    const int32_t frames = std::max(output->frames, 0);
    const bool stereo = output->stereo && output->right_accumulator;
    if (frames > 0) {
        memset(output->left_accumulator, 0, sizeof(int32_t) * size_t(frames));
        if (stereo)
            memset(output->right_accumulator, 0, sizeof(int32_t) * size_t(frames));
    }

    // Loudest first; left and right sides of a level alternate, so a centred
    // stereo voice takes two neighbouring heard places.
    int32_t places = output->voice_limit;
    int32_t* right_acc = stereo ? output->right_accumulator : nullptr;
    for (int level = kLevels - 1; level >= 0; --level) {
        mixer_side* left = g_left_buckets[level];
        mixer_side* right = g_right_buckets[level];
        while (left || right) {
            if (left) {
                bool heard = places > 0 && level > 0;
                places -= heard;
                mixer_voice_step(left, output->left_accumulator, frames, heard);
                left = left->next;
            }
            if (right) {
                bool heard = right_acc && places > 0 && level > 0;
                places -= heard;
                mixer_voice_step(right, right_acc, frames, heard);
                right = right->next;
            }
        }
    }

    // Both sides go on from the left side's place, so they never drift apart;
    // finished voices leave the buckets.
    for (int level = kLevels - 1; level >= 0; --level) {
        for (mixer_side* side = g_left_buckets[level]; side;) {
            mixer_side* next = side->next;
            mixer_voice* voice = side->voice;
            voice->flags &= uint8_t(~mixer_restart);
            voice->right.read_position = voice->left.read_position;
            voice->right.fraction = voice->left.fraction;
            if (voice->flags & mixer_finished) {
                voice->flags &= uint8_t(~(mixer_finished | mixer_playing));
                unlink_voice(voice);
            }
            side = next;
        }
    }

    uint8_t* out = output->output;
    for (int32_t i = 0; i < frames; ++i) {
        *out++ = uint8_t(std::clamp(output->left_accumulator[i], -128, 127) + 128);
        if (output->stereo)
            *out++ = stereo ? uint8_t(std::clamp(output->right_accumulator[i], -128, 127) + 128) : 128;
    }
}
