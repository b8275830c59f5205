// MT19937 after Matsumoto and Nishimura's reference code, drawing lazily: a
// draw regenerates only the word it returns. Word i+397 (mod 624) is still
// the old word for i < 227 and already the new one after that, and word 0 is
// new when word 623 is made, exactly as in the reference's whole-array pass,
// so the output sequence is the same.
#include "core/random.h"

namespace {

constexpr int kShift = 397;                // the twist's middle word distance
constexpr uint32_t kMatrixA = 0x9908B0DF;  // the twist's constant vector
constexpr uint32_t kUpperMask = 0x80000000;
constexpr uint32_t kLowerMask = 0x7FFFFFFF;

// The simulation's generator; static storage, so all 0 (unseeded) at start.
mt19937_state g_random;

} // namespace

void mt19937_seed(mt19937_state* state, uint32_t seed)
{
    state->mt[0] = seed;
    for (int i = 1; i < kMt19937Words; i++) {
        uint32_t prev = state->mt[i - 1];
        state->mt[i] = 1812433253u * (prev ^ (prev >> 30)) + uint32_t(i);
    }
    state->index = kMt19937Words;
}

uint32_t mt19937_next(mt19937_state* state)
{
    int i = state->index;
    if (i < 0 || i >= kMt19937Words)
        i = 0;
    int j = i + 1 == kMt19937Words ? 0 : i + 1;
    int k = i + kShift;
    if (k >= kMt19937Words)
        k -= kMt19937Words;
    uint32_t y = (state->mt[i] & kUpperMask) | (state->mt[j] & kLowerMask);
    y = state->mt[k] ^ (y >> 1) ^ ((y & 1) ? kMatrixA : 0);
    state->mt[i] = y;
    state->index = i + 1;

    // Tempering.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680;
    y ^= (y << 15) & 0xEFC60000;
    y ^= y >> 18;
    return y;
}

void seed_random(uint32_t seed) { mt19937_seed(&g_random, seed); }

uint32_t random_u32() { return mt19937_next(&g_random); }

void random_reset() { g_random = mt19937_state{}; }
