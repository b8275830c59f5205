// The rider step's order (see rider_step.h): each share in its place, with
// the inputs that later shares may override saved and written back.
#include "riders/rider_step.h"

#include "riders/ground_contacts.h"
#include "riders/rider.h"
#include "riders/rider_engine.h"
#include "riders/rider_steering.h"
#include "riders/rider_step_local.h"
#include "riders/rider_suspension.h"

using namespace ride;

void rider_step(rider* r)
{
    const terrain* t = rider_ground;
    if (!t)
        return;
    rider_down_test(r);
    if (r->physics_blend <= 0.25f) {
        rider_update_feet(r);
        return;
    }

    if (r->crash_immunity < -1.0f)
        r->crash_immunity += 1.0f;
    else if (r->crash_immunity > 1.0f)
        r->crash_immunity -= 1.0f;
    else
        r->crash_immunity = 0.0f;

    rider_crash_share(r);

    float sit_dab = r->sit_dab, front_brake = r->front_brake, rear_brake = r->rear_brake;
    rider_foot_aids(r);
    rider_seat_joints(r);

    rider_fork_motor(r);
    rider_shock_motor(r);
    rider_steer(r, t);
    rider_drive_line(r);
    rider_steering_damping(r);
    rider_cancel_joint_forces(r);

    rider_dab_share(r);

    r->sit_dab = r->crash_timer > 0 ? 0.0f : clamp01(sit_dab);
    r->front_brake = clamp01(front_brake);
    r->rear_brake = clamp01(rear_brake);

    rider_update_feet(r);
    const dReal* v = dBodyGetLinearVel(r->bodies[body_torso]);
    float* h = r->torso_vel_history[current_tic & 3];
    h[0] = (float)v[0];
    h[1] = (float)v[1];
    h[2] = (float)v[2];
}
