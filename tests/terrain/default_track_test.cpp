// The generated default track loads through the real loader with no warning,
// and is the track it is meant to be: both ground kinds, a closed dirt loop,
// jumps and a wide start.
#include "terrain/terrain_files.h"
#include "terrain_fixture.h"
#include "track_folder.h"

#include "core/fake_gl.h"
#include "core/file_index.h"
#include "core/gl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

class DefaultTrack : public ::testing::Test {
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
    }
    void TearDown() override
    {
        gl_set_loader(nullptr);
        file_index_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("TQ_HOME");
    }
    track_folder home;
};

TEST_F(DefaultTrack, LoadsWithNoWarning)
{
    message_capture capture;
    terrain_ptr t = empty_terrain();
    ASSERT_EQ(load_terrain(t.get(), "@tracks/ridgeback"), 1);
    EXPECT_TRUE(capture.messages.empty()) << capture.messages.front();
    EXPECT_EQ(t->order, 9);
    EXPECT_EQ(t->tile_count, 16);
    // Every texture the tile table names is a file of the data folder.
    std::set<std::string> textures(capture.textures.begin(), capture.textures.end());
    EXPECT_TRUE(textures.count("@roost.png"));
    for (const std::string& name : textures) {
        ASSERT_EQ(name[0], '@');
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(TQ_DEFAULT_DATA_DIR) + "/" + name.substr(1))) << name;
    }
    // Grass, dirt and the blends between them, with the blends' transitions
    // naming grass and dirt.
    EXPECT_STREQ(t->tile_names[0], "grass");
    EXPECT_STREQ(t->tile_names[1], "dirt");
    for (int tile = 2; tile < 16; ++tile)
        EXPECT_EQ(t->tile_transitions[tile] >> 8, (0 << 8) | 1) << tile;
    std::vector<int> cells(16, 0);
    for (size_t c = 0; c < (size_t)1 << 18; ++c)
        ++cells[t->tile_map[c]];
    EXPECT_GT(cells[0], 100000);
    EXPECT_GT(cells[1], 15000);
    // Dirt grips better than grass, and every tile has a defined curve.
    EXPECT_GT(t->friction_value[1][0], t->friction_value[0][0]);
    for (int tile = 0; tile < 16; ++tile)
        EXPECT_LT(t->friction_key[tile][0], 1048576.0f) << tile;
}

TEST_F(DefaultTrack, TheStadiumTrackLoadsWithNoWarningAndStandsInAStadium)
{
    message_capture capture;
    terrain_ptr t = empty_terrain();
    ASSERT_EQ(load_terrain(t.get(), "@tracks/foundry"), 1);
    EXPECT_TRUE(capture.messages.empty()) << capture.messages.front();
    EXPECT_EQ(t->order, 9);
    EXPECT_EQ(t->tile_count, 16);
    for (const std::string& name : capture.textures)
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(TQ_DEFAULT_DATA_DIR) + "/" + name.substr(1))) << name;
    // Jump-heavy: many samples stand well above the flat floor; and the
    // stands round it rise above 20 ft, higher than any jump or the bank
    // at the field's edge.
    int high = 0, stands = 0;
    for (int i = 0; i < t->size * t->size; ++i) {
        high += t->heights[i] > 3.0f;
        stands += t->heights[i] > 20.0f;
    }
    EXPECT_GT(high, 10000);
    EXPECT_GT(stands, 20000);
    // Stands on every side: outward from the middle of the floor along
    // each axis the ground rises above 20 ft within 300 ft.
    const int mid = t->size / 2;
    const int step[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& d : step) {
        float most = 0.0f;
        for (int n = 0; n < 300; ++n)
            most = std::max(most, t->heights[(mid + d[0] * n) + (mid + d[1] * n) * t->size]);
        EXPECT_GT(most, 20.0f) << d[0] << " " << d[1];
    }
}

TEST_F(DefaultTrack, HasJumpsAndAStartWideEnoughForAGateOf40)
{
    message_capture capture;
    terrain_ptr t = empty_terrain();
    ASSERT_EQ(load_terrain_files(t.get(), "@tracks/ridgeback"), 1);
    // The widest run of dirt across the start straight, along z.
    int widest = 0;
    for (int cx = 100; cx < 200; ++cx) {
        int run = 0;
        for (int cz = 0; cz < 160; ++cz) {
            run = t->tile_map[cx + (cz << 9)] == 1 ? run + 1 : 0;
            widest = run > widest ? run : widest;
        }
    }
    EXPECT_GE(widest * t->tile_cell_size, 40 * 3.0f);
    // Somewhere the ground rises steeply: a jump face of more than 20 degrees
    // over 4 ft.
    float steepest = 0.0f;
    for (int j = 4; j < t->size - 4; j += 2)
        for (int i = 4; i < t->size - 4; i += 2) {
            float dx = t->heights[i + 4 + j * t->size] - t->heights[i + j * t->size];
            float dz = t->heights[i + (j + 4) * t->size] - t->heights[i + j * t->size];
            float g = std::max(std::fabs(dx), std::fabs(dz)) / (4.0f * t->spacing);
            steepest = g > steepest ? g : steepest;
        }
    EXPECT_GT(steepest, 0.36f);
}

// Cells of one kind reachable from a start cell through edge neighbours.
int flood(const terrain* t, std::vector<char>& seen, int start, bool dirt)
{
    const int n = 1 << t->order;
    std::vector<int> stack = {start};
    seen[start] = 1;
    int count = 0;
    while (!stack.empty()) {
        int c = stack.back();
        stack.pop_back();
        ++count;
        int cx = c % n, cz = c / n;
        const int next[4][2] = {{cx + 1, cz}, {cx - 1, cz}, {cx, cz + 1}, {cx, cz - 1}};
        for (const auto& p : next) {
            if (p[0] < 0 || p[1] < 0 || p[0] >= n || p[1] >= n)
                continue;
            int k = p[0] + p[1] * n;
            if (!seen[k] && (t->tile_map[k] != 0) == dirt) {
                seen[k] = 1;
                stack.push_back(k);
            }
        }
    }
    return count;
}

TEST_F(DefaultTrack, TheDirtIsOneClosedLoop)
{
    message_capture capture;
    terrain_ptr t = empty_terrain();
    ASSERT_EQ(load_terrain_files(t.get(), "@tracks/ridgeback"), 1);
    const int n = 1 << t->order;
    std::vector<char> seen((size_t)n * n, 0);
    int dirt_cells = 0, first_dirt = -1;
    for (int c = 0; c < n * n; ++c)
        if (t->tile_map[c] != 0) {
            ++dirt_cells;
            if (first_dirt < 0)
                first_dirt = c;
        }
    ASSERT_GE(first_dirt, 0);
    EXPECT_EQ(flood(t.get(), seen, first_dirt, true), dirt_cells);
    // The grass outside the loop, reached from a corner, leaves grass inside it.
    int outside = flood(t.get(), seen, 0, false);
    EXPECT_LT(outside + dirt_cells, n * n);
}

} // namespace

// Round the field of each default track: a band of grass at least 40 ft
// wide between the course and a wall of earth at the edge, which stands
// more than 10 ft above the grass in front of it all the way round, and a
// second wall behind it more than 20 ft above that grass.
class DefaultTrackEdge : public DefaultTrack, public ::testing::WithParamInterface<const char*> {};

TEST_P(DefaultTrackEdge, GrassThenAWallAllRoundTheField)
{
    terrain_ptr t = empty_terrain();
    ASSERT_EQ(load_terrain(t.get(), (std::string("@") + GetParam()).c_str()), 1);
    const int last = t->size - 1;
    auto h = [&](int i, int j) { return t->heights[i + j * t->size]; };
    float lowest_wall = 1e9f, lowest_outer_wall = 1e9f;
    for (int a = 0; a <= last; ++a) {
        // Along each side: the ledge 5 ft in and the outer wall's top 1 ft
        // in against the grass 30 ft in (clamped at the corners to the same
        // line).
        int k = a < 30 ? 30 : (a > last - 30 ? last - 30 : a);
        for (int in : {5, 1}) {
            float& lowest = in == 5 ? lowest_wall : lowest_outer_wall;
            lowest = std::min(lowest, h(a, in) - h(k, 30));
            lowest = std::min(lowest, h(a, last - in) - h(k, last - 30));
            lowest = std::min(lowest, h(in, a) - h(30, k));
            lowest = std::min(lowest, h(last - in, a) - h(last - 30, k));
        }
    }
    EXPECT_GT(lowest_wall, 10.0f);
    EXPECT_GT(lowest_outer_wall, 20.0f);
    // Tile cells are 2 ft: no dirt, and no blend of it, within 50 ft of the
    // edge (the wall's 10 ft and the 40 ft of grass inside it).
    const int cells = 1 << t->order, band = int(50.0f / t->tile_cell_size);
    int dirt_near_edge = 0;
    for (int cz = 0; cz < cells; ++cz)
        for (int cx = 0; cx < cells; ++cx) {
            bool near_edge = cx < band || cz < band || cx >= cells - band || cz >= cells - band;
            dirt_near_edge += near_edge && t->tile_map[cx + (cz << t->order)] != 0;
        }
    EXPECT_EQ(dirt_near_edge, 0);
}

INSTANTIATE_TEST_SUITE_P(Tracks, DefaultTrackEdge, ::testing::Values("tracks/ridgeback", "tracks/foundry"),
                         [](const auto& info) { return std::string(info.param).substr(7); });
