// The drive-line share of the rider step: automatic shift, engine torque,
// clutch and crank, brakes, applied to the rider's bodies and joints. The
// arithmetic lives in rider_engine_curves.cpp.
#include "riders/rider_engine.h"

#include "riders/rider.h"
#include "riders/rider_step_local.h"

using namespace ride;

static const bike_model* row_of(const rider* r)
{
    return &bike_models[r->bike_index];
}

static int touches(const wheel_contact& w)
{
    return w.depth > 0.0f;
}

// The gear is always a present one (or gear 0, present in every row), so
// the ratio is above 0.
float rider_overall_ratio(const rider* r)
{
    return bike_model_overall_ratio(row_of(r), r->gear, r->final_drive);
}

float rider_get_engine_torque(const rider* r)
{
    const bike_model* row = row_of(r);
    float t = engine_curve_torque(row->closed_torque, row->open_torque, r->crank_speed * rpm_per_rad_s, r->throttle);
    // stop_wheelies modes 1 and 3
    if (r->aids & (1 << aid_stop_wheelies_shift)) {
        dVector3 w;
        const dReal* av = dBodyGetAngularVel(r->bodies[body_frame]);
        dBodyVectorFromWorld(r->bodies[body_frame], av[0], av[1], av[2], w);
        t = wheelie_cut(t, touches(r->front_contact), touches(r->rear_contact), (float)w[0]);
    }
    return t;
}

void rider_drive_line(rider* r)
{
    const bike_model* row = row_of(r);
    dJointID axle = r->joints[joint_rear_axle];
    float theta = (float)dJointGetHingeAngle(axle);
    float rate = (float)dJointGetHingeAngleRate(axle);

    // Shift only every quarter second, while the rear suspension carries
    // the bike and the rear tyre grips (or spins free in the air), so wheel
    // spin and bounces do not shift.
    if ((r->aids & aid_auto_shift) && (current_tic & 31) == 0 &&
        dJointGetHingeAngle(r->joints[joint_swingarm_pivot]) < -0.01 &&
        (!touches(r->rear_contact) || length_sq(r->rear_contact.slip) <= 4.0f)) {
        float wheel_rpm = rate * rider_overall_ratio(r) * rpm_per_rad_s;
        r->gear = auto_shift_gear(row->gear_ratios, r->gear, wheel_rpm, row->shift_down_rpm, row->shift_up_rpm);
    }

    clutch_inputs in;
    in.axle_angle = theta;
    in.axle_rate = rate;
    in.overall_ratio = rider_overall_ratio(r);
    in.engine_torque = rider_get_engine_torque(r);
    in.clutch_input = r->clutch;
    in.auto_clutch_rpms = r->auto_clutch_rpms;
    in.stiffness = row->clutch_stiffness;
    in.slip_damping = row->clutch_slip_damping;
    in.engine_inertia = row->engine_inertia;
    clutch_state s = {r->clutch_phase, r->crank_speed};
    float t = clutch_step(&s, in);
    r->clutch_phase = s.clutch_phase;
    r->crank_speed = s.crank_speed;
    dBodyAddRelTorque(r->bodies[body_rear_wheel], -t, 0, 0);
    dBodyAddRelTorque(r->bodies[body_frame], t, 0, 0);

    // The axle hinges are the brakes: motors holding the wheel still against
    // the body it turns in, with the brake torque as their limit.
    int front = touches(r->front_contact), rear = touches(r->rear_contact);
    float tf = front_brake_torque(r->front_brake, r->brake_torque, r->aids, front, length_sq(r->front_contact.slip),
                                  rear);
    float tr = rear_brake_torque(r->rear_brake, r->rear_brake_torque, r->aids, rear, length_sq(r->rear_contact.slip));
    dJointSetHingeParam(r->joints[joint_front_axle], dParamVel, 0);
    dJointSetHingeParam(r->joints[joint_front_axle], dParamFMax, tf);
    dJointSetHingeParam(axle, dParamVel, 0);
    dJointSetHingeParam(axle, dParamFMax, tr);
}
