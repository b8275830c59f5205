// The recordings: the mixed sound of each tic into a file, and video frames
// as binary PPM, read back from a real context (skipped without a display)
// and onto an output that refuses them.
#include "game/recording.h"

#include "core/fake_gl.h"
#include "core/files.h"
#include "core/gl.h"
#include "game/messages.h"
#include "game/options.h"
#include "platform/audio.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Rewinds before reading: the tests write through the same stream, and C asks for a repositioning
// call between output and input on one stream. The position is left at the end, where further
// writes would append.
std::string rest_of(FILE* f)
{
    std::string text;
    rewind(f);
    char buffer[4096];
    size_t n;
    // Appends by count, since frames hold zero bytes that would end a C string early; a short last
    // block adds just the bytes it read.
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    return text;
}

TEST(AudioRecording, EachTicAppendsOneMixedBlockOf1380Bytes)
{
    // 88320 / 128 is exactly 690, and 1/128 is exact in binary, so the cast cuts nothing off;
    // twice 690 gives 1380.
    EXPECT_EQ(kRecordAudioBytesPerTic, 2 * int(88320 * (1.0 / 128.0)));
    fs::path path = fs::path(::testing::TempDir()) / "tq_record_audio.raw";
    audio_state* audio = audio_open_readback(nullptr, kRecordAudioRate, kRecordAudioFramesPerTic);
    ASSERT_NE(audio, nullptr);
    file_stream* file = file_open(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (int tic = 0; tic < 3; ++tic)
        EXPECT_EQ(audio_record_tic(audio, file), 1);
    // Without a file or without audio the call returns 0. The size check below also shows that
    // neither call wrote: three tics leave 3 * 1380 = 4140 bytes.
    EXPECT_EQ(audio_record_tic(audio, nullptr), 0);
    EXPECT_EQ(audio_record_tic(nullptr, file), 0);
    file_close(file);
    audio_close(audio);
    std::string bytes = read_file(path);
    EXPECT_EQ(bytes, std::string(3 * 1380, char(128))); // nothing playing: silence
    fs::remove(path);
}

TEST(AudioRecording, ADriverWithoutReadbackRecordsNothing)
{
    // SDL reads the driver name when audio is opened, so this has to come first. The dummy driver
    // needs no sound hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    audio_state* audio = audio_open(nullptr);
    if (!audio)
        GTEST_SKIP() << "no audio device";
    fs::path path = fs::path(::testing::TempDir()) / "tq_record_audio_none.raw";
    file_stream* file = file_open(path.c_str(), "wb");
    // The file is valid here, so the 0 comes from the audio side; the empty file afterwards shows
    // that no partial block was written.
    EXPECT_EQ(audio_record_tic(audio, file), 0);
    file_close(file);
    audio_close(audio);
    EXPECT_EQ(fs::file_size(path), 0u);
    fs::remove(path);
}

// Each test starts from default options with recording switched on, and the fixture owns the
// output stream.
class VideoRecording : public ::testing::Test {
protected:
    FILE* out = nullptr;
    void SetUp() override
    {
        startup_options = startup_options_record{};
        startup_options.record_video = 1;
        clear_message_log();
        hide_spam = 1;
    }
    void TearDown() override
    {
        // The recorder lets go of the stream before it is closed. This also runs after a failed
        // ASSERT, so a test needs no clean-up of its own for `out`.
        video_record_set_output(nullptr);
        video_record_free();
        if (out)
            fclose(out);
        startup_options = startup_options_record{};
    }
};

TEST_F(VideoRecording, AFrameIsAWholePpmFromTheTopRowDown)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    set_gl_version(3, 2, gl_profile_core);
    window* w = window_open_gl("video", 64, 32, 24, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    tqglInit();
    frame_info* frame = window_begin_frame(w);
    ASSERT_NE(frame, nullptr);
    // The sizes come from the frame, not from the 64x32 asked for, because a window manager may
    // give another size; all offsets below follow from them.
    int width = frame->width, height = frame->height;
    // Rows are read without padding. With GL's default alignment of 4, a row of 65 pixels (195
    // bytes) would take 196.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The top row red.
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom, so height - 1 is the top row, while a PPM begins with the
    // top one. Red must therefore come out first, which a frame written upside down would fail.
    glScissor(0, height - 1, width, 1);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    out = tmpfile();
    ASSERT_NE(out, nullptr);
    video_record_set_output(out);
    EXPECT_EQ(video_record_frame(width, height), 1);
    EXPECT_EQ(video_record_frame(width, height), 1);
    window_end_frame(w);
    window_close_gl(w);

    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // A 64x32 frame has a 13-byte header and 6144 bytes of pixels, 6157 in all; the second header
    // must start right there.
    size_t frame_bytes = header.size() + size_t(width) * size_t(height) * 3;
    std::string bytes = rest_of(out);
    ASSERT_EQ(bytes.size(), 2 * frame_bytes);
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    EXPECT_EQ(bytes.substr(frame_bytes, header.size()), header);
    const std::string pixels = bytes.substr(header.size(), frame_bytes - header.size());
    // The length is given because the literals contain zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(pixels.substr(0, 3), std::string("\xff\x00\x00", 3));                     // top left
    EXPECT_EQ(pixels.substr(size_t(width) * 3, 3), std::string("\x00\x00\xff", 3));      // second row
    EXPECT_EQ(pixels.substr(pixels.size() - 3), std::string("\x00\x00\xff", 3));         // bottom right
    EXPECT_EQ(startup_options.record_video, 1);
}

TEST_F(VideoRecording, AnOutputThatRefusesTheFrameStopsTheRecordingWithAMessage)
{
    fake_gl_reset();
    gl_set_loader(fake_gl_proc_address);
    tqglInit();
    // A stream whose every write fails, as a closed standard output does.
    out = fopen("/dev/full", "wb");
    ASSERT_NE(out, nullptr);
    // Unbuffered, so the write itself fails. The 384 pixel bytes of a 16x8 frame could otherwise
    // sit in the buffer and fail only at a later flush.
    setvbuf(out, nullptr, _IONBF, 0);
    video_record_set_output(out);
    EXPECT_EQ(video_record_frame(16, 8), 0);
    EXPECT_EQ(startup_options.record_video, 0);
    EXPECT_NE(std::string(message_line(0)).find("Video recording stopped"), std::string::npos) << message_line(0);
    // The pixels were read once before the output refused them, so the failure arose in writing,
    // not in an early return.
    EXPECT_EQ(fake_gl_count("glReadPixels(0, 0, 16, 8, "), 1);
    gl_set_loader(nullptr);
}

TEST_F(VideoRecording, NoAreaNoFrame)
{
    out = tmpfile();
    video_record_set_output(out);
    // One zero side is enough to refuse the frame, and not even a header reaches the stream.
    EXPECT_EQ(video_record_frame(0, 480), 0);
    EXPECT_EQ(rest_of(out), "");
}

} // namespace
