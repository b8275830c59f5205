// Rider state frames: packing, posing from a frame of either form, and the
// frame between two stored frames.
//
// Precision: the 8- and 16-bit fields are formed in single precision. The
// 24-bit positions are formed in double: a float holds only 24 bits, so in
// the upper half of the field "+ 0.5" is a tie that rounds to even and a
// decoded position no longer packs to the value it came from. Every field is
// clamped to its largest value after rounding (the far edge would otherwise
// round to 2^24 and wrap to 0).
//
// Quaternions are packed to a lattice point that the physics engine's
// normalisation maps back to itself, so a rider posed from a frame packs
// into the same frame again.
#include "riders/rider_frames.h"

#include "riders/ground_contacts.h"
#include "riders/rider.h"
#include "riders/rider_feet.h"
#include "riders/rider_seat.h"

#include "core/byte_order.h"
#include "platform/log.h"
#include "terrain/terrain.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

constexpr float pi = 3.14159265358979f;
constexpr uint32_t max24 = 16777215u;

float clampf(float v, float lo, float hi)
{
    // NaN comes out as lo, so the packing steps that follow get a finite number.
    if (!(v >= lo)) // NaN too
        return lo;
    return v > hi ? hi : v;
}

// floor(scaled + 0.5) held to 0..max.
uint32_t round_field(float scaled, uint32_t max)
{
    float v = std::floor(scaled + 0.5f);
    // Both limits are tested before the cast, because converting a negative, NaN or too large
    // float to an unsigned integer is undefined.
    if (!(v >= 0.0f))
        return 0;
    if (v >= (float)max)
        return max;
    return (uint32_t)v;
}

uint32_t round_field_d(double scaled, uint32_t max)
{
    double v = std::floor(scaled + 0.5);
    if (!(v >= 0.0))
        return 0;
    if (v >= (double)max)
        return max;
    return (uint32_t)v;
}


// The extent and minimum height positions are measured against; 0 extent
// without a ground.
void field_of(float* extent, float* ymin)
{
    *extent = 0.0f;
    *ymin = 0.0f;
    // An extent that is zero, negative, infinite or NaN counts as no ground. Packing and decoding
    // both take their scale from here, so they agree as long as the ground is the same.
    if (rider_ground && rider_ground->extent > 0.0f && std::isfinite(rider_ground->extent)) {
        *extent = rider_ground->extent;
        *ymin = std::isfinite(rider_ground->min_height) ? rider_ground->min_height : 0.0f;
    }
}

uint32_t pack_position(double x, double lo, double extent)
{
    if (!(extent > 0.0))
        return 0;
    // Points outside the field go to its edge. With extent 1000 and lo 0, x = 250 gives 0.25 *
    // 16777215 = 4194303.75, stored as 4194304.
    double c = x - lo;
    if (!(c >= 0.0))
        c = 0.0;
    if (c > extent)
        c = extent;
    return round_field_d(c / extent * (double)max24, max24);
}

uint16_t quantise_q(float c)
{
    // -1 maps to 0 and 1 to 65535. A component of 0 lands on 32767.5 and rounds to 32768, which
    // decodes to about 0.000015, so zero has no exact code.
    return (uint16_t)round_field((clampf(c, -1.0f, 1.0f) + 1.0f) * 32767.5f, 65535u);
}

double decode_q(uint32_t v)
{
    return (double)((float)v / 65535.0f * 2.0f - 1.0f);
}

// Decoded lattice point as the physics engine will hold it: normalised in
// double, identity when it has (nearly) no length.
void lattice_to_unit(const uint16_t v[4], dQuaternion q)
{
    for (int i = 0; i < 4; ++i)
        q[i] = decode_q(v[i]);
    double l2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // The limit is on the squared length, so anything shorter than 0.001 becomes no turn instead
    // of a direction made of rounding noise.
    if (!(l2 >= 1e-6)) {
        q[0] = 1.0, q[1] = q[2] = q[3] = 0.0;
        return;
    }
    dNormalize4(q);
}

// The lattice point of a unit quaternion that normalisation leaves in its
// own cell: start from the nearest point and follow the normalised decode
// until it stands still (one or two steps in practice).
void pack_quaternion(const dReal* q, uint8_t* out)
{
    uint16_t v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = quantise_q((float)q[i]);
    // Each round decodes the point as the engine would hold it and quantises that again; equal
    // codes mean it is stable. The bound ends the loop in any case, keeping the last point.
    for (int step = 0; step < 4; ++step) {
        dQuaternion u;
        lattice_to_unit(v, u);
        uint16_t w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = quantise_q((float)u[i]);
        if (std::memcmp(v, w, sizeof v) == 0)
            break;
        std::memcpy(v, w, sizeof v);
    }
    for (int i = 0; i < 4; ++i)
        put_le16(out + 2 * i, v[i]);
}

void unpack_quaternion(const uint8_t* in, dQuaternion q)
{
    uint16_t v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = (uint16_t)get_le16(in + 2 * i);
    lattice_to_unit(v, q);
}

float hinge_angle(dJointID j)
{
    // A missing joint reads as angle 0, so a rider without it still packs.
    return j ? (float)dJointGetHingeAngle(j) : 0.0f;
}

dReal row_offset(const float* a, const float* b, int i)
{
    return (dReal)(a[i] - b[i]);
}

// The world point of a point given in the body's own frame.
void world_point(dBodyID body, dReal x, dReal y, dReal z, dVector3 out)
{
    // This uses the body's present position and turn, so a parent must be posed before a child's
    // point is taken from it.
    dBodyGetRelPointPos(body, x, y, z, out);
}

void set_body(dBodyID body, const dVector3 p, const dQuaternion q)
{
    dBodySetPosition(body, p[0], p[1], p[2]);
    dBodySetQuaternion(body, q);
}

// q = base x rotation about the axis by the angle.
void turned(const dReal* base, dReal ax, dReal ay, dReal az, dReal angle, dQuaternion out)
{
    dQuaternion t;
    // The axis need not be unit length; the engine normalises it. Multiplying on the right turns
    // about the axis in base's own frame.
    dQFromAxisAndAngle(t, ax, ay, az, angle);
    dQMultiply0(out, base, t);
}

const rider_frame_services default_services = {rider_reseat, rider_place_feet};
rider_frame_services services = default_services;

} // namespace

const rider_frame_services* rider_get_frame_services()
{
    return &services;
}

void rider_set_frame_services(const rider_frame_services* s)
{
    // Starting from the defaults means a null entry resets that service and does not keep the one
    // installed before. Pointers handed out earlier stay valid and see the change.
    services = default_services;
    if (!s)
        return;
    if (s->reseat)
        services.reseat = s->reseat;
    if (s->place_feet)
        services.place_feet = s->place_feet;
}

int state_frame_size(int format)
{
    if (format == 4)
        return state_frame_bytes_old;
    if (format == 5)
        return state_frame_bytes;
    return 0;
}

int state_frame_count(long bytes, int format)
{
    const int size = state_frame_size(format);
    if (size <= 0 || bytes <= 0)
        return 0;
    // A partial frame at the end is dropped: 100 bytes of format 5 hold 2 frames.
    return (int)(bytes / size);
}

int frame_status_crash_timer(uint8_t status)
{
    // Integer division spreads the 16 steps: 0 gives 1, 7 gives 889 / 15 + 1 = 60 and 15 gives
    // 128. The result is never 0, so a crashed status always leaves the timer running.
    return (status >> 4) * 127 / 15 + 1;
}

int frame_status_gear(const rider* r, uint8_t status)
{
    const bike_model* row = bike_model_at(r->bike_index);
    int g = status & 7;
    if (g > 5)
        g = 5;
    if (!row)
        return 0;
    // Steps down past gears without a positive ratio: if gear 5 has ratio 0 and gear 4 does not, a
    // stored 5 becomes 4. Gear 0 is accepted whatever its ratio.
    while (g > 0 && !(row->gear_ratios[g] > 0.0f))
        --g;
    return g;
}

void rider_pack_frame(const rider* r, uint8_t frame[state_frame_bytes])
{
    // Cleared before the checks, so a rider that can't be packed still yields a defined frame of
    // zeros.
    std::memset(frame, 0, state_frame_bytes);
    const bike_model* row = bike_model_at(r->bike_index);
    dBodyID fb = r->bodies[body_frame];
    dBodyID tb = r->bodies[body_torso];
    if (!row || !fb || !tb)
        return;
    float extent, ymin;
    field_of(&extent, &ymin);
    const dReal* p = dBodyGetPosition(fb);
    // Height is measured from ymin but scaled by the same extent as x and z, so one unit has the
    // same step on all three axes.
    put_le24(frame + 0, pack_position(p[0], 0.0, extent));
    put_le24(frame + 3, pack_position(p[1], ymin, extent));
    put_le24(frame + 6, pack_position(p[2], 0.0, extent));
    pack_quaternion(dBodyGetQuaternion(fb), frame + 9);

    float steer = hinge_angle(r->joints[joint_steering]);
    // The factor is 255 / (pi / 2), the whole range of the byte over the half pi between the
    // stops.
    frame[17] = (uint8_t)round_field((clampf(steer, -pi / 4, pi / 4) + pi / 4) * 162.33803f, 255);
    float S = row->linkage[2];
    float swing = hinge_angle(r->joints[joint_swingarm_pivot]);
    // The travel runs from -S to 0, and 255 stands for 0. With S = 0.4, a swing of -0.1 gives 0.3
    // / 0.4 * 255 = 191.25, stored as 191. A row without travel stores 255, which decodes to no
    // swing.
    frame[18] = S > 0.0f ? (uint8_t)round_field((clampf(swing, -S, 0.0f) + S) / S * 255.0f, 255) : 255;
    float T = row->fork_travel;
    float fork = r->joints[joint_fork_slider] ? (float)dJointGetSliderPosition(r->joints[joint_fork_slider]) : 0.0f;
    frame[19] = T > 0.0f ? (uint8_t)round_field((clampf(fork, -T, 0.0f) + T) / T * 255.0f, 255) : 255;

    const dReal* tp = dBodyGetPosition(tb);
    for (int i = 0; i < 3; ++i) {
        // The difference is taken before narrowing to float, so a rider far from the origin loses
        // no precision here. The factor below is 65535 / 32, a step of about 0.0005.
        float d = (float)(tp[i] - p[i]);
        put_le16(frame + 20 + 2 * i, round_field((clampf(d, -16.0f, 16.0f) + 16.0f) * 2047.96875f, 65535u));
    }
    pack_quaternion(dBodyGetQuaternion(tb), frame + 26);

    // The factor is 255 / (2 pi), so the byte covers one whole turn.
    frame[34] = (uint8_t)round_field((clampf(hinge_angle(r->joints[joint_front_axle]), -pi, pi) + pi) * 40.584507f, 255);
    frame[35] = (uint8_t)round_field((clampf(hinge_angle(r->joints[joint_rear_axle]), -pi, pi) + pi) * 40.584507f, 255);

    uint8_t status;
    if (r->crash_timer > 0) {
        // Timer 1 gives 0 and 128 gives 15; the fraction is cut, so 65 gives 7.56 and stores 7.
        // Later timers are held at 15 to fit the four bits.
        int n = (int)(15.0f * (float)(r->crash_timer - 1) / 127.0f);
        status = (uint8_t)(7 | (n > 15 ? 15 : n) << 4);
    } else {
        // Gear stops at 6 because 7 in these bits marks a crash.
        int gear = r->gear < 0 ? 0 : (r->gear > 6 ? 6 : r->gear);
        float t = 15.0f * r->throttle;
        // The throttle is cut to sixteenth steps of 0 to 15, so 0.5 gives 7. A negative or NaN
        // throttle stores 0 before any cast.
        int n = !(t >= 0.0f) ? 0 : (t >= 15.0f ? 15 : (int)t);
        status = (uint8_t)(gear | (r->dab_amount > 0.0f ? 8 : 0) | n << 4);
    }
    frame[36] = status;
    float rpm = r->crank_speed * 60.0f / (2.0f * pi);
    // The factor is 65535 / 32768, about half an rpm per step: 3000 rpm stores 6000.
    put_le16(frame + 37, round_field(clampf(rpm, 0.0f, 32768.0f) * 1.9999695f, 65535u));
}

vec3 frame_decode_position(const uint8_t* frame)
{
    float extent, ymin;
    field_of(&extent, &ymin);
    double e = extent;
    return {(float)(e * get_le24(frame) / max24), (float)(ymin + e * get_le24(frame + 3) / max24),
            (float)(e * get_le24(frame + 6) / max24)};
}

namespace {

// The same decode as frame_decode_position but kept in dReal. Posing uses this one, since a float
// result could pack to a neighbouring code.
void decode_position_d(const uint8_t* frame, dVector3 out)
{
    float extent, ymin;
    field_of(&extent, &ymin);
    double e = extent;
    out[0] = e * get_le24(frame) / max24;
    out[1] = ymin + e * get_le24(frame + 3) / max24;
    out[2] = e * get_le24(frame + 6) / max24;
}

float decode_offset(const uint8_t* p)
{
    return (float)get_le16(p) / 65535.0f * 32.0f - 16.0f;
}

} // namespace

void frame_decode_quaternion(const uint8_t* frame, int offset, float q[4])
{
    dQuaternion d;
    unpack_quaternion(frame + offset, d);
    for (int i = 0; i < 4; ++i)
        q[i] = (float)d[i];
}

vec3 frame_decode_torso_offset(const uint8_t* frame)
{
    return {decode_offset(frame + 20), decode_offset(frame + 22), decode_offset(frame + 24)};
}

float frame_decode_steering(const uint8_t* frame)
{
    // The centre lies between two codes: 127 and 128 decode to about -0.003 and 0.003 radians, so
    // no byte gives exactly straight.
    return (float)frame[17] / 255.0f * (pi / 2) - pi / 4;
}

// Bodies are placed along a chain, each from one already posed: frame, upper fork, lower fork,
// front wheel, and frame, swingarm, rear wheel. The sections must keep that order. All refusals
// come before the first change. Only the frame body is tested, so the other bodies must exist
// whenever it does.
int rider_apply_frame(rider* r, const uint8_t* frame, int format)
{
    if (!frame || (format != 4 && format != 5))
        return 0;
    const bike_model* row = bike_model_at(r->bike_index);
    dBodyID* b = r->bodies;
    if (!row || !b[body_frame])
        return 0;
    // The forms agree up to byte 19. Format 4 has one slide byte where format 5 has fourteen bytes
    // of torso offset and turn, so all later fields shift by 13.
    const int wheels_at = format == 5 ? 34 : 21;
    const int status_at = format == 5 ? 36 : 23;
    const int rpm_at = format == 5 ? 37 : 24;

    // 1. Frame.
    dVector3 p;
    dQuaternion q;
    decode_position_d(frame, p);
    unpack_quaternion(frame + 9, q);
    set_body(b[body_frame], p, q);
    // Read back from the body so that the parts attached to it use the normalised turn the engine
    // holds, not the decoded copy.
    const dReal* qf = dBodyGetQuaternion(b[body_frame]);
    const float* fc = row->frame_pos;

    // 2. Upper fork, turned about the steering axis.
    float steer = frame_decode_steering(frame);
    dQuaternion qu;
    // The axis runs from the lower fork's centre to the upper fork's. It passes through the upper
    // fork's centre, so steering turns that body without moving it.
    turned(qf, row_offset(row->upper_fork_pos, row->lower_fork_pos, 0),
           row_offset(row->upper_fork_pos, row->lower_fork_pos, 1),
           row_offset(row->upper_fork_pos, row->lower_fork_pos, 2), steer, qu);
    // Row positions share one model space; subtracting the frame's centre turns them into offsets
    // in the frame body.
    world_point(b[body_frame], row_offset(row->upper_fork_pos, fc, 0), row_offset(row->upper_fork_pos, fc, 1),
                row_offset(row->upper_fork_pos, fc, 2), p);
    set_body(b[body_upper_fork], p, qu);

    // 3. Swingarm about its pivot.
    const float S = row->linkage[2];
    // Byte 255 is no swing and byte 0 is -S, the inverse of the packing.
    float swing = ((float)frame[18] / 255.0f - 1.0f) * S;
    dQuaternion qs;
    turned(qf, 1.0, 0.0, 0.0, swing, qs);
    {
        dMatrix3 R;
        dRFromAxisAndAngle(R, 1.0, 0.0, 0.0, swing);
        dReal a[3] = {row_offset(row->swingarm_pos, row->pivot_pos, 0), row_offset(row->swingarm_pos, row->pivot_pos, 1),
                      row_offset(row->swingarm_pos, row->pivot_pos, 2)};
        dReal t[3];
        // Turns the arm from pivot to swingarm centre by the swing, so the body moves on an arc
        // about the pivot. The engine's matrix rows are four values wide, hence 4 * i.
        for (int i = 0; i < 3; ++i)
            t[i] = R[4 * i] * a[0] + R[4 * i + 1] * a[1] + R[4 * i + 2] * a[2];
        world_point(b[body_frame], row->pivot_pos[0] + t[0] - fc[0], row->pivot_pos[1] + t[1] - fc[1],
                    row->pivot_pos[2] + t[2] - fc[2], p);
        set_body(b[body_swingarm], p, qs);
    }

    // 4. Lower fork along the fork axis.
    const float T = row->fork_travel;
    float s = ((float)frame[19] / 255.0f - 1.0f) * T;
    {
        dReal d[3] = {row_offset(row->lower_fork_pos, row->upper_fork_pos, 0),
                      row_offset(row->lower_fork_pos, row->upper_fork_pos, 1),
                      row_offset(row->lower_fork_pos, row->upper_fork_pos, 2)};
        dReal l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // k is the slide as a share of the distance between the fork bodies. With l = 2 and s =
        // -0.5 it is -0.25, and the lower fork sits at 0.75 of its full offset, 1.5 away.
        // Coinciding centres give no slide.
        dReal k = l > 0.0 ? s / l : 0.0;
        world_point(b[body_upper_fork], d[0] + k * d[0], d[1] + k * d[1], d[2] + k * d[2], p);
        set_body(b[body_lower_fork], p, dBodyGetQuaternion(b[body_upper_fork]));
    }

    // 5. Torso.
    if (format == 5) {
        const dReal* fp = dBodyGetPosition(b[body_frame]);
        vec3 o = frame_decode_torso_offset(frame);
        // The offset is along world axes, as it was packed, so it is added directly and not turned
        // with the frame.
        p[0] = fp[0] + o.x, p[1] = fp[1] + o.y, p[2] = fp[2] + o.z;
        unpack_quaternion(frame + 26, q);
        set_body(b[body_torso], p, q);
    } else {
        const float* ax = row->torso_axis;
        float l = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
        // The old form stores only a place along the seat: byte 0 is torso_range[0], 255 is
        // torso_range[1]. The axis is brought to unit length here, and the torso takes the frame's
        // turn because the form holds none of its own.
        float along = row->torso_range[0] + (row->torso_range[1] - row->torso_range[0]) * ((float)frame[20] / 255.0f);
        float k = l > 0.0f ? along / l : 0.0f;
        world_point(b[body_frame], row->torso_pos[0] + k * ax[0] - fc[0], row->torso_pos[1] + k * ax[1] - fc[1],
                    row->torso_pos[2] + k * ax[2] - fc[2], p);
        set_body(b[body_torso], p, qf);
    }

    // 6. Wheels, turned backwards about their axles as they roll forwards.
    // Bytes 0 and 255 are both half a turn; held a hair inside it, the
    // axle's measured angle keeps its sign and packs to the same byte.
    float front = clampf((float)frame[wheels_at] / 255.0f * (2 * pi) - pi, -pi + 1e-5f, pi - 1e-5f);
    float rear = clampf((float)frame[wheels_at + 1] / 255.0f * (2 * pi) - pi, -pi + 1e-5f, pi - 1e-5f);
    dQuaternion qw;
    // The wheel's centre is taken from the lower fork, so steering and fork travel are already in
    // it.
    world_point(b[body_lower_fork], row->front_wheel.centre[0] - row->lower_fork_pos[0],
                row->front_wheel.centre[1] - row->lower_fork_pos[1], row->front_wheel.centre[2] - row->lower_fork_pos[2],
                p);
    turned(dBodyGetQuaternion(b[body_lower_fork]), -1.0, 0.0, 0.0, front, qw);
    set_body(b[body_front_wheel], p, qw);
    world_point(b[body_swingarm], row->rear_wheel.centre[0] - row->swingarm_pos[0],
                row->rear_wheel.centre[1] - row->swingarm_pos[1], row->rear_wheel.centre[2] - row->swingarm_pos[2], p);
    turned(dBodyGetQuaternion(b[body_swingarm]), -1.0, 0.0, 0.0, rear, qw);
    set_body(b[body_rear_wheel], p, qw);

    // 7, 8. Status.
    uint8_t status = frame[status_at];
    int n = status >> 4;
    if (frame_status_crashed(status)) {
        // Attaching to no bodies takes the joint out of action, so it no longer holds the torso on
        // the bike.
        if (r->joints[joint_torso])
            dJointAttach(r->joints[joint_torso], nullptr, nullptr);
        r->crash_timer = frame_status_crash_timer(status);
        r->throttle = 0.0f;
    } else {
        // Reseating may move the torso, so its decoded pose is copied out first and put back
        // after. The copy is needed because the engine's getters return pointers into the body
        // itself. A rider who was not crashed skips this.
        if (r->crash_timer != 0) {
            dVector3 kp;
            dQuaternion kq;
            std::memcpy(kp, dBodyGetPosition(b[body_torso]), sizeof(dReal) * 3);
            std::memcpy(kq, dBodyGetQuaternion(b[body_torso]), sizeof kq);
            services.reseat(r);
            set_body(b[body_torso], kp, kq);
        }
        r->crash_timer = 0;
        r->gear = frame_status_gear(r, status);
        r->throttle = (float)n / 15.0f;
    }
    // 9. Engine.
    float rpm = (float)get_le16(frame + rpm_at) / 65535.0f * 32768.0f;
    r->crank_speed = rpm * pi / 30.0f;
    return 1;
}

void interpolate_state_frame(uint8_t out[state_frame_bytes], const uint8_t P[state_frame_bytes],
                             const uint8_t Q[state_frame_bytes], float f)
{
    if (!(f >= 0.0f)) // NaN: stay at P
        f = 0.0f;
    // f is held only from below and drives the positions, which may run past Q. g is also held at
    // 1 and drives all the other blended fields.
    const float g = f < 1.0f ? f : 1.0f;
    for (int at = 0; at < 9; at += 3) {
        double a = get_le24(P + at) / (double)max24, c = get_le24(Q + at) / (double)max24;
        // With a = 0.4, c = 0.5 and f = 1.5 this gives 0.55. The clamp below keeps a long run
        // inside the field.
        double v = a + f * (c - a);
        v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
        put_le24(out + at, round_field_d(v * max24, max24));
    }
    for (int at : {9, 26}) {
        float a[4], c[4], m[4], dotp = 0.0f;
        for (int i = 0; i < 4; ++i) {
            a[i] = (float)decode_q(get_le16(P + at + 2 * i));
            c[i] = (float)decode_q(get_le16(Q + at + 2 * i));
            dotp += a[i] * c[i];
        }
        float l2 = 0.0f;
        for (int i = 0; i < 4; ++i) {
            // q and -q are the same turn. A negative dot product means the stored pair lie on
            // opposite sides, so one is negated to blend the short way round. The sum must be
            // complete before this loop starts.
            if (dotp < 0.0f)
                a[i] = -a[i];
            m[i] = a[i] + g * (c[i] - a[i]);
            l2 += m[i] * m[i];
        }
        dQuaternion u = {1.0, 0.0, 0.0, 0.0};
        // A blend with almost no length has no direction, so it stays the identity set above.
        if (l2 >= 1e-6f) {
            float s = 1.0f / std::sqrt(l2);
            for (int i = 0; i < 4; ++i)
                u[i] = m[i] * s;
        }
        // Packing through the same routine gives a stable lattice point, as for a rider's own
        // frame.
        pack_quaternion(u, out + at);
    }
    auto lerp_byte = [&](int at) {
        float v = (float)P[at] / 255.0f + g * ((float)Q[at] / 255.0f - (float)P[at] / 255.0f);
        out[at] = (uint8_t)round_field(clampf(v, 0.0f, 1.0f) * 255.0f, 255);
    };
    auto lerp16 = [&](int at) {
        float a = (float)get_le16(P + at) / 65535.0f, c = (float)get_le16(Q + at) / 65535.0f;
        put_le16(out + at, round_field(clampf(a + g * (c - a), 0.0f, 1.0f) * 65535.0f, 65535u));
    };
    lerp_byte(17), lerp_byte(18), lerp_byte(19);
    lerp16(20), lerp16(22), lerp16(24), lerp16(37);
    for (int at : {34, 35}) {
        float a = (float)P[at] / 255.0f, c = (float)Q[at] / 255.0f;
        // Wheel bytes are fractions of a turn and wrap. A drop of more than 0.125 counts as
        // rolling on past the end: 0.9 to 0.1 becomes -0.1 to 0.1. A rise of more than 0.875
        // counts as a small step back: 0.05 to 0.95 ends at -0.05. Smaller drops are real backward
        // turns.
        if (a - 0.125f > c)
            a -= 1.0f;
        else if (c > a + 0.875f)
            c -= 1.0f;
        float v = a + g * (c - a);
        // Brings a value below zero back into the turn: a quarter of the way from -0.1 to 0.1 is
        // -0.05, stored as 0.95.
        if (v < 0.0f)
            v += 1.0f;
        out[at] = (uint8_t)round_field(clampf(v, 0.0f, 1.0f) * 255.0f, 255);
    }
    // Gear, flags and crash progress share this byte, so a mix of two would mean something else.
    out[36] = P[36];
}
