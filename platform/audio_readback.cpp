// The readback driver: the software mixer into memory, one stereo block per
// request, for recording the game's sound to a file (--record-audio). No
// device, no thread and no lock: the main thread mixes when it asks.
#include "platform/audio_local.h"

#include "platform/log.h"
#include "platform/options.h"

#include <cstdlib>

namespace {

// Keeps one mixer_output and one heap block for the whole process. readback_open_readback fills
// the record, divides the block into its buffers and hands out the record's address as the
// audio_state. readback_read_mix then mixes on the caller's thread, and the sound functions cast
// their handles and pass them to the mixer. They need no lock because no block is being mixed
// between calls.
mixer_output g_output;
uint8_t* g_memory = nullptr;  // both accumulators, then the output block

mixer_output* output_of(audio_state* state)
{
    return reinterpret_cast<mixer_output*>(state);
}

mixer_voice* voice_of(sound_handle* sound)
{
    return reinterpret_cast<mixer_voice*>(sound);
}

audio_state* readback_open(window*)
{
    return nullptr;
}

audio_state* readback_open_readback(window*, int rate, int frames)
{
    log_printf("Opening readback audio...\n");
    g_output = mixer_output{};
    g_output.frames = frames;
    g_output.mixer_rate = rate;
    g_output.stereo = 1;
    g_output.voice_limit = audio_option_channels();
    // 4 bytes a frame for each accumulator and 2 for the interleaved output.
    g_memory = frames >= 0 ? static_cast<uint8_t*>(malloc(10 * size_t(frames))) : nullptr;
    // A negative frame count also ends here, turned down before the cast to size_t could make it
    // huge.
    if (!g_memory) {
        log_printf("Malloc failed\n");
        return nullptr;
    }
    // The accumulators come first so that both int32_t arrays stay aligned. With 256 frames the
    // block is 2560 bytes: left at 0, right at 1024, output at 2048.
    g_output.left_accumulator = reinterpret_cast<int32_t*>(g_memory);
    g_output.right_accumulator = reinterpret_cast<int32_t*>(g_memory + 4 * size_t(frames));
    g_output.output = g_memory + 8 * size_t(frames);
    log_printf("Audio opened!\n");
    return reinterpret_cast<audio_state*>(&g_output);
}

void readback_close(audio_state*)
{
    // free accepts null, so closing after a failed open does no harm.
    free(g_memory);
    g_memory = nullptr;
    g_output = mixer_output{};
}

int readback_update(audio_state*)
{
    return 1;
}

// Each call returns the same buffer, so the caller must use or copy a block before asking for the
// next one or closing.
uint8_t* readback_read_mix(audio_state* state)
{
    mixer_output* output = output_of(state);
    mixer_mix_block(output);
    return output->output;
}

sound_handle* readback_create(audio_state* state, int length, const uint8_t* samples, int rate)
{
    return reinterpret_cast<sound_handle*>(mixer_create_sound(output_of(state), length, samples, rate));
}

sound_handle* readback_clone(sound_handle* sound)
{
    return reinterpret_cast<sound_handle*>(mixer_clone_sound(voice_of(sound)));
}

void readback_free(sound_handle* sound)
{
    mixer_free_sound(voice_of(sound));
}

int readback_play(sound_handle* sound)
{
    return mixer_play(voice_of(sound));
}

int readback_stop(sound_handle* sound)
{
    return mixer_stop(voice_of(sound));
}

int readback_set_rate(sound_handle* sound, int rate)
{
    return mixer_set_rate(voice_of(sound), rate);
}

int readback_set_volume(sound_handle* sound, int volume)
{
    return mixer_set_volume(voice_of(sound), volume);
}

int readback_set_pan(sound_handle* sound, int pan)
{
    return mixer_set_pan(voice_of(sound), pan);
}

int readback_set_loop(sound_handle* sound, int flag)
{
    return mixer_set_loop(voice_of(sound), flag);
}

int readback_get_position(sound_handle* sound)
{
    return mixer_get_position(voice_of(sound));
}

int readback_stream_write(sound_handle* sound, int length, const uint8_t* bytes, int offset)
{
    return mixer_stream_write(voice_of(sound), length, bytes, offset);
}

} // namespace

// Entries fill audio_driver by position. Neighbours such as set_rate and set_volume share a
// signature, so swapping them would still compile.
const audio_driver readback_driver = {
    readback_open,
    readback_open_readback,
    readback_close,
    readback_update,
    readback_read_mix,
    readback_create,
    readback_clone,
    readback_free,
    readback_play,
    readback_stop,
    readback_set_rate,
    readback_set_volume,
    readback_set_pan,
    readback_set_loop,
    readback_get_position,
    readback_stream_write,
};
