// The audio interface: open one output driver, create sounds from 8-bit
// unsigned samples, play, stop, loop and stream them, and set their rate,
// volume and pan. Three drivers fill the 16-slot `audio_driver` table:
// "DirectSound" (sounds as device buffers, mixed by the system's audio
// device), "waveOut" (the software mixer on an audio thread of its own) and
// readback (the same mixer into memory on request, for --record-audio).
// On Linux both device drivers play through SDL's audio device.
//
// Every call comes from the main thread. Sound calls made while no driver is
// open go to a null driver that makes nothing and reports failure.
#pragma once
#include <cstdint>

struct window;
struct audio_state;   // what a driver's open returns; each driver has its own
struct sound_handle;  // one sound of the driver that made it

// The 16 operations of a driver, in slot order.
struct audio_driver {
    audio_state* (*open)(window* w);
    audio_state* (*open_readback)(window* w, int rate, int frames);
    void (*close)(audio_state* state);
    int (*update)(audio_state* state);
    uint8_t* (*read_mix)(audio_state* state);
    sound_handle* (*create)(audio_state* state, int length, const uint8_t* samples, int rate);
    sound_handle* (*clone)(sound_handle* sound);
    void (*free)(sound_handle* sound);
    int (*play)(sound_handle* sound);
    int (*stop)(sound_handle* sound);
    int (*set_rate)(sound_handle* sound, int rate);
    int (*set_volume)(sound_handle* sound, int volume);
    int (*set_pan)(sound_handle* sound, int pan);
    int (*set_loop)(sound_handle* sound, int flag);
    int (*get_position)(sound_handle* sound);
    int (*stream_write)(sound_handle* sound, int length, const uint8_t* bytes, int offset);
};

// Opens the first device driver that works: DirectSound when the option
// "dsnd" is on, then waveOut when "waveout" is on. Null when a driver is
// already open or none works (the game then runs silent).
audio_state* audio_open(window* w);

// Opens the readback driver: stereo blocks of `frames` frames at `rate` Hz,
// mixed on request by audio_read_mix. Null when a driver is already open or
// memory runs out.
audio_state* audio_open_readback(window* w, int rate, int frames);

// Closes the open driver; none is open afterwards. `state` is what the open
// returned.
void audio_close(audio_state* state);

// Once per frame. Returns 1.
int audio_update(audio_state* state);

// Readback only: mixes one block and returns its 2 * frames bytes (left and
// right interleaved, 8-bit unsigned, 128 silence); null for other drivers.
uint8_t* audio_read_mix(audio_state* state);

// The open driver's table, or null.
const audio_driver* audio_current_driver();

// Sounds, forwarded to the open driver. `rate` 0 means the output's own rate
// (22050 Hz for DirectSound). Volume 0..0x7FFF; pan -0x8000 (left) to 0x7FFF
// (right), 0 centred. Create and clone give null on failure; the others 0
// on failure (set_loop always 1), get_position the play position in bytes.
sound_handle* sound_create(audio_state* state, int length, const uint8_t* samples, int rate);
sound_handle* sound_clone(sound_handle* sound);
void sound_free(sound_handle* sound);
int sound_play(sound_handle* sound);
int sound_stop(sound_handle* sound);
int sound_set_rate(sound_handle* sound, int rate);
int sound_set_volume(sound_handle* sound, int volume);
int sound_set_pan(sound_handle* sound, int pan);
int sound_set_loop(sound_handle* sound, int flag);
int sound_get_position(sound_handle* sound);
// Writes into the sound used as a ring of its length, from `offset` on.
int sound_stream_write(sound_handle* sound, int length, const uint8_t* bytes, int offset);
