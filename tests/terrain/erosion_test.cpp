// The erode queue and its drain: decoding into the ring and the full queue,
// the budget table, the hold near the local rider, the slope test, the dig
// and its pile, the erode_limit scaling, the radius cap, and one fixed
// stream of messages that must erode every run's field to the same heights.
#include "terrain/erosion.h"
#include "terrain/ruts.h"
#include "erosion_fixture.h"

#include "core/digest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

void push(float x, float z, float fx, float fz, int weight)
{
    erode_entry e = {x, z, fx, fz, weight};
    ASSERT_EQ(erosion_push(&e), 1);
}

double total_change(const terrain* t)
{
    double sum = 0.0;
    for (int n = 0; n < t->size * t->size; ++n)
        sum += (double)t->heights[n] - (double)t->loaded_heights[n];
    return sum;
}

double largest_change(const terrain* t)
{
    double most = 0.0;
    for (int n = 0; n < t->size * t->size; ++n)
        most = std::fmax(most, std::fabs((double)t->heights[n] - (double)t->loaded_heights[n]));
    return most;
}

float change_at(const terrain* t, int i, int j)
{
    size_t n = (size_t)i + (size_t)j * (size_t)t->size;
    return t->heights[n] - t->loaded_heights[n];
}

std::vector<uint8_t> message_of(const std::vector<rut_point>& points, float extent)
{
    std::vector<uint8_t> bytes(erosion_message_max_bytes);
    rut_bounds b = {-1.0f, -1.0f, 1.0f, 1.0f};
    bytes.resize((size_t)erosion_message_pack(points.data(), (int)points.size(), &b, extent, bytes.data()));
    return bytes;
}

struct budget_case {
    int queued, budget;
};

class ErosionBudget : public ::testing::TestWithParam<budget_case> {};

TEST_P(ErosionBudget, GrowsWithTheBacklog)
{
    EXPECT_EQ(erosion_budget(GetParam().queued), GetParam().budget);
}

INSTANTIATE_TEST_SUITE_P(Table, ErosionBudget,
                         ::testing::Values(budget_case{0, 4}, budget_case{1, 4}, budget_case{511, 4},
                                           budget_case{512, 5}, budget_case{8192, 20}, budget_case{8255, 20},
                                           budget_case{8256, 21}, budget_case{131072, 2180}),
                         [](const ::testing::TestParamInfo<budget_case>& info) {
                             return "Queued" + std::to_string(info.param.queued);
                         });

class ErosionTest : public ::testing::Test {
protected:
    erosion_hooks hooks;
    terrain_ptr t = flat_field(7, 1.0f); // 256 ft square
};

TEST_F(ErosionTest, OneCallTakesItsBudgetOffTheQueue)
{
    for (int queued : {3, 511, 512, 8192, 8256}) {
        erosion_reset();
        for (int n = 0; n < queued; ++n)
            push(100.0f + (float)(n % 50), 100.0f, 0.5f, 0.0f, 1);
        erosion_update(t.get(), nullptr, 10.0f, 1);
        int taken = queued < erosion_budget(queued) ? queued : erosion_budget(queued);
        EXPECT_EQ(erosion_queue.count, queued - taken) << queued;
        EXPECT_EQ(erosion_queue.read, taken) << queued;
    }
}

TEST_F(ErosionTest, MessagesFillTheRingAndTheFullQueueDropsWithOneNotice)
{
    std::vector<rut_point> points;
    for (int k = 0; k < 64; ++k)
        points.push_back({100.0f + 0.5f * k, 100.0f, 0.0f, 0.0f, 3});
    std::vector<uint8_t> m = message_of(points, t->extent);
    ASSERT_EQ(m.size(), 269u);
    for (int n = 0; n < erode_queue_capacity / 64; ++n)
        apply_erosion_message(t.get(), m.data(), (int)m.size());
    EXPECT_EQ(erosion_queue.count, erode_queue_capacity);
    EXPECT_TRUE(hooks.shown.empty());
    // The 131073rd point and every one after it is dropped; the notice comes
    // once in the run.
    apply_erosion_message(t.get(), m.data(), 17);
    EXPECT_EQ(erosion_queue.count, erode_queue_capacity);
    ASSERT_EQ(hooks.shown.size(), 1u);
    EXPECT_EQ(hooks.shown[0], "Erode queue full!");
    apply_erosion_message(t.get(), m.data(), (int)m.size());
    erosion_reset();
    apply_erosion_message(t.get(), m.data(), (int)m.size());
    EXPECT_EQ(erosion_queue.count, 64);
    EXPECT_EQ(hooks.shown.size(), 1u);
    EXPECT_EQ(erosion_queue.full_shown, 1);
}

TEST_F(ErosionTest, DecodedEntriesCarryTheMessagesPoints)
{
    std::vector<rut_point> points = {{40.0f, 50.0f, 1.0f, -1.0f, 7}, {40.5f, 50.25f, 0.0f, 0.5f, 16}};
    std::vector<uint8_t> m = message_of(points, t->extent);
    apply_erosion_message(t.get(), m.data(), (int)m.size());
    ASSERT_EQ(erosion_queue.count, 2);
    const erode_entry& a = erosion_queue.entries[0];
    const erode_entry& b = erosion_queue.entries[1];
    EXPECT_NEAR(a.x, 40.0f, 0.001f);
    EXPECT_EQ(a.fx, 0.96875f);
    EXPECT_EQ(a.fz, -1.0f);
    EXPECT_EQ(a.weight, 7);
    EXPECT_NEAR(b.x, 40.5f, 0.01f);
    EXPECT_NEAR(b.z, 50.25f, 0.01f);
    EXPECT_EQ(b.fz, 0.5f);
    EXPECT_EQ(b.weight, 15);
    // Without a field there is nothing to decode for.
    terrain_ptr none = empty_terrain();
    apply_erosion_message(none.get(), m.data(), (int)m.size());
    apply_erosion_message(nullptr, m.data(), (int)m.size());
    EXPECT_EQ(erosion_queue.count, 2);
}

TEST_F(ErosionTest, EntriesNearTheLocalRiderWaitUpTo256Tics)
{
    push(50.0f, 50.0f, 0.5f, 0.0f, 2);
    push(200.0f, 200.0f, 0.5f, 0.0f, 2); // behind it, far from the rider
    const float rider[3] = {55.0f, 3.0f, 50.0f};
    erosion_update(t.get(), rider, 50.0f, 1000);
    EXPECT_EQ(erosion_queue.count, 2);
    EXPECT_EQ(erosion_queue.hold_tic, 1256);
    EXPECT_EQ(largest_change(t.get()), 0.0);
    // A later hold never extends the first.
    erosion_update(t.get(), rider, 50.0f, 1100);
    EXPECT_EQ(erosion_queue.hold_tic, 1256);
    erosion_update(t.get(), rider, 50.0f, 1256);
    EXPECT_EQ(erosion_queue.count, 2);
    // Past the hold the rider is ignored for one call.
    erosion_update(t.get(), rider, 50.0f, 1257);
    EXPECT_EQ(erosion_queue.count, 0);
    EXPECT_EQ(erosion_queue.hold_tic, erode_no_hold);
    EXPECT_GT(largest_change(t.get()), 0.0);
}

TEST_F(ErosionTest, OnlyEntriesWithin10FtWait)
{
    push(50.0f, 50.0f, 0.5f, 0.0f, 2);
    const float rider[3] = {60.0f, 0.0f, 50.0f};
    erosion_update(t.get(), rider, 50.0f, 10);
    EXPECT_EQ(erosion_queue.count, 0);
    push(50.0f, 50.0f, 0.5f, 0.0f, 2);
    erosion_update(t.get(), nullptr, 50.0f, 11);
    EXPECT_EQ(erosion_queue.count, 0);
    // A rider position that is not a number holds nothing back.
    push(50.0f, 50.0f, 0.5f, 0.0f, 2);
    const float lost[3] = {NAN, 0.0f, NAN};
    erosion_update(t.get(), lost, 50.0f, 12);
    EXPECT_EQ(erosion_queue.count, 0);
}

TEST_F(ErosionTest, WithMoreThan8192QueuedNothingWaits)
{
    for (int n = 0; n < erode_backlog + 1; ++n)
        push(50.0f, 50.0f, 0.0f, 0.0f, 0);
    const float rider[3] = {50.0f, 0.0f, 50.0f};
    erosion_update(t.get(), rider, 50.0f, 5);
    EXPECT_EQ(erosion_queue.count, erode_backlog + 1 - 20);
    EXPECT_EQ(erosion_queue.hold_tic, erode_no_hold);
}

TEST_F(ErosionTest, AnEntryDigsAHollowAndPilesItBehindThePush)
{
    int changes = t->change_count;
    push(40.3f, 50.6f, 1.0f, 0.0f, 4);
    erosion_update(t.get(), nullptr, 100.0f, 1);
    EXPECT_EQ(erosion_queue.count, 0);
    EXPECT_EQ(t->change_count, changes + 3);
    // The dug material is all piled again.
    EXPECT_NEAR(total_change(t.get()), 0.0, 1e-4);
    // Main dig 4 x 100 / 2048 ft and the inner hollow at the point, less
    // the near side of the pile.
    EXPECT_LT(change_at(t.get(), 40, 51), -0.05f);
    // Where the material went: 2 ft against the push.
    double up = 0.0, up_x = 0.0, down = 0.0, down_x = 0.0;
    for (int j = 30; j < 70; ++j)
        for (int i = 20; i < 60; ++i) {
            double c = change_at(t.get(), i, j);
            if (c > 0) {
                up += c;
                up_x += c * i;
            } else {
                down += c;
                down_x += c * i;
            }
        }
    EXPECT_GT(down_x / down, 40.3) << up_x / up;
    EXPECT_LT(up_x / up, 39.3) << down_x / down;
    EXPECT_GT(down_x / down - up_x / up, 2.0);
    EXPECT_GT(terrain_dirty_block_count(t.get()), 0);
}

TEST_F(ErosionTest, RateScalesTheDigAndANonFiniteRateDrainsNothing)
{
    push(40.0f, 50.0f, 1.0f, 0.0f, 4);
    erosion_update(t.get(), nullptr, 50.0f, 1);
    float half = change_at(t.get(), 40, 50);
    terrain_ptr other = flat_field(7, 1.0f);
    push(40.0f, 50.0f, 1.0f, 0.0f, 4);
    erosion_update(other.get(), nullptr, 100.0f, 1);
    EXPECT_NEAR(change_at(other.get(), 40, 50), 2.0f * half, 1e-5f);
    push(40.0f, 50.0f, 1.0f, 0.0f, 4);
    erosion_update(other.get(), nullptr, NAN, 2);
    erosion_update(other.get(), nullptr, INFINITY, 3);
    EXPECT_EQ(erosion_queue.count, 1);
}

// The slope test on a plane rising a ft per ft along x: the pile lies 2 ft
// from the hollow (a full push, erode_displacement 2), so a rise or fall of
// more than 1 ft between them (erode_max_slope 0.5, erode_min_slope -0.5)
// stops the entry.
struct slope_case {
    const char* name;
    float slope, fx;
    bool digs;
};

class ErosionSlope : public ::testing::TestWithParam<slope_case> {};

TEST_P(ErosionSlope, StopsErosionWhereThePileWouldLieTooHighOrLow)
{
    const slope_case& c = GetParam();
    erosion_hooks hooks;
    terrain_ptr t = erosion_field(7, 1.0f, [&c](int i, int) { return c.slope * (float)i; });
    int changes = t->change_count;
    push(64.5f, 64.5f, c.fx, 0.0f, 4);
    erosion_update(t.get(), nullptr, 100.0f, 1);
    EXPECT_EQ(erosion_queue.count, 0);
    if (c.digs) {
        EXPECT_GT(largest_change(t.get()), 0.01);
        EXPECT_EQ(t->change_count, changes + 3);
    } else {
        EXPECT_EQ(largest_change(t.get()), 0.0);
        EXPECT_EQ(t->change_count, changes);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ErosionSlope,
                         ::testing::Values(slope_case{"PileTooHigh", 0.6f, -1.0f, false},
                                           slope_case{"PileTooLow", 0.6f, 1.0f, false},
                                           slope_case{"PileUpAGentleSlope", 0.4f, -1.0f, true},
                                           slope_case{"PileDownAGentleSlope", 0.4f, 1.0f, true},
                                           slope_case{"Flat", 0.0f, 1.0f, true}),
                         [](const ::testing::TestParamInfo<slope_case>& info) { return std::string(info.param.name); });

// erode_limit entries (0: 1, 1) and (1.5: 0.5, 0.25): the dig scales with
// the rut's depth below the ground as loaded. No inner hollow, so every
// change is the main dig's and scales with its factor.
struct limit_case {
    const char* name;
    float depth, scale;
};

class ErosionLimit : public ::testing::TestWithParam<limit_case> {};

TEST_P(ErosionLimit, ScalesTheDigByTheRutsDepth)
{
    const char* tiles = "name dirt\nerode_inner_depth 0\nerode_limit 0 1 1\nerode_limit 1.5 0.5 0.25\naddtile\n";
    erosion_hooks hooks;
    terrain_ptr base = erosion_field(7, 1.0f, [](int, int) { return 0.0f; }, tiles);
    terrain_ptr deep = erosion_field(7, 1.0f, [](int, int) { return 0.0f; }, tiles);
    for (int n = 0; n < deep->size * deep->size; ++n)
        deep->loaded_heights[n] += GetParam().depth;
    push(60.0f, 60.0f, 1.0f, 0.0f, 4);
    erosion_update(base.get(), nullptr, 100.0f, 1);
    push(60.0f, 60.0f, 1.0f, 0.0f, 4);
    erosion_update(deep.get(), nullptr, 100.0f, 1);
    for (int i : {56, 58, 60, 61})
        EXPECT_NEAR(change_at(deep.get(), i, 60) + GetParam().depth,
                    GetParam().scale * change_at(base.get(), i, 60), 1e-5f)
            << i;
}

INSTANTIATE_TEST_SUITE_P(Table, ErosionLimit,
                         ::testing::Values(limit_case{"AboveTheLoadedGround", -1.0f, 1.0f},
                                           limit_case{"Halfway", 0.75f, 0.75f},
                                           limit_case{"AtTheLastDepth", 1.5f, 0.5f},
                                           limit_case{"BelowTheLastDepth", 3.0f, 0.5f}),
                         [](const ::testing::TestParamInfo<limit_case>& info) { return std::string(info.param.name); });

TEST(ErosionRadius, ATilesRadiusIsHeldTo64Samples)
{
    erosion_hooks hooks;
    terrain_ptr t = erosion_field(7, 1.0f, [](int, int) { return 0.0f; },
                                  "name wide\nerode_radius 1000\nerode_inner_radius 1e30\naddtile\n");
    push(128.0f, 128.0f, 1.0f, 0.0f, 4);
    erosion_update(t.get(), nullptr, 100.0f, 1);
    EXPECT_NE(change_at(t.get(), 128 + 40, 128), 0.0f);
    EXPECT_NE(change_at(t.get(), 128, 128 - 63), 0.0f);
    EXPECT_EQ(change_at(t.get(), 128 + 65, 128), 0.0f);
    EXPECT_EQ(change_at(t.get(), 128, 128 - 65), 0.0f);
    EXPECT_EQ(change_at(t.get(), 0, 0), 0.0f);
}

// Wheels riding loops over a rolling field, their trails sent through the
// hook into the queue, and the queue drained frame by frame: the heights'
// digest. Every machine that applies this stream must get these heights.
std::string eroded_digest()
{
    erosion_hooks hooks(true);
    terrain_ptr t = erosion_field(7, 1.0f, [](int i, int j) {
        return 3.0f * std::sin((float)i * 0.05f) * std::cos((float)j * 0.04f) + 0.01f * (float)((i * 7 + j * 13) % 11);
    });
    test_random random(4242);
    rut_trail trails[4];
    for (rut_trail& r : trails)
        rut_trail_clear(&r);
    for (int tic = 0; tic < 1500; ++tic) {
        for (int w = 0; w < 4; ++w) {
            float a = (float)tic * 0.004f * (float)(w + 1) + (float)w;
            float radius = 30.0f + 20.0f * (float)w;
            wheel_sample s = {};
            s.point[0] = 128.0f + radius * std::cos(a);
            s.point[2] = 128.0f + radius * std::sin(a);
            float speed = 20.0f + random.uniform(0.0f, 30.0f);
            s.velocity[0] = -std::sin(a) * speed;
            s.velocity[2] = std::cos(a) * speed;
            s.slip[0] = random.uniform(-6.0f, 6.0f);
            s.force[0] = random.uniform(-200.0f, 200.0f);
            s.force[1] = 200.0f;
            s.force[2] = random.uniform(-200.0f, 200.0f);
            s.depth = (tic / 200 + w) % 5 == 0 ? 0.0f : 0.1f;
            rut_sample_wheel(t.get(), &trails[w], &s, w & 1, tic);
        }
        if (tic % 2 == 0)
            erosion_update(t.get(), nullptr, 60.0f, tic);
    }
    for (int tic = 1500; erosion_queue.count > 0; ++tic)
        erosion_update(t.get(), nullptr, 60.0f, tic);
    EXPECT_GT(hooks.sent.size(), 20u);
    EXPECT_GT(largest_change(t.get()), 0.05);
    ripemd160_context c;
    ripemd160_init(&c);
    ripemd160_update(&c, t->heights, (int)(sizeof(float) * (size_t)t->size * (size_t)t->size));
    ripemd160_final(&c);
    char hex[41];
    ripemd160_hex(c.digest, hex);
    return hex;
}

TEST(ErosionStream, AFixedStreamGivesTheSameHeightsEveryRun)
{
    std::string first = eroded_digest();
    EXPECT_EQ(eroded_digest(), first);
    // The heights this stream gives, as every build and machine must
    // compute them (single-precision arithmetic without contraction).
    EXPECT_EQ(first, "368b7ef6a0464564f407834620e9e62f44e22c05");
}

} // namespace
