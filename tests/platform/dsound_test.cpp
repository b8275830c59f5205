// The DirectSound driver and the device buffers under it: the attenuation
// curve, volume and pan as the buffer gets them, rates, clones, the ring
// stream write, and the device's mix, on SDL's dummy and disk drivers.
#include "platform/audio.h"
#include "platform/audio_local.h"
#include "platform/dsound_device.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// An input level and the attenuation expected for it, in hundredths of a decibel, where 0 is full
// level and -10000 is silence.
struct attenuation_case {
    int x;
    int hundredths_db;
};

class DsoundAttenuation : public ::testing::TestWithParam<attenuation_case> {};

TEST_P(DsoundAttenuation, LineBetweenTablePoints)
{
    EXPECT_EQ(dsound_attenuation(GetParam().x), GetParam().hundredths_db);
}

// Halving the level costs about 6.02 dB, so 16384 gives -602 and 32 gives -6020. Between 0 and 32
// the line rises 3980 in 32 steps, about 124 each, so 1 gives -10000 + 124 = -9876. Inputs below 0
// or above 32767 are held at the ends of the curve.
INSTANTIATE_TEST_SUITE_P(Cases, DsoundAttenuation, ::testing::Values(
    attenuation_case{0, -10000}, attenuation_case{1, -9876}, attenuation_case{32, -6020},
    attenuation_case{16383, -603}, attenuation_case{16384, -602}, attenuation_case{32767, 0},
    attenuation_case{-1, -10000}, attenuation_case{0x8000, 0}, attenuation_case{1 << 30, 0}),
    [](const auto& info) { return case_name("x_%d", info.param.x); });

class DsoundTest : public ::testing::Test {
protected:
    audio_state* state = nullptr;

    void SetUp() override
    {
        // SDL reads this variable when audio is opened, so it must be set before the driver's
        // open. The dummy driver needs no sound hardware.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        state = dsound_driver.open(nullptr);
        ASSERT_NE(state, nullptr);
        // The tests mix by hand; SDL's callback stays out of the way.
        ds_device_pause(device(), 1);
    }
    void TearDown() override
    {
        dsound_driver.close(state);
    }
    // The driver hands out an opaque audio_state. The cast relies on that pointer being the
    // address of a dsound_state, and lets the tests look at the device underneath.
    ds_device* device() { return reinterpret_cast<dsound_state*>(state)->device; }
    // A rate of 0 gives the sound the default rate, which set_rate can change later. Any other
    // value fixes the rate for good.
    sound_handle* create(const std::vector<uint8_t>& samples, int rate = 0)
    {
        return dsound_driver.create(state, int(samples.size()), samples.data(), rate);
    }
    static dsound_sound* record(sound_handle* s) { return reinterpret_cast<dsound_sound*>(s); }
    static ds_buffer* buffer(sound_handle* s) { return record(s)->buffer; }
    // Mixes the given number of frames and returns them interleaved, left at 2 * i and right at 2
    // * i + 1. Playback advances by the frames rendered, so the tests measure time in frames and
    // need no waiting.
    std::vector<int16_t> render(int frames)
    {
        std::vector<int16_t> out(2 * size_t(frames));
        ds_device_render(device(), out.data(), frames);
        return out;
    }
};

struct volume_pan_case {
    int volume;
    int pan;
    int32_t buffer_volume;
    int32_t buffer_pan;
};

class DsoundVolumePan : public DsoundTest, public ::testing::WithParamInterface<volume_pan_case> {};

TEST_P(DsoundVolumePan, BufferGetsTheAttenuations)
{
    const volume_pan_case& c = GetParam();
    sound_handle* s = create(std::vector<uint8_t>(100, 200));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(dsound_driver.set_pan(s, c.pan), 1);
    EXPECT_EQ(dsound_driver.set_volume(s, c.volume), 1);
    EXPECT_EQ(ds_buffer_volume(buffer(s)), c.buffer_volume);
    EXPECT_EQ(ds_buffer_pan(buffer(s)), c.buffer_pan);
    dsound_driver.free(s);
}

// The expected values fit a volume shared between two sides. Centred, 0x7FFF leaves 16383 a side,
// which is -603, and 0x4000 leaves 8192, which is -1204. Fully left, one side keeps 32767 (0) and
// the other gets 0 (-10000). The buffer volume is the louder side, and the pan is the right side
// minus the left.
INSTANTIATE_TEST_SUITE_P(Cases, DsoundVolumePan, ::testing::Values(
    volume_pan_case{0x7FFF, 0, -603, 0},
    volume_pan_case{0x7FFF, -0x7FFF, 0, -10000},
    volume_pan_case{0x7FFF, -0x8000, 0, -10000},    // clamped to -0x7FFF
    volume_pan_case{0x7FFF, 0x7FFF, 0, 10000},
    volume_pan_case{0x7FFF, 0x40000, 0, 10000},
    volume_pan_case{0x4000, 0, -1204, 0},
    volume_pan_case{0, 0, -10000, 0},
    volume_pan_case{-5, 0, -10000, 0},              // the stored volume is not clamped
    volume_pan_case{0x7FFFFFFF, 0, 0, 0}),
    [](const auto& info) {
        return case_name("volume_%d_pan_%d", info.param.volume, info.param.pan);
    });

TEST_F(DsoundTest, NewSoundIsFullVolumeCentredUntilChanged)
{
    sound_handle* s = create(std::vector<uint8_t>(100, 200));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(record(s)->volume, 0x7FFF);
    EXPECT_EQ(record(s)->pan, 0);
    EXPECT_EQ(record(s)->loop, 0);
    // A new sound's buffer is at full level, although setting the same volume and pan explicitly
    // would give -603. The centred split reaches the buffer only once set_volume or set_pan is
    // called.
    EXPECT_EQ(ds_buffer_volume(buffer(s)), 0);
    EXPECT_EQ(ds_buffer_pan(buffer(s)), 0);
    EXPECT_EQ(ds_buffer_bytes(buffer(s))[50], 200);
    dsound_driver.free(s);
}

TEST_F(DsoundTest, RateZeroPlaysAt22050UntilItsRateIsSet)
{
    sound_handle* s = create(std::vector<uint8_t>(100, 200));
    EXPECT_EQ(ds_buffer_frequency(buffer(s)), 22050u);
    EXPECT_EQ(dsound_driver.set_rate(s, 44100), 1);
    EXPECT_EQ(ds_buffer_frequency(buffer(s)), 44100u);
    EXPECT_EQ(dsound_driver.set_rate(s, 50), 0);   // below what a buffer plays
    EXPECT_EQ(dsound_driver.set_rate(s, -1), 0);
    // Refused rates leave the last accepted one in force.
    EXPECT_EQ(ds_buffer_frequency(buffer(s)), 44100u);

    // A sound made at its own rate cannot change it.
    sound_handle* fixed = create(std::vector<uint8_t>(100, 200), 11025);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(ds_buffer_frequency(buffer(fixed)), 11025u);
    EXPECT_EQ(dsound_driver.set_rate(fixed, 22050), 0);
    EXPECT_EQ(ds_buffer_frequency(buffer(fixed)), 11025u);
    dsound_driver.free(s);
    dsound_driver.free(fixed);
}

// Four bytes is the smallest buffer accepted, and three is refused. The rates 99 and 200001 are
// refused too. A negative size must fail even with null samples, so the size has to be rejected
// before the data is read.
TEST_F(DsoundTest, CreationFailsForBuffersTheDeviceCannotHold)
{
    EXPECT_EQ(create({}), nullptr);
    EXPECT_EQ(create({1, 2, 3}), nullptr);
    EXPECT_EQ(create(std::vector<uint8_t>(100, 1), 99), nullptr);
    EXPECT_EQ(create(std::vector<uint8_t>(100, 1), 200001), nullptr);
    EXPECT_EQ(dsound_driver.create(state, -1, nullptr, 0), nullptr);
    sound_handle* smallest = create({1, 2, 3, 4});
    EXPECT_NE(smallest, nullptr);
    dsound_driver.free(smallest);
}

// A clone takes over the loop setting and the samples, but its volume and pan start at 0 instead
// of being copied, and it does not start playing.
TEST_F(DsoundTest, CloneSharesTheSamplesWithNoVolumeOrPan)
{
    sound_handle* s = create(std::vector<uint8_t>(64, 100));
    dsound_driver.set_loop(s, 1);
    dsound_driver.set_volume(s, 0x2000);
    sound_handle* c = dsound_driver.clone(s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(record(c)->samples, record(s)->samples);
    // The kept samples are reference counted, one reference for each sound using them.
    EXPECT_EQ(record(c)->samples->references, 2);
    EXPECT_EQ(record(c)->volume, 0);
    EXPECT_EQ(record(c)->pan, 0);
    EXPECT_EQ(record(c)->loop, 1);
    EXPECT_EQ(ds_buffer_playing(buffer(c)), 0);

    // The duplicate plays the same bytes.
    const uint8_t bytes[4] = {9, 8, 7, 6};
    EXPECT_EQ(dsound_driver.stream_write(s, 4, bytes, 10), 1);
    // The write through the original put 9, 8, 7, 6 at bytes 10 to 13, so byte 11 of the clone's
    // buffer must read 8.
    EXPECT_EQ(ds_buffer_bytes(buffer(c))[11], 8);

    // The original goes first on purpose: the samples must survive until the last sound that
    // refers to them is freed.
    dsound_driver.free(s);
    EXPECT_EQ(record(c)->samples->references, 1);
    EXPECT_EQ(record(c)->samples->bytes()[12], 7);
    dsound_driver.free(c);
}

// A ring of n bytes and one write of length bytes starting at offset, which may lie outside the
// ring on either side.
struct stream_case {
    int n;
    int length;
    int offset;
};

class DsoundStreamWrite : public DsoundTest, public ::testing::WithParamInterface<stream_case> {};

// Byte j of the data lands at (offset + j) mod n, later bytes over earlier
// ones, in the kept copy and in the buffer alike.
TEST_P(DsoundStreamWrite, MatchesTheRingDefinition)
{
    const stream_case& c = GetParam();
    sound_handle* s = create(std::vector<uint8_t>(size_t(c.n), 128));
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> data(size_t(c.length));
    // Multiplying by 3 keeps the values distinct for up to 256 bytes, more than the longest write
    // here, so a byte that lands in the wrong place shows up.
    for (size_t j = 0; j < data.size(); ++j)
        data[j] = uint8_t(j * 3 + 1);
    std::vector<uint8_t> expected(size_t(c.n), 128);
    for (int64_t j = 0; j < c.length; ++j) {
        // The sum is done in 64 bits because an offset of INT32_MAX plus j would overflow an int.
        // The remainder keeps the sign of the left side in C++, so offset -3 in a ring of 64 gives
        // -3, and adding 64 gives position 61.
        int64_t at = (int64_t(c.offset) + j) % c.n;
        expected[size_t(at < 0 ? at + c.n : at)] = data[size_t(j)];
    }
    EXPECT_EQ(dsound_driver.stream_write(s, c.length, data.data(), c.offset), 1);
    const uint8_t* copy = record(s)->samples->bytes();
    const uint8_t* played = ds_buffer_bytes(buffer(s));
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + c.n), expected);
    EXPECT_EQ(std::vector<uint8_t>(played, played + c.n), expected);
    dsound_driver.free(s);
}

// Offsets are reduced modulo the ring: 200 in 64 starts at 8, INT32_MIN starts at 0, and INT32_MAX
// starts at 63, so only its first byte fits before the wrap. In the write of 150 bytes at 20,
// bytes 86 to 149 are the survivors, and the last one lands at 41.
INSTANTIATE_TEST_SUITE_P(Cases, DsoundStreamWrite, ::testing::Values(
    stream_case{32768, 100, 32700},  // 68 at the end, the next 32 at the start
    stream_case{64, 10, 3},
    stream_case{64, 64, 9},
    stream_case{64, 150, 20},        // longer than the ring: the last 64 land
    stream_case{64, 10, 200},
    stream_case{64, 10, -3},         // negative offsets count back from the end
    stream_case{64, 100, -1},
    stream_case{64, 5, INT32_MIN},
    stream_case{64, 5, INT32_MAX}),
    [](const auto& info) {
        return case_name("n_%d_length_%d_offset_%d", info.param.n, info.param.length, info.param.offset);
    });

// A length of zero or less is reported as a failure and not as a write with nothing to do.
TEST_F(DsoundTest, EmptyStreamWriteFails)
{
    sound_handle* s = create(std::vector<uint8_t>(16, 128));
    const uint8_t byte = 1;
    EXPECT_EQ(dsound_driver.stream_write(s, 0, &byte, 0), 0);
    EXPECT_EQ(dsound_driver.stream_write(s, -4, &byte, 0), 0);
    dsound_driver.free(s);
}

TEST_F(DsoundTest, DeviceMixesAtTheSetVolumeAndPan)
{
    sound_handle* s = create(std::vector<uint8_t>(4000, 255));
    dsound_driver.set_loop(s, 1);
    dsound_driver.set_volume(s, 0x7FFF); // -6 dB a side
    ASSERT_EQ(dsound_driver.play(s), 1);
    std::vector<int16_t> out = render(100);
    // Samples are unsigned 8-bit with silence at 128, so 255 is 127 above silence and becomes 127
    // * 256 = 32512 in 16 bits.
    const int full = 127 * 256;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(out[2 * size_t(i)], out[2 * size_t(i) + 1]) << i;
        // At -603 each side is very close to half of 32512, about 16256. The tolerance of one
        // percent of full level allows for rounding in the gain.
        ASSERT_NEAR(out[2 * size_t(i)], full / 2, full / 100) << i;
    }
    dsound_driver.set_pan(s, -0x7FFF); // the right side is silenced
    out = render(100);
    EXPECT_NEAR(out[10], full, full / 100);
    // The right side must be exactly 0 and not merely faint, so an attenuation of -10000 has to
    // count as silence in the mixer. Indices 10 and 11 are the left and right of frame 5.
    EXPECT_EQ(out[11], 0);
    dsound_driver.set_volume(s, 0);
    out = render(10);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[5], 0);
    dsound_driver.free(s);
}

TEST_F(DsoundTest, PlayCursorFollowsTheRateAndTheLoop)
{
    const int rate = ds_device_rate(device());
    sound_handle* s = create(std::vector<uint8_t>(30000, 128));
    dsound_driver.set_loop(s, 1);
    dsound_driver.play(s);
    render(rate); // one second at 22050 Hz
    EXPECT_NEAR(dsound_driver.get_position(s), 22050, 2);
    render(rate); // 44100 wraps to 14100
    // The position is taken modulo the buffer size: two seconds is 44100 bytes, less the 30000 in
    // the buffer. The tolerance of 2 allows for rounding when the rate is converted.
    EXPECT_NEAR(dsound_driver.get_position(s), 14100, 2);

    EXPECT_EQ(dsound_driver.stop(s), 1);
    int stopped_at = dsound_driver.get_position(s);
    render(rate / 10);
    // Stopping freezes the position, and rendering afterwards must not move it.
    EXPECT_EQ(dsound_driver.get_position(s), stopped_at);
    dsound_driver.play(s); // from the start again
    EXPECT_EQ(dsound_driver.get_position(s), 0);
    dsound_driver.free(s);
}

TEST_F(DsoundTest, NonLoopingSoundStopsAtItsEnd)
{
    const int rate = ds_device_rate(device());
    sound_handle* s = create(std::vector<uint8_t>(2205, 255));
    dsound_driver.play(s);
    // At 22050 Hz the 2205 bytes last 0.1 s, so the second half of this render lies past the end
    // of the sound. The last left sample must therefore be silent.
    std::vector<int16_t> out = render(rate / 5); // 0.2 s of a 0.1 s sound
    EXPECT_NE(out[0], 0);
    EXPECT_EQ(out[2 * size_t(rate / 5) - 2], 0);
    EXPECT_EQ(ds_buffer_playing(buffer(s)), 0);
    // Reaching the end also puts the position back to 0, unlike stop, which leaves it where it
    // was.
    EXPECT_EQ(dsound_driver.get_position(s), 0);
    dsound_driver.free(s);
}

TEST_F(DsoundTest, UnchangingSlotsOfTheTable)
{
    EXPECT_EQ(dsound_driver.update(state), 1);
    EXPECT_EQ(dsound_driver.read_mix(state), nullptr);
    EXPECT_EQ(dsound_driver.open_readback(nullptr, 88320, 690), nullptr);
    sound_handle* s = create(std::vector<uint8_t>(16, 128));
    EXPECT_EQ(dsound_driver.set_loop(s, 7), 1);
    // The loop setting is stored as a flag, so any nonzero value such as 7 becomes 1.
    EXPECT_EQ(record(s)->loop, 1);
    dsound_driver.free(s);
}

// Retries the condition every 5 ms for about 5 seconds. The condition is tested before the
// deadline, so it always runs at least once. It is a plain function pointer with a data argument,
// so lambdas passed here cannot capture.
bool eventually(bool (*condition)(void*), void* data)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition(data)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(DsoundDevice, SdlCallbackPlaysTheBuffersToTheOutput)
{
    // The time stamp keeps the output path apart from that of another run using the same temporary
    // directory.
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string output = std::string(::testing::TempDir()) + "dsound_device." + std::to_string(stamp) + ".raw";
    remove(output.c_str());
    // SDL's disk driver writes the mixed output to the file named in SDL_DISKAUDIOFILE. Both
    // variables must be set before the driver is opened.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    audio_state* state = dsound_driver.open(nullptr);
    ASSERT_NE(state, nullptr);
    std::vector<uint8_t> samples(22050, 255);
    sound_handle* s = dsound_driver.create(state, int(samples.size()), samples.data(), 0);
    dsound_driver.set_loop(s, 1);
    // Panning hard left gives the output a pattern that silence cannot match: a left sample near
    // 32512 beside a right sample of 0.
    dsound_driver.set_pan(s, -0x7FFF);
    dsound_driver.play(s);
    EXPECT_TRUE(eventually([](void* h) { return dsound_driver.get_position(static_cast<sound_handle*>(h)) > 0; }, s));
    // The file is still growing while it is searched, so each attempt opens it afresh and reads
    // whole stereo frames until one matches or the data runs out.
    EXPECT_TRUE(eventually([](void* path) {
        FILE* f = fopen(static_cast<const char*>(path), "rb");
        if (!f)
            return false;
        int16_t frame[2];
        bool found = false;
        while (!found && fread(frame, sizeof frame, 1, f) == 1)
            found = frame[0] > 30000 && frame[1] == 0;
        fclose(f);
        return found;
    }, output.data()));
    dsound_driver.free(s);
    dsound_driver.close(state);
    // The environment belongs to the whole process, so the dummy driver is put back for tests that
    // run later.
    unsetenv("SDL_DISKAUDIOFILE");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    remove(output.c_str());
}

TEST(DsoundDevice, BuffersOutlivingTheDeviceCanStillBeReleased)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ds_device* device = ds_device_open();
    ASSERT_NE(device, nullptr);
    ds_buffer* b = nullptr;
    ASSERT_EQ(ds_create_buffer(device, ds_buffer_desc{ds_caps_ctrl_volume, 64, 22050}, &b), ds_ok);
    ds_buffer* d = nullptr;
    ASSERT_EQ(ds_duplicate_buffer(device, b, &d), ds_ok);
    // The device goes before its two buffers. They must stay usable and still be released
    // afterwards, each by its own call.
    ds_device_release(device);
    EXPECT_EQ(ds_buffer_play(b, 1), ds_ok);
    EXPECT_EQ(ds_buffer_set_volume(b, -100), ds_ok);
    // The buffer was created with the volume control only, so setting the pan is refused while
    // setting the volume works.
    EXPECT_EQ(ds_buffer_set_pan(b, 0), ds_control_unavailable);
    ds_buffer_release(b);
    ds_buffer_release(d);
}

TEST(DsoundDevice, LockHandsOutTwoRegionsAcrossTheEnd)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ds_device* device = ds_device_open();
    ASSERT_NE(device, nullptr);
    ds_buffer* b = nullptr;
    ASSERT_EQ(ds_create_buffer(device, ds_buffer_desc{0, 100, 22050}, &b), ds_ok);
    uint8_t *first, *second;
    uint32_t first_bytes, second_bytes;
    // Thirty bytes from offset 90 of 100 run past the end, so the lock splits them: 10 bytes at 90
    // to 99, then 20 from the start of the buffer.
    ASSERT_EQ(ds_buffer_lock(b, 90, 30, &first, &first_bytes, &second, &second_bytes), ds_ok);
    EXPECT_EQ(first, ds_buffer_bytes(b) + 90);
    EXPECT_EQ(first_bytes, 10u);
    EXPECT_EQ(second, ds_buffer_bytes(b));
    EXPECT_EQ(second_bytes, 20u);
    EXPECT_EQ(ds_buffer_unlock(b), ds_ok);
    // The first unlock ended the lock, so a second one has nothing to release and fails.
    EXPECT_EQ(ds_buffer_unlock(b), ds_invalid_param);
    // Offset 100 is one past the last byte. A lock longer than the buffer and a lock of no bytes
    // are refused as well.
    EXPECT_EQ(ds_buffer_lock(b, 100, 1, &first, &first_bytes, &second, &second_bytes), ds_invalid_param);
    EXPECT_EQ(ds_buffer_lock(b, 0, 101, &first, &first_bytes, &second, &second_bytes), ds_invalid_param);
    EXPECT_EQ(ds_buffer_lock(b, 0, 0, &first, &first_bytes, &second, &second_bytes), ds_invalid_param);
    ds_buffer_release(b);
    ds_device_release(device);
}

} // namespace
