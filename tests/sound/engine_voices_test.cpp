// Placing the engine voices against the camera: the Doppler factor, rate,
// volume and pan of a voice, and the frame's update over a rider through
// the readback driver: the voice streams ahead of the play position, the
// master factor silences it without stopping the synthesis, a stall makes
// at most 0.2 s of samples, and a rider passing the camera sounds higher
// coming and lower going by the Doppler rule.
#include "sound_fixture.h"

#include "game/frame_loop.h"
#include "game/recording.h"
#include "game/setting_widgets.h"
#include "platform/audio.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/sphere_set.h"
#include "view/cameras.h"
#include "view/frame.h"

#include <cmath>
#include <cstring>

namespace {

using sound_test::SoundTest;

void camera_at(float x, float y, float z)
{
    view_camera = {};
    view_camera.position[0] = x;
    view_camera.position[1] = y;
    view_camera.position[2] = z;
    view_camera.rotation[0] = view_camera.rotation[4] = view_camera.rotation[8] = 1.0f;
    view_velocity[0] = view_velocity[1] = view_velocity[2] = 0.0f;
}

struct doppler_case {
    const char* name;
    float p[3], u[3], camera_velocity[3];
    float factor;
};

class Doppler : public ::testing::TestWithParam<doppler_case> {};

TEST_P(Doppler, ShiftsByTheSpeedsAlongTheLineOfSight)
{
    const doppler_case& c = GetParam();
    camera_at(0, 0, 0);
    for (int i = 0; i < 3; ++i)
        view_velocity[i] = c.camera_velocity[i];
    float d = doppler_factor(c.p, c.u);
    EXPECT_NEAR(d, c.factor, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Doppler,
    ::testing::Values(doppler_case{"AtTheCamera", {0.01f, 0, 0}, {500, 0, 0}, {0, 0, 0}, 1.0f},
                      doppler_case{"Resting", {100, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f},
                      doppler_case{"ComingAtHalfTheSpeedOfSound", {100, 0, 0}, {-570.315f, 0, 0}, {0, 0, 0}, 2.0f},
                      doppler_case{"GoingAtHalfTheSpeedOfSound", {100, 0, 0}, {570.315f, 0, 0}, {0, 0, 0}, 2.0f / 3.0f},
                      doppler_case{"Sideways", {100, 0, 0}, {0, 0, 570}, {0, 0, 0}, 1.0f},
                      doppler_case{"CameraComing", {0, 0, -100}, {0, 0, 0}, {0, 0, -570.315f}, 1.5f},
                      doppler_case{"PastSevenEighthsOfSound", {100, 0, 0}, {-1000, 0, 0}, {0, 0, 0}, 0.125f},
                      doppler_case{"AtTheSpeedOfSound", {100, 0, 0}, {-1140.6257f, 0, 0}, {0, 0, 0}, 0.125f},
                      doppler_case{"PastTheSpeedOfSound", {100, 0, 0}, {-5000, 0, 0}, {0, 0, 0}, 0.125f},
                      doppler_case{"NotANumber", {100, 0, 0}, {NAN, 0, 0}, {0, 0, 0}, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

struct place_case {
    const char* name;
    float p[3], u[3];
    float loudness;
    engine_voice_place expected;
};

class Placing : public ::testing::TestWithParam<place_case> {};

TEST_P(Placing, GivesRateVolumeAndPan)
{
    const place_case& c = GetParam();
    camera_at(0, 0, 0);
    engine_voice_place got = place_engine_voice(c.p, c.u, c.loudness);
    EXPECT_EQ(got.rate, c.expected.rate);
    EXPECT_EQ(got.volume, c.expected.volume);
    EXPECT_EQ(got.pan, c.expected.pan);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Placing,
    ::testing::Values(place_case{"AtTheCamera", {0, 0, 0}, {0, 0, 0}, 0.5f, {44100, 16383, 0}},
                      place_case{"Ahead", {0, 0, -1}, {0, 0, 0}, 1.0f, {44100, 32767, 0}},
                      place_case{"Right", {10, 0, 0}, {0, 0, 0}, 1.0f, {44100, 27593, 32767}},
                      place_case{"Left", {-10, 0, 0}, {0, 0, 0}, 1.0f, {44100, 27593, -32767}},
                      // (49 - 1) / 48 + 1 = 2: half as loud.
                      place_case{"FortyNineAway", {0, 0, 49}, {0, 0, 0}, 0.5f, {44100, 8191, 0}},
                      place_case{"TooLoud", {0, 0, 0}, {0, 0, 0}, 3.0f, {44100, 32767, 0}},
                      place_case{"Negative", {0, 0, 0}, {0, 0, 0}, -1.0f, {44100, 0, 0}},
                      place_case{"NotANumber", {0, 0, 0}, {0, 0, 0}, NAN, {44100, 0, 0}},
                      place_case{"ComingFast", {100, 0, 0}, {-570.315f, 0, 0}, 0.0f, {88200, 0, 32767}},
                      place_case{"GoingAway", {0, 0, -100}, {0, 0, -1e6f}, 0.0f, {100, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Placing, AFasterThanSoundCameraChasingASourceGivesTheTopRate)
{
    camera_at(0, 0, 0);
    // Both terms negative: the camera flies away from the source faster than
    // sound while the source comes at it just faster than sound.
    view_velocity[0] = -2281.25f;
    float p[3] = {100, 0, 0}, u[3] = {-1152, 0, 0};
    EXPECT_GT(doppler_factor(p, u), 22.675737f);
    EXPECT_EQ(place_engine_voice(p, u, 1).rate, 1000000);
}

// One computer rider in slot 0 whose frame body the test moves, its voice
// on the readback driver at the recording's rate.
class VoiceUpdate : public SoundTest {
protected:
    rider* r = nullptr;
    std::vector<float> mix;

    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_TRUE(physics_create());
        rider_slots_clear();
        rider_set_headless(1);
        r = create_rider("crf250(2007)", 0, 1, "1", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(r, nullptr);
        rider_slots[0] = r;
        slot_status[0] = slot_autopilot;
        program.audio = audio_open_readback(nullptr, kRecordAudioRate, kRecordAudioFramesPerTic);
        ASSERT_NE(program.audio, nullptr);
        load_engine_sound(&engine_voices[0], r, nullptr);
        ASSERT_NE(engine_voices[0].sound, nullptr);
        volume_slider.value = 10;
        competitor_volume_slider.value = 8;
        loop_state.watched_slot = 0;
        camera_at(0, 0, 0);
    }

    void TearDown() override
    {
        free_engine_sound(0);
        if (program.audio)
            audio_close(program.audio);
        program.audio = nullptr;
        rider_free(r);
        rider_slots_clear();
        physics_destroy();
        rider_set_headless(0);
        free_sphere_sets();
        SoundTest::TearDown();
    }

    void put(float x, float y, float z, float vx, float vy, float vz, float rpm)
    {
        dBodyID b = rider_get_frame_body(r);
        dBodySetPosition(b, x, y, z);
        dBodySetLinearVel(b, vx, vy, vz);
        r->crank_speed = rpm / 9.549296585513721f;
        r->throttle = 1.0f;
    }

    // One frame of four tics: the update, then four mixed blocks.
    void frame(float master)
    {
        update_engine_sounds(master);
        for (int t = 0; t < 4; ++t) {
            uint8_t* block = audio_read_mix(program.audio);
            ASSERT_NE(block, nullptr);
            sound_test::append_mix(block, kRecordAudioFramesPerTic, &mix);
        }
    }
};

TEST_F(VoiceUpdate, KeepsTheWritePositionATenthOfASecondAhead)
{
    put(0, 0, -5, 0, 0, 0, 5000);
    engine_voice& v = engine_voices[0];
    for (int f = 0; f < 20; ++f) {
        frame(1.0f);
        int ahead = (v.write_position - sound_get_position(v.sound) + kEngineRingSize) % kEngineRingSize;
        // A new voice writes from 11025 on, so the first updates fill the
        // ring at 8820 a frame until the write position comes round to the
        // lead; from then on the play position moved four tics (1378 voice
        // samples) since the update.
        if (f >= 4) {
            EXPECT_NEAR(ahead, 4410 - 1378, 2) << f;
        }
    }
    float loudest = 0;
    for (float s : mix)
        loudest = std::fmax(loudest, std::fabs(s));
    EXPECT_GT(loudest, 10.0f);
}

TEST_F(VoiceUpdate, MasterZeroSilencesButTheEngineRunsOn)
{
    put(0, 0, -5, 0, 0, 0, 5000);
    for (int f = 0; f < 8; ++f)
        frame(1.0f);
    int cycles = engine_voices[0].cycle_counter;
    mix.clear();
    // The mixer lets a volume change wait for a zero crossing: skip a frame.
    frame(0.0f);
    mix.clear();
    for (int f = 0; f < 8; ++f)
        frame(0.0f);
    for (float s : mix)
        ASSERT_EQ(s, 0.0f);
    // Eight frames at 5000 rpm: 0.25 s of 41.7 firings a second.
    EXPECT_GT(engine_voices[0].cycle_counter, cycles + 8);
}

TEST_F(VoiceUpdate, AStallMakesAtMostATenthOfASecondOfLeadAgain)
{
    put(0, 0, -5, 0, 0, 0, 5000);
    frame(1.0f);
    engine_voice& v = engine_voices[0];
    // A second without updates: the play position runs a second on.
    for (int t = 0; t < 128; ++t)
        audio_read_mix(program.audio);
    int before = v.write_position;
    update_engine_sounds(1.0f);
    EXPECT_EQ((v.write_position - before + kEngineRingSize) % kEngineRingSize, kMaxEngineSamplesPerUpdate);
}

TEST_F(VoiceUpdate, ARiderPassingTheCameraSoundsHigherComingThanGoing)
{
    // 200 ft/s along x, 8 ft beside the camera, passing it after 0.6 s.
    const float speed = 200.0f, rpm = 6000.0f;
    const double frame_seconds = 4.0 / 128.0;
    std::vector<double> factor; // the Doppler factor of each frame
    for (int f = 0; f < 40; ++f) {
        float x = -120.0f + speed * float(f * frame_seconds);
        put(x, 0, 8, speed, 0, 0, rpm);
        float p[3] = {x, 0, 8}, u[3] = {speed, 0, 0};
        factor.push_back(doppler_factor(p, u));
        frame(1.0f);
    }
    const double firings = engine_voices[0].desc.firings_per_rev * rpm / 60.0;
    const double frames_per_cycle = kRecordAudioRate / firings;
    // Windows of 0.09 s coming (from 0.25 s, after the start-up) and going.
    for (int f : {8, 11, 26, 29}) {
        double d = factor[size_t(f) + 1];
        double expected = frames_per_cycle / d;
        double strength;
        double period = sound_test::measured_period(mix, size_t(f) * 4 * kRecordAudioFramesPerTic, 8000,
                                                    int(expected * 0.7), int(expected * 1.4), &strength);
        EXPECT_NEAR(period / expected, 1.0, 0.04) << "frame " << f << " factor " << d;
        EXPECT_GT(strength, 0.5) << "frame " << f;
    }
    EXPECT_GT(factor[9], 1.15);
    EXPECT_LT(factor[28], 0.87);
}

} // namespace
