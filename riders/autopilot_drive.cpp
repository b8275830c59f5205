// The auto pilot's tic for one computer rider: the riding aids, path
// keeping (the look-ahead target moves on when reached), extending the path
// with the next section's line, holding when the path has run out, the
// start procedure, then the controller or recovery driving; and the
// recovery itself, which steers back onto the path at walking speed and
// finally pushes the bike.
#include "riders/autopilot_local.h"
#include "riders/race_state.h"
#include "riders/rider_build.h"
#include "riders/rider_setup.h"
#include "riders/rider_steering.h"
#include "riders/autopilot_path.h"
#include "riders/racing_lines.h"

using namespace autopilot;

namespace {

// Whether the look-ahead target counts as reached this tic.
bool target_reached(const rider* r, int p)
{
    dBodyID frame = r->bodies[body_frame];
    vec3 pos = body_position(frame);
    const line_point* pts = path_points(r);
    float d = horizontal_distance(point_position(pts[p]), pos);
    if (!(d < (r->stuck_state == 3 ? 30.0f : 60.0f)))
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

void keep_path(rider* r)
{
    const int p = r->path_index, n = r->autopilot_path.count;
    if (p < 0 || p >= n || !target_reached(r, p))
        return;
    r->path_index = p + 1;
    r->progress_tic = current_tic;
    if (r->stuck_state > 0)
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
    const racing_line* line = autopilot_pick_line(r, table_section(r->next_section));
    if (!line || line->point_count == 0)
        return;
    r->picked_line_ids[r->next_section % 4] = line->line_id;
    autopilot_splice_line(r, line);
    ++r->next_section;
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
    if (r->stuck_state == 0)
        autopilot_control(r);
    else
        recovery_drive(r);
}

void autopilot::recovery_drive(rider* r)
{
    dBodyID frame = r->bodies[body_frame];
    const int n = r->autopilot_path.count;
    if (seconds_between(current_tic, r->progress_tic) > 40.0f) {
        // Long lost: start again from another point of the path.
        r->progress_tic = current_tic;
        r->stuck_state = 3;
        r->path_index = current_tic % n;
    }
    const line_point& target = path_point(r, r->path_index);
    const float u = autopilot_path_progress(r);
    dJointID steering = r->joints[joint_steering];
    const float alpha = (float)dJointGetHingeAngle(steering), alpha_rate = (float)dJointGetHingeAngleRate(steering);

    if (seconds_between(current_tic, r->progress_tic) > 19.0f) {
        // Push the bike toward the target at walking pace, half its weight
        // carried, bars straightened.
        dBodyID front = r->bodies[body_front_wheel];
        vec3 to = point_position(target) - body_position(front);
        to.y = 0.0f;
        float len = length(to);
        float v[3] = {0.0f, 0.0f, 0.0f};
        if (len > 0.0f) {
            v[0] = to.x * (5.0f / len);
            v[2] = to.z * (5.0f / len);
        }
        body_pull_toward(front, 2000.0f, v);
        dBodyAddForce(frame, 0.0, 16.0 * r->total_mass, 0.0);
        rider_set_steer_input(r, clamp(-0.25f * (alpha + alpha_rate), -1.0f, 1.0f));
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
    dVector3 local;
    dBodyGetPosRelPoint(frame, target.x, target.y, target.z, local);
    const float x = (float)local[0], z = (float)local[2];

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
    float lean_target;
    if (std::fabs(x) > -z)
        lean_target = x >= 0.0f ? -limit : limit;
    else
        lean_target = clamp(0.5f * x / z, -limit, limit);
    if (4.0f * std::fabs(x) > -z || (a >= l && a <= l + 8))
        r->stuck_state = 3;
    float e = roll_rate - 4.0f * clamp(lean_target - lean, -1.0f, 1.0f);
    rider_set_steer_input(r, e < -0.5f ? -1.0f : (e > 0.5f ? 1.0f : 2.0f * e));
    autopilot_throttle(r, v, speed);
}
