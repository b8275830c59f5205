// Key camera paths: the key list, its console operations, the key files and
// the cubic Hermite flight through the keys.
#include "game/key_camera.h"

#include "core/dyn_array.h"
#include "core/files.h"
#include "game/messages.h"
#include "game/setting_widgets.h"
#include "game/text_util.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "view/cameras.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

int keycam_mode = 0;

namespace {

dyn_array keys = {nullptr, 0, 0, sizeof(camera_key)};

constexpr char kKeyFolder[] = "@keycam/";
constexpr int kKeyNameMost = 1015;
constexpr int kKeyLineRoom = 1024; // 1023 characters and the terminator

camera_key* key_at(int i)
{
    return static_cast<camera_key*>(dyn_array_at(&keys, i));
}

// Index of the first key whose tic is later than tic (the count when none is).
int first_key_after(int tic)
{
    int i = 0;
    while (i < keys.count && key_at(i)->tic <= tic)
        ++i;
    return i;
}

// "@keycam/" and the typed name (leading blanks skipped, at most 1015
// characters, trailing blanks cut); 0 when the name is empty or would leave
// the folder.
bool key_path(const char* typed, char* path, size_t room)
{
    while (*typed == ' ' || *typed == '\t')
        ++typed;
    char name[kKeyNameMost + 1];
    snprintf(name, sizeof name, "%s", typed);
    size_t n = strlen(name);
    while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t'))
        name[--n] = '\0';
    if (!user_file_name_ok(name))
        return false;
    snprintf(path, room, "%s%s", kKeyFolder, name);
    return true;
}

// The key file of a typed name, opened for writing (in the home folder, by
// the replace-on-close write) or reading; null when the name is refused or
// the file does not open.
file_stream* open_key_file(const char* typed, const char* mode)
{
    char path[sizeof kKeyFolder + kKeyNameMost + 1];
    if (!key_path(typed, path, sizeof path))
        return nullptr;
    return mode[0] == 'w' ? file_open_home(path, mode) : file_open(path, mode);
}

// One coordinate of the Hermite curve from p1 to p2 over the keys' timing:
// the neighbours' slopes are scaled to this segment's length by r0 and r3.
float hermite(float p0, float p1, float p2, float p3, float u, float r0, float r3, float d)
{
    if (!(d > 0.0f))
        return p1;
    float delta = p2 - p1;
    float m1 = r0 > 0.0f ? ((p1 - p0) / r0 + delta) * 0.5f : 0.0f;
    float m2 = r3 > 0.0f ? ((p3 - p2) / r3 + delta) * 0.5f : 0.0f;
    float u2 = u * u, u3 = u2 * u;
    return p1 + m1 * u + (3.0f * delta - 2.0f * m1 - m2) * u2 + (m1 + m2 - 2.0f * delta) * u3;
}

void key_quaternion(const camera_key& k, float q[4])
{
    q[0] = k.qx, q[1] = k.qy, q[2] = k.qz, q[3] = k.qw;
}

bool all_finite(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

} // namespace

camera_key* camera_key_list(int* count)
{
    *count = keys.count;
    return keys.count ? key_at(0) : nullptr;
}

int append_camera_key(const camera_key& key)
{
    return dyn_array_append(&keys, &key);
}

void add_camera_key()
{
    camera_key k = {};
    k.x = free_camera.x, k.y = free_camera.y, k.z = free_camera.z;
    float half_yaw = free_camera.yaw * 0.5f, half_pitch = free_camera.pitch * 0.5f;
    k.qx = std::cos(half_yaw) * std::sin(half_pitch);
    k.qy = std::sin(half_yaw) * std::cos(half_pitch);
    k.qz = -std::sin(half_yaw) * std::sin(half_pitch);
    k.qw = std::cos(half_yaw) * std::cos(half_pitch);
    k.fov = float(fov_slider.value);
    k.tic = current_tic;
    int at = first_key_after(current_tic);
    if (dyn_array_append(&keys, nullptr)) {
        memmove(key_at(at + 1), key_at(at), size_t(keys.count - 1 - at) * sizeof(camera_key));
        *key_at(at) = k;
    }
    show_message("Keyframe added");
}

void delete_camera_key(int index)
{
    if (index < 0 || index >= keys.count)
        return;
    memmove(key_at(index), key_at(index + 1), size_t(keys.count - 1 - index) * sizeof(camera_key));
    --keys.count;
}

void delete_camera_key_near()
{
    if (keys.count < 2) {
        keys.count = 0;
    } else {
        int i = first_key_after(current_tic);
        if (i == keys.count)
            delete_camera_key(keys.count - 1);
        else if (i == 0)
            delete_camera_key(0);
        else
            delete_camera_key(key_at(i)->tic <= key_at(i - 1)->tic ? i - 1 : i);
    }
    show_message("Keyframe deleted");
}

void clear_camera_keys()
{
    keys.count = 0;
    show_message("Keyframes cleared");
}

void list_camera_keys()
{
    for (int i = 0; i < keys.count; ++i) {
        const camera_key& k = *key_at(i);
        show_messagef("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f", k.x, k.y, k.z,
                      k.qx, k.qy, k.qz, k.qw, k.tic * seconds_per_tic);
    }
}

void write_camera_keys(const char* typed)
{
    file_stream* f = open_key_file(typed, "w");
    if (!f) {
        show_message("Error saving camera keys");
        return;
    }
    for (int i = 0; i < keys.count; ++i) {
        const camera_key& k = *key_at(i);
        file_printf(f, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.2f %d\n", k.x, k.y, k.z, k.qx, k.qy, k.qz, k.qw,
                    k.fov, k.tic);
    }
    if (file_close(f) != 0) {
        show_message("Error saving camera keys");
        return;
    }
    show_message("Camera keys saved");
}

void read_camera_keys(const char* typed)
{
    file_stream* f = open_key_file(typed, "r");
    if (!f) {
        show_message("Error reading camera keys");
        return;
    }
    keys.count = 0;
    char line[kKeyLineRoom];
    while (file_read_line(f, line, sizeof line)) {
        camera_key k = {};
        int got = file_scan_text(line, "%f %f %f %f %f %f %f %f %d", &k.x, &k.y, &k.z, &k.qx, &k.qy, &k.qz,
                                 &k.qw, &k.fov, &k.tic);
        // A number that is not finite would poison every pose of the
        // flight: the line counts as unreadable.
        if (got != 9 || !all_finite(&k.x, 8)) {
            file_close(f);
            show_message("Error reading camera keys");
            return;
        }
        append_camera_key(k);
    }
    file_close(f);
    show_message("Camera keys updated");
}

int camera_path_pose(int tic, float position[3], float q[4], float* fov)
{
    int n = keys.count;
    if (n == 0)
        return 0;
    int i = first_key_after(tic);
    if (i == 0 || i == n) {
        const camera_key& k = *key_at(i == 0 ? 0 : n - 1);
        position[0] = k.x, position[1] = k.y, position[2] = k.z;
        key_quaternion(k, q);
        *fov = k.fov;
        return 1;
    }
    const camera_key& k1 = *key_at(i - 1);
    const camera_key& k2 = *key_at(i);
    const camera_key& k0 = i >= 2 ? *key_at(i - 2) : k1;
    const camera_key& k3 = i + 1 < n ? *key_at(i + 1) : k2;
    // Tic differences in single precision: keys from a file may lie the
    // whole int range apart.
    const float t0 = float(k0.tic), t1 = float(k1.tic), t2 = float(k2.tic), t3 = float(k3.tic);
    float d = t2 - t1;
    float u = 0.0f;
    if (k1.tic != k2.tic) {
        u = (float(tic) - t1) / d;
        u = u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
    }
    float r0 = (t1 - t0) / d;
    float r3 = (t3 - t2) / d;
    const float p0[3] = {k0.x, k0.y, k0.z}, p1[3] = {k1.x, k1.y, k1.z};
    const float p2[3] = {k2.x, k2.y, k2.z}, p3[3] = {k3.x, k3.y, k3.z};
    for (int c = 0; c < 3; ++c)
        position[c] = hermite(p0[c], p1[c], p2[c], p3[c], u, r0, r3, d);
    float q0[4], q1[4], q2[4], q3[4];
    key_quaternion(k0, q0), key_quaternion(k1, q1), key_quaternion(k2, q2), key_quaternion(k3, q3);
    // All four on q2's side, so the curve takes the shorter way round.
    for (float* o : {q0, q1, q3}) {
        float dot = o[0] * q2[0] + o[1] * q2[1] + o[2] * q2[2] + o[3] * q2[3];
        if (dot < 0.0f)
            for (int c = 0; c < 4; ++c)
                o[c] = -o[c];
    }
    for (int c = 0; c < 4; ++c)
        q[c] = d > 0.0f ? hermite(q0[c], q1[c], q2[c], q3[c], u, r0, r3, d) : q1[c];
    float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (len > 0.0f)
        for (int c = 0; c < 4; ++c)
            q[c] /= len;
    *fov = k1.fov + u * (k2.fov - k1.fov);
    return 1;
}

void keyframe_view()
{
    float position[3], q[4], fov;
    if (camera_path_pose(current_tic, position, q, &fov))
        draw_view_from_quaternion(position, q, fov);
}

void free_camera_keys()
{
    dyn_array_free(&keys);
    keys.element_size = sizeof(camera_key);
}
