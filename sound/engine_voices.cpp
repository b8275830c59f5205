// The frame's engine sound step: for every rider with a voice, make the
// samples that keep the write position 0.1 s ahead of the play position,
// stream them into the platform voice, and place the voice against the
// camera (loudness by distance, stereo pan, Doppler-shifted rate).
#include "sound/engine_sound.h"

#include "sound/engine_workers.h"

#include "game/frame_loop.h"
#include "game/setting_widgets.h"
#include "platform/audio.h"
#include "race/session_utils.h"
#include "riders/rider.h"
#include "riders/rider_engine.h"
#include "view/cameras.h"
#include "view/frame.h"

#include <cmath>

void (*render_script_sounds)(float m) = [](float) {};

namespace {

// The play position plus the ring and 0.1 s (4410 samples) of lead.
constexpr int kLeadOffset = kEngineRingSize + 4410;
constexpr float kNearSquared = 1.0f / 1024.0f;

float dot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void camera_offset(const float p[3], float o[3])
{
    for (int i = 0; i < 3; ++i)
        o[i] = view_camera.position[i] - p[i];
}

} // namespace

float doppler_factor(const float p[3], const float u[3])
{
    float o[3];
    camera_offset(p, o);
    float length_squared = dot3(o, o);
    if (!(length_squared >= kNearSquared))
        return 1.0f;
    float inverse = float(1.0 / std::sqrt(double(length_squared)));
    float e[3] = {o[0] * inverse, o[1] * inverse, o[2] * inverse};
    float num = 1.0f - kSoundSecondsPerUnit * dot3(view_velocity, e);
    float den = 1.0f - kSoundSecondsPerUnit * dot3(u, e);
    // A source at or past the speed of sound (den 0 or below) comes here
    // too; 0.125 rather than 8 is how the shift has always sounded.
    if (double(num) > 8.0 * double(den))
        return 0.125f;
    float d = num / den;
    return std::isfinite(d) ? d : 1.0f;
}

engine_voice_place place_engine_voice(const float p[3], const float u[3], float v)
{
    engine_voice_place place;
    float d = doppler_factor(p, u);
    float o[3];
    camera_offset(p, o);
    float length_squared = dot3(o, o);
    float r = std::sqrt(length_squared);
    float spread = (r - 1.0f) / 48.0f + 1.0f;
    float a = 1.0f / (spread > 1.0f ? spread : 1.0f);
    v *= a;
    if (!(d >= 100.0f / 44100.0f))
        place.rate = 100;
    else if (d > 22.675737f)
        place.rate = 1000000;
    else
        place.rate = int(d * 44100.0f);
    float loud = v * 32767.0f;
    place.volume = !(loud >= 0.0f) ? 0 : (v > 1.0f ? 32767 : int(loud));
    place.pan = 0;
    if (length_squared >= kNearSquared && std::isfinite(length_squared)) {
        const float* m = view_camera.rotation;
        float right[3] = {m[0], m[3], m[6]};
        float side = -dot3(o, right) / r;
        if (side >= -1.0f && side <= 1.0f)
            place.pan = int(side * 32767.0f);
    }
    return place;
}

namespace {

// One voice's share of a frame: what the main thread read for it, and the
// bytes the synthesis makes.
struct voice_job {
    engine_voice* voice;
    float rpm, throttle, torque;
    int n;
    int from; // the write position before
};

voice_job jobs[kEngineVoiceSlots];
uint8_t job_bytes[kEngineVoiceSlots][kMaxEngineSamplesPerUpdate];

void synthesize_job(int i, void*)
{
    voice_job& j = jobs[i];
    synthesize_engine_samples(j.voice, j.rpm, j.throttle, j.torque, j.n, job_bytes[i]);
}

// Below this many samples in all (a steady frame makes about 735 a voice)
// waking the workers costs more than it saves.
constexpr int kSamplesForWorkers = 40000;

} // namespace

void update_engine_sounds(float master)
{
    float m = float(0.1 * double(volume_slider.value) * double(master));
    float competitors = m * 0.1f * competitor_volume_slider.value;
    // The rider and platform reads first, then the synthesis of every voice
    // (on the workers when there is much of it), then the writes and the
    // placing, slot by slot.
    int count = 0, total = 0;
    for (int j = 0; j < kEngineVoiceSlots && j < rider_slot_count; ++j) {
        rider* r = rider_slots[j];
        engine_voice* v = &engine_voices[j];
        if (!r || !v->sound)
            continue;
        int n = (sound_get_position(v->sound) + kLeadOffset - v->write_position) % kEngineRingSize;
        if (n <= 0)
            continue;
        if (n > kMaxEngineSamplesPerUpdate)
            n = kMaxEngineSamplesPerUpdate;
        jobs[count++] = {v, rider_get_rpm(r), rider_get_throttle(r), rider_get_engine_torque(r), n, v->write_position};
        total += n;
    }
    if (total >= kSamplesForWorkers) {
        run_engine_jobs(count, synthesize_job, nullptr);
    } else {
        for (int i = 0; i < count; ++i)
            synthesize_job(i, nullptr);
    }
    for (int i = 0; i < count; ++i)
        sound_stream_write(jobs[i].voice->sound, jobs[i].n, job_bytes[i], jobs[i].from);
    for (int j = 0; j < kEngineVoiceSlots && j < rider_slot_count; ++j) {
        rider* r = rider_slots[j];
        engine_voice* v = &engine_voices[j];
        if (!r || !v->sound)
            continue;
        float target = rider_hidden(j) ? 0.0f : (j == loop_state.watched_slot ? m : competitors);
        dBodyID body = rider_get_frame_body(r);
        const dReal* at = dBodyGetPosition(body);
        const dReal* moving = dBodyGetLinearVel(body);
        float p[3] = {float(at[0]), float(at[1]), float(at[2])};
        float u[3] = {float(moving[0]), float(moving[1]), float(moving[2])};
        // The throttle's gain (closed .. open) scales the loudness, so a
        // shut throttle sounds quieter than an open one.
        float gain = v->throttle_gain > 0.0f ? v->throttle_gain : 0.0f;
        engine_voice_place place = place_engine_voice(p, u, target * v->loudness * gain);
        sound_set_rate(v->sound, place.rate);
        sound_set_volume(v->sound, place.volume);
        sound_set_pan(v->sound, place.pan);
    }
    render_script_sounds(m);
}
