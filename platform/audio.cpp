// The audio interface: the choice of driver, the current driver, the null
// driver that answers while none is open, and the sound calls that forward
// to the current driver's table.
#include "platform/audio.h"

#include "platform/audio_local.h"
#include "platform/log.h"
#include "platform/options.h"

namespace {

const audio_driver* g_current = nullptr;

const audio_driver& active()
{
    return g_current ? *g_current : null_audio_driver;
}

// A sound whose creation failed is null; calls on it answer as the null
// driver does instead of reaching a driver.
const audio_driver& driver_for(const sound_handle* sound)
{
    return sound ? active() : null_audio_driver;
}

// Device drivers in order of preference, each behind its on/off option.
struct driver_choice {
    const char* option;
    const audio_driver* driver;
};
constexpr driver_choice kChoices[] = {
    {"dsnd", &dsound_driver},
    {"waveout", &waveout_driver},
};

audio_state* null_open(window*) { return nullptr; }
audio_state* null_open_readback(window*, int, int) { return nullptr; }
void null_close(audio_state*) {}
int null_update(audio_state*) { return 1; }
uint8_t* null_read_mix(audio_state*) { return nullptr; }
sound_handle* null_create(audio_state*, int, const uint8_t*, int) { return nullptr; }
sound_handle* null_clone(sound_handle*) { return nullptr; }
void null_free(sound_handle*) {}
int null_fail(sound_handle*) { return 0; }
int null_fail_value(sound_handle*, int) { return 0; }
int null_set_loop(sound_handle*, int) { return 1; }
int null_stream_write(sound_handle*, int, const uint8_t*, int) { return 0; }

} // namespace

const audio_driver null_audio_driver = {
    null_open,
    null_open_readback,
    null_close,
    null_update,
    null_read_mix,
    null_create,
    null_clone,
    null_free,
    null_fail,
    null_fail,
    null_fail_value,
    null_fail_value,
    null_fail_value,
    null_set_loop,
    null_fail,
    null_stream_write,
};

audio_state* audio_open(window* w)
{
    if (g_current)
        return nullptr;
    for (const driver_choice& choice : kChoices) {
        if (!option_bool(choice.option, 1))
            continue;
        if (audio_state* state = choice.driver->open(w)) {
            g_current = choice.driver;
            return state;
        }
    }
    return nullptr;
}

audio_state* audio_open_readback(window* w, int rate, int frames)
{
    if (g_current)
        return nullptr;
    audio_state* state = readback_driver.open_readback(w, rate, frames);
    if (state)
        g_current = &readback_driver;
    return state;
}

void audio_close(audio_state* state)
{
    const audio_driver* driver = g_current;
    g_current = nullptr;
    if (driver)
        driver->close(state);
}

int audio_update(audio_state* state)
{
    return active().update(state);
}

uint8_t* audio_read_mix(audio_state* state)
{
    return active().read_mix(state);
}

const audio_driver* audio_current_driver()
{
    return g_current;
}

sound_handle* sound_create(audio_state* state, int length, const uint8_t* samples, int rate)
{
    return active().create(state, length, samples, rate);
}

sound_handle* sound_clone(sound_handle* sound)
{
    return driver_for(sound).clone(sound);
}

void sound_free(sound_handle* sound)
{
    driver_for(sound).free(sound);
}

int sound_play(sound_handle* sound)
{
    return driver_for(sound).play(sound);
}

int sound_stop(sound_handle* sound)
{
    return driver_for(sound).stop(sound);
}

int sound_set_rate(sound_handle* sound, int rate)
{
    return driver_for(sound).set_rate(sound, rate);
}

int sound_set_volume(sound_handle* sound, int volume)
{
    return driver_for(sound).set_volume(sound, volume);
}

int sound_set_pan(sound_handle* sound, int pan)
{
    return driver_for(sound).set_pan(sound, pan);
}

int sound_set_loop(sound_handle* sound, int flag)
{
    return driver_for(sound).set_loop(sound, flag);
}

int sound_get_position(sound_handle* sound)
{
    return driver_for(sound).get_position(sound);
}

int sound_stream_write(sound_handle* sound, int length, const uint8_t* bytes, int offset)
{
    return driver_for(sound).stream_write(sound, length, bytes, offset);
}

namespace {

int ranged_option(const char* name, int default_value, int low, int high)
{
    int value = option_int(name, default_value);
    if (value < low || value > high) {
        log_printf("%s %d out of range %d..%d, using %d\n", name, value, low, high, default_value);
        return default_value;
    }
    return value;
}

} // namespace

// The mixer hears at most this many voice sides a block, and the output runs
// at a rate whose 1/64 s fragment holds at least one frame.
int audio_option_channels()
{
    return ranged_option("sound-channels", 16, 1, 1024);
}

int audio_option_rate()
{
    return ranged_option("sound-rate", 22050, 4000, 192000);
}
