// DirectSound-like sound buffers over SDL's audio callback: buffer records,
// their shared sample memory, the lock around every change, and the mix of
// all playing buffers into 16-bit stereo.
#include "platform/dsound_device.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Sample memory, buffers and the device are counted records: a buffer holds one reference on its
// memory and one on its device, so a duplicate can outlive its source and buffers can outlive the
// closed output. New buffers join the device's list, which render walks for each chunk, adding the
// playing ones into a 32-bit accumulator before clamping to 16 bits. Setters change fields under
// the device lock, so a change lands between two mixes. The samples lie directly behind this
// header in the same allocation, so one free releases both.
struct ds_memory {
    int32_t references;  // the buffer and its duplicates
    uint32_t size;
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct ds_device {
    SDL_AudioDeviceID id;  // 0 once released
    int rate;
    int references;        // the opener and every live buffer
    ds_buffer* buffers;    // every live buffer, playing or not
    int32_t* accumulator;  // left, right per frame
    int capacity;          // frames the accumulator holds
};

// Allocated zeroed, so a new record is stopped at position 0 with volume 0 (full) and pan 0
// (centre); its gains stay 0 until update_gains runs.
struct ds_buffer {
    ds_device* device;
    ds_buffer* next;
    ds_buffer* previous;
    ds_memory* memory;
    uint32_t flags;
    uint32_t frequency;
    uint32_t original_frequency;
    int32_t volume;
    int32_t pan;
    int32_t gain_left;   // 1.0 = 65536
    int32_t gain_right;
    // The high half is the byte index, the low half the fraction: 10.5 is 0x0000000A80000000. The
    // mix reads at the index unchecked, so it must stay below size << 32.
    uint64_t position;   // bytes in 32.32 fixed point
    int playing;
    int looping;
    int locks;           // device locks held by ds_buffer_lock
};

namespace {

constexpr int kOutputRate = 44100;
constexpr int kOutputFrames = 1024;  // about 23 ms a callback

// The device lock: SDL holds it while the callback runs. Nothing to take
// once the output is closed.
struct device_lock {
    ds_device* device;
    // SDL's lock nests on one thread, so the setters still work between ds_buffer_lock and
    // ds_buffer_unlock.
    explicit device_lock(ds_device* d) : device(d)
    {
        if (device->id)
            SDL_LockAudioDevice(device->id);
    }
    ~device_lock()
    {
        if (device->id)
            SDL_UnlockAudioDevice(device->id);
    }
    device_lock(const device_lock&) = delete;
    device_lock& operator=(const device_lock&) = delete;
};

// Turns hundredths of a decibel into a 16.16 factor: 0 gives 65536, -2000 (-20 dB) gives 6554. At
// or below ds_volume_min it is exactly 0, not merely faint.
int32_t gain_of(double hundredths_db)
{
    if (hundredths_db <= ds_volume_min)
        return 0;
    return int32_t(std::lround(65536.0 * std::pow(10.0, hundredths_db / 2000.0)));
}

// Volume attenuates both sides; a pan to one side attenuates the other.
void update_gains(ds_buffer* b)
{
    // With volume -500 and pan 1000, left gets -1500 and right -500. The sum can reach -20000,
    // which gain_of turns into 0.
    b->gain_left = gain_of(double(b->volume) + double(std::min(0, -b->pan)));
    b->gain_right = gain_of(double(b->volume) + double(std::min(0, b->pan)));
}

void release_device_reference(ds_device* device)
{
    if (--device->references == 0) {
        free(device->accumulator);
        free(device);
    }
}

void mix_buffer(ds_buffer* b, int32_t* acc, int frames, int out_rate)
{
    const uint8_t* d = b->memory->bytes();
    const uint32_t size = b->memory->size;
    const uint64_t end = uint64_t(size) << 32;
    // Bytes advanced per output frame in 32.32: 22050 Hz into 44100 gives 0.5, or 0x80000000. The
    // widening comes first, as the shift would overflow 32 bits.
    const uint64_t step = (uint64_t(b->frequency) << 32) / uint64_t(out_rate);
    const int64_t gl = b->gain_left, gr = b->gain_right;
    uint64_t pos = b->position;
    for (int k = 0; k < frames; ++k) {
        uint32_t at = uint32_t(pos >> 32);
        // The last sample has no right neighbour: a loop blends into byte 0, a single pass holds
        // the last value.
        uint32_t after = at + 1 < size ? at + 1 : (b->looping ? 0 : at);
        // Unsigned samples centre on 128. With s0 = 0, s1 = 64 and a position half way between,
        // the blend is 64 * 32768 >> 8 = 8192, which is 32 * 256.
        int32_t s0 = int32_t(d[at]) - 128;
        int32_t s1 = int32_t(d[after]) - 128;
        // Linear between neighbouring samples, on a 16-bit scale.
        int64_t s = (s0 * 256) + (((s1 - s0) * int32_t((pos >> 16) & 0xFFFF)) >> 8);
        acc[2 * k] += int32_t((s * gl) >> 16);
        acc[2 * k + 1] += int32_t((s * gr) >> 16);
        pos += step;
        if (pos >= end) {
            if (b->looping) {
                // A remainder rather than one subtraction, since a high frequency over a tiny
                // buffer can pass the end more than once in a step. The fraction survives, so the
                // loop keeps its pitch.
                pos %= end;
            } else {
                // The rest of the chunk gets nothing from this buffer, and the rewind makes the
                // next play start at the beginning.
                b->playing = 0;
                pos = 0;
                break;
            }
        }
    }
    b->position = pos;
}

// Called with the device lock held.
void render(ds_device* device, int16_t* out, int frames)
{
    while (frames > 0) {
        // Callers may ask for more than the accumulator holds: 2500 frames with a capacity of 1024
        // go as 1024, 1024 and 452. Positions carry over between chunks.
        int chunk = std::min(frames, device->capacity);
        memset(device->accumulator, 0, sizeof(int32_t) * 2 * size_t(chunk));
        for (ds_buffer* b = device->buffers; b; b = b->next)
            if (b->playing)
                mix_buffer(b, device->accumulator, chunk, device->rate);
        // Clamped only after all buffers are summed, so 30000 + 30000 - 30000 comes out as 30000
        // instead of being clipped on the way.
        for (int i = 0; i < 2 * chunk; ++i)
            out[i] = int16_t(std::clamp(device->accumulator[i], -32768, 32767));
        out += 2 * chunk;
        frames -= chunk;
    }
}

void SDLCALL audio_callback(void* userdata, Uint8* stream, int length)
{
    // A frame is two 16-bit samples, hence 4 bytes.
    render(static_cast<ds_device*>(userdata), reinterpret_cast<int16_t*>(stream), length / 4);
}

ds_buffer* new_buffer(ds_device* device, ds_memory* memory)
{
    auto* b = static_cast<ds_buffer*>(calloc(1, sizeof(ds_buffer)));
    if (!b)
        return nullptr;
    b->device = device;
    b->memory = memory;
    // Counted only after the allocation succeeded, so a null return leaves nothing to undo.
    memory->references += 1;
    device->references += 1;
    device_lock lock(device);
    // The callback walks this list, so linking needs the lock. The caller fills in the settings
    // afterwards; until then playing is 0 and the mix passes the buffer by.
    b->next = device->buffers;
    if (device->buffers)
        device->buffers->previous = b;
    device->buffers = b;
    return b;
}

} // namespace

ds_device* ds_device_open()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    auto* device = static_cast<ds_device*>(calloc(1, sizeof(ds_device)));
    if (!device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kOutputFrames;
    want.callback = audio_callback;
    want.userdata = device;
    SDL_AudioSpec have{};
    // Only the rate may differ from the request; SDL converts the rest, so render can count on
    // 16-bit stereo. The device opens paused, which leaves time to set up the fields the callback
    // reads.
    device->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    device->rate = have.freq > 0 ? have.freq : kOutputRate;
    device->capacity = kOutputFrames;
    device->references = 1;
    device->accumulator = static_cast<int32_t*>(malloc(sizeof(int32_t) * 2 * size_t(device->capacity)));
    if (!device->id || !device->accumulator) {
        if (device->id)
            SDL_CloseAudioDevice(device->id);
        free(device->accumulator);
        free(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(device->id, 0);
    return device;
}

void ds_device_release(ds_device* device)
{
    if (!device)
        return;
    if (device->id) {
        // Closed before the id is cleared and the reference dropped, so no callback can still be
        // using the record.
        SDL_CloseAudioDevice(device->id); // waits for a running callback
        device->id = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Live buffers keep the record allocated; with id 0 their locks do nothing, and the last one
    // released frees it.
    release_device_reference(device);
}

int ds_device_rate(const ds_device* device)
{
    return device->rate;
}

void ds_device_pause(ds_device* device, int paused)
{
    if (device->id)
        SDL_PauseAudioDevice(device->id, paused);
}

void ds_device_render(ds_device* device, int16_t* out, int frames)
{
    // SDL takes the lock for its callback but not for a direct call, and both use the same
    // accumulator.
    device_lock lock(device);
    render(device, out, frames);
}

int ds_create_buffer(ds_device* device, const ds_buffer_desc& desc, ds_buffer** buffer)
{
    *buffer = nullptr;
    if (desc.bytes < ds_size_min || desc.bytes > ds_size_max || desc.frequency < ds_frequency_min ||
        desc.frequency > ds_frequency_max)
        return ds_invalid_param;
    auto* memory = static_cast<ds_memory*>(malloc(sizeof(ds_memory) + desc.bytes));
    if (!memory)
        return ds_out_of_memory;
    // Starts at 0 because new_buffer adds the reference.
    memory->references = 0;
    memory->size = desc.bytes;
    // 128 is silence, the value the mix subtracts from each sample.
    memset(memory->bytes(), 128, desc.bytes);
    ds_buffer* b = new_buffer(device, memory);
    if (!b) {
        free(memory);
        return ds_out_of_memory;
    }
    b->flags = desc.flags;
    b->frequency = b->original_frequency = desc.frequency;
    update_gains(b);
    *buffer = b;
    return ds_ok;
}

int ds_duplicate_buffer(ds_device* device, ds_buffer* source, ds_buffer** buffer)
{
    *buffer = nullptr;
    ds_buffer* b = new_buffer(device, source->memory);
    if (!b)
        return ds_out_of_memory;
    b->flags = source->flags;
    b->frequency = source->frequency;
    b->original_frequency = source->original_frequency;
    b->volume = source->volume;
    b->pan = source->pan;
    update_gains(b);
    *buffer = b;
    return ds_ok;
}

void ds_buffer_release(ds_buffer* b)
{
    if (!b)
        return;
    ds_device* device = b->device;
    {
        device_lock lock(device);
        // Gives back locks the caller never returned, or the callback would stay blocked. The
        // guard above still holds its own, so the mix cannot run before the buffer is unlinked.
        while (b->locks > 0) {
            b->locks -= 1;
            if (device->id)
                SDL_UnlockAudioDevice(device->id);
        }
        if (b->previous)
            b->previous->next = b->next;
        else
            device->buffers = b->next;
        if (b->next)
            b->next->previous = b->previous;
    }
    // Duplicates may still play these samples; only the last holder frees them.
    if (--b->memory->references == 0)
        free(b->memory);
    free(b);
    release_device_reference(device);
}

int ds_buffer_lock(ds_buffer* b, uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* first_bytes,
                   uint8_t** second, uint32_t* second_bytes)
{
    const uint32_t size = b->memory->size;
    // Checked before locking, so a refused call holds nothing and needs no unlock. With size 1000,
    // offset 900 and 300 bytes, first is 100 bytes at 900 and second 200 bytes at 0.
    if (offset >= size || bytes == 0 || bytes > size)
        return ds_invalid_param;
    if (b->device->id)
        SDL_LockAudioDevice(b->device->id); // held until the unlock
    b->locks += 1;
    *first = b->memory->bytes() + offset;
    *first_bytes = std::min(bytes, size - offset);
    *second = *first_bytes < bytes ? b->memory->bytes() : nullptr;
    *second_bytes = bytes - *first_bytes;
    return ds_ok;
}

int ds_buffer_unlock(ds_buffer* b)
{
    // Without the count, a stray unlock would give back a device lock this buffer never took.
    if (b->locks == 0)
        return ds_invalid_param;
    b->locks -= 1;
    if (b->device->id)
        SDL_UnlockAudioDevice(b->device->id);
    return ds_ok;
}

int ds_buffer_play(ds_buffer* b, int looping)
{
    device_lock lock(b->device);
    b->playing = 1;
    b->looping = looping != 0;
    return ds_ok;
}

int ds_buffer_stop(ds_buffer* b)
{
    device_lock lock(b->device);
    b->playing = 0;
    return ds_ok;
}

int ds_buffer_set_position(ds_buffer* b, uint32_t position)
{
    // Keeps the mix's first read inside the samples; size itself is already out of range.
    if (position >= b->memory->size)
        return ds_invalid_param;
    device_lock lock(b->device);
    b->position = uint64_t(position) << 32;
    return ds_ok;
}

int ds_buffer_get_position(ds_buffer* b, uint32_t* play_cursor)
{
    device_lock lock(b->device);
    *play_cursor = uint32_t(b->position >> 32);
    return ds_ok;
}

int ds_buffer_set_frequency(ds_buffer* b, uint32_t frequency)
{
    if (!(b->flags & ds_caps_ctrl_frequency))
        return ds_control_unavailable;
    // Replaced before the range check, which would refuse 0 as below the minimum.
    if (frequency == ds_frequency_original)
        frequency = b->original_frequency;
    if (frequency < ds_frequency_min || frequency > ds_frequency_max)
        return ds_invalid_param;
    device_lock lock(b->device);
    b->frequency = frequency;
    return ds_ok;
}

int ds_buffer_set_volume(ds_buffer* b, int32_t volume)
{
    if (!(b->flags & ds_caps_ctrl_volume))
        return ds_control_unavailable;
    if (volume < ds_volume_min || volume > 0)
        return ds_invalid_param;
    device_lock lock(b->device);
    b->volume = volume;
    // Both gains are recomputed under the same lock as the volume, so a mix never combines old and
    // new values.
    update_gains(b);
    return ds_ok;
}

int ds_buffer_set_pan(ds_buffer* b, int32_t pan)
{
    if (!(b->flags & ds_caps_ctrl_pan))
        return ds_control_unavailable;
    if (pan < ds_pan_left || pan > ds_pan_right)
        return ds_invalid_param;
    device_lock lock(b->device);
    b->pan = pan;
    update_gains(b);
    return ds_ok;
}

int32_t ds_buffer_volume(const ds_buffer* b)
{
    return b->volume;
}

int32_t ds_buffer_pan(const ds_buffer* b)
{
    return b->pan;
}

uint32_t ds_buffer_frequency(const ds_buffer* b)
{
    return b->frequency;
}

int ds_buffer_playing(ds_buffer* b)
{
    device_lock lock(b->device); // the mix stops a buffer that runs out
    return b->playing;
}

const uint8_t* ds_buffer_bytes(const ds_buffer* b)
{
    // A buffer and its duplicates return the same address, valid until the last of them is
    // released.
    return b->memory->bytes();
}
