// One software-mixer block with a full race's worth of sound: 16 voices heard
// on both stereo sides and 150 more beyond the voice limit, looping and
// resampled like engine sounds. At 22050 Hz a block is one waveOut fragment
// (344 frames); at 88320 Hz it is one readback tic (690 frames).
#include "platform/mixer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kHeard = 16;
constexpr int kUnheard = 150;

void mix_block(benchmark::State& state)
{
    const int rate = int(state.range(0));
    const int frames = int(state.range(1));
    const bool resample = state.range(2) != 0;

    std::vector<int32_t> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 2);
    mixer_output out{bytes.data(), left.data(), right.data(), 2 * kHeard, 1, rate, frames};

    std::vector<uint8_t> samples(4096);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(128 + ((i * 37) % 97) - 48);

    std::vector<mixer_voice*> voices;
    for (int i = 0; i < kHeard + kUnheard; ++i) {
        mixer_voice* v = mixer_create_sound(&out, int32_t(samples.size()), samples.data(), 0);
        mixer_set_loop(v, 1);
        // The heard voices are the loudest; the rest sit at lower levels.
        mixer_set_volume(v, i < kHeard ? 0x7FFF : 0x3000 + 0x40 * (i - kHeard));
        mixer_set_pan(v, (i * 0x1F3) % 0x2000 - 0x1000);
        if (resample)
            mixer_set_rate(v, rate / 2 + (rate / 200) * i);
        mixer_play(v);
        voices.push_back(v);
    }
    mixer_mix_block(&out); // settle restarts and heard levels

    for (auto _ : state) {
        mixer_mix_block(&out);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);

    for (mixer_voice* v : voices)
        mixer_free_sound(v);
}

} // namespace

BENCHMARK(mix_block)
    ->ArgNames({"rate", "frames", "resample"})
    ->Args({22050, 344, 1})
    ->Args({88320, 690, 1})
    ->Args({22050, 344, 0})
    ->Args({88320, 690, 0});
