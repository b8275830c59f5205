// The depth-sorted billboard pass through the recording fake GL: depth keys,
// the stable radix sort (unsigned keys), what is left out, the regrouping by
// texture and its overlap rule, the camera looking straight down; and the
// arithmetic of the ghost fade, the flag men and the lens flares.
#include "view/billboards.h"
#include "view/flaggers.h"
#include "view/frame.h"
#include "view/lens_flares.h"

#include "core/fake_gl.h"
#include "core/gl.h"
#include "game/game.h"
#include "race/session.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "terrain/lighting.h"
#include "terrain/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Camera at the origin looking along -z: the backward axis c is +z.
const float kLookingNorth[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float kOrigin[3] = {0, 0, 0};

// Works on the global track, game and fake GL state, so each test starts with a new object list
// and TearDown puts the lookahead back to 8 for tests that follow in the same process.
class Billboards : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_gl_reset();
        // The fake loader has to be in place before tqglInit, which fetches the GL entry points
        // through it.
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        track_objects_create();
        // With a lookahead of 1 the draw order is the plain depth order; the regrouping test
        // raises it itself.
        game.billboard_optimize_lookahead = 1;
        billboards_drawn = 0; // render_frame zeroes it for each frame
        texture_bind_count = 0;
    }
    void TearDown() override
    {
        track_objects_free();
        game.billboard_optimize_lookahead = 8;
        gl_set_loader(nullptr);
    }
    // Returns the new billboard's index, which is the number the tests expect to find in order().
    int add(float x, float z, int texture, float size = 2.0f, uint8_t alpha = 255)
    {
        billboard b = {};
        b.position[0] = x, b.position[2] = z;
        b.size = size;
        b.aspect = 1.0f;
        b.texture = texture;
        b.tint[0] = b.tint[1] = b.tint[2] = 255;
        b.tint[3] = alpha;
        // A marker no test position produces as a key, so a billboard that still holds it was
        // skipped before keys were written.
        b.depth_key = 12345;
        // Two index slots go in per billboard, so the index array is twice as long as the
        // billboard array.
        dyn_array_append(&track.billboard_sort_indices, nullptr);
        dyn_array_append(&track.billboard_sort_indices, nullptr);
        dyn_array_append(&track.billboards, &b);
        return track.billboards.count - 1;
    }
    std::vector<int> order()
    {
        std::vector<int> out;
        // The draw order is a list of billboard indices ended by -1, not by a count.
        for (const int* p = billboard_draw_order(); *p != -1; ++p)
            out.push_back(*p);
        return out;
    }
};

TEST_F(Billboards, FarthestFirstAndNothingBehindTheCamera)
{
    add(0, -10, 1);
    add(0, -30, 1);
    add(0, 5, 1); // behind
    add(0, -20, 1);
    draw_billboards(kOrigin, kLookingNorth);
    EXPECT_EQ(order(), (std::vector<int>{1, 3, 0}));
    EXPECT_EQ(billboards_drawn, 3);
    // The key is 1024 steps per unit, offset by 2^24: depth -10 gives 16766976 and depth -30 gives
    // 16746496. Farther means smaller, so an ascending sort draws from far to near.
    EXPECT_EQ(track_billboard(0)->depth_key, int(std::floor(-10.0 * 1024 + 16777216)));
}

TEST_F(Billboards, EqualKeysKeepArrayOrderAndHiddenOnesKeepTheirKeys)
{
    add(-5, -10, 1);
    add(5, -10, 2);
    add(0, -10, 0);             // no texture
    add(0, -12, 3, 2.0f, 0);    // fully transparent
    add(1, -10, 1);
    draw_billboards(kOrigin, kLookingNorth);
    // Billboards 0, 1 and 4 share depth -10 and so the same key; a stable sort must leave them in
    // the order they were added.
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 4}));
    EXPECT_EQ(track_billboard(2)->depth_key, 12345);
    EXPECT_EQ(track_billboard(3)->depth_key, 12345);
}

TEST_F(Billboards, RadixPassesCompareKeysUnsigned)
{
    for (int i = 0; i < 4; ++i)
        add(0, 0, 1);
    const int keys[] = {-1, 5, 0x01000000, 3};
    for (int i = 0; i < 4; ++i)
        track_billboard(i)->depth_key = keys[i];
    int a[8] = {0, 1, 2, 3}, b[4];
    // Each pass sorts by one byte, lowest first, from the second array into the first. Later
    // passes rely on the order of earlier ones, so each must be stable. After four passes the
    // result is back in a. As unsigned, -1 is 0xffffffff and comes last: 3, 5, 0x01000000, -1 are
    // indices 3, 1, 2, 0.
    radix_pass_billboards(b, a, 4, 0);
    radix_pass_billboards(a, b, 4, 8);
    radix_pass_billboards(b, a, 4, 16);
    radix_pass_billboards(a, b, 4, 24);
    EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{3, 1, 2, 0}));
}

TEST_F(Billboards, RegroupingPullsASameTextureBillboardForwardOnlyWithoutOverlap)
{
    // Far to near: A(tex 1, left), B(tex 2, right), C(tex 1, left again).
    add(-20, -40, 1);
    add(20, -35, 2);
    add(-20, -30, 1);
    game.billboard_optimize_lookahead = 1;
    draw_billboards(kOrigin, kLookingNorth);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2}));
    int binds_sorted = texture_bind_count;
    game.billboard_optimize_lookahead = 8;
    texture_bind_count = 0;
    draw_billboards(kOrigin, kLookingNorth);
    // C may be drawn before B because they are apart on screen, B at x/depth 20/35 and C at
    // -20/30. A and C then share one bind of texture 1.
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 1}));
    EXPECT_LT(texture_bind_count, binds_sorted);
    // B moved onto C's line of sight: they overlap, so no swap.
    track_billboard(1)->position[0] = -20.0f * 35.0f / 30.0f;
    // B is now at x = -23.3, and -23.3/35 equals -20/30. Drawing C first would let the farther B
    // cover it, so depth order has to win over saved binds.
    draw_billboards(kOrigin, kLookingNorth);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2}));
}

TEST_F(Billboards, StraightDownSortsButDrawsNothing)
{
    add(0, -10, 1);
    // The backward axis is the third column, here +y. The billboard is 50 units in front of the
    // eye, yet the view direction has no horizontal part to turn an upright quad towards.
    const float down[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    const float eye[3] = {0, 50, 0};
    fake_gl.draws.clear();
    draw_billboards(eye, down);
    EXPECT_EQ(billboards_drawn, 0);
    EXPECT_TRUE(fake_gl.draws.empty());
}

TEST_F(Billboards, QuadSpreadsAcrossTheViewAndStandsOnItsBase)
{
    add(3, -10, 7, 4.0f);
    fake_gl.draws.clear();
    draw_billboards(kOrigin, kLookingNorth);
    // One billboard makes one draw call of two triangles, with its own texture number bound.
    ASSERT_EQ(fake_gl.draws.size(), 1u);
    EXPECT_EQ(fake_gl_triangles(fake_gl.draws[0]).size(), 2u);
    EXPECT_EQ(fake_gl.bound_textures[0], 7u);
}

struct fade_case {
    const char* name;
    float distance, fade_distance, want;
};

class GhostFade : public ::testing::TestWithParam<fade_case> {};

// The fade is 0 up to half the distance, then rises linearly to 1: at 7.5 of 10 it is (7.5 - 5) /
// 5 = 0.5. A fade distance of 0 gives 1 even at distance 0.
TEST_P(GhostFade, FadesInBetweenHalfAndTheWholeFadeDistance)
{
    const fade_case& c = GetParam();
    EXPECT_FLOAT_EQ(ghost_fade_of(c.distance, c.fade_distance), c.want);
}

INSTANTIATE_TEST_SUITE_P(Distances, GhostFade,
                         ::testing::Values(fade_case{"Near", 4.0f, 10.0f, 0.0f}, fade_case{"Half", 5.0f, 10.0f, 0.0f},
                                           fade_case{"ThreeQuarters", 7.5f, 10.0f, 0.5f},
                                           fade_case{"Far", 12.0f, 10.0f, 1.0f},
                                           fade_case{"ZeroDistanceSetting", 3.0f, 0.0f, 1.0f},
                                           fade_case{"ZeroBoth", 0.0f, 0.0f, 1.0f}),
                         [](const ::testing::TestParamInfo<fade_case>& i) { return std::string(i.param.name); });

// The walk starts one second after the start time and lasts walk seconds: at 7.0 it is (7 - 6) / 2
// = 0.5, and it stays at 1 from 8.0 on. Frame 3 falls within the walk and frame 4 after it.
TEST(StartFlagger, FramesAndWalkFollowTheStartTime)
{
    const float s = 5.0f, walk = 2.0f;
    EXPECT_EQ(start_flagger_frame(5.05f, s, walk), 0);
    EXPECT_EQ(start_flagger_frame(5.2f, s, walk), 1);
    EXPECT_EQ(start_flagger_frame(5.5f, s, walk), 2);
    EXPECT_EQ(start_flagger_frame(6.5f, s, walk), 3);
    EXPECT_EQ(start_flagger_frame(8.1f, s, walk), 4);
    EXPECT_FLOAT_EQ(start_flagger_walk(5.9f, s, walk), 0.0f);
    EXPECT_FLOAT_EQ(start_flagger_walk(7.0f, s, walk), 0.5f);
    EXPECT_FLOAT_EQ(start_flagger_walk(20.0f, s, walk), 1.0f);
    // A walk of no length jumps to the end instead of dividing by zero.
    EXPECT_FLOAT_EQ(start_flagger_walk(5.5f, s, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(start_flagger_walk(6.0f, s, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(start_flagger_walk(6.0f, s, -1.0f), 1.0f);
}

// Ten gates per lap put the last gate of lap n at index 10n - 1. The half-way frame starts at 29
// (lap 3), the last-lap frame at 39 (lap 4) and the finish at 49 (lap 5).
class LapFlagger : public ::testing::Test {
protected:
    void SetUp() override
    {
        track.first_lap_length = 10;
        track.normal_lap_length = 10;
        session.final_lap = 5;
        session.halfway_lap = 3;
        session.finish_tics = 0;
        session.finish_laps = 5;
        gate_drop_tic = 100;
        current_tic = 0;
    }
    void TearDown() override
    {
        track.first_lap_length = track.normal_lap_length = 0;
        race_session_reset();
        gate_drop_tic = 0;
    }
};

TEST_F(LapFlagger, FiveLapsShowHalfWayLastLapAndFinish)
{
    for (int l = 0; l <= 28; ++l)
        EXPECT_EQ(lap_flagger_frame(l), 0) << l;
    for (int l = 29; l <= 38; ++l)
        EXPECT_EQ(lap_flagger_frame(l), 1) << l;
    for (int l = 39; l <= 48; ++l)
        EXPECT_EQ(lap_flagger_frame(l), 2) << l;
    EXPECT_EQ(lap_flagger_frame(49), 3);
    EXPECT_EQ(lap_flagger_frame(60), 3);
}

TEST_F(LapFlagger, TimedRaceShowsFinishOnceTimeIsUpAtALapsLastGate)
{
    // The lap limits are set out of reach so that only the clock can end the race. Tic 1100 is
    // 1000 tics after the gate drop at 100.
    session.final_lap = 1000000;
    session.halfway_lap = -1;
    session.finish_laps = 0;
    session.finish_tics = 1000;
    current_tic = 500; // time not up yet
    EXPECT_EQ(lap_flagger_frame(19), 0);
    current_tic = 1100;
    EXPECT_EQ(lap_flagger_frame(19), 3); // heading for the last gate of lap 2
    // Gate 20 opens the next lap, so the finish is withdrawn until that lap's last gate.
    EXPECT_EQ(lap_flagger_frame(20), 0);
}

TEST(LensFlare, EdgeFadeIsZeroAtTheEdgeAndHalfAQuarterSixteenthIn)
{
    const float g = 1.0f, h = 0.75f;
    lens_flare f = {};
    f.kind = 1;
    int px, py;
    // A direction at the right edge of the view: x / -z = g.
    f.position[0] = g, f.position[2] = -1.0f;
    EXPECT_FLOAT_EQ(flare_edge_visibility(&f, kOrigin, kLookingNorth, g, h, 640, 480, &px, &py), 0.0f);
    // The fade band is 0.75 / 32 = 0.0234 wide, so half of it inside the edge gives 0.5. The
    // vertical position is centred and does not limit the result.
    float e = h / 32.0f; // the smaller extent over 32
    f.position[0] = g - e * 0.5f;
    EXPECT_NEAR(flare_edge_visibility(&f, kOrigin, kLookingNorth, g, h, 640, 480, &px, &py), 0.5f, 1e-4f);
    f.position[0] = 0.0f;
    EXPECT_FLOAT_EQ(flare_edge_visibility(&f, kOrigin, kLookingNorth, g, h, 640, 480, &px, &py), 1.0f);
    EXPECT_EQ(px, 320);
    EXPECT_EQ(py, 240);
    // Behind the eye: not in view.
    f.position[2] = 1.0f;
    EXPECT_FLOAT_EQ(flare_edge_visibility(&f, kOrigin, kLookingNorth, g, h, 640, 480, &px, &py), 0.0f);
}

TEST(LensFlare, SourceAtTheEyeIsNotInViewAndNothingIsNaN)
{
    lens_flare f = {};
    f.kind = 0;
    const float eye[3] = {10, 20, 30};
    f.position[0] = 10, f.position[1] = 20, f.position[2] = 30;
    // The marker -7 shows that the pixel outputs stay untouched when the source is not in view.
    // The direction from the eye has zero length here, and normalising it would give NaN.
    int px = -7, py = -7;
    EXPECT_FLOAT_EQ(flare_edge_visibility(&f, eye, kLookingNorth, 1.0f, 0.75f, 640, 480, &px, &py), 0.0f);
    EXPECT_EQ(f.visibility, 0.0f);
    EXPECT_EQ(px, -7);
}

TEST(LensFlare, DepthIsLinearBetweenTheTracksPlanes)
{
    const float n = 0.5f, f = 6000.0f;
    EXPECT_NEAR(flare_linear_depth(0.0f, n, f), 0.0f, 1e-6f);
    EXPECT_NEAR(flare_linear_depth(1.0f, n, f), 1.0f, 1e-4f);
    // The window depth of an eye distance z is f (z - n) / (z (f - n)).
    float z = 3000.25f, d = f * (z - n) / (z * (f - n));
    // At the middle of the range the window depth is already about 0.99992, while the linear depth
    // is 0.5. One float rounding step there moves the result by about 0.0002, hence the wide
    // tolerance.
    EXPECT_NEAR(flare_linear_depth(d, n, f), (z - n) / (f - n), 1e-3f);
    EXPECT_FLOAT_EQ(flare_required_depth(1, -50.0f), 0.4f);
    EXPECT_NEAR(flare_required_depth(0, -1000.25f), 0.20001f, 1e-5f);
    // A source at the eye gives exactly 0, not a value below it.
    EXPECT_FLOAT_EQ(flare_required_depth(0, 0.0f), 0.0f);
}

} // namespace
