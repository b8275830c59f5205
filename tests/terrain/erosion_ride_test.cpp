// A bike's two wheels ridden from the middle starting gate down the default
// track's start straight, as contacts of a real bike's weight and drive
// would give them: their trails go through the default road into the erode
// queue, the frame's drain digs them in while the rider rides on, and the
// ground's upkeep refreshes the normals and textures over the ruts.
#include "terrain/erosion.h"
#include "terrain/ruts.h"
#include "terrain/terrain_files.h"
#include "erosion_fixture.h"
#include "track_folder.h"

#include "tests/test_support.h"
#include "core/fake_gl.h"
#include "core/file_index.h"
#include "core/gl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class StartStraightRide : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(std::filesystem::path(home.path()) / "xdg");
        setenv("XDG_DATA_HOME", (std::filesystem::path(home.path()) / "xdg").c_str(), 1);
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        fake_gl_reset();
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        hooks.real_refresh = true;
        ASSERT_EQ(load_terrain(t.get(), "@tracks/ridgeback"), 1);
        read_middle_gate();
    }
    void TearDown() override
    {
        t.reset();
        gl_set_loader(nullptr);
        file_index_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("TQ_HOME");
    }
    // The middle one of the starting gates: its place and the way it faces.
    void read_middle_gate()
    {
        std::string text = read_file(std::string(TQ_DEFAULT_DATA_DIR) + "/tracks/ridgeback/timing_gates");
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        ASSERT_EQ(lines.at(0), "startinggate:");
        float y, heading;
        ASSERT_EQ(sscanf(lines.at(20).c_str(), "[%f %f %f] %f", &gate_x, &y, &gate_z, &heading), 4);
        dir_x = -std::sin(heading);
        dir_z = -std::cos(heading);
    }

    track_folder home;
    erosion_hooks hooks{true};
    terrain_ptr t = empty_terrain();
    float gate_x = 0, gate_z = 0, dir_x = 0, dir_z = 0;
};

// One wheel's contact at a distance s along the straight: on the ground,
// rolling at the bike's speed, carrying its share of the weight (a 12-slug
// bike and rider, 384 lb) and pushing the ground along and across its way.
wheel_sample contact(const terrain* t, float x, float z, float dx, float dz, float speed, float along, float across,
                     float load, float slip)
{
    wheel_sample w = {};
    w.point[0] = x;
    w.point[1] = terrain_height_at(t, x, z);
    w.point[2] = z;
    w.velocity[0] = dx * speed;
    w.velocity[2] = dz * speed;
    w.slip[0] = dx * slip;
    w.slip[2] = dz * slip;
    // Across is to the rider's left: (dz, -dx) turned the other way round.
    w.force[0] = dx * along - dz * across;
    w.force[1] = load;
    w.force[2] = dz * along + dx * across;
    w.depth = 0.06f;
    return w;
}

bool bit(const uint32_t* map, size_t i)
{
    return (map[i >> 5] >> (i & 31)) & 1u;
}

TEST_F(StartStraightRide, LeavesRutsAndRefreshesTheGroundOverThem)
{
    terrain* g = t.get();
    // As after the renderer's first frames: every texture drawn, nothing
    // waiting.
    g->texture_frame = 10;
    int slots = 1 << (2 * (g->order - 6));
    for (int n = 0; n < slots; ++n)
        g->detail_slot_stamps[n] = 0;
    while (terrain_dirty_block_count(g) > 0)
        terrain_refresh_blocks(g);
    std::vector<uint8_t> normals_before(g->packed_normals, g->packed_normals + 3 * (size_t)g->size * g->size);
    erosion_reset();

    // 80 ft from the gate at a steady 40 ft/s, the rear wheel driving with
    // its tail stepping out a little from side to side, the front steering
    // against it.
    rut_trail front, rear;
    rut_trail_clear(&front);
    rut_trail_clear(&rear);
    const float wheelbase = 4.9f, speed = 40.0f;
    float frame[3] = {0, 0, 0};
    int tic = 0;
    for (; tic < 256; ++tic) {
        float s = 2.0f + speed * (float)tic / 128.0f;
        float weave = std::sin((float)tic * 0.08f);
        float rx = gate_x + dir_x * s, rz = gate_z + dir_z * s;
        float fx = rx + dir_x * wheelbase, fz = rz + dir_z * wheelbase;
        wheel_sample w_front = contact(g, fx, fz, dir_x, dir_z, speed, -20.0f, -70.0f * weave, 150.0f, 1.0f);
        wheel_sample w_rear = contact(g, rx, rz, dir_x, dir_z, speed, 140.0f, 90.0f * weave, 234.0f, 6.0f);
        rut_sample_wheel(g, &front, &w_front, 1, tic);
        rut_sample_wheel(g, &rear, &w_rear, 0, tic);
        frame[0] = rx + dir_x * 2.4f;
        frame[2] = rz + dir_z * 2.4f;
        // A frame every other tic: the drain, then the ground's upkeep.
        if (tic % 2 == 1) {
            erosion_update(g, frame, 50.0f, tic);
            terrain_update(g);
        }
    }
    // The bike stops; 64 tics later its wheels' last trails go out.
    for (; tic < 400; ++tic) {
        wheel_sample up = {};
        rut_sample_wheel(g, &front, &up, 1, tic);
        rut_sample_wheel(g, &rear, &up, 0, tic);
    }
    EXPECT_GE(hooks.sent.size(), 2u);
    EXPECT_EQ(front.point_count, 0);
    EXPECT_EQ(rear.point_count, 0);
    // The entries by the standing bike wait, then go too.
    int waited = 0;
    for (; erosion_queue.count > 0 && tic < 4000; tic += 2) {
        erosion_update(g, frame, 50.0f, tic);
        ++waited;
    }
    EXPECT_EQ(erosion_queue.count, 0);
    EXPECT_GT(waited, 100);

    // The ruts: both wheels' line lies lower than the ground as loaded, all
    // the way down the straight.
    // The material went to its sides: 3 ft to the left and right the ground
    // stands higher than in the rut.
    auto change_at = [g](float x, float z) { return terrain_height_at(g, x, z) - terrain_loaded_height_at(g, x, z); };
    int stations = 0, dug = 0;
    float deepest = 0.0f;
    double sum = 0.0, beside = 0.0;
    for (float s = 6.0f; s < 78.0f; s += 1.0f) {
        float x = gate_x + dir_x * s, z = gate_z + dir_z * s;
        float change = change_at(x, z);
        ++stations;
        dug += change < -0.01f;
        deepest = std::fmin(deepest, change);
        sum += change;
        beside += 0.5f * (change_at(x + 3.0f * dir_z, z - 3.0f * dir_x) + change_at(x - 3.0f * dir_z, z + 3.0f * dir_x));
    }
    EXPECT_GT(dug, stations * 9 / 10) << dug << " of " << stations;
    EXPECT_LT(sum / stations, -0.03) << "deepest " << deepest;
    EXPECT_LT(deepest, -0.05f);
    EXPECT_GT(beside / stations, sum / stations + 0.03);

    // What the drain dug since the last upkeep (the entries that waited by
    // the standing bike) is marked: the samples for new normals, their
    // blocks for new textures.
    for (float s = 76.0f; s < 80.0f; s += 1.0f) {
        int i = (int)std::lround(gate_x + dir_x * s), j = (int)std::lround(gate_z + dir_z * s);
        EXPECT_TRUE(bit(g->normals_stale, (size_t)i + (size_t)j * g->size)) << s;
        int block = (j / 384) * g->low_detail_count + i / 384;
        EXPECT_TRUE(bit(g->low_detail_dirty, (size_t)block)) << s;
    }
    // The upkeep serves them one block a frame.
    for (int frame_count = 0; frame_count < 16 && terrain_dirty_block_count(g) > 0; ++frame_count)
        terrain_update(g);
    EXPECT_EQ(terrain_dirty_block_count(g), 0);
    int normals_changed = 0;
    for (float s = 6.0f; s < 78.0f; s += 1.0f) {
        int i = (int)std::lround(gate_x + dir_x * s), j = (int)std::lround(gate_z + dir_z * s);
        size_t n = (size_t)i + (size_t)j * g->size;
        EXPECT_FALSE(bit(g->normals_stale, n)) << s;
        normals_changed += memcmp(&g->packed_normals[3 * n], &normals_before[3 * n], 3) != 0;
    }
    EXPECT_GT(normals_changed, 10);
    // The detail slots over the ruts now wait for a new render.
    for (float s = 6.0f; s < 78.0f; s += 8.0f) {
        int i = (int)(gate_x + dir_x * s), j = (int)(gate_z + dir_z * s);
        int slot = ((j >> 7) << (g->order - 6)) + (i >> 7);
        EXPECT_GT(g->detail_slot_stamps[slot], 0) << s;
    }
}

} // namespace
