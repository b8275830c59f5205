// Video frames to standard output and the mixed sound of each tic to a file.
#include "game/recording.h"

#include "core/alloc.h"
#include "core/files.h"
#include "core/gl.h"
#include "game/messages.h"
#include "game/options.h"
#include "platform/audio.h"

#include <cstdint>

namespace {

FILE* g_video_out = nullptr; // null: standard output
uint8_t* g_pixels = nullptr;
size_t g_pixel_room = 0;

bool write_all(FILE* out, const void* bytes, size_t n)
{
    return fwrite(bytes, 1, n, out) == n;
}

void stop_video(const char* why)
{
    startup_options.record_video = 0;
    show_messagef("Video recording stopped: %s", why);
}

} // namespace

void video_record_set_output(FILE* out)
{
    g_video_out = out;
}

int video_record_frame(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    size_t row = size_t(width) * 3;
    size_t bytes = row * size_t(height);
    if (bytes > g_pixel_room) {
        uint8_t* grown = static_cast<uint8_t*>(checked_realloc(g_pixels, bytes));
        if (!grown) {
            stop_video("no memory for the frame");
            return 0;
        }
        g_pixels = grown;
        g_pixel_room = bytes;
    }
    // Rows are tightly packed: start-up set the pack alignment to 1.
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, g_pixels);

    FILE* out = g_video_out ? g_video_out : stdout;
    bool ok = fprintf(out, "P6\n%d %d\n255\n", width, height) > 0;
    // The read-back's first row is the bottom one; PPM starts at the top.
    for (int y = height - 1; ok && y >= 0; --y)
        ok = write_all(out, g_pixels + size_t(y) * row, row);
    ok = ok && fflush(out) == 0;
    if (!ok) {
        stop_video("the output does not take the frames");
        return 0;
    }
    return 1;
}

void video_record_free()
{
    checked_free(g_pixels);
    g_pixels = nullptr;
    g_pixel_room = 0;
}

int audio_record_tic(audio_state* audio, file_stream* file)
{
    if (!audio || !file)
        return 0;
    uint8_t* block = audio_read_mix(audio);
    if (!block)
        return 0;
    return file_write(file, block, kRecordAudioBytesPerTic) == size_t(kRecordAudioBytesPerTic);
}
