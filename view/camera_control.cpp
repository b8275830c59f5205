// The chase and orbit camera of view 3 and the trackside controls of view 4.
#include "view/camera_control.h"

#include "game/input_dispatch.h"
#include "game/options.h"
#include "game/setting_widgets.h"
#include "race/session.h"
#include "race/session_utils.h"
#include "riders/lap_timing.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "terrain/track.h"
#include "view/cameras.h"
#include "view/frame.h"

#include <cmath>

orbit_state orbit = {0.0f, 10.0f, 5.0f};

namespace {

constexpr float kPi = 3.14159265358979323846f;

float prev_tracking_dab = 0.0f;
float free_camera_speed = 0.0f;

// Feet a camera keeps above the highest ground within as many feet of it
// across, over and above its own floor on the average ground. The average
// over 10 ft lies far below the top of a steep wall (the field's bank rises
// 12 ft over 2 ft), and an eye lifted only from it sat inside the earth,
// where the ground's faces are culled and the picture showed holes. Two feet
// also keep the ground beyond the near plane at the corners of the default
// view (0.5 ft ahead is 1.2 ft away there).
constexpr float kEarthClearance = 2.0f;

// The lowest a camera at (x, z) may be with its eye `above` ft over the
// average ground.
float camera_floor(float x, float z, float above)
{
    if (!race_terrain.heights)
        return above;
    return std::fmax(average_ground_height(&race_terrain, x, z) + above,
                     highest_ground_near(&race_terrain, x, z, kEarthClearance) + kEarthClearance);
}

} // namespace

void reset_camera_control()
{
    orbit = {0.0f, 10.0f, 5.0f};
    prev_tracking_dab = 0.0f;
    free_camera_speed = 0.0f;
    camera_tracking = 0;
}

void chase_direction(const float heading[2], const float velocity[2], int rigid, float out[2])
{
    float dx = heading[0], dz = heading[1];
    if (!rigid) {
        float vx = velocity[0], vz = velocity[1];
        float s2 = vx * vx + vz * vz;
        if (s2 < 900.0f) {
            float k = (std::sqrt(s2) - 10.0f) * 0.05f;
            k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
            dx += (vx - dx) * k;
            dz += (vz - dz) * k;
        } else {
            dx = vx;
            dz = vz;
        }
    }
    out[0] = -dx;
    out[1] = -dz;
}

void third_person_pose(const rider* r, int local, float eye[3], float rotation[9])
{
    dBodyID body = rider_get_frame_body(r);
    const float* aim = startup_options.chase_center;
    dVector3 cp;
    dBodyGetRelPointPos(body, aim[0], aim[1], aim[2], cp);
    float c[3] = {float(cp[0]), float(cp[1]), float(cp[2])};
    float d[3], distance, height;
    if (local) {
        const dReal* R = dBodyGetRotation(body); // rows of four
        const dReal* v = dBodyGetLinearVel(body);
        float heading[2] = {float(-R[2]), float(-R[10])};
        float velocity[2] = {float(v[0]), float(v[2])};
        float out[2];
        chase_direction(heading, velocity, rigid_camera_choice.current == 1, out);
        d[0] = out[0], d[1] = 0.0f, d[2] = out[1];
        distance = float(third_person_distance_slider.value);
        height = float(third_person_height_slider.value);
    } else {
        d[0] = std::sin(orbit.angle), d[1] = 0.0f, d[2] = std::cos(orbit.angle);
        distance = orbit.distance;
        height = orbit.height;
    }
    vec3_normalize(d);
    eye[0] = c[0] + d[0] * distance;
    eye[2] = c[2] + d[2] * distance;
    float ground = camera_floor(eye[0], eye[2], 5.0f);
    eye[1] = c[1] + height > ground ? c[1] + height : ground;
    float o[3] = {eye[0] - c[0], eye[1] - c[1], eye[2] - c[2]};
    float right[3] = {o[2], 0.0f, -o[0]};
    float up[3] = {-o[0] * o[1], o[0] * o[0] + o[2] * o[2], -o[2] * o[1]};
    float back[3] = {o[0], o[1], o[2]};
    // With the eye straight above the aim point (a distance of 0) there is
    // no horizontal direction: keep a level one instead of dividing by 0.
    if (!(o[0] * o[0] + o[2] * o[2] > 0.0f)) {
        right[0] = 1.0f, right[2] = 0.0f;
        up[0] = 0.0f, up[1] = 0.0f, up[2] = -1.0f;
    }
    vec3_normalize(right);
    vec3_normalize(up);
    vec3_normalize(back);
    if (!(back[0] * back[0] + back[1] * back[1] + back[2] * back[2] > 0.0f))
        back[1] = 1.0f;
    for (int i = 0; i < 3; ++i) {
        rotation[i * 3 + 0] = right[i];
        rotation[i * 3 + 1] = up[i];
        rotation[i * 3 + 2] = back[i];
    }
}

void draw_third_person_view(const rider* r, int local)
{
    float eye[3], rotation[9];
    third_person_pose(r, local, eye, rotation);
    view_velocity[0] = view_velocity[1] = view_velocity[2] = 0.0f;
    render_frame(eye, rotation, float(fov_slider.value), -1);
    const dReal* v = dBodyGetLinearVel(rider_get_frame_body(r));
    view_velocity[0] = float(v[0]), view_velocity[1] = float(v[1]), view_velocity[2] = float(v[2]);
}

void orbit_controls(const float* sums)
{
    orbit.angle += sums[control_steer] * (kPi / 512.0f);
    if (orbit.angle > kPi)
        orbit.angle -= 2.0f * kPi;
    else if (orbit.angle < -kPi)
        orbit.angle += 2.0f * kPi;
    if (sums[control_throttle] > 0.5f) {
        if (orbit.distance < 0.265625f)
            orbit.distance = 0.25f;
        else
            orbit.distance -= 1.0f / 64.0f;
    }
    if (sums[control_front_brake] > 0.5f)
        orbit.distance += 1.0f / 64.0f;
    orbit.height += sums[control_shift] * float(seconds_per_tic);
}

int gate_camera_for_position(int p)
{
    int first = track.first_lap_length, normal = track.normal_lap_length;
    if (normal < 1)
        return -1;
    if (p < 0)
        p = 0;
    int at = p < first ? p : (p - first) % normal + first;
    if (at < 0 || at >= lap_gate_list_room)
        return -1;
    int gate = track.lap_gate_list[at];
    if (gate >= flagged_gate)
        gate -= flagged_gate;
    if (gate < 0 || gate >= max_timing_gates)
        return -1;
    return track.gate_camera_table[gate];
}

void track_camera_controls(const float* sums, const rider* watched, int paused)
{
    float dab = sums[control_dab];
    if (prev_tracking_dab < 0.5f && dab >= 0.5f)
        camera_tracking = !camera_tracking;
    prev_tracking_dab = dab;
    const float dt = float(seconds_per_tic);
    int reset = 0;
    if (camera_tracking && watched) {
        int cam = gate_camera_for_position(rider_get_timing_position(watched));
        if (cam != -1 && cam != track_camera_index && track_camera_index != -1) {
            track_camera_index = cam;
            reset = 1;
        }
    }
    float target[3] = {0.0f, 0.0f, 0.0f}, velocity[3] = {0.0f, 0.0f, 0.0f};
    if (watched) {
        dBodyID body = rider_get_frame_body(watched);
        const dReal* p = dBodyGetPosition(body);
        target[0] = float(p[0]), target[1] = float(p[1]), target[2] = float(p[2]);
        if (!paused) {
            const dReal* v = dBodyGetLinearVel(body);
            velocity[0] = float(v[0]), velocity[1] = float(v[1]), velocity[2] = float(v[2]);
        }
    }
    camera c = selected_camera();
    follow_camera(&c, sums, target, velocity, reset);
    store_selected_camera(c);

    if (sums[control_throttle] > 0.5f)
        free_camera_speed = std::fmin(free_camera_speed + 80.0f * dt, 100.0f);
    if (sums[control_front_brake] > 0.5f)
        free_camera_speed = std::fmax(free_camera_speed - 80.0f * dt, -100.0f);
    float decay = 60.0f * dt;
    if (free_camera_speed > decay)
        free_camera_speed -= decay;
    else if (free_camera_speed < -decay)
        free_camera_speed += decay;
    else
        free_camera_speed = 0.0f;
    if (std::fabs(free_camera_speed) > 0.0001f) {
        float s = free_camera_speed * dt;
        float cp = std::cos(free_camera.pitch);
        free_camera.x += s * std::sin(free_camera.yaw) * cp;
        free_camera.y += s * std::sin(free_camera.pitch);
        free_camera.z += s * std::cos(free_camera.yaw) * cp;
        float floor = camera_floor(free_camera.x, free_camera.z, 2.0f);
        if (free_camera.y < floor)
            free_camera.y = floor;
    }
    free_camera.fov = float(fov_slider.value);
}

float free_camera_flight_speed()
{
    return free_camera_speed;
}
