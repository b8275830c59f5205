// The DirectSound driver: every sound is a device buffer holding its 8-bit
// mono samples, and the device resamples, attenuates, pans and mixes them
// (platform/dsound_device.h). A copy of the samples is kept beside each
// buffer so it can be rewritten. No thread, no lock and no software mixer of
// the driver's own.
#include "platform/audio_local.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Hundredths of a decibel of i / 1024 for i = 0..1024: -10000 (silence) at 0,
// 2000 * log10(i / 1024) truncated toward zero, 0 at 1024.
struct attenuation_table {
    int16_t entry[1025];
    attenuation_table()
    {
        entry[0] = -10000;
        for (int i = 1; i < 1024; ++i)
            entry[i] = int16_t(std::trunc(std::log10(double(i) / 1024.0 * 100000.0) * 2000.0 - 10000.0));
        entry[1024] = 0;
    }
};

const attenuation_table& table()
{
    static const attenuation_table t; // built on the first volume or pan change
    return t;
}

dsound_state* state_of(audio_state* state)
{
    return reinterpret_cast<dsound_state*>(state);
}

dsound_sound* sound_of(sound_handle* sound)
{
    return reinterpret_cast<dsound_sound*>(sound);
}

void drop_samples(dsound_samples* samples)
{
    if (--samples->references == 0)
        free(samples);
}

// Copies the kept samples into the whole buffer.
int refill(dsound_sound* s)
{
    const uint32_t n = uint32_t(s->samples->length);
    uint8_t *first, *second;
    uint32_t first_bytes, second_bytes;
    if (ds_buffer_lock(s->buffer, 0, n, &first, &first_bytes, &second, &second_bytes) != ds_ok)
        return 0;
    memcpy(first, s->samples->bytes(), first_bytes);
    if (second)
        memcpy(second, s->samples->bytes() + first_bytes, second_bytes);
    ds_buffer_unlock(s->buffer);
    return 1;
}

// The pan's side takes the full level and the other side is attenuated; the
// volume is scaled from half (centred) to full (at one side), so a centred
// sound at full volume plays at about -6 dB and a sound at one side at 0 dB.
int apply_volume_and_pan(dsound_sound* s)
{
    const int64_t v = s->volume;
    const int32_t p = s->pan;
    int32_t pan_attenuation, away;
    if (p < 0) {
        pan_attenuation = dsound_attenuation(0x7FFF + p);
        away = -p;
    } else {
        pan_attenuation = -dsound_attenuation(0x7FFF - p);
        away = p;
    }
    // 64-bit: the stored volume is not clamped.
    int64_t level = ((int64_t(away >> 1) + 0x4000) * v) / 0x8000;
    level = std::clamp<int64_t>(level, -1, 0x8000);
    if (ds_buffer_set_volume(s->buffer, dsound_attenuation(int(level))) != ds_ok)
        return 0;
    return ds_buffer_set_pan(s->buffer, pan_attenuation) == ds_ok;
}

audio_state* dsound_open(window*)
{
    auto* state = static_cast<dsound_state*>(calloc(1, sizeof(dsound_state)));
    if (!state)
        return nullptr;
    state->device = ds_device_open();
    if (!state->device) {
        free(state);
        return nullptr;
    }
    return reinterpret_cast<audio_state*>(state);
}

audio_state* dsound_open_readback(window*, int, int)
{
    return nullptr;
}

void dsound_close(audio_state* state)
{
    if (!state)
        return;
    ds_device_release(state_of(state)->device);
    free(state_of(state));
}

int dsound_update(audio_state*)
{
    return 1;
}

uint8_t* dsound_read_mix(audio_state*)
{
    return nullptr;
}

sound_handle* dsound_create(audio_state* state, int length, const uint8_t* samples, int rate)
{
    if (length < 0 || rate < 0)
        return nullptr;
    auto* s = static_cast<dsound_sound*>(calloc(1, sizeof(dsound_sound)));
    auto* copy = static_cast<dsound_samples*>(malloc(sizeof(dsound_samples) + size_t(length)));
    if (!s || !copy) {
        free(s);
        free(copy);
        return nullptr;
    }
    copy->references = 1;
    copy->length = length;
    if (samples)
        memcpy(copy->bytes(), samples, size_t(length));
    else
        memset(copy->bytes(), 128, size_t(length));
    s->driver = state_of(state);
    s->samples = copy;
    s->volume = 0x7FFF;
    s->pan = 0;
    s->loop = 0;
    // Only sounds made at the output's own rate (rate 0) can change rate.
    ds_buffer_desc desc{};
    desc.flags = ds_caps_static | ds_caps_ctrl_pan | ds_caps_ctrl_volume | (rate == 0 ? ds_caps_ctrl_frequency : 0);
    desc.bytes = uint32_t(length);
    desc.frequency = uint32_t(rate ? rate : dsound_default_rate);
    if (ds_create_buffer(s->driver->device, desc, &s->buffer) != ds_ok || !refill(s)) {
        ds_buffer_release(s->buffer);
        free(copy);
        free(s);
        return nullptr;
    }
    return reinterpret_cast<sound_handle*>(s);
}

sound_handle* dsound_clone(sound_handle* sound)
{
    dsound_sound* source = sound_of(sound);
    auto* s = static_cast<dsound_sound*>(calloc(1, sizeof(dsound_sound)));
    if (!s)
        return nullptr;
    s->driver = source->driver;
    s->samples = source->samples;
    s->loop = source->loop;
    s->volume = 0;
    s->pan = 0;
    if (ds_duplicate_buffer(s->driver->device, source->buffer, &s->buffer) != ds_ok) {
        free(s);
        return nullptr;
    }
    s->samples->references += 1;
    return reinterpret_cast<sound_handle*>(s);
}

void dsound_free(sound_handle* sound)
{
    dsound_sound* s = sound_of(sound);
    ds_buffer_release(s->buffer);
    drop_samples(s->samples);
    free(s);
}

int dsound_play(sound_handle* sound)
{
    dsound_sound* s = sound_of(sound);
    ds_buffer_set_position(s->buffer, 0);
    return ds_buffer_play(s->buffer, s->loop) == ds_ok;
}

int dsound_stop(sound_handle* sound)
{
    return ds_buffer_stop(sound_of(sound)->buffer) == ds_ok;
}

int dsound_set_rate(sound_handle* sound, int rate)
{
    if (rate < 0)
        return 0;
    return ds_buffer_set_frequency(sound_of(sound)->buffer, uint32_t(rate)) == ds_ok;
}

int dsound_set_volume(sound_handle* sound, int volume)
{
    dsound_sound* s = sound_of(sound);
    s->volume = volume;
    return apply_volume_and_pan(s);
}

int dsound_set_pan(sound_handle* sound, int pan)
{
    dsound_sound* s = sound_of(sound);
    s->pan = std::clamp(pan, -0x7FFF, 0x7FFF);
    return apply_volume_and_pan(s);
}

int dsound_set_loop(sound_handle* sound, int flag)
{
    sound_of(sound)->loop = flag != 0;
    return 1;
}

int dsound_get_position(sound_handle* sound)
{
    uint32_t play = 0;
    if (ds_buffer_get_position(sound_of(sound)->buffer, &play) != ds_ok)
        return 0;
    return int(play);
}

// The sound is a ring of its length (engine sounds stream into a looping
// buffer this way): the kept copy and the buffer both take the bytes from
// the offset on, wrapping at the end.
int dsound_stream_write(sound_handle* sound, int length, const uint8_t* bytes, int offset)
{
    dsound_sound* s = sound_of(sound);
    const int64_t n = s->samples->length;
    if (length <= 0 || n <= 0)
        return 0;
    const ring_span part = ring_write(s->samples->bytes(), n, bytes, length, offset);

    uint8_t *first, *second;
    uint32_t first_bytes, second_bytes;
    if (ds_buffer_lock(s->buffer, uint32_t(part.offset), uint32_t(part.length), &first, &first_bytes, &second,
                       &second_bytes) != ds_ok)
        return 0;
    memcpy(first, part.bytes, first_bytes);
    if (second)
        memcpy(second, part.bytes + first_bytes, second_bytes);
    ds_buffer_unlock(s->buffer);
    return 1;
}

} // namespace

int dsound_attenuation(int x)
{
    if (x < 0)
        return -10000;
    if (x >= 0x8000)
        return 0;
    const int16_t* e = table().entry;
    const int i = x >> 5;
    const int f = x & 31;
    return e[i] + ((f * (e[i + 1] - e[i])) >> 5);
}

const audio_driver dsound_driver = {
    dsound_open,
    dsound_open_readback,
    dsound_close,
    dsound_update,
    dsound_read_mix,
    dsound_create,
    dsound_clone,
    dsound_free,
    dsound_play,
    dsound_stop,
    dsound_set_rate,
    dsound_set_volume,
    dsound_set_pan,
    dsound_set_loop,
    dsound_get_position,
    dsound_stream_write,
};
