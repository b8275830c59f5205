// Rider state frames: frames packed from a ride pose a second rider that
// packs into the same bytes; the field encodings at their limits (the far
// edge of the field, unit quaternion components, stops, status bytes, rpm);
// the older 26-byte form; interpolation between stored frames; frames from
// outside (every byte value, nearly zero quaternions, unknown formats).
#include "frames_fixture.h"

#include "riders/rider_frames.h"

#include "core/random.h"
#include "terrain/terrain.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float pi = 3.14159265358979f;

// Joins three bytes, lowest first. Each byte widens to int before its shift, so nothing is lost
// and the largest result is 16777215.
uint32_t field24(const state_frame& f, int at)
{
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16;
}
// The same order for two bytes, which the tests use for quaternion components and for the engine
// speed at byte 37.
uint32_t field16(const state_frame& f, int at)
{
    return f[at] | f[at + 1] << 8;
}

using Frames = FramesFixture;

TEST_F(Frames, SizesByDemoFormat)
{
    // Formats 4 and 5 have a size. Numbers on either side of them, zero and a negative one must
    // give 0 bytes.
    const struct {
        int format, bytes;
    } cases[] = {{4, 26}, {5, 39}, {3, 0}, {6, 0}, {0, 0}, {-1, 0}};
    for (auto c : cases)
        EXPECT_EQ(state_frame_size(c.format), c.bytes) << c.format;
}

// Each recorded frame poses a second rider, and packing that rider must give the frame back byte
// for byte. Decoding and encoding therefore have to agree on rounding, or values would creep by a
// count each time a frame is passed on.
TEST_F(Frames, PackApplyPackGivesTheSameBytesThroughARide)
{
    use_ground(test_ground::bumps, 0.4f);
    rider* ridden = make(0);
    rider* shown = make(1);
    ASSERT_TRUE(ridden && shown);
    auto ride = record_ride(ridden, 400);
    int crashed_frames = 0;
    for (size_t t = 0; t < ride.size(); ++t) {
        ASSERT_EQ(rider_apply_frame(shown, ride[t].frame.data(), 5), 1);
        state_frame again = pack(shown);
        for (int i = 0; i < state_frame_bytes; ++i)
            ASSERT_EQ(again[i], ride[t].frame[i]) << "tic " << t << " byte " << i;
        // Summed over the ride and expected to stay 0: this round trip is about riding frames, and
        // the crash statuses have tests of their own below.
        crashed_frames += frame_status_crashed(again[36]);
    }
    EXPECT_EQ(crashed_frames, 0);
    // The ride moved, steered and worked the suspension.
    EXPECT_NE(field24(ride.front().frame, 6), field24(ride.back().frame, 6));
    std::vector<int> steering, wheels;
    for (auto& t : ride) {
        steering.push_back(t.frame[17]);
        wheels.push_back(t.frame[35]);
    }
    // A rider standing still would pass the byte comparison without proving much. The steering has
    // to cover more than 4 counts and the wheel byte more than 200 of its range.
    EXPECT_GT(*std::max_element(steering.begin(), steering.end()) - *std::min_element(steering.begin(), steering.end()), 4);
    EXPECT_GT(*std::max_element(wheels.begin(), wheels.end()) - *std::min_element(wheels.begin(), wheels.end()), 200);
}

TEST_F(Frames, PosesEveryBodyWithinTheQuantisation)
{
    use_ground(test_ground::bumps, 0.4f);
    rider* ridden = make(0);
    rider* shown = make(1);
    auto ride = record_ride(ridden, 300);
    // 24-bit positions of a 256 ft field; the steering byte (0.35 degree)
    // swings the fork and front wheel by a few hundredths of a foot.
    const double position_step = ground->extent / 16777215.0;
    for (auto& t : ride) {
        rider_apply_frame(shown, t.frame.data(), 5);
        // Rounding to the nearest step costs up to half a step on each axis, about 0.87 of a step
        // along the diagonal, so two steps leave room for float error.
        EXPECT_LT(gap(dBodyGetPosition(shown->bodies[body_frame]), t.position[body_frame]), 2 * position_step);
        // The torso is stored as an offset from the frame body, so the frame's own position error
        // adds to that of the offset.
        EXPECT_LT(gap(dBodyGetPosition(shown->bodies[body_torso]), t.position[body_torso]), 1.0 / 2048 + position_step);
        for (int b = 0; b < rider_body_count; ++b) {
            EXPECT_LT(gap(dBodyGetPosition(shown->bodies[b]), t.position[b]), 0.04) << b;
            // The wheels are left out because their turn is held in one byte, 255 counts to the
            // turn or about 0.025 rad each, far coarser than the 16-bit quaternion components.
            if (b != body_front_wheel && b != body_rear_wheel) {
                EXPECT_LT(turn_between(dBodyGetQuaternion(shown->bodies[b]), t.quaternion[b]), 0.01) << b;
            }
        }
    }
}

TEST_F(Frames, PositionsHoldToTheFieldAndItsHeights)
{
    rider* r = make(0);
    const float E = ground->extent, ymin = ground->min_height;
    // Heights count up from the ground's lowest point and use the same extent as x and z for full
    // scale. Values outside the field clamp to 0 or 16777215 instead of wrapping. The middle is
    // 0.5 x 16777215 = 8388607.5, which rounds up to 8388608; a quarter is 4194303.75, giving
    // 4194304.
    const struct {
        const char* label;
        float x, y, z;
        uint32_t vx, vy, vz;
    } cases[] = {
        {"far edge", E, ymin + E, E, 16777215, 16777215, 16777215},
        {"beyond the far edge", E + 40, ymin + E + 9, E + 1e6f, 16777215, 16777215, 16777215},
        {"before the near edge", -5, ymin - 3, -1e9f, 0, 0, 0},
        {"middle", E / 2, ymin + E / 2, E / 4, 8388608, 8388608, 4194304},
    };
    for (auto c : cases) {
        const float p[3] = {c.x, c.y, c.z};
        body_place(r->bodies[body_frame], p);
        state_frame f = pack(r);
        EXPECT_EQ(field24(f, 0), c.vx) << c.label;
        EXPECT_EQ(field24(f, 3), c.vy) << c.label;
        EXPECT_EQ(field24(f, 6), c.vz) << c.label;
    }
    // Decoded: the far edge is the field's extent, not 0.
    body_place(r->bodies[body_frame], std::array<float, 3>{E, ymin + E, E}.data());
    // Full scale is 16777215, so the far edge divides back to exactly 1. Scaled by 2^24 instead,
    // it would overflow the three bytes and come back as 0.
    vec3 back = frame_decode_position(pack(r).data());
    EXPECT_FLOAT_EQ(back.x, E);
    EXPECT_FLOAT_EQ(back.y, ymin + E);
}

TEST_F(Frames, QuaternionComponentsAtTheirEnds)
{
    rider* r = make(0);
    dQuaternion identity = {1, 0, 0, 0}, negative = {-1, 0, 0, 0};
    dBodySetQuaternion(r->bodies[body_frame], identity);
    state_frame f = pack(r);
    // A component from -1 to 1 is spread over 0 to 65535: 1 gives 65535, and 0 gives 32767.5
    // before rounding.
    EXPECT_EQ(field16(f, 9), 65535u);
    EXPECT_EQ(field16(f, 11), 32768u); // 0 packs as the middle, rounding up
    float q[4];
    frame_decode_quaternion(f.data(), 9, q);
    EXPECT_FLOAT_EQ(q[0], 1.0f);
    dBodySetQuaternion(r->bodies[body_frame], negative);
    f = pack(r);
    // The negated identity is the same turn, yet its sign is stored as it stands. Two frames of
    // one pose can thus hold opposite quaternions, which interpolation has to allow for.
    EXPECT_EQ(field16(f, 9), 0u);
}

// Sets a joint's measured value by turning or moving the bodies as the
// frame would, then reads the packed byte.
TEST_F(Frames, JointBytesAtTheirStops)
{
    rider* r = make(0);
    const bike_model& row = *rider_get_bike_model(r);
    state_frame f = pack(r);
    // At the start pose the suspension is fully extended and the bars straight.
    EXPECT_EQ(f[18], 255);
    EXPECT_EQ(f[19], 255);
    EXPECT_EQ(f[17], 127); // 127.4999 + 0.5
    const struct {
        const char* label;
        int steering, swingarm, fork;
        // The inputs are written into a frame and the wanted values are read back after posing and
        // packing, so apart from the first row's steering each byte must survive the trip
        // unchanged.
        int want_steering, want_swingarm, want_fork;
    } cases[] = {
        {"one radian of steering clamps at pi/4", 0, 255, 255, 255, 255, 255},
        {"fully compressed", 128, 0, 0, 128, 0, 0},
        {"left lock", 0, 128, 128, 0, 128, 128},
    };
    for (auto c : cases) {
        state_frame g = f;
        g[17] = (uint8_t)c.steering;
        g[18] = (uint8_t)c.swingarm;
        g[19] = (uint8_t)c.fork;
        ASSERT_EQ(rider_apply_frame(r, g.data(), 5), 1);
        // A wanted 255 marks the row whose steering is set by hand. The frame has just put the
        // bars at byte 0, and the code below overrides that with a turn of 1 rad, beyond the pi/4
        // (0.785 rad) that the byte can hold.
        if (c.want_steering == 255) {
            // Turn the bars one radian past straight by hand.
            dQuaternion turn;
            dQFromAxisAndAngle(turn, row.upper_fork_pos[0] - row.lower_fork_pos[0],
                               row.upper_fork_pos[1] - row.lower_fork_pos[1],
                               row.upper_fork_pos[2] - row.lower_fork_pos[2], 1.0);
            dQuaternion q;
            // The turn is multiplied on the right, so its axis is taken in the frame body's own
            // axes and the steering angle does not depend on how the bike stands.
            dQMultiply0(q, dBodyGetQuaternion(r->bodies[body_frame]), turn);
            dBodySetQuaternion(r->bodies[body_upper_fork], q);
        }
        state_frame h = pack(r);
        EXPECT_EQ(h[17], c.want_steering) << c.label;
        EXPECT_EQ(h[18], c.want_swingarm) << c.label;
        EXPECT_EQ(h[19], c.want_fork) << c.label;
    }
    // Byte 255 decodes to fully extended: the slider at 0.
    f[19] = 255;
    rider_apply_frame(r, f.data(), 5);
    EXPECT_NEAR(dJointGetSliderPosition(r->joints[joint_fork_slider]), 0.0, 1e-5);
    f[19] = 0;
    rider_apply_frame(r, f.data(), 5);
    // The byte counts extension, while the slider goes negative as the fork is compressed: 0 means
    // minus the full travel.
    EXPECT_NEAR(dJointGetSliderPosition(r->joints[joint_fork_slider]), -row.fork_travel, 1e-5);
}

TEST_F(Frames, StatusAndEngineBytes)
{
    rider* r = make(0);
    // The low three bits hold the gear, with 7 meaning crashed; bit 3 is the dab and the high four
    // bits the throttle in fifteenths. In a crash the high bits carry the timer instead, and the
    // dab bit stays clear even with dab at 1. Half throttle is 7.5 fifteenths and packs as 7,
    // giving 0x72 in gear 2. Engine speed has 32768 rpm as full scale, so 16384 rpm is 32767.5 and
    // rounds up to 32768.
    const struct {
        const char* label;
        int crash_timer, gear;
        float throttle, dab, rpm;
        int status, engine;
    } cases[] = {
        {"crash just begun", 1, 3, 1.0f, 0.0f, 0, 0x07, 0},
        {"crash timer 128", 128, 3, 1.0f, 0.0f, 0, 0xF7, 0},
        {"crash timer far past 128", 4000, 0, 0.0f, 1.0f, 0, 0xF7, 0},
        {"gear 2 half throttle", 0, 2, 0.5f, 0.0f, 0, 0x72, 0},
        {"gear 2 half throttle dabbing", 0, 2, 0.5f, 0.3f, 0, 0x7A, 0},
        {"gear beyond 6, throttle beyond 1", 0, 9, 3.0f, 0.0f, 0, 0xF6, 0},
        {"negative throttle", 0, 1, -2.0f, 0.0f, 0, 0x01, 0},
        {"rpm above 32768", 0, 0, 0.0f, 0.0f, 40000, 0x00, 65535},
        {"16384 rpm", 0, 0, 0.0f, 0.0f, 16384, 0x00, 32768},
    };
    for (auto c : cases) {
        r->crash_timer = c.crash_timer;
        r->gear = c.gear;
        r->throttle = c.throttle;
        r->dab_amount = c.dab;
        r->crank_speed = c.rpm * pi / 30.0f;
        state_frame f = pack(r);
        EXPECT_EQ(f[36], c.status) << c.label;
        EXPECT_EQ(field16(f, 37), (uint32_t)c.engine) << c.label;
    }
    // Timers past 128 share the top code and come back as 128. Code 0 comes back as 1, not 0,
    // because a timer of 0 belongs to a rider who is still riding.
    EXPECT_EQ(frame_status_crash_timer(0xF7), 128);
    EXPECT_EQ(frame_status_crash_timer(0x07), 1);
}

TEST_F(Frames, ApplyingTheStatusCrashesAndReseats)
{
    // Static so that the lambda can count without a capture, and set to 0 by hand because a static
    // keeps its value when the test is repeated in one process.
    static int reseats;
    reseats = 0;
    rider_frame_services s = {[](rider*) { ++reseats; }, nullptr};
    rider_set_frame_services(&s);
    rider* r = make(0);
    state_frame f = pack(r);
    f[36] = 0xF7;
    rider_apply_frame(r, f.data(), 5);
    EXPECT_EQ(r->crash_timer, 128);
    EXPECT_EQ(r->throttle, 0.0f);
    // A crashed status takes the torso off its joint, so the joint no longer reports a body.
    EXPECT_EQ(dJointGetBody(r->joints[joint_torso], 0), nullptr);
    EXPECT_EQ(reseats, 0);
    // Riding again: the torso stays where the frame put it.
    f[36] = 0xA3; // gear 3, throttle 10/15
    // Changes a byte of the torso offset, so the frame asks for a different torso position from
    // the one the crash frame left behind.
    f[20] ^= 0x55;
    rider_apply_frame(r, f.data(), 5);
    EXPECT_EQ(reseats, 1);
    EXPECT_EQ(r->crash_timer, 0);
    EXPECT_EQ(r->gear, 3);
    EXPECT_FLOAT_EQ(r->throttle, 10.0f / 15.0f);
    vec3 o = frame_decode_torso_offset(f.data());
    const dReal* fp = dBodyGetPosition(r->bodies[body_frame]);
    const dReal* tp = dBodyGetPosition(r->bodies[body_torso]);
    EXPECT_NEAR(tp[0] - fp[0], o.x, 1e-5);
    rider_apply_frame(r, f.data(), 5);
    // The reseat belongs to the change from crashed to riding. Applying the same riding frame
    // again must not call it a second time.
    EXPECT_EQ(reseats, 1);
    // The engine speed decodes to rad/s.
    f[37] = 0x00, f[38] = 0x80; // 32768 of 65535
    rider_apply_frame(r, f.data(), 5);
    // About 16384.25 rpm, or 1715.8 rad/s.
    EXPECT_NEAR(r->crank_speed, 32768.0f / 65535.0f * 32768.0f * pi / 30.0f, 0.01f);
}

TEST_F(Frames, TheDefaultReseatPutsTheTorsoBackOnItsJoint)
{
    rider* r = make(0);
    state_frame f = pack(r);
    f[36] = 0x37;
    rider_apply_frame(r, f.data(), 5);
    ASSERT_EQ(dJointGetBody(r->joints[joint_torso], 0), nullptr);
    f[36] = 0x01;
    rider_apply_frame(r, f.data(), 5);
    // Both ends are checked in order: the torso is the joint's first body and the frame its
    // second.
    EXPECT_EQ(dJointGetBody(r->joints[joint_torso], 0), r->bodies[body_torso]);
    EXPECT_EQ(dJointGetBody(r->joints[joint_torso], 1), r->bodies[body_frame]);
}

TEST_F(Frames, GearsSearchDownwardOverTheRow)
{
    rider* r = make(0);
    const bike_model& row = *rider_get_bike_model(r);
    int present = 0;
    while (present < bike_gear_count && row.gear_ratios[present] > 0.0f)
        ++present;
    // With a single gear every code would give gear 0, and the search would go unproven.
    ASSERT_GT(present, 1);
    // Code 7 is left out because it means crashed. Codes above the highest gear present fall back
    // to it: with five gears, codes 4, 5 and 6 all give index 4.
    for (int bits = 0; bits < 7; ++bits) {
        int want = std::min(std::min(bits, 5), present - 1);
        EXPECT_EQ(frame_status_gear(r, (uint8_t)bits), want) << bits;
    }
}

TEST_F(Frames, TheOlderFormSlidesTheTorsoAlongTheSeat)
{
    rider* r = make(0);
    const bike_model& row = *rider_get_bike_model(r);
    stand(r, 100.0f, 100.0f);
    rider_rotate(r, 0, 1, 0, 0.0f);
    state_frame f = pack(r);
    for (int slide : {0, 128, 255}) {
        // The first 20 bytes are shared by both forms. One slide byte then replaces the torso's
        // offset and quaternion, and the wheel, status and engine bytes close up behind it.
        uint8_t old[state_frame_bytes_old];
        std::memcpy(old, f.data(), 20);
        old[20] = (uint8_t)slide;
        old[21] = f[34];
        old[22] = f[35];
        old[23] = 0x43; // gear 3, throttle 4/15
        old[24] = f[37];
        old[25] = f[38];
        ASSERT_EQ(rider_apply_frame(r, old, 4), 1);
        const float* ax = row.torso_axis;
        float l = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
        // Byte 0 is the start of the seat range and 255 its end. With a range of -2/3 to 0.5 ft,
        // slide 128 lies at -0.667 + 1.167 x 128 / 255, about -0.081 ft. The axis is divided by
        // its length below, so this stays a distance in feet.
        float along = row.torso_range[0] + (row.torso_range[1] - row.torso_range[0]) * slide / 255.0f;
        const dReal* fp = dBodyGetPosition(r->bodies[body_frame]);
        const dReal* tp = dBodyGetPosition(r->bodies[body_torso]);
        // The expected offset is written in world axes with no rotation applied, so it holds only
        // while the frame stands in its start orientation.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(tp[k] - fp[k], row.torso_pos[k] - row.frame_pos[k] + along * ax[k] / l, 1e-4) << slide;
        // The older form stores no torso turn, so the torso takes the frame's orientation.
        EXPECT_LT(turn_between(dBodyGetQuaternion(r->bodies[body_torso]),
                               std::array<float, 4>{(float)dBodyGetQuaternion(r->bodies[body_frame])[0],
                                                    (float)dBodyGetQuaternion(r->bodies[body_frame])[1],
                                                    (float)dBodyGetQuaternion(r->bodies[body_frame])[2],
                                                    (float)dBodyGetQuaternion(r->bodies[body_frame])[3]}
                                   .data()),
                  1e-6);
        EXPECT_EQ(r->gear, 3);
        EXPECT_FLOAT_EQ(r->throttle, 4.0f / 15.0f);
        // Everything else stands as a 39-byte frame of the same bytes puts it.
        state_frame again = pack(r);
        EXPECT_EQ(std::memcmp(again.data(), f.data(), 20), 0);
        EXPECT_EQ(again[34], f[34]);
        EXPECT_EQ(again[35], f[35]);
    }
    // At the start pose of every stock row the seat line is the diagonal
    // (0, 1, 1)/sqrt 2 from -2/3 to 0.5 ft.
    EXPECT_NEAR(row.torso_range[0], -2.0f / 3.0f, 1e-5);
    EXPECT_NEAR(row.torso_range[1], 0.5f, 1e-5);
}

TEST_F(Frames, InterpolationFollowsTheFieldRules)
{
    state_frame P{}, Q{};
    // Positions 0.25 and 0.5 of full scale; running on past Q at f 1.5, and
    // held inside the field at f 10.
    auto put24 = [](state_frame& f, int at, uint32_t v) {
        f[at] = (uint8_t)v, f[at + 1] = (uint8_t)(v >> 8), f[at + 2] = (uint8_t)(v >> 16);
    };
    put24(P, 0, 4194304), put24(Q, 0, 8388608);
    put24(P, 3, 0), put24(Q, 3, 16777215);
    for (int at : {9, 26}) // identity quaternions
        P[at] = Q[at] = 0xFF, P[at + 1] = Q[at + 1] = 0xFF;
    for (int at : {11, 13, 15, 28, 30, 32})
        P[at] = Q[at] = 0x00, P[at + 1] = Q[at + 1] = 0x80;
    P[17] = 0, Q[17] = 200;
    P[34] = 250, Q[34] = 10; // forward through the wrap
    P[35] = 10, Q[35] = 250; // backward through the wrap
    P[36] = 0x72, Q[36] = 0xF7;
    P[37] = 0, P[38] = 0, Q[37] = 0xFF, Q[38] = 0xFF;
    state_frame out;
    interpolate_state_frame(out.data(), P.data(), Q.data(), 0.4f);
    // Wheels have 255 counts to the turn and go the shorter way: 250 to 10 is 15 counts forward,
    // 250 + 0.4 x 15 = 256, and less one turn that is 1.
    EXPECT_EQ(out[34], 1);
    EXPECT_EQ(out[35], 4); // 10 - 0.4 x 15 bytes
    EXPECT_EQ(out[17], 80);
    // The status byte packs gear, dab and throttle or crash timer together, so blending it as a
    // number would invent states. Here it is P's byte unchanged.
    EXPECT_EQ(out[36], 0x72);
    EXPECT_EQ(field16(out, 37), 26214u);
    EXPECT_NEAR((double)field24(out, 0), 4194304 + 0.4 * 4194304, 1.0);
    EXPECT_EQ(field16(out, 9), 65535u);
    interpolate_state_frame(out.data(), P.data(), Q.data(), 1.5f);
    // Position runs on past Q, to 10485760 here.
    EXPECT_NEAR((double)field24(out, 0), 4194304 + 1.5 * 4194304, 1.0);
    EXPECT_EQ(out[17], 200); // the rest stops at Q
    // The height would reach about 25.2 million at f 1.5 and is held at full scale.
    EXPECT_EQ(field24(out, 3), 16777215u);
    interpolate_state_frame(out.data(), P.data(), Q.data(), 10.0f);
    EXPECT_EQ(field24(out, 0), 16777215u);
    interpolate_state_frame(out.data(), P.data(), Q.data(), 0.0f);
    EXPECT_EQ(out, P);
}

TEST_F(Frames, QuaternionsInterpolateTheShorterWay)
{
    rider* r = make(0);
    // Frame turned 10 degrees about y, then 30; the second stored with its
    // quaternion's sign flipped (the same turn).
    auto frame_at = [&](float degrees, bool flip) {
        dQuaternion q;
        dQFromAxisAndAngle(q, 0, 1, 0, degrees * pi / 180.0f);
        if (flip)
            for (double& c : q)
                c = -c;
        dBodySetQuaternion(r->bodies[body_frame], q);
        return pack(r);
    };
    state_frame P = frame_at(10, false), Q = frame_at(30, true), out;
    // A plain blend of the stored components would nearly cancel, since the two quaternions point
    // almost opposite ways. Normalised, what is left would be a turn of 160 degrees instead of 20.
    interpolate_state_frame(out.data(), P.data(), Q.data(), 0.5f);
    float q[4];
    frame_decode_quaternion(out.data(), 9, q);
    // The sign of the result is free, as both signs are the same turn, so the angle is taken from
    // the size of the first component.
    float angle = 2.0f * std::acos(std::fabs(q[0])) * 180.0f / pi;
    EXPECT_NEAR(angle, 20.0f, 0.05f);
}

TEST_F(Frames, AnyBytesPoseAFiniteRider)
{
    rider* r = make(0);
    // A fixed seed makes a failing round come up again on the next run.
    seed_random(1234);
    uint8_t bytes[state_frame_bytes];
    for (int round = 0; round < 2000; ++round) {
        for (uint8_t& b : bytes)
            b = (uint8_t)random_u32();
        if (round % 3 == 0) // nearly zero quaternions
            for (int at : {9, 11, 13, 15, 26, 28, 30, 32})
                bytes[at] = (uint8_t)(round & 1), bytes[at + 1] = 0x80 - (round & 2) / 2;
        // Odd rounds read the buffer as the 26-byte form and even rounds as the 39-byte form, so
        // both decoders meet random bytes.
        ASSERT_EQ(rider_apply_frame(r, bytes, round % 2 ? 4 : 5), 1);
        for (dBodyID b : r->bodies) {
            const dReal* p = dBodyGetPosition(b);
            const dReal* q = dBodyGetQuaternion(b);
            for (int k = 0; k < 3; ++k)
                ASSERT_TRUE(std::isfinite(p[k]) && std::fabs(p[k]) < 1000.0) << round;
            double l = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
            ASSERT_NEAR(l, 1.0, 1e-6) << round;
        }
        ASSERT_TRUE(std::isfinite(r->crank_speed));
        ASSERT_GE(r->gear, 0);
        // Three random bits can ask for 6 or 7, but the gear must remain an index from 0 to 5.
        ASSERT_LE(r->gear, 5);
    }
    // An unknown format or a null frame is refused with 0.
    EXPECT_EQ(rider_apply_frame(r, bytes, 3), 0);
    EXPECT_EQ(rider_apply_frame(r, nullptr, 5), 0);
}

TEST_F(Frames, NearlyZeroQuaternionsAreNoTurn)
{
    rider* r = make(0);
    state_frame f = pack(r);
    for (int at : {9, 11, 13, 15}) // each component 32768: 1.5e-5
        f[at] = 0x00, f[at + 1] = 0x80;
    rider_apply_frame(r, f.data(), 5);
    const dReal* q = dBodyGetQuaternion(r->bodies[body_frame]);
    // Normalising four equal components would give 0.5 each, a turn of 120 degrees made out of
    // rounding error. Such a short quaternion has to read as the identity instead.
    EXPECT_EQ(q[0], 1.0);
    EXPECT_EQ(q[1], 0.0);
}

TEST_F(Frames, WithoutAGroundPositionsPackAtTheOrigin)
{
    rider* r = make(0);
    stand(r, 50, 50);
    // Cleared after the rider is stood at 50, 50, so the zeros below come from the missing ground
    // and not from where the rider is. With no ground there is no extent to scale by, in packing
    // or in decoding.
    rider_ground = nullptr;
    state_frame f = pack(r);
    EXPECT_EQ(field24(f, 0), 0u);
    EXPECT_EQ(field24(f, 6), 0u);
    vec3 p = frame_decode_position(f.data());
    EXPECT_EQ(p.x, 0.0f);
}

} // namespace
