// The rider step's order (see rider_step.h): each share in its place, with
// the inputs that later shares may override saved and written back.
#include "riders/rider_step.h"

#include "riders/contact_deferral.h"
#include "riders/ground_contacts.h"
#include "riders/rider.h"
#include "riders/rider_dab.h"
#include "riders/rider_engine.h"
#include "riders/rider_steering.h"
#include "riders/rider_step_local.h"
#include "riders/rider_suspension.h"

#include "core/job_pool.h"

using namespace ride;

namespace {

// The second shares put off in this tic's loop, in slot order.
rider* put_off[rider_slot_count];
int put_off_count = 0;

void finish_job(int i, void*)
{
    rider* r = put_off[i];
    contact_deferral_begin(r->slot);
    rider_step_finish(r);
    contact_deferral_end();
}

} // namespace

void rider_step_begin(rider* r)
{
    if (!rider_ground)
        return;
    rider_down_test(r);
    if (r->physics_blend <= 0.25f)
        return;

    if (r->crash_immunity < -1.0f)
        r->crash_immunity += 1.0f;
    else if (r->crash_immunity > 1.0f)
        r->crash_immunity -= 1.0f;
    else
        r->crash_immunity = 0.0f;

    rider_crash_share(r);
}

void rider_step_finish(rider* r)
{
    const terrain* t = rider_ground;
    if (!t)
        return;
    if (r->physics_blend <= 0.25f) {
        rider_update_feet(r);
        return;
    }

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

void rider_step(rider* r)
{
    rider_step_begin(r);
    rider_step_finish(r);
}

void rider_step_put_off(rider* r)
{
    rider_step_begin(r);
    // Auto-align reads what the rider's learning and the riders after it
    // change: a rider that may auto-align steps whole in its turn.
    if (put_off_count < rider_slot_count && r->slot >= 0 && r->slot < rider_slot_count && !rider_may_auto_align(r))
        put_off[put_off_count++] = r;
    else
        rider_step_finish(r);
}

int rider_step_finish_put_off()
{
    const int n = put_off_count;
    if (n == 0)
        return 0;
    put_off_count = 0;
    job_pool_run(n, finish_job, nullptr);
    for (int i = 0; i < n; ++i)
        contact_deferral_apply(put_off[i]->slot);
    return n;
}
