// Tile painting: a synthetic transition table of two materials (plain
// grass, plain dirt and a dirt variant, and the fourteen mixed corner
// tiles), the painted cell and its variants, the transition tiles picked
// for the eight neighbours, a table without the wanted tile, the map's
// edges, the edit lock, strokes off the field, the 15-bit random numbers,
// and the mode's timed strokes from the press.
#include "editor_fixture.h"

#include "terrain/terrain.h"

#include <cstdlib>
#include <set>

namespace {

using namespace editor_test;

constexpr int kGrass = 0, kDirt = 1, kDirtVariant = 2;
// Tiles 3..16: dirt (material A) at the corners flagged by 1..14, grass
// (material B) at the others.
constexpr int kFirstMixed = 3;

int mixed_tile(int flags)
{
    return kFirstMixed + flags - 1;
}

// Corner flags: 8 (low x, low z), 4 (high x, low z), 2 (low x, high z),
// 1 (high x, high z).
int entry(int a, int b, int flags)
{
    return (a << 8) | (b << 16) | flags;
}

class EditorTiles : public editor_fixture {
protected:
    std::vector<uint8_t> map;
    std::vector<uint32_t> dirty;

    void SetUp() override
    {
        editor_fixture::SetUp(); // order 4: 16 x 16 tile cells over 33 x 33 samples, 1 ft apart
        terrain* t = ground();
        t->tile_transitions[kGrass] = entry(kGrass, kGrass, 0);
        t->tile_transitions[kDirt] = entry(kDirt, kDirt, 0);
        t->tile_transitions[kDirtVariant] = entry(kDirt, kDirt, 0);
        for (int f = 1; f <= 14; ++f)
            t->tile_transitions[mixed_tile(f)] = entry(kDirt, kGrass, f);
        t->tile_count = mixed_tile(14) + 1;
        map.assign(16 * 16, kGrass);
        t->tile_map = map.data();
        // Two low-detail blocks a side, so the strokes' texture marks show.
        t->low_detail_count = 2;
        dirty.assign(1, 0u);
        t->low_detail_dirty = dirty.data();
        editor_zoom_slider.value = 0.0;
        editor_tile_slider.value = kDirt;
        srand(7);
    }
    void TearDown() override
    {
        ground()->tile_map = nullptr;
        ground()->low_detail_dirty = nullptr;
        editor_fixture::TearDown();
    }
    int tile(int tx, int tz) const { return map[size_t(tx) + size_t(tz) * 16]; }
    // The world centre of cell (tx, tz).
    static float centre(int c) { return float(2 * c + 1); }
    void paint_cell(int tx, int tz) { tilemap_stroke(centre(tx), centre(tz), centre(tx), centre(tz), 0.5f); }
};

TEST_F(EditorTiles, PaintingGrassOverGrassChangesNothing)
{
    editor_tile_slider.value = kGrass;
    tilemap_stroke(4, 4, 28, 20, 6.0f);
    for (uint8_t v : map)
        EXPECT_EQ(v, kGrass);
}

struct neighbour_case {
    const char* name;
    int dx, dz;
    int dirt_corners; // the corners the painted cell shares with it
};

const neighbour_case neighbour_cases[] = {
    {"LowXLowZ", -1, -1, 1}, {"LowZ", 0, -1, 3},  {"HighXLowZ", 1, -1, 2}, {"LowX", -1, 0, 5},
    {"HighX", 1, 0, 10},     {"LowXHighZ", -1, 1, 4}, {"HighZ", 0, 1, 12}, {"HighXHighZ", 1, 1, 8},
};

class EditorTileNeighbours : public EditorTiles, public ::testing::WithParamInterface<neighbour_case> {};

TEST_P(EditorTileNeighbours, GetTheTransitionWithDirtOnTheSharedCorners)
{
    const neighbour_case& c = GetParam();
    paint_cell(5, 6);
    EXPECT_TRUE(tile(5, 6) == kDirt || tile(5, 6) == kDirtVariant) << tile(5, 6);
    EXPECT_EQ(tile(5 + c.dx, 6 + c.dz), mixed_tile(c.dirt_corners));
    // Only the painted cell and its eight neighbours changed.
    int changed = 0;
    for (uint8_t v : map)
        changed += v != kGrass;
    EXPECT_EQ(changed, 9);
    EXPECT_EQ(ground()->edit_flags, 7);
}

INSTANTIATE_TEST_SUITE_P(Neighbours, EditorTileNeighbours, ::testing::ValuesIn(neighbour_cases),
                         [](const ::testing::TestParamInfo<neighbour_case>& info) { return info.param.name; });

TEST_F(EditorTiles, TwoPaintedNeighboursShareTheirTransitionCorners)
{
    // Cells (5, 6) and (6, 6) dirt: the cells on their low-z side have dirt
    // on the high-z corners each shares with them.
    paint_cell(5, 6);
    paint_cell(6, 6);
    EXPECT_EQ(tile(5, 5), mixed_tile(2 | 1));
    EXPECT_EQ(tile(6, 5), mixed_tile(2 | 1));
    EXPECT_EQ(tile(7, 5), mixed_tile(2));
    EXPECT_EQ(tile(4, 6), mixed_tile(4 | 1));
    EXPECT_EQ(tile(7, 6), mixed_tile(8 | 2));
}

TEST_F(EditorTiles, ANeighbourKeepsItsTileWhenTheTableHasNoneWithTheWantedCorners)
{
    // Without the tile of dirt at the high-x corners, the low-x neighbour
    // (which wants exactly those) stays grass.
    ground()->tile_transitions[mixed_tile(4 | 1)] = entry(7, 7, 0);
    paint_cell(5, 6);
    EXPECT_EQ(tile(4, 6), kGrass);
    EXPECT_EQ(tile(6, 6), mixed_tile(8 | 2));
}

TEST_F(EditorTiles, ACornerAlreadyShowingTheMaterialIsLeftAlone)
{
    // The low-x neighbour shows dirt everywhere but at its low-x low-z
    // corner; the corners it shares with the painted cell are dirt already.
    map[size_t(4) + size_t(6) * 16] = uint8_t(mixed_tile(4 | 2 | 1));
    paint_cell(5, 6);
    EXPECT_EQ(tile(4, 6), mixed_tile(4 | 2 | 1));
}

TEST_F(EditorTiles, AMaterialWithVariantsPaintsARandomMixOfThem)
{
    tilemap_stroke(0, 16, 32, 16, 40.0f); // every cell's centre is within 40 ft
    int dirt = 0, variant = 0;
    for (uint8_t v : map) {
        dirt += v == kDirt;
        variant += v == kDirtVariant;
    }
    EXPECT_EQ(dirt + variant, 256);
    EXPECT_GT(dirt, 64);
    EXPECT_GT(variant, 64);
}

TEST_F(EditorTiles, TheMapsCornerCellsPaintAndStoreNothingOffTheMap)
{
    paint_cell(0, 0);
    EXPECT_TRUE(tile(0, 0) == kDirt || tile(0, 0) == kDirtVariant);
    EXPECT_EQ(tile(1, 0), mixed_tile(8 | 2));
    EXPECT_EQ(tile(0, 1), mixed_tile(8 | 4));
    EXPECT_EQ(tile(1, 1), mixed_tile(8));
    // The last row and column paint too.
    paint_cell(15, 15);
    EXPECT_TRUE(tile(15, 15) == kDirt || tile(15, 15) == kDirtVariant) << tile(15, 15);
    EXPECT_EQ(tile(14, 15), mixed_tile(4 | 1));
    EXPECT_EQ(tile(15, 14), mixed_tile(2 | 1));
    EXPECT_EQ(tile(14, 14), mixed_tile(1));
}

TEST_F(EditorTiles, TheEditLockStoresNothing)
{
    ground()->edit_lock = 1;
    paint_cell(5, 6);
    ground()->edit_lock = 0;
    for (uint8_t v : map)
        EXPECT_EQ(v, kGrass);
    EXPECT_EQ(ground()->edit_flags, 0);
}

TEST_F(EditorTiles, AStrokeWhollyBeforeTheFirstRowMarksAndPaintsNothing)
{
    tilemap_stroke(10, -30, 20, -25, 4.0f);
    EXPECT_EQ(terrain_dirty_block_count(ground()), 0);
    for (uint8_t v : map)
        EXPECT_EQ(v, kGrass);
    // Reaching into the field, it paints the first row.
    tilemap_stroke(10, -30, 10, 0.5f, 2.0f);
    EXPECT_GT(terrain_dirty_block_count(ground()), 0);
    EXPECT_NE(tile(5, 0), kGrass);
}

TEST_F(EditorTiles, AMaterialBeyondTheTableIsNotPainted)
{
    editor_tile_slider.value = 40;
    paint_cell(5, 6);
    for (uint8_t v : map)
        EXPECT_EQ(v, kGrass);
}

TEST(EditorRandom, FifteenBitsWhateverTheLibrarysRange)
{
    srand(3);
    std::set<int> high;
    for (int k = 0; k < 20000; ++k) {
        int v = editor_random15();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
        if (v >= 16384)
            high.insert(v);
    }
    EXPECT_GT(high.size(), 5000u);
}

TEST_F(EditorTiles, TheHeldButtonPaintsEvery32TicsFromTheLastStrokesEnd)
{
    editor_set_mode(editor_tilemap);
    editor_radius_slider.value = 1.0 / editor_world_per_pixel(); // 1 ft
    cursor_at_world(centre(2), centre(3));
    editor_key(kLeftButton, 1);
    editor_frame(); // the first held tic strokes at once
    EXPECT_NE(tile(2, 3), kGrass);
    EXPECT_EQ(tile(8, 3), kGrass);
    cursor_at_world(centre(8), centre(3));
    for (int k = 0; k < 31; ++k)
        editor_frame();
    EXPECT_EQ(tile(8, 3), kGrass);
    editor_frame();
    // The stroke ran from the first spot to the cursor: every cell between.
    for (int tx = 2; tx <= 8; ++tx)
        EXPECT_TRUE(tile(tx, 3) == kDirt || tile(tx, 3) == kDirtVariant) << tx;
    editor_key(kLeftButton, 0);
    EXPECT_LT(editor.anchor_x, 0.0f);
}

} // namespace
