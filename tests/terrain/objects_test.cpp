// Statues and billboards: orientation on flat and sloped ground, companion
// "_norm" and "_spec" maps, shapes, billboard tints, the name check on file
// names, and the "statues" and "billboards" files read and written back.
#include "terrain/objects.h"
#include "track_fixture.h"

#include "core/limits.h"
#include "tests/test_support.h"

#include <cmath>

namespace {

// Places statues and billboards on made-up ground and checks the stored objects, the files
// requested for them and the text written back. The create functions add to the shared track and
// return an index, through which the tests look the object up again. The fixture's hooks record
// the requested models, textures and shapes and decide which of them load. The readers append to
// the same lists, and the writers begin at first_file_statue or first_file_billboard, so a test
// that puts other objects first must set that mark before it reads the file.
class ObjectsTest : public TrackTest {};

// Compares all nine elements and prints the index of those that differ. A tolerance of 0 asks for
// equal values.
void expect_matrix(const float* got, const float* want, float tol)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(got[i], want[i], tol) << i;
}

const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The angle also picks the kind of placement. Above 0 the statue stands upright and its face
// radius is 2 to the power of the angle: 4 gives 16 and 3.25 gives 9.5137. At 0 it leans with the
// ground, and below -2 pi it stands level and the angle is its heading; both have radius 0.
struct orientation_case {
    const char* what;
    float slope_x; // the ground rises by this per foot towards +x
    float angle;
    float face_radius;
    float want[9];
};

class StatueOrientation : public ObjectsTest, public ::testing::WithParamInterface<orientation_case> {};

TEST_P(StatueOrientation, FollowsTheAngleRule)
{
    const orientation_case& k = GetParam();
    float slope = k.slope_x;
    use_ground([slope](int i, int) { return slope * (float)i; });
    int index = create_statue(30, 0.5f, 40, k.angle, nullptr, nullptr, nullptr);
    ASSERT_GE(index, 0);
    const statue* s = track_statue(index);
    EXPECT_FLOAT_EQ(s->face_radius, k.face_radius) << k.what;
    // The height passed in counts from the ground: on a slope of 1 the ground at x = 30 is 30 ft
    // high, so the statue stands at 30.5.
    EXPECT_FLOAT_EQ(s->position[1], 30 * slope + 0.5f) << k.what;
    expect_matrix(s->orientation, k.want, 1e-6f);
}

constexpr float r2 = 0.70710678f;
// N = (-1, 1, 0)/sqrt 2, F = (0, 0, 1), R = N x F = (1, 1, 0)/sqrt 2;
// rows are (R_i, N_i, F_i).
INSTANTIATE_TEST_SUITE_P(
    Table, StatueOrientation,
    ::testing::Values(orientation_case{"upright", 0.0f, 4.0f, 16.0f, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
                      orientation_case{"upright on a slope", 1.0f, 3.25f, 9.51365692f, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
                      orientation_case{"flat ground", 0.0f, 0.0f, 0.0f, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
                      orientation_case{"leaning", 1.0f, 0.0f, 0.0f, {r2, -r2, 0, r2, r2, 0, 0, 0, 1}},
                      // Below -2 pi: level with heading -7 (sin and cos of -7).
                      orientation_case{"level", 1.0f, -7.0f, 0.0f,
                                       {0.75390225f, 0, -0.65698660f, 0, 1, 0, 0.65698660f, 0, 0.75390225f}}),
    [](const auto& info) { return case_name("%s", info.param.what); });

// The statue starts at 10 * 0.5 + 1 = 6. After the move the ground is 10 ft high and the result is
// 11, so the 1 ft above the ground is kept apart from the position and is not added twice. With
// angle 0 the orientation must equal the ground frame at the new place exactly.
TEST_F(ObjectsTest, PlacedAgainAfterAMove)
{
    use_ground([](int i, int) { return 0.5f * (float)i; });
    statue* s = track_statue(create_statue(10, 1, 10, 0, nullptr, nullptr, nullptr));
    s->position[0] = 20;
    place_statue_on_ground(s);
    EXPECT_FLOAT_EQ(s->position[1], 11);
    float frame[9];
    ground_frame(frame, 20, 10, 0);
    expect_matrix(s->orientation, frame, 0);
}

struct companion_case {
    const char* texture;
    const char* model;
    // Expected names, first choice first; empty when no name can be made.
    std::vector<std::string> want;
};

class CompanionNames : public ::testing::TestWithParam<companion_case> {};

// The suffix goes before "-repeat" and the extension, and each stem is tried as .seq, .png and
// .ppm, first from the texture and then from the model. A name without an extension gives no
// candidates: "@rock" with "@rock.vm" gets its three from the model, and "@rock" twice gets none.
// The dash in the folder "@a-b" is left alone.
TEST_P(CompanionNames, InTheOrderTried)
{
    const companion_case& k = GetParam();
    char names[9][1024];
    int n = statue_companion_names(k.texture, k.model, "_norm", names);
    // The count must match before the loop, which uses it to index the expected names.
    ASSERT_EQ(n, (int)k.want.size());
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(names[i], k.want[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompanionNames,
    ::testing::Values(
        companion_case{"@fence-repeat.png",
                       "@fence.vm",
                       {"@fence_norm-repeat.seq", "@fence_norm-repeat.png", "@fence_norm-repeat.ppm", "@fence_norm.seq",
                        "@fence_norm.png", "@fence_norm.ppm"}},
        companion_case{"@rock.png",
                       "@boulder.vm",
                       {"@rock_norm.seq", "@rock_norm.png", "@rock_norm.ppm", "@boulder_norm.seq", "@boulder_norm.png",
                        "@boulder_norm.ppm"}},
        companion_case{"@a-b/wall-repeat.seq", nullptr,
                       {"@a-b/wall_norm-repeat.seq", "@a-b/wall_norm-repeat.png", "@a-b/wall_norm-repeat.ppm"}},
        companion_case{"@rock", "@rock.vm", {"@rock_norm.seq", "@rock_norm.png", "@rock_norm.ppm"}},
        companion_case{"@rock", "@rock", {}}),
    [](const auto& info) {
        // A null model cannot be printed with %s, so it gets a word of its own.
        return case_name("%s_%s", info.param.texture, info.param.model ? info.param.model : "no_model");
    });

TEST_F(ObjectsTest, CompanionMapsTakeTheFirstThatLoads)
{
    // From here only the listed textures load, so the other candidates fail and the search moves
    // on.
    hooks.all_textures = false;
    hooks.textures_present = {"@fence-repeat.png", "@fence_norm-repeat.png", "@rock.png", "@boulder_spec.ppm"};
    const statue* fence = track_statue(create_statue(5, 0, 5, 0, "@fence.vm", "@fence-repeat.png", nullptr));
    EXPECT_EQ(fence->texture, hooks.texture_id("@fence-repeat.png"));
    EXPECT_EQ(fence->normal_texture, hooks.texture_id("@fence_norm-repeat.png"));
    // Entry 0 is the statue's own texture, so entry 1 is the first companion tried.
    EXPECT_EQ(hooks.textures[1], "@fence_norm-repeat.seq"); // looked for first
    EXPECT_EQ(fence->specular_texture, 0);
    const statue* rock = track_statue(create_statue(5, 0, 5, 0, "@boulder.vm", "@rock.png", nullptr));
    EXPECT_EQ(rock->normal_texture, 0);
    // The last of the six candidates: the three made from "@rock.png" and two from the model are
    // missing.
    EXPECT_EQ(rock->specular_texture, hooks.texture_id("@boulder_spec.ppm"));
}

// Without its model the statue asks for no textures at all, but it keeps the name, so that writing
// the file does not lose it.
TEST_F(ObjectsTest, TexturesOnlyWithALoadedModel)
{
    hooks.all_models = false;
    const statue* s = track_statue(create_statue(5, 0, 5, 0, "@missing.vm", "@rock.png", nullptr));
    EXPECT_EQ(s->model, nullptr);
    EXPECT_EQ(s->texture, 0);
    EXPECT_TRUE(hooks.textures.empty());
    EXPECT_STREQ(s->texture_name, "@rock.png"); // kept for writing back
}

TEST_F(ObjectsTest, MissingShapeIsReportedAndFreedShapesAreCounted)
{
    hooks.all_shapes = false;
    hooks.shapes_present = {"@rock.shp"};
    const statue* without = track_statue(create_statue(5, 0, 5, 0, nullptr, nullptr, "@gone.shp"));
    EXPECT_EQ(without->shape, nullptr);
    EXPECT_EQ(hooks.messages, std::vector<std::string>{"Warning: missing shape file @gone.shp"});
    statue* with = track_statue(create_statue(5, 0, 5, 0, nullptr, nullptr, "@rock.shp"));
    EXPECT_NE(with->shape, nullptr);
    // Freeing returns the shape through the hook and clears the pointer. The statue without a
    // shape added nothing to the count.
    free_statue(with);
    EXPECT_EQ(with->shape, nullptr);
    EXPECT_EQ(hooks.shapes_freed, 1);
}

struct tint_case {
    const char* name;
    uint8_t tint[4];
    const char* texture;
};

class BillboardTint : public ObjectsTest, public ::testing::WithParamInterface<tint_case> {};

// A prefix of six hex digits between two # signs, in either case, becomes the tint and is cut from
// the texture name: ff8000 gives 255, 128, 0 with alpha 255. With a wrong digit or only five
// digits it is no prefix, so the tint stays white and the whole string is taken as the name.
TEST_P(BillboardTint, ColourPrefix)
{
    const tint_case& k = GetParam();
    const billboard* b = track_billboard(create_billboard(1, 2, 3, 4, 0.5f, k.name));
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(b->tint[c], k.tint[c]) << k.name << " channel " << c;
    ASSERT_EQ(hooks.textures.size(), 1u);
    EXPECT_EQ(hooks.textures[0], k.texture);
    EXPECT_STREQ(b->texture_name, k.texture);
}

INSTANTIATE_TEST_SUITE_P(Table, BillboardTint,
                         ::testing::Values(tint_case{"#ff8000#@tree.png", {255, 128, 0, 255}, "@tree.png"},
                                           tint_case{"#FF8000#@tree.png", {255, 128, 0, 255}, "@tree.png"},
                                           tint_case{"#ff8000#", {255, 128, 0, 255}, ""},
                                           tint_case{"#ff80zz#@tree.png", {255, 255, 255, 255}, "#ff80zz#@tree.png"},
                                           tint_case{"#ff800#@t.png", {255, 255, 255, 255}, "#ff800#@t.png"},
                                           tint_case{"@tree.png", {255, 255, 255, 255}, "@tree.png"}),
                         [](const auto& info) { return case_name("%s", info.param.name); });

TEST_F(ObjectsTest, BillboardStandsOnTheGroundWithTwoSortEntries)
{
    use_ground([](int, int j) { return 0.25f * (float)j; });
    int first = create_billboard(8, 3, 12, 10, 0.5f, nullptr);
    int second = create_billboard(8, 0, 16, 10, 0.5f, "@tree.png");
    EXPECT_EQ(second, first + 1);
    // The ground at z = 12 is 0.25 * 12 = 3 ft high and the billboard is placed 3 ft above it. The
    // height field keeps the 3 as given.
    EXPECT_FLOAT_EQ(track_billboard(first)->position[1], 6);
    EXPECT_FLOAT_EQ(track_billboard(first)->height, 3);
    EXPECT_EQ(track_billboard(first)->texture, 0);
    // Two sort entries for each of the two billboards.
    EXPECT_EQ(track.billboard_sort_indices.count, 4);
}

TEST_F(ObjectsTest, StatuesFileReadsAndWritesBack)
{
    const std::string text = "[10.000000 0.000000 20.000000] 1.500000 @tracks/a/hut.vm @tracks/a/hut.png "
                             "@tracks/a/hut.shp\n"
                             "[30.500000 -1.250000 40.000000] 4.000000 @tracks/a/flag.vm null null\n"
                             "[5.000000 0.000000 5.000000] -7.000000 null null @tracks/a/rock.shp\n";
    write("statues", text);
    create_statue(0, 0, 0, 0, "@startgate.vm", nullptr, nullptr); // a gate statue before the file's
    // The gate statue has index 0, so the mark is 1 and the file's three statues get the indices 1
    // to 3.
    track.first_file_statue = track.statues.count;
    EXPECT_EQ(read_statues(path("statues").c_str()), 3);
    ASSERT_EQ(track.statues.count, 4);
    EXPECT_STREQ(track_statue(3)->shape_name, "@tracks/a/rock.shp");
    EXPECT_EQ(track_statue(2)->texture_name, nullptr);
    EXPECT_EQ(hooks.dots["Loading statues"], 3);
    EXPECT_EQ(hooks.statuses, (std::vector<std::string>{"Loading statues", "Loading statues...done"}));
    ASSERT_EQ(write_statues_file(path("written").c_str()), 1);
    // The text comes back unchanged, with null for absent names and the angle -7 kept. The gate
    // statue is not in it, as it lies before the mark.
    EXPECT_EQ(read("written"), text);
    // A file that cannot be opened gives -1, which differs from 0 for a file without a usable
    // entry.
    EXPECT_EQ(read_statues(path("none").c_str()), -1);
}

// A name from a file must begin with @, or with !@ for a texture. One that does not becomes null,
// while its entry and its other names stay, so both files still count three entries. For
// billboards the check looks behind the tint prefix, and the tint is kept even when the name is
// refused or accepted alone.
TEST_F(ObjectsTest, NamesFromFilesPassTheNameCheck)
{
    write("statues", "[1 0 1] 0 ../../model.vm @ok.png @ok.shp\n[2 0 2] 0 @ok.vm /abs/tex.png C:evil.shp\n"
                     "[3 0 3] 0 @ok.vm !@detail.png null\n");
    write("billboards", "[1 0 1] 5 1 #00ff00#../tree.png\n[2 0 2] 5 1 #00ff00#@tree.png\n[3 0 3] 5 1 tree.png\n");
    EXPECT_EQ(read_statues(path("statues").c_str()), 3);
    EXPECT_EQ(track_statue(0)->model_name, nullptr);
    EXPECT_STREQ(track_statue(0)->texture_name, "@ok.png");
    EXPECT_EQ(track_statue(1)->texture_name, nullptr);
    EXPECT_EQ(track_statue(1)->shape_name, nullptr);
    EXPECT_STREQ(track_statue(2)->texture_name, "!@detail.png");
    EXPECT_EQ(read_billboards(path("billboards").c_str()), 3);
    EXPECT_EQ(track_billboard(0)->texture_name, nullptr);
    EXPECT_STREQ(track_billboard(1)->texture_name, "@tree.png");
    EXPECT_EQ(track_billboard(1)->tint[1], 255);
    EXPECT_EQ(track_billboard(1)->tint[0], 0);
    EXPECT_EQ(track_billboard(2)->texture_name, nullptr);
    // Refused names must not reach the loaders either, so the recorded requests are searched too.
    for (const std::string& name : hooks.models)
        EXPECT_EQ(name.find(".."), std::string::npos);
    for (const std::string& name : hooks.textures)
        EXPECT_EQ(name[0] == '!' ? name[1] : name[0], '@') << name;
}

// The first entry that is out of range or incomplete ends the reading: those before it stay and
// the good one after it is not read. The cases are a position of 1e30, an angle of 100, a
// billboard value of 1e39, which is more than a float can hold, and a line that lacks its last
// fields. The result is the count so far, not -1.
TEST_F(ObjectsTest, EntryOutOfRangeEndsTheFile)
{
    write("statues", "[1 0 1] 0 null null null\n[1e30 0 1] 0 null null null\n[2 0 2] 0 null null null\n");
    EXPECT_EQ(read_statues(path("statues").c_str()), 1);
    write("statues2", "[1 0 1] 100 null null null\n");
    EXPECT_EQ(read_statues(path("statues2").c_str()), 0);
    write("billboards", "[1 0 1] 5 1 @a.png\n[1 0 1] 5 1e39 @a.png\n");
    EXPECT_EQ(read_billboards(path("billboards").c_str()), 1);
    write("billboards2", "[1 0 1] 5 1 @a.png\n[1 0 1] 5\n[2 0 2] 5 1 @b.png\n");
    EXPECT_EQ(read_billboards(path("billboards2").c_str()), 1);
}

TEST_F(ObjectsTest, BillboardsFileReadsAndWritesBack)
{
    const std::string text = "[10.000000 0.000000 20.000000] 12.000000 0.500000 @tracks/a/tree.png\n"
                             "[11.000000 1.000000 21.000000] 3.000000 4.000000 #ff8000#@tracks/a/banner.png\n"
                             "[12.000000 0.000000 22.000000] 3.000000 4.000000 #ffffff#@tracks/a/plain.png\n";
    write("billboards", text);
    create_billboard(0, 0, 0, 1, 1, nullptr); // a roost billboard
    track.first_file_billboard = track.billboards.count;
    EXPECT_EQ(read_billboards(path("billboards").c_str()), 3);
    ASSERT_EQ(write_billboards_file(path("written").c_str()), 1);
    // A white tint has no prefix when written.
    EXPECT_EQ(read("written"), text.substr(0, text.rfind("#ffffff#")) + "@tracks/a/plain.png\n");
    // Starts again with empty lists and reads the file just written. If the mark still stood at 1,
    // the second file would lack its first billboard and the comparison would fail.
    track_objects_create();
    EXPECT_EQ(read_billboards(path("written").c_str()), 3);
    ASSERT_EQ(write_billboards_file(path("again").c_str()), 1);
    EXPECT_EQ(read("again"), read("written"));
}

TEST_F(ObjectsTest, TheWritersStopAtTheEndGivenAndWriteAllWithout)
{
    create_billboard(0, 0, 0, 1, 1, nullptr); // a roost billboard
    track.first_file_billboard = track.billboards.count;
    create_billboard(1, 0, 1, 2, 1, "@file.png");
    create_billboard(2, 0, 2, 2, 1, "@script.png"); // made by a track script
    track.first_file_statue = 0;
    create_statue(1, 0, 1, 0, "@file.vm", nullptr, nullptr);
    create_statue(2, 0, 2, 0, "@script.vm", nullptr, nullptr);
    // The end is an index, not a count, and is itself left out: from the mark 1 up to 2 only the
    // billboard with index 1 is written. For the statues the mark is 0 and the end 1.
    ASSERT_EQ(write_billboards_file(path("b_end").c_str(), 2), 1);
    ASSERT_EQ(write_statues_file(path("s_end").c_str(), 1), 1);
    EXPECT_EQ(read("b_end"), "[1.000000 0.000000 1.000000] 2.000000 1.000000 @file.png\n");
    EXPECT_EQ(read("s_end"), "[1.000000 0.000000 1.000000] 0.000000 @file.vm null null\n");
    ASSERT_EQ(write_billboards_file(path("b_all").c_str()), 1);
    ASSERT_EQ(write_statues_file(path("s_all").c_str(), 99), 1); // past the end: all
    EXPECT_NE(read("b_all").find("@script.png"), std::string::npos);
    EXPECT_NE(read("s_all").find("@script.vm"), std::string::npos);
}

// Fills the table to its last place, checking that the indices run from 0 without gaps. The next
// statue gets -1 and the count stays at the limit, so callers must check the index before they use
// it.
TEST_F(ObjectsTest, TooManyStatuesAreRefused)
{
    for (int i = 0; i < kMaxTrackStatues; ++i)
        ASSERT_EQ(create_statue(1, 0, 1, 0, nullptr, nullptr, nullptr), i);
    EXPECT_EQ(create_statue(1, 0, 1, 0, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(track.statues.count, kMaxTrackStatues);
}

} // namespace
