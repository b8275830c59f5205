// Decals: reading the "decals" file (pictures, companions, refused lines),
// the buckets kept in step by the editor's operations, the rectangle query,
// the refresh stamps of a change, what the decal pass draws, and writing
// the file back.
#include "ground_fixture.h"
#include "track_folder.h"

#include "core/files.h"

#include <algorithm>

namespace {

// The tests parse decal text into a small generated terrain and then look at what the store holds:
// an array of decals, and a grid of buckets whose entries are int indices into that array. Because
// a bucket knows a decal by its position in the array, inserting or deleting one means renumbering
// the entries behind it, and the editor helpers below show the order those steps need. The drawing
// tests run the decal pass against a recording GL and read back its draws and calls, while the
// hooks member records the pictures asked for and the messages shown.
class Decals : public GroundTest {
protected:
    // An order-7 field of spacing 2 (512 ft), its store read from the text.
    terrain* read(const std::string& text, int order = 7)
    {
        terrain* t = make_ground(order, 2.0f, bumpy_height);
        file_stream* s = file_open_bytes(text.data(), text.size(), 0);
        // EXPECT rather than ASSERT, because a fatal assertion can stand only in a function
        // returning void and this one returns the terrain.
        EXPECT_EQ(read_decals(t, s), 1);
        file_close(s);
        return t;
    }
    static std::vector<int> bucket(const terrain* t, int bx, int bz)
    {
        // Buckets lie row by row along x, so column 1 of row 0 is entry 1.
        const dyn_array& b = t->decals->buckets[bz * decal_bucket_side + bx];
        const int* e = static_cast<const int*>(b.data);
        return std::vector<int>(e, e + b.count);
    }
    static std::vector<int> listed(const dyn_array* list)
    {
        const int* e = static_cast<const int*>(list->data);
        return std::vector<int>(e, e + list->count);
    }
    static std::vector<std::vector<int>> all_buckets(const terrain* t)
    {
        // Copied out by value, so that a result taken before a rebuild can be compared with one
        // taken after it. The order inside a bucket counts in that comparison too.
        std::vector<std::vector<int>> out;
        for (int bz = 0; bz < decal_bucket_side; ++bz)
            for (int bx = 0; bx < decal_bucket_side; ++bx)
                out.push_back(bucket(t, bx, bz));
        return out;
    }
    ground_hooks hooks;
};

TEST_F(Decals, ReadsPicturesAndCompanionsAndRefusesWhatCannotBeDrawn)
{
    // A picture missing from this list gets no texture. The normal map is granted as .ppm and the
    // specular one as .png, so a companion need not share the picture's extension.
    hooks.only = {"@marks/tyre.png", "@marks/tyre_tnorm.ppm", "@marks/tyre_tspec.png", "@marks/box.png", "@noext"};
    terrain* t = read("[ 100 200 ] 0 10 2 @marks/tyre.png\n"
                      "[ 300.5 20 ] 1.5707963 4 1 @marks/box.png\n"
                      "[ 50 60 ] 0 8 1 @missing.png\n"
                      "[ 70 80 ] 0.5 8 1 @noext\n"
                      "[ 1e39 10 ] 0 1 1 @x.png\n" // past float: infinite
                      "[ 10 10 ] 0 1e30 1 @x.png\n"
                      "[ 10 10 ] 0 10 1e30 @x.png\n"
                      "[ 1e9 10 ] 0 10 1 @x.png\n"
                      "[ 10 10 ] -1e39 10 1 @x.png\n"
                      "[ 10 10 ] 0 2000 1 @x.png\n"
                      "[ 10 10 ] 0 10 1\n"
                      "[ 1 1 ] 0 1 1 @after.png\n");
    // The tyre, the box and the name without extension remain. The missing picture drops its line
    // without being counted in the message, which covers the six lines with numbers out of range.
    ASSERT_EQ(decal_count(t), 3);
    const decal* tyre = decal_at(t, 0);
    EXPECT_EQ(tyre->colour_texture, hooks.id_of("@marks/tyre.png"));
    EXPECT_EQ(tyre->normal_texture, hooks.id_of("@marks/tyre_tnorm.ppm"));
    EXPECT_EQ(tyre->specular_texture, hooks.id_of("@marks/tyre_tspec.png"));
    EXPECT_EQ(tyre->x, 100.0f);
    EXPECT_EQ(tyre->z, 200.0f);
    EXPECT_EQ(tyre->size, 10.0f);
    EXPECT_EQ(tyre->aspect, 2.0f);
    EXPECT_EQ(tyre->sin_angle, 0.0f);
    EXPECT_EQ(tyre->cos_angle, 1.0f);
    const decal* box = decal_at(t, 1);
    EXPECT_EQ(box->normal_texture, 0);
    EXPECT_EQ(box->specular_texture, 0);
    // The angle is a quarter turn, 1.5707963, so the sine stored on reading is 1 and the cosine 0,
    // within float rounding.
    EXPECT_NEAR(box->sin_angle, 1.0f, 1e-6f);
    EXPECT_NEAR(box->cos_angle, 0.0f, 1e-6f);
    // A name without an extension has no companions to ask for.
    EXPECT_EQ(std::count(hooks.asked.begin(), hooks.asked.end(), std::string("@noext")), 1);
    EXPECT_EQ(decal_at(t, 2)->normal_texture, 0);
    // Refused lines load nothing; the short line ends the file.
    EXPECT_EQ(std::count(hooks.asked.begin(), hooks.asked.end(), std::string("@x.png")), 0);
    EXPECT_EQ(std::count(hooks.asked.begin(), hooks.asked.end(), std::string("@after.png")), 0);
    EXPECT_EQ(hooks.messages, std::vector<std::string>{"6 decals refused: position or size out of range"});
}

TEST_F(Decals, NamesPassTheOutsideNameCheckBeforeAnyPictureIsAsked)
{
    // The hook would grant the refused names as well, so a count of 1 shows that they were turned
    // away by name and not for want of a picture.
    hooks.only = {"@ok.png", "@etc/passwd", "@../../../../root/x.png", "@../../../../root/x_tnorm.png"};
    terrain* t = read("[ 10 10 ] 0 4 1 /etc/passwd\n"
                      "[ 10 10 ] 0 4 1 @../../../../root/x.png\n"
                      "[ 10 10 ] 0 4 1 @/etc/passwd\n"
                      "[ 10 10 ] 0 4 1 @ok.png\n");
    ASSERT_EQ(decal_count(t), 1);
    EXPECT_EQ(decal_at(t, 0)->colour_texture, hooks.id_of("@ok.png"));
    // A starts-with test: rfind from position 0 can match only at the front. It lets through the
    // companions asked for beside @ok.png.
    for (const std::string& asked : hooks.asked)
        EXPECT_EQ(asked.rfind("@ok", 0), 0u) << asked;
}

TEST_F(Decals, ADecalOnABucketBorderIsInBothAndListedOnce)
{
    // Buckets are 64 ft; a 10 ft square at x = 64 straddles columns 0 and 1.
    terrain* t = read("[ 64 30 ] 0 10 1 @a.png\n[ 20 20 ] 0 4 1 @b.png\n[ 100 30 ] 0 4 1 @c.png\n");
    EXPECT_EQ(bucket(t, 0, 0), (std::vector<int>{0, 1}));
    EXPECT_EQ(bucket(t, 1, 0), (std::vector<int>{0, 2}));
    EXPECT_EQ(bucket(t, 2, 0), std::vector<int>{});
    // The rectangle covers columns 0 and 1, which hold {0, 1} and {0, 2}. Decal 0 is in both, yet
    // the merged list names it once.
    const dyn_array* both = decal_clip_to_ground(t, 0, 0, 127, 60);
    EXPECT_EQ(listed(both), (std::vector<int>{0, 1, 2}));
    // A rectangle inside one bucket gets the bucket itself, uncopied.
    const dyn_array* one = decal_clip_to_ground(t, 70, 10, 90, 50);
    EXPECT_EQ(one, &t->decals->buckets[1]);
    // Off the field the rectangle clamps to the border buckets.
    EXPECT_EQ(listed(decal_clip_to_ground(t, -500, -500, -400, -400)), (std::vector<int>{0, 1}));
    // This clamps to the bucket at the far corner, where no decal lies, so the list is empty
    // rather than null.
    EXPECT_TRUE(listed(decal_clip_to_ground(t, 900, 900, 1000, 1000)).empty());
}

TEST_F(Decals, RenumberShiftsTheEntriesFromTheFirstIndexOn)
{
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "[ 20 20 ] 0 4 1 @d" + std::to_string(i) + ".png\n";
    terrain* t = read(text);
    ASSERT_EQ(bucket(t, 0, 0), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Only the bucket entries change here: 5, 6 and 7 become 6, 7 and 8, and no bucket names 5
    // until a decal is inserted there.
    decal_renumber(t, 5, 1);
    EXPECT_EQ(bucket(t, 0, 0), (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8}));
}

// The editor's three edits, as it makes them.
void editor_insert(terrain* t, int i, const decal& d)
{
    dyn_array* a = &t->decals->decals;
    // The append makes room for one more and its copy at the end is overwritten by the shift,
    // unless i is the end itself. The base pointer is read after it, since growing may move the
    // storage.
    ASSERT_EQ(dyn_array_append(a, &d), 1);
    decal* base = static_cast<decal*>(a->data);
    // Shifts the old entries from i on up by one, last first so that none is overwritten before it
    // is moved. With three decals and i = 1, decals 1 and 2 go to places 2 and 3.
    std::move_backward(base + i, base + a->count - 1, base + a->count);
    base[i] = d;
    // Renumbering comes before the insert. The other way round, the new entry i would itself be
    // shifted to i + 1.
    decal_renumber(t, i, 1);
    decal_insert(t, i);
}

void editor_delete(terrain* t, int i)
{
    // The entry leaves the buckets while the array still holds the decal at i. Once the gap is
    // closed, index i means its successor.
    decal_remove(t, i);
    dyn_array* a = &t->decals->decals;
    decal* base = static_cast<decal*>(a->data);
    std::move(base + i + 1, base + a->count, base + i);
    --a->count;
    // Entries behind i drop by one to follow the array: deleting 1 of four leaves {0, 2, 3} in the
    // buckets, which becomes {0, 1, 2}.
    decal_renumber(t, i, -1);
}

void editor_move(terrain* t, int i, float x, float z, float angle)
{
    // Taken out before the position changes, since the call gets just an index and the ground the
    // decal covered can be learnt only from the decal itself.
    decal_remove(t, i);
    decal* d = decal_at(t, i);
    d->x = x;
    d->z = z;
    d->angle = angle;
    // Sine and cosine are stored beside the angle, so the three have to change together.
    d->sin_angle = std::sin(angle);
    d->cos_angle = std::cos(angle);
    decal_insert(t, i);
}

TEST_F(Decals, EditsKeepTheBucketsAsARebuildWouldMakeThem)
{
    terrain* t = read("[ 30 30 ] 0 8 1 @a.png\n[ 200 200 ] 0.3 40 3 @b.png\n[ 400 90 ] 1 6 2 @c.png\n");
    // A fixed seed, so that a failing step number can be reached again.
    test_random random(7);
    decal model = *decal_at(t, 0);
    for (int step = 0; step < 200; ++step) {
        int count = decal_count(t);
        int what = (int)(random.next() % 3);
        // With fewer than two decals the step inserts, so a deletion leaves at least one and the
        // remainders by count below never divide by zero.
        if (what == 0 || count < 2) {
            decal d = model;
            // The range passes both ends of the 512 ft field, so decals centred off it are tried
            // as well.
            d.x = random.uniform(-40, 550);
            d.z = random.uniform(-40, 550);
            d.size = random.uniform(1, 120);
            d.aspect = random.uniform(0.2f, 4);
            d.angle = random.uniform(-3, 3);
            d.sin_angle = std::sin(d.angle);
            d.cos_angle = std::cos(d.angle);
            editor_insert(t, (int)(random.next() % (uint32_t)(count + 1)), d);
        } else if (what == 1) {
            editor_delete(t, (int)(random.next() % (uint32_t)count));
        } else {
            editor_move(t, (int)(random.next() % (uint32_t)count), random.uniform(0, 512), random.uniform(0, 512),
                        random.uniform(-3, 3));
        }
        std::vector<std::vector<int>> kept = all_buckets(t);
        // The rebuild works from the array alone and serves as the reference. Comparing after
        // every edit pins a difference to the step that made it.
        decal_rebuild_all(t);
        ASSERT_EQ(kept, all_buckets(t)) << "step " << step;
    }
}

TEST_F(Decals, AChangeAsksForTheGroundUnderItToBeRenderedAgain)
{
    terrain* t = read("[ 30 30 ] 0 8 1 @a.png\n[ 300 300 ] 0 8 1 @b.png\n", 8);
    look(t, 30, 20, 30, 0, -1, 0);
    for (int f = 0; f < 20; ++f)
        frame(t);
    // Everything must be rendered before the edit, so that the stamps checked below come from the
    // move and not from work still waiting.
    ASSERT_EQ(terrain_rebuild_backlog(t), 0);
    // Decal 1 (cells 146..154) moves to cells 296..304: slots (1, 1) and
    // (2, 2) both need rendering again, nothing else.
    editor_move(t, 1, 600, 600, 0);
    // Slots number row by row, four to a side of 256 ft each: 300 ft falls in slot 1 * 4 + 1 = 5
    // and 600 ft in 2 * 4 + 2 = 10. Both the ground left and the ground reached are stamped.
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(t->detail_slot_stamps[s], (s == 5 || s == 10) ? t->texture_frame : 0) << s;
    // Decal 0 lies under the camera's finest ring.
    editor_move(t, 0, 32, 30, 0.2f);
    int stamped = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            stamped += t->ring_stamps[1][r][c] == t->texture_frame;
    EXPECT_GT(stamped, 0);
}

// The last draw's vertices: positions and texture coordinates.
std::vector<std::array<float, 4>> last_draw_points()
{
    std::vector<std::array<float, 4>> out;
    const fake_gl_draw& d = fake_gl.draws.back();
    // Attribute 0 holds the position and attribute 8 the texture coordinate. A quad gives six
    // entries.
    for (size_t k = 0; k < d.elements.size(); ++k)
        out.push_back({d.attributes[0][k][0], d.attributes[0][k][1], d.attributes[8][k][0], d.attributes[8][k][1]});
    return out;
}

TEST_F(Decals, AtAngleZeroTheLengthRunsAlongXAndThePictureWithIt)
{
    terrain* t = read("[ 96 160 ] 0 10 2 @a.png\n");
    tqglUseShader(shader_unlit);
    fake_gl.draws.clear();
    // The square of tile cells 16..31 by 32..47: world 64..128 by 128..192 ft.
    terrain_decal_pass(t, 16, 32, 16, 0);
    ASSERT_EQ(fake_gl.draws.size(), 1u);
    // Maps the 64 ft square to -1 .. 1. The centre lands at (96 - 64) / 32 - 1 = 0, and the
    // corners at 0.3125 either side in x and 0.15625 in z.
    float k = 2.0f / 64.0f;
    for (const auto& p : last_draw_points()) {
        // 20 ft along x (the length), 10 ft along z (the size), centred.
        float want_x = (96 - 64) * k - 1 + (p[2] == 0 ? -10 : 10) * k;
        float want_z = (160 - 128) * k - 1 + (p[3] == 0 ? -5 : 5) * k;
        EXPECT_FLOAT_EQ(p[0], want_x);
        EXPECT_FLOAT_EQ(p[1], want_z);
    }
    EXPECT_EQ(t->texture_quads, 1);
    EXPECT_EQ(fake_gl_count("glEnable(0xbe2)"), 1);
}

TEST_F(Decals, DecalsOfOneTextureShareABindAndAPrimitive)
{
    hooks.only = {"@a.png", "@a_tnorm.png", "@b.png"};
    terrain* t = read("[ 20 20 ] 0 4 1 @a.png\n[ 30 20 ] 0 4 1 @a.png\n[ 40 20 ] 0 4 1 @b.png\n"
                      "[ 50 20 ] 0 4 1 @a.png\n");
    tqglUseShader(shader_unlit);
    fake_gl.draws.clear();
    fake_gl.calls.clear();
    terrain_decal_pass(t, 0, 0, 16, 0);
    // Decals are drawn in file order and joined only with a neighbour of the same texture, so the
    // last one is not pulled forward to join the first two.
    ASSERT_EQ(fake_gl.draws.size(), 3u); // a a | b | a
    EXPECT_EQ(fake_gl.draws[0].elements.size(), 12u);
    EXPECT_EQ(fake_gl_count("glBindTexture("), 3);
    // The normal maps: b has none and is passed over, so the three of a
    // stay in one primitive.
    fake_gl.draws.clear();
    fake_gl.calls.clear();
    // The last argument picks the picture: 0 above drew the colours, 1 draws the normal maps.
    terrain_decal_pass(t, 0, 0, 16, 1);
    ASSERT_EQ(fake_gl.draws.size(), 1u);
    EXPECT_EQ(fake_gl.draws[0].elements.size(), 18u);
    EXPECT_EQ(fake_gl_count("glBindTexture("), 1);
}

TEST_F(Decals, OnTheWorkedAroundDriverBigDecalsAreDrawnInPieces)
{
    struct piece_case {
        float size;
        int pieces; // a side
    };
    // The rows fit a count doubled until a piece is at most 256 ft of the size: 512 / 2 = 256
    // stays at 2, while 600 / 2 = 300 is too much and goes to 4.
    const piece_case cases[] = {{200, 1}, {300, 2}, {512, 2}, {600, 4}, {1000, 4}, {1100, 8}};
    for (const piece_case& c : cases) {
        terrain* t = read("[ 600 600 ] 0.25 " + std::to_string(c.size) + " 1.5 @a.png\n", 8);
        ASSERT_EQ(decal_count(t), 1) << c.size;
        tqglUseShader(shader_unlit);
        ground_driver_workaround = 1;
        fake_gl.draws.clear();
        // 256 tile cells of 4 ft take in the whole 1024 ft field, so a decal centred at 600 ft is
        // met whatever its size.
        terrain_decal_pass(t, 0, 0, 256, 0);
        ASSERT_EQ(fake_gl.draws.size(), 1u);
        EXPECT_EQ(fake_gl.draws[0].elements.size(), 6u * (size_t)(c.pieces * c.pieces)) << c.size;
        // The pieces' texture coordinates run over the whole picture.
        float lo = 1, hi = 0;
        for (const auto& p : last_draw_points()) {
            lo = std::min(lo, p[2]);
            hi = std::max(hi, p[3]);
        }
        EXPECT_EQ(lo, 0.0f);
        EXPECT_EQ(hi, 1.0f);
        // The flag is global: cleared here for the comparison draw, where even the largest decal
        // is a single quad, and left off for the tests that follow.
        ground_driver_workaround = 0;
        fake_gl.draws.clear();
        terrain_decal_pass(t, 0, 0, 256, 0);
        EXPECT_EQ(fake_gl.draws[0].elements.size(), 6u);
    }
}

TEST_F(Decals, WrittenBackTheyReadTheSame)
{
    terrain* t = read("[ 100.25 200.5 ] 0.75 10 2 @marks/tyre.png\n[ 20 30 ] 0 5 1 @start_box.png\n");
    track_folder folder;
    ASSERT_EQ(write_decals(t, folder.path()), 1);
    // The values have exact binary fractions, so six decimals give them back unchanged and the
    // text can be compared as a whole.
    EXPECT_EQ(folder.read("decals"), "[100.250000 200.500000] 0.750000 10.000000 2.000000 @marks/tyre.png\n"
                                     "[20.000000 30.000000] 0.000000 5.000000 1.000000 @start_box.png\n");
    file_stream* s = file_open((std::string(folder.path()) + "/decals").c_str(), "rb");
    ASSERT_EQ(read_decals(t, s), 1);
    file_close(s);
    // Still two and not four: reading into a terrain that has decals replaces them.
    ASSERT_EQ(decal_count(t), 2);
    EXPECT_EQ(decal_at(t, 0)->x, 100.25f);
    EXPECT_EQ(decal_at(t, 1)->colour_texture, hooks.id_of("@start_box.png"));
    // Without a store there is nothing to write and no file.
    free_decals(t);
    // The file from the first write has to go, or it would hide whether the second one made any.
    folder.remove("decals");
    EXPECT_EQ(write_decals(t, folder.path()), 1);
    EXPECT_FALSE(folder.exists("decals"));
}

TEST_F(Decals, ALoadReadsTheTracksDecalsAndASaveWritesThem)
{
    track_folder folder;
    small_track track;
    track.write(folder);
    folder.write("decals", "[ 64 64 ] 0 10 1 @mark.png\n");
    ground = empty_terrain();
    // The fixture keeps ownership; t only borrows the terrain.
    terrain* t = ground.get();
    ASSERT_EQ(load_terrain(t, folder.path()), 1);
    ASSERT_EQ(decal_count(t), 1);
    EXPECT_EQ(decal_at(t, 0)->colour_texture, hooks.id_of("@mark.png"));
    // Removed so that the text read below can come only from the save, which is given no folder
    // and writes to the one the terrain was loaded from.
    folder.remove("decals");
    ASSERT_EQ(save_terrain(t), 1);
    EXPECT_EQ(folder.read("decals"), "[64.000000 64.000000] 0.000000 10.000000 1.000000 @mark.png\n");
}

} // namespace
