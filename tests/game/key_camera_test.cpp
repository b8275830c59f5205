// Key camera paths: keys in tic order, their files, the deletion rule and
// the Hermite flight between keys.
#include "game/key_camera.h"

#include "game/messages.h"
#include "game/setting_widgets.h"
#include "riders/rider.h"
#include "tests/game/home_fixture.h"
#include "view/cameras.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class KeyCamera : public ::testing::Test {
protected:
    home_folder_env env;
    void SetUp() override
    {
        free_camera_keys();
        current_tic = 0;
        free_camera = {};
        fov_slider.value = 90.0;
    }
    void TearDown() override
    {
        free_camera_keys();
        current_tic = 0;
    }
    static int count()
    {
        int n;
        camera_key_list(&n);
        return n;
    }
    static const camera_key& key(int i)
    {
        int n;
        return camera_key_list(&n)[i];
    }
    static void add(float x, int tic, float fov = 60.0f)
    {
        append_camera_key({x, 2.0f * x, -x, 0.0f, 0.0f, 0.0f, 1.0f, fov, tic});
    }
};

TEST_F(KeyCamera, AddKeyStoresTheFreeCameraPoseInTicOrder)
{
    free_camera.x = 1, free_camera.y = 2, free_camera.z = 3;
    free_camera.yaw = 1.0f, free_camera.pitch = 0.5f;
    fov_slider.value = 70.0;
    current_tic = 100;
    add_camera_key();
    current_tic = 50;
    add_camera_key();
    current_tic = 100;
    add_camera_key();
    EXPECT_STREQ(message_line(0), "Keyframe added");
    ASSERT_EQ(count(), 3);
    EXPECT_EQ(key(0).tic, 50);
    EXPECT_EQ(key(1).tic, 100);
    EXPECT_EQ(key(2).tic, 100);
    const camera_key& k = key(0);
    EXPECT_FLOAT_EQ(k.qx, std::cos(0.5f) * std::sin(0.25f));
    EXPECT_FLOAT_EQ(k.qy, std::sin(0.5f) * std::cos(0.25f));
    EXPECT_FLOAT_EQ(k.qz, -std::sin(0.5f) * std::sin(0.25f));
    EXPECT_FLOAT_EQ(k.qw, std::cos(0.5f) * std::cos(0.25f));
    EXPECT_EQ(k.fov, 70.0f);
    EXPECT_EQ(k.x, 1.0f);
    // The stored quaternion turns the view exactly as the camera's angles do.
    float from_q[9], from_angles[9];
    const float q[4] = {k.qx, k.qy, k.qz, k.qw};
    quaternion_rotation(q, from_q);
    yaw_pitch_rotation(1.0f, 0.5f, from_angles);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(from_q[i], from_angles[i], 1e-5) << i;
}

TEST_F(KeyCamera, DeleteTakesTheKeyAtOrAfterTheCurrentTic)
{
    add(0, 0), add(1, 128), add(2, 256);
    current_tic = -5; // before every key
    delete_camera_key_near();
    EXPECT_STREQ(message_line(0), "Keyframe deleted");
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(key(0).tic, 128);
    current_tic = 1000; // after every key
    delete_camera_key_near();
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(key(0).tic, 128);
    add(3, 300);
    current_tic = 200; // between: the first key after the tic
    delete_camera_key_near();
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(key(0).tic, 128);
    delete_camera_key_near(); // one key: the list empties
    EXPECT_EQ(count(), 0);
    delete_camera_key(0);
    add(0, 0);
    delete_camera_key(5);
    EXPECT_EQ(count(), 1);
}

TEST_F(KeyCamera, ListShowsEachKeyWithItsTime)
{
    list_camera_keys();
    EXPECT_STREQ(message_line(0), "");
    append_camera_key({1.5f, 2, 3, 0, 0.5f, 0, 0.866f, 60, 192});
    list_camera_keys();
    EXPECT_STREQ(message_line(0), "pos = { 1.50, 2.00, 3.00 }, rot = { 0.00, 0.50, 0.00, 0.87 }, time = 1.50");
}

TEST_F(KeyCamera, APathRoundTripsThroughItsFile)
{
    append_camera_key({1.23456f, -2.5f, 300.125f, 0.1f, 0.2f, 0.3f, 0.927362f, 65.4321f, 10});
    append_camera_key({-7.0f, 0.00004f, 8.0f, -0.5f, 0.5f, -0.5f, 0.5f, 90.0f, 400});
    write_camera_keys("  flight one  ");
    EXPECT_STREQ(message_line(0), "Camera keys saved");
    EXPECT_EQ(env.read("keycam/flight one"), "1.2346 -2.5000 300.1250 0.1000 0.2000 0.3000 0.9274 65.43 10\n"
                                            "-7.0000 0.0000 8.0000 -0.5000 0.5000 -0.5000 0.5000 90.00 400\n");
    camera_key before[2] = {key(0), key(1)};
    clear_camera_keys();
    read_camera_keys(" flight one");
    EXPECT_STREQ(message_line(0), "Camera keys updated");
    ASSERT_EQ(count(), 2);
    for (int i = 0; i < 2; ++i) {
        const float* a = &before[i].x;
        const float* b = &key(i).x;
        for (int c = 0; c < 7; ++c)
            EXPECT_NEAR(a[c], b[c], 0.00005) << i << " " << c;
        EXPECT_NEAR(before[i].fov, key(i).fov, 0.005);
        EXPECT_EQ(before[i].tic, key(i).tic);
    }
}

TEST_F(KeyCamera, ABadLineStopsReadingAndKeepsTheKeysBeforeIt)
{
    const char* const bad_lines[] = {
        "1 2 3 0 0 0 1 60\n",           // eight numbers
        "1 2 3 0 0 0 1 nan 7\n",        // a number that is not finite
        "1 2 3 0 0 inf 1 60 7\n",
        "1 2 1e999 0 0 0 1 60 7\n",     // overflows to infinity
    };
    for (const char* bad : bad_lines) {
        SCOPED_TRACE(bad);
        free_camera_keys();
        env.write("keycam/cut", std::string("1 2 3 0 0 0 1 60 0\n") + bad + "4 5 6 0 0 0 1 60 9\n");
        read_camera_keys("cut");
        EXPECT_STREQ(message_line(0), "Error reading camera keys");
        ASSERT_EQ(count(), 1);
        EXPECT_EQ(key(0).x, 1.0f);
    }
    read_camera_keys("missing");
    EXPECT_STREQ(message_line(0), "Error reading camera keys");
    EXPECT_EQ(count(), 1); // a failed open keeps the list
}

TEST_F(KeyCamera, TheFlightInterpolatesBetweenKeys)
{
    float p[3], q[4], fov;
    EXPECT_EQ(camera_path_pose(0, p, q, &fov), 0);
    add(0, 0, 60.0f), add(10, 128, 80.0f), add(30, 256, 100.0f);
    ASSERT_EQ(camera_path_pose(64, p, q, &fov), 1);
    // u = 0.5; no start tangent (the first key stands in for the one before
    // it); end tangent ((30 - 10) / 1 + 10) / 2 = 15:
    // 0 + 0 + (30 - 15) / 4 + (15 - 20) / 8.
    EXPECT_FLOAT_EQ(p[0], 3.125f);
    EXPECT_FLOAT_EQ(p[1], 6.25f);
    EXPECT_FLOAT_EQ(p[2], -3.125f);
    EXPECT_FLOAT_EQ(fov, 70.0f);
    EXPECT_FLOAT_EQ(q[3], 1.0f);
    // At and around the keys the path sits on them.
    const int tics[] = {-10, 0, 128, 256, 999};
    const float xs[] = {0, 0, 10, 30, 30};
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(camera_path_pose(tics[i], p, q, &fov), 1);
        EXPECT_FLOAT_EQ(p[0], xs[i]) << tics[i];
    }
}

TEST_F(KeyCamera, OrientationTakesTheShorterWayAndStaysUnit)
{
    // The same turn twice, once with the quaternion's sign flipped.
    append_camera_key({0, 0, 0, 0, 0, 0, 1, 60, 0});
    append_camera_key({0, 0, 0, 0, -0.70710678f, 0, -0.70710678f, 60, 100});
    float p[3], q[4], fov;
    ASSERT_EQ(camera_path_pose(50, p, q, &fov), 1);
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-6);
    // Halfway from no turn to 90 degrees: 45 degrees, sign of the second key.
    EXPECT_NEAR(std::fabs(q[1]), std::sin(3.14159265f / 8.0f), 1e-5);
    EXPECT_GT(q[1] * -0.7071f + q[3] * -0.7071f, 0.0f);
}

TEST_F(KeyCamera, OneKeyHoldsTheViewForEveryTic)
{
    add(5, 300, 45.0f);
    float p[3], q[4], fov;
    for (int tic : {0, 300, 100000}) {
        ASSERT_EQ(camera_path_pose(tic, p, q, &fov), 1);
        EXPECT_EQ(p[0], 5.0f);
        EXPECT_EQ(fov, 45.0f);
    }
}

TEST_F(KeyCamera, KeysAtOneTicDoNotDivideByZero)
{
    add(1, 100), add(2, 100), add(3, 100);
    float p[3], q[4], fov;
    ASSERT_EQ(camera_path_pose(100, p, q, &fov), 1);
    EXPECT_TRUE(std::isfinite(p[0]));
    EXPECT_EQ(p[0], 3.0f); // every key's tic is reached: the last one holds
}

} // namespace

namespace {

// Keys from a file may lie the whole int range apart; the tic differences
// must not overflow.
TEST_F(KeyCamera, KeysAtTheEndsOfTheTicRangeGiveAFinitePose)
{
    add(0, -2147483647 - 1), add(10, 2147483647);
    float p[3], q[4], fov;
    ASSERT_EQ(camera_path_pose(0, p, q, &fov), 1);
    EXPECT_NEAR(p[0], 5.0f, 1e-3);
    EXPECT_TRUE(std::isfinite(fov));
}

} // namespace
