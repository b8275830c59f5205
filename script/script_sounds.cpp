// The script sound slots: loading raw 16-bit sample files into voices, the
// slot operations behind the sound natives, and each audio update's rate,
// volume and pan of every slot against the listener.
#include "script/script_sounds.h"

#include "core/alloc.h"
#include "core/files.h"
#include "core/intern.h"
#include "platform/audio.h"
#include "script/script_natives_local.h"
#include "view/cameras.h"
#include "view/frame.h"

#include <cmath>
#include <cstring>

using namespace script_detail;

// Keeps a packed array of sound slots and turns each one into the rate, volume and pan of a voice.
// sound_slot_add fills the next slot from a sample file, or by cloning an earlier slot's voice,
// and gives the index the other calls take. Starting, stopping and looping go straight to the
// voice, while frequency, volume, position and velocity are only stored and reach the voice at the
// next update_script_sounds. That update runs script_sound_mix on each slot in use against the
// camera. The natives at the end unpack script arguments and push the slot calls' results.
sound_slot sound_slots[kMaxSoundSlots];
int sound_slot_count = 0;
audio_state* script_sound_device = nullptr;

namespace {

// Seconds sound takes to travel one foot.
constexpr float kSoundSecondsPerFoot = 0.0008767085f;
constexpr int kSampleBlock = 1024;

// The bound is sound_slot_count, not the array size, so the index of a slot not yet added gives
// null, which the slot calls turn into a result of 0.
sound_slot* slot_at(int slot)
{
    return slot >= 0 && slot < sound_slot_count ? &sound_slots[slot] : nullptr;
}

float dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The pitch factor of a source against a listener.
float doppler(const float source[3], const float velocity[3], const float listener[3],
              const float listener_velocity[3])
{
    float o[3] = {listener[0] - source[0], listener[1] - source[1], listener[2] - source[2]};
    float d2 = dot(o, o);
    // Within 1/32 ft there is no useful direction and the division below could be by zero, so the
    // pitch stays unshifted.
    if (d2 < 1.0f / 1024.0f)
        return 1.0f;
    float inv = float(1.0 / std::sqrt(double(d2)));
    // Unit vector from source to listener. A listener moving along it recedes, which lowers the
    // factor; a source moving along it approaches, which raises it. At 100 ft/s towards a still
    // listener den is about 0.912 and the factor about 1.096.
    float e[3] = {o[0] * inv, o[1] * inv, o[2] * inv};
    float num = 1.0f - kSoundSecondsPerFoot * dot(listener_velocity, e);
    float den = 1.0f - kSoundSecondsPerFoot * dot(velocity, e);
    if (double(num) > 8.0 * double(den))
        return 0.125f;
    return num / den;
}

// The samples of a file: 8-bit unsigned from the high bytes of 16-bit
// little-endian pairs. Null when it does not open, is empty or memory runs
// out; the caller frees the buffer.
uint8_t* read_samples(const char* name, int* count)
{
    file_stream* f = file_open(name, "rb");
    if (!f)
        return nullptr;
    uint8_t* samples = nullptr;
    int n = 0, room = 0;
    uint8_t pair[2 * kSampleBlock];
    bool failed = false;
    for (;;) {
        size_t got = file_read(f, pair, sizeof pair);
        if (got < 2)
            break;
        int pairs = int(got / 2);
        // n never exceeds room and pairs is at most kSampleBlock, so growing by one block is
        // enough even after short reads.
        if (n + pairs > room) {
            room += kSampleBlock;
            // Kept in a separate pointer so that on failure samples still names the old block,
            // which the cleanup after the loop frees.
            auto* grown = static_cast<uint8_t*>(checked_realloc(samples, size_t(room)));
            if (!grown) {
                failed = true;
                break;
            }
            samples = grown;
        }
        // Takes the high byte of each pair; the flip moves signed zero to the unsigned midpoint,
        // so 0x00 becomes 0x80 and 0xFF becomes 0x7F.
        for (int k = 0; k < pairs; ++k)
            samples[n + k] = uint8_t(pair[2 * k + 1] ^ 0x80);
        n += pairs;
        // After an odd count the next read would start on a high byte and swap the halves of every
        // later pair, so reading ends here.
        if (got % 2)
            break;
    }
    file_close(f);
    if (failed || n == 0) {
        checked_free(samples);
        return nullptr;
    }
    *count = n;
    return samples;
}

} // namespace

int sound_slot_add(const char* name)
{
    if (sound_slot_count >= kMaxSoundSlots || !name || !name[0])
        return -1;
    const char* interned = intern_text(name);
    sound_handle* voice = nullptr;
    // Equal names share one interned pointer, so == is enough. The first match supplies the voice
    // without reading the file again, and a failed clone gives -1 with no second try from the
    // file.
    for (int i = 0; i < sound_slot_count && !voice; ++i)
        if (sound_slots[i].name == interned) {
            voice = sound_clone(sound_slots[i].voice);
            if (!voice)
                return -1;
        }
    if (!voice) {
        int count = 0;
        uint8_t* samples = read_samples(name, &count);
        if (!samples)
            return -1;
        voice = script_sound_device ? sound_create(script_sound_device, count, samples, 0) : nullptr;
        checked_free(samples);
        if (!voice)
            return -1;
    }
    // The slot is taken only once a voice exists, so the failures above leave the count as it was.
    // Clearing it drops what an earlier, freed sound left there; its volume of 0 keeps the sound
    // silent until the script sets one.
    sound_slot& s = sound_slots[sound_slot_count];
    s = {};
    s.voice = voice;
    s.name = interned;
    sound_set_loop(voice, 0);
    sound_set_volume(voice, 0);
    return sound_slot_count++;
}

int sound_slot_start(int slot)
{
    sound_slot* s = slot_at(slot);
    return s ? sound_play(s->voice) : 0;
}

int sound_slot_stop(int slot)
{
    sound_slot* s = slot_at(slot);
    return s ? sound_stop(s->voice) : 0;
}

int sound_slot_set_loop(int slot, int flag)
{
    sound_slot* s = slot_at(slot);
    return s ? sound_set_loop(s->voice, flag != 0) : 0;
}

int sound_slot_set_freq(int slot, float frequency)
{
    sound_slot* s = slot_at(slot);
    if (!s)
        return 0;
    // Stored unchecked: script_sound_mix clamps the resulting rate, so zero or negative values are
    // accepted here.
    s->frequency = frequency;
    return 1;
}

int sound_slot_set_vol(int slot, float volume)
{
    sound_slot* s = slot_at(slot);
    if (!s)
        return 0;
    s->volume = volume;
    return 1;
}

int sound_slot_set_pos(int slot, const float position[3])
{
    sound_slot* s = slot_at(slot);
    if (!s)
        return 0;
    memcpy(s->position, position, sizeof s->position);
    return 1;
}

int sound_slot_set_vel(int slot, const float velocity[3])
{
    sound_slot* s = slot_at(slot);
    if (!s)
        return 0;
    memcpy(s->velocity, velocity, sizeof s->velocity);
    return 1;
}

// With the count at 0 every old index is refused by slot_at, and the stale names left in the array
// are no longer searched by sound_slot_add.
void free_script_sounds()
{
    for (int i = 0; i < sound_slot_count; ++i) {
        sound_free(sound_slots[i].voice);
        sound_slots[i].voice = nullptr;
    }
    sound_slot_count = 0;
}

sound_slot_mix script_sound_mix(const sound_slot& slot, const float listener[3], const float right[3],
                                const float listener_velocity[3], float master, float competitor)
{
    sound_slot_mix mix = {};
    float d = doppler(slot.position, slot.velocity, listener, listener_velocity);
    double rate = std::trunc(double(slot.frequency) * double(d));
    // Not a number (a zero denominator meeting a zero numerator) plays at
    // the slowest rate, as a never-set frequency does.
    mix.rate = !(rate >= 100.0) ? 100 : (rate > 1000000.0 ? 1000000 : int(rate));

    float o[3] = {listener[0] - slot.position[0], listener[1] - slot.position[1], listener[2] - slot.position[2]};
    float r2 = dot(o, o);
    float r = std::sqrt(r2);
    // Full loudness up to 1 ft, then falling with distance: at 49 ft fall is 2 and the gain is
    // 1/2, at 97 ft it is 1/3.
    float fall = (r - 1.0f) / 48.0f + 1.0f;
    float a = 1.0f / (fall > 1.0f ? fall : 1.0f);
    float g = a * slot.volume;
    // Clamped before the master factors, so a slot volume above 1 makes a sound carry further but
    // never louder than full. The negated test also turns a NaN into 0.
    g = !(g > 0.0f) ? 0.0f : (g > 1.0f ? 1.0f : g);
    g = g * master * competitor;
    // For example slot volume 1 at 49 ft with master 0.8 and competitor 1 gives g = 0.4 and a
    // volume of 13106.
    float v = g * 32767.0f;
    mix.volume = !(v > 0.0f) ? 0 : (g > 1.0f ? 32767 : int(std::trunc(v)));

    if (r2 < 1.0f / 1024.0f) {
        mix.pan = 0;
    } else {
        // o points from source to listener, hence the minus: a source directly to the right gives
        // 32767, one directly ahead gives 0. The branch above keeps r from being zero here.
        float p = -dot(o, right) / r * 32767.0f;
        mix.pan = !(p > -32768.0f) ? -32768 : (p > 32767.0f ? 32767 : int(std::trunc(p)));
    }
    return mix;
}

void update_script_sounds(float master, float competitor)
{
    const float* m = view_camera.rotation;
    // The right axis is every third element of the rotation, starting at the first.
    const float right[3] = {m[0], m[3], m[6]};
    for (int i = 0; i < sound_slot_count; ++i) {
        sound_slot& s = sound_slots[i];
        sound_slot_mix mix = script_sound_mix(s, view_camera.position, right, view_velocity, master, competitor);
        sound_set_rate(s.voice, mix.rate);
        sound_set_volume(s.voice, mix.volume);
        sound_set_pan(s.voice, mix.pan);
    }
}

namespace script_detail {

duk_ret_t native_add_sound(duk_context* ctx)
{
    const char* name = arg_text(ctx, 0);
    if (!name[0] || !script_file_allowed(name))
        return push_number(ctx, -1);
    return push_number(ctx, sound_slot_add(name));
}

duk_ret_t native_start_sound(duk_context* ctx)
{
    return push_number(ctx, sound_slot_start(arg_int(ctx, 0)));
}

duk_ret_t native_stop_sound(duk_context* ctx)
{
    return push_number(ctx, sound_slot_stop(arg_int(ctx, 0)));
}

duk_ret_t native_set_sound_loop(duk_context* ctx)
{
    return push_number(ctx, sound_slot_set_loop(arg_int(ctx, 0), arg_int(ctx, 1)));
}

duk_ret_t native_set_sound_freq(duk_context* ctx)
{
    return push_number(ctx, sound_slot_set_freq(arg_int(ctx, 0), arg_float(ctx, 1)));
}

duk_ret_t native_set_sound_vol(duk_context* ctx)
{
    return push_number(ctx, sound_slot_set_vol(arg_int(ctx, 0), arg_float(ctx, 1)));
}

duk_ret_t native_set_sound_pos(duk_context* ctx)
{
    const float p[3] = {arg_coordinate(ctx, 1), arg_coordinate(ctx, 2), arg_coordinate(ctx, 3)};
    return push_number(ctx, sound_slot_set_pos(arg_int(ctx, 0), p));
}

duk_ret_t native_set_sound_vel(duk_context* ctx)
{
    const float v[3] = {arg_coordinate(ctx, 1), arg_coordinate(ctx, 2), arg_coordinate(ctx, 3)};
    return push_number(ctx, sound_slot_set_vel(arg_int(ctx, 0), v));
}

} // namespace script_detail
