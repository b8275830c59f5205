// The set-up's way into a rider: every physical value through the rider's
// setters, converted from the widget's units; the stopped-bike rule; and the
// sink through which the input dispatch hands the summed controls to the
// rider's control setters.
#include "game/input_dispatch.h"
#include "game/setups.h"

#include "game/game.h"
#include "game/messages.h"
#include "riders/rider.h"
#include "riders/rider_setup.h"

#include <cmath>

namespace {

// Turns the set-up widgets into calls on a rider's setters, converting units on the way.
// apply_bike_setup pushes the values unconditionally, while apply_setup_when_stopped first checks
// the bike's speed and either calls it or refuses. The control sink is separate: a global table of
// rider functions, filled during static initialisation and restored by reset_control_sink.
constexpr float kDegrees = float(M_PI / 180.0);
// 5280 feet over 3600 seconds, so 30 mph becomes 44 feet per second.
constexpr float kMphToFeetPerSecond = 1.4666666666666666f;
// The mechanic works on a bike moving no faster than this (feet per second).
constexpr float kStoppedSpeed = 0.125f;
// Measured on game.sim_clock, so it counts simulated seconds, not wall-clock time.
constexpr double kRefusalMemorySeconds = 10.0;

float value_of(const menu_slider& s)
{
    return float(s.value);
}

// Compression and rebound: 0.25 at 0, 1 at 50, 4 at 100.
float damping_factor(const menu_slider& s)
{
    // The exponent is value / 25 - 2, so each 25 points double the factor: 75 gives 2 to the power
    // 1, which is 2.
    return std::pow(2.0f, value_of(s) * 0.04f - 2.0f);
}

// Low-speed adjustments: -1 at 0, 0 at 50, 1 at 100.
float slow_adjustment(const menu_slider& s)
{
    // A linear scale: 75 gives 1.5 - 1 = 0.5.
    return value_of(s) * 0.02f - 1.0f;
}

// Percent to a plain factor: 50 becomes 0.5. Nothing is clamped, so a slider reaching past 100
// gives more than 1.
float fraction(const menu_slider& s)
{
    return value_of(s) * 0.01f;
}

// "No" 0, "Yes" 3, "Front Only" 2.
int wheelie_mode(const menu_choice& c)
{
    // The setter's codes differ from the item indexes, so the index cannot be passed through:
    // "Yes" is item 1 but code 3. An unknown index falls back to 0.
    return c.current == 1 ? 3 : c.current == 2 ? 2 : 0;
}

// Length of the frame's velocity in all three axes, so a bike falling straight down counts as
// moving. Without a frame body the result is 0, which the caller treats as stopped.
float frame_speed(const rider* r)
{
    dBodyID frame = r->bodies[body_frame];
    if (!frame)
        return 0.0f;
    const dReal* v = dBodyGetLinearVel(frame);
    float x = float(v[0]), y = float(v[1]), z = float(v[2]);
    return std::sqrt(x * x + y * y + z * z);
}

} // namespace

control_sink rider_control_sink;

void reset_control_sink()
{
    // The whole table is replaced, so a member not named here ends up zero-initialised, a null
    // pointer for a function. A control added to control_sink needs its line here.
    rider_control_sink = control_sink{
        .steer = rider_set_steer_input,
        .throttle = rider_set_throttle_input,
        .front_brake = rider_set_front_brake_input,
        .rear_brake = rider_set_rear_brake_input,
        .clutch = rider_set_clutch_input,
        .dab = rider_set_dab_input,
        .back_up = rider_set_back_up_input,
        .lean = rider_set_lean_input,
        .shift = rider_shift,
        .clutch_now = rider_get_clutch,
    };
}

namespace {
// Has to stay below the definition of rider_control_sink, so that the table is filled after its
// own initialisation.
const int g_reset_at_load = (reset_control_sink(), 0);
} // namespace

// Makes no speed check of its own; callers that must respect the stopped-bike rule go through
// apply_setup_when_stopped.
void apply_bike_setup(rider* r)
{
    rider_set_leveling(r, value_of(leveling_slider));
    rider_set_roll_damping(r, value_of(roll_damping_slider));
    rider_set_roll_limit_angle(r, value_of(roll_limit_angle_slider) * kDegrees);
    rider_set_roll_limit_factor(r, value_of(roll_limit_factor_slider));
    rider_set_steering_damping(r, value_of(steering_damping_slider));
    rider_set_steering_strength(r, value_of(steering_strength_slider));
    rider_set_max_steering_force(r, value_of(max_steering_force_slider));
    // The override leaves the player's choice untouched, so it takes effect again at the next
    // apply once arcade_forbidden is clear.
    rider_set_arcade(r, arcade_forbidden ? 0 : arcade_choice.current);
    rider_set_front_brake_mode(r, front_brake_choice.current);
    rider_set_rear_brake_mode(r, rear_brake_choice.current);
    rider_set_stop_wheelies(r, wheelie_mode(stop_wheelies_choice));
    rider_set_auto_shift(r, auto_shift_choice.current);
    rider_set_auto_dab(r, auto_dab_choice.current);
    rider_set_auto_align(r, auto_align_choice.current);
    rider_set_direct_steering(r, value_of(direct_steering_slider));
    rider_set_slow_damping_speed(r, value_of(slow_damping_speed_slider));
    rider_set_slow_damping_factor(r, value_of(slow_damping_factor_slider));
    rider_set_land_damping_rampup(r, value_of(land_damping_rampup_slider));
    rider_set_land_damping_falloff(r, value_of(land_damping_falloff_slider));
    rider_set_land_damping_factor(r, value_of(land_damping_factor_slider));
    rider_set_full_lock_speed(r, value_of(full_lock_speed_slider));
    rider_set_restricted_lock_speed(r, value_of(restricted_lock_speed_slider));
    rider_set_restricted_lock(r, value_of(restricted_lock_slider) * kDegrees);
    rider_set_auto_clutch_rpms(r, value_of(auto_clutch_rpms_slider));
    rider_set_brake_torque(r, value_of(brake_torque_slider));
    rider_set_rear_brake_torque(r, value_of(rear_brake_torque_slider));
    rider_set_max_dab_speed(r, value_of(max_dab_speed_slider) * kMphToFeetPerSecond);
    rider_set_sprockets(r, value_of(front_sprocket_slider), value_of(rear_sprocket_slider));
    // Slider order matters: 0 and 2 are damping factors, 1 and 3 their low-speed adjustments, and
    // 4 to 6 percentages. The shock below follows the same pattern with two percentages.
    rider_set_fork(r, damping_factor(fork_sliders[0]), slow_adjustment(fork_sliders[1]), damping_factor(fork_sliders[2]),
                   slow_adjustment(fork_sliders[3]), fraction(fork_sliders[4]), fraction(fork_sliders[5]),
                   fraction(fork_sliders[6]));
    rider_set_shock(r, damping_factor(shock_sliders[0]), slow_adjustment(shock_sliders[1]),
                    damping_factor(shock_sliders[2]), slow_adjustment(shock_sliders[3]), fraction(shock_sliders[4]),
                    fraction(shock_sliders[5]));
    rider_set_springs(r, fraction(rider_yspring_slider), fraction(rider_zspring_slider));
    rider_set_damping(r, fraction(rider_ydamping_slider), fraction(rider_zdamping_slider));
    rider_set_mass_distribution(r, value_of(rider_mass_distribution_slider));
    // Runs after the setters, and only when values were really handed over: a refused set-up never
    // gets this far.
    mark_setup_changes();
}

// A refusal leaves the rider's values as they were and queues nothing, so the set-up has to be
// applied again once the bike stands still.
void apply_setup_when_stopped(rider* r)
{
    // A speed of exactly 0.125 still counts as stopped.
    if (!(frame_speed(r) > kStoppedSpeed)) {
        apply_bike_setup(r);
        return;
    }
    // The first refusal after a quiet spell is silent; a second attempt
    // within 10 s hears why.
    if (game.sim_clock - kRefusalMemorySeconds < last_refusal_time)
        show_message("Settings not applied.  Mechanic can't keep up error.");
    // Each refusal restarts the 10 seconds. After one at 0 s, another at 8 s shows the message (8
    // - 10 < 0), but the next at 20 s is silent, as 20 - 10 is not below 8.
    last_refusal_time = game.sim_clock;
}
