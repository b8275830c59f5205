// Determinism of whole races through the real track loading and race tic:
// a seeded race must give the same state bit for bit in every build (plain,
// sanitized, any optimisation level), or demos and network play drift
// apart. Each case pins the digest of every rider's bodies, controls and
// timing at a few tics of the race; the plain and the sanitizer builds must
// both meet them, on one thread and with the race tic's job pool on four
// (the pool must not change a bit). A physics change that is meant to change races changes
// the digests too: the failure prints the new ones.
//
// TQ_RACE_TRACE names a file that gets every rider's bodies in hex floats
// every tic, so two builds' traces compared line by line show the first tic
// and value where they part.
#include "race_fixture.h"

#include "race/race_rules.h"
#include "riders/autopilot_pass.h"
#include "riders/rider_collisions.h"

#include "core/job_pool.h"

#include <cinttypes>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>

namespace {

using race_test::RaceFixture;

uint64_t fnv(uint64_t h, const void* p, size_t n)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        h ^= b[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Every rider's seven bodies (position, quaternion, linear and angular
// velocity), controls, gear, crashes and timing, in slot order.
uint64_t race_state_digest()
{
    uint64_t h = 14695981039346656037ull;
    for (int k = 0; k < rider_slot_count; ++k) {
        const rider* r = rider_slots[k];
        if (!r)
            continue;
        for (dBodyID b : r->bodies) {
            h = fnv(h, dBodyGetPosition(b), 3 * sizeof(dReal));
            h = fnv(h, dBodyGetQuaternion(b), 4 * sizeof(dReal));
            h = fnv(h, dBodyGetLinearVel(b), 3 * sizeof(dReal));
            h = fnv(h, dBodyGetAngularVel(b), 3 * sizeof(dReal));
        }
        const float controls[] = {r->throttle, r->clutch, r->front_brake, r->rear_brake,
                                  r->steer,    r->lean,   r->crank_speed};
        h = fnv(h, controls, sizeof controls);
        const int counts[] = {r->gear, r->crash_count, r->gates_passed, r->path_index, r->next_section};
        h = fnv(h, counts, sizeof counts);
    }
    return h;
}

void trace_tic(FILE* f)
{
    static const char* const what[4] = {"pos", "quat", "vel", "avel"};
    for (int k = 0; k < rider_slot_count; ++k) {
        const rider* r = rider_slots[k];
        if (!r)
            continue;
        for (int b = 0; b < rider_body_count; ++b) {
            const dReal* v[4] = {dBodyGetPosition(r->bodies[b]), dBodyGetQuaternion(r->bodies[b]),
                                 dBodyGetLinearVel(r->bodies[b]), dBodyGetAngularVel(r->bodies[b])};
            for (int q = 0; q < 4; ++q) {
                fprintf(f, "%d r%d b%d %s", current_tic, k, b, what[q]);
                for (int i = 0; i < (q == 1 ? 4 : 3); ++i)
                    fprintf(f, " %a", double(v[q][i]));
                fprintf(f, "\n");
            }
        }
        fprintf(f, "%d r%d ctl %a %a %a %a %a %a %a %d %d %d %d %d\n", current_tic, k, double(r->throttle),
                double(r->clutch), double(r->front_brake), double(r->rear_brake), double(r->steer),
                double(r->lean), double(r->crank_speed), r->gear, r->crash_count, r->gates_passed, r->path_index,
                r->next_section);
    }
}

constexpr int kCheckpoints = 4;

struct race_case {
    const char* name;
    const char* track;
    int riders;
    int laps;
    // Tics after the gate drop (the first checkpoint is the gate drop
    // itself: the riders settled in their gates).
    int after_drop[kCheckpoints];
    uint64_t digests[kCheckpoints];
};

const race_case race_cases[] = {
    // The stadium race of the results test: three riders, two laps.
    {"Foundry3Riders", "tracks/foundry", 3, 2, {0, 10 * 128, 30 * 128, 60 * 128},
     {0x1076875dbb565307ull, 0x510ef9e04c39efbaull, 0x18f29ac2eb17ad59ull, 0x032550f20da7db7dull}},
    // A crowded start: riders in two rows touch one another.
    {"Ridgeback12Riders", "tracks/ridgeback", 12, 1, {0, 5 * 128, 15 * 128, 30 * 128},
     {0xc21a46b52a5c22d8ull, 0x2faca83e3efda516ull, 0x5c66d12cdf9784e8ull, 0x6344856fc40aa1d5ull}},
};

// Cases print as their names in failure messages.
void PrintTo(const race_case& c, std::ostream* os)
{
    *os << c.name;
}

// A race case on a number of pool threads.
using race_run = std::tuple<race_case, int>;

class RaceDeterminism : public RaceFixture, public ::testing::WithParamInterface<race_run> {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        rider_pool_min_riders = 2; // these small fields through the pool too
        autopilot_pool_min_riders = 2;
    }
    void TearDown() override
    {
        job_pool_set_threads(1);
        rider_pool_min_riders = 16;
        autopilot_pool_min_riders = 64;
        RaceFixture::TearDown();
    }
};

TEST_P(RaceDeterminism, StateDigestsAreTheSameInEveryBuild)
{
    const race_case& c = std::get<0>(GetParam());
    ASSERT_EQ(job_pool_set_threads(std::get<1>(GetParam())), std::get<1>(GetParam()));
    install_race_rules();
    track_state.selected_track = find_track_folder(c.track);
    ASSERT_GE(track_state.selected_track, 0);
    std::vector<int> lineup = robots(c.riders);
    load_track(lineup.data(), 0, 0, 0, c.laps, 2);
    ASSERT_EQ(track_state.loaded, 1);
    FILE* trace = nullptr;
    if (const char* name = getenv("TQ_RACE_TRACE"))
        trace = fopen(name, "w");
    uint64_t got[kCheckpoints];
    for (int i = 0; i < kCheckpoints; ++i) {
        const int until = gate_drop_tic + c.after_drop[i];
        while (current_tic < until) {
            if (trace)
                trace_tic(trace);
            simulate_tick();
        }
        got[i] = race_state_digest();
    }
    if (trace)
        fclose(trace);
    char all[128];
    snprintf(all, sizeof all, "digests 0x%016" PRIx64 ", 0x%016" PRIx64 ", 0x%016" PRIx64 ", 0x%016" PRIx64, got[0],
             got[1], got[2], got[3]);
    SCOPED_TRACE(all);
    for (int i = 0; i < kCheckpoints; ++i)
        EXPECT_EQ(got[i], c.digests[i]) << "checkpoint " << i << ", " << c.after_drop[i]
                                        << " tics after the drop at tic " << gate_drop_tic;
}

INSTANTIATE_TEST_SUITE_P(Races, RaceDeterminism,
                         ::testing::Combine(::testing::ValuesIn(race_cases), ::testing::Values(1, 4)),
                         [](const ::testing::TestParamInfo<race_run>& info) {
                             return std::string(std::get<0>(info.param).name) + "On" +
                                    std::to_string(std::get<1>(info.param)) + "Threads";
                         });

} // namespace
