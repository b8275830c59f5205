// What the audio driver files share, and what their tests look at: the
// driver tables, the waveOut fragment arithmetic and the DirectSound
// driver's records.
#pragma once
#include "platform/audio.h"
#include "platform/dsound_device.h"
#include "platform/mixer.h"

#include <cstdint>

extern const audio_driver dsound_driver;
extern const audio_driver waveout_driver;
extern const audio_driver readback_driver;
extern const audio_driver null_audio_driver;  // used while no driver is open

// "sound-channels" and "sound-rate", refused with a log line and replaced by
// their defaults when out of range.
int audio_option_channels();
int audio_option_rate();

// waveOut: a fragment is 1/64 s; M fragments are kept queued.
constexpr int waveout_fragments = 64;
constexpr int waveout_look_count = 67;   // looks at a queued fragment, ...
constexpr int waveout_look_ms = 15;      // ... this far apart: about one second
int waveout_mixahead_fragments(int milliseconds);

// waveOut flags.
constexpr uint8_t waveout_error = 1;
constexpr uint8_t waveout_stop = 2;

// The open waveOut driver as its tests see it.
struct waveout_info {
    int open;
    int rate;
    int channels;
    int frames;          // per fragment
    int fragment_bytes;
    int mixahead;        // fragments
    int voice_limit;
    int fragments_written;
    int flags;
};
waveout_info waveout_query();
// Tests: a paused device takes no fragments, as a stuck device would.
void waveout_pause_device(int paused);

// DirectSound driver records.
struct dsound_state {
    ds_device* device;
};

// Sample bytes kept beside the buffer so it can be rewritten; shared with
// clones. The `length` bytes follow the header.
struct dsound_samples {
    int32_t references;
    int32_t length;
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct dsound_sound {
    dsound_state* driver;
    ds_buffer* buffer;
    dsound_samples* samples;
    int32_t volume;  // 0..0x7FFF as last set; 0x7FFF new, 0 for a clone
    int32_t pan;     // -0x7FFF..0x7FFF as last set
    int32_t loop;    // for the next play
};

// Rate of a sound created with rate 0.
constexpr int dsound_default_rate = 22050;

// Attenuation in hundredths of a decibel of a level 0..0x7FFF: a straight
// line between the points of a table 32 apart; -10000 below 0, 0 from 0x8000.
int dsound_attenuation(int x);
