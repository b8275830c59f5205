// Sound buffers in the manner of DirectSound secondary buffers, played by
// SDL's audio device: each buffer holds 8-bit unsigned mono samples at its
// own frequency, with a volume and a pan in hundredths of a decibel; SDL's
// audio callback resamples, attenuates, pans and sums every playing buffer
// into 16-bit stereo. The callback runs on SDL's own thread under SDL's
// device lock; every buffer operation takes that lock, so the program keeps
// no thread or lock of its own for these sounds.
//
// Results are ds_ok or an error code, as DirectSound's are.
#pragma once
#include <cstdint>

struct ds_device;
struct ds_buffer;

enum ds_result : int {
    ds_ok = 0,
    ds_invalid_param,       // out of range, or the buffer is not locked
    ds_control_unavailable, // the buffer was made without that control
    ds_out_of_memory,
};

// Buffer capabilities (the DSBCAPS_ values).
constexpr uint32_t ds_caps_static = 0x02;
constexpr uint32_t ds_caps_ctrl_frequency = 0x20;
constexpr uint32_t ds_caps_ctrl_pan = 0x40;
constexpr uint32_t ds_caps_ctrl_volume = 0x80;

constexpr int32_t ds_volume_min = -10000;  // silence; 0 is full volume
constexpr int32_t ds_pan_left = -10000;
constexpr int32_t ds_pan_right = 10000;
constexpr uint32_t ds_frequency_original = 0;
constexpr uint32_t ds_frequency_min = 100;
constexpr uint32_t ds_frequency_max = 200000;
constexpr uint32_t ds_size_min = 4;
constexpr uint32_t ds_size_max = 0x0FFFFFFF;

// 8-bit mono PCM at `frequency` Hz, `bytes` long.
struct ds_buffer_desc {
    uint32_t flags;
    uint32_t bytes;
    uint32_t frequency;
};

// Opens SDL's default output and starts it. Null when there is none.
ds_device* ds_device_open();
// Stops and closes the output; buffers still alive become silent and may
// still be released.
void ds_device_release(ds_device* device);
int ds_device_rate(const ds_device* device); // output frames per second

// Tests: holds the output still, and mixes `frames` stereo frames by hand.
void ds_device_pause(ds_device* device, int paused);
void ds_device_render(ds_device* device, int16_t* out, int frames);

// A new buffer, stopped at position 0, full volume, centred, its bytes 128.
int ds_create_buffer(ds_device* device, const ds_buffer_desc& desc, ds_buffer** buffer);
// A stopped buffer at position 0 sharing the source's bytes, with its
// frequency, volume and pan.
int ds_duplicate_buffer(ds_device* device, ds_buffer* source, ds_buffer** buffer);
void ds_buffer_release(ds_buffer* buffer);

// Hands out the `bytes` from `offset` as up to two regions (the second from
// the start when the span passes the end). The mix waits until the unlock.
int ds_buffer_lock(ds_buffer* buffer, uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* first_bytes,
                   uint8_t** second, uint32_t* second_bytes);
int ds_buffer_unlock(ds_buffer* buffer);

int ds_buffer_play(ds_buffer* buffer, int looping);  // from the current position
int ds_buffer_stop(ds_buffer* buffer);               // keeps the position
int ds_buffer_set_position(ds_buffer* buffer, uint32_t position);
int ds_buffer_get_position(ds_buffer* buffer, uint32_t* play_cursor);
int ds_buffer_set_frequency(ds_buffer* buffer, uint32_t frequency); // 0: the original
int ds_buffer_set_volume(ds_buffer* buffer, int32_t volume);        // ds_volume_min..0
int ds_buffer_set_pan(ds_buffer* buffer, int32_t pan);              // ds_pan_left..ds_pan_right

// Reads back the settings, for tests.
int32_t ds_buffer_volume(const ds_buffer* buffer);
int32_t ds_buffer_pan(const ds_buffer* buffer);
uint32_t ds_buffer_frequency(const ds_buffer* buffer);
int ds_buffer_playing(ds_buffer* buffer);
const uint8_t* ds_buffer_bytes(const ds_buffer* buffer);
