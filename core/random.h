// MT19937, the 32-bit Mersenne Twister: the one random generator of the
// simulation (track load, the auto pilot's start, wheel contacts, roost).
// The track loader seeds it with the wall-clock time in seconds at every
// load, so races differ; tests and tools seed it (or their own state) with
// fixed values instead.
#pragma once
#include <cstdint>

constexpr int kMt19937Words = 624;

// A generator. Zero-initialised it is unseeded and every draw gives 0.
struct mt19937_state {
    int index;                       // next word to regenerate; 624 after seeding
    uint32_t mt[kMt19937Words];
};

// The reference initialisation from one 32-bit seed (not from a key array).
void mt19937_seed(mt19937_state* state, uint32_t seed);

// The next output of the reference sequence. Regenerates one word per draw
// rather than all 624 at once, which yields the same sequence.
uint32_t mt19937_next(mt19937_state* state);

// The process-wide generator of the simulation. Main thread only, no lock.
void seed_random(uint32_t seed);
uint32_t random_u32();

// Puts the process-wide generator back in its unseeded all-zero state.
// For tests only.
void random_reset();
