// Ground drawing on the recording fake GL: the triangles the ground program
// draws, read back from the captured draws, form a mesh without cracks for
// any camera (no vertex inside another triangle's edge), cover the field
// exactly when nothing is culled, carry the field's heights and texture
// coordinates inside their tile; and the fan, culling, buffer and frame-count
// rules.
#include "ground_fixture.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <ostream>
#include <unordered_map>
#include <unordered_set>

namespace {

void bit_set_for_test(terrain* t, int level, int column, int row)
{
    size_t n = (size_t)terrain_node_index(level, row, column);
    t->split_nodes[n >> 5] |= 1u << (n & 31);
}

uint64_t key(int i, int j)
{
    return (uint64_t)(uint32_t)i << 32 | (uint32_t)j;
}

// Every triangle edge is free of other vertices (a vertex strictly inside an
// edge is a T-junction: a crack). With `full`, the triangles also cover the
// field once: their areas add up to it and every inner edge is shared by two.
void expect_conforming(const terrain* t, const std::vector<ground_triangle>& tris, bool full, const char* what)
{
    ASSERT_FALSE(tris.empty()) << what;
    std::unordered_set<uint64_t> vertices;
    for (const ground_triangle& g : tris)
        for (int k = 0; k < 3; ++k)
            vertices.insert(key(g.i[k], g.j[k]));
    std::unordered_map<uint64_t, int> edges; // by the key of both ends
    long long area2 = 0;
    int last = t->size - 1;
    for (const ground_triangle& g : tris) {
        long long cross = (long long)(g.i[1] - g.i[0]) * (g.j[2] - g.j[0]) -
                          (long long)(g.j[1] - g.j[0]) * (g.i[2] - g.i[0]);
        ASSERT_NE(cross, 0) << what << ": degenerate triangle";
        area2 += cross < 0 ? -cross : cross;
        for (int k = 0; k < 3; ++k) {
            int a = k, b = (k + 1) % 3;
            ASSERT_GE(g.i[a], 0);
            ASSERT_LE(g.i[a], last);
            ASSERT_GE(g.j[a], 0);
            ASSERT_LE(g.j[a], last);
            int dx = g.i[b] - g.i[a], dz = g.j[b] - g.j[a];
            int steps = std::gcd(dx < 0 ? -dx : dx, dz < 0 ? -dz : dz);
            for (int s = 1; s < steps; ++s) {
                int i = g.i[a] + dx / steps * s, j = g.j[a] + dz / steps * s;
                ASSERT_FALSE(vertices.count(key(i, j)))
                    << what << ": vertex (" << i << ", " << j << ") inside the edge (" << g.i[a] << ", " << g.j[a]
                    << ")-(" << g.i[b] << ", " << g.j[b] << ")";
            }
            uint64_t ka = key(g.i[a], g.j[a]), kb = key(g.i[b], g.j[b]);
            ++edges[ka < kb ? ka * 1000003u + kb : kb * 1000003u + ka];
        }
    }
    if (!full)
        return;
    EXPECT_EQ(area2, 2ll * last * last) << what << ": the field is not covered once";
    int lone = 0, shared = 0, more = 0;
    for (const auto& [k, n] : edges)
        (n == 1 ? lone : n == 2 ? shared : more)++;
    EXPECT_EQ(more, 0) << what;
    EXPECT_GT(shared, 0) << what;
    // The edges used once are the border's: their lengths add up to its.
    long long border = 0;
    for (const ground_triangle& g : tris)
        for (int k = 0; k < 3; ++k) {
            int a = k, b = (k + 1) % 3;
            bool on_x = g.i[a] == g.i[b] && (g.i[a] == 0 || g.i[a] == last);
            bool on_z = g.j[a] == g.j[b] && (g.j[a] == 0 || g.j[a] == last);
            if (on_x)
                border += std::abs(g.j[b] - g.j[a]);
            else if (on_z)
                border += std::abs(g.i[b] - g.i[a]);
        }
    EXPECT_EQ(border, 4ll * last) << what;
}

void expect_heights_and_texture_coordinates(const terrain* t, const std::vector<ground_triangle>& tris)
{
    for (const ground_triangle& g : tris)
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(g.y[k], t->heights[g.i[k] + g.j[k] * t->size]);
            ASSERT_GE(g.s[k], 0.0f);
            ASSERT_LE(g.s[k], 1.0f);
            ASSERT_GE(g.t[k], 0.0f);
            ASSERT_LE(g.t[k], 1.0f);
        }
}

struct camera_case {
    const char* name;
    float x, y, z, dx, dy, dz;
    bool full; // nothing culled: the field must be covered once
};

// Field of order 7, spacing 2: 512 ft a side.
const camera_case camera_cases[] = {
    {"centre_straight_down", 256, 60, 256, 0, -1, 0, true},
    {"corner_straight_down", 3, 40, 3, 0, -1, 0, true},
    {"edge_straight_down", 511, 30, 200, 0, -1, 0, true},
    {"outside_low_corner", -300, 80, -300, 0, -1, 0, true},
    {"outside_far_corner", 2000, 80, 900, 0, -1, 0, true},
    {"far_above", 256, 5000, 256, 0, -1, 0, true},
    {"oblique_along_x", 100, 20, 260, 1, -0.2f, 0.1f, false},
    {"oblique_diagonal", 40, 15, 40, 0.7f, -0.1f, 0.7f, false},
    {"from_outside_looking_in", -60, 30, 256, 1, -0.3f, -0.2f, false},
    {"looking_back_towards_origin", 480, 25, 470, -0.6f, -0.2f, -0.75f, false},
    {"level_view_up_the_field", 256, 14, 10, 0, 0, 1, false},
    // The editor looks straight down from height 0 and gives no direction:
    // nothing may be culled, and nothing may divide by the direction.
    {"top_down_without_direction", 256, 0, 256, 0, 0, 0, true},
    {"top_down_without_direction_off_the_field", -300, 0, 900, 0, 0, 0, true},
};

void PrintTo(const camera_case& c, std::ostream* os)
{
    *os << c.name;
}

class GroundCameras : public GroundTest, public ::testing::WithParamInterface<camera_case> {};

TEST_P(GroundCameras, MeshHasNoCracks)
{
    const camera_case& c = GetParam();
    for (int first_ring : {0, 1, 6}) {
        settings.ground_texture_reduction = first_ring;
        terrain* t = make_ground(7, 2.0f, bumpy_height);
        look(t, c.x, c.y, c.z, c.dx, c.dy, c.dz);
        // Several frames: the rings fill a tile a frame, which must not
        // change the geometry's soundness.
        for (int f = 0; f < 3; ++f) {
            fake_gl.draws.clear();
            frame(t);
            std::vector<ground_triangle> tris = drawn_ground(t);
            expect_conforming(t, tris, c.full, c.name);
            expect_heights_and_texture_coordinates(t, tris);
            EXPECT_GT(t->ground_polygons, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cameras, GroundCameras, ::testing::ValuesIn(camera_cases),
                         [](const ::testing::TestParamInfo<camera_case>& info) { return info.param.name; });

TEST_F(GroundTest, MovingCameraKeepsTheMeshSoundOnALargerField)
{
    terrain* t = make_ground(8, 1.0f, bumpy_height);
    for (int step = 0; step < 12; ++step) {
        float x = 30.0f + 37.5f * (float)step, z = 480.0f - 33.0f * (float)step;
        look(t, x, 12.0f, z, 0.0f, -1.0f, 0.0f);
        fake_gl.draws.clear();
        frame(t);
        expect_conforming(t, drawn_ground(t), true, "path");
    }
}

TEST_F(GroundTest, FinerNearTheCameraThanFarAway)
{
    terrain* t = make_ground(7, 2.0f, bumpy_height);
    look(t, 40, 20, 40, 0, -1, 0);
    frame(t);
    std::vector<ground_triangle> tris = drawn_ground(t);
    double near_area = 0, far_area = 0;
    int near_count = 0, far_count = 0;
    for (const ground_triangle& g : tris) {
        double cx = (g.i[0] + g.i[1] + g.i[2]) / 3.0, cz = (g.j[0] + g.j[1] + g.j[2]) / 3.0;
        double a = std::abs((double)(g.i[1] - g.i[0]) * (g.j[2] - g.j[0]) -
                            (double)(g.j[1] - g.j[0]) * (g.i[2] - g.i[0]));
        if (cx < 40 && cz < 40) {
            near_area += a;
            ++near_count;
        } else if (cx > 200 && cz > 200) {
            far_area += a;
            ++far_count;
        }
    }
    ASSERT_GT(near_count, 0);
    ASSERT_GT(far_count, 0);
    EXPECT_LT(near_area / near_count, far_area / far_count);
}

TEST_F(GroundTest, EveryNodeBehindTheCameraDrawsNothingButTheFrameGoesOn)
{
    terrain* t = make_ground(7, 2.0f, bumpy_height);
    look(t, -100, 10, 256, -1, 0, 0); // at the low x edge, looking away from the field
    draw_terrain(t);
    fake_gl.calls.clear();
    fake_gl.draws.clear();
    int frame_before = t->texture_frame;
    draw_terrain_near(t);
    EXPECT_TRUE(drawn_ground(t).empty());
    EXPECT_EQ(t->ground_polygons, 0);
    EXPECT_EQ(fake_gl_count("glBufferData(0x8892, 5120, null"), 1);
    EXPECT_EQ(t->texture_frame, frame_before + 1);
    EXPECT_EQ(t->patch_count, 0);
    EXPECT_EQ(t->patch_first, 0);
}

TEST_F(GroundTest, TextureFrameWrapsToOne)
{
    terrain* t = make_ground(6, 2.0f, bumpy_height);
    look(t, 64, 30, 64, 0, -1, 0);
    draw_terrain(t);
    t->texture_frame = 2147483647;
    draw_terrain_near(t);
    EXPECT_EQ(t->texture_frame, 1);
}

TEST_F(GroundTest, StraightDownSetsTheXAndZOctantBits)
{
    terrain* t = make_ground(6, 2.0f, bumpy_height);
    look(t, 64, 30, 64, 0, -1, 0);
    frame(t);
    EXPECT_EQ(t->view_octant, 5);
}

TEST_F(GroundTest, UploadsAreBatchesOfWholeTrianglesWithinTheBuffer)
{
    terrain* t = make_ground(7, 2.0f, bumpy_height);
    look(t, 256, 20, 256, 0, -1, 0);
    draw_terrain(t);
    fake_gl.calls.clear();
    draw_terrain_near(t);
    int draws = 0;
    for (const std::string& call : fake_gl.calls) {
        int first = 0, count = 0;
        if (sscanf(call.c_str(), "glDrawArrays(%*u, %d, %d)", &first, &count) == 2) {
            ++draws;
            EXPECT_EQ(count % 3, 0);
            EXPECT_LE(first + count, patch_vertex_capacity);
            EXPECT_LE(count, 255); // at most 85 triangles an upload
        }
    }
    EXPECT_GT(draws, 1);
    // The buffer is orphaned each time it fills, and once at the end.
    EXPECT_GE(fake_gl_count("glBufferData(0x8892, 5120, null"), 2);
}

TEST_F(GroundTest, WithoutRingsEveryFanIsTexturedFromItsSlot)
{
    settings.ground_texture_reduction = 6;
    terrain* t = make_ground(7, 2.0f, bumpy_height);
    look(t, 100, 20, 100, 0.3f, -0.5f, 0.4f);
    draw_terrain(t);
    fake_gl.calls.clear();
    draw_terrain_near(t);
    std::set<int> slots(t->slot_colour, t->slot_colour + 4);
    int binds = 0;
    bool unit0 = true;
    for (const std::string& call : fake_gl.calls) {
        unsigned unit = 0, id = 0;
        if (sscanf(call.c_str(), "glActiveTexture(0x%x)", &unit) == 1)
            unit0 = unit == GL_TEXTURE0;
        if (unit0 && sscanf(call.c_str(), "glBindTexture(0x%*x, %u)", &id) == 1 && id != 0) {
            ++binds;
            EXPECT_TRUE(slots.count((int)id)) << id;
        }
    }
    EXPECT_GT(binds, 0);
    EXPECT_LE(binds, 4); // one bind a slot, fans of one slot share it
}

TEST_F(GroundTest, ReadyRingTilesTextureTheFansUnderThem)
{
    settings.ground_texture_reduction = 0;
    terrain* t = make_ground(8, 2.0f, bumpy_height);
    look(t, 130, 20, 130, 0, -1, 0);
    for (int f = 0; f < 20; ++f)
        frame(t);
    for (int u = 0; u < ring_levels; ++u)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(t->ring_ready[u][r][c], 1) << u << " " << r << " " << c;
    // The finest nodes of the innermost window use ring level 0; a node is
    // never textured finer than its own size; the root uses its slot.
    int ox, oz;
    terrain_ring_window(t, 0, t->ring_centre[0], t->ring_centre[1], &ox, &oz);
    EXPECT_EQ(terrain_texture_level(t, 8, ox, oz), 0);
    EXPECT_EQ(terrain_texture_level(t, 6, 8, 8), 2);  // under the camera
    EXPECT_EQ(terrain_texture_level(t, 6, 0, 0), 4);  // away from it
    EXPECT_EQ(terrain_texture_level(t, 0, 0, 0), detail_slot_level);
    // Outside every window (the level-5 window covers tile cells 0..127).
    EXPECT_EQ(terrain_texture_level(t, 8, 255, 255), detail_slot_level);
    // A tile not ready falls back to the next coarser ready level.
    t->ring_ready[0][1][1] = 0;
    EXPECT_EQ(terrain_texture_level(t, 8, ox + 1, oz + 1), 1);
    // Below the first ring level nothing is drawn from that level.
    settings.ground_texture_reduction = 2;
    EXPECT_EQ(terrain_texture_level(t, 8, ox, oz), 2);
}

TEST_F(GroundTest, AFanWithInactiveNeighboursHasItsFourCorners)
{
    terrain* t = make_ground(7, 2.0f, bumpy_height);
    look(t, 256, 20, 256, 0, -1, 0);
    frame(t);
    size_t words = (size_t)(terrain_node_count(7) + 31) / 32;
    memset(t->split_nodes, 0, words * 4);
    glBindVertexArray(t->patch_vertex_array);
    glBindBuffer(GL_ARRAY_BUFFER, t->patch_buffer);
    t->ground_polygons = 0;
    // An inner node of level 5 with no active neighbour: corners only.
    terrain_emit_fan(t, 5, 10, 12, 1, 9, detail_slot_level);
    EXPECT_EQ(t->ground_polygons, 5); // four corners and the first again
    EXPECT_EQ(t->patch_count, 12);    // four triangles
    // A node on the field's border always has its outer edge midpoint.
    t->patch_count = t->patch_first = 0;
    t->ground_polygons = 0;
    terrain_emit_fan(t, 5, 0, 12, 1, 9, detail_slot_level);
    EXPECT_EQ(t->ground_polygons, 6);
    EXPECT_EQ(t->patch_count, 15);
    // With the active neighbour to +x the shared midpoint joins.
    t->patch_count = t->patch_first = 0;
    t->ground_polygons = 0;
    bit_set_for_test(t, 5, 11, 12);
    terrain_emit_fan(t, 5, 10, 12, 1, 9, detail_slot_level);
    EXPECT_EQ(t->ground_polygons, 6);
    t->patch_count = t->patch_first = 0;
    terrain_emit_fan(t, 5, 10, 12, 3, 0, detail_slot_level);
    EXPECT_EQ(t->patch_count, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

} // namespace

namespace {

// Beyond the field's edge the skirt carries every border sample straight
// out to the reach at that sample's height (the corners' squares at the
// corner's), as the height queries give the ground there, and its texture
// coordinates stay on the border texels of the slots' textures.
TEST_F(GroundTest, TheSkirtCarriesTheBorderOutToTheReach)
{
    terrain* t = make_ground(7, 2.0f, bumpy_height);
    look(t, 128, 20, 128, 0, -1, 0);
    draw_terrain(t);
    draw_terrain_near(t);
    fake_gl.draws.clear();
    const float reach = 5000.0f;
    draw_terrain_skirt(t, reach);
    const std::vector<ground_triangle> tris = drawn_ground(t);
    const int last = t->size - 1;
    const float e = t->extent;
    ASSERT_GE(tris.size(), size_t(4 * (last / 4) * 2 + 8));
    int outward = 0;
    for (const ground_triangle& g : tris)
        for (int k = 0; k < 3; ++k) {
            float x = (float)g.i[k] * t->spacing, z = (float)g.j[k] * t->spacing;
            bool inside_x = x >= 0.0f && x <= e, inside_z = z >= 0.0f && z <= e;
            // Every vertex lies on the border or out at the reach.
            EXPECT_TRUE((inside_x && inside_z && (x == 0.0f || x == e || z == 0.0f || z == e)) ||
                        std::fabs(x) >= reach || std::fabs(z) >= reach ||
                        std::fabs(x - e) >= reach || std::fabs(z - e) >= reach)
                << x << ", " << z;
            EXPECT_NEAR(g.y[k], terrain_height_at(t, x, z), 1e-4f) << x << ", " << z;
            EXPECT_GE(g.s[k], 0.0f);
            EXPECT_LE(g.s[k], 1.0f);
            EXPECT_GE(g.t[k], 0.0f);
            EXPECT_LE(g.t[k], 1.0f);
            outward += !(inside_x && inside_z);
        }
    EXPECT_GT(outward, 0);
    // Nothing is drawn without a reach.
    fake_gl.draws.clear();
    draw_terrain_skirt(t, 0.0f);
    EXPECT_TRUE(drawn_ground(t).empty());
}

} // namespace
