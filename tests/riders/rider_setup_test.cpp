// Set-up and control setters: each one's clamp at both ends, inside, and for
// a value that is not a number; the built-in defaults; sprockets, fork and
// shock scaling; the aid bits; gear selection and the once-per-change shift.
#include "riders/rider_setup.h"

#include "riders/rider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

// The clamp tests compare with EXPECT_EQ, so limits built from this constant must round to the
// same float as the limits the setters hold.
constexpr float pi = 3.14159265358979f;
// Every ordered comparison with NaN is false, so a clamp written as plain less-than and
// greater-than tests can let it through. The tests pass it in to pin down which value gets stored
// instead.
const float nan_value = std::numeric_limits<float>::quiet_NaN();

// Value initialisation zeroes the whole rider and only the bike index is filled in; no physics
// bodies or joints are built. Tests therefore start in gear 0, uncrashed, with no aids and no
// shift request, and can only call functions that work on such a bare struct.
rider make_rider(const char* bike = "cr125")
{
    rider r = {};
    r.bike_index = bike_model_index(bike_model_find(bike));
    return r;
}

// One row pairs a setter with the member it writes, so a single test body covers them all. The
// fallback is the value expected after NaN, and in each row it equals the lower limit.
struct clamp_case {
    const char* label;
    void (*set)(rider*, float);
    float rider::*field;
    float lo, hi, fallback;
};

// GoogleTest finds this by argument-dependent lookup and prints the label when a case fails;
// without it the parameter would appear as raw bytes.
void PrintTo(const clamp_case& c, std::ostream* out)
{
    *out << c.label;
}

class SetupClamp : public ::testing::TestWithParam<clamp_case> {};

TEST_P(SetupClamp, HoldsTheRange)
{
    const clamp_case& c = GetParam();
    rider r = make_rider();
    c.set(&r, c.lo - 1000.0f);
    EXPECT_EQ(r.*c.field, c.lo);
    c.set(&r, c.hi + 1000.0f);
    EXPECT_EQ(r.*c.field, c.hi);
    // A value inside the range must be stored unchanged, hence the exact comparison. For
    // MaxDabSpeed the middle is (7 + 100) * 0.5 = 53.5.
    float mid = (c.lo + c.hi) * 0.5f;
    c.set(&r, mid);
    EXPECT_EQ(r.*c.field, mid);
    c.set(&r, std::numeric_limits<float>::infinity());
    EXPECT_EQ(r.*c.field, c.hi);
    // The infinity step has left the upper limit in the field, so a setter that merely ignored NaN
    // would fail here: the fallback has to be written.
    c.set(&r, nan_value);
    EXPECT_EQ(r.*c.field, c.fallback);
}

// Labels become part of the test names, so they must be unique and made of letters, digits and
// underscores only. A new setter needs just a row here.
const clamp_case clamp_cases[] = {
    {"Leveling", rider_set_leveling, &rider::leveling, 0, 100, 0},
    {"RollDamping", rider_set_roll_damping, &rider::roll_damping, 0, 100, 0},
    {"RollLimitAngle", rider_set_roll_limit_angle, &rider::roll_limit_angle, 0, pi, 0},
    {"RollLimitFactor", rider_set_roll_limit_factor, &rider::roll_limit_factor, 0, 64, 0},
    {"SteeringDamping", rider_set_steering_damping, &rider::steering_damping, 0, 100, 0},
    {"SteeringStrength", rider_set_steering_strength, &rider::steering_strength, 0, 100, 0},
    {"MaxSteeringForce", rider_set_max_steering_force, &rider::max_steering_force, 0, 1000, 0},
    {"DirectSteering", rider_set_direct_steering, &rider::direct_steering, 0, 1, 0},
    {"SlowDampingSpeed", rider_set_slow_damping_speed, &rider::slow_damping_speed, 0, 100, 0},
    {"SlowDampingFactor", rider_set_slow_damping_factor, &rider::slow_damping_factor, 1, 10, 1},
    {"LandDampingRampup", rider_set_land_damping_rampup, &rider::land_damping_rampup, 0, 0.5f, 0},
    {"LandDampingFalloff", rider_set_land_damping_falloff, &rider::land_damping_falloff, 0, 0.5f, 0},
    {"LandDampingFactor", rider_set_land_damping_factor, &rider::land_damping_factor, 1, 3, 1},
    {"FullLockSpeed", rider_set_full_lock_speed, &rider::full_lock_speed, 1, 100, 1},
    {"RestrictedLockSpeed", rider_set_restricted_lock_speed, &rider::restricted_lock_speed, 1, 100, 1},
    {"RestrictedLock", rider_set_restricted_lock, &rider::restricted_lock, 0, pi / 4, 0},
    {"AutoClutchRpms", rider_set_auto_clutch_rpms, &rider::auto_clutch_rpms, 0, 5000, 0},
    {"BrakeTorque", rider_set_brake_torque, &rider::brake_torque, 0, 500, 0},
    {"RearBrakeTorque", rider_set_rear_brake_torque, &rider::rear_brake_torque, 0, 500, 0},
    {"MaxDabSpeed", rider_set_max_dab_speed, &rider::max_dab_speed, 7, 100, 7},
    {"ThrottleInput", rider_set_throttle_input, &rider::throttle, 0, 1, 0},
    {"ClutchInput", rider_set_clutch_input, &rider::clutch, 0, 1, 0},
    {"FrontBrakeInput", rider_set_front_brake_input, &rider::front_brake, 0, 1, 0},
    {"RearBrakeInput", rider_set_rear_brake_input, &rider::rear_brake, 0, 1, 0},
    {"SteerInput", rider_set_steer_input, &rider::steer, -1, 1, -1},
    {"LeanInput", rider_set_lean_input, &rider::lean, -1, 1, -1},
    {"DabInput", rider_set_dab_input, &rider::sit_dab, 0, 1, 0},
    {"BackUpInput", rider_set_back_up_input, &rider::back_up, 0, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Setters, SetupClamp, ::testing::ValuesIn(clamp_cases),
                         [](const ::testing::TestParamInfo<clamp_case>& info) { return info.param.label; });

TEST(RiderSetup, MaxDabSpeedOfThreeMphIsTheLowerClamp)
{
    rider r = make_rider();
    // The factor 22/15 turns miles an hour into feet a second: 3 * 22 / 15 = 4.4, which is under
    // the lower limit of 7.
    rider_set_max_dab_speed(&r, 3.0f * 22.0f / 15.0f);
    EXPECT_EQ(r.max_dab_speed, 7.0f);
}

TEST(RiderSetup, CrashedRiderTakesNoThrottleLeanDabOrBackUp)
{
    rider r = make_rider();
    // The timer has to be set before the setters run, because they look at it when called. Any
    // value other than zero would mark the rider as crashed for this purpose.
    r.crash_timer = 5;
    rider_set_throttle_input(&r, 1.0f);
    rider_set_lean_input(&r, -1.0f);
    rider_set_dab_input(&r, 1.0f);
    rider_set_back_up_input(&r, 1.0f);
    rider_set_front_brake_input(&r, 1.0f);
    rider_set_clutch_input(&r, 0.5f);
    rider_set_steer_input(&r, -0.5f);
    EXPECT_EQ(r.throttle, 0.0f);
    EXPECT_EQ(r.lean, 0.0f);
    EXPECT_EQ(r.sit_dab, 0.0f);
    EXPECT_EQ(r.back_up, 0.0f);
    // Brakes, clutch and steering still answer.
    EXPECT_EQ(r.front_brake, 1.0f);
    EXPECT_EQ(r.clutch, 0.5f);
    EXPECT_EQ(r.steer, -0.5f);
}

TEST(RiderSetup, DefaultsAreTheBuiltInSetUp)
{
    rider r = make_rider("yz250f(2017)");
    // Both fields are dirtied first, so the defaults have to clear the bits they don't want as
    // well as set those they do.
    r.aids = 0xff;
    r.arcade = 1;
    rider_set_defaults(&r);
    EXPECT_FLOAT_EQ(r.final_drive, 50.0f / 13.0f);
    EXPECT_EQ(r.leveling, 20.0f);
    EXPECT_EQ(r.roll_damping, 60.0f);
    EXPECT_FLOAT_EQ(r.roll_limit_angle, pi / 4);
    EXPECT_EQ(r.roll_limit_factor, 10.0f);
    EXPECT_EQ(r.steering_damping, 45.0f);
    EXPECT_EQ(r.steering_strength, 75.0f);
    EXPECT_EQ(r.max_steering_force, 400.0f);
    EXPECT_EQ(r.direct_steering, 1.0f);
    EXPECT_EQ(r.slow_damping_speed, 0.0f);
    EXPECT_EQ(r.slow_damping_factor, 1.0f);
    EXPECT_EQ(r.land_damping_rampup, 0.0625f);
    EXPECT_EQ(r.land_damping_falloff, 0.25f);
    EXPECT_EQ(r.land_damping_factor, 2.0f);
    EXPECT_EQ(r.full_lock_speed, 10.0f);
    EXPECT_EQ(r.restricted_lock_speed, 50.0f);
    // This is 5 degrees in radians.
    EXPECT_FLOAT_EQ(r.restricted_lock, 0.08726646f);
    EXPECT_EQ(r.auto_clutch_rpms, 5000.0f);
    EXPECT_EQ(r.brake_torque, 250.0f);
    EXPECT_EQ(r.rear_brake_torque, 250.0f);
    EXPECT_EQ(r.max_dab_speed, 30.0f);
    EXPECT_EQ(r.rider_yspring, 0.5f);
    EXPECT_EQ(r.rider_zspring, 0.5f);
    EXPECT_EQ(r.rider_ydamping, 0.75f);
    EXPECT_EQ(r.rider_zdamping, 0.75f);
    // stop_wheelies 2, front_brake, auto_align and air_steering on.
    EXPECT_EQ(r.aids, aid_air_steering | (2 << aid_stop_wheelies_shift) | aid_front_brake | aid_auto_align);
    EXPECT_EQ(r.arcade, 0);
    EXPECT_EQ(rider_get_stop_wheelies(&r), 2);
    EXPECT_EQ(rider_get_front_brake_mode(&r), 1);
    EXPECT_EQ(rider_get_rear_brake_mode(&r), 0);
    EXPECT_EQ(rider_get_auto_shift(&r), 0);
    EXPECT_EQ(rider_get_auto_dab(&r), 0);
    EXPECT_EQ(rider_get_auto_align(&r), 1);
    EXPECT_EQ(rider_get_air_steering(&r), 1);
    // Fork (1, 0, 1, 0, 0.5, 0.5, 0) and shock (2, 0, 2, 1, 0.5, 0.5).
    const bike_model* row = bike_model_find("yz250f(2017)");
    // A damping factor of 1 gives the bike's own table value, while the spring factor of 0.5 lands
    // midway between the soft and stiff rates: (335.984 + 873.560) / 2 = 604.772.
    EXPECT_EQ(r.fork.compression, row->fork_damping[0]);
    EXPECT_EQ(r.fork.slow_compression, 0.0f);
    EXPECT_EQ(r.fork.rebound, row->fork_damping[2]);
    EXPECT_FLOAT_EQ(r.fork.spring_rate, (335.984f + 873.560f) / 2);
    EXPECT_FLOAT_EQ(r.fork.preload, 0.083333f / 2);
    EXPECT_FLOAT_EQ(r.fork.oil_level, 0.416667f);
    EXPECT_EQ(r.shock.compression, 1600.0f);
    EXPECT_EQ(r.shock.rebound, 1200.0f);
    EXPECT_EQ(r.shock.slow_rebound, 150.0f);
    EXPECT_FLOAT_EQ(r.shock.spring_rate, (2217.498f + 4905.374f) / 2);
}

TEST(RiderSetup, ForkAndShockClampTheirFactors)
{
    rider r = make_rider("crf450(2011)");
    // Nearly every factor lies outside its range. Compression 0 is raised to 0.25, giving 60 *
    // 0.25 = 15, and rebound 9 is cut to 4, giving 32 * 4 = 128. The slow factors stop at -1 and
    // 1, so slow damping can be negative. Spring factor -1 becomes 0, the soft end, and preload 2
    // becomes 1.
    rider_set_fork(&r, 0.0f, -5.0f, 9.0f, 5.0f, -1.0f, 2.0f, 1.0f);
    EXPECT_EQ(r.fork.compression, 60.0f * 0.25f);
    EXPECT_EQ(r.fork.slow_compression, -60.0f);
    EXPECT_EQ(r.fork.rebound, 32.0f * 4.0f);
    EXPECT_EQ(r.fork.slow_rebound, 30.0f);
    EXPECT_EQ(r.fork.spring_rate, 376.303f);
    EXPECT_EQ(r.fork.preload, 0.083333f);
    EXPECT_EQ(r.fork.oil_level, 0.25f);
    // These factors sit on the limits or inside them, so they apply as given: rebound is 650 *
    // 0.25 = 162.5, and spring factor 1 picks the stiff end.
    rider_set_shock(&r, 4.0f, 0.5f, 0.25f, -1.0f, 1.0f, 0.0f);
    EXPECT_EQ(r.shock.compression, 3200.0f);
    EXPECT_EQ(r.shock.slow_compression, 100.0f);
    EXPECT_EQ(r.shock.rebound, 650.0f * 0.25f);
    EXPECT_EQ(r.shock.slow_rebound, -150.0f);
    EXPECT_EQ(r.shock.spring_rate, 5174.161f);
    EXPECT_EQ(r.shock.preload, 0.0f);
}

TEST(RiderSetup, SeatSpringsAndDamping)
{
    rider r = make_rider();
    rider_set_springs(&r, -1.0f, 2.0f);
    // NaN ends at the lower limit of 0, as it does in the other setters.
    rider_set_damping(&r, 0.25f, nan_value);
    EXPECT_EQ(r.rider_yspring, 0.0f);
    EXPECT_EQ(r.rider_zspring, 1.0f);
    EXPECT_EQ(r.rider_ydamping, 0.25f);
    EXPECT_EQ(r.rider_zdamping, 0.0f);
}

// The front and rear inputs are changes in tooth count from the bike's stock sprockets; the last
// two fields are the counts that should result.
struct sprocket_case {
    const char* label;
    const char* bike;
    float front, rear;
    float teeth_front, teeth_rear;
};

void PrintTo(const sprocket_case& c, std::ostream* out)
{
    *out << c.label;
}

class Sprockets : public ::testing::TestWithParam<sprocket_case> {};

TEST_P(Sprockets, FinalDrive)
{
    const sprocket_case& c = GetParam();
    rider r = make_rider(c.bike);
    rider_set_sprockets(&r, c.front, c.rear);
    // The drive ratio is rear teeth over front teeth, so the stock 52 and 13 give 4.
    EXPECT_FLOAT_EQ(r.final_drive, c.teeth_rear / c.teeth_front);
}

// Each change is rounded down and held within two teeth. On 13 and 52, -7 and 9 become -2 and 2,
// giving 11 and 54; 0.9 and -0.5 become 0 and -1, giving 13 and 51. NaN counts as -2 at both ends.
const sprocket_case sprocket_cases[] = {
    {"Stock", "cr125", 0, 0, 13, 52},
    {"SmallerFrontOnTwelve", "rs50cr", -2, 0, 10, 55},
    {"ClampedBeyondTwo", "cr125", -7, 9, 11, 54},
    {"Floored", "cr125", 0.9f, -0.5f, 13, 51},
    {"NotANumber", "cr125", nan_value, nan_value, 11, 50},
};

INSTANTIATE_TEST_SUITE_P(Teeth, Sprockets, ::testing::ValuesIn(sprocket_cases),
                         [](const ::testing::TestParamInfo<sprocket_case>& info) { return info.param.label; });

TEST(RiderSetup, AidBitsFollowBitZero)
{
    rider r = make_rider();
    // Only the lowest bit counts: 3 is odd and switches the aid on, 2 is even and switches it off
    // again.
    rider_set_auto_shift(&r, 3);
    EXPECT_EQ(rider_get_auto_shift(&r), 1);
    rider_set_auto_shift(&r, 2);
    EXPECT_EQ(rider_get_auto_shift(&r), 0);
    rider_set_stop_wheelies(&r, 7);
    EXPECT_EQ(rider_get_stop_wheelies(&r), 3);
    // The old level must be cleared before the new one goes in; merely OR-ing 1 into the stored 3
    // would still read back as 3.
    rider_set_stop_wheelies(&r, 1);
    EXPECT_EQ(rider_get_stop_wheelies(&r), 1);
    rider_set_rear_brake_mode(&r, 1);
    rider_set_auto_dab(&r, 1);
    // Comparing the whole word shows that each setter leaves its neighbours' bits alone and that
    // auto shift, switched off above, has left nothing behind.
    EXPECT_EQ(r.aids, (1 << aid_stop_wheelies_shift) | aid_rear_brake | aid_auto_dab);
    rider_set_arcade(&r, 1);
    EXPECT_EQ(rider_get_arcade(&r), 1);
}

// Gears count from 0, so a five-speed box ends at 4 and a six-speed at 5.
struct gear_case {
    const char* label;
    const char* bike;
    int from;
    int asked;
    int expected;
};

void PrintTo(const gear_case& c, std::ostream* out)
{
    *out << c.label;
}

class SetGear : public ::testing::TestWithParam<gear_case> {};

TEST_P(SetGear, NearestPresentGearAtOrBelow)
{
    const gear_case& c = GetParam();
    rider r = make_rider(c.bike);
    // The starting gear is written directly, and in each row it differs from the expected one, so
    // a setter that did nothing would fail.
    r.gear = c.from;
    rider_set_gear(&r, c.asked);
    EXPECT_EQ(r.gear, c.expected);
}

const gear_case gear_cases[] = {
    {"FifthOnFiveSpeed", "cr125", 0, 5, 4},
    {"FifthOnSixSpeed", "rs50cr", 0, 5, 5},
    {"Third", "cr125", 4, 2, 2},
    {"Zero", "cr125", 3, 0, 0},
    {"Negative", "cr125", 3, -4, 0},
    {"FarAbove", "cr125", 0, 1000, 4},
};

INSTANTIATE_TEST_SUITE_P(Gears, SetGear, ::testing::ValuesIn(gear_cases),
                         [](const ::testing::TestParamInfo<gear_case>& info) { return info.param.label; });

// The rider remembers the last request, and a shift happens only when a new one differs from it.
// The second 1 is thus ignored, and the 0 in between re-arms the lever so that the next 1 reaches
// gear 2.
TEST(RiderShift, HeldShiftShiftsOnce)
{
    rider r = make_rider();
    rider_shift(&r, 1);
    rider_shift(&r, 1);
    EXPECT_EQ(r.gear, 1);
    rider_shift(&r, 0);
    rider_shift(&r, 1);
    EXPECT_EQ(r.gear, 2);
    EXPECT_EQ(r.shift_request, 1);
}

TEST(RiderShift, TopAndBottomAndRefusals)
{
    rider r = make_rider("cr125");
    r.gear = 4;
    rider_shift(&r, 1); // no sixth gear
    EXPECT_EQ(r.gear, 4);
    r.gear = 0;
    // Going straight from 1 to -1 counts as a change without a 0 between. The request is recorded
    // even though there is no lower gear to take.
    rider_shift(&r, -1);
    EXPECT_EQ(r.gear, 0);
    rider_shift(&r, 2); // not a direction
    EXPECT_EQ(r.shift_request, -1);
    r.crash_timer = 1;
    // The remembered request is -1, so 1 would normally be a fresh upshift; the crash timer alone
    // refuses it, and the request isn't recorded either.
    rider_shift(&r, 1);
    EXPECT_EQ(r.gear, 0);
    EXPECT_EQ(r.shift_request, -1);

    rider six = make_rider("rs50cr");
    six.gear = 4;
    rider_shift(&six, 1);
    EXPECT_EQ(six.gear, 5);
    // Releasing first makes the next 1 a new request, so it is the top gear that stops it and not
    // the once-per-change rule.
    rider_shift(&six, 0);
    rider_shift(&six, 1);
    EXPECT_EQ(six.gear, 5);
}

} // namespace
