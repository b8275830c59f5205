// Rider drawing: body matrices, the limb solver and bone frames, the
// skeleton of a frame, the helmet's aim, the opaque, plate and reflection
// passes, and the auto pilot's path markers.
//
// Units: feet; rotations row-major as the physics engine keeps them, except
// the skinning matrices, which the shaders take column-major.
#include "riders/rider_draw.h"

#include "riders/rider.h"
#include "riders/rider_frames.h"

#include "core/gl.h"
#include "core/gl_batch.h"
#include "core/gl_matrix.h"
#include "core/models.h"
#include "core/settings.h"
#include "terrain/lighting.h"
#include "terrain/track.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float reach_distance = 1.25f; // shoulders this near the grips lean toward them
constexpr float straight_limit = 0.95f; // of a limb's full length

vec3 v3(const float* p)
{
    return {p[0], p[1], p[2]};
}

float length(vec3 a)
{
    return std::sqrt(length_sq(a));
}

// The negated test also sends a NaN length to the fallback, so a bad vector does not spread
// through the pose.
vec3 unit_or(vec3 a, vec3 fallback)
{
    float l = length(a);
    if (!(l > 1e-12f))
        return fallback;
    return a * (1.0f / l);
}

// Any unit vector across a (a unit).
vec3 across(vec3 a)
{
    // Crossing with an axis close to a would give almost nothing, so y takes over from x once a
    // lies near x. The cross product then stays at least about 0.43 long.
    vec3 c = std::fabs(a.x) < 0.9f ? vec3{1, 0, 0} : vec3{0, 1, 0};
    return unit_or(cross(a, c), {0, 0, 1});
}

float clampf(float v, float lo, float hi)
{
    // Written so that a NaN comes out as lo.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

// A pose: position and row-major rotation.
struct pose {
    vec3 position;
    float R[9];
    vec3 to_world(vec3 p) const
    {
        return {position.x + R[0] * p.x + R[1] * p.y + R[2] * p.z, position.y + R[3] * p.x + R[4] * p.y + R[5] * p.z,
                position.z + R[6] * p.x + R[7] * p.y + R[8] * p.z};
    }
    vec3 vector_to_world(vec3 p) const
    {
        return {R[0] * p.x + R[1] * p.y + R[2] * p.z, R[3] * p.x + R[4] * p.y + R[5] * p.z,
                R[6] * p.x + R[7] * p.y + R[8] * p.z};
    }
    // The transpose serves as the inverse, which holds only while R is a pure rotation. Code that
    // builds an R by hand must keep its columns unit length and square to each other.
    vec3 to_local(vec3 p) const
    {
        vec3 d = p - position;
        return {R[0] * d.x + R[3] * d.y + R[6] * d.z, R[1] * d.x + R[4] * d.y + R[7] * d.z,
                R[2] * d.x + R[5] * d.y + R[8] * d.z};
    }
    // Column c of R is the body's own axis c seen in the world: 1 is up, and 2 points backwards,
    // so forward is its negative.
    vec3 axis(int c) const
    {
        return {R[c], R[3 + c], R[6 + c]};
    }
};

pose body_pose(dBodyID b)
{
    pose p;
    const dReal* x = dBodyGetPosition(b);
    const dReal* R = dBodyGetRotation(b);
    p.position = {(float)x[0], (float)x[1], (float)x[2]};
    // The engine pads each row of its 3 x 3 rotation to four numbers, hence the step of 4 on
    // reading and 3 on writing.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p.R[3 * i + j] = (float)R[4 * i + j];
    return p;
}

// Leaves a matrix on the stack, which the caller must pop. The rotation is written out column by
// column, as GL reads it.
void push_pose(const pose& p)
{
    tqglPushMatrix();
    tqglTranslatef(p.position.x, p.position.y, p.position.z);
    const float m[16] = {p.R[0], p.R[3], p.R[6], 0, p.R[1], p.R[4], p.R[7], 0, p.R[2], p.R[5], p.R[8], 0, 0, 0, 0, 1};
    tqglMultMatrixf(m);
}

// The textures one draw_rider call has bound on units 0 to 2, so a set
// that shares a map with the set before it (the flat normal map and the
// blank specular map of sets without their own) does not bind it again:
// every bind makes the next draw check the samplers anew.
struct bound_units {
    // Not 0, because 0 is a texture name that may be asked for, and the first bind of a unit has
    // to go through.
    GLuint unit[3] = {~0u, ~0u, ~0u}; // none known yet
    void bind(int u, GLuint texture)
    {
        if (unit[u] == texture)
            return;
        tqglActiveTexture(GL_TEXTURE0 + u);
        glBindTexture(GL_TEXTURE_2D, texture);
        unit[u] = texture;
    }
};

// Maps a set lacks are replaced by the blank and flat ones, so nothing is left over from the set
// before. specular_map_bound is set on every call, even when the bind itself is skipped, since it
// tells a real specular map from the blank one.
void bind_set(const rider_skin& s, bound_units* bound)
{
    bound->bind(2, s.specular_map ? (GLuint)s.specular_map : blank_texture);
    specular_map_bound = s.specular_map != 0;
    bound->bind(1, s.normal_map ? (GLuint)s.normal_map : flat_normal_texture);
    tqglUseShader(shader_norm_spec_lit);
    bound->bind(0, (GLuint)s.texture);
    // A skipped bind does not select its unit, so unit 1 or 2 may still be the active one here.
    tqglActiveTexture(GL_TEXTURE0);
}

// A rigid part lies within its model's radius of its body: a part wholly
// outside the frame's view (the own bike's back half under a first-person
// eye, the far side of a rider at the view's edge) costs only its draw.
void rigid(const model* m, const pose& p, bool alpha)
{
    if (!m)
        return;
    const float centre[3] = {p.position.x, p.position.y, p.position.z};
    if (!model_in_view(centre, model_radius(m)))
        return;
    push_pose(p);
    const float at[3] = {p.position.x, p.position.y, p.position.z};
    if (alpha)
        draw_model_alpha_at(m, at);
    else
        draw_model_opaque_at(m, at);
    tqglPopMatrix();
}

// Draws under the torso's matrix, so the bone data must be in the torso's frame, as
// rider_build_skeleton leaves it. The skeleton has to be built before this is called.
void skinned(const model* m, const rider_skeleton& s, bool alpha)
{
    if (!m)
        return;
    pose p;
    p.position = v3(s.torso_position);
    std::memcpy(p.R, s.torso_rotation, sizeof p.R);
    push_pose(p);
    if (alpha)
        draw_model_alpha(m, s.torso_position, rider_bone_count, &s.bone_centres[0][0], &s.bone_translations[0][0],
                         &s.bone_rotations[0][0]);
    else
        draw_model_opaque(m, s.torso_position, rider_bone_count, &s.bone_centres[0][0], &s.bone_translations[0][0],
                          &s.bone_rotations[0][0]);
    tqglPopMatrix();
}

// The skinning matrix (column-major) that turns a bone from its rest frame
// to its frame now: now^T x rest, both given as rows.
void skin_rotation(const float now[9], const float rest[9], float out[9])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Element (i, j) of the product is stored at 3 * j + i, which makes the result
            // column-major. When now and rest are the same frame the product is the identity and
            // the bone does not turn.
            float s = 0.0f;
            for (int k = 0; k < 3; ++k)
                s += now[3 * k + i] * rest[3 * k + j];
            out[3 * j + i] = s;
        }
}

// The knee plane's normal: the pelvis direction, blended toward the plane
// through hip, knee and foot by the foot's dab weight.
vec3 knee_normal(vec3 pelvis, vec3 hip, vec3 knee, vec3 foot, float weight)
{
    // A nearly straight leg has no plane of its own, and its cross product would point anywhere,
    // so the pelvis direction is used alone.
    vec3 n = cross(knee - hip, foot - hip);
    if (length_sq(n) < 0.001f || !(weight > 0.0f))
        return pelvis;
    n = unit_or(n, pelvis);
    // The plane's normal can come out either way round. Turning it to the pelvis side keeps the
    // blend from passing through zero and flipping the leg over.
    if (dot(n, pelvis) < 0.0f)
        n = -n;
    float w = clampf(weight, 0.0f, 1.0f);
    return unit_or(pelvis + (n - pelvis) * w, pelvis);
}

// A rider's body as built: the joints in the torso's frame, and the
// skinning rest frames made from them as the frames of now are.
struct joint_set {
    vec3 shoulders[2], elbows[2], grips[2], hips[2], knees[2], feet[2];
    vec3 spine_base, neck;
    // Directions, not points: each is the hint that fixes how a bone is rolled about its own
    // length in bone_frame.
    vec3 bars, spine, pelvis[2], side;
};

// The order is forearms, upper arms, shins, thighs and spine, left and right as k runs. The pivots
// in now_at and the model's rest_bones follow the same order, so a change here must be made there
// too. The second joint passed is the pivot the bone turns about.
void bone_frames(const joint_set& j, float frames[rider_bone_count][9])
{
    for (int k = 0; k < 2; ++k) {
        bone_frame(frames[0 + k], j.grips[k], j.elbows[k], j.bars);
        bone_frame(frames[2 + k], j.elbows[k], j.shoulders[k], j.spine);
        bone_frame(frames[4 + k], j.feet[k], j.knees[k], j.pelvis[k]);
        bone_frame(frames[6 + k], j.knees[k], j.hips[k], j.pelvis[k]);
    }
    bone_frame(frames[8], j.neck, j.spine_base, j.side);
}

} // namespace

// The body's matrix stays pushed on return, for the caller to draw under and then pop.
void body_model_matrix(dBodyID body, float position[3], float rotation[9])
{
    pose p = body_pose(body);
    push_pose(p);
    position[0] = p.position.x, position[1] = p.position.y, position[2] = p.position.z;
    std::memcpy(rotation, p.R, sizeof p.R);
}

// Finds the middle joint of a two-bone limb from A to B by the law of cosines. The joint lies a
// along the line to B and then off to the side H is on. With both bones 1 ft and B 1.2 ft away, a
// is 0.6 and the joint stands 0.8 ft off the line.
vec3 limb_ik(vec3 A, float L1, vec3 B, float L2, vec3 H)
{
    vec3 d = B - A;
    float h = length(d);
    vec3 hint = H - A;
    // A target at the root gives no direction: fold so that the joint
    // lies toward the hint (the first bone runs back along u when it is
    // the shorter).
    vec3 u = h > 1e-6f ? d * (1.0f / h) : unit_or(hint, {0, -1, 0}) * (L1 >= L2 ? 1.0f : -1.0f);
    // Only the part of the hint square to the limb counts. A hint lying on the line itself gives
    // no side, so some direction across it is taken.
    vec3 side = unit_or(hint - u * dot(hint, u), across(u));
    float full = L1 + L2;
    // A limb keeps a slight bend even when its target is out of reach. B itself does not move, so
    // a far target is met by a second bone drawn longer than L2: 1 ft bones and a target at 2.5 ft
    // give h 1.9.
    if (h >= straight_limit * full)
        h = straight_limit * full;
    // Nearer than the difference of the lengths the triangle cannot close.
    float least = std::fabs(L1 - L2);
    if (h < least)
        h = least;
    // Equal bones folded onto their root leave least at 0, and the division below needs a positive
    // h.
    if (h < 1e-4f * full)
        h = 1e-4f * full;
    if (!(h > 0.0f)) // both lengths 0
        return A;
    float a = (L1 * L1 - L2 * L2 + h * h) / (2.0f * h);
    float s = L1 * L1 - a * a;
    // Rounding can take s just under 0 for a flat triangle, where the root would be NaN.
    return A + u * a + side * (s > 0.0f ? std::sqrt(s) : 0.0f);
}

// Row 1 runs along the bone from Q to P, row 0 is H with its part along the bone taken out, and
// row 2 is square to both, so the rows form a right-handed frame. Built the same way at rest and
// now, two such frames differ by exactly the turn of the bone.
void bone_frame(float rows[9], vec3 P, vec3 Q, vec3 H)
{
    vec3 a = unit_or(P - Q, {0, 1, 0});
    vec3 w = cross(H, a);
    // H along the bone leaves the roll open, and any direction across it will do.
    w = length_sq(w) > 1e-12f ? unit_or(w, across(a)) : across(a);
    vec3 r0 = cross(a, w);
    const vec3 r[3] = {r0, a, w};
    for (int i = 0; i < 3; ++i) {
        rows[3 * i] = r[i].x;
        rows[3 * i + 1] = r[i].y;
        rows[3 * i + 2] = r[i].z;
    }
}

void rider_drawing_torso(const rider* r, float position[3], float rotation[9])
{
    pose torso = body_pose(r->bodies[body_torso]);
    // The body's own pose goes out first, so both early returns below leave valid results.
    std::memcpy(position, &torso.position, sizeof(float) * 3);
    std::memcpy(rotation, torso.R, sizeof torso.R);
    const bike_model* row = bike_model_at(r->bike_index);
    if (!row)
        return;
    const bike_body_points& b = row->body_points;
    pose fork = body_pose(r->bodies[body_upper_fork]);
    vec3 shoulder_line = torso.to_world({0.0f, b.shoulders[0][1], b.shoulders[0][2]});
    vec3 grip_line = fork.to_world({0.0f, b.grips[0][1], b.grips[0][2]});
    // Nothing at 1.25 ft or more, half at 0.75 ft and the full lean from 0.25 ft down.
    float f = clampf(reach_distance - length(shoulder_line - grip_line), 0.0f, 1.0f);
    if (!(f > 0.0f))
        return;
    vec3 x = torso.axis(0), y = torso.axis(1), z = torso.axis(2);
    // At f 1 the up axis tips toward z by atan 0.375, about 20.6 degrees. The cross products then
    // rebuild the other two axes, keeping x, so the result is still a pure rotation.
    vec3 y1 = unit_or(y + z * (0.375f * f), y);
    vec3 z1 = unit_or(cross(x, y1), z);
    vec3 y2 = cross(z1, x);
    pose leaned = torso;
    const vec3 cols[3] = {x, y2, z1};
    for (int c = 0; c < 3; ++c) {
        leaned.R[c] = cols[c].x;
        leaned.R[3 + c] = cols[c].y;
        leaned.R[6 + c] = cols[c].z;
    }
    // The hip pivot keeps its place.
    vec3 hip = v3(b.hips[0]);
    // The position is solved from the leaned rotation so that the hip lands on the same world
    // point as before. The lean is about x, so a point differing from this hip only in x also
    // stays where it was.
    leaned.position = torso.to_world(hip) - leaned.vector_to_world(hip);
    std::memcpy(position, &leaned.position, sizeof(float) * 3);
    std::memcpy(rotation, leaned.R, sizeof leaned.R);
}

void rider_build_skeleton(const rider* r, rider_skeleton* out)
{
    std::memset(out, 0, sizeof *out);
    const bike_model* row = bike_model_at(r->bike_index);
    rider_drawing_torso(r, out->torso_position, out->torso_rotation);
    // Without a bike row there are no body measures: the torso pose is filled in and everything
    // else stays zero.
    if (!row)
        return;
    const bike_body_points& b = row->body_points;
    pose torso;
    torso.position = v3(out->torso_position);
    std::memcpy(torso.R, out->torso_rotation, sizeof torso.R);
    pose fork = body_pose(r->bodies[body_upper_fork]);

    // Now, in world.
    vec3 S[2], G[2], Hp[2], F[2];
    float weight[2];
    for (int k = 0; k < 2; ++k) {
        S[k] = torso.to_world(v3(b.shoulders[k]));
        // The hands go with the fork and the shoulders with the torso, which is what makes the
        // arms follow the steering.
        G[k] = fork.to_world(v3(b.grips[k]));
        Hp[k] = torso.to_world(v3(b.hips[k]));
    }
    rider_get_frame_services()->place_feet(r, &F[0], &weight[0], &F[1], &weight[1]);
    vec3 spine = torso.vector_to_world({0.0f, b.shoulders[0][1] - b.hips[0][1], b.shoulders[0][2] - b.hips[0][2]});
    vec3 pelvis_dir = unit_or(Hp[1] - Hp[0], torso.axis(0));

    vec3 elbow_hint[2];
    {
        vec3 s = v3(b.shoulders[0]);
        // How far this shoulder lies below the other. The elbow hint sinks by 1.5 times as much,
        // so with a shoulder 0.4 ft low it is 1.6 ft below it instead of 1. Adding the line
        // between the grips pushes each elbow outward along the bars.
        float drop = std::fmax(S[1].y - S[0].y, 0.0f);
        elbow_hint[0] = torso.to_world({s.x - 0.5f, s.y - 1.0f - 1.5f * drop, s.z + 2.0f}) + (G[0] - G[1]);
        s = v3(b.shoulders[1]);
        drop = std::fmax(S[0].y - S[1].y, 0.0f);
        // Opening the throttle lowers the hint of the elbow on side 1 only, by up to 1/8 ft.
        float twist = clampf(r->throttle, 0.0f, 1.0f) * 0.125f;
        elbow_hint[1] = torso.to_world({s.x + 0.5f, s.y - 0.9f - 1.5f * drop - twist, s.z + 2.0f}) + (G[1] - G[0]);
    }
    joint_set now;
    for (int k = 0; k < 2; ++k) {
        const float side = k == 0 ? -0.5f : 0.5f;
        vec3 E = limb_ik(S[k], b.upper_arm, G[k], b.forearm, elbow_hint[k]);
        // Half a foot outward and 2 ft ahead of the hip, so that the knees bend forward and apart.
        vec3 knee_hint = torso.to_world({b.hips[k][0] + side, b.hips[k][1], b.hips[k][2] - 2.0f});
        vec3 K = limb_ik(Hp[k], b.thigh, F[k], b.shin, knee_hint);
        out->shoulders[k] = S[k], out->elbows[k] = E, out->grips[k] = G[k];
        out->hips[k] = Hp[k], out->knees[k] = K, out->feet[k] = F[k];
        vec3 n = knee_normal(pelvis_dir, Hp[k], K, F[k], weight[k]);
        // The bones in the torso's frame.
        now.shoulders[k] = torso.to_local(S[k]);
        now.elbows[k] = torso.to_local(E);
        now.grips[k] = torso.to_local(G[k]);
        now.hips[k] = torso.to_local(Hp[k]);
        now.knees[k] = torso.to_local(K);
        now.feet[k] = torso.to_local(F[k]);
        // to_local takes a point, so a direction is first added to the torso's position, which it
        // subtracts again. The bars and the spine below are turned the same way.
        now.pelvis[k] = torso.to_local(torso.position + n);
    }
    vec3 base_local = {0.0f, b.hips[0][1], b.hips[0][2]};
    out->spine_base = torso.to_world(base_local);
    now.spine_base = base_local;
    now.neck = (now.shoulders[0] + now.shoulders[1]) * 0.5f;
    now.bars = torso.to_local(torso.position + (G[1] - G[0]));
    now.spine = torso.to_local(torso.position + spine);
    now.side = {1, 0, 0};

    // At rest, as the models were made: hands on the grips and feet on the
    // pegs at the start pose, the knee planes across the pelvis.
    joint_set rest;
    vec3 tp = v3(row->torso_pos);
    for (int k = 0; k < 2; ++k) {
        rest.shoulders[k] = v3(b.shoulders[k]);
        rest.elbows[k] = v3(b.rest_bones[k]);
        // Only positions are added and subtracted, so this takes the start poses as having no
        // rotation between frame, fork and torso.
        rest.grips[k] = v3(row->upper_fork_pos) + v3(b.grips[k]) - tp;
        rest.hips[k] = v3(b.hips[k]);
        rest.knees[k] = v3(b.rest_bones[4 + k]);
        rest.feet[k] = v3(row->frame_pos) + v3(b.pegs[k]) - tp;
        rest.pelvis[k] = unit_or(v3(b.hips[1]) - v3(b.hips[0]), {1, 0, 0});
    }
    rest.spine_base = v3(b.rest_bones[8]);
    rest.neck = (rest.shoulders[0] + rest.shoulders[1]) * 0.5f;
    rest.bars = rest.grips[1] - rest.grips[0];
    rest.spine = {0.0f, b.shoulders[0][1] - b.hips[0][1], b.shoulders[0][2] - b.hips[0][2]};
    rest.side = {1, 0, 0};

    float now_frames[rider_bone_count][9], rest_frames[rider_bone_count][9];
    bone_frames(now, now_frames);
    bone_frames(rest, rest_frames);
    // Each bone's pivot now, in the order of bone_frames: elbows for the forearms, shoulders for
    // the upper arms, knees for the shins, hips for the thighs and the base for the spine.
    const vec3 now_at[rider_bone_count] = {now.elbows[0], now.elbows[1], now.shoulders[0], now.shoulders[1], now.knees[0],
                                           now.knees[1],  now.hips[0],   now.hips[1],      now.spine_base};
    for (int i = 0; i < rider_bone_count; ++i) {
        // The centre is the pivot at rest and the translation the same pivot now, both in the
        // torso's frame.
        std::memcpy(out->bone_centres[i], b.rest_bones[i], sizeof(float) * 3);
        out->bone_translations[i][0] = now_at[i].x;
        out->bone_translations[i][1] = now_at[i].y;
        out->bone_translations[i][2] = now_at[i].z;
        skin_rotation(now_frames[i], rest_frames[i], out->bone_rotations[i]);
    }
}

void rider_head_rotation(const rider* r, const float torso_rotation[9], float out[9])
{
    pose torso;
    torso.position = {0, 0, 0};
    std::memcpy(torso.R, torso_rotation, sizeof torso.R);
    vec3 forward = -torso.axis(2), up = torso.axis(1);
    vec3 v = {0, 0, 0};
    // Without a torso body the speed stays 0 and the head looks straight ahead.
    if (r->bodies[body_torso]) {
        const dReal* w = dBodyGetLinearVel(r->bodies[body_torso]);
        v = {(float)w[0], (float)w[1], (float)w[2]};
    }
    // Only the forward part of the motion turns the head.
    float back = dot(v, torso.axis(2));
    // z points backwards, so a positive share along it is backward motion. Taking it out leaves a
    // rider sliding back with only the sideways and vertical parts.
    if (back > 0.0f)
        v = v - torso.axis(2) * back;
    float speed = length(v);
    // Toward the motion by up to three quarters at 32 ft/s, raised a little
    // with speed (7/1200 per ft/s, at most half).
    vec3 aim = forward;
    // At 16 ft/s the aim goes 0.375 of the way toward the motion. At a near stop the direction of
    // travel means little and dividing by the speed is risky, so the aim stays forward.
    if (speed > 0.5f) {
        float share = 0.75f * clampf(speed / 32.0f, 0.0f, 1.0f);
        aim = unit_or(forward + (v * (1.0f / speed) - forward) * share, forward);
    }
    // The capped share is halved again, so 60 ft/s adds 0.175 of the up axis and the most it adds
    // is a quarter.
    aim = unit_or(aim + up * std::fmin(speed * (7.0f / 1200.0f), 0.5f) * 0.5f, forward);
    // Within a cone of cos 2/sqrt 13 (about 56 degrees) of straight ahead.
    const float cone = 2.0f / std::sqrt(13.0f);
    float c = dot(aim, forward);
    if (c < cone) {
        // The aim keeps its side of the cone and is only drawn in to the edge. Both parts are unit
        // and square to each other, so the new aim is again a unit vector.
        vec3 sideways = unit_or(aim - forward * c, up);
        aim = forward * cone + sideways * std::sqrt(1.0f - cone * cone);
    }
    vec3 z = -aim;
    // Using the torso's up keeps the helmet from rolling against the shoulders. The cone holds the
    // aim at least 33 degrees away from up, so this cross product does not vanish.
    vec3 x = unit_or(cross(up, z), torso.axis(0));
    vec3 y = cross(z, x);
    const vec3 cols[3] = {x, y, z};
    for (int col = 0; col < 3; ++col) {
        out[col] = cols[col].x;
        out[3 + col] = cols[col].y;
        out[6 + col] = cols[col].z;
    }
}

// Only sends vertices, so it must be called between the begin and end of a quad list. The black
// square is sent in both windings and shows from either side with face culling on, while the two
// coloured ones get one winding each. The colour is left white.
void draw_debug_marker(const float p[3], const float colour[3], float height)
{
    auto square = [&](float y, float half, bool reversed) {
        const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        for (int i = 0; i < 4; ++i) {
            const float* c = corners[reversed ? 3 - i : i];
            tqglVertex3f(p[0] + c[0], y, p[2] + c[1]);
        }
    };
    imm_color[0] = imm_color[1] = imm_color[2] = 0.0f;
    imm_color[3] = 1.0f;
    square(p[1], 1.5f, false);
    square(p[1], 1.5f, true);
    imm_color[0] = colour[0], imm_color[1] = colour[1], imm_color[2] = colour[2];
    square(p[1] + height, 1.0f, false);
    square(p[1] - height, 1.0f, true);
    imm_color[0] = imm_color[1] = imm_color[2] = 1.0f;
}

// The radius about the frame body that holds what draw_rider may draw, 0 when there is no rider or
// no frame body.
float rider_draw_reach(const rider* r)
{
    if (!r || !r->bodies[body_frame])
        return 0.0f;
    const vec3 centre = body_pose(r->bodies[body_frame]).position;
    float reach = 0.0f;
    auto hold = [&](vec3 carrier, const model* m, float slack) {
        // Distance to the carrier plus the model's radius bounds the model however it is turned: a
        // wheel of radius 1.2 ft at 2.5 ft reaches 3.7 ft. The slack covers parts that move away
        // from the carrier.
        if (m)
            reach = std::fmax(reach, length(carrier - centre) + model_radius(m) + slack);
    };
    auto on_body = [&](int body, const model* m) {
        if (m && r->bodies[body])
            hold(body_pose(r->bodies[body]).position, m, 0.0f);
    };
    on_body(body_frame, r->frame.mesh);
    on_body(body_frame, r->side_plates_model);
    on_body(body_upper_fork, r->upper_fork.mesh);
    on_body(body_upper_fork, r->front_plate_model);
    on_body(body_lower_fork, r->lower_fork.mesh);
    on_body(body_swingarm, r->swingarm.mesh);
    on_body(body_front_wheel, r->front_wheel.mesh);
    on_body(body_rear_wheel, r->rear_wheel.mesh);
    if (!r->bodies[body_torso] || !r->bodies[body_upper_fork])
        return reach;
    float tp[3], tr[9];
    // The leaned torso is measured, not the body's own pose, because that is the one drawn.
    rider_drawing_torso(r, tp, tr);
    const vec3 torso = v3(tp);
    const bike_model* row = bike_model_at(r->bike_index);
    float limb = 0.0f, head = 0.0f;
    if (row) {
        const bike_body_points& b = row->body_points;
        // A skinned limb can swing beyond the model's rest radius, by at most about the longer of
        // a whole arm and a whole leg. The head model sits at its own offset from the torso, which
        // is its slack.
        limb = std::fmax(b.upper_arm + b.forearm, b.thigh + b.shin);
        head = length(v3(b.head));
    }
    hold(torso, r->body_model, limb);
    hold(torso, r->body_fp_model, limb);
    hold(torso, r->rider_plate_model, limb);
    hold(torso, r->head_model, head);
    return reach;
}

void draw_rider(const rider* r, int kind, const float camera[3])
{
    if (!r || !r->bodies[body_frame])
        return;
    // The shared scene's camera is replaced for this call only and put back at the end, so a
    // return added in between must restore it too.
    float kept_camera[3];
    std::memcpy(kept_camera, model_draw_scene.camera_position, sizeof kept_camera);
    if (camera)
        std::memcpy(model_draw_scene.camera_position, camera, sizeof kept_camera);
    // The rear parts are left out when only the bike or the first-person view is wanted, but a
    // crash brings them back.
    const bool hidden = kind != rider_draw_all && r->crash_timer == 0;

    // Only the frame was tested above; the other five bodies, and the torso when a body, plate or
    // head is drawn, must exist with it.
    pose frame = body_pose(r->bodies[body_frame]);
    pose upper = body_pose(r->bodies[body_upper_fork]);
    pose lower = body_pose(r->bodies[body_lower_fork]);
    pose swingarm = body_pose(r->bodies[body_swingarm]);
    pose front = body_pose(r->bodies[body_front_wheel]);
    pose rear = body_pose(r->bodies[body_rear_wheel]);

    // Not filled in here. It is built below only when a body or a rider plate will use it, and
    // every later use depends on one of those.
    rider_skeleton skeleton;
    const model* body = nullptr;
    if (kind != rider_draw_bike && r->body_model)
        body = kind == rider_draw_first_person && r->body_fp_model ? r->body_fp_model : r->body_model;
    const model* rider_plate = kind == rider_draw_all ? r->rider_plate_model : nullptr;
    if (body || rider_plate)
        rider_build_skeleton(r, &skeleton);
    const model* head = kind == rider_draw_all ? r->head_model : nullptr;
    pose head_pose;
    if (head) {
        float tp[3], tr[9];
        // The skeleton already holds the leaned torso, so the head sits on the same pose as the
        // body without working it out twice.
        if (body) {
            std::memcpy(tp, skeleton.torso_position, sizeof tp);
            std::memcpy(tr, skeleton.torso_rotation, sizeof tr);
        } else {
            rider_drawing_torso(r, tp, tr);
        }
        pose torso;
        torso.position = v3(tp);
        std::memcpy(torso.R, tr, sizeof tr);
        const bike_model* row = bike_model_at(r->bike_index);
        head_pose.position = torso.to_world(row ? v3(row->body_points.head) : vec3{0, 0, 0});
        rider_head_rotation(r, tr, head_pose.R);
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // Starts afresh in each call, since textures bound elsewhere between calls would make its
    // record wrong.
    bound_units bound;
    bind_set(r->bike_skin, &bound);
    rigid(r->frame.mesh, frame, false);
    rigid(r->upper_fork.mesh, upper, false);
    rigid(r->lower_fork.mesh, lower, false);
    if (!hidden)
        rigid(r->swingarm.mesh, swingarm, false);
    bind_set(r->wheels_skin, &bound);
    rigid(r->front_wheel.mesh, front, false);
    if (!hidden)
        rigid(r->rear_wheel.mesh, rear, false);
    if (body) {
        bind_set(r->body_skin, &bound);
        skinned(body, skeleton, false);
    }
    if (head) {
        bind_set(r->head_skin, &bound);
        rigid(head, head_pose, false);
    }
    // The number plates have no normal or specular map of their own, so bind_set gives them the
    // flat and blank ones.
    const rider_skin plate = {r->plate_texture, 0, 0};
    bind_set(plate, &bound);
    rigid(r->front_plate_model, upper, false);
    rigid(r->side_plates_model, frame, false);
    if (rider_plate)
        skinned(rider_plate, skeleton, false);

    // Reflection layers, added over what is drawn.
    bool begun = false;
    // Switches to the reflection state once, at the first model that has an alpha part, and not at
    // all when none has. It binds textures behind the back of bound, so no bind_set may follow it
    // in this call.
    auto begin_alpha = [&]() {
        if (begun)
            return;
        begun = true;
        glBlendFunc(GL_ONE, GL_ONE);
        tqglActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, 0);
        specular_map_bound = 0;
        tqglUseShader(shader_norm_env);
        tqglActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, (GLuint)track_sky.sky_textures[sky_face_count - 1]);
    };
    auto rigid_alpha = [&](const model* m, const pose& p) {
        if (m && model_has_alpha(m)) {
            begin_alpha();
            rigid(m, p, true);
        }
    };
    auto skinned_alpha = [&](const model* m) {
        if (m && model_has_alpha(m)) {
            begin_alpha();
            skinned(m, skeleton, true);
        }
    };
    rigid_alpha(r->frame.mesh, frame);
    rigid_alpha(r->upper_fork.mesh, upper);
    // The lower fork and front wheel lose only their reflection here; their opaque parts were
    // drawn above in every view.
    if (!hidden) {
        rigid_alpha(r->lower_fork.mesh, lower);
        rigid_alpha(r->swingarm.mesh, swingarm);
        rigid_alpha(r->front_wheel.mesh, front);
        rigid_alpha(r->rear_wheel.mesh, rear);
    }
    if (body)
        skinned_alpha(body);
    if (head)
        rigid_alpha(head, head_pose);
    rigid_alpha(r->front_plate_model, upper);
    rigid_alpha(r->side_plates_model, frame);
    if (rider_plate)
        skinned_alpha(rider_plate);

    // Back to unlit drawing with plain alpha blending and unit 0 active, whether or not a
    // reflection layer was drawn.
    tqglActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    tqglActiveTexture(GL_TEXTURE0);
    tqglUseShader(shader_unlit);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    specular_map_bound = 0;

    // The path is an untyped array, and the element size is checked before its items are read as
    // line_point.
    if (settings.debug_level == 2 && r->autopilot_path.count > 0 && r->autopilot_path.data &&
        r->autopilot_path.element_size == (int)sizeof(line_point)) {
        glBindTexture(GL_TEXTURE_2D, blank_texture);
        glDisable(GL_BLEND);
        tqglBegin(GL_QUADS);
        imm_in_primitive = 1;
        static const float white[3] = {1, 1, 1}, airborne[3] = {0.5f, 0.5f, 1}, grey[3] = {0.5f, 0.5f, 0.5f};
        for (int i = 0; i < r->autopilot_path.count; ++i) {
            const line_point* p = static_cast<const line_point*>(dyn_array_at(&r->autopilot_path, i));
            const float at[3] = {p->x, p->y, p->z};
            // The point the rider is at stands out in white with its squares twice as far apart.
            // Among the others a negative speed marks an airborne point.
            if (i == r->path_index)
                draw_debug_marker(at, white, 0.25f);
            else
                draw_debug_marker(at, p->speed < 0.0f ? airborne : grey, 0.125f);
        }
        imm_in_primitive = 0;
        tqglEnd();
        glEnable(GL_BLEND);
    }
    std::memcpy(model_draw_scene.camera_position, kept_camera, sizeof kept_camera);
}
