// Engine sounds: every rider slot has an engine voice that the game
// synthesises itself from the rider's engine speed and load. A voice plays
// recorded (or built-in) engine cycles from a sound table, one cycle per
// engine firing, blends up to four of them by speed and load, adds sixteen
// delayed echoes of its own output (the exhaust pipe) and streams the result
// into a looping 8-bit platform voice 0.1 s ahead of the play position. The
// frame loop places every voice against the camera once a frame: loudness,
// stereo pan and a Doppler-shifted playback rate.
//
// A voice's description comes from a ".braap" file found from the rider's
// bike texture name (so a skin can carry its own sound), else from the bike
// class's default file, else from a built-in description. Descriptions name
// "SOUNDTABLE" files, which name raw 16-bit sample files; tables and samples
// are read once per run and shared.
//
// Main thread only.
#pragma once
#include <cstdint>

struct rider;
struct sound_handle;
struct file_stream;

inline constexpr int kPipeBands = 16;
inline constexpr int kEngineSoundListSize = 100; // bias and scale entries
inline constexpr int kEngineRingSize = 32768;    // samples; a power of two
inline constexpr int kEngineVoiceSlots = 160;
// The synthesis runs at this many samples a second; the playback rate of a
// voice is this times its Doppler factor.
inline constexpr int kEngineSoundRate = 44100;
// Most samples one update makes for one voice (0.2 s).
inline constexpr int kMaxEngineSamplesPerUpdate = 8820;
// The round trip of sound over one unit of pipe length, in samples at
// 44100 a second: 2 x 44100 x 0.0008767085.
inline constexpr double kPipeDelayPerUnit = 77.32568794162944;
// Seconds sound takes to travel one unit (ft).
inline constexpr float kSoundSecondsPerUnit = 0.0008767085f;

// One cell of a sound table: a sample holding `cycles` engine cycles of equal
// length, recorded at the row's engine speed and the column's load.
struct sound_cell {
    const float* samples; // -1 .. 1, shared through the sample cache
    int sample_count;
    int cycles;           // at least 1
    int* remap;           // playing order, entries in 0 .. cycles-1; null for in order
    int remap_count;      // 0 when there is no remap
    float row_value;      // rpm
    float column_value;   // load 0 .. 1
};

struct sound_table {
    sound_table* next;
    char* name; // as the description wrote it
    sound_cell* cells; // rows x columns, row-major
    int rows, columns; // both at least 1
};

// A voice's own copy of its description.
struct engine_sound_desc {
    const sound_table* table;
    float firings_per_rev; // 0.5 four-stroke, 1.0 two-stroke
    float lowtorque;       // engine torque that counts as load 0
    float hightorque;      // ... and as load 1
    float closed_gain, open_gain;
    float minrpm;
    int pipe_delay[kPipeBands]; // samples at 44100 a second
    float pipe_gain[kPipeBands];
    float bias[kEngineSoundListSize]; // per-cycle rpm offsets, used cyclically
    int bias_count;
    float scale[kEngineSoundListSize]; // per-cycle rpm factors, used cyclically
    int scale_count;
};

// Plays one recorded cycle, stretched to the current cycle's length.
// position and step are 22.10 fixed point; `last` is the last sample index
// of the data, which a read never passes.
struct engine_cycle_reader {
    const float* samples;
    float weight;
    uint32_t position;
    int step;
    uint32_t last;
};

struct engine_voice {
    sound_handle* sound; // null when the slot has no voice (or sound is off)
    engine_sound_desc desc;
    float ring[kEngineRingSize]; // the synthesised signal
    float throttle_gain;
    float frequency;   // engine cycles a second of the current cycle, 5 or more
    float loudness;    // 1 when built; old demo formats set 0 or 1 per tic
    float previous_rpm;
    int write_position; // next ring index to write
    int phase;          // position in the current cycle, 2^24 a cycle
    int cycle_counter;
    engine_cycle_reader readers[4];
};

// The voices of the 160 rider slots.
extern engine_voice engine_voices[kEngineVoiceSlots];

// The script sounds' step of update_engine_sounds, given the loudness m of
// the watched rider; nothing by default (the script sounds install theirs).
extern void (*render_script_sounds)(float m);

// --- descriptions (engine_sound_desc.cpp) ---

// Builds the voice of a newly created rider: its platform voice (when an
// audio device is open), a fresh synthesis state, the class's built-in
// description and then the ".braap" file found from `name` (or the rider's
// bike texture name when name is null).
void load_engine_sound(engine_voice* v, rider* r, const char* name);
// The same for a bike class and a texture name, without a rider.
void load_engine_sound_for(engine_voice* v, const char* bike_class, const char* texture_name);

// "@default<class>.braap" for the classes 50, 125, 250, 250f and 450f,
// open for reading; null for other classes or when the file does not open.
file_stream* open_default_engine_sound(const rider* r);
file_stream* open_default_engine_sound_for(const char* bike_class);

// The built-in description of a bike class: "50", a class ending in "f"
// (four-stroke), or any other (two-stroke).
const engine_sound_desc* builtin_engine_sound(const char* bike_class);

// Sets the pipe bands lo .. hi from pipe length a, spread b and total gain c.
void set_pipe_bands(engine_sound_desc* d, float a, float b, float c, int lo, int hi);

// Reads ".braap" lines into d (the caller has set its start values).
void read_engine_sound_lines(engine_sound_desc* d, file_stream* in);

// Frees the slot's platform voice; the voice then stays silent.
void free_engine_sound(int slot);
// At start-up: every slot without a voice.
void clear_engine_voices();

// --- tables and samples (sound_tables.cpp) ---

// A loaded table of that exact name, or null.
const sound_table* find_sound_table(const char* name);
// Reads the "SOUNDTABLE" file `name` and adds it to the front of the list.
// Null after the messages when it cannot be read.
const sound_table* load_sound_table(const char* name);
// Reads a table from a stream (named `name` in messages and in the table).
// The caller owns the result (free_sound_table) and adds nothing to the list.
sound_table* read_sound_table(file_stream* in, const char* name);
void free_sound_table(sound_table* t);
// Raw signed 16-bit little-endian samples scaled to -1 .. 1, into a buffer
// the caller frees with checked_free. 0 when there is no sample, too many
// of them or memory runs out.
int read_sound_samples(file_stream* in, float** samples, int* count);
// The samples of a sample file, read once per run; null after no message
// when it does not open or holds no sample.
const float* cached_sound_samples(const char* name, int* count);
// At shutdown: the loaded tables and the sample cache.
void free_sound_tables();

// --- synthesis (engine_synth.cpp) ---

// The state of a newly built voice: ring cleared, 10 Hz, previous rpm 1000,
// write position 11025, phase and cycle counter 0, loudness 1; every reader
// on the table's first cell with weight 0.
void reset_engine_voice(engine_voice* v);

// Makes n (1 .. 8820) samples into the ring from the write position, for the
// given engine speed, throttle (0 .. 1) and engine torque, and writes them
// as unsigned 8-bit bytes into out[0 .. n-1].
void synthesize_engine_samples(engine_voice* v, float rpm, float throttle, float torque, int n, uint8_t* out);

// The byte of one ring value: clamp(round((s + 1) x 127), 0, 255).
uint8_t engine_sample_byte(float s);

// --- placing the voices (engine_voices.cpp) ---

// Rate (Hz), volume (0 .. 32767) and pan (-32767 .. 32767) of a voice at p
// moving at u, heard at loudness v before the distance.
struct engine_voice_place {
    int rate;
    int volume;
    int pan;
};
engine_voice_place place_engine_voice(const float p[3], const float u[3], float v);

// The pitch factor of a source at p moving at u against the camera.
float doppler_factor(const float p[3], const float u[3]);

// Once a frame while an audio device is open: m = 0.1 x volume x master for
// the watched rider (master 0 silences all, 1 is full).
void update_engine_sounds(float master);
