// The auto pilot's tic for one computer rider: the riding aids, path
// keeping (the look-ahead target moves on when reached), extending the path
// with the next section's line, holding when the path has run out, the
// start procedure, then the controller or recovery driving; and the
// recovery itself, which stands up a bike lying on its side, steers back
// onto the path at walking speed and finally pushes the bike.
#include "riders/autopilot_local.h"
#include "riders/ground_contacts.h"
#include "riders/race_state.h"
#include "riders/rider_crash.h"
#include "riders/rider_build.h"
#include "riders/rider_setup.h"
#include "riders/rider_steering.h"
#include "riders/autopilot_path.h"
#include "riders/racing_lines.h"
#include "terrain/terrain.h"

#include <initializer_list>

using namespace autopilot;

namespace {

// A target counts as reached within this (ft, horizontally) of the frame
// in the first stage of a recovery (60 ft otherwise).
constexpr float recovery_reach = 30.0f;

// Whether the look-ahead target counts as reached this tic.
bool target_reached(const rider* r, int p)
{
    dBodyID frame = r->bodies[body_frame];
    vec3 pos = body_position(frame);
    const line_point* pts = path_points(r);
    float d = horizontal_distance(point_position(pts[p]), pos);
    if (!(d < (r->stuck_state == 3 ? recovery_reach : 60.0f)))
        return false;
    if (d > 4.0f && p - 1 >= 0) {
        // A stretch of path running back against the bike is not skipped
        // from afar: the rider must come within 4 ft of its end.
        float sx = pts[p].x - pts[p - 1].x, sz = pts[p].z - pts[p - 1].z;
        vec3 z = body_axis(frame, 2);
        if (sx * sx + sz * sz > 1.0f && sx * z.x + sz * z.z > 0.0f)
            return false;
    }
    return true;
}

// A recovering rider hands its bike back to the controller only when
// riding it at this pace (ft/s) or faster: below it the
// recovery walks the bike on the rider's foot. Within the 30 ft in which a
// recovering rider's points count, one crawling after a fall ticked off
// its last three points in as many tics; the controller took over a bike
// at 2 ft/s, opened the throttle on full lock, laid it on its side across
// the racing line and "rode" it there for the 3 s until recovery took it
// back, where the field, seeing a rider neither down nor recovering,
// rode into it: the heap in the turn onto Foundry's third row.
constexpr float hand_back_speed = 10.0f;

void keep_path(rider* r)
{
    const int p = r->path_index, n = r->autopilot_path.count;
    if (p < 0 || p >= n || !target_reached(r, p))
        return;
    r->path_index = p + 1;
    r->progress_tic = current_tic;
    // Untangled from the riders it was hooked to (rider_collisions.cpp).
    r->contact_since_tic = -1;
    if (r->stuck_state > 1 ||
        (r->stuck_state == 1 && length(body_velocity(r->bodies[body_frame])) >= hand_back_speed))
        --r->stuck_state;
    if (p + 1 >= n) {
        r->path_index = 0;
        r->autopilot_path.count = 0;
    }
}

void extend_path(rider* r)
{
    if (r->path_index < r->autopilot_path.count - 10 || line_table_sections() == 0)
        return;
    // The pick reads and stamps the shared line table: in slot order only.
    if (shared_work_deferred())
        return;
    const racing_line* line = autopilot_pick_line(r, table_section(r->next_section));
    if (!line || line->point_count == 0)
        return;
    r->picked_line_ids[r->next_section % 4] = line->line_id;
    autopilot_splice_line(r, line);
    ++r->next_section;
}

// Seconds from the start of a recovery during which a take-off ahead keeps
// the rider in it.
constexpr float jump_hold_seconds = 8.0f;

// A recovering rider that has reached no path point for this long (s)
// pushes its bike, at this pace (ft/s).
constexpr float push_seconds = 10.0f;
constexpr float push_speed = 6.0f;

// A bike pushed toward a target ahead and out of reach goes at a run,
// this fast (ft/s); within reach (a stretch running back, which must be
// come within 4 ft of) at the push's walk.
constexpr float push_run_speed = 11.0f;

// A bike walked round to a target beside or behind goes at a trot, this
// fast (ft/s), while the target is farther than this (ft) off.
constexpr float walk_round_far = 40.0f;
constexpr float walk_round_trot = 9.0f;

// Slower than this (ft/s), a recovering rider whose target lies beside or
// behind it walks the bike round to face it.
constexpr float walk_round_speed = 6.0f;

// A recovering rider riding with its target beside or behind it slows to
// this (ft/s), to walk the bike round.
constexpr float turning_speed = 4.0f;

// The path point a long-lost rider resumes at: the nearest (horizontally)
// after the target it did not reach; by the clock when there is none.
int resume_point(const rider* r)
{
    const int n = r->autopilot_path.count;
    const vec3 p = body_position(r->bodies[body_frame]);
    const line_point* pts = path_points(r);
    int best = -1;
    float best_d = 0.0f;
    for (int i = r->path_index + 1; i < n; ++i) {
        float d = horizontal_distance(point_position(pts[i]), p);
        if (best < 0 || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best >= 0 ? best : current_tic % n;
}

// How many path points from the target a recovering rider looks over for
// the nearest one to make for.
constexpr int retarget_window = 12;

// A recovering rider makes for the nearest (horizontally) of the next path
// points from its target when that is nearer than the target: a rider
// thrown off its line, or one that rode past its target wide of it, went
// back for a point up to a hundred feet away (while points further along
// lay beside it) and circled or walked for most of a minute to reach it.
void retarget(rider* r)
{
    const int n = r->autopilot_path.count, from = r->path_index;
    const vec3 p = body_position(r->bodies[body_frame]);
    const line_point* pts = path_points(r);
    int best = from;
    float best_d = horizontal_distance(point_position(pts[from]), p);
    const int end = from + retarget_window < n ? from + retarget_window : n;
    for (int i = from + 1; i < end; ++i) {
        float d = horizontal_distance(point_position(pts[i]), p);
        if (d < best_d) {
            best = i;
            best_d = d;
        }
    }
    r->path_index = best;
}

// A recovering rider whose bike has lain on its side (past this lean, rad),
// slower than this (ft/s) or pushed by its rider, for this many tics (2 s)
// stands it up. The speed only tells a bike still sliding from a spill
// from one at rest: a bike pushed on its side goes at the push's pace, and
// with the speed alone it was dragged flat for the whole push, short of
// its target at a walk, riders stuck past a turn for 15 s on end.
constexpr float lying_lean = 1.1f;
constexpr float lying_speed = 2.0f;
constexpr int lying_stand_tics = 256;

// The frame's heading (its -z, level, unit) and the signed turn about it
// (rad) that takes the frame's up axis to the vertical. False for a frame
// pointing straight up or down, which has no heading.
bool upright_turn(dBodyID frame, vec3* heading, float* angle)
{
    const vec3 z = body_axis(frame, 2), y = body_axis(frame, 1);
    vec3 f = {-z.x, 0.0f, -z.z};
    const float fl = length(f);
    if (!(fl > 1e-3f))
        return false;
    f = f * (1.0f / fl);
    // The up axis square to the heading; sin of the turn is
    // f . (u x up), cos is u . up.
    const float along = y.x * f.x + y.z * f.z;
    const vec3 u = {y.x - along * f.x, y.y, y.z - along * f.z};
    *heading = f;
    *angle = std::atan2(f.z * u.x - f.x * u.z, u.y);
    return true;
}

// A pushed bike is held upright by its rider: a torque about its heading
// of this much per rad of lean and per rad/s of roll (ft/s^2 times the
// rider's mass), which rights it in about half a second.
constexpr float push_upright_stiffness = 200.0f;
constexpr float push_upright_damping = 50.0f;

void hold_pushed_bike_upright(rider* r)
{
    dBodyID frame = r->bodies[body_frame];
    vec3 f;
    float angle;
    if (!upright_turn(frame, &f, &angle))
        return;
    const dReal* w = dBodyGetAngularVel(frame);
    const float roll = (float)w[0] * f.x + (float)w[2] * f.z;
    const float t = r->total_mass * (push_upright_stiffness * angle - push_upright_damping * roll);
    dBodyAddTorque(frame, t * f.x, 0.0, t * f.z);
}

// A bike that slid down onto its side with its rider on the seat has no
// fall to get up from, and neither the riding aids nor the push can lift
// it from there (pushed, it lay still with its bars dug in for the rest of
// the race); nor can a bike that still lies over once the grace after a
// get-up is out. The rider stands it up: the bike and rider are turned
// upright about the bike's heading through the frame, and raised until
// both tyres clear the ground.
void stand_up_lying_bike(rider* r)
{
    dBodyID frame = r->bodies[body_frame];
    const float lean = body_lean_angle(frame);
    const bool lying = (lean > lying_lean || lean < -lying_lean) &&
                       (length(body_velocity(frame)) < lying_speed || rider_walking_bike(r)) &&
                       !(r->crash_immunity < 0.0f);
    r->lying_tics = lying ? r->lying_tics + 1 : 0;
    if (r->lying_tics < lying_stand_tics)
        return;
    r->lying_tics = 0;
    vec3 f;
    float angle;
    if (!upright_turn(frame, &f, &angle))
        return;
    const vec3 at = body_position(frame);
    const float pivot[3] = {at.x, at.y, at.z}, axis[3] = {f.x, f.y, f.z};
    rider_turn_about(r, pivot, axis, angle);
    float rise = 0.0f;
    for (const wheel_contact* w : {&r->front_contact, &r->rear_contact}) {
        const vec3 p = body_position(w->body);
        const float ground = rider_ground ? terrain_height_at(rider_ground, p.x, p.z) : 0.0f;
        rise = std::fmax(rise, ground + w->ring_radius + w->tube_radius + 0.05f - p.y);
    }
    for (dBodyID b : r->bodies) {
        const dReal* p = dBodyGetPosition(b);
        dBodySetPosition(b, p[0], p[1] + rise, p[2]);
        dBodySetLinearVel(b, 0.0, 0.0, 0.0);
        dBodySetAngularVel(b, 0.0, 0.0, 0.0);
    }
}

} // namespace

void autopilot_drive(rider* r)
{
    if (r->personality_index <= 0 || r->personality_index >= autopilot_personality_count)
        return;
    rider_set_stop_wheelies(r, 3);
    rider_set_front_brake_mode(r, 1);
    rider_set_rear_brake_mode(r, 1);
    rider_set_auto_shift(r, 1);

    keep_path(r);
    extend_path(r);
    if (r->path_index >= r->autopilot_path.count) {
        rider_set_throttle_input(r, 0.0f);
        rider_set_clutch_input(r, 0.0f);
        rider_set_front_brake_input(r, 1.0f);
        rider_set_rear_brake_input(r, 1.0f);
        rider_set_steer_input(r, 0.0f);
        rider_set_dab_input(r, 1.0f);
        return;
    }
    if (seconds_at(current_tic) < seconds_at(gate_drop_tic) + 5.0f && start_procedure(r))
        return;
    if (r->stuck_state == 0) {
        r->lying_tics = 0;
        autopilot_control(r);
    } else {
        recovery_drive(r);
    }
}

void autopilot::recovery_drive(rider* r)
{
    dBodyID frame = r->bodies[body_frame];
    if (seconds_between(current_tic, r->progress_tic) > 40.0f) {
        // Long lost: start again from another point of the path, the
        // nearest beyond the one not reached. (Any point of the path, by the
        // clock, sent riders across the infield toward a target a hundred
        // feet away, and again 40 s later.)
        r->progress_tic = current_tic;
        r->stuck_state = 3;
        r->recovery_tic = current_tic;
        r->path_index = resume_point(r);
    }
    retarget(r);
    if (r->crash_timer > 0) {
        // Down: the brakes hold the bike where it lies. Let go, it rolled
        // down a slope or away from a rider that hit it, dragging its rider,
        // whose count (which runs only while the rider lies still) stood.
        // Nor is it pushed: a bike dragged at walking pace kept its rider
        // down for as long as the push went on.
        rider_set_steer_input(r, 0.0f);
        rider_set_dab_input(r, 0.0f);
        rider_set_clutch_input(r, 0.0f);
        rider_set_throttle_input(r, 0.0f);
        rider_set_front_brake_input(r, 1.0f);
        rider_set_rear_brake_input(r, 1.0f);
        r->lying_tics = 0;
        return;
    }
    stand_up_lying_bike(r);
    const line_point& target = path_point(r, r->path_index);
    const float u = autopilot_path_progress(r);
    // The target in frame body coordinates: ahead is -z, right is +x.
    dVector3 local;
    dBodyGetPosRelPoint(frame, target.x, target.y, target.z, local);
    const float x = (float)local[0], z = (float)local[2];
    const bool off_ahead = std::fabs(x) > -z; // beside or behind

    const float since_progress = seconds_between(current_tic, r->progress_tic);
    // A bike at a walk with its target beside or behind is walked round to
    // face it: ridden round at walking pace it swung through circles 40 ft
    // across, away from the target as often as toward it, and a rider who
    // got up facing back down the track circled until the push.
    const bool walk_round = length(body_velocity(frame)) < walk_round_speed && off_ahead;
    if (walk_round || since_progress > push_seconds) {
        // Push the bike toward the target at a walk, half its weight
        // carried, the bars turned toward the target. Pushed only after 19 s
        // (or after 8 s for a bike that stood), riders circled or crawled at
        // 5 ft/s with a leaning bike toward a target out of reach for that
        // long, and the walk at 5 ft/s toward a target up to a hundred feet
        // off took as long again. With the bars held straight the bike
        // crabbed sideways, its heading fixed, past a target beside it, or
        // was dragged backward toward one behind it.
        dBodyID front = r->bodies[body_front_wheel];
        vec3 to = point_position(target) - body_position(front);
        to.y = 0.0f;
        float len = length(to);
        // Toward a target ahead, at a run until it is within reach: walked
        // all the way, a bike 60 ft from its target after a fall (the
        // look-ahead is that far ahead when it goes down) took most of 15 s
        // to get within 30 ft, and run at 9 ft/s only while over 40 ft off
        // it still took 5 s, 2 of them the walk over the last 10 ft. A bike
        // walked round to a target beside or behind goes at a trot while
        // the target is far, which turns it the faster (at a walk it took
        // 5.5 s to come round from facing away); at a run it was dragged
        // backward toward the target.
        float pace = push_speed;
        if (off_ahead)
            pace = len > walk_round_far ? walk_round_trot : push_speed;
        else if (horizontal_distance(point_position(target), body_position(frame)) >= recovery_reach)
            pace = push_run_speed;
        float v[3] = {0.0f, 0.0f, 0.0f};
        if (len > 0.0f) {
            v[0] = to.x * (pace / len);
            v[2] = to.z * (pace / len);
        }
        body_pull_toward(front, 2000.0f, v);
        r->push_tic = current_tic;
        dBodyAddForce(frame, 0.0, 16.0 * r->total_mass, 0.0);
        // Held upright toward a target ahead: left to lean, the bike was
        // pushed over at about a radian, dragged on its side at half the
        // pace, or flopped over onto its other side and turned away from
        // its target, riders stuck 15 s and more after a spill in a
        // pile-up. A bike walked round to a target beside or behind is left
        // to lean: it turns on its lean, and held upright it took twice as
        // long to come round.
        if (!off_ahead)
            hold_pushed_bike_upright(r);
        rider_set_steer_input(r, clamp(-2.0f * std::atan2(x, -z), -1.0f, 1.0f));
        rider_set_dab_input(r, 1.0f);
        rider_set_clutch_input(r, 0.0f);
        rider_set_throttle_input(r, 0.0f);
        rider_set_front_brake_input(r, 0.0f);
        rider_set_rear_brake_input(r, 0.0f);
        return;
    }

    const int l = (int)std::floor(u);
    const int a = path_airborne_ahead(r, l);
    const float v = length(body_velocity(frame));
    const float roll_rate = body_spin_about(frame, 2);
    rider_set_dab_input(r, 0.0f);
    const float lean = body_lean_angle(frame);

    float limit, speed;
    if (v < 10.0f) {
        rider_set_dab_input(r, 1.0f);
        limit = 1.0f / 6.0f;
        speed = std::fabs(lean) > 1.0f / 6.0f ? 5.0f : 15.0f;
    } else if (v < 20.0f) {
        limit = 0.5f * (1.0f / 3.0f + 0.1f * (v - 10.0f) * (2.0f / 3.0f));
        speed = 15.0f;
    } else {
        limit = 0.5f;
        speed = 15.0f;
    }
    // With the target beside or behind, slow to a walk and walk the bike
    // round (above): at 10 to 20 ft/s the lean it could take turned it
    // through circles wider than the 30 ft within which a point counts,
    // and riders rode away from their target for seconds on end.
    if (off_ahead)
        speed = turning_speed;
    float lean_target;
    if (off_ahead)
        lean_target = x >= 0.0f ? -limit : limit;
    else
        lean_target = clamp(0.5f * x / z, -limit, limit);
    // Off the heading, or a take-off just ahead, recovery starts over: the
    // rider rolls over the jump at recovery pace rather than being handed
    // to the controller on its face. The take-off holds only the jump met
    // early in the recovery: where jumps follow one another closer than
    // eight points (a stadium's rows) it otherwise held the rider at
    // recovery pace for the rest of the race.
    const bool jump_near = a >= l && a <= l + 8 && seconds_between(current_tic, r->recovery_tic) < jump_hold_seconds;
    if (4.0f * std::fabs(x) > -z || jump_near)
        r->stuck_state = 3;
    if (v < 10.0f) {
        // At walking pace the bike goes where its bars point: turning them
        // against the wanted lean (which a bike held up on the rider's foot
        // never takes) rode it round in circles away from the target with
        // the throttle open. The bars point at the target, full lock when
        // it lies beside or behind.
        float toward = std::atan2(x, -z);
        rider_set_steer_input(r, clamp(-2.0f * toward, -1.0f, 1.0f));
    } else {
        float e = roll_rate - 4.0f * clamp(lean_target - lean, -1.0f, 1.0f);
        rider_set_steer_input(r, e < -0.5f ? -1.0f : (e > 0.5f ? 1.0f : 2.0f * e));
    }
    autopilot_throttle(r, v, speed);
    if (r->rear_contact.depth > 0.0f) {
        // Walking pace on grass, a slope or a berm's wall: full throttle in
        // the low gears spins the rear wheel up to forty feet a second over
        // a bike that stands still, digging in with no headway. Feather it,
        // closing it as the tyre's rim runs ahead of the ground by more than
        // 6 ft/s, shut at 16.
        const bike_wheel& wheel = bike_models[r->bike_index].rear_wheel;
        float rim = (wheel.ring_radius + wheel.tube_radius) *
                    std::fabs((float)dJointGetHingeAngleRate(r->joints[joint_rear_axle]));
        float spin = rim - v;
        if (spin > 6.0f)
            rider_set_throttle_input(r, r->throttle * clamp01(1.0f - (spin - 6.0f) / 10.0f));
    }
}
