// Rider drawing: the limb solver (with targets too far, too near and at the
// root), bone frames, the torso's lean toward the bars, the skeleton of the
// default rider against its models' rest pose, the helmet's cone, and the
// passes of draw_rider on the recording fake GL (what each kind draws, the
// hidden parts, the texture units and programs, the plate texture and the
// path markers).
#include "frames_fixture.h"

#include "riders/rider_draw.h"

#include "core/fake_gl.h"
#include "core/gl.h"
#include "core/gl_batch.h"
#include "core/gl_matrix.h"
#include "core/models.h"
#include "core/settings.h"
#include "core/textures.h"
#include "terrain/track.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

float distance(vec3 a, vec3 b)
{
    return std::sqrt(length_sq(a - b));
}

struct ik_case {
    const char* label;
    vec3 target;
    float l1, l2;
};

void PrintTo(const ik_case& c, std::ostream* out)
{
    *out << c.label;
}

class LimbSolver : public ::testing::TestWithParam<ik_case> {};

TEST_P(LimbSolver, TheJointIsFiniteOnTheHintsSideAtTheFirstLength)
{
    const ik_case& c = GetParam();
    const vec3 root = {1, 2, 3}, hint = {1, 2, 6}; // hint toward +z
    vec3 target = root + c.target;
    vec3 j = limb_ik(root, c.l1, target, c.l2, hint);
    ASSERT_TRUE(std::isfinite(j.x) && std::isfinite(j.y) && std::isfinite(j.z));
    EXPECT_NEAR(distance(j, root), c.l1, 1e-4f);
    EXPECT_GE(j.z - root.z, -1e-5f);
    float h = distance(target, root);
    if (h > 1e-3f && h < 0.94f * (c.l1 + c.l2) && h > std::fabs(c.l1 - c.l2) + 1e-3f) {
        EXPECT_NEAR(distance(j, target), c.l2, 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, LimbSolver,
    ::testing::Values(ik_case{"within_reach", {0, -1.5f, 0}, 1.0f, 1.2f},
                      ik_case{"beyond_reach_stays_bent", {0, -5.0f, 0}, 1.0f, 1.2f},
                      ik_case{"nearer_than_the_difference", {0, -0.05f, 0}, 0.9f, 1.4f},
                      ik_case{"at_the_root", {0, 0, 0}, 0.9f, 1.15f},
                      ik_case{"at_the_root_equal_lengths", {0, 0, 0}, 1.0f, 1.0f},
                      ik_case{"hint_along_the_limb", {0, 0, 1.5f}, 1.0f, 1.2f}),
    [](const ::testing::TestParamInfo<ik_case>& info) { return std::string(info.param.label); });

TEST(LimbSolverBend, BeyondReachTheJointStaysOffTheLine)
{
    vec3 j = limb_ik({0, 0, 0}, 1.0f, {0, -10, 0}, 1.0f, {0, 0, 1});
    // At 0.95 of the reach: cos = 0.95, so the joint is sin(acos 0.95) out.
    EXPECT_NEAR(j.z, std::sqrt(1.0f - 0.95f * 0.95f), 1e-4f);
    EXPECT_NEAR(j.y, -0.95f, 1e-4f);
}

TEST(BoneFrame, RowsAreOrthonormalWithTheBoneSecond)
{
    float rows[9];
    bone_frame(rows, {0, 2, 0}, {0, 0, 0}, {0, 0, 1});
    EXPECT_FLOAT_EQ(rows[4], 1.0f); // a = +y
    EXPECT_FLOAT_EQ(rows[6], -1.0f); // w = unit(z x y) = -x
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            float d = rows[3 * i] * rows[3 * k] + rows[3 * i + 1] * rows[3 * k + 1] + rows[3 * i + 2] * rows[3 * k + 2];
            EXPECT_NEAR(d, i == k ? 1.0f : 0.0f, 1e-6f);
        }
    // A hint along the bone still gives a frame.
    bone_frame(rows, {0, 2, 0}, {0, 0, 0}, {0, 5, 0});
    for (float v : rows)
        EXPECT_TRUE(std::isfinite(v));
}

// Riders with their models and textures on the fake GL.
class RiderDraw : public FramesFixture {
protected:
    void SetUp() override
    {
        FramesFixture::SetUp();
        rider_set_headless(0);
        fake_gl_reset();
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        ASSERT_EQ(create_shaders(), 1);
        kept_settings = settings;
    }
    void TearDown() override
    {
        settings = kept_settings;
        FramesFixture::TearDown();
        delete_shaders();
        delete_models(1);
        delete_textures(1);
        gl_set_loader(nullptr);
    }
    rider* looks(int slot)
    {
        rider* r = make(slot);
        if (r)
            stand(r, 100, 100);
        return r;
    }
    int draws_from(size_t first) const
    {
        return (int)(fake_gl.draws.size() - first);
    }
    settings_record kept_settings;
};

// Skinning moves a rest point on bone i: rotation (v - centre) + translation.
vec3 skin(const rider_skeleton& s, int bone, vec3 v)
{
    const float* R = s.bone_rotations[bone];
    vec3 d = {v.x - s.bone_centres[bone][0], v.y - s.bone_centres[bone][1], v.z - s.bone_centres[bone][2]};
    return {R[0] * d.x + R[3] * d.y + R[6] * d.z + s.bone_translations[bone][0],
            R[1] * d.x + R[4] * d.y + R[7] * d.z + s.bone_translations[bone][1],
            R[2] * d.x + R[5] * d.y + R[8] * d.z + s.bone_translations[bone][2]};
}

vec3 torso_local(const rider_skeleton& s, vec3 w)
{
    const float* R = s.torso_rotation;
    vec3 d = {w.x - s.torso_position[0], w.y - s.torso_position[1], w.z - s.torso_position[2]};
    return {R[0] * d.x + R[3] * d.y + R[6] * d.z, R[1] * d.x + R[4] * d.y + R[7] * d.z,
            R[2] * d.x + R[5] * d.y + R[8] * d.z};
}

TEST_F(RiderDraw, TheSkinnedHandsAndFeetReachTheGripsAndPegs)
{
    rider* r = looks(0);
    ASSERT_NE(r, nullptr);
    const bike_model& row = *rider_get_bike_model(r);
    const vec3 tp = {row.torso_pos[0], row.torso_pos[1], row.torso_pos[2]};
    for (float steer : {0.0f, 0.5f, -0.5f}) {
        // The bars turned by hand.
        dQuaternion q;
        dQFromAxisAndAngle(q, row.upper_fork_pos[0] - row.lower_fork_pos[0],
                           row.upper_fork_pos[1] - row.lower_fork_pos[1],
                           row.upper_fork_pos[2] - row.lower_fork_pos[2], steer);
        dBodySetQuaternion(r->bodies[body_upper_fork], q);
        rider_skeleton s;
        rider_build_skeleton(r, &s);
        for (int k = 0; k < 2; ++k) {
            vec3 rest_grip = vec3{row.upper_fork_pos[0], row.upper_fork_pos[1], row.upper_fork_pos[2]} +
                             vec3{row.body_points.grips[k][0], row.body_points.grips[k][1], row.body_points.grips[k][2]} -
                             tp;
            vec3 rest_foot = vec3{row.frame_pos[0], row.frame_pos[1], row.frame_pos[2]} +
                             vec3{row.body_points.pegs[k][0], row.body_points.pegs[k][1], row.body_points.pegs[k][2]} - tp;
            // The rest hand lands within the forearm's stretch of the grip
            // (the limb never straightens past 0.95 of its reach).
            EXPECT_LT(distance(skin(s, k, rest_grip), torso_local(s, s.grips[k])), 0.25f) << steer << " arm " << k;
            EXPECT_LT(distance(skin(s, 4 + k, rest_foot), torso_local(s, s.feet[k])), 0.25f) << "leg " << k;
            // The elbows bend out and down; the knees forward.
            EXPECT_LT(s.elbows[k].y, s.shoulders[k].y);
            EXPECT_LT(s.knees[k].z, s.hips[k].z);
            EXPECT_NEAR(distance(s.elbows[k], s.shoulders[k]), row.body_points.upper_arm, 1e-3f);
            EXPECT_NEAR(distance(s.knees[k], s.hips[k]), row.body_points.thigh, 1e-3f);
        }
        EXPECT_LT(s.elbows[0].x, s.shoulders[0].x + 0.2f);
        EXPECT_GT(s.elbows[1].x, s.shoulders[1].x - 0.2f);
    }
    // At the start pose every bone is near its rest place.
    dQuaternion identity = {1, 0, 0, 0};
    dBodySetQuaternion(r->bodies[body_upper_fork], identity);
    rider_skeleton s;
    rider_build_skeleton(r, &s);
    for (int i = 0; i < rider_bone_count; ++i) {
        vec3 c = {s.bone_centres[i][0], s.bone_centres[i][1], s.bone_centres[i][2]};
        vec3 t = {s.bone_translations[i][0], s.bone_translations[i][1], s.bone_translations[i][2]};
        EXPECT_LT(distance(c, t), 0.3f) << "bone " << i;
    }
}

TEST_F(RiderDraw, TheTorsoLeansTowardTheBarsOnlyWithinReach)
{
    rider* r = looks(0);
    ASSERT_NE(r, nullptr);
    const bike_model& row = *rider_get_bike_model(r);
    float p[3], R[9];
    const dReal* tp = dBodyGetPosition(r->bodies[body_torso]);
    // Out of reach: the torso 2 ft back.
    dBodySetPosition(r->bodies[body_torso], tp[0], tp[1], tp[2] + 2.0);
    rider_drawing_torso(r, p, R);
    EXPECT_FLOAT_EQ(p[2], (float)dBodyGetPosition(r->bodies[body_torso])[2]);
    EXPECT_FLOAT_EQ(R[4], 1.0f);
    // On the seat the bars are near: leaned, with the hip pivot in place.
    dBodySetPosition(r->bodies[body_torso], tp[0], tp[1], tp[2] - 2.0);
    const float* hip = row.body_points.hips[0];
    rider_drawing_torso(r, p, R);
    const dReal* now = dBodyGetPosition(r->bodies[body_torso]);
    float hip_then[3] = {(float)now[0] + hip[0], (float)now[1] + hip[1], (float)now[2] + hip[2]};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p[i] + R[3 * i] * hip[0] + R[3 * i + 1] * hip[1] + R[3 * i + 2] * hip[2], hip_then[i], 1e-5f);
    EXPECT_LT(R[4], 0.9999f); // y tilted toward z
    EXPECT_GT(R[7], 0.01f);
}

TEST_F(RiderDraw, TheHelmetTurnsWithinItsCone)
{
    rider* r = looks(0);
    ASSERT_NE(r, nullptr);
    float tp[3], tr[9], head[9];
    rider_drawing_torso(r, tp, tr);
    const struct {
        const char* label;
        float vx, vz;
        float least_cos;
    } cases[] = {{"still", 0, 0, 0.999f}, {"forward, raised with speed", 0, -40, 0.99f}, {"sideways fast", 60, 0, 0.5547f}};
    for (auto c : cases) {
        dBodySetLinearVel(r->bodies[body_torso], c.vx, 0, c.vz);
        rider_head_rotation(r, tr, head);
        // The helmet's front (-z) against the torso's.
        float c_front = head[2] * tr[2] + head[5] * tr[5] + head[8] * tr[8];
        EXPECT_GE(c_front, c.least_cos - 1e-4f) << c.label;
        float det = head[0] * (head[4] * head[8] - head[5] * head[7]) - head[1] * (head[3] * head[8] - head[5] * head[6]) +
                    head[2] * (head[3] * head[7] - head[4] * head[6]);
        EXPECT_NEAR(det, 1.0f, 1e-4f) << c.label;
    }
    // Going sideways turns it toward the motion: its front gains +x.
    EXPECT_LT(head[2], -0.3f);
}

TEST_F(RiderDraw, ABodyMatrixIsItsPoseOnTheStack)
{
    rider* r = looks(0);
    ASSERT_NE(r, nullptr);
    dQuaternion q;
    dQFromAxisAndAngle(q, 0, 1, 0, 0.5);
    dBodySetQuaternion(r->bodies[body_frame], q);
    tqglMatrixMode(GL_MODELVIEW);
    tqglLoadIdentity();
    tqglTranslatef(1, 2, 3);
    int depth = matrix_stacks.depth[0];
    float p[3], R[9];
    body_model_matrix(r->bodies[body_frame], p, R);
    EXPECT_EQ(matrix_stacks.depth[0], depth + 1);
    const dReal* at = dBodyGetPosition(r->bodies[body_frame]);
    const dReal* rot = dBodyGetRotation(r->bodies[body_frame]);
    const float* m = matrix_top(0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(p[i], (float)at[i]);
        EXPECT_NEAR(m[12 + i], (float)at[i] + (float)(i + 1), 1e-4f);
        for (int j = 0; j < 3; ++j) {
            EXPECT_FLOAT_EQ(R[3 * i + j], (float)rot[4 * i + j]);
            EXPECT_NEAR(m[4 * j + i], (float)rot[4 * i + j], 1e-6f); // column-major
        }
        EXPECT_EQ(m[4 * i + 3], 0.0f);
    }
    EXPECT_EQ(m[15], 1.0f);
    tqglPopMatrix();
    EXPECT_EQ(matrix_stacks.depth[0], depth);
}

TEST_F(RiderDraw, EachKindDrawsItsParts)
{
    rider* r = looks(0);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->body_model, nullptr);
    ASSERT_NE(r->head_model, nullptr);
    const float camera[3] = {110, 6, 100};
    size_t first = fake_gl.draws.size();
    draw_rider(r, rider_draw_all, camera);
    int all = draws_from(first);
    // Frame, forks, swingarm, wheels, body, head, two plates, rider plate.
    EXPECT_GE(all, 11);
    EXPECT_TRUE(fake_gl.errors.empty()) << fake_gl.errors.front();
    first = fake_gl.draws.size();
    draw_rider(r, rider_draw_bike, camera);
    int bike = draws_from(first);
    first = fake_gl.draws.size();
    draw_rider(r, rider_draw_first_person, camera);
    int first_person = draws_from(first);
    // The bike alone loses body, head and back number, and (not crashed)
    // the swingarm and rear wheel; the first-person view adds its body.
    EXPECT_EQ(all - bike, 5);
    EXPECT_EQ(first_person - bike, 1);
    // Crashed, the watched rider's swingarm and rear wheel come back.
    r->crash_timer = 20;
    first = fake_gl.draws.size();
    draw_rider(r, rider_draw_bike, camera);
    EXPECT_EQ(draws_from(first), bike + 2);
    // Without a first-person body model, the body itself.
    r->crash_timer = 0;
    model* fp = r->body_fp_model;
    r->body_fp_model = nullptr;
    first = fake_gl.draws.size();
    draw_rider(r, rider_draw_first_person, camera);
    EXPECT_EQ(draws_from(first), first_person);
    r->body_fp_model = fp;
    // Everything textured is drawn with the lit program and ends unlit.
    GLuint lit = shader_programs.programs[shader_norm_spec_lit].program;
    for (size_t i = first; i < fake_gl.draws.size(); ++i)
        EXPECT_EQ(fake_gl.draws[i].program, lit);
    EXPECT_EQ(fake_gl.current_program, shader_programs.programs[shader_unlit].program);
    EXPECT_TRUE(fake_gl.errors.empty()) << fake_gl.errors.front();
}

// With the frame's view set, a rigid part whose sphere lies wholly outside it
// is left out; the skinned body and back number always go to the GL. The
// camera stands 10 ft off the frame body along x, at its height.
TEST_F(RiderDraw, PartsWhollyOutsideTheViewAreLeftOut)
{
    rider* r = looks(0);
    ASSERT_NE(r, nullptr);
    const dReal* at = dBodyGetPosition(r->bodies[body_frame]);
    const float camera[3] = {float(at[0]) + 10.0f, float(at[1]), float(at[2])};
    // Row-major, columns right, up, backward: looking along -x, and along +x.
    const float toward[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    const float away[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    auto draws = [&](int culls, const float* rotation, float half) {
        model_draw_scene.culls = culls;
        std::memcpy(model_draw_scene.view_rotation, rotation, sizeof model_draw_scene.view_rotation);
        model_draw_scene.half_width = model_draw_scene.half_height = half;
        model_draw_scene.far_plane = 1000.0f;
        size_t first = fake_gl.draws.size();
        draw_rider(r, rider_draw_all, camera);
        model_draw_scene.culls = 0;
        return draws_from(first);
    };
    const int all = draws(0, away, 1.0f);
    EXPECT_GE(all, 11);
    EXPECT_EQ(draws(1, toward, 1.0f), all);  // the whole rider in a wide view
    EXPECT_EQ(draws(1, away, 1.0f), 2);      // behind the eye: body and back number only
    const int narrow = draws(1, toward, 0.001f); // a thin view through the frame body
    EXPECT_GT(narrow, 2);
    EXPECT_LT(narrow, all);
    EXPECT_EQ(draws(1, toward, 0.001f) , narrow);
    EXPECT_TRUE(fake_gl.errors.empty()) << fake_gl.errors.front();
}

// The rider's triangles drawn from the camera at a distance from the frame,
// with the level-of-detail settings; cases of one rank draw the same
// triangles, and each rank fewer than the rank before. Within 16 ft every
// part keeps its full model (the parts sit within a few feet of the frame,
// so no case lies near a switch at 16, 32, 64 or 128 ft); the scale and
// bias move the switches.
struct rider_level_case {
    float distance, scale, bias;
    int rank; // 0 the full models, then coarser
};

TEST_F(RiderDraw, DistantRidersDrawCoarserLevels)
{
    const rider_level_case cases[] = {
        {1, 1, 0, 0},      {10, 1, 0, 0},     {24, 1, 0, 1},      {45, 1, 0, 2},    {90, 1, 0, 3},
        {200, 1, 0, 4},    {1000, 1, 0, 4},   {100, 0.1f, 0, 0},  {10, 2.4f, 0, 1}, {10, 1, 10, 1},
        {20, 1, 20, 2},    {1, 1, 130, 4},    {90, 1, -40, 2}};
    rider* r = looks(0);
    ASSERT_NE(r, nullptr);
    const dReal* p = dBodyGetPosition(r->bodies[body_frame]);
    int by_rank[5] = {-1, -1, -1, -1, -1};
    for (const rider_level_case& c : cases) {
        settings.lod_scale = c.scale;
        settings.lod_bias = c.bias;
        const float camera[3] = {(float)p[0] + c.distance, (float)p[1], (float)p[2]};
        render_triangle_count = 0;
        draw_rider(r, rider_draw_all, camera);
        const int drawn = render_triangle_count;
        const std::string name = case_name("distance_%g_scale_%g_bias_%g", c.distance, c.scale, c.bias);
        if (by_rank[c.rank] < 0)
            by_rank[c.rank] = drawn;
        EXPECT_EQ(drawn, by_rank[c.rank]) << name;
    }
    for (int rank = 1; rank < 5; ++rank)
        EXPECT_LT(by_rank[rank], by_rank[rank - 1]) << rank;
    // The distant rider draws well under half the full triangles.
    EXPECT_LT(by_rank[4] * 3, by_rank[0]);
    EXPECT_TRUE(fake_gl.errors.empty()) << fake_gl.errors.front();
}

// The frame pass leaves a rider out by a sphere round its frame body: every
// vertex of the rigid parts, placed by its body, lies inside it, also with
// the bike lying on its side and the wheels moved apart.
TEST_F(RiderDraw, TheDrawingReachHoldsEveryRigidPart)
{
    rider* r = looks(0);
    ASSERT_NE(r, nullptr);
    for (int pose = 0; pose < 2; ++pose) {
        if (pose == 1) {
            dMatrix3 R;
            dRFromAxisAndAngle(R, 0, 0, 1, 1.5);
            dBodySetRotation(r->bodies[body_frame], R);
            const dReal* w = dBodyGetPosition(r->bodies[body_rear_wheel]);
            dBodySetPosition(r->bodies[body_rear_wheel], w[0] + 2, w[1] - 1, w[2] + 3);
        }
        const float reach = rider_draw_reach(r);
        const dReal* c = dBodyGetPosition(r->bodies[body_frame]);
        struct part {
            int body;
            const model* m;
        } const parts[] = {{body_frame, r->frame.mesh},          {body_upper_fork, r->upper_fork.mesh},
                           {body_lower_fork, r->lower_fork.mesh}, {body_swingarm, r->swingarm.mesh},
                           {body_front_wheel, r->front_wheel.mesh}, {body_rear_wheel, r->rear_wheel.mesh}};
        float farthest = 0.0f;
        for (const part& p : parts) {
            ASSERT_NE(p.m, nullptr);
            const dReal* x = dBodyGetPosition(r->bodies[p.body]);
            const dReal* R = dBodyGetRotation(r->bodies[p.body]);
            for (int i = 0; i < p.m->vertex_count; ++i) {
                const float* v = p.m->positions + 3 * i;
                float d2 = 0.0f;
                for (int k = 0; k < 3; ++k) {
                    float w = (float)(x[k] + R[4 * k] * v[0] + R[4 * k + 1] * v[1] + R[4 * k + 2] * v[2] - c[k]);
                    d2 += w * w;
                }
                farthest = std::fmax(farthest, std::sqrt(d2));
            }
        }
        EXPECT_LE(farthest, reach) << pose;
        EXPECT_LT(reach, farthest + 8.0f) << pose; // the skinned limbs' slack, not a field away
    }
}

TEST_F(RiderDraw, TexturesGoToTheirUnits)
{
    rider* r = looks(0);
    ASSERT_NE(r, nullptr);
    fake_gl.calls.clear();
    draw_rider(r, rider_draw_all, nullptr);
    auto bind_of = [](int texture) { return "glBindTexture(0xde1, " + std::to_string(texture) + ")"; };
    std::string plate = bind_of(r->plate_texture);
    std::string bike = bind_of(r->bike_skin.texture);
    EXPECT_EQ(fake_gl_count(plate.c_str()), 1);
    EXPECT_GE(fake_gl_count(bike.c_str()), 1);
    // Each of the five sets has its three units bound, but a texture a unit
    // already holds from the set before is not bound again.
    int active = 0;
    long bound[3] = {-1, -1, -1};
    for (const std::string& call : fake_gl.calls) {
        unsigned unit = 0;
        long texture = 0;
        if (sscanf(call.c_str(), "glActiveTexture(0x%x)", &unit) == 1)
            active = int(unit - 0x84c0);
        else if (sscanf(call.c_str(), "glBindTexture(0xde1, %ld)", &texture) == 1 && active >= 0 && active < 3) {
            EXPECT_NE(bound[active], texture) << "unit " << active << " bound twice to " << texture;
            bound[active] = texture;
        }
    }
    EXPECT_GE(fake_gl_count("glBindTexture("), 5);
    // Units without maps of their own get the blank and flat textures.
    std::string blank = bind_of((int)blank_texture);
    std::string flat = bind_of((int)flat_normal_texture);
    EXPECT_GE(fake_gl_count(blank.c_str()), 1);
    EXPECT_GE(fake_gl_count(flat.c_str()), 1);
    EXPECT_EQ(specular_map_bound, 0);
}

TEST_F(RiderDraw, PathMarkersAtDebugLevelTwo)
{
    rider* r = looks(0);
    ASSERT_NE(r, nullptr);
    dyn_array_free(&r->autopilot_path);
    dyn_array_init(&r->autopilot_path, sizeof(line_point));
    for (int i = 0; i < 3; ++i) {
        line_point p = {100.0f + i, 3.0f, 100.0f, i == 2 ? -5.0f : 20.0f, 0.0f};
        dyn_array_append(&r->autopilot_path, &p);
    }
    r->path_index = 1;
    settings.debug_level = 0;
    size_t first = fake_gl.draws.size();
    draw_rider(r, rider_draw_all, nullptr);
    int plain = draws_from(first);
    settings.debug_level = 2;
    first = fake_gl.draws.size();
    draw_rider(r, rider_draw_all, nullptr);
    ASSERT_EQ(draws_from(first), plain + 1);
    const fake_gl_draw& markers = fake_gl.draws.back();
    // Four squares of four corners per marker: eight triangles each.
    EXPECT_EQ(fake_gl_triangles(markers).size(), 3u * 8u);
    // The current point's squares stand 0.25 above and below it.
    float highest = -1e9f;
    for (auto& v : markers.attributes[0])
        highest = std::fmax(highest, v[1]);
    EXPECT_FLOAT_EQ(highest, 3.25f);
    EXPECT_TRUE(fake_gl.errors.empty()) << fake_gl.errors.front();
}

} // namespace
