// Throughput of the RIPEMD-160 digest over 1 MiB, fed as the track loader
// does (1024-byte blocks) and in one call; and of MT19937 draws.
#include "core/digest.h"
#include "core/random.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kMiB = 1 << 20;

std::vector<uint8_t> make_message()
{
    std::vector<uint8_t> message(kMiB);
    mt19937_state state;
    mt19937_seed(&state, 1);
    for (uint8_t& b : message)
        b = uint8_t(mt19937_next(&state));
    return message;
}

void BM_Digest1MiB(benchmark::State& state)
{
    const std::vector<uint8_t> message = make_message();
    const int piece = int(state.range(0));
    for (auto _ : state) {
        ripemd160_context context;
        ripemd160_init(&context);
        for (int at = 0; at < kMiB; at += piece)
            ripemd160_update(&context, message.data() + at, piece);
        ripemd160_final(&context);
        benchmark::DoNotOptimize(context.digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMiB);
}
BENCHMARK(BM_Digest1MiB)->Arg(1024)->Arg(kMiB)->Unit(benchmark::kMillisecond);

void BM_RandomU32(benchmark::State& state)
{
    seed_random(5489);
    for (auto _ : state)
        benchmark::DoNotOptimize(random_u32());
}
BENCHMARK(BM_RandomU32);

} // namespace
