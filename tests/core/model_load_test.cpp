// The ".vm" reader and the model cache on the fake GL: versions 1 and 2 and
// the legacy form, bone weights and their four slots, tangents, degenerate
// and out-of-range triangles, the vertex buffer layout, files refused with a
// warning, "_lod" siblings, lookups and the generation sweep.
#include "texture_fixture.h"

#include <cmath>
#include <cstring>

namespace {

using namespace texture_test;

// One vertex as the file spells it: position, normal, texture coordinates, then any bone weights.
// The t here is the file's value, before the loader turns it into 1 - t.
struct vertex {
    float x, y, z, nx, ny, nz, s, t;
    std::vector<float> weights;
};

// Writes one mesh as text without checking it, so tests can pass indices such as -1 or 4 on
// purpose. Each triangle needs three entries.
std::string mesh_block(float shininess, float alpha, std::vector<float> colour, const std::vector<vertex>& vertices,
                       const std::vector<std::vector<int>>& triangles)
{
    std::string text = std::to_string(shininess) + " " + std::to_string(alpha);
    for (float c : colour)
        text += " " + std::to_string(c);
    // The counts come from the lists themselves, so a block made here agrees with its own header.
    // Tests of wrong counts write their text by hand.
    text += " " + std::to_string(vertices.size()) + " " + std::to_string(triangles.size()) + "\n";
    for (const vertex& v : vertices) {
        for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.s, v.t})
            text += std::to_string(f) + " ";
        // Weights follow the eight numbers on the vertex's line. Their number is not written here:
        // it belongs to the "VM2 n" line the test puts in front, and the two must agree.
        for (float w : v.weights)
            text += std::to_string(w) + " ";
        text += "\n";
    }
    for (const auto& tri : triangles)
        text += std::to_string(tri[0]) + " " + std::to_string(tri[1]) + " " + std::to_string(tri[2]) + "\n";
    return text;
}

// A unit right triangle in the xy plane, texture mapped along x and y.
std::vector<vertex> corner(std::vector<float> weights = {})
{
    // The three vertices get the same weights, so a test that looks only at the first one covers
    // the common case. Normals point along +z.
    return {{0, 0, 0, 0, 0, 1, 0, 0, weights}, {1, 0, 0, 0, 0, 1, 1, 0, weights}, {0, 1, 0, 0, 0, 1, 0, 1, weights}};
}

// The file's alpha is 0.5, not 1, so a test can tell whether the loader kept it. Shininess also
// serves as a label that shows which file a mesh came from.
std::string triangle_block(float shininess = 32)
{
    return mesh_block(shininess, 0.5f, {1, 1, 1}, corner(), {{0, 1, 2}});
}

// Loads models without the cache, which makes the test their owner. Models from load_model belong
// to the cache and must not be put in kept.
class ModelTest : public TextureTest {
protected:
    model* load(const std::string& text, const char* name = "m.vm")
    {
        put(name, text);
        return load_model_file((std::string("@") + name).c_str());
    }
    model* kept = nullptr; // freed at the end of the test
    void TearDown() override
    {
        // Tests of the cache, and loads that fail, leave kept null, and it is passed on as such.
        // The model goes before the base fixture is taken down.
        free_model_levels(kept);
        TextureTest::TearDown();
    }
};

TEST_F(ModelTest, AVersion1FileReadsEveryMeshBlockAndIgnoresStrayText)
{
    kept = load("VM1\n" + triangle_block(8) + triangle_block(-1) + triangle_block(-2) + "stray words 1 2");
    ASSERT_NE(kept, nullptr);
    int meshes = 0;
    // Meshes of one model hang together through next; levels of detail use the separate next_level
    // chain.
    for (model* m = kept; m; m = m->next)
        ++meshes;
    EXPECT_EQ(meshes, 3);
    EXPECT_EQ(kept->shininess, 8);
    EXPECT_EQ(kept->alpha, 1.0f);             // positive shininess: opaque
    EXPECT_EQ(kept->next->alpha, 0.5f);       // negative: the file's alpha
    // The flag says that a reflection layer is at this mesh or after it. With shininess 8, -1, -2
    // the first two meshes have it and the third does not, since -2 is not a reflection layer.
    EXPECT_EQ(kept->translucent, 1u);         // a later mesh is a reflection layer
    EXPECT_EQ(kept->next->translucent, 1u);
    EXPECT_EQ(kept->next->next->translucent, 0u);
    EXPECT_EQ(kept->weights, nullptr);
    EXPECT_STREQ(kept->name, "@m.vm");
    // Two floats per vertex put the t of vertex 2 at index 5, 1 - 1 = 0, and the t of vertex 0 at
    // index 1, 1 - 0 = 1.
    EXPECT_FLOAT_EQ(kept->texcoords[5], 0.0f); // t stored as 1 - t
    EXPECT_FLOAT_EQ(kept->texcoords[1], 1.0f);
}

// The view test of the frame keeps a model by its farthest vertex: each
// mesh knows its own, and the model's is the farthest over its meshes.
TEST_F(ModelTest, AModelsRadiusIsItsFarthestVertex)
{
    std::vector<vertex> far = corner();
    // The distance is sqrt(9 + 16) = 5, with z left at 0. It is measured from the model's origin,
    // not from the middle of the mesh.
    far[2].x = -3, far[2].y = 4; // 5 from the origin
    // The far vertex is in the second mesh, so a radius taken from the first mesh alone would give
    // 1.
    kept = load("VM1\n" + triangle_block() + mesh_block(16, 1, {1, 1, 1}, far, {{0, 1, 2}}));
    ASSERT_NE(kept, nullptr);
    EXPECT_FLOAT_EQ(kept->radius, 1.0f);
    EXPECT_FLOAT_EQ(kept->next->radius, 5.0f);
    EXPECT_FLOAT_EQ(model_radius(kept), 5.0f);
    EXPECT_EQ(model_radius(nullptr), 0.0f);
}

TEST_F(ModelTest, TheLegacyFormIsOneWhiteMeshOfShininess32)
{
    // With no "VM" line the text opens straight with the vertex and triangle counts, and there is
    // no place for shininess, alpha or colour.
    std::string text = "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";
    kept = load(text);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->next, nullptr);
    EXPECT_EQ(kept->shininess, 32.0f);
    EXPECT_EQ(kept->colour[0], 1.0f);
    EXPECT_EQ(kept->alpha, 1.0f);
    EXPECT_EQ(kept->triangle_count, 1);
}

TEST_F(ModelTest, FiveOrMoreWeightsKeepTheFourLargestByReplacingTheSmallest)
{
    // The first four weights fill the slots. Then 0.05 is below the smallest kept, 0.1, and is
    // dropped; 0.4 replaces that 0.1 in slot 1.
    std::vector<vertex> v = corner({0.5f, 0.1f, 0.2f, 0.3f, 0.05f, 0.4f});
    kept = load("VM2 6 bones\n" + mesh_block(32, 1, {1, 1, 1}, v, {{0, 1, 2}}));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->weights_per_vertex, 6);
    // The slots are not sorted, so bone 5 stands second. The kept weights sum to 0.5 + 0.4 + 0.2 +
    // 0.3 = 1.4 and are divided by it to add up to 1.
    const float expected[4] = {0.5f / 1.4f, 0.4f / 1.4f, 0.2f / 1.4f, 0.3f / 1.4f};
    const int bones[4] = {0, 5, 2, 3};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(kept->weights[k], expected[k], 1e-6f) << k;
        EXPECT_EQ(kept->bones[k], bones[k]) << k;
    }
    // Three vertices have too many influences, yet the warning comes once for the file.
    EXPECT_EQ(shown("Warning: vertex with more than 4 bone influences in '@m.vm'"), 1);
}

TEST_F(ModelTest, AVertexWithoutPositiveWeightsHangsOnBoneZero)
{
    // Zero and negative weights both count as no influence, which leaves nothing to divide by.
    kept = load("VM2 3 x\n" + mesh_block(32, 1, {1, 1, 1}, corner({0, -1, 0}), {{0, 1, 2}}));
    ASSERT_NE(kept, nullptr);
    for (int k = 0; k < 4; ++k) {
        // Four slots of 0.25 still sum to 1, so the vertex follows bone 0 in full.
        EXPECT_EQ(kept->weights[k], 0.25f);
        EXPECT_EQ(kept->bones[k], 0);
    }
    // This is handled quietly, unlike the case of too many influences.
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(ModelTest, TangentsFollowTheTextureMapping)
{
    // Mapped: s along x and t along y, the file's t flipped on reading; the
    // sign rule then points the tangent down -x.
    kept = load("VM1\n" + triangle_block());
    ASSERT_NE(kept, nullptr);
    // The three vertices share one triangle, so they get the same tangent.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(kept->tangents[i * 3 + 0], -1.0f) << i;
        EXPECT_FLOAT_EQ(kept->tangents[i * 3 + 1], 0.0f) << i;
    }
    // Unmapped (all texture coordinates equal): the longer edge's direction.
    std::vector<vertex> flat = {{0, 0, 0, 0, 0, 1, 0, 0, {}}, {0, 3, 0, 0, 0, 1, 0, 0, {}}, {1, 0, 0, 0, 0, 1, 0, 0, {}}};
    // From vertex 0 the edges are (0, 3, 0) and (1, 0, 0). The longer one wins and is scaled to
    // length 1, which gives y = 1.
    model* unmapped = load("VM1\n" + mesh_block(32, 1, {1, 1, 1}, flat, {{0, 1, 2}}), "flat.vm");
    ASSERT_NE(unmapped, nullptr);
    EXPECT_FLOAT_EQ(unmapped->tangents[1], 1.0f);
    // A vertex in no triangle gets (1, 0, 0).
    std::vector<vertex> four = corner();
    four.push_back({5, 5, 5, 0, 0, 1, 0, 0, {}});
    // The fourth vertex is left out of the triangle list. Its tangent starts at index 3 * 3 = 9.
    model* lonely = load("VM1\n" + mesh_block(32, 1, {1, 1, 1}, four, {{0, 1, 2}}), "lonely.vm");
    ASSERT_NE(lonely, nullptr);
    EXPECT_FLOAT_EQ(lonely->tangents[9], 1.0f);
    // TearDown frees only kept, so the extra models are freed by hand.
    free_model_levels(unmapped);
    free_model_levels(lonely);
}

TEST_F(ModelTest, DegenerateAndOutOfRangeTrianglesAreDroppedAndCounted)
{
    std::vector<vertex> v = corner();
    v.push_back({2, 0, 0, 0, 0, 1, 0, 0, {}}); // on the line through vertices 0 and 1
    // Valid indices are 0 to 3, so -1 and 4 are out of range at either end, and (0, 1, 3) has no
    // area. The reversed (2, 1, 0) is a proper triangle and stays.
    kept = load("VM1\n" + mesh_block(32, 1, {1, 1, 1}, v, {{0, 1, 3}, {0, 1, 2}, {0, -1, 2}, {0, 4, 2}, {2, 1, 0}}));
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->triangle_count, 2);
    // The survivors close up over the gaps and keep their order and winding.
    EXPECT_EQ(std::vector<int>(kept->triangles, kept->triangles + 6), (std::vector<int>{0, 1, 2, 2, 1, 0}));
    // One count covers both kinds: one triangle without area and two with bad indices.
    EXPECT_EQ(shown("3 degenerate triangles deleted in @m.vm"), 1);
}

TEST_F(ModelTest, TheVertexBufferHoldsTheArraysAsTheyStand)
{
    kept = load("VM2 2 x\n" + mesh_block(32, 1, {1, 1, 1}, corner({1, 3}), {{0, 1, 2}}));
    ASSERT_NE(kept, nullptr);
    const std::vector<uint8_t>& bytes = fake_gl.buffers.at(kept->vertex_buffer);
    // A vertex with bones takes 76 bytes: three arrays of three floats (36), texture coordinates
    // (8), four weights (16) and four bone indices (16).
    ASSERT_EQ(bytes.size(), 3u * 76u);
    // Comparing the whole buffer from positions onward holds only if the arrays lie back to back
    // in one block that starts there. Allocating them apart would break the upload.
    EXPECT_EQ(memcmp(bytes.data(), kept->positions, bytes.size()), 0);
    EXPECT_EQ(fake_gl.buffers.at(kept->index_buffer).size(), 12u);
    const fake_gl_vertex_array& vao = fake_gl.vertex_arrays.at(kept->vertex_array);
    EXPECT_EQ(vao.element_buffer, kept->index_buffer);
    // Each array is stored whole, one after another, so offsets grow by array size for three
    // vertices: 3 * 12 = 36 for a three-float array, 108 + 3 * 8 = 132 for the weights, 132 + 3 *
    // 16 = 180 for the bone indices.
    const struct {
        int location, size;
        GLenum type;
        size_t offset;
    } expected[] = {{0, 3, GL_FLOAT, 0},   {2, 3, GL_FLOAT, 36},  {9, 3, GL_FLOAT, 72},
                    {8, 2, GL_FLOAT, 108}, {10, 4, GL_FLOAT, 132}, {11, 4, GL_INT, 180}};
    for (const auto& e : expected) {
        const fake_gl_attribute& a = vao.attributes[e.location];
        EXPECT_TRUE(a.enabled) << e.location;
        EXPECT_EQ(a.size, e.size) << e.location;
        EXPECT_EQ(a.type, e.type) << e.location;
        EXPECT_EQ(a.offset, e.offset) << e.location;
    }
    // The bone indices reach the shader as floats.
    EXPECT_EQ(kept->bones[1], 1);

    model* plain = load("VM1\n" + triangle_block(), "plain.vm");
    ASSERT_NE(plain, nullptr);
    // Without bones the two last arrays are absent, 76 - 32 = 44 bytes a vertex, and the weight
    // attribute stays off so that it does not read past the buffer.
    EXPECT_EQ(fake_gl.buffers.at(plain->vertex_buffer).size(), 3u * 44u);
    EXPECT_FALSE(fake_gl.vertex_arrays.at(plain->vertex_array).attributes[10].enabled);
    free_model_levels(plain);
}

// One bad file: the case's name, its text and the warning expected.
struct refused_case {
    const char* what;
    std::string text;
    const char* message; // the warning, or null when the load fails quietly
};

class RefusedModelTest : public ModelTest, public ::testing::WithParamInterface<refused_case> {};

TEST_P(RefusedModelTest, ABadFileFailsItsLoadAndTheProgramGoesOn)
{
    // Counted before the load and compared after it: a refused file must leave no GL buffer
    // behind, however far the reader got.
    const size_t buffers = fake_gl.buffers.size();
    EXPECT_EQ(load(GetParam().text), nullptr);
    if (GetParam().message)
        EXPECT_EQ(shown(GetParam().message), 1);
    else
        EXPECT_TRUE(g_messages.empty());
    // This holds for the quiet failures as well as those with a warning.
    EXPECT_EQ(fake_gl.buffers.size(), buffers);
}

// Shininess 32, alpha 1 and white, with a space at the end so that each case can add its own two
// counts.
const std::string kHeader = "32 1 1 1 1 ";

// The limits are tried from several sides. 99999999999 does not fit in 32 bits and would wrap to
// the plausible 1215752191; 1073741824 triangles fit in an int, but three times as many indices do
// not. 1e999 reads as infinity, while 3e38 is a valid float twice over whose sum is not. Files
// that merely end too soon, such as five indices where two triangles need six, fail without a
// warning.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedModelTest,
    ::testing::Values(
        refused_case{"negative_vertices", "VM1\n" + kHeader + "-3 1\n", "Warning: bad vertex or triangle count"},
        refused_case{"too_many_vertices", "VM1\n" + kHeader + "2000000000 0\n",
                     "Warning: bad vertex or triangle count"},
        refused_case{"wrapped_vertices", "VM1\n" + kHeader + "99999999999 0\n", "Warning: bad vertex or triangle count"},
        refused_case{"negative_triangles", "VM1\n" + kHeader + "3 -1\n", "Warning: bad vertex or triangle count"},
        refused_case{"too_many_triangles", "VM1\n" + kHeader + "3 1073741824\n",
                     "Warning: bad vertex or triangle count"},
        refused_case{"legacy_counts", "-5 -5\n", "Warning: bad vertex or triangle count"},
        refused_case{"negative_weights", "VM2 -1 x\n" + triangle_block(), "Warning: bad bone weight count"},
        refused_case{"too_many_weights", "VM2 100000 x\n" + triangle_block(), "Warning: bad bone weight count"},
        refused_case{"infinite_position", "VM1\n" + kHeader + "1 0\n1e999 0 0 0 0 1 0 0\n",
                     "Warning: number out of range"},
        refused_case{"infinite_colour", "VM1\n32 1 1e999 1 1 1 0\n0 0 0 0 0 1 0 0\n", "Warning: number out of range"},
        refused_case{"infinite_weight", "VM2 1 x\n" + kHeader + "1 0\n0 0 0 0 0 1 0 0 1e999\n",
                     "Warning: number out of range"},
        refused_case{"weights_overflow_their_sum", "VM2 2 x\n" + kHeader + "1 0\n0 0 0 0 0 1 0 0 3e38 3e38\n",
                     "Warning: number out of range"},
        refused_case{"version_3", "VM3\n" + triangle_block(), nullptr},
        refused_case{"no_version", "VM\n" + triangle_block(), nullptr},
        refused_case{"version_2_without_header", "VM2\n", nullptr},
        refused_case{"short_vertex", "VM1\n" + kHeader + "2 0\n0 0 0 0 0 1 0 0\n1 2\n", nullptr},
        refused_case{"short_triangles",
                     "VM1\n" + kHeader + "3 2\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 0 0\n0 1 0 0 0 1 0 0\n0 1 2 0 1\n",
                     nullptr},
        refused_case{"empty", "", nullptr}),
    [](const ::testing::TestParamInfo<refused_case>& info) { return std::string(info.param.what); });

TEST_F(ModelTest, AnEmptyMeshIsAMesh)
{
    // Counts of zero are valid and give a model, unlike the empty file, which gives null.
    kept = load("VM1\n" + kHeader + "0 0\n");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->vertex_count, 0);
}

// ---- the cache ----

TEST_F(ModelTest, LevelsOfDetailComeFromLodSiblingsInDistanceOrder)
{
    // The shininess values 1, 2 and 3 label the levels in the order expected, while _lod3 is
    // written before _lod1, so the order must come from the distance. The _lod1 file is compressed
    // and must still count as a sibling.
    put("bikes/bike.vm", "VM1\n" + triangle_block(1));
    put("bikes/bike_lod3.vm", "VM1\n" + triangle_block(3));
    files_test::write_file(data / "bikes/bike_lod1.vm.gz", files_test::gzip("VM1\n" + triangle_block(2)));
    put("bikes/bike_lodx.vm", "VM1\n" + triangle_block(9));  // no number: not a level
    put("bikes/bikeshed_lod1.vm", "VM1\n" + triangle_block(9)); // another stem
    put("bikes/bike_lod1.5broken.vm", "not a model");          // a level that does not load
    // The list is taken once the files exist, so the siblings are in it when load_model looks for
    // them.
    get_file_list();
    model* m = load_model("@bikes/bike.vm");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->next_level, nullptr);
    EXPECT_EQ(m->switch_distance, 0.0f);
    EXPECT_EQ(m->next_level->shininess, 2.0f);
    // The number in the name is a power of two: _lod1 switches at 2 and _lod3 at 8.
    EXPECT_EQ(m->next_level->switch_distance, 2.0f);
    ASSERT_NE(m->next_level->next_level, nullptr);
    EXPECT_EQ(m->next_level->next_level->shininess, 3.0f);
    EXPECT_EQ(m->next_level->next_level->switch_distance, 8.0f);
    EXPECT_EQ(m->next_level->next_level->next_level, nullptr);
    // The cache counts the model once; its coarser levels hang on it and are not entries of their
    // own.
    EXPECT_EQ(model_count(), 1);
    EXPECT_EQ(load_model("@bikes/bike.vm"), m);
    EXPECT_STREQ(get_model_name(m), "@bikes/bike.vm");
}

TEST_F(ModelTest, ACaseMismatchFindsTheCachedModelWithAWarning)
{
    put("bikes/frame.vm", "VM1\n" + triangle_block());
    model* m = load_model("@bikes/frame.vm");
    ASSERT_NE(m, nullptr);
    // The lookup returns the same pointer in spite of the different case, so the model is not
    // loaded a second time.
    EXPECT_EQ(find_model("@Bikes/Frame.vm"), m);
    EXPECT_EQ(shown("Warning: case mismatch on '@Bikes/Frame.vm'"), 1);
    // find_model looks only among loaded models, and load_model returns null when there is no file
    // to read.
    EXPECT_EQ(find_model("@bikes/other.vm"), nullptr);
    EXPECT_EQ(load_model("@bikes/missing.vm"), nullptr);
}

TEST_F(ModelTest, TheSweepKeepsStartUpModelsAndWhatTheNewTrackFound)
{
    for (const char* name : {"start.vm", "old.vm", "again.vm"})
        put(name, "VM1\n" + triangle_block());
    // Loaded before the generation is raised, which marks it as a start-up model for the sweep.
    model* start = load_model("@start.vm");
    model_generation = 1;
    load_model("@old.vm");
    model* again = load_model("@again.vm");
    model_generation = 2;
    // A cache hit returns the old pointer and also moves the model to generation 2, which is what
    // saves it from the sweep. old.vm is not asked for again and stays in generation 1.
    EXPECT_EQ(load_model("@again.vm"), again);
    settings.debug_level = 1;
    const size_t buffers = fake_gl.buffers.size();
    // With 0 the sweep removes only what is neither from start-up nor of the current generation;
    // the survivors keep their order.
    delete_models(0);
    EXPECT_EQ(model_count(), 2);
    EXPECT_EQ(model_at(0), start);
    EXPECT_EQ(model_at(1), again);
    EXPECT_EQ(shown("deleting model @old.vm"), 1);
    // One deleted model gives back two buffers, its vertices and its indices.
    EXPECT_EQ(fake_gl.buffers.size(), buffers - 2);
    // With 1 the sweep empties the cache, start-up models included.
    delete_models(1);
    EXPECT_EQ(model_count(), 0);
}

} // namespace
