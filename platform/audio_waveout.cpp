// The waveOut driver: the software mixer on an audio thread of its own,
// which mixes one fragment (1/64 s) at a time under the audio mutex and
// queues it on SDL's audio device, keeping M fragments queued ahead. A
// device that stops taking fragments is reset after about a second.
//
// SDL copies what is queued, so one fragment buffer serves every write, and
// "fragment b is done" becomes "no more than M - 1 fragments are queued".
#include "platform/audio_local.h"

#include "platform/log.h"
#include "platform/options.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

struct waveout_state {
    SDL_AudioDeviceID device;      // non-zero while open
    int mixahead;                  // M: fragments kept queued
    uint8_t* fragment;             // the block the mixer writes
    int fragment_bytes;
    int rate;
    int channels;
    bool thread_runs;
    SDL_Thread* thread;
    SDL_mutex* mutex;              // the audio mutex
    mixer_output output;
    std::atomic<int> fragments_written;
    std::atomic<uint8_t> flags;    // waveout_error, waveout_stop
    bool audio_initialised;        // SDL's audio subsystem, ours to quit
};

waveout_state g;

// Taken around every mixer call once the mutex exists.
struct audio_lock {
    SDL_mutex* mutex;
    audio_lock() : mutex(g.mutex)
    {
        if (mutex)
            SDL_LockMutex(mutex);
    }
    ~audio_lock()
    {
        if (mutex)
            SDL_UnlockMutex(mutex);
    }
    audio_lock(const audio_lock&) = delete;
    audio_lock& operator=(const audio_lock&) = delete;
};

void clear_state()
{
    g.device = 0;
    g.mixahead = 0;
    g.fragment = nullptr;
    g.fragment_bytes = 0;
    g.rate = 0;
    g.channels = 0;
    g.thread_runs = false;
    g.thread = nullptr;
    g.mutex = nullptr;
    g.output = mixer_output{};
    g.fragments_written = 0;
    g.flags = 0;
    g.audio_initialised = false;
}

// Name and channel count of the default output. 0 when there is none.
// Channels are 0 when the device does not say.
int describe_default_output(char* name, size_t room, int* channels)
{
    char* default_name = nullptr;
    SDL_AudioSpec format{};
    if (SDL_GetDefaultAudioInfo(&default_name, &format, 0) == 0) {
        snprintf(name, room, "%s", default_name ? default_name : "default output");
        SDL_free(default_name);
        *channels = format.channels;
        return 1;
    }
    int count = SDL_GetNumAudioDevices(0);
    if (count == 0)
        return 0;
    *channels = 0;
    if (count > 0) {
        const char* first = SDL_GetAudioDeviceName(0, 0);
        snprintf(name, room, "%s", first ? first : "default output");
        if (SDL_GetAudioDeviceSpec(0, 0, &format) == 0)
            *channels = format.channels;
    } else {
        // The driver cannot list its devices, but its default may still open.
        const char* driver = SDL_GetCurrentAudioDriver();
        snprintf(name, room, "%s output", driver ? driver : "default");
    }
    return 1;
}

// Waits until no more than M - 1 fragments are queued, so the next one makes
// M. A device that takes nothing for 67 looks 15 ms apart is reset, which
// drops what it holds, and the wait starts over.
void wait_for_room()
{
    const Uint32 room = Uint32(g.mixahead - 1) * Uint32(g.fragment_bytes);
    for (;;) {
        for (int look = 0; look < waveout_look_count; ++look) {
            if (SDL_GetQueuedAudioSize(g.device) <= room)
                return;
            SDL_Delay(waveout_look_ms);
        }
        SDL_ClearQueuedAudio(g.device);
        log_printf("Audio thread: Timeout on fragment %d\n", g.fragments_written.load());
    }
}

int SDLCALL audio_thread(void*)
{
    log_printf("Audio thread begin\n");
    while (!(g.flags & waveout_stop)) {
        int written = ++g.fragments_written;
        g.output.output = g.fragment;
        SDL_LockMutex(g.mutex);
        mixer_mix_block(&g.output);
        SDL_UnlockMutex(g.mutex);
        if (SDL_QueueAudio(g.device, g.fragment, Uint32(g.fragment_bytes)) != 0) {
            log_printf("Audio thread: Write error\n");
            g.flags |= waveout_error;
        }
        if (written < g.mixahead)
            continue;
        wait_for_room();
    }
    log_printf("Audio thread end\n");
    g.flags &= uint8_t(~waveout_stop);
    return 0;
}

void waveout_close(audio_state*);

audio_state* waveout_open(window*)
{
    log_printf("Opening waveOut audio...\n");
    if (g.device) {
        log_printf("Audio already open\n");
        return nullptr;
    }
    clear_state();
    char name[256];
    int device_channels = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_printf("No audio device\n");
        return nullptr;
    }
    if (!describe_default_output(name, sizeof name, &device_channels)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        log_printf("No audio device\n");
        return nullptr;
    }
    g.audio_initialised = true;
    log_printf("Found a %s\n", name);

    const int voice_limit = audio_option_channels();
    const int rate = audio_option_rate();
    const int milliseconds = option_int("sound-mixahead", 125);
    const int frames = rate / 64;
    g.mixahead = waveout_mixahead_fragments(milliseconds);
    // Only a device that says it has one channel gets mono.
    g.channels = device_channels == 1 ? 1 : 2;
    g.rate = rate;
    g.fragment_bytes = frames * g.channels;
    g.output.frames = frames;
    g.output.mixer_rate = rate;
    g.output.stereo = g.channels == 2;
    g.output.voice_limit = voice_limit;
    log_printf("Waveout rate: %d\n", rate);
    log_printf("Waveout channels: %d\n", voice_limit);
    log_printf("Waveout mixahead: %d\n", g.mixahead * 1000 / 64);

    // A rate below 64 Hz leaves no frame in a fragment.
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_U8;
    want.channels = Uint8(g.channels);
    want.samples = Uint16(frames > 0 && frames < 65536 ? frames : 0);
    SDL_AudioDeviceID device = frames > 0 ? SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0) : 0;
    if (!device) {
        log_printf("Can't open waveOut\n");
        g.audio_initialised = false;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    g.device = device;

    g.fragment = static_cast<uint8_t*>(malloc(size_t(g.fragment_bytes)));
    g.output.left_accumulator = static_cast<int32_t*>(malloc(4 * size_t(frames)));
    g.output.right_accumulator = g.output.stereo ? static_cast<int32_t*>(malloc(4 * size_t(frames))) : nullptr;
    if (!g.fragment || !g.output.left_accumulator || (g.output.stereo && !g.output.right_accumulator)) {
        log_printf("malloc() failed\n");
        waveout_close(nullptr);
        return nullptr;
    }
    g.mutex = SDL_CreateMutex();
    if (!g.mutex) {
        log_printf("Can't create mutex\n");
        waveout_close(nullptr);
        return nullptr;
    }
    SDL_PauseAudioDevice(g.device, 0);
    g.thread = SDL_CreateThread(audio_thread, "audio", nullptr);
    if (!g.thread) {
        log_printf("Can't create thread\n");
        waveout_close(nullptr);
        return nullptr;
    }
    g.thread_runs = true;
    log_printf("Audio opened!\n");
    return reinterpret_cast<audio_state*>(&g);
}

void waveout_close(audio_state*)
{
    if (!g.device) {
        log_printf("Can't close audio, not open\n");
        return;
    }
    log_printf("Closing audio\n");
    if (g.thread_runs) {
        g.flags |= waveout_stop;
        while (g.flags & waveout_stop)
            std::this_thread::yield();
        SDL_WaitThread(g.thread, nullptr);
        g.thread = nullptr;
        g.thread_runs = false;
    }
    if (g.mutex)
        SDL_DestroyMutex(g.mutex);
    g.mutex = nullptr;
    SDL_ClearQueuedAudio(g.device);
    SDL_CloseAudioDevice(g.device);
    g.device = 0;
    free(g.fragment);
    free(g.output.left_accumulator);
    free(g.output.right_accumulator);
    g.fragment = nullptr;
    g.output.left_accumulator = g.output.right_accumulator = nullptr;
    if (g.audio_initialised)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g.audio_initialised = false;
}

int waveout_update(audio_state*)
{
    return 1;
}

uint8_t* waveout_read_mix(audio_state*)
{
    return nullptr;
}

audio_state* waveout_open_readback(window*, int, int)
{
    return nullptr;
}

mixer_voice* voice_of(sound_handle* sound)
{
    return reinterpret_cast<mixer_voice*>(sound);
}

sound_handle* waveout_create(audio_state*, int length, const uint8_t* samples, int rate)
{
    audio_lock lock;
    return reinterpret_cast<sound_handle*>(mixer_create_sound(&g.output, length, samples, rate));
}

sound_handle* waveout_clone(sound_handle* sound)
{
    audio_lock lock;
    return reinterpret_cast<sound_handle*>(mixer_clone_sound(voice_of(sound)));
}

void waveout_free(sound_handle* sound)
{
    audio_lock lock;
    mixer_free_sound(voice_of(sound));
}

int waveout_play(sound_handle* sound)
{
    audio_lock lock;
    return mixer_play(voice_of(sound));
}

int waveout_stop_sound(sound_handle* sound)
{
    audio_lock lock;
    return mixer_stop(voice_of(sound));
}

int waveout_set_rate(sound_handle* sound, int rate)
{
    audio_lock lock;
    return mixer_set_rate(voice_of(sound), rate);
}

int waveout_set_volume(sound_handle* sound, int volume)
{
    audio_lock lock;
    return mixer_set_volume(voice_of(sound), volume);
}

int waveout_set_pan(sound_handle* sound, int pan)
{
    audio_lock lock;
    return mixer_set_pan(voice_of(sound), pan);
}

int waveout_set_loop(sound_handle* sound, int flag)
{
    audio_lock lock;
    return mixer_set_loop(voice_of(sound), flag);
}

int waveout_get_position(sound_handle* sound)
{
    audio_lock lock;
    return mixer_get_position(voice_of(sound));
}

int waveout_stream_write(sound_handle* sound, int length, const uint8_t* bytes, int offset)
{
    audio_lock lock;
    return mixer_stream_write(voice_of(sound), length, bytes, offset);
}

} // namespace

int waveout_mixahead_fragments(int milliseconds)
{
    const int64_t scaled = int64_t(milliseconds) * 64;
    if (scaled > 32999)
        return 32;
    if (scaled < 1000)
        return 1;
    return int(scaled / 1000);
}

waveout_info waveout_query()
{
    waveout_info info{};
    info.open = g.device != 0;
    info.rate = g.rate;
    info.channels = g.channels;
    info.frames = g.output.frames;
    info.fragment_bytes = g.fragment_bytes;
    info.mixahead = g.mixahead;
    info.voice_limit = g.output.voice_limit;
    info.fragments_written = g.fragments_written;
    info.flags = g.flags;
    return info;
}

void waveout_pause_device(int paused)
{
    if (g.device)
        SDL_PauseAudioDevice(g.device, paused);
}

const audio_driver waveout_driver = {
    waveout_open,
    waveout_open_readback,
    waveout_close,
    waveout_update,
    waveout_read_mix,
    waveout_create,
    waveout_clone,
    waveout_free,
    waveout_play,
    waveout_stop_sound,
    waveout_set_rate,
    waveout_set_volume,
    waveout_set_pan,
    waveout_set_loop,
    waveout_get_position,
    waveout_stream_write,
};
