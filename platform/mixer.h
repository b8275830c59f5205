// The software mixer of the waveOut and readback audio drivers: voices over
// 8-bit unsigned samples, resampled by a fixed-point step, scaled through
// volume tables and summed into one block of 8-bit unsigned output at a time.
// Only the loudest voice sides up to the voice limit are heard; volume
// changes, stops and restarts wait for a zero crossing so they do not click.
//
// The mixer takes no lock: the caller serialises every call (the waveOut
// driver under its audio mutex, the readback driver on the main thread).
// Playing voices sit in process-wide buckets, so one block mixes every
// playing voice whatever output created it; only one driver is open at once.
#pragma once
#include <cstdint>

// One per driver. Accumulators hold `frames` values each; `output` takes
// `frames` bytes in mono or 2 * `frames` (left, right interleaved) in stereo.
struct mixer_output {
    uint8_t* output;             // 8-bit unsigned, 128 = silence
    int32_t* left_accumulator;   // left (or mono) sums of the current block
    int32_t* right_accumulator;  // right sums; null in mono
    int32_t voice_limit;         // voice sides heard per block ("sound-channels")
    int32_t stereo;              // two output channels; voices can be panned
    int32_t mixer_rate;          // output rate in Hz
    int32_t frames;              // frames per block
};

// Reference-counted sample bytes shared by a voice and its clones; the
// `length` bytes follow the header.
struct sample_block {
    int32_t references;
    int32_t length;
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct mixer_voice;

// One side (left/mono or right) of a voice: its bucket links, its place in
// the samples and its levels.
struct mixer_side {
    mixer_voice* voice;
    mixer_side* next;
    mixer_side* previous;
    uint32_t read_position;  // index into the sample bytes, always below the length
    uint32_t fraction;       // between two samples, in units of 2^-31 of a sample
    int32_t level;           // 0..31 from volume and pan
    int32_t heard_level;     // level at which the side was mixed last block; 0 unheard
};

// Voice flags.
constexpr uint8_t mixer_loop = 1;
constexpr uint8_t mixer_playing = 2;   // sides linked into the buckets
constexpr uint8_t mixer_stereo = 4;    // made for a stereo output, can be panned
constexpr uint8_t mixer_restart = 8;   // restart pending
constexpr uint8_t mixer_finished = 0x10; // stopped, or a non-looping sample ran out

struct mixer_voice {
    mixer_side left;
    mixer_side right;        // used only by stereo voices
    int32_t base_rate;       // the mixer rate at creation
    int32_t rate;            // playback rate in Hz; steps rate / base_rate per frame
    int32_t volume;          // 0..0x7FFF
    int32_t pan;             // -0x8000 (left)..0x7FFF (right); -0x8000 for mono
    uint8_t flags;
    sample_block* samples;
};

// A voice over `length` samples recorded at `rate` Hz (0: already at the
// mixer rate), resampled to the mixer rate by point sampling. Idle, full
// volume, centred. Null samples make a silent sound of that length. Null when
// memory runs out or the length is negative or too large.
mixer_voice* mixer_create_sound(mixer_output* output, int32_t length, const uint8_t* samples, int32_t rate);

// A new idle voice sharing the source's samples, position, rates, volume,
// pan, loop and stereo flags. Null when memory runs out.
mixer_voice* mixer_clone_sound(mixer_voice* source);

// Unlinks a playing voice and drops its reference to the samples.
void mixer_free_sound(mixer_voice* voice);

// Each returns 1. Play restarts the sample from its start at the next zero
// crossing; stop fades out at the next zero crossing and unlinks the voice at
// the end of the block.
int mixer_play(mixer_voice* voice);
int mixer_stop(mixer_voice* voice);
int mixer_set_rate(mixer_voice* voice, int32_t rate);     // a rate of 0 or less holds the voice silent
int mixer_set_volume(mixer_voice* voice, int32_t volume); // clamped to 0..0x7FFF
int mixer_set_pan(mixer_voice* voice, int32_t pan);       // mono voices stay at -0x8000
int mixer_set_loop(mixer_voice* voice, int32_t flag);     // bit 0

// Bytes into the samples while playing with no restart pending, else 0.
int32_t mixer_get_position(mixer_voice* voice);

// Writes `length` bytes into the samples used as a ring, from `offset`
// (taken modulo the sample length, negative offsets too) on, wrapping at the
// end; of a write longer than the ring only the last bytes land. Returns 1.
int mixer_stream_write(mixer_voice* voice, int32_t length, const uint8_t* bytes, int32_t offset);

// The part of a stream write that lands in a ring: its bytes, where in the
// ring they start, and how many there are (at most the ring's size).
struct ring_span {
    const uint8_t* bytes;
    int64_t offset;
    int64_t length;
};
// The stream write rule above over a ring of n bytes (n > 0, length > 0):
// copies the part that lands into the ring and returns it.
ring_span ring_write(uint8_t* ring, int64_t n, const uint8_t* bytes, int64_t length, int64_t offset);

// Mixes one block of every playing voice into output->output.
void mixer_mix_block(mixer_output* output);

// The volume table of level 1..31 (256 signed bytes indexed by sample byte).
// Built by the first mixer_create_sound.
const int8_t* mixer_volume_table(int level);
