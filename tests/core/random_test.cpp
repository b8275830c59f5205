// MT19937: the unseeded generator, the reference sequence of the default
// seed, agreement with the C++ library's engine for other seeds, reseeding,
// and the process generator against private states.
#include "core/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

constexpr uint32_t kDefaultSeed = 5489;

class RandomTest : public ::testing::Test {
protected:
    void SetUp() override { random_reset(); }
    void TearDown() override { random_reset(); }
};

TEST_F(RandomTest, DrawsBeforeAnySeedingAreZero)
{
    for (int i = 0; i < 2 * kMt19937Words; i++)
        ASSERT_EQ(random_u32(), 0u) << "draw " << i;

    mt19937_state fresh{};
    for (int i = 0; i < 2 * kMt19937Words; i++)
        ASSERT_EQ(mt19937_next(&fresh), 0u) << "draw " << i;
}

TEST_F(RandomTest, DefaultSeedGivesReferenceSequence)
{
    const uint32_t first[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u,
                              4161255391u, 3922919429u, 949333985u, 2715962298u, 1323567403u};
    seed_random(kDefaultSeed);
    for (uint32_t want : first)
        EXPECT_EQ(random_u32(), want);
    for (int i = 11; i < 10000; i++)
        random_u32();
    EXPECT_EQ(random_u32(), 4123659995u) << "10000th output";
}

// std::mt19937 is an independent implementation of the same reference
// (whole-array regeneration); several thousand draws cross many of ours.
TEST_F(RandomTest, AgreesWithLibraryEngine)
{
    for (uint32_t seed : {0u, 1u, 42u, kDefaultSeed, 19650218u, 0x80000000u, 0xFFFFFFFFu}) {
        std::mt19937 reference(seed);
        seed_random(seed);
        for (int i = 0; i < 5 * kMt19937Words + 3; i++)
            ASSERT_EQ(random_u32(), reference()) << "seed " << seed << " draw " << i;
    }
}

TEST_F(RandomTest, SeedingAgainRepeatsTheSequence)
{
    seed_random(20211126);
    uint32_t first[1000];
    for (uint32_t& v : first)
        v = random_u32();
    // Reseed part-way through a regeneration pass.
    seed_random(20211126);
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(random_u32(), first[i]) << "draw " << i;
}

TEST_F(RandomTest, PrivateStateLeavesTheSimulationGeneratorAlone)
{
    seed_random(7);
    std::mt19937 reference(7);
    mt19937_state own;
    mt19937_seed(&own, 7);
    EXPECT_EQ(own.index, kMt19937Words);
    for (int i = 0; i < 700; i++) {
        uint32_t expected = reference();
        ASSERT_EQ(mt19937_next(&own), expected);
        mt19937_next(&own); // an extra private draw must not move the shared one
        ASSERT_EQ(random_u32(), expected);
        reference();
        random_u32();
    }
}

} // namespace
