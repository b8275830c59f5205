// The generated bikes and rider read through the real loaders: every file
// the 80 table rows name loads (models on the recording fake GL, textures
// through the texture cache, shapes through the shape reader) with no
// message and no warning; rigid parts sit on their bodies, the tyres are
// tori of the row's R and r, the body models are skinned to the nine bones
// along the limbs they move, the bike textures carry their plate colours,
// and with the bike on its tyres every part sphere clears the ground.
#include "riders/bike_table.h"
#include "riders/sphere_set.h"
#include "tests/test_support.h"

#include "core/alloc.h"
#include "core/fake_gl.h"
#include "core/file_index.h"
#include "core/gl.h"
#include "core/hooks.h"
#include "core/models.h"
#include "core/textures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> messages;

bool ends_with(const char* name, const char* suffix)
{
    size_t n = strlen(name), k = strlen(suffix);
    return n >= k && strcmp(name + n - k, suffix) == 0;
}

vec3 at(const float p[3])
{
    return {p[0], p[1], p[2]};
}

float distance_to_segment(vec3 p, vec3 a, vec3 b)
{
    vec3 d = b - a;
    float t = std::clamp(dot(p - a, d) / dot(d, d), 0.0f, 1.0f);
    vec3 e = p - (a + d * t);
    return std::sqrt(dot(e, e));
}

class BikeData : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::filesystem::path(::testing::TempDir()) / ("bike_data_home_" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        core_hooks hooks{};
        hooks.show_message = [](const char* text) { messages.push_back(text); };
        set_core_hooks(&hooks);
        messages.clear();
        fake_gl_reset();
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        texture_generation = 0;
        model_generation = 0;
    }
    void TearDown() override
    {
        delete_textures(1);
        delete_models(1);
        free_sphere_sets();
        gl_set_loader(nullptr);
        set_core_hooks(nullptr);
        file_index_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("TQ_HOME");
        std::filesystem::remove_all(home);
    }

    const model* model_of(const bike_model& row, int file)
    {
        const model* m = load_model(row.files[file]);
        EXPECT_NE(m, nullptr) << row.files[file];
        return m;
    }

    std::filesystem::path home;
};

TEST_F(BikeData, EveryFileOfEveryRowLoadsWithNoWarning)
{
    log_capture log;
    int models = 0, textures = 0, shapes = 0;
    for (const bike_model& row : bike_models)
        for (const char* name : row.files) {
            if (ends_with(name, ".vm")) {
                EXPECT_NE(load_model(name), nullptr) << row.name << " " << name;
                ++models;
            } else if (ends_with(name, ".png")) {
                EXPECT_NE(read_texture(name), 0) << row.name << " " << name;
                ++textures;
            } else if (ends_with(name, ".shp")) {
                sphere_set* s = load_sphere_set(name);
                EXPECT_NE(s, nullptr) << row.name << " " << name;
                EXPECT_GT(s ? s->count : 0, 0) << name;
                checked_free(s);
                ++shapes;
            } else {
                ADD_FAILURE() << row.name << " names " << name << ", a kind of file no loader reads";
            }
        }
    EXPECT_EQ(models, bike_model_count * 12);
    EXPECT_EQ(textures, bike_model_count * 4);
    EXPECT_EQ(shapes, bike_model_count * 7);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(log.text().find("Warning:"), std::string::npos) << log.text();
}

// The bike, wheel and rider models come with coarser levels from 16 ft, and
// from 32, 64 and 128 ft where that level has fewer triangles still: each
// level a model of the same kind (skinned or rigid) with fewer triangles
// than the one before; the number panels have none.
TEST_F(BikeData, EveryCurvedModelHasItsCoarserLevels)
{
    const int levelled[] = {bike_file_frame_model,      bike_file_upper_fork_model, bike_file_lower_fork_model,
                            bike_file_swingarm_model,   bike_file_front_wheel_model, bike_file_rear_wheel_model,
                            bike_file_head_model,       bike_file_body_model,        bike_file_body_fp_model,
                            bike_file_rider_plate_model};
    for (const bike_model& row : bike_models) {
        for (int file : levelled) {
            const model* m = model_of(row, file);
            if (!m)
                continue;
            std::vector<float> distances;
            int triangles = m->triangle_count;
            for (const model* level = m->next_level; level; level = level->next_level) {
                distances.push_back(level->switch_distance);
                EXPECT_LT(level->triangle_count, triangles) << row.files[file] << " from " << level->switch_distance;
                EXPECT_EQ(level->weights_per_vertex, m->weights_per_vertex) << row.files[file];
                EXPECT_EQ(level->next, nullptr) << row.files[file];
                triangles = level->triangle_count;
            }
            ASSERT_FALSE(distances.empty()) << row.files[file];
            EXPECT_EQ(distances.front(), 16.0f) << row.files[file];
            for (size_t i = 0; i < distances.size(); ++i) {
                const float d = distances[i];
                EXPECT_TRUE(d == 16.0f || d == 32.0f || d == 64.0f || d == 128.0f) << row.files[file] << " from " << d;
                if (i > 0) {
                    EXPECT_GT(d, distances[i - 1]) << row.files[file];
                }
            }
        }
        for (int file : {bike_file_side_plates_model, bike_file_front_plate_model}) {
            const model* m = model_of(row, file);
            EXPECT_EQ(m ? m->next_level : nullptr, nullptr) << row.files[file];
        }
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(BikeData, BikeTexturesCarryTheirPlateColours)
{
    for (const bike_model& row : bike_models) {
        int tid = read_texture(row.files[bike_file_bike_texture]);
        ASSERT_NE(tid, 0) << row.name;
        const char* info = get_texture_info(tid);
        ASSERT_NE(info, nullptr) << row.name;
        for (const char* key : {"[numberbackground:", "[numberforeground:"}) {
            const char* at = strstr(info, key);
            ASSERT_NE(at, nullptr) << row.name << " " << key;
            float c[3] = {-1, -1, -1};
            ASSERT_EQ(sscanf(at + strlen(key), "%f,%f,%f", &c[0], &c[1], &c[2]), 3) << info;
            for (float v : c) {
                EXPECT_GE(v, 0.0f) << info;
                EXPECT_LE(v, 1.0f) << info;
            }
        }
    }
    // The makes differ: a red Honda plate, a yellow Suzuki one.
    const char* honda = get_texture_info(read_texture(bike_model_find("cr125")->files[bike_file_bike_texture]));
    const char* suzuki = get_texture_info(read_texture(bike_model_find("rm125")->files[bike_file_bike_texture]));
    ASSERT_TRUE(honda && suzuki);
    EXPECT_STRNE(honda, suzuki);
}

// The rigid models of a row and the body each is drawn on.
struct rigid_part {
    const char* what;
    int file;
};
const rigid_part kRigidParts[] = {
    {"frame", bike_file_frame_model},           {"upper fork", bike_file_upper_fork_model},
    {"lower fork", bike_file_lower_fork_model}, {"swingarm", bike_file_swingarm_model},
    {"front wheel", bike_file_front_wheel_model}, {"rear wheel", bike_file_rear_wheel_model},
    {"head", bike_file_head_model},             {"side plates", bike_file_side_plates_model},
    {"front plate", bike_file_front_plate_model},
};

vec3 body_position(const bike_model& row, int file)
{
    switch (file) {
    case bike_file_frame_model:
    case bike_file_side_plates_model:
        return at(row.frame_pos);
    case bike_file_upper_fork_model:
    case bike_file_front_plate_model:
        return at(row.upper_fork_pos);
    case bike_file_lower_fork_model:
        return at(row.lower_fork_pos);
    case bike_file_swingarm_model:
        return at(row.swingarm_pos);
    case bike_file_front_wheel_model:
        return at(row.front_wheel.centre);
    case bike_file_rear_wheel_model:
        return at(row.rear_wheel.centre);
    default:
        return at(row.torso_pos) + at(row.body_points.head);
    }
}

TEST_F(BikeData, RigidPartsAreModelledAboutTheirBodies)
{
    for (const bike_model& row : bike_models)
        for (const rigid_part& part : kRigidParts) {
            const model* m = model_of(row, part.file);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->weights_per_vertex, 0) << row.name << " " << part.what;
            EXPECT_GT(m->triangle_count, 1) << row.name << " " << part.what;
            // Placed on its body at the start pose, every part lies within
            // the bike standing on its wheels, right way round.
            vec3 body = body_position(row, part.file);
            float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
            for (int v = 0; v < m->vertex_count; ++v)
                for (int k = 0; k < 3; ++k) {
                    float p = m->positions[3 * v + k] + (&body.x)[k];
                    lo[k] = std::min(lo[k], p);
                    hi[k] = std::max(hi[k], p);
                }
            EXPECT_GT(lo[0], -1.5f) << row.name << " " << part.what;
            EXPECT_LT(hi[0], 1.5f) << row.name << " " << part.what;
            EXPECT_GT(lo[1], -0.2f) << row.name << " " << part.what;
            EXPECT_LT(hi[1], 6.0f) << row.name << " " << part.what;
            EXPECT_GT(lo[2], -0.5f) << row.name << " " << part.what;
            EXPECT_LT(hi[2], 7.5f) << row.name << " " << part.what;
            // The model's middle is its body's neighbourhood, not the
            // bike's origin (the plates sit out on the panels).
            float middle[3];
            for (int k = 0; k < 3; ++k)
                middle[k] = 0.5f * (lo[k] + hi[k]) - (&body.x)[k];
            EXPECT_LT(std::sqrt(middle[0] * middle[0] + middle[1] * middle[1] + middle[2] * middle[2]), 1.8f)
                << row.name << " " << part.what;
        }
}

TEST_F(BikeData, TyresAreToriOfTheRowsRadii)
{
    for (const bike_model& row : bike_models)
        for (int front = 0; front < 2; ++front) {
            const bike_wheel& w = front ? row.front_wheel : row.rear_wheel;
            const model* m = model_of(row, front ? bike_file_front_wheel_model : bike_file_rear_wheel_model);
            ASSERT_NE(m, nullptr);
            // The hub's axle is x: the wheel is round about it and centred.
            float outer = 0, widest_tread = 0, lowest = 0, highest = 0;
            for (int v = 0; v < m->vertex_count; ++v) {
                const float* p = m->positions + 3 * v;
                float radial = std::sqrt(p[1] * p[1] + p[2] * p[2]);
                outer = std::max(outer, radial);
                lowest = std::min(lowest, p[1]);
                highest = std::max(highest, p[1]);
                // Tread vertices lie on the torus: (radial - R)^2 + x^2 = r^2.
                if (radial > w.ring_radius + 0.01f) {
                    float off = std::hypot(radial - w.ring_radius, p[0]);
                    EXPECT_NEAR(off, w.tube_radius, 2e-3f) << row.name << " vertex " << v;
                    widest_tread = std::max(widest_tread, std::fabs(p[0]));
                }
            }
            EXPECT_NEAR(outer, w.ring_radius + w.tube_radius, 2e-3f) << row.name;
            EXPECT_NEAR(lowest, -highest, 2e-3f) << row.name;
            EXPECT_LE(widest_tread, w.tube_radius + 1e-3f) << row.name;
            EXPECT_GT(widest_tread, 0.8f * w.tube_radius) << row.name;
        }
}

// The far end of each bone's limb at the rest pose, in the torso's frame.
struct limb {
    vec3 joint, end;
};

std::vector<limb> limbs_of(const bike_model& row)
{
    const bike_body_points& b = row.body_points;
    vec3 torso = at(row.torso_pos);
    std::vector<limb> out(9);
    for (int k = 0; k < 2; ++k) {
        vec3 grip = at(row.upper_fork_pos) + at(b.grips[k]) - torso;
        vec3 foot = at(row.frame_pos) + at(b.pegs[k]) - torso;
        out[0 + k] = {at(b.rest_bones[0 + k]), grip};
        out[2 + k] = {at(b.rest_bones[2 + k]), at(b.rest_bones[0 + k])};
        out[4 + k] = {at(b.rest_bones[4 + k]), foot};
        out[6 + k] = {at(b.rest_bones[6 + k]), at(b.rest_bones[4 + k])};
    }
    out[8] = {at(b.rest_bones[8]), (at(b.shoulders[0]) + at(b.shoulders[1])) * 0.5f};
    return out;
}

struct skinned_part {
    const char* what;
    int file;
};

class SkinnedParts : public BikeData, public ::testing::WithParamInterface<skinned_part> {};

TEST_P(SkinnedParts, FollowTheNineBonesAlongTheirLimbs)
{
    const bike_model& row = bike_models[0];
    const model* m = model_of(row, GetParam().file);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->weights_per_vertex, 9);
    std::vector<limb> limbs = limbs_of(row);
    int per_bone[9] = {};
    for (int v = 0; v < m->vertex_count; ++v) {
        const float* w = m->weights + 4 * v;
        const int32_t* bone = m->bones + 4 * v;
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-4f);
        int heaviest = 0;
        for (int i = 1; i < 4; ++i)
            if (w[i] > w[heaviest])
                heaviest = i;
        ASSERT_GE(bone[heaviest], 0);
        ASSERT_LT(bone[heaviest], 9);
        ++per_bone[bone[heaviest]];
        // A vertex moves with a bone whose limb it is part of: within a
        // limb's thickness of the stretch from its joint to its far end.
        vec3 p = {m->positions[3 * v], m->positions[3 * v + 1], m->positions[3 * v + 2]};
        const limb& l = limbs[(size_t)bone[heaviest]];
        EXPECT_LT(distance_to_segment(p, l.joint, l.end), 0.75f)
            << GetParam().what << " vertex " << v << " on bone " << bone[heaviest];
    }
    if (GetParam().file == bike_file_rider_plate_model) {
        EXPECT_EQ(per_bone[8], m->vertex_count); // the back number rides the spine
    } else {
        for (int b = 0; b < 8; ++b)
            EXPECT_GT(per_bone[b], 10) << GetParam().what << " bone " << b;
    }
    if (GetParam().file == bike_file_body_fp_model) {
        // Nothing of the first-person body inside the helmet, where the
        // eyes are.
        vec3 head = at(row.body_points.head);
        for (int v = 0; v < m->vertex_count; ++v) {
            vec3 p = {m->positions[3 * v], m->positions[3 * v + 1], m->positions[3 * v + 2]};
            vec3 d = p - head;
            EXPECT_GT(dot(d, d), 0.42f * 0.42f) << "vertex " << v;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rider, SkinnedParts,
                         ::testing::Values(skinned_part{"Body", bike_file_body_model},
                                           skinned_part{"FirstPersonBody", bike_file_body_fp_model},
                                           skinned_part{"BackNumber", bike_file_rider_plate_model}),
                         [](const ::testing::TestParamInfo<skinned_part>& info) { return std::string(info.param.what); });

TEST_F(BikeData, OnItsTyresEveryPartSphereClearsTheGround)
{
    // The ground is the line through both tyres' lowest points; every part
    // sphere stays above it by half a tyre tube, the most a tyre sinks
    // under a standing bike with room to spare.
    struct shape_on_body {
        int file;
        const float* position;
    };
    for (const bike_model& row : bike_models) {
        const shape_on_body shapes[] = {
            {bike_file_frame_shape, row.frame_pos},           {bike_file_upper_fork_shape, row.upper_fork_pos},
            {bike_file_lower_fork_shape, row.lower_fork_pos}, {bike_file_swingarm_shape, row.swingarm_pos},
            {bike_file_front_wheel_shape, row.front_wheel.centre}, {bike_file_rear_wheel_shape, row.rear_wheel.centre},
            {bike_file_rider_shape, row.torso_pos},
        };
        const bike_wheel& f = row.front_wheel;
        const bike_wheel& r = row.rear_wheel;
        float front_y = f.centre[1] - f.ring_radius - f.tube_radius, rear_y = r.centre[1] - r.ring_radius - r.tube_radius;
        auto ground_at = [&](float z) {
            return front_y + (rear_y - front_y) * (z - f.centre[2]) / (r.centre[2] - f.centre[2]);
        };
        float margin = 0.5f * std::max(f.tube_radius, r.tube_radius);
        for (const shape_on_body& s : shapes) {
            sphere_set* set = load_sphere_set(row.files[s.file]);
            ASSERT_NE(set, nullptr) << row.files[s.file];
            for (int i = 0; i < set->count; ++i) {
                const sphere& p = set->spheres[i];
                float y = s.position[1] + p.y, z = s.position[2] + p.z;
                EXPECT_GT(y - p.radius - ground_at(z), margin) << row.name << " " << row.files[s.file] << " " << i;
            }
            checked_free(set);
        }
    }
}

} // namespace
