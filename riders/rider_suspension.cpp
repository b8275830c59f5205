// The suspension share of the rider step: the fork slider and swingarm
// pivot motors of one tic, the cancellation of the joints' net force on the
// bike, and the set-up screen's read-outs. The arithmetic lives in
// rider_suspension_law.cpp.
#include "riders/rider_suspension.h"

#include "riders/rider.h"
#include "riders/rider_step_local.h"

using namespace ride;

// Joint readings go through the suspension law and come back as motor settings for the next world
// step. The bike row supplies travel and linkage, the rider's own set-up the rates, so bike_index
// must name a valid row. rider_cancel_joint_forces works the other way in time, on the feedback
// the last world step left. The two read-outs change nothing on the rider or its joints.
static const bike_model* row_of(const rider* r)
{
    return &bike_models[r->bike_index];
}

static suspension_setup fork_of(const rider* r)
{
    const fork_setup& f = r->fork;
    // Filled by position, so the order must follow suspension_setup; all members are floats, and a
    // swap would still compile.
    return {f.compression, f.slow_compression, f.rebound, f.slow_rebound, f.spring_rate, f.preload, f.oil_level};
}

static suspension_setup shock_of(const rider* r)
{
    const shock_setup& s = r->shock;
    return {s.compression, s.slow_compression, s.rebound, s.slow_rebound, s.spring_rate, s.preload, 0.0f};
}

void shock_linkage(const rider* r, float x, float* y, float* k)
{
    linkage_travel(linkage_from_row(row_of(r)->linkage), x, y, k);
}

void rider_fork_motor(rider* r)
{
    dJointID j = r->joints[joint_fork_slider];
    float p = (float)dJointGetSliderPosition(j);
    float v = (float)dJointGetSliderPositionRate(j);
    suspension_motor m = suspension_motor_for(fork_force(fork_of(r), row_of(r)->fork_travel, p, v));
    // Speed and limit belong together and stay on the joint until the next call, so both are set
    // every time.
    dJointSetSliderParam(j, dParamVel, m.vel);
    dJointSetSliderParam(j, dParamFMax, m.fmax);
}

void rider_shock_motor(rider* r)
{
    dJointID j = r->joints[joint_swingarm_pivot];
    // The raw angle goes in, not a travel fraction; shock_force gets the linkage to convert it.
    float a = (float)dJointGetHingeAngle(j);
    float v = (float)dJointGetHingeAngleRate(j);
    suspension_motor m = suspension_motor_for(shock_force(shock_of(r), linkage_from_row(row_of(r)->linkage), a, v));
    dJointSetHingeParam(j, dParamVel, m.vel);
    dJointSetHingeParam(j, dParamFMax, m.fmax);
}

void rider_cancel_joint_forces(rider* r)
{
    if (current_tic <= 1 || r->crash_timer > 0)
        return;
    // All joints are checked before anything is summed, so a detached one leaves no partial
    // correction and no null body is read below.
    for (int i = 0; i < rider_joint_count; ++i)
        if (!dJointGetBody(r->joints[i], 0) || !dJointGetBody(r->joints[i], 1))
            return;
    // Summed in double, as the engine reports them; the moments are taken
    // about the frame's centre.
    const dReal* p = dBodyGetPosition(r->bodies[body_frame]);
    dReal f[3] = {0, 0, 0}, m[3] = {0, 0, 0};
    for (int i = 0; i < rider_joint_count; ++i) {
        const dJointFeedback& fb = r->joint_feedback[i];
        const dReal* p1 = dBodyGetPosition(dJointGetBody(r->joints[i], 0));
        const dReal* p2 = dBodyGetPosition(dJointGetBody(r->joints[i], 1));
        // The engine reports each torque about that body's own centre. These offsets supply the d
        // × f part that moves it to the frame's centre.
        dReal d1[3] = {p1[0] - p[0], p1[1] - p[1], p1[2] - p[2]};
        dReal d2[3] = {p2[0] - p[0], p2[1] - p[1], p2[2] - p[2]};
        for (int k = 0; k < 3; ++k) {
            f[k] += fb.f1[k] + fb.f2[k];
            // a and b are the next two axes in cyclic order, giving the cross product: for k = 0
            // it is d[1] f[2] - d[2] f[1].
            int a = (k + 1) % 3, b = (k + 2) % 3;
            m[k] += fb.t1[k] + fb.t2[k] + (d1[a] * fb.f1[b] - d1[b] * fb.f1[a]) + (d2[a] * fb.f2[b] - d2[b] * fb.f2[a]);
        }
    }
    // The force acts through the frame's centre and adds no moment there, so the torque has to be
    // applied separately. Both add to what other shares have already put on the frame.
    dBodyAddForce(r->bodies[body_frame], -f[0], -f[1], -f[2]);
    dBodyAddTorque(r->bodies[body_frame], -m[0], -m[1], -m[2]);
}

void rider_get_fork_state(const rider* r, float* fraction, float* rate, float* ratio, float* force)
{
    const bike_model* row = row_of(r);
    dJointID j = r->joints[joint_fork_slider];
    // The minus turns the slider's 0 to -fork_travel into 0 to 1: a quarter compressed reads 0.25.
    suspension_state s = suspension_readout(-(float)dJointGetSliderPosition(j) / row->fork_travel,
                                            (float)dJointGetSliderPositionRate(j), row->fork_damping);
    *fraction = s.fraction;
    *rate = s.rate;
    *ratio = s.ratio;
    *force = s.force;
}

void rider_get_shock_state(const rider* r, float* fraction, float* rate, float* ratio, float* force)
{
    const bike_model* row = row_of(r);
    dJointID j = r->joints[joint_swingarm_pivot];
    // Clamped so that a pivot slightly past either stop still reads the linkage curve at its end.
    float x = clamp01(-(float)dJointGetHingeAngle(j) / row->linkage[2]);
    float y, k;
    shock_linkage(r, x, &y, &k);
    // The pivot rate is scaled by the ratio at this x, so the linkage has to be worked out first.
    suspension_state s = suspension_readout(x, k * (float)dJointGetHingeAngleRate(j), row->shock_damping);
    *fraction = s.fraction;
    *rate = s.rate;
    *ratio = s.ratio;
    *force = s.force;
}
