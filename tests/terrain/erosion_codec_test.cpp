// The erosion message codec: message lengths, the bounded round trip over
// random trails (no error that grows along a trail), the coding of
// directions, counts and out-of-bounds steps, and the decoder's limits on
// short, foreign, over-long and off-field messages.
#include "terrain/erosion_codec.h"
#include "terrain_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The step bounds a trail keeps: the smallest and largest step between
// consecutive points.
rut_bounds bounds_of(const std::vector<rut_point>& points)
{
    rut_bounds b = {0, 0, 0, 0};
    for (size_t k = 1; k < points.size(); ++k) {
        float dx = points[k].x - points[k - 1].x, dz = points[k].z - points[k - 1].z;
        if (k == 1) {
            b = {dx, dz, dx, dz};
            continue;
        }
        b.min_dx = std::fmin(b.min_dx, dx);
        b.max_dx = std::fmax(b.max_dx, dx);
        b.min_dz = std::fmin(b.min_dz, dz);
        b.max_dz = std::fmax(b.max_dz, dz);
    }
    return b;
}

std::vector<uint8_t> pack(const std::vector<rut_point>& points, float extent, const rut_bounds* given = nullptr)
{
    rut_bounds b = given ? *given : bounds_of(points);
    std::vector<uint8_t> bytes(erosion_message_max_bytes);
    int n = erosion_message_pack(points.data(), (int)points.size(), &b, extent, bytes.data());
    bytes.resize((size_t)n);
    return bytes;
}

std::vector<rut_point> decode(const std::vector<uint8_t>& bytes, float extent)
{
    std::vector<rut_point> out(erosion_message_max_points);
    int n = erosion_message_decode(bytes.data(), (int)bytes.size(), extent, out.data(), erosion_message_max_points);
    out.resize((size_t)n);
    return out;
}

// The decoded value of a 16-bit bound at byte offset at.
float bound_at(const std::vector<uint8_t>& m, int at)
{
    return (float)(m[at] | (m[at + 1] << 8)) * 2048.0f / 65535.0f - 1024.0f;
}

std::vector<rut_point> straight_trail(int n, float step)
{
    std::vector<rut_point> points;
    for (int k = 0; k < n; ++k)
        points.push_back({100.0f + step * k, 200.0f - 0.5f * step * k, 0.5f, -0.5f, 1 + k % 15});
    return points;
}

TEST(ErosionCodec, MessageLengthsAre17Plus4PerFurtherPoint)
{
    for (int n : {1, 2, 3, 31, 63, 64}) {
        std::vector<uint8_t> m = pack(straight_trail(n, 0.7f), 1024.0f);
        EXPECT_EQ((int)m.size(), 17 + 4 * (n - 1)) << n;
        EXPECT_EQ(m[0], 1);
        EXPECT_EQ((int)decode(m, 1024.0f).size(), n);
    }
    EXPECT_EQ(erosion_message_length(64), 269);
    // Nothing to pack, or more than a message holds.
    EXPECT_TRUE(pack({}, 1024.0f).empty());
    EXPECT_TRUE(pack(straight_trail(65, 0.7f), 1024.0f).empty());
    EXPECT_TRUE(pack(straight_trail(3, 0.7f), 0.0f).empty());
    EXPECT_TRUE(pack(straight_trail(3, 0.7f), NAN).empty());
}

// Random trails: every decoded point lies within half a step quantum of the
// true point (plus the first point's own rounding), at the end of a long
// trail as at its start, and directions and counts come back as coded.
TEST(ErosionCodec, RandomTrailsRoundTripWithBoundedErrorAndNoDrift)
{
    const float extent = 8192.0f;
    test_random random(20261219);
    for (int trial = 0; trial < 400; ++trial) {
        int n = 1 + (int)(random.next() % 64);
        float spread = random.uniform(0.0f, 64.0f);
        float centre_x = random.uniform(-8.0f, 8.0f), centre_z = random.uniform(-8.0f, 8.0f);
        std::vector<rut_point> points;
        rut_point p = {random.uniform(3000.0f, 5000.0f), random.uniform(3000.0f, 5000.0f), 0, 0, 0};
        for (int k = 0; k < n; ++k) {
            if (k > 0) {
                p.x += centre_x + random.uniform(-0.5f, 0.5f) * spread;
                p.z += centre_z + random.uniform(-0.5f, 0.5f) * spread;
            }
            p.fx = random.uniform(-1.0f, 1.0f);
            p.fz = random.uniform(-1.0f, 1.0f);
            p.count = 1 + (int)(random.next() % 16);
            points.push_back(p);
        }
        std::vector<uint8_t> m = pack(points, extent);
        ASSERT_EQ((int)m.size(), 17 + 4 * (n - 1));
        std::vector<rut_point> got = decode(m, extent);
        ASSERT_EQ((int)got.size(), n);

        float quantum_x = (bound_at(m, 5) - bound_at(m, 1)) / 255.0f;
        float quantum_z = (bound_at(m, 7) - bound_at(m, 3)) / 255.0f;
        // The first point's 24-bit rounding and the float positions near
        // 5000 ft (a few thousandths in all).
        const float slack = 0.002f;
        for (int k = 0; k < n; ++k) {
            float limit_x = (k == 0 ? 0.0f : quantum_x * 0.5f) + slack;
            float limit_z = (k == 0 ? 0.0f : quantum_z * 0.5f) + slack;
            ASSERT_LE(std::fabs(got[k].x - points[k].x), limit_x) << "trial " << trial << " point " << k;
            ASSERT_LE(std::fabs(got[k].z - points[k].z), limit_z) << "trial " << trial << " point " << k;
            // Directions are cut to a 1/32 grid, never rounded up.
            ASSERT_LE(got[k].fx, points[k].fx + 1e-6f);
            ASSERT_GT(got[k].fx, points[k].fx - 1.0f / 32.0f - 1e-6f);
            ASSERT_LE(got[k].fz, points[k].fz + 1e-6f);
            ASSERT_GT(got[k].fz, points[k].fz - 1.0f / 32.0f - 1e-6f);
            ASSERT_EQ(got[k].count, points[k].count < 15 ? points[k].count : 15);
        }
    }
}

// A constant step that lies between two codes: a decoder that added coded
// steps without the sender's correction would be 64 half-quanta off at the
// end; this one stays within one half-quantum all along.
TEST(ErosionCodec, ConstantOddStepDoesNotDrift)
{
    std::vector<rut_point> points = straight_trail(64, 0.3337f);
    std::vector<uint8_t> m = pack(points, 1024.0f);
    std::vector<rut_point> got = decode(m, 1024.0f);
    ASSERT_EQ(got.size(), 64u);
    float quantum = (bound_at(m, 5) - bound_at(m, 1)) / 255.0f;
    for (int k = 1; k < 64; ++k)
        EXPECT_LE(std::fabs(got[k].x - points[k].x), quantum * 0.5f + 1e-4f) << k;
    EXPECT_NEAR(got[63].x, points[63].x, quantum * 0.5f + 1e-4f);
}

struct direction_case {
    const char* name;
    float f, want;
};

class ErosionDirection : public ::testing::TestWithParam<direction_case> {};

TEST_P(ErosionDirection, ArrivesAsCoded)
{
    const direction_case& c = GetParam();
    std::vector<rut_point> points = {{10, 10, c.f, -c.f, 3}, {11, 10, c.f, c.f, 3}};
    std::vector<rut_point> got = decode(pack(points, 1024.0f), 1024.0f);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].fx, c.want);
    EXPECT_EQ(got[1].fx, c.want);
    EXPECT_EQ(got[1].fz, c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, ErosionDirection,
                         ::testing::Values(direction_case{"PlusOne", 1.0f, 0.96875f},
                                           direction_case{"MinusOne", -1.0f, -1.0f},
                                           direction_case{"Zero", 0.0f, 0.0f},
                                           direction_case{"BeyondPlusOne", 3.0f, 0.96875f},
                                           direction_case{"BeyondMinusOne", -7.0f, -1.0f},
                                           direction_case{"NotANumber", NAN, -1.0f}),
                         [](const ::testing::TestParamInfo<direction_case>& info) { return std::string(info.param.name); });

TEST(ErosionCodec, CountsTravelInFourBitsAndAFullPointAs15)
{
    std::vector<rut_point> points;
    for (int c = 0; c <= 16; ++c)
        points.push_back({10.0f + c, 10.0f, 0.0f, 0.0f, c});
    std::vector<rut_point> got = decode(pack(points, 1024.0f), 1024.0f);
    ASSERT_EQ(got.size(), points.size());
    for (int c = 0; c <= 15; ++c)
        EXPECT_EQ(got[c].count, c);
    // 16 samples would read as 0 and dig no main hollow.
    EXPECT_EQ(got[16].count, 15);
}

TEST(ErosionCodec, StepsBeyondTheBoundsArriveAsTheBounds)
{
    // Bounds narrower than the steps: the second point steps 5 ft (above),
    // the third about -3 ft (below).
    std::vector<rut_point> points = {{100, 100, 0, 0, 1}, {105, 100, 0, 0, 1}, {99, 100, 0, 0, 1}};
    rut_bounds narrow = {0.0f, 0.0f, 2.0f, 0.0f};
    std::vector<uint8_t> m = pack(points, 1024.0f, &narrow);
    std::vector<rut_point> got = decode(m, 1024.0f);
    ASSERT_EQ(got.size(), 3u);
    float lower = bound_at(m, 1), upper = bound_at(m, 5);
    EXPECT_NEAR(lower, -0.0625f, 1.0f / 32.0f);
    EXPECT_NEAR(upper, 2.0625f, 1.0f / 32.0f);
    EXPECT_NEAR(got[1].x - got[0].x, upper, 1e-4f);
    EXPECT_NEAR(got[2].x - got[1].x, lower, 1e-4f);
}

TEST(ErosionCodec, FirstPointOffTheFieldIsHeldToItWhenPacked)
{
    std::vector<rut_point> points = {{-50.0f, 2000.0f, 0, 0, 1}};
    std::vector<rut_point> got = decode(pack(points, 1024.0f), 1024.0f);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, 0.0f);
    EXPECT_EQ(got[0].z, 1024.0f);
}

// What a receiver makes of bytes of a given length: the first byte the
// format, the rest patterned.
struct length_case {
    const char* name;
    int length;
    int format;
    int points;
};

class ErosionDecodeLength : public ::testing::TestWithParam<length_case> {};

TEST_P(ErosionDecodeLength, DecodesOnlyWholePointsAndAtMost64)
{
    const length_case& c = GetParam();
    std::vector<uint8_t> bytes((size_t)c.length);
    for (int i = 0; i < c.length; ++i)
        bytes[(size_t)i] = (uint8_t)(i * 37 + 11);
    if (c.length > 0)
        bytes[0] = (uint8_t)c.format;
    std::vector<rut_point> out(80, rut_point{-1, -1, -1, -1, -1});
    int n = erosion_message_decode(bytes.data(), c.length, 1024.0f, out.data(), 80);
    EXPECT_EQ(n, c.points);
    for (int k = 0; k < n; ++k) {
        EXPECT_GE(out[k].x, 0.0f);
        EXPECT_LE(out[k].x, 1024.0f);
        EXPECT_GE(out[k].z, 0.0f);
        EXPECT_LE(out[k].z, 1024.0f);
        EXPECT_GE(out[k].count, 0);
        EXPECT_LE(out[k].count, 15);
    }
    // Nothing is written past the points decoded.
    for (int k = n; k < 80; ++k)
        ASSERT_EQ(out[k].count, -1) << k;
}

INSTANTIATE_TEST_SUITE_P(Table, ErosionDecodeLength,
                         ::testing::Values(length_case{"Empty", 0, 1, 0}, length_case{"Sixteen", 16, 1, 0},
                                           length_case{"Seventeen", 17, 1, 1}, length_case{"Twenty", 20, 1, 1},
                                           length_case{"TwentyOne", 21, 1, 2}, length_case{"Full", 269, 1, 64},
                                           length_case{"OneByteMore", 270, 1, 64},
                                           length_case{"FarTooLong", 4000, 1, 64},
                                           length_case{"OtherFormat", 21, 2, 0},
                                           length_case{"FormatZero", 269, 0, 0}),
                         [](const ::testing::TestParamInfo<length_case>& info) { return std::string(info.param.name); });

TEST(ErosionCodec, DecoderHonoursItsRoomAndTheExtent)
{
    std::vector<uint8_t> m = pack(straight_trail(10, 1.0f), 1024.0f);
    std::vector<rut_point> out(10);
    EXPECT_EQ(erosion_message_decode(m.data(), (int)m.size(), 1024.0f, out.data(), 4), 4);
    EXPECT_EQ(erosion_message_decode(m.data(), (int)m.size(), 1024.0f, out.data(), 0), 0);
    EXPECT_EQ(erosion_message_decode(m.data(), (int)m.size(), -1.0f, out.data(), 10), 0);
    EXPECT_EQ(erosion_message_decode(m.data(), (int)m.size(), INFINITY, out.data(), 10), 0);
    EXPECT_EQ(erosion_message_decode(nullptr, 17, 1024.0f, out.data(), 10), 0);
    // The receiver's own extent scales the first point.
    std::vector<rut_point> got = decode(m, 2048.0f);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_NEAR(got[0].x, 200.0f, 0.01f);
}

TEST(ErosionCodec, StepsOffTheFieldAreHeldToItWhenDecoded)
{
    // A trail leaving the field over its low x edge.
    std::vector<rut_point> points;
    for (int k = 0; k < 8; ++k)
        points.push_back({20.0f - 10.0f * k, 512.0f, 0, 0, 1});
    std::vector<rut_point> got = decode(pack(points, 1024.0f), 1024.0f);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_NEAR(got[1].x, 10.0f, 0.1f);
    EXPECT_NEAR(got[2].x, 0.0f, 0.1f);
    for (int k = 3; k < 8; ++k)
        EXPECT_EQ(got[k].x, 0.0f) << k;
}

} // namespace
