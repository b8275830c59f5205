// Script sounds: the 256 sound slots a track script fills with sample files
// and plays in the world, and their rendering at each audio update with
// distance attenuation, stereo pan and the Doppler shift against the
// listener. Voices play through the platform's audio device.
//
// Sample files: raw signed 16-bit little-endian mono; each sample becomes
// its high byte with the top bit flipped (8-bit unsigned), a trailing odd
// byte is ignored.
//
// Main thread only.
#pragma once

struct audio_state;
struct sound_handle;

constexpr int kMaxSoundSlots = 256;

struct sound_slot {
    sound_handle* voice;
    const char* name; // interned: later slots of the same file clone this voice
    float position[3];
    float velocity[3];
    float frequency; // samples per second before the Doppler shift
    float volume;    // before distance attenuation
};

extern sound_slot sound_slots[kMaxSoundSlots];
extern int sound_slot_count;

// The device new voices are made on; null plays nothing (no voice is made,
// so tq.add_sound gives -1). The game sets it at start-up.
extern audio_state* script_sound_device;

int sound_slot_add(const char* name); // slot index, or -1
int sound_slot_start(int slot);
int sound_slot_stop(int slot);
int sound_slot_set_loop(int slot, int flag);
int sound_slot_set_freq(int slot, float frequency);
int sound_slot_set_vol(int slot, float volume);
int sound_slot_set_pos(int slot, const float position[3]);
int sound_slot_set_vel(int slot, const float velocity[3]);

// Frees every slot's voice and sets the count to 0.
void free_script_sounds();

// What one slot's voice gets at an audio update, worked out without the
// device (tests): rate in samples per second, volume 0..32767, pan
// -32768..32767. master: 0.1 x volume setting x master factor;
// competitor: 0.1 x the competitor volume setting.
struct sound_slot_mix {
    int rate;
    int volume;
    int pan;
};
sound_slot_mix script_sound_mix(const sound_slot& slot, const float listener[3], const float right[3],
                                const float listener_velocity[3], float master, float competitor);

// Once per audio update: every slot's rate, volume and pan from the camera
// of the last drawn frame (it stands still for the Doppler shift).
void update_script_sounds(float master, float competitor);
