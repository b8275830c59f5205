// Riders driven by state frames: the kinematic pose with derived
// velocities, the lift out of the ground, the crash and dab bookkeeping, the
// spring pull of a woken remote rider, the orientation-change operations and
// the pose record.
#include "riders/rider_kinematic.h"

#include "riders/ground_contacts.h"
#include "riders/physics.h"
#include "riders/rider_frames.h"

#include "terrain/terrain.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>

namespace {

// Turns stored state frames into the motion of a rider's physics bodies. The kinematic path in
// rider_apply_frames poses the bodies at A, then at B, takes velocities from the difference and
// ends on T; a woken rider goes to rider_pull_to_frame instead, which leaves the bodies where they
// are, pushes the frame body with springs and sets the rider's inputs. Both paths, and
// rider_set_pose, get their rotations from orientation_angular_velocity. They share the bodies and
// the crash timer, so state has to be read before a pose or a new timer overwrites it.
constexpr float pi = 3.14159265358979f;
constexpr float h = (float)seconds_per_tic;
constexpr float pull_limit = 2500.0f; // lb, and lb ft for the torque

float clampf(float v, float lo, float hi)
{
    // Written as a negated test so that a NaN also comes out as lo.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

float clamp01(float v)
{
    return clampf(v, 0.0f, 1.0f);
}

vec3 v3(const dReal* p)
{
    return {(float)p[0], (float)p[1], (float)p[2]};
}

float length(vec3 a)
{
    return std::sqrt(length_sq(a));
}

vec3 limited(vec3 a, float limit)
{
    float l = length(a);
    // Scales the whole vector, so the direction survives the limit; a zero vector fails the test
    // and is never divided by its length.
    if (l > limit)
        return a * (limit / l);
    return a;
}

// The rotation matrix of a quaternion, normalised first; a (nearly) zero
// quaternion gives the identity.
void rotation_of(const float q[4], dMatrix3 R)
{
    dQuaternion d = {q[0], q[1], q[2], q[3]};
    double l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3];
    if (!(l2 >= 1e-12)) {
        d[0] = 1.0, d[1] = d[2] = d[3] = 0.0;
    } else {
        double s = 1.0 / std::sqrt(l2);
        for (double& c : d)
            c *= s;
    }
    dRfromQ(R, d);
}

// Rotation matrix columns (the body axes in world) of a quaternion.
void axes_of(const float q[4], vec3 axes[3])
{
    dMatrix3 R;
    rotation_of(q, R);
    // The matrix is stored in rows of four, so column c sits at c, 4 + c and 8 + c.
    for (int c = 0; c < 3; ++c)
        axes[c] = {(float)R[c], (float)R[4 + c], (float)R[8 + c]};
}

void quaternion_of(dBodyID b, float q[4])
{
    const dReal* d = dBodyGetQuaternion(b);
    for (int i = 0; i < 4; ++i)
        q[i] = (float)d[i];
}

// The rider as it was before a crash shown by a frame: feet placed with the
// crash timer held at 0, moving with the torso.
void place_crash_feet(rider* r)
{
    int kept = r->crash_timer;
    r->crash_timer = 0;
    vec3 left, right;
    rider_get_frame_services()->place_feet(r, &left, nullptr, &right, nullptr);
    r->crash_timer = kept;
    dBodyID torso = r->bodies[body_torso];
    dVector3 v;
    std::memcpy(r->left_foot_pos, &left, sizeof left);
    std::memcpy(r->right_foot_pos, &right, sizeof right);
    // Reads the torso's linear and angular velocity as they stand now, so the caller must have
    // brought those up to date first.
    dBodyGetPointVel(torso, left.x, left.y, left.z, v);
    for (int i = 0; i < 3; ++i)
        r->left_foot_vel[i] = (float)v[i];
    dBodyGetPointVel(torso, right.x, right.y, right.z, v);
    for (int i = 0; i < 3; ++i)
        r->right_foot_vel[i] = (float)v[i];
}

} // namespace

namespace {

// The orientation operations work in double: the changes of the body axes
// over one tic are small, and a single-precision cosine near 1 would round
// small turns to steps of about 3e-4 rad.
struct dv3 {
    double x, y, z;
};
dv3 operator+(dv3 a, dv3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
dv3 operator-(dv3 a, dv3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
dv3 operator*(dv3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double ddot(dv3 a, dv3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
dv3 dcross(dv3 a, dv3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Measures the angle in the plane normal to the axis. For axis (0, 0, 2), body axis (1, 0, 0) and
// change (-1, 1, 0), u is (0, 0, 1), p is (1, 0, 0) and moved is (0, 1, 0), which gives (0, 0,
// 1.5708).
dv3 axis_angle(dv3 axis, dv3 body_axis, dv3 change)
{
    double al = std::sqrt(ddot(axis, axis));
    if (!(al > 0.0))
        return {0, 0, 0};
    dv3 u = axis * (1.0 / al);
    dv3 p = body_axis - u * ddot(body_axis, u);
    // An axis fits a turn either way round; u x p is the way p starts to move under a positive
    // turn, so u is flipped when the change runs against it.
    if (ddot(dcross(u, p), change) < 0.0)
        u = u * -1.0;
    dv3 moved = p + change;
    double lp = std::sqrt(ddot(p, p)), lm = std::sqrt(ddot(moved, moved));
    // A body axis lying along the rotation axis has no part normal to it and shows no angle.
    if (!(lp > 0.0) || !(lm > 0.0))
        return {0, 0, 0};
    double c = ddot(p, moved) / (lp * lm);
    // Rounding can carry the cosine just past 1, where acos would return NaN.
    c = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
    return u * std::acos(c);
}

void daxes_of(const float q[4], dv3 axes[3])
{
    dMatrix3 R;
    rotation_of(q, R);
    for (int c = 0; c < 3; ++c)
        axes[c] = {R[c], R[4 + c], R[8 + c]};
}

vec3 to_float(dv3 a)
{
    return {(float)a.x, (float)a.y, (float)a.z};
}

} // namespace

vec3 orientation_axis_angle(vec3 axis, vec3 body_axis, vec3 change)
{
    return to_float(axis_angle({axis.x, axis.y, axis.z}, {body_axis.x, body_axis.y, body_axis.z},
                               {change.x, change.y, change.z}));
}

vec3 orientation_angular_velocity(const float q1[4], const float q2[4])
{
    // Compares axes rather than quaternions, so q and -q, which are the same orientation, give no
    // turn.
    dv3 a[3], b[3], d[3];
    daxes_of(q1, a);
    daxes_of(q2, b);
    for (int i = 0; i < 3; ++i)
        d[i] = b[i] - a[i];
    // In a turn each body axis changes at right angles to the rotation axis, so the cross product
    // of two changes lies along it.
    dv3 c01 = dcross(d[0], d[1]), c12 = dcross(d[1], d[2]), c20 = dcross(d[2], d[0]);
    double l01 = ddot(c01, c01), l12 = ddot(c12, c12), l20 = ddot(c20, c20);
    if (l01 == 0.0 && l12 == 0.0 && l20 == 0.0)
        return {0, 0, 0};
    dv3 w;
    // The longest product is the best conditioned. A body axis close to the rotation axis hardly
    // moves, and the products using its change are short and mostly rounding.
    if (l01 >= l12 && l01 >= l20)
        w = axis_angle(c01, a[0], d[0]);
    else if (l12 >= l01 && l12 >= l20)
        w = axis_angle(c12, a[1], d[1]);
    else
        w = axis_angle(c20, a[2], d[2]);
    return to_float(w * (1.0 / seconds_per_tic));
}

void rider_get_pose(const rider* r, rider_pose* out)
{
    for (int i = 0; i < rider_body_count; ++i) {
        const dReal* p = dBodyGetPosition(r->bodies[i]);
        for (int k = 0; k < 3; ++k)
            out->position[i][k] = (float)p[k];
        quaternion_of(r->bodies[i], out->quaternion[i]);
    }
    out->throttle = r->throttle;
    // Radians per second to revolutions per minute: 314.16 rad/s gives 3000 rpm.
    out->rpm = r->crank_speed * 30.0f / pi;
}

void rider_set_pose(rider* r, const rider_pose* pose)
{
    for (int i = 0; i < rider_body_count; ++i) {
        dBodyID b = r->bodies[i];
        const float* np = pose->position[i];
        const float* nq = pose->quaternion[i];
        // Has to come before the new position and quaternion are set, since both velocities are
        // measured from the pose the body still holds.
        if (current_tic > 0) {
            const dReal* op = dBodyGetPosition(b);
            dBodySetLinearVel(b, (np[0] - (float)op[0]) / h, (np[1] - (float)op[1]) / h, (np[2] - (float)op[2]) / h);
            float oq[4];
            quaternion_of(b, oq);
            vec3 w = orientation_angular_velocity(oq, nq);
            dBodySetAngularVel(b, w.x, w.y, w.z);
        }
        dBodySetPosition(b, np[0], np[1], np[2]);
        float l2 = nq[0] * nq[0] + nq[1] * nq[1] + nq[2] * nq[2] + nq[3] * nq[3];
        // The identity stays when the given quaternion is shorter than 0.001 or holds a NaN.
        dQuaternion q = {1.0, 0.0, 0.0, 0.0};
        if (l2 >= 1e-6f)
            q[0] = nq[0], q[1] = nq[1], q[2] = nq[2], q[3] = nq[3];
        dBodySetQuaternion(b, q);
    }
    float t = pose->throttle;
    r->throttle = (r->crash_timer > 0 || !(t >= 0.0f)) ? 0.0f : (t < 1.0f ? t : 1.0f);
    r->crank_speed = pose->rpm * pi / 30.0f;
}

void pull_gains(float b, float* k, float* c)
{
    if (b > 0.75f) {
        *k = 0.0f, *c = 0.0f;
    } else if (b > 0.5f) {
        float s = clamp01(4.0f * (0.75f - b));
        *k = 5000.0f * s, *c = -500.0f * s;
    } else {
        float s = clamp01(2.0f * (0.5f - b));
        *k = 5000.0f + 45000.0f * s, *c = -500.0f;
    }
}

void rider_apply_frames(rider* r, const uint8_t* T, const uint8_t* A, const uint8_t* B, int n, int format)
{
    if (!T || !A || !B || (format != 4 && format != 5))
        return;
    if (r->physics_blend > 0.25f && format == 5) {
        rider_pull_to_frame(r, T, A, B, n);
        return;
    }
    const bike_model* row = bike_model_at(r->bike_index);
    if (!row)
        return;
    // Taken before the frames are applied, so that the test after them can tell a crash that
    // starts now from one already running.
    const int was_crashed = r->crash_timer != 0;
    const float m = n > 0 ? (float)n : 1.0f;

    // This pose only serves for measuring: it is copied out, then overwritten by B's.
    rider_apply_frame(r, A, format);
    vec3 pa[rider_body_count];
    float qa[rider_body_count][4];
    for (int i = 0; i < rider_body_count; ++i) {
        pa[i] = v3(dBodyGetPosition(r->bodies[i]));
        quaternion_of(r->bodies[i], qa[i]);
    }
    rider_apply_frame(r, B, format);
    for (int i = 0; i < rider_body_count; ++i) {
        dBodyID b = r->bodies[i];
        vec3 v = (v3(dBodyGetPosition(b)) - pa[i]) * (1.0f / (m * h));
        float qb[4];
        quaternion_of(b, qb);
        // The function treats the whole turn from A to B as done in one tic, so it is shared over
        // m tics: 0.2 rad with n = 4 becomes 0.05 rad a tic. A turn of more than half a circle
        // between A and B would read as the shorter way round.
        vec3 w = orientation_angular_velocity(qa[i], qb) * (1.0f / m);
        dBodySetLinearVel(b, v.x, v.y, v.z);
        dBodySetAngularVel(b, w.x, w.y, w.z);
    }
    // Applied last so that T's pose is the one left standing.
    rider_apply_frame(r, T, format);

    // Lift out of the ground: the rear tyre's lowest point along the
    // frame's down axis stays on the surface.
    if (rider_ground) {
        dVector3 down;
        dBodyVectorToWorld(r->bodies[body_frame], 0.0, -r->rear_contact.ring_radius, 0.0, down);
        const dReal* c = dBodyGetPosition(r->bodies[body_rear_wheel]);
        float x = (float)(c[0] + down[0]), y = (float)(c[1] + down[1]), z = (float)(c[2] + down[2]);
        float ground = terrain_height_at(rider_ground, x, z);
        // Only ever raises the bike, and a height that is not finite moves nothing.
        if (std::isfinite(ground) && ground > y) {
            float lift = ground - y;
            // Every body rises by the same amount, which keeps their relative places and so the
            // joints between them undisturbed.
            for (dBodyID b : r->bodies) {
                const dReal* p = dBodyGetPosition(b);
                dBodySetPosition(b, p[0], p[1] + lift, p[2]);
            }
        }
    }

    if (!was_crashed && r->crash_timer != 0)
        place_crash_feet(r);
    const int status_at = format == 5 ? 36 : 23;
    if (frame_status_crashed(T[status_at]) || frame_status_dab(T[status_at])) {
        // Grows by 8 a second, so a full dab takes an eighth of a second from 0.
        float d = r->dab_amount + 8.0f * h;
        r->dab_amount = d < 1.0f ? d : 1.0f;
    }
}

void rider_pull_to_frame(rider* r, const uint8_t* T, const uint8_t* A, const uint8_t* B, int n)
{
    const bike_model* row = bike_model_at(r->bike_index);
    if (!row || !T || !A || !B)
        return;
    const float m = n > 0 ? (float)n : 1.0f;
    float k, c;
    pull_gains(r->physics_blend, &k, &c);
    dBodyID frame = r->bodies[body_frame];

    vec3 target = frame_decode_position(T);
    vec3 travel = (frame_decode_position(B) - frame_decode_position(A)) * (1.0f / (m * h));
    vec3 at = v3(dBodyGetPosition(frame));
    vec3 vel = v3(dBodyGetLinearVel(frame));
    // As c is negative, the second term opposes only the speed that differs from the frames' own
    // travel. At a blend of 0.5 and matched speed, 0.1 ft off gives 500 lb, and the limit is
    // reached at 0.5 ft.
    vec3 force = limited(k * (target - at) + c * (vel - travel), pull_limit);
    dBodyAddForce(frame, force.x, force.y, force.z);

    float qt[4], qnow[4];
    frame_decode_quaternion(T, 9, qt);
    quaternion_of(frame, qnow);
    vec3 spin = v3(dBodyGetAngularVel(frame));
    // The angular velocity would close the gap in one tic, so multiplying by h turns it back into
    // the angle, which the spring k then acts on.
    vec3 torque = limited(c * spin + (k * h) * orientation_angular_velocity(qnow, qt), pull_limit);
    dBodyAddTorque(frame, torque.x, torque.y, torque.z);

    dJointID steering = r->joints[joint_steering];
    if (steering) {
        // Adding the rate gives the angle one second ahead at the present speed, which eases the
        // steering off before it overshoots.
        float a = (float)dJointGetHingeAngle(steering) + (float)dJointGetHingeAngleRate(steering);
        r->steer = clampf((frame_decode_steering(T) - a) * 0.25f, -1.0f, 1.0f);
    }

    const uint8_t status = T[36];
    const int nibble = status >> 4;
    float throttle, dab;
    if (frame_status_crashed(status)) {
        // Done only on the tic the crash begins, and before the timer is set, since the timer is
        // what tells the two apart.
        if (r->crash_timer == 0)
            place_crash_feet(r);
        // Attaching to no bodies leaves the joint without effect, so the torso comes free of the
        // bike.
        if (r->joints[joint_torso])
            dJointAttach(r->joints[joint_torso], nullptr, nullptr);
        r->crash_timer = frame_status_crash_timer(status);
        dab = 1.0f;
        throttle = 0.0f;
    } else {
        if (r->crash_timer != 0) {
            dBodyID torso = r->bodies[body_torso];
            dVector3 kp;
            dQuaternion kq;
            // Copied because the engine returns pointers to the body's live values, which a reseat
            // can move. Putting the pose back keeps the torso from jumping on recovery.
            std::memcpy(kp, dBodyGetPosition(torso), sizeof(dReal) * 3);
            std::memcpy(kq, dBodyGetQuaternion(torso), sizeof kq);
            rider_get_frame_services()->reseat(r);
            dBodySetPosition(torso, kp[0], kp[1], kp[2]);
            dBodySetQuaternion(torso, kq);
        }
        r->crash_timer = 0;
        r->gear = frame_status_gear(r, status);
        // The upper four bits are the throttle in fifteenths: 9 gives 0.6.
        throttle = (float)nibble / 15.0f;
        dab = frame_status_dab(status) ? 1.0f : 0.0f;
    }

    r->throttle = throttle;
    r->sit_dab = r->crash_timer < 1 ? dab : 0.0f;
    if (r->crash_timer > 0) {
        r->lean = 0.0f;
    } else {
        // The torso's rest offset against T's, both in the frame's axes.
        vec3 rest = {row->torso_pos[0] - row->frame_pos[0], row->torso_pos[1] - row->frame_pos[1],
                     row->torso_pos[2] - row->frame_pos[2]};
        vec3 axes[3];
        axes_of(qt, axes);
        vec3 o = frame_decode_torso_offset(T);
        // Dotting with the frame's axes turns the world offset into the frame's own coordinates,
        // to match rest.
        vec3 l = {dot(axes[0], o), dot(axes[1], o), dot(axes[2], o)};
        // Solves seat_fore_aft_spring's target for lean, so that the spring is at rest with the
        // torso where T has it. With sit_dab 0, 0.2 ft in y and -0.1 ft in z give a lean of 0.2,
        // and the spring's target 0.1 - 0.2 is again -0.1. The two formulas must change together.
        r->lean = clampf((rest.y - l.y) * (1.0f + r->sit_dab) / 2.0f - (rest.z - l.z), -1.0f, 1.0f);
    }
    // Low byte first, with the full 16-bit range spread over 0 to 32768 rpm: bytes 0x00, 0x20 give
    // about 4096.
    float rpm = (float)(T[37] | T[38] << 8) / 65535.0f * 32768.0f;
    r->crank_speed = rpm * pi / 30.0f;
}
