// Camera records, the pan/tilt/zoom controller and the first-person and
// trackside views.
#include "view/cameras.h"

#include "game/key_camera.h"

#include "game/game.h"
#include "game/setting_widgets.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "terrain/track.h"
#include "view/frame.h"

#include <cmath>
#include <cstdio>

// Turns camera records, a rider's torso or a quaternion into an eye position and a view rotation,
// and passes them to render_frame. For the trackside and free cameras, selected_camera copies out
// the record that track_camera_index picks, follow_camera steps the copy by one tic, and
// store_selected_camera must write it back or the step is lost. The first-person path reads the
// torso body instead and keeps a smoothed axis and its time between calls. The trackside and
// first-person draws set view_velocity before rendering; draw_view_from_quaternion leaves it
// alone.
camera free_camera = {0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 110.0f, 0.0f};
int track_camera_index = -1;
float view_velocity[3] = {0.0f, 0.0f, 0.0f};
int camera_tracking = 0;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Adds or takes off one turn at most, so the input must lie within -3 pi..3 pi; the difference of
// two wrapped angles does. 3.5 becomes about -2.78.
float wrap_pi(float a)
{
    if (a > kPi)
        a -= 2.0f * kPi;
    else if (a < -kPi)
        a += 2.0f * kPi;
    return a;
}

float clampf(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Moves an error towards 0 by at most step, never past it.
float settle(float error, float step)
{
    if (error > step)
        return error - step;
    if (error < -step)
        return error + step;
    return 0.0f;
}

bool same_sign(float a, float b)
{
    // Zero counts as not negative: 0 matches 2 but not -2.
    return (a < 0.0f) == (b < 0.0f);
}

// The first-person gimbal: the smoothed forward axis and the race time it
// was last moved at.
float gimbal_axis[3] = {0.0f, 0.0f, 0.0f};
double gimbal_time = 0.0;

} // namespace

void vec3_normalize(float v[3])
{
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector has no direction; dividing would give NaN and poison the
    // camera (and everything drawn from it) for the rest of the frame.
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

void quat_nlerp(float q[4], const float p[4], float t)
{
    float dot = q[0] * p[0] + q[1] * p[1] + q[2] * p[2] + q[3] * p[3];
    // q and -q are the same rotation; a negative dot means the blend would go the long way round,
    // so q is flipped first.
    if (dot < 0.0f)
        for (int i = 0; i < 4; ++i)
            q[i] = -q[i];
    for (int i = 0; i < 4; ++i)
        q[i] += t * (p[i] - q[i]);
    // A straight blend cuts the corner and comes out shorter than 1, and quaternion_rotation needs
    // unit length.
    float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length > 0.0f && std::isfinite(length))
        for (int i = 0; i < 4; ++i)
            q[i] /= length;
}

void yaw_pitch_rotation(float yaw, float pitch, float out[9])
{
    float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    // With yaw and pitch 0 this gives right (-1, 0, 0), up (0, 1, 0) and backward (0, 0, -1), a
    // view along +z.
    out[0] = -cy, out[1] = -sy * sp, out[2] = -sy * cp;
    out[3] = 0.0f, out[4] = cp, out[5] = -sp;
    out[6] = sy, out[7] = -cy * sp, out[8] = -cy * cp;
}

void quaternion_rotation(const float q[4], float out[9])
{
    float x = q[0], y = q[1], z = q[2], w = q[3];
    // The usual quaternion matrix with its first and third rows negated, a half turn about world
    // y, so that the identity (0, 0, 0, 1) looks along +z like yaw 0.
    out[0] = 2.0f * (y * y + z * z) - 1.0f, out[1] = -2.0f * (x * y - z * w), out[2] = -2.0f * (x * z + y * w);
    out[3] = 2.0f * (x * y + z * w), out[4] = 1.0f - 2.0f * (x * x + z * z), out[5] = 2.0f * (y * z - x * w);
    out[6] = -2.0f * (x * z - y * w), out[7] = -2.0f * (y * z + x * w), out[8] = 2.0f * (x * x + y * y) - 1.0f;
}

void yaw_pitch_quaternion(float yaw, float pitch, float out[4])
{
    float cy = std::cos(yaw * 0.5f), sy = std::sin(yaw * 0.5f), cp = std::cos(pitch * 0.5f),
          sp = std::sin(pitch * 0.5f);
    // The product of a yaw about y and a pitch about x, pitch applied first; the other order would
    // flip the sign of the z term.
    out[0] = cy * sp;
    out[1] = sy * cp;
    out[2] = -sy * sp;
    out[3] = cy * cp;
}

// Changes the angles, their rates and the fov, never the position. Both modes only choose a wanted
// rate; the shared end of the function limits how fast the real rate gets there.
void follow_camera(camera* c, const float* controls, const float target[3], const float target_velocity[3],
                   int reset)
{
    const float dt = float(seconds_per_tic);
    const float step = kPi * dt; // at most pi rad/s^2 of change in a rate
    float yaw_error, pitch_error, wanted_yaw_rate, wanted_pitch_rate;
    float pitch = c->pitch;
    if (!camera_tracking) {
        wanted_yaw_rate = controls[0] * (3.0f * kPi / 8.0f);
        wanted_pitch_rate = controls[4] * (kPi / 4.0f);
        yaw_error = c->yaw_rate - wanted_yaw_rate;
        pitch_error = c->pitch_rate - wanted_pitch_rate;
    } else {
        // d points to the target now and f to where it will be one tic later; the angle between
        // them gives the rate that keeps pace with it.
        float d[3] = {target[0] - c->x, target[1] - c->y, target[2] - c->z};
        float f[3] = {d[0] + target_velocity[0] * dt, d[1] + target_velocity[1] * dt, d[2] + target_velocity[2] * dt};
        float yaw_now = std::atan2(d[0], d[2]);
        float yaw_next = std::atan2(f[0], f[2]);
        // Wrapped before dividing, or a target crossing the ±pi seam, say from 3.1 to -3.1, would
        // read as almost a full turn instead of 0.08 rad.
        float target_yaw_rate = clampf(wrap_pi(yaw_next - yaw_now) / dt, -2.0f * kPi, 2.0f * kPi);
        float e;
        if (reset) {
            c->yaw = yaw_now;
            e = 0.0f;
        } else {
            e = clampf(wrap_pi(yaw_now - c->yaw), -kPi / 2.0f, kPi / 2.0f);
        }
        wanted_yaw_rate = e;
        // The target's own rate is added only when it widens the error. When it moves the other
        // way, it is already coming towards the view's centre.
        if (same_sign(e, target_yaw_rate))
            wanted_yaw_rate += target_yaw_rate;
        float pitch_now = std::atan2(d[1], std::sqrt(d[0] * d[0] + d[2] * d[2]));
        float pitch_next = std::atan2(f[1], std::sqrt(f[0] * f[0] + f[2] * f[2]));
        float target_pitch_rate = clampf((pitch_next - pitch_now) / dt, -2.0f * kPi, 2.0f * kPi);
        float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A cut takes over angle, rates and fov at once and leaves no error to settle, so the new
        // camera doesn't swing into place.
        if (reset) {
            pitch = pitch_now;
            c->yaw_rate = wanted_yaw_rate;
            c->pitch_rate = target_pitch_rate >= 0.0f ? target_pitch_rate : 0.0f;
            wanted_pitch_rate = c->pitch_rate;
            // A size of 10 at 100 ft gives 2 atan(0.1), about 11.4 degrees. atan2 also copes with
            // a distance of 0.
            if (c->auto_fov_size > 0.0f)
                c->fov = 2.0f * std::atan2(c->auto_fov_size, distance) * (180.0f / kPi);
            yaw_error = pitch_error = 0.0f;
        } else {
            float pe = (pitch_now - c->pitch) * (kPi / 4.0f);
            wanted_pitch_rate = pe;
            if (same_sign(pe, target_pitch_rate))
                wanted_pitch_rate += target_pitch_rate;
            yaw_error = c->yaw_rate - wanted_yaw_rate;
            pitch_error = c->pitch_rate - wanted_pitch_rate;
            if (c->auto_fov_size > 0.0f) {
                float wanted = 2.0f * std::atan2(c->auto_fov_size, distance) * (180.0f / kPi);
                // The fov moves at 1 degree a second plus twice the gap: 21 degrees a second when
                // 10 off. The clamp lets it land on the wanted value without passing it.
                float limit = (2.0f * std::fabs(c->fov - wanted) + 1.0f) * dt;
                float change = clampf(wanted - c->fov, -limit, limit);
                c->fov += change;
            }
        }
    }
    // What is left of the error is added back to the wanted rate, so the rate itself changes by at
    // most step. With dt 0.01, a rate of 1 wanted at 0 becomes about 0.969.
    yaw_error = settle(yaw_error, step);
    c->yaw_rate = wanted_yaw_rate + yaw_error;
    c->yaw = wrap_pi(c->yaw + c->yaw_rate * dt);
    pitch_error = settle(pitch_error, step);
    c->pitch_rate = wanted_pitch_rate + pitch_error;
    c->pitch = clampf(pitch + c->pitch_rate * dt, -kPi / 2.0f, kPi / 2.0f);
}

int selected_is_free_camera()
{
    return track_camera_index < 0 || track_camera_index >= track.cameras.count;
}

camera selected_camera()
{
    if (selected_is_free_camera())
        return free_camera;
    const track_camera* t = track_camera_at(track_camera_index);
    // Filled by position, so the order must match the fields of camera; view holds yaw, pitch, yaw
    // rate and pitch rate.
    return {t->position[0], t->position[1], t->position[2], t->view[0], t->view[1], t->view[2], t->view[3],
            t->fov, t->autofovsize};
}

void store_selected_camera(const camera& c)
{
    if (selected_is_free_camera()) {
        free_camera = c;
        return;
    }
    track_camera* t = track_camera_at(track_camera_index);
    // Position and auto fov size are not written back to a track camera, so changes to them in the
    // copy are dropped.
    t->view[0] = c.yaw, t->view[1] = c.pitch, t->view[2] = c.yaw_rate, t->view[3] = c.pitch_rate;
    t->fov = c.fov;
}

void reset_first_person_gimbal()
{
    gimbal_axis[0] = gimbal_axis[1] = gimbal_axis[2] = 0.0f;
    gimbal_time = 0.0;
}

void first_person_pose(dxBody* torso, double race_time, float eye[3], float rotation[9])
{
    float h = float(first_person_height_slider.value);
    dVector3 p;
    dBodyGetRelPointPos(torso, 0.0, 0.5583830 * h + 0.5, -0.7933695 * h - 0.4, p);
    eye[0] = float(p[0]), eye[1] = float(p[1]), eye[2] = float(p[2]);
    const dReal* r = dBodyGetRotation(torso); // three rows of four
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            rotation[row * 3 + col] = float(r[row * 4 + col]);
    float g = float(first_person_gimbal_slider.value);
    if (g > 0.5f) {
        float x[3] = {rotation[0], rotation[3], rotation[6]};
        float y[3] = {rotation[1], rotation[4], rotation[7]};
        float z[3] = {rotation[2], rotation[5], rotation[8]};
        // The stored axis's angle from the body's backward axis, measured in the body's
        // up/backward plane. Its sideways part is dropped, so only pitch is smoothed.
        float a = std::atan2(gimbal_axis[0] * y[0] + gimbal_axis[1] * y[1] + gimbal_axis[2] * y[2],
                             gimbal_axis[0] * z[0] + gimbal_axis[1] * z[1] + gimbal_axis[2] * z[2]);
        a = clampf(a, -kPi / 4.0f, kPi / 4.0f);
        // A second call at the same race time doesn't decay the lag again.
        if (race_time > gimbal_time) {
            float n = 1.0f - g * 0.01f;
            // The decay per second: 5 at g 100, 17.5 at g 50. The elapsed time is capped at 0.125
            // s, so at g 100 a long gap still keeps 0.375 of the angle.
            float rate = n * n * n * 100.0f + 5.0f;
            float elapsed = float(race_time - gimbal_time);
            float k = 1.0f - rate * (elapsed < 0.125f ? elapsed : 0.125f);
            a = k > 0.0f ? k * a : 0.0f; // never past the body's own axis
        }
        gimbal_time = race_time;
        // The clamp to ±45 degrees keeps the tangent within ±1; z + tan(a) y then points a away
        // from z.
        float t = std::tan(a);
        float nz[3] = {z[0] + t * y[0], z[1] + t * y[1], z[2] + t * y[2]};
        vec3_normalize(nz);
        gimbal_axis[0] = nz[0], gimbal_axis[1] = nz[1], gimbal_axis[2] = nz[2];
        // Up is rebuilt as backward cross right, which keeps the three axes perpendicular.
        float ny[3] = {nz[1] * x[2] - nz[2] * x[1], nz[2] * x[0] - nz[0] * x[2], nz[0] * x[1] - nz[1] * x[0]};
        for (int i = 0; i < 3; ++i) {
            rotation[i * 3 + 1] = ny[i];
            rotation[i * 3 + 2] = nz[i];
        }
    }
    if (game.print_orientation)
        printf("t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", race_time, eye[0], eye[1], eye[2],
               rotation[0], rotation[3], rotation[6], rotation[2], rotation[5], rotation[8]);
    // Tilts about the right axis after the gimbal axis is stored; earlier, the tilt would feed
    // into the next call's smoothing. A positive angle looks down.
    float alpha = float(first_person_angle_slider.value) * (kPi / 180.0f);
    float ca = std::cos(alpha), sa = std::sin(alpha);
    for (int i = 0; i < 3; ++i) {
        float up = rotation[i * 3 + 1], back = rotation[i * 3 + 2];
        rotation[i * 3 + 1] = ca * up - sa * back;
        rotation[i * 3 + 2] = sa * up + ca * back;
    }
}

void draw_view_from_quaternion(const float position[3], const float q[4], float fov)
{
    float rotation[9];
    quaternion_rotation(q, rotation);
    render_frame(position, rotation, fov, -1);
}

void draw_track_camera_view()
{
    int key_count = 0;
    camera_key_list(&key_count);
    // Keyframe mode without any keys falls through to the selected camera.
    if (keycam_mode && key_count > 0) {
        view_velocity[0] = view_velocity[1] = view_velocity[2] = 0.0f;
        keyframe_view();
        return;
    }
    camera c = selected_camera();
    view_velocity[0] = view_velocity[1] = view_velocity[2] = 0.0f;
    float rotation[9];
    yaw_pitch_rotation(c.yaw, c.pitch, rotation);
    float position[3] = {c.x, c.y, c.z};
    render_frame(position, rotation, c.fov, -1);
}

void draw_first_person_view(dxBody* torso, int slot)
{
    float eye[3], rotation[9];
    first_person_pose(torso, double(current_tic) * seconds_per_tic, eye, rotation);
    const dReal* v = dBodyGetLinearVel(torso);
    view_velocity[0] = float(v[0]), view_velocity[1] = float(v[1]), view_velocity[2] = float(v[2]);
    render_frame(eye, rotation, float(fov_slider.value), slot);
}
