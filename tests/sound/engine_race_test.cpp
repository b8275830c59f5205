// A race recorded as --record-audio records it: one computer rider on the
// default track, the real line-up building its voice, the race tic, the
// frame's engine sound update every four tics with the camera riding along,
// and one mixed block of the readback driver per tic. Every block is 1380
// bytes, and wherever the engine speed holds steady the recorded sound
// repeats at the engine's firing rate (firings per revolution x rpm / 60).
#include "../race/race_fixture.h"
#include "sound_fixture.h"

#include "game/frame_loop.h"
#include "game/recording.h"
#include "game/setting_widgets.h"
#include "platform/audio.h"
#include "view/cameras.h"
#include "view/frame.h"

#include <cmath>
#include <vector>

namespace {

using race_test::RaceFixture;

class RecordedRace : public RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        race_hooks h = {};
        h.load_engine_sound = [](int slot, rider* r, const char* skin) {
            load_engine_sound(&engine_voices[slot], r, skin);
        };
        h.free_engine_sound = free_engine_sound;
        install_race_hooks(&h);
        program.audio = audio_open_readback(nullptr, kRecordAudioRate, kRecordAudioFramesPerTic);
        ASSERT_NE(program.audio, nullptr);
        volume_slider.value = 10;
        competitor_volume_slider.value = 8;
    }
    void TearDown() override
    {
        for (int k = 0; k < kEngineVoiceSlots; ++k)
            free_engine_sound(k);
        if (program.audio)
            audio_close(program.audio);
        program.audio = nullptr;
        free_sound_tables();
        RaceFixture::TearDown();
    }
};

TEST_F(RecordedRace, TheSoundRepeatsAtTheFiringRateOfTheRpm)
{
    std::vector<int> lineup = robots(1);
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    ASSERT_EQ(track_state.loaded, 1);
    rider* r = rider_slots[0];
    ASSERT_NE(r, nullptr);
    ASSERT_NE(engine_voices[0].sound, nullptr);
    loop_state.watched_slot = 0;
    std::vector<float> mix;
    std::vector<float> rpm; // per tic
    // From the line-up through the gate drop to 12 s of racing.
    const int tics = gate_drop_tic - current_tic + 12 * 128;
    ASSERT_GT(tics, 12 * 128);
    for (int t = 0; t < tics; ++t) {
        if (t % 4 == 0) {
            const dReal* p = dBodyGetPosition(rider_get_frame_body(r));
            view_camera = {};
            for (int i = 0; i < 3; ++i)
                view_camera.position[i] = float(p[i]);
            view_camera.rotation[0] = view_camera.rotation[4] = view_camera.rotation[8] = 1.0f;
            update_engine_sounds(1.0f);
        }
        simulate_tick();
        rpm.push_back(rider_get_rpm(r));
        uint8_t* block = audio_read_mix(program.audio);
        ASSERT_NE(block, nullptr);
        sound_test::append_mix(block, kRecordAudioFramesPerTic, &mix);
    }
    ASSERT_EQ(mix.size(), size_t(tics) * kRecordAudioBytesPerTic / 2);
    const float firings = engine_voices[0].desc.firings_per_rev;
    // Windows of 1/8 s. What plays was made 0.1 s (13 tics) before, from
    // the rpm of up to a frame before that, so the rpm must hold steady
    // over the 0.15 s before the window and through it.
    int steady = 0, matching = 0;
    float slowest = 1e9f, fastest = 0;
    for (int start = 64; start + 16 + 24 < tics; start += 8) {
        float lo = 1e9f, hi = 0, sum = 0;
        for (int t = start - 20; t < start + 16; ++t) {
            lo = std::fmin(lo, rpm[size_t(t)]);
            hi = std::fmax(hi, rpm[size_t(t)]);
            sum += rpm[size_t(t)];
        }
        float mean = sum / 36.0f;
        if (hi - lo > 0.03f * mean || mean < 2000.0f)
            continue;
        ++steady;
        slowest = std::fmin(slowest, mean);
        fastest = std::fmax(fastest, mean);
        double expected = kRecordAudioRate / (firings * mean / 60.0);
        double strength;
        double period = sound_test::measured_period(mix, size_t(start) * kRecordAudioFramesPerTic, 8000,
                                                    int(expected * 0.7), int(expected * 1.45), &strength);
        bool match = std::fabs(period / expected - 1.0) < 0.05 && strength > 0.5;
        matching += match;
        if (!match)
            printf("tic %d: rpm %.0f, period %.0f frames, expected %.0f, correlation %.2f\n", start, mean, period,
                   expected, strength);
    }
    printf("%d steady windows from %.0f to %.0f rpm, %d with the period of their rpm\n", steady, slowest, fastest,
           matching);
    EXPECT_GE(steady, 10);
    // The engine speeds span the rev range, so the pitch follows the rpm.
    EXPECT_GT(fastest - slowest, 3000.0f);
    EXPECT_GE(matching, steady * 9 / 10);
}

} // namespace
