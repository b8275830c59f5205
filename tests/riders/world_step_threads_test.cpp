// The world step's islands on the job pool: a world of many small islands
// (chains of three bodies on hinges, pressed onto the ground by soft
// contacts, two chains now and then joined by a contact) steps to the same
// bits on any thread count as with ODE's own one-thread stepping, each
// island's stages in line on its thread; the interface comes and goes with
// the count.
#include "riders/world_step_threads.h"

#include "core/job_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kChains = 24;
constexpr int kTics = 192;
constexpr double kTic = 1.0 / 128.0;

struct chain_world {
    dWorldID world = nullptr;
    dJointGroupID contacts = nullptr;
    std::vector<dBodyID> bodies;

    chain_world()
    {
        world = dWorldCreate();
        dWorldSetGravity(world, 0, -32, 0);
        contacts = dJointGroupCreate(0);
        for (int c = 0; c < kChains; ++c) {
            dBodyID previous = nullptr;
            for (int k = 0; k < 3; ++k) {
                dBodyID b = dBodyCreate(world);
                dMass m;
                dMassSetSphereTotal(&m, 1.0 + 0.25 * k, 0.5);
                dBodySetMass(b, &m);
                // Chains side by side, each a little tilted and lifted, so
                // they fall, land and roll apart and into each other.
                dBodySetPosition(b, 1.5 * c + 0.6 * k, 1.0 + 0.1 * (c % 5) + 0.3 * k, 0.05 * k * (c % 3));
                dBodySetAngularVel(b, 0.1 * (c % 7), 0.0, 0.2 * k);
                if (previous) {
                    dJointID h = dJointCreateHinge(world, nullptr);
                    dJointAttach(h, previous, b);
                    const dReal* p = dBodyGetPosition(b);
                    dJointSetHingeAnchor(h, p[0] - 0.3, p[1] - 0.15, p[2]);
                    dJointSetHingeAxis(h, 0, 0, 1);
                }
                bodies.push_back(b);
                previous = b;
            }
        }
    }

    ~chain_world()
    {
        world_step_threads_free(world);
        dJointGroupDestroy(contacts);
        dWorldDestroy(world);
    }

    void contact(dBodyID a, dBodyID b, const dReal* point, const dReal* normal, dReal depth)
    {
        dContact c;
        std::memset(&c, 0, sizeof c);
        c.surface.mode = dContactApprox1_1 | dContactApprox1_2 | dContactSoftERP | dContactSoftCFM;
        c.surface.mu = 0.8;
        double cfm = 1.0 / (250.0 + kTic * 2500.0);
        c.surface.soft_cfm = cfm;
        c.surface.soft_erp = kTic * 2500.0 * cfm;
        for (int i = 0; i < 3; ++i) {
            c.geom.pos[i] = point[i];
            c.geom.normal[i] = normal[i];
        }
        c.geom.depth = depth;
        dJointAttach(dJointCreateContact(world, contacts, &c), a, b);
    }

    // The tic's contacts: each body as a sphere of 0.5 ft on the plane
    // y = 0, and the last body of each chain against the first of the next
    // when they meet.
    void make_contacts()
    {
        const dReal up[3] = {0, 1, 0};
        for (dBodyID b : bodies) {
            const dReal* p = dBodyGetPosition(b);
            if (p[1] < 0.5) {
                const dReal at[3] = {p[0], 0.0, p[2]};
                contact(b, nullptr, at, up, 0.5 - p[1]);
            }
        }
        for (int c = 0; c + 1 < kChains; ++c) {
            dBodyID a = bodies[3 * c + 2], b = bodies[3 * c + 3];
            const dReal *pa = dBodyGetPosition(a), *pb = dBodyGetPosition(b);
            dReal d[3] = {pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
            dReal l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (l >= 1.0 || l < 1e-6)
                continue;
            const dReal n[3] = {d[0] / l, d[1] / l, d[2] / l};
            const dReal at[3] = {(pa[0] + pb[0]) / 2, (pa[1] + pb[1]) / 2, (pa[2] + pb[2]) / 2};
            contact(a, b, at, n, 1.0 - l);
        }
    }

    // Steps kTics tics on the given island threads and returns a digest of
    // every body's state, bit for bit; joined counts the tics with a contact
    // between two chains.
    uint64_t race(int threads, int* joined)
    {
        world_step_threads_use(world, threads);
        uint64_t h = 14695981039346656037ull;
        *joined = 0;
        for (int t = 0; t < kTics; ++t) {
            make_contacts();
            for (int c = 0; c + 1 < kChains; ++c)
                if (dAreConnected(bodies[3 * c + 2], bodies[3 * c + 3]))
                    ++*joined;
            dWorldStep(world, kTic);
            dJointGroupEmpty(contacts);
        }
        for (dBodyID b : bodies)
            for (const dReal* v : {dBodyGetPosition(b), dBodyGetLinearVel(b), dBodyGetAngularVel(b)})
                for (int i = 0; i < 3; ++i) {
                    unsigned char bytes[sizeof(dReal)];
                    std::memcpy(bytes, &v[i], sizeof bytes);
                    for (unsigned char x : bytes) {
                        h ^= x;
                        h *= 1099511628211ull;
                    }
                }
        return h;
    }
};

class WorldStepThreads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(dInitODE2(0), 0); }
    void TearDown() override
    {
        job_pool_set_threads(1);
        dCloseODE();
    }
};

TEST_F(WorldStepThreads, EveryThreadCountStepsToTheBitsOfOne)
{
    int joined = 0;
    uint64_t one;
    {
        job_pool_set_threads(1);
        chain_world w;
        one = w.race(1, &joined);
        EXPECT_EQ(world_step_threads(), 1);
    }
    // The chains did meet: some islands held two chains.
    EXPECT_GT(joined, 0);
    for (int threads : {2, 3, 4, 7}) {
        ASSERT_EQ(job_pool_set_threads(threads), threads);
        chain_world w;
        int joined_here = 0;
        EXPECT_EQ(w.race(threads, &joined_here), one) << threads << " threads";
        EXPECT_EQ(world_step_threads(), threads);
        // Each island ran its stages in line on its thread: the library's
        // island context was recognised.
        EXPECT_TRUE(world_step_threads_islands_in_line()) << threads << " threads";
        EXPECT_EQ(joined_here, joined) << threads << " threads";
    }
}

// The count can change between steps, up and down and back to ODE's own
// stepping, without changing a bit.
TEST_F(WorldStepThreads, ChangingTheCountBetweenStepsKeepsTheBits)
{
    const int counts[] = {4, 1, 2, 4, 3, 1};
    ASSERT_EQ(job_pool_set_threads(4), 4);
    std::vector<dReal> changed;
    {
        chain_world v;
        for (int t = 0; t < kTics; ++t) {
            int threads = counts[(t / 32) % 6];
            world_step_threads_use(v.world, threads);
            EXPECT_EQ(world_step_threads(), threads);
            v.make_contacts();
            dWorldStep(v.world, kTic);
            dJointGroupEmpty(v.contacts);
        }
        for (dBodyID b : v.bodies)
            changed.insert(changed.end(), dBodyGetPosition(b), dBodyGetPosition(b) + 3);
    }
    job_pool_set_threads(1);
    chain_world u;
    int joined = 0;
    u.race(1, &joined);
    for (size_t i = 0; i < u.bodies.size(); ++i)
        EXPECT_EQ(std::memcmp(dBodyGetPosition(u.bodies[i]), &changed[3 * i], 3 * sizeof(dReal)), 0) << "body " << i;
}

} // namespace
