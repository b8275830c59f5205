// The generated default data read through the real readers: the default
// track's lighting, timing gates, flaggers, billboards, statues and cameras
// load with no warning, every model, picture and shape they name is a file
// that decodes, each file writes back byte for byte, and the seven stock
// shapes load and have the built-in digest.
#include "riders/sphere_set.h"
#include "riders/stock_shapes.h"

#include "terrain/flaggers_cameras.h"
#include "terrain/lighting.h"
#include "terrain/objects.h"
#include "terrain/terrain.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_hooks.h"
#include "terrain/timing_gates.h"
#include "terrain/track.h"

#include "core/alloc.h"
#include "core/file_index.h"
#include "core/files.h"
#include "core/images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The track of the running case.
const char* folder = "tracks/ridgeback";

std::vector<std::string> warnings;
std::vector<std::string> loaded;
char model_token;

void warn(const char* text)
{
    warnings.push_back(text);
}

// A picture loads when it decodes: PNG through libpng, PPM by its header.
bool picture_decodes(const char* name)
{
    uint8_t* pixels = nullptr;
    int w = 0, h = 0, channels = 0;
    char* info = nullptr;
    int ok = 0;
    size_t n = strlen(name);
    if (n > 4 && strcmp(name + n - 4, ".png") == 0) {
        ok = read_png(name, &pixels, &w, &h, &channels, &info);
    } else if (file_stream* s = file_open(name, "rb")) {
        char token[8] = "";
        if (file_scanf(s, "%7s", token) == 1)
            ok = read_ppm(token, s, &pixels, &w, &h);
        file_close(s);
    }
    checked_free(pixels);
    checked_free(info);
    return ok && w > 0 && h > 0;
}

int texture(const char* name)
{
    // Companion maps are looked for and may well not be there.
    bool companion = strstr(name, "_norm") || strstr(name, "_spec");
    if (!picture_decodes(name)) {
        if (!companion)
            warnings.push_back(std::string("Warning: Can't load ") + name);
        return 0;
    }
    loaded.push_back(name);
    return (int)loaded.size();
}

// A model loads when its ".vm" text holds the magic, a mesh header and all
// the vertices and triangles it promises, with indices in range.
model* vm_model(const char* name)
{
    file_stream* s = file_open(name, "rb");
    bool ok = false;
    if (s) {
        int version = 0, v = 0, t = 0;
        float header[5];
        if (file_scanf(s, "VM%d", &version) == 1 && version == 1 &&
            file_scanf(s, "%f %f %f %f %f %d %d", &header[0], &header[1], &header[2], &header[3], &header[4], &v,
                       &t) == 7 &&
            v > 0 && t > 0) {
            ok = true;
            float f;
            for (int i = 0; i < 8 * v && ok; ++i)
                ok = file_scanf(s, "%f", &f) == 1;
            int index;
            for (int i = 0; i < 3 * t && ok; ++i)
                ok = file_scanf(s, "%d", &index) == 1 && index >= 0 && index < v;
        }
        file_close(s);
    }
    if (!ok) {
        warnings.push_back(std::string("Warning: Can't load ") + name);
        return nullptr;
    }
    loaded.push_back(name);
    return reinterpret_cast<model*>(&model_token);
}

class DefaultTrackFiles : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        folder = GetParam();
        scratch = std::filesystem::path(::testing::TempDir()) /
                  (std::string("riders_default_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch / "xdg");
        setenv("XDG_DATA_HOME", (scratch / "xdg").c_str(), 1);
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        terrain_hooks h = {};
        h.show_message = warn;
        h.read_texture = texture;
        h.load_model = vm_model;
        sphere_set_terrain_hooks(&h);
        terrain_set_hooks(&h);
        warnings.clear();
        loaded.clear();
        ground = new terrain;
        terrain_reset(ground);
        ASSERT_EQ(load_terrain_files(ground, ("@" + std::string(folder)).c_str()), 1);
        track.ground = ground;
        snprintf(track.folder, sizeof track.folder, "%s", folder);
        track_objects_create();
        warnings.clear();
    }
    void TearDown() override
    {
        track_objects_free();
        track.ground = nullptr;
        track.folder[0] = 0;
        free_terrain(ground);
        delete ground;
        free_sphere_sets();
        terrain_set_hooks(nullptr);
        file_index_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("TQ_HOME");
        std::filesystem::remove_all(scratch);
    }

    static std::string file(const char* leaf) { return "@" + std::string(folder) + "/" + leaf; }
    static std::string bytes(const std::string& name)
    {
        std::string out;
        if (file_stream* s = file_open(name.c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = file_read(s, buffer, sizeof buffer)) > 0)
                out.append(buffer, n);
            file_close(s);
        }
        return out;
    }
    std::string scratch_file(const char* leaf) const { return (scratch / leaf).string(); }

    // The track files in the order track loading reads them.
    void read_all()
    {
        file_stream* lighting = file_open(file("lighting").c_str(), "rb");
        ASSERT_NE(lighting, nullptr);
        read_lighting_stream(lighting);
        file_close(lighting);
        read_timing_gates(file("timing_gates").c_str());
        read_flaggers(file("flaggers").c_str());
        track.first_file_statue = track.statues.count;
        track.first_file_billboard = track.billboards.count;
        read_billboards(file("billboards").c_str());
        read_statues(file("statues").c_str());
        read_cameras(file("cameras").c_str());
    }

    std::filesystem::path scratch;
    terrain* ground = nullptr;
};

TEST_P(DefaultTrackFiles, EveryFileReadsWithNoWarning)
{
    read_all();
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    EXPECT_EQ(track.starting_gate_count, 40);
    EXPECT_GE(track.timing_gate_count, 8);
    EXPECT_GE(track.first_lap_sections, 8);
    EXPECT_EQ(track.normal_lap_sections, track.timing_gate_count - 1);
    // The finish gate is the last of both laps.
    int finish = track.lap_gate_list[track.first_lap_length - 1];
    EXPECT_EQ(track.lap_gate_list[track.first_lap_length + track.normal_lap_length - 1], finish);
    EXPECT_LT(finish, flagged_gate);
    ASSERT_NE(track.racing_line_table, nullptr);
    for (int g = 0; g < track.starting_gate_count; ++g) {
        const statue* s = track_statue(track.gate_statue[g]);
        EXPECT_NE(s->model, nullptr) << g;
        EXPECT_NE(s->shape, nullptr) << g;
        EXPECT_NE(s->texture, 0) << g;
    }

    EXPECT_GE(track.statues.count - track.first_file_statue, 5);
    for (int i = track.first_file_statue; i < track.statues.count; ++i) {
        const statue* s = track_statue(i);
        EXPECT_NE(s->model, nullptr) << i;
        EXPECT_NE(s->texture, 0) << i;
        EXPECT_TRUE(!s->shape_name || s->shape) << i;
        // Every statue stands on the field.
        EXPECT_GT(s->position[0], 0.0f);
        EXPECT_LT(s->position[0], ground->extent);
    }
    EXPECT_GE(track.billboards.count - track.first_file_billboard, 20);
    bool tinted = false;
    for (int i = 0; i < track.billboards.count; ++i) {
        const billboard* b = track_billboard(i);
        EXPECT_NE(b->texture, 0) << i;
        tinted |= b->tint[0] != 255 || b->tint[1] != 255 || b->tint[2] != 255;
    }
    EXPECT_TRUE(tinted);
    // Trees stand 30 to 60 ft tall (a bike is 4) and leave the trackside
    // cameras room: none within 80 ft of one.
    int trees = 0, towers = 0;
    for (int i = track.first_file_billboard; i < track.billboards.count; ++i) {
        const billboard* b = track_billboard(i);
        if (b->texture_name && strstr(b->texture_name, "light_tower.png"))
            ++towers;
        if (!b->texture_name || !strstr(b->texture_name, "tree.png"))
            continue;
        ++trees;
        EXPECT_GE(b->size, 30.0f) << i;
        EXPECT_LE(b->size, 60.0f) << i;
        for (int k = 0; k < track.cameras.count; ++k) {
            const track_camera* c = track_camera_at(k);
            EXPECT_GE(std::hypot(b->position[0] - c->position[0], b->position[2] - c->position[2]), 80.0f)
                << "tree " << i << ", camera " << k;
        }
    }
    // A stadium stands light towers on its stands in place of trees.
    if (towers > 0)
        EXPECT_GE(towers, 16);
    else
        EXPECT_GE(trees, 20);

    EXPECT_GE(track.flaggers.start_billboard, 0);
    EXPECT_GE(track.flaggers.lap_billboard, 0);
    for (int k = 0; k < start_flagger_frames; ++k)
        EXPECT_NE(track.flaggers.start_frames[k], 0) << k;
    for (int k = 0; k < lap_flagger_frames; ++k)
        EXPECT_NE(track.flaggers.lap_frames[k], 0) << k;
    ASSERT_GE(track.flagger_posts.count, 1);
    for (int i = 0; i < track.flagger_posts.count; ++i) {
        const flagger_post* p = track_flagger_post(i);
        EXPECT_NE(p->normal_frame, 0);
        EXPECT_NE(p->alert_frame, 0);
        EXPECT_GE(p->gates[0], 0);
    }

    EXPECT_GE(track.cameras.count, 3);
    int cuts = 0;
    for (int g = 0; g < max_timing_gates; ++g)
        cuts += track.gate_camera_table[g] >= 0;
    EXPECT_GE(cuts, track.cameras.count);

    EXPECT_EQ(track_sky.lens_flares.count, 1);
    EXPECT_GT(track_sky.fog_density, 0.0f);
    for (int i = 0; i < sky_face_count; ++i)
        EXPECT_NE(track_sky.sky_textures[i], 0) << i;
    EXPECT_NE(track_flare(0)->texture[0], 0);
}

TEST_P(DefaultTrackFiles, EveryFileWritesBackByteForByte)
{
    read_all();
    ASSERT_EQ(write_lighting(scratch_file("lighting").c_str()), 1);
    ASSERT_EQ(write_timing_gates_file(scratch_file("timing_gates").c_str()), 1);
    ASSERT_EQ(write_flaggers(scratch_file("flaggers").c_str()), 1);
    ASSERT_EQ(write_billboards_file(scratch_file("billboards").c_str()), 1);
    ASSERT_EQ(write_statues_file(scratch_file("statues").c_str()), 1);
    ASSERT_EQ(write_cameras(scratch_file("cameras").c_str()), 1);
    for (const char* leaf : {"lighting", "timing_gates", "flaggers", "billboards", "statues", "cameras"}) {
        std::string original = bytes(file(leaf));
        ASSERT_FALSE(original.empty()) << leaf;
        EXPECT_EQ(bytes(scratch_file(leaf)), original) << leaf;
    }
}

TEST_P(DefaultTrackFiles, StockShapesLoadAndMatchTheBuiltInDigest)
{
    for (const char* name : stock_shape_names) {
        sphere_set* s = load_sphere_set(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_GT(s->count, 0) << name;
        EXPECT_GT(sphere_set_radius(s), 0.2f) << name;
        checked_free(s);
    }
    char hex[41];
    stock_shapes_digest(hex);
    EXPECT_STREQ(hex, stock_shape_digests[0]);
    EXPECT_EQ(stock_shapes_match(hex), 1);
    EXPECT_EQ(stock_shapes_match("0123456789012345678901234567890123456789"), 0);
}

// The stock gate in the race's two poses: raised it is turned 3 pi / 16 about
// its hinge (the shape's origin), lowered it is the shape as stored. Lowered,
// the riders must roll over it; a gate that stands up as a wall after the
// drop beaches every rider on it a bike length out of the gate.
TEST_P(DefaultTrackFiles, TheStockGateLiesFlatLoweredAndStandsUpRaised)
{
    read_all();
    ASSERT_GT(track.starting_gate_count, 0);
    int index = track.gate_statue[0];
    ASSERT_GE(index, 0);
    const sphere_set* shape = track_statue(index)->shape;
    ASSERT_NE(shape, nullptr);
    ASSERT_GT(shape->count, 0);
    const float theta = 0.5890486225480862f;
    const float c = std::cos(theta), sn = std::sin(theta);
    float lowered_top = -1e9f, raised_top = -1e9f, raised_reach = 0.0f;
    for (int i = 0; i < shape->count; ++i) {
        const sphere& q = shape->spheres[i];
        lowered_top = std::fmax(lowered_top, q.y + q.radius);
        // Rows (1, 0, 0), (0, c, s), (0, -s, c) applied to the centre.
        float y = c * q.y + sn * q.z, z = -sn * q.y + c * q.z;
        if (y + q.radius > raised_top) {
            raised_top = y + q.radius;
            raised_reach = z;
        }
    }
    EXPECT_LE(lowered_top, 0.15f);
    EXPECT_GE(raised_top, 1.0f);
    // Raised, its high edge is on the riders' side of the hinge, within the
    // 3 ft between the hinge and the gate line.
    EXPECT_GT(raised_reach, 0.0f);
    EXPECT_LE(raised_reach, 3.0f);
}

// Both default tracks: the motocross park and the stadium.
INSTANTIATE_TEST_SUITE_P(Tracks, DefaultTrackFiles, ::testing::Values("tracks/ridgeback", "tracks/foundry"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(7); // after "tracks/"
                         });

} // namespace
