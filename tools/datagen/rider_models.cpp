// The rider's models: the body in kit (jersey, pants, knee braces, gloves,
// boots), modelled at the rest pose with its hands on the grips and its feet
// on the pegs and skinned to the nine bones; the first-person body without
// the torso in front of the eyes; the back number; and the helmet with peak,
// chin bar and goggles. The body models are saved in the torso body's frame
// and the helmet about the head point, facing the front (-z).
#include "bike_art.h"

#include <algorithm>
#include <cmath>

namespace datagen {

namespace {

vec3 v3(const float p[3])
{
    return {p[0], p[1], p[2]};
}

const vec3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};

// The bones, in the skinning order of the rest points.
enum bone : int {
    left_forearm = 0, // at the elbow
    right_forearm,
    left_upper_arm, // at the shoulder
    right_upper_arm,
    left_shin, // at the knee
    right_shin,
    left_thigh, // at the hip
    right_thigh,
    spine, // at the spine base
    bone_count
};

// The rest skeleton in the bike's start-pose coordinates.
struct skeleton {
    vec3 torso;           // torso body centre: the models' origin
    vec3 shoulder[2], elbow[2], grip[2];
    vec3 hip[2], knee[2], foot[2];
    vec3 spine_base, neck, head;
    vec3 spine_axis; // unit, spine base to the shoulders' middle
    vec3 back;       // unit, out of the rider's back (x cross spine_axis)
};

skeleton skeleton_of(const bike_model& row)
{
    const bike_body_points& b = row.body_points;
    skeleton s;
    s.torso = v3(row.torso_pos);
    for (int k = 0; k < 2; ++k) {
        s.shoulder[k] = s.torso + v3(b.shoulders[k]);
        s.hip[k] = s.torso + v3(b.hips[k]);
        s.grip[k] = v3(row.upper_fork_pos) + v3(b.grips[k]);
        s.foot[k] = v3(row.frame_pos) + v3(b.pegs[k]);
        s.elbow[k] = s.torso + v3(b.rest_bones[left_forearm + k]);
        s.knee[k] = s.torso + v3(b.rest_bones[left_shin + k]);
    }
    s.spine_base = s.torso + v3(b.rest_bones[spine]);
    s.neck = (s.shoulder[0] + s.shoulder[1]) * 0.5f;
    s.head = s.torso + v3(b.head);
    s.spine_axis = unit(s.neck - s.spine_base);
    s.back = cross(kX, s.spine_axis);
    return s;
}

skin one_bone(int b)
{
    skin s;
    s.count = 1;
    s.bone[0] = b;
    s.weight[0] = 1.0f;
    return s;
}

// A limb from a to b on bone `main`, blended half way into the bone before
// it at a (when there is one) and the bone after it at b over the last
// quarter of each end, so the joints bend without tearing.
std::function<skin(vec3)> limb(int main, vec3 a, vec3 b, int before, int after)
{
    return [=](vec3 p) {
        vec3 d = b - a;
        float t = std::clamp(dot(p - a, d) / dot(d, d), 0.0f, 1.0f);
        float w_before = before >= 0 ? 0.5f * (1.0f - smoothstep(t / 0.25f)) : 0.0f;
        float w_after = after >= 0 ? 0.5f * smoothstep((t - 0.75f) / 0.25f) : 0.0f;
        skin s = one_bone(main);
        s.weight[0] = 1.0f - w_before - w_after;
        if (w_before > 0.0f) {
            s.bone[s.count] = before;
            s.weight[s.count++] = w_before;
        }
        if (w_after > 0.0f) {
            s.bone[s.count] = after;
            s.weight[s.count++] = w_after;
        }
        return s;
    };
}

std::function<skin(vec3)> rigid(int b)
{
    return [=](vec3) { return one_bone(b); };
}

std::function<skin(vec3)> halves(int a, int b)
{
    return [=](vec3) {
        skin s;
        s.count = 2;
        s.bone[0] = a, s.bone[1] = b;
        s.weight[0] = s.weight[1] = 0.5f;
        return s;
    };
}

// The torso's ellipsoid: across x, along the spine, out of the back.
const vec3 kTorsoRadii = {0.62f, 0.95f, 0.46f};

vec3 torso_centre(const skeleton& s)
{
    return mix(s.spine_base, s.neck, 0.5f);
}

void add_body(mesh_builder& b, const skeleton& s, bool first_person)
{
    if (!first_person) {
        b.set_skin(rigid(spine));
        b.set_uv(body_area::jersey);
        b.ellipsoid(torso_centre(s), kX, s.spine_axis, s.back, kTorsoRadii, 7, 12);
        b.set_uv(body_area::neck);
        b.tube(s.neck - s.spine_axis * 0.1f, mix(s.neck, s.head, 0.6f), 0.15f, 0.13f, 8);
    }
    b.set_skin(rigid(spine));
    b.set_uv(body_area::pants);
    b.ellipsoid(s.spine_base + s.back * 0.02f, kX, s.spine_axis, s.back, {0.5f, 0.36f, 0.42f}, 5, 10);
    for (int k = 0; k < 2; ++k) {
        int forearm = left_forearm + k, upper = left_upper_arm + k, shin = left_shin + k, thigh = left_thigh + k;
        // Arms.
        b.set_uv(body_area::sleeve);
        b.set_skin(halves(spine, upper));
        b.ellipsoid(s.shoulder[k], kX, kY, kZ, {0.22f, 0.22f, 0.22f}, 4, 8);
        b.set_skin(limb(upper, s.shoulder[k], s.elbow[k], spine, forearm));
        b.tube(s.shoulder[k], s.elbow[k], 0.19f, 0.15f, 8);
        vec3 wrist = s.grip[k] + unit(s.elbow[k] - s.grip[k]) * 0.12f;
        b.set_skin(limb(forearm, s.elbow[k], wrist, upper, -1));
        b.tube(s.elbow[k], wrist, 0.15f, 0.11f, 8);
        b.set_uv(body_area::armour);
        b.set_skin(halves(forearm, upper));
        b.ellipsoid(s.elbow[k], kX, kY, kZ, {0.16f, 0.16f, 0.16f}, 4, 8);
        b.set_uv(body_area::gloves);
        b.set_skin(rigid(forearm));
        b.ellipsoid(s.grip[k], kX, kY, kZ, {0.14f, 0.11f, 0.12f}, 4, 8);
        // Legs.
        b.set_uv(body_area::pants_side);
        b.set_skin(limb(thigh, s.hip[k], s.knee[k], spine, shin));
        b.tube(s.hip[k], s.knee[k], 0.3f, 0.22f, 8);
        b.set_uv(body_area::armour);
        b.set_skin(halves(shin, thigh));
        b.ellipsoid(s.knee[k], kX, kY, kZ, {0.21f, 0.21f, 0.21f}, 4, 8);
        b.set_uv(body_area::boots);
        b.set_skin(limb(shin, s.knee[k], s.foot[k], thigh, -1));
        b.tube(s.knee[k], s.foot[k] + kY * 0.1f, 0.21f, 0.17f, 8);
        b.set_skin(rigid(shin));
        b.box(s.foot[k] + vec3{0.0f, 0.07f, -0.12f}, {0.11f, 0.1f, 0.3f});
        b.set_uv(body_area::sole);
        b.box(s.foot[k] + vec3{0.0f, -0.04f, -0.12f}, {0.12f, 0.02f, 0.32f});
    }
}

} // namespace

vm2_model rider_body_model(const bike_model& row, bool first_person, const detail_level& level)
{
    vm2_model m;
    m.bone_count = bone_count;
    m.meshes.resize(1);
    m.meshes[0].shininess = 6.0f;
    skeleton s = skeleton_of(row);
    mesh_builder b(&m.meshes[0], s.torso, level.detail, level.least_size);
    add_body(b, s, first_person);
    return m;
}

vm2_model rider_plate_model(const bike_model& row, const detail_level& level)
{
    // The number on the jersey's back: a patch that follows the torso's
    // curve a little outside it, on the spine bone.
    vm2_model m;
    m.bone_count = bone_count;
    m.meshes.resize(1);
    m.meshes[0].shininess = 6.0f;
    skeleton s = skeleton_of(row);
    mesh_block& mesh = m.meshes[0];
    mesh_builder b(&mesh, s.torso, level.detail, level.least_size);
    b.set_skin(rigid(spine));
    b.set_uv(kNumberArea);
    vec3 c = torso_centre(s);
    const int n = b.faces(6, 2);
    const float half_u = 0.42f, v0 = -0.4f, v1 = 0.5f;
    int first = (int)mesh.vertices.size();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            float fu = (float)i / n, fv = (float)j / n;
            float u = -half_u + 2.0f * half_u * fu, v = v1 + (v0 - v1) * fv; // fv 0 at the top
            float qu = u / kTorsoRadii.x, qv = v / kTorsoRadii.y;
            float depth = kTorsoRadii.z * std::sqrt(std::max(0.0f, 1.0f - qu * qu - qv * qv));
            vec3 p = c + kX * u + s.spine_axis * v + s.back * (depth + 0.015f);
            vec3 normal = kX * (u / (kTorsoRadii.x * kTorsoRadii.x)) + s.spine_axis * (v / (kTorsoRadii.y * kTorsoRadii.y)) +
                          s.back * (depth / (kTorsoRadii.z * kTorsoRadii.z));
            // Seen from behind, +x is the viewer's right: the number reads.
            b.vertex(p, normal, fu, fv);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            int k = first + j * (n + 1) + i;
            b.quad(k, k + 1, k + n + 2, k + n + 1);
        }
    return m;
}

vm2_model rider_head_model(const bike_model& row, const detail_level& level)
{
    vm2_model m;
    m.meshes.resize(1);
    m.meshes[0].shininess = 40.0f;
    vec3 head = v3(row.torso_pos) + v3(row.body_points.head);
    mesh_builder b(&m.meshes[0], head, level.detail, level.least_size);
    b.set_uv(head_area::shell);
    b.ellipsoid(head + vec3{0.0f, 0.02f, 0.03f}, kX, kY, kZ, {0.4f, 0.42f, 0.47f}, 8, 14);
    b.set_uv(head_area::peak);
    b.box(head + vec3{0.0f, -0.26f, -0.38f}, {0.22f, 0.12f, 0.12f}); // chin bar
    b.bar(head + vec3{0.0f, 0.33f, -0.25f}, head + vec3{0.0f, 0.27f, -0.72f}, kX, 0.5f, 0.03f); // peak
    b.set_uv(head_area::strap);
    b.ellipsoid(head + vec3{0.0f, 0.04f, 0.03f}, kX, kY, kZ, {0.415f, 0.06f, 0.485f}, 3, 14);
    b.set_uv(head_area::lens);
    b.box(head + vec3{0.0f, 0.04f, -0.44f}, {0.25f, 0.085f, 0.05f});
    return m;
}

} // namespace datagen
