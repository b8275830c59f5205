// The audio interface: the choice of driver, the null driver, the readback
// blocks, and the waveOut driver's options, fragments, thread and time-out,
// run on SDL's dummy and disk audio drivers.
#include "platform/audio.h"
#include "platform/audio_local.h"
#include "platform/log.h"
#include "platform/options.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Waits up to five seconds for a condition that the audio thread or SDL's
// device brings about.
template <typename Condition>
bool eventually(Condition condition)
{
    // The steady clock keeps a change of the system time from stretching or cutting the wait. The
    // condition is tried before the deadline is looked at, so it runs at least once, then about
    // every 5 ms.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class AudioTest : public ::testing::Test {
protected:
    std::string log_path;
    audio_state* state = nullptr;

    void SetUp() override
    {
        // The environment is set before the options and the log are reset, so that both start from
        // these values. The old log file is removed first, because a line left by an earlier run
        // would satisfy logged().
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("VEMB_OPTIONS");
        options_reset();
        log_path = temp_path(test_file_name(".log"));
        remove(log_path.c_str());
        setenv("VEMB_LOGFILE", log_path.c_str(), 1);
        log_reset();
    }
    void TearDown() override
    {
        // A test that opened nothing, or closed the audio itself, has no current driver and must
        // not close again here. The close comes before the log is reset and removed, since closing
        // still writes lines to it.
        if (audio_current_driver())
            audio_close(state);
        unsetenv("VEMB_OPTIONS");
        unsetenv("VEMB_LOGFILE");
        unsetenv("SDL_DISKAUDIOFILE");
        options_reset();
        log_reset();
        remove(log_path.c_str());
    }
    void use_options(const char* text)
    {
        setenv("VEMB_OPTIONS", text, 1);
        options_reset();
    }
    std::string log_text() { return read_file(log_path); }
    // The "] " ties the match to the start of a message, right after the bracket that ends its
    // prefix. With a trailing newline the whole message must match; without one, as in "Found a ",
    // only its beginning.
    bool logged(const std::string& line) { return log_text().find("] " + line) != std::string::npos; }
};

struct mixahead_case {
    int milliseconds;
    int fragments;
};

class WaveoutMixahead : public ::testing::TestWithParam<mixahead_case> {};

TEST_P(WaveoutMixahead, FragmentsFromMilliseconds)
{
    EXPECT_EQ(waveout_mixahead_fragments(GetParam().milliseconds), GetParam().fragments);
}

// The values fit fragments of 1/64 second, rounded down and held to 1..32: 125 * 64 / 1000 is 8,
// 15 ms gives 0 and is raised to 1, and 516 ms gives 33 and is cut to 32. INT_MAX and INT_MIN
// would expose a multiplication that overflows before the limits apply.
INSTANTIATE_TEST_SUITE_P(Cases, WaveoutMixahead, ::testing::Values(
    mixahead_case{0, 1}, mixahead_case{15, 1}, mixahead_case{16, 1}, mixahead_case{125, 8},
    mixahead_case{500, 32}, mixahead_case{515, 32}, mixahead_case{516, 32}, mixahead_case{1000, 32},
    mixahead_case{-40, 1}, mixahead_case{INT_MAX, 32}, mixahead_case{INT_MIN, 1}),
    [](const auto& info) { return case_name("%d_ms", info.param.milliseconds); });

TEST_F(AudioTest, DirectSoundIsTheFirstChoice)
{
    state = audio_open(nullptr);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(audio_current_driver(), &dsound_driver);
}

TEST_F(AudioTest, WaveoutWhenDirectSoundIsOff)
{
    use_options("[dsnd:no]");
    state = audio_open(nullptr);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(audio_current_driver(), &waveout_driver);
}

TEST_F(AudioTest, NothingOpensWithBothOff)
{
    use_options("[dsnd:no][waveout:no]");
    EXPECT_EQ(audio_open(nullptr), nullptr);
    EXPECT_EQ(audio_current_driver(), nullptr);
}

TEST_F(AudioTest, NothingOpensWithoutAnAudioDevice)
{
    // Both drivers are left enabled in the options here, so it is the missing device alone that
    // makes the opening fail.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(audio_open(nullptr), nullptr);
    EXPECT_EQ(audio_current_driver(), nullptr);
    EXPECT_TRUE(logged("No audio device\n")) << log_text();
}

TEST_F(AudioTest, SecondOpenFailsAndLeavesTheFirst)
{
    use_options("[dsnd:no]");
    state = audio_open(nullptr);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(audio_open(nullptr), nullptr);
    EXPECT_EQ(audio_open_readback(nullptr, 88320, 690), nullptr);
    EXPECT_EQ(audio_current_driver(), &waveout_driver);
    EXPECT_TRUE(waveout_query().open);
    // The refused openings must not have disturbed the mixer either, so a sound is created and
    // played through the state of the first one.
    const uint8_t samples[8] = {200, 200, 200, 200, 56, 56, 56, 56};
    sound_handle* s = sound_create(state, 8, samples, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(sound_play(s), 1);
    sound_free(s);
}

TEST_F(AudioTest, WithNoDriverSoundCallsFailHarmlessly)
{
    const uint8_t samples[4] = {1, 2, 3, 4};
    EXPECT_EQ(sound_create(nullptr, 4, samples, 0), nullptr);
    EXPECT_EQ(sound_clone(nullptr), nullptr);
    EXPECT_EQ(sound_play(nullptr), 0);
    EXPECT_EQ(sound_stop(nullptr), 0);
    EXPECT_EQ(sound_set_rate(nullptr, 22050), 0);
    EXPECT_EQ(sound_set_volume(nullptr, 0x7FFF), 0);
    EXPECT_EQ(sound_set_pan(nullptr, 0), 0);
    // Unlike the calls around it, setting the loop reports success without a driver, and so does
    // audio_update below. Callers see 1 from these two even when there is no sound at all.
    EXPECT_EQ(sound_set_loop(nullptr, 1), 1);
    EXPECT_EQ(sound_get_position(nullptr), 0);
    EXPECT_EQ(sound_stream_write(nullptr, 4, samples, 0), 0);
    sound_free(nullptr);
    EXPECT_EQ(audio_update(nullptr), 1);
    EXPECT_EQ(audio_read_mix(nullptr), nullptr);
    audio_close(nullptr);
}

TEST_F(AudioTest, ReadbackHandsOutInterleavedStereoBlocks)
{
    state = audio_open_readback(nullptr, 88320, 690);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(audio_current_driver(), &readback_driver);
    EXPECT_TRUE(logged("Opening readback audio...\n"));
    EXPECT_TRUE(logged("Audio opened!\n"));

    uint8_t* block = audio_read_mix(state);
    ASSERT_NE(block, nullptr);
    // A block of 690 frames is 1380 bytes, one unsigned byte for each side, with 128 as silence.
    for (int i = 0; i < 1380; ++i)
        ASSERT_EQ(block[i], 128) << i;

    // A sound panned hard left: left bytes carry it, right bytes stay silent.
    std::vector<uint8_t> samples(2000, 255);
    sound_handle* s = sound_create(state, int(samples.size()), samples.data(), 0);
    ASSERT_NE(s, nullptr);
    sound_set_loop(s, 1);
    sound_set_pan(s, -0x8000);
    sound_play(s);
    block = audio_read_mix(state);
    for (int i = 0; i < 690; ++i) {
        // The sample 255 lies 127 above silence, and a hard-panned voice reaches the mix as 122 of
        // that. The right side must stay at exactly 128, so no trace of the voice may leak over.
        ASSERT_EQ(block[2 * i], 128 + 122) << i;
        ASSERT_EQ(block[2 * i + 1], 128) << i;
    }
    // Only the second block counts, as the sound did not exist during the first. It moves one
    // sample for each frame, and 690 is still short of the 2000 samples where the loop would wrap.
    EXPECT_EQ(sound_get_position(s), 690);
    EXPECT_EQ(audio_update(state), 1);
    sound_free(s);
}

TEST_F(AudioTest, ReadbackHearsOnlyTheVoiceLimit)
{
    use_options("[sound-channels:2]");
    state = audio_open_readback(nullptr, 22050, 64);
    ASSERT_NE(state, nullptr);
    std::vector<uint8_t> samples(1000, 255);
    sound_handle* a = sound_create(state, 1000, samples.data(), 0);
    sound_handle* b = sound_create(state, 1000, samples.data(), 0);
    sound_play(a);
    sound_play(b);
    uint8_t* block = audio_read_mix(state);
    EXPECT_EQ(block[0], 187); // one centred voice's worth on each side
    EXPECT_EQ(block[1], 187);
    // Both sounds advance by the 64 frames of the block although the mix holds one voice's worth,
    // so a sound that is not heard still keeps its time.
    EXPECT_EQ(sound_get_position(a), 64);
    EXPECT_EQ(sound_get_position(b), 64);
    sound_free(a);
    sound_free(b);
}

TEST_F(AudioTest, ReadbackReportsAFailedAllocation)
{
    // The frame count of -1 is what makes the allocation fail. The failed opening must leave no
    // current driver behind, or later sound calls would go to a half-opened one.
    EXPECT_EQ(audio_open_readback(nullptr, 88320, -1), nullptr);
    EXPECT_TRUE(logged("Malloc failed\n"));
    EXPECT_EQ(audio_current_driver(), nullptr);
}

// What one option string should lead to. mixahead counts fragments, while mixahead_line holds the
// milliseconds those fragments really cover: 1000 ms is cut to 32 fragments and logged as 500, and
// 0 is raised to one fragment and logged as 15.
struct waveout_case {
    const char* options;
    int rate;
    int frames;
    int fragment_bytes;
    int mixahead;
    const char* mixahead_line;
    int voice_limit;
};

class WaveoutOpen : public AudioTest, public ::testing::WithParamInterface<waveout_case> {};

TEST_P(WaveoutOpen, FragmentArithmeticFromTheOptions)
{
    const waveout_case& c = GetParam();
    use_options(c.options);
    state = audio_open(nullptr);
    ASSERT_NE(state, nullptr);
    waveout_info info = waveout_query();
    EXPECT_EQ(info.rate, c.rate);
    EXPECT_EQ(info.channels, 2); // the dummy device does not say; stereo then
    EXPECT_EQ(info.frames, c.frames);
    // Frames are the rate divided by 64, rounded down, and each takes two bytes: 22050 / 64 gives
    // 344 frames and 688 bytes.
    EXPECT_EQ(info.fragment_bytes, c.fragment_bytes);
    EXPECT_EQ(info.mixahead, c.mixahead);
    EXPECT_EQ(info.voice_limit, c.voice_limit);
    EXPECT_TRUE(logged("Opening waveOut audio...\n"));
    EXPECT_TRUE(logged("Found a "));
    EXPECT_TRUE(logged("Waveout rate: " + std::to_string(c.rate) + "\n"));
    EXPECT_TRUE(logged("Waveout channels: " + std::to_string(c.voice_limit) + "\n"));
    EXPECT_TRUE(logged(c.mixahead_line)) << log_text();
    EXPECT_TRUE(logged("Audio opened!\n"));
    // The audio thread writes its fragments on its own time, so the first one has to be waited
    // for.
    EXPECT_TRUE(eventually([] { return waveout_query().fragments_written >= 1; }));
    audio_close(state);
    EXPECT_TRUE(logged("Closing audio\n"));
    EXPECT_TRUE(logged("Audio thread begin\n"));
    // Checked straight after the close without waiting, so audio_close may return only once the
    // thread has ended and logged it.
    EXPECT_TRUE(logged("Audio thread end\n"));
    EXPECT_FALSE(waveout_query().open);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveoutOpen, ::testing::Values(
    waveout_case{"[dsnd:no]", 22050, 344, 688, 8, "Waveout mixahead: 125\n", 16},
    waveout_case{"[dsnd:no][sound-rate:44100][sound-mixahead:1000][sound-channels:8]", 44100, 689, 1378, 32,
                 "Waveout mixahead: 500\n", 8},
    waveout_case{"[dsnd:no][sound-mixahead:0]", 22050, 344, 688, 1, "Waveout mixahead: 15\n", 16},
    waveout_case{"[dsnd:no][sound-mixahead:16][sound-rate:11025]", 11025, 172, 344, 1, "Waveout mixahead: 15\n",
                 16}),
    [](const auto& info) { return case_name("%s", info.param.options); });

TEST_F(AudioTest, OutOfRangeRateAndChannelsAreRefusedForTheirDefaults)
{
    // Values out of range give way to the default, not to the nearest limit: -5 becomes 22050 and
    // not 4000, and 0 becomes 16 and not 1.
    use_options("[dsnd:no][sound-rate:-5][sound-channels:0]");
    state = audio_open(nullptr);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(logged("sound-rate -5 out of range 4000..192000, using 22050\n")) << log_text();
    EXPECT_TRUE(logged("sound-channels 0 out of range 1..1024, using 16\n"));
    EXPECT_TRUE(logged("Waveout rate: 22050\n"));
    EXPECT_TRUE(logged("Waveout channels: 16\n"));
    audio_close(state);
}

TEST_F(AudioTest, ClosingWaveoutTwiceSaysSoTheSecondTime)
{
    use_options("[dsnd:no]");
    state = audio_open(nullptr);
    ASSERT_NE(state, nullptr);
    // Goes to the driver directly, because audio_close would also drop the current driver. The
    // first close must not log the complaint, which shows that the second one is its cause.
    waveout_driver.close(state);
    EXPECT_FALSE(logged("Can't close audio, not open\n"));
    waveout_driver.close(state);
    EXPECT_TRUE(logged("Can't close audio, not open\n"));
    audio_close(state); // forgets the current driver; the close finds it closed
}

TEST_F(AudioTest, WaveoutPlaysTheMixThroughTheDevice)
{
    // SDL's disk driver writes what the device plays to a file.
    const std::string output = temp_path(test_file_name(".raw"));
    remove(output.c_str());
    // Replaces the dummy driver chosen in SetUp, and must happen before the opening, when SDL
    // picks its driver. The next SetUp puts the dummy back.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    use_options("[dsnd:no][sound-mixahead:16]");
    state = audio_open(nullptr);
    ASSERT_NE(state, nullptr);
    std::vector<uint8_t> samples(5000, 255);
    sound_handle* s = sound_create(state, int(samples.size()), samples.data(), 0);
    ASSERT_NE(s, nullptr);
    sound_set_loop(s, 1);
    sound_play(s);
    EXPECT_TRUE(eventually([&] { return sound_get_position(s) > 0; }));
    // At least four fragments of the centred voice: 187 on both sides.
    EXPECT_TRUE(eventually([&] {
        std::string bytes = read_file(output);
        // The run is 4 * 688 = 2752 bytes, or four fragments of 344 stereo frames. It has to be
        // unbroken, so a gap of silence between fragments would fail it, but it may start anywhere
        // in the file.
        return bytes.find(std::string(4 * 688, char(187))) != std::string::npos;
    }));
    sound_free(s);
    // Closed before the file is read for the last time, so nothing is still being written. Every
    // byte must then be silence or the full centred voice; any other value would mean a damaged or
    // doubled mix. The cast is needed because char may be signed and 187 would then compare as
    // negative.
    audio_close(state);
    for (char c : read_file(output))
        ASSERT_TRUE(uint8_t(c) == 128 || uint8_t(c) == 187) << int(uint8_t(c));
    remove(output.c_str());
}

TEST_F(AudioTest, WaveoutResetsAStuckDeviceAfterAboutASecond)
{
    use_options("[dsnd:no][sound-mixahead:16]");
    state = audio_open(nullptr);
    ASSERT_NE(state, nullptr);
    // A paused device finishes no fragment, so the audio thread waits in vain until its time-out.
    // The 16 ms of mixahead leave a single fragment, and the five seconds of eventually() give
    // ample room for a time-out of about one second.
    waveout_pause_device(1);
    EXPECT_TRUE(eventually([&] { return logged("Audio thread: Timeout on fragment "); })) << log_text();
    waveout_pause_device(0);
    // Counted after the device runs again, so that three further fragments prove the thread
    // recovered instead of stopping at the time-out. The error flag must be clear as well, since a
    // time-out is not a lasting failure.
    const int written = waveout_query().fragments_written;
    EXPECT_TRUE(eventually([&] { return waveout_query().fragments_written > written + 2; }));
    EXPECT_FALSE(waveout_query().flags & waveout_error);
}

} // namespace
