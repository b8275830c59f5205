// The frame's engine sound update (update_engine_sounds) with a full field:
// 160 riders of all five classes, each voice on its class's default table,
// mixed by the readback driver at the recording's rate. "steady" is a frame
// of 1/60 s (about 735 new samples a voice); "stall" follows a second
// without updates, so every voice makes its most, 8820 samples. Each runs
// on one core ("workers:0") and with the synthesis workers ("workers:1");
// the counters give the samples made per frame and voice samples a second.
// On a loaded machine the workers wait for cores: compare the two in one run.
#include "sound/engine_sound.h"
#include "sound/engine_workers.h"

#include "core/file_index.h"
#include "game/frame_loop.h"
#include "game/program.h"
#include "game/setting_widgets.h"
#include "platform/audio.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "view/frame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int kRecordRate = 88320, kFramesPerTic = 690;

struct field {
    bool ready = false;
    field()
    {
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        if (!physics_create())
            return;
        rider_slots_clear();
        rider_set_headless(1);
        program.audio = audio_open_readback(nullptr, kRecordRate, kFramesPerTic);
        if (!program.audio)
            return;
        const char* const models[] = {"crf250(2007)", "cr125", "rs50cr", "yz125"};
        for (int k = 0; k < kEngineVoiceSlots; ++k) {
            rider* r = create_rider(models[k % 4], k, 1, "1", nullptr, nullptr, nullptr, nullptr);
            if (!r)
                return;
            rider_slots[k] = r;
            slot_status[k] = slot_autopilot;
            r->crank_speed = (3000.0f + 60.0f * float(k)) / 9.549296585513721f;
            r->throttle = float(k % 5) / 4.0f;
            dBodySetPosition(rider_get_frame_body(r), 3.0 * k, 0, 10.0);
            dBodySetLinearVel(rider_get_frame_body(r), 40.0, 0, 0);
            load_engine_sound(&engine_voices[k], r, nullptr);
        }
        volume_slider.value = 10;
        competitor_volume_slider.value = 8;
        loop_state.watched_slot = 0;
        view_camera = {};
        view_camera.rotation[0] = view_camera.rotation[4] = view_camera.rotation[8] = 1.0f;
        // Settle: fill the rings until every voice writes just ahead.
        for (int f = 0; f < 8; ++f) {
            update_engine_sounds(1.0f);
            audio_read_mix(program.audio);
        }
        ready = true;
    }
};

field& the_field()
{
    static field f;
    return f;
}

int64_t made_since(int64_t* positions)
{
    int64_t total = 0;
    for (int k = 0; k < kEngineVoiceSlots; ++k) {
        int64_t w = engine_voices[k].write_position;
        total += (w - positions[k] + kEngineRingSize) % kEngineRingSize;
        positions[k] = w;
    }
    return total;
}

void update_engine_sounds_frame(benchmark::State& state)
{
    field& f = the_field();
    if (!f.ready) {
        state.SkipWithError("the field could not be built");
        return;
    }
    const bool stall = state.range(0) != 0;
    engine_workers_enabled = int(state.range(1));
    // A frame of 1/60 s is a little over two 1/128 s blocks; a stall is 128.
    const int blocks = stall ? 128 : 2;
    int64_t positions[kEngineVoiceSlots];
    made_since(positions);
    int64_t samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int b = 0; b < blocks; ++b)
            audio_read_mix(program.audio);
        state.ResumeTiming();
        update_engine_sounds(1.0f);
        state.PauseTiming();
        samples += made_since(positions);
        state.ResumeTiming();
    }
    state.counters["samples_per_voice_per_frame"] =
        double(samples) / double(state.iterations()) / double(kEngineVoiceSlots);
    state.counters["voice_samples_per_s"] = benchmark::Counter(double(samples), benchmark::Counter::kIsRate);
    engine_workers_enabled = 1;
}

} // namespace

BENCHMARK(update_engine_sounds_frame)
    ->ArgNames({"stall", "workers"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
