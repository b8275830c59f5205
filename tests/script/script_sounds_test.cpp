// What a script sound slot's voice gets at an audio update: the rate with
// the Doppler shift, the loudness with distance and the settings, and the
// pan from the listener's right axis; and the slot table on the readback
// driver.
#include "script/script_sounds.h"

#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float kAtOrigin[3] = {0, 0, 0};
const float kRight[3] = {1, 0, 0};
const float kStill[3] = {0, 0, 0};

sound_slot slot_at(float x, float y, float z, float frequency, float volume)
{
    sound_slot s = {};
    s.position[0] = x, s.position[1] = y, s.position[2] = z;
    s.frequency = frequency;
    s.volume = volume;
    return s;
}

TEST(ScriptSoundMix, ANeverSetSlotPlaysSilentlyAtTheSlowestRate)
{
    sound_slot s = slot_at(10, 0, 0, 0, 0);
    sound_slot_mix m = script_sound_mix(s, kAtOrigin, kRight, kStill, 1.0f, 0.8f);
    EXPECT_EQ(m.rate, 100);
    EXPECT_EQ(m.volume, 0);
}

TEST(ScriptSoundMix, ASourceOneUnitAwayIsClampedToFullBeforeTheSettings)
{
    sound_slot s = slot_at(0, 0, -1, 22050, 5);
    sound_slot_mix m = script_sound_mix(s, kAtOrigin, kRight, kStill, 1.0f, 0.8f);
    EXPECT_EQ(m.rate, 22050);
    EXPECT_EQ(m.volume, int(std::trunc(0.8f * 32767.0f)));
    EXPECT_EQ(m.pan, 0); // straight ahead
}

TEST(ScriptSoundMix, LoudnessHalvesAt49Units)
{
    sound_slot s = slot_at(0, 49, 0, 22050, 1);
    sound_slot_mix m = script_sound_mix(s, kAtOrigin, kRight, kStill, 1.0f, 1.0f);
    EXPECT_EQ(m.volume, int(std::trunc(0.5f * 32767.0f)));
}

TEST(ScriptSoundMix, ASourceAtTheListenerIsCentred)
{
    sound_slot s = slot_at(0, 0, 0, 22050, 1);
    EXPECT_EQ(script_sound_mix(s, kAtOrigin, kRight, kStill, 1, 1).pan, 0);
}

TEST(ScriptSoundMix, PanFollowsTheRightAxis)
{
    sound_slot right = slot_at(10, 0, 0, 22050, 1), left = slot_at(-10, 0, 0, 22050, 1);
    EXPECT_EQ(script_sound_mix(right, kAtOrigin, kRight, kStill, 1, 1).pan, 32767);
    EXPECT_EQ(script_sound_mix(left, kAtOrigin, kRight, kStill, 1, 1).pan, -32767);
}

TEST(ScriptSoundMix, AnApproachingSourceSoundsHigher)
{
    sound_slot s = slot_at(100, 0, 0, 10000, 1);
    s.velocity[0] = -100; // toward the listener, ft/s
    int rate = script_sound_mix(s, kAtOrigin, kRight, kStill, 1, 1).rate;
    EXPECT_EQ(rate, int(std::trunc(10000.0 * double(1.0f / (1.0f - 0.0008767085f * 100.0f)))));
    // A source at the speed of sound toward the listener: the factor is
    // held at 1/8, never a division by zero.
    s.velocity[0] = -1.0f / 0.0008767085f;
    EXPECT_EQ(script_sound_mix(s, kAtOrigin, kRight, kStill, 1, 1).rate, 1250);
}

TEST(ScriptSoundMix, ExtremesStayInTheirRanges)
{
    sound_slot s = slot_at(1e30f, -1e30f, 0, 3e38f, 3e38f);
    sound_slot_mix m = script_sound_mix(s, kAtOrigin, kRight, kStill, 1, 1);
    EXPECT_GE(m.rate, 100);
    EXPECT_LE(m.rate, 1000000);
    EXPECT_GE(m.volume, 0);
    EXPECT_LE(m.volume, 32767);
    s = slot_at(0, 0, 5, -5, -5);
    m = script_sound_mix(s, kAtOrigin, kRight, kStill, 1, 1);
    EXPECT_EQ(m.rate, 100);
    EXPECT_EQ(m.volume, 0);
}

TEST(ScriptSoundSlots, WithoutADeviceNoSlotIsMade)
{
    script_sound_device = nullptr;
    EXPECT_EQ(sound_slot_add("@nothing.raw"), -1);
    EXPECT_EQ(sound_slot_count, 0);
    EXPECT_EQ(sound_slot_start(0), 0);
    const float p[3] = {1, 2, 3};
    EXPECT_EQ(sound_slot_set_pos(0, p), 0);
}

TEST(ScriptSoundSlots, UpdatesReachTheVoicesOfTheReadbackDriver)
{
    script_sound_device = audio_open_readback(nullptr, 22050, 172);
    ASSERT_NE(script_sound_device, nullptr);
    // One slot made by hand over a real voice; the update gives it rate,
    // volume and pan without a loaded track.
    uint8_t samples[64];
    for (int i = 0; i < 64; ++i)
        samples[i] = uint8_t(i * 4);
    sound_slots[0] = slot_at(0, 0, 0, 8000, 1);
    sound_slots[0].voice = sound_create(script_sound_device, 64, samples, 0);
    ASSERT_NE(sound_slots[0].voice, nullptr);
    sound_slot_count = 1;
    EXPECT_EQ(sound_slot_set_loop(0, 1), 1);
    EXPECT_EQ(sound_slot_start(0), 1);
    update_script_sounds(1.0f, 1.0f);
    uint8_t* mix = audio_read_mix(script_sound_device);
    ASSERT_NE(mix, nullptr);
    int loud = 0;
    for (int i = 0; i < 2 * 172; ++i)
        loud += mix[i] != 128;
    EXPECT_GT(loud, 0);
    EXPECT_EQ(sound_slot_stop(0), 1);
    free_script_sounds();
    EXPECT_EQ(sound_slot_count, 0);
    audio_close(script_sound_device);
    script_sound_device = nullptr;
}

} // namespace
