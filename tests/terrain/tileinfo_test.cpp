// "tileinfo" and "texturelist" lines to tile fields and warnings, and the
// transition entries from the tiles' names.
#include "terrain/tileinfo.h"
#include "terrain_fixture.h"

#include <cmath>
#include <functional>
#include <ostream>

namespace {

// One row of the table: the text of a tile block, the warnings it must give and a look at the
// resulting tile. The text needs a final newline, because the test glues "addtile" straight onto
// it. The messages are compared as a whole list, so an empty list demands silence.
struct tileinfo_case {
    const char* name;
    const char* lines; // inside one tile block, before its "addtile"
    std::vector<std::string> messages;
    // Gets the capture as well as the terrain, since texture ids are handed out per run and can
    // only be compared by looking the name up. A null entry means the messages alone are tested.
    std::function<void(const terrain&, const message_capture&)> check;
};

// googletest finds this overload by argument-dependent lookup and prints the name when a case
// fails, instead of dumping the bytes of the struct.
void PrintTo(const tileinfo_case& c, std::ostream* os)
{
    *os << c.name;
}

// Each block of the table makes a single tile, so the tile is 0 and the second index picks its
// first "roost" line.
const roost_type& roost0(const terrain& t)
{
    return t.roost_types[0][0];
}

// Numbers that a float holds exactly, or that are rounded from the same decimal text, are compared
// with EXPECT_EQ. Tile 0 is the one under test throughout, and the index after it is the point,
// limit or roost slot.
const tileinfo_case tileinfo_cases[] = {
    {"FrictionKeyCappedBeforeTheEndMarker", "friction 0.8 2000000\n", {},
     [](const terrain& t, const message_capture&) {
         // 1048576 fills the unused slots and so ends the list. The key 2000000 comes down to
         // 1048575, one less, so that a real point cannot be taken for the end.
         EXPECT_EQ(t.friction_key[0][0], 1048575.0f);
         EXPECT_EQ(t.friction_value[0][0], 0.8f);
         EXPECT_EQ(t.friction_key[0][1], 1048576.0f);
     }},
    {"FrictionValueRaisedToZero", "friction -1 5\n", {},
     [](const terrain& t, const message_capture&) {
         // Only the value is clamped here: -1 becomes 0 while the key 5 stays as written.
         EXPECT_EQ(t.friction_value[0][0], 0.0f);
         EXPECT_EQ(t.friction_key[0][0], 5.0f);
     }},
    {"FrictionPointsSortedByKey", "friction 0.5 30\nfriction 0.9 10\nfriction 0.7 20\n", {},
     [](const terrain& t, const message_capture&) {
         // The values must move with their keys: 0.9 was written on the second line with key 10
         // and ends up first, and 0.5 with key 30 goes from first to last.
         EXPECT_EQ(t.friction_key[0][0], 10.0f);
         EXPECT_EQ(t.friction_key[0][1], 20.0f);
         EXPECT_EQ(t.friction_key[0][2], 30.0f);
         EXPECT_EQ(t.friction_value[0][0], 0.9f);
         EXPECT_EQ(t.friction_value[0][1], 0.7f);
         EXPECT_EQ(t.friction_value[0][2], 0.5f);
     }},
    {"FrictionWithOneNumber", "friction 1\n", {"tileinfo warning: bad friction parameters\n"},
     [](const terrain& t, const message_capture&) { EXPECT_EQ(t.friction_key[0][0], 1048576.0f); }},
    {"FrictionTooLargeForAFloat", "friction 1e999 3\n", {"tileinfo warning: bad friction parameters\n"}, nullptr},
    {"NinthFrictionPoint",
     "friction 1 1\nfriction 1 2\nfriction 1 3\nfriction 1 4\nfriction 1 5\nfriction 1 6\nfriction 1 7\n"
     "friction 1 8\nfriction 1 9\n",
     {"tileinfo warning: too many friction points\n"},
     [](const terrain& t, const message_capture&) { EXPECT_EQ(t.friction_key[0][7], 8.0f); }},
    {"NoFrictionLineGripsWithOne", "name plain\n", {},
     [](const terrain& t, const message_capture&) {
         // With no points at all, all eight slots hold the end marker, and their value of 1 is the
         // grip that remains.
         for (int p = 0; p < 8; ++p) {
             EXPECT_EQ(t.friction_key[0][p], 1048576.0f);
             EXPECT_EQ(t.friction_value[0][p], 1.0f);
         }
     }},
    {"SlipFunctionOutOfRangeWarnsButStays", "slip_function 3\n", {"tileinfo warning: bad slip_function\n"},
     [](const terrain& t, const message_capture&) { EXPECT_EQ(t.slip_function[0], 3); }},
    {"SlipFunctionNotANumber", "slip_function two\n", {"tileinfo warning: bad slip_function\n"},
     [](const terrain& t, const message_capture&) { EXPECT_EQ(t.slip_function[0], 0); }},
    {"SlipFunction", "slip_function 2\n", {},
     [](const terrain& t, const message_capture&) { EXPECT_EQ(t.slip_function[0], 2); }},
    {"RollResistKeyAndValuesRaised", "roll_resist -1 3 0\nroll_resist 2 4 10\n", {},
     [](const terrain& t, const message_capture&) {
         // A roll resistance key of 0 marks an unset slot, the opposite of friction's large end
         // marker. A written key of 0 is therefore raised to 2^-20, which is 9.5367431640625e-07,
         // and still counts as a point. The value -1 is raised to plain 0.
         EXPECT_EQ(t.roll_resist_key[0][0], 9.5367431640625e-07f);
         EXPECT_EQ(t.roll_resist_value[0][0][0], 0.0f);
         EXPECT_EQ(t.roll_resist_value[0][0][1], 3.0f);
         EXPECT_EQ(t.roll_resist_key[0][1], 10.0f);
         EXPECT_EQ(t.roll_resist_key[0][2], 0.0f);
     }},
    {"RollResistSortedBeforeTheUnsetKeys", "roll_resist 1 1 20\nroll_resist 2 2 5\n", {},
     [](const terrain& t, const message_capture&) {
         // A plain ascending sort would put the unset zeros in front. The set keys must come
         // first, so 20, 5 and unset become 5, 20, 0, and the value 2 follows its key 5.
         EXPECT_EQ(t.roll_resist_key[0][0], 5.0f);
         EXPECT_EQ(t.roll_resist_value[0][0][0], 2.0f);
         EXPECT_EQ(t.roll_resist_key[0][1], 20.0f);
         EXPECT_EQ(t.roll_resist_key[0][2], 0.0f);
     }},
    {"RollResistWithTwoNumbers", "roll_resist 1 2\n", {"tileinfo warning: bad roll_resist parameters\n"},
     nullptr},
    {"FifthRoostType", "roost\nroost\nroost\nroost\nroost count=3\n", {"tileinfo warning: too many roost types\n"},
     [](const terrain& t, const message_capture&) {
         // The count of 3 on the fifth line must not land in an earlier slot: all four keep the
         // default of 10.
         for (int k = 0; k < 4; ++k) {
             EXPECT_EQ(t.roost_types[0][k].mode, 1);
             EXPECT_EQ(t.roost_types[0][k].count, 10.0f);
         }
     }},
    {"RoostDefaults", "roost\n", {},
     [](const terrain& t, const message_capture& m) {
         const roost_type& r = roost0(t);
         // The "@roost.png" texture is requested even though the line names none.
         EXPECT_EQ(r.texture, m.texture_id("@roost.png"));
         EXPECT_EQ(r.dig, 1.0f);
         EXPECT_EQ(r.slip_threshold, 4.0f);
         // The angles are in radians: pi/2 is 90 degrees when slow, and pi/16 is 11.25 degrees
         // when fast.
         EXPECT_FLOAT_EQ(r.slow_angle, 1.5707963f);
         EXPECT_FLOAT_EQ(r.fast_angle, 0.19634954f);
         EXPECT_EQ(r.fast_speed, 64.0f);
         EXPECT_EQ(r.size, 0.25f);
         EXPECT_EQ(r.randomize, 15.0f);
         EXPECT_EQ(r.colour[3], 255);
         // A default alpha fade of -2 is the same step that a written fade of -256 gives in
         // RoostFadesArePerTic.
         EXPECT_EQ(r.fade[3], -2);
         // Mode 0 marks a slot without a roost type, so one line must fill exactly one slot.
         EXPECT_EQ(t.roost_types[0][1].mode, 0);
     }},
    {"RoostQuotedTextureKeepsItsSpace", "roost texture=\"@dirt spray.png\" count=5\n", {},
     [](const terrain& t, const message_capture& m) {
         EXPECT_EQ(roost0(t).texture, m.texture_id("@dirt spray.png"));
         // texture_id gives 0 for a name that was not asked for. Without this line, a texture left
         // at 0 would match a failed lookup and the case would pass.
         EXPECT_NE(roost0(t).texture, 0);
         EXPECT_EQ(roost0(t).count, 5.0f);
     }},
    {"RoostNumbers", "roost\tsize=0.5x grow=2 drag=1 vscale=0.5 slow_speed=3 fast_speed=40 dig=2\n", {},
     [](const terrain& t, const message_capture&) {
         // The line also tests the parsing: a tab separates the keyword from its parameters, and
         // "0.5x" is read as 0.5 up to the x without a warning.
         const roost_type& r = roost0(t);
         EXPECT_EQ(r.size, 0.5f);
         EXPECT_EQ(r.grow, 2.0f);
         EXPECT_EQ(r.drag, 1.0f);
         EXPECT_EQ(r.vscale, 0.5f);
         EXPECT_EQ(r.slow_speed, 3.0f);
         EXPECT_EQ(r.fast_speed, 40.0f);
         EXPECT_EQ(r.dig, 2.0f);
     }},
    {"RoostBadNumberIsZero", "roost count=lots\n", {"tileinfo warning: bad count\n"},
     [](const terrain& t, const message_capture&) { EXPECT_EQ(roost0(t).count, 0.0f); }},
    {"RoostColoursKeepTheLowByte", "roost r=300 g=12.9 b=-1 a=x\n", {"tileinfo warning: bad a\n"},
     [](const terrain& t, const message_capture&) {
         // The number is cut to an integer and its low byte kept: 300 - 256 = 44, 12.9 gives 12
         // and -1 gives 255. The "x" is no number, so alpha becomes 0 instead of its default 255,
         // with the one warning.
         EXPECT_EQ(roost0(t).colour[0], 44);
         EXPECT_EQ(roost0(t).colour[1], 12);
         EXPECT_EQ(roost0(t).colour[2], 255);
         EXPECT_EQ(roost0(t).colour[3], 0);
     }},
    {"RoostFadesArePerTic", "roost fade_r=640 fade_g=-256 fade_b=1e30 fade_a=\n", {"tileinfo warning: bad fade_a\n"},
     [](const terrain& t, const message_capture&) {
         // A written fade is divided by 128: 640 / 128 = 5 and -256 / 128 = -2. The huge blue fade
         // only has to pass without a warning, while the empty alpha fade warns and gives 0.
         EXPECT_EQ(roost0(t).fade[0], 5);
         EXPECT_EQ(roost0(t).fade[1], -2);
         EXPECT_EQ(roost0(t).fade[3], 0);
     }},
    {"RoostSplash", "roost splash=1\nroost splash=0\n", {},
     [](const terrain& t, const message_capture&) {
         // Splash selects between two modes of a used slot: 1 gives mode 2, and 0 gives mode 1,
         // the same as a line without the parameter.
         EXPECT_EQ(t.roost_types[0][0].mode, 2);
         EXPECT_EQ(t.roost_types[0][1].mode, 1);
     }},
    {"RoostUnknownParameter", "roost sparkle=1 count=2\n",
     {"tileinfo warning: unknown roost parameter 'sparkle=1'\n"},
     [](const terrain& t, const message_capture&) { EXPECT_EQ(roost0(t).count, 2.0f); }},
    {"RoostEqualSpeedsBecomeAStep", "roost slow_speed=20 fast_speed=20\nroost slow_speed=-5 fast_speed=5\n", {},
     [](const terrain& t, const message_capture&) {
         // The squares have to differ, not just the speeds. -5 and 5 are unequal, yet both square
         // to 25, so the second line needs the same widening as 20 and 20.
         for (int k = 0; k < 2; ++k) {
             const roost_type& r = t.roost_types[0][k];
             EXPECT_GT(r.fast_speed * r.fast_speed - r.slow_speed * r.slow_speed, 0.0f);
         }
     }},
    {"ErodeLimitSameDepthTwice", "erode_limit 0 1 1\nerode_limit 0 2 2\n",
     {"tileinfo warning: erode_limit depth <= prev depth\n"},
     [](const terrain& t, const message_capture&) { EXPECT_EQ(t.erosion_params[0].limit_count, 1); }},
    {"ErodeLimits", "erode_limit 0.5 1 2\nerode_limit 1.5 3 4\n", {},
     [](const terrain& t, const message_capture&) {
         // The limits lie in the flat value array as three runs, one each for the depths, the
         // first and the second limits. The enumerators are the starts of the runs, and adding the
         // limit's index picks the entry, so "1.5 3 4" is spread over three places.
         const tile_erosion& e = t.erosion_params[0];
         EXPECT_EQ(e.limit_count, 2);
         EXPECT_EQ(e.value[erode_limit_depths + 1], 1.5f);
         EXPECT_EQ(e.value[erode_limit_first + 1], 3.0f);
         EXPECT_EQ(e.value[erode_limit_second + 1], 4.0f);
     }},
    {"ErodeLimitDefault", "name x\n", {},
     [](const terrain& t, const message_capture&) {
         // A tile without an "erode_limit" line still has one limit, 1 and 1 from depth 0. Written
         // lines replace it instead of following it: the two lines in ErodeLimits give a count of
         // 2, not 3.
         const tile_erosion& e = t.erosion_params[0];
         EXPECT_EQ(e.limit_count, 1);
         EXPECT_EQ(e.value[erode_limit_depths], 0.0f);
         EXPECT_EQ(e.value[erode_limit_first], 1.0f);
         EXPECT_EQ(e.value[erode_limit_second], 1.0f);
         EXPECT_EQ(e.value[erode_depth], 1.0f);
         EXPECT_EQ(e.value[erode_upper], 150.0f);
         EXPECT_EQ(e.value[erode_min_slope], -0.5f);
         EXPECT_EQ(e.value[erode_slip_scale], 1.5f);
         EXPECT_EQ(e.value[erode_front_scale], 1.0f);
     }},
    {"ErodeLimitShort", "erode_limit 1 2\n", {"tileinfo warning: bad erode_limit\n"}, nullptr},
    {"NinthErodeLimit",
     "erode_limit 1 1 1\nerode_limit 2 1 1\nerode_limit 3 1 1\nerode_limit 4 1 1\nerode_limit 5 1 1\n"
     "erode_limit 6 1 1\nerode_limit 7 1 1\nerode_limit 8 1 1\nerode_limit 9 1 1\n",
     {"tileinfo warning: too many erode limits\n"},
     [](const terrain& t, const message_capture&) { EXPECT_EQ(t.erosion_params[0].limit_count, 8); }},
    {"ErosionValues", "erode_radius 6\nerode_project_to_ground 0.5\nerode_downhill_scale 2\n", {},
     [](const terrain& t, const message_capture&) {
         // 6 differs from the default radius of 4 that ErosionValueMissing expects, so an ignored
         // line would show.
         EXPECT_EQ(t.erosion_params[0].value[erode_radius], 6.0f);
         EXPECT_EQ(t.erosion_params[0].value[erode_project_to_ground], 0.5f);
         EXPECT_EQ(t.erosion_params[0].value[erode_downhill_scale], 2.0f);
     }},
    {"ErosionValueMissing", "erode_radius\n", {"tileinfo warning: bad erode_radius\n"},
     [](const terrain& t, const message_capture&) { EXPECT_EQ(t.erosion_params[0].value[erode_radius], 4.0f); }},
    {"EqualRangeEndsBecomeAStep",
     "erode_lower 7\nerode_upper 7\nerode_off_speed 12\nerode_on_speed 12\nerode_slip_lower 0\nerode_slip_upper 0\n",
     {},
     [](const terrain& t, const message_capture&) {
         // The lower end stays as written and the upper end moves up by less than 0.1. The pair at
         // 0 matters because scaling the upper end by a factor would leave it at 0.
         const float* v = t.erosion_params[0].value;
         EXPECT_EQ(v[erode_lower], 7.0f);
         EXPECT_GT(v[erode_upper], v[erode_lower]);
         EXPECT_LT(v[erode_upper], 7.1f);
         EXPECT_GT(v[erode_on_speed], v[erode_off_speed]);
         EXPECT_GT(v[erode_slip_upper], v[erode_slip_lower]);
     }},
    {"UnknownKeyword", "sun 1 2 3\n", {"tileinfo warning: Unknown identifier 'sun'\n"}, nullptr},
    {"KeywordsAreCaseSensitive", "Name x\n", {"tileinfo warning: Unknown identifier 'Name'\n"}, nullptr},
    {"NameCutTo47", "name abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz\n", {},
     [](const terrain& t, const message_capture&) {
         // The alphabet's 26 letters and the 21 from a to u make 47 characters.
         EXPECT_STREQ(t.tile_names[0], "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstu");
     }},
    {"TextureNamesTheTileWithoutAName", "  texture @tiles/dirt.png\r\n", {},
     [](const terrain& t, const message_capture& m) {
         // With no "name" line, the argument of "texture" also becomes the tile's name. The
         // leading spaces and the "\r" before the newline must be gone from both, or the
         // comparison and the lookup would fail.
         EXPECT_STREQ(t.tile_names[0], "@tiles/dirt.png");
         EXPECT_EQ(t.tile_textures[0], m.texture_id("@tiles/dirt.png"));
         EXPECT_NE(t.tile_textures[0], 0);
     }},
    // The argument runs up to the first carriage return: none here.
    {"AKeywordEndingAtACarriageReturnHasNoArgument", "name first\nname\rsecond\n", {},
     [](const terrain& t, const message_capture&) { EXPECT_STREQ(t.tile_names[0], ""); }},
    {"NeitherNameNorTexture", "\n   \n", {},
     [](const terrain& t, const message_capture&) {
         // Blank lines and lines of spaces are skipped without a warning. A transition of 0 is
         // also what tile 0 paired with itself packs to, as in TileTransitions below.
         EXPECT_STREQ(t.tile_names[0], "");
         EXPECT_EQ(t.tile_textures[0], 0);
         EXPECT_EQ(t.tile_transitions[0], 0);
     }},
};

class TileinfoLines : public ::testing::TestWithParam<tileinfo_case> {};

// Runs one row: the text is closed with "addtile", read into an empty terrain, and then the
// messages and the fields are compared.
TEST_P(TileinfoLines, GiveTheirFieldsAndWarnings)
{
    // The capture has to be in place before the reading, as it supplies the texture ids and
    // gathers the warnings. Being declared first, it also outlives the terrain.
    message_capture capture;
    terrain_ptr t = empty_terrain();
    std::string text = std::string(GetParam().lines) + "addtile\n";
    // The result is 1 for rows with bad lines too: a warning does not make the reading fail.
    EXPECT_EQ(read_tileinfo_text(t.get(), text.c_str()), 1);
    EXPECT_EQ(t->tile_count, 1);
    EXPECT_EQ(capture.messages, GetParam().messages);
    // Calling an empty std::function throws, so rows with nullptr must skip this.
    if (GetParam().check)
        GetParam().check(*t, capture);
}

// The case name becomes the end of the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Tileinfo, TileinfoLines, ::testing::ValuesIn(tileinfo_cases),
                         [](const ::testing::TestParamInfo<tileinfo_case>& info) { return info.param.name; });

TEST(Tileinfo, TilesAreCommittedByAddtileAndStopAt256)
{
    message_capture capture;
    terrain_ptr t = empty_terrain();
    // The last name has no "addtile" after it, so two tiles are expected and "dropped" leaves no
    // trace.
    std::string text = "name first\naddtile\nname second\nslip_function 1\naddtile\nname dropped\n";
    read_tileinfo_text(t.get(), text.c_str());
    EXPECT_EQ(t->tile_count, 2);
    EXPECT_STREQ(t->tile_names[1], "second");
    // The slip function set in the second block must not reach back to the first tile.
    EXPECT_EQ(t->slip_function[0], 0);
    EXPECT_EQ(t->slip_function[1], 1);

    std::string many;
    // The tiles are t0 to t256, one more than fit, so the last one kept is t255.
    for (int n = 0; n < 257; ++n)
        many += "name t" + std::to_string(n) + "\naddtile\n";
    // Were reading to go on after the limit, this line would give an "Unknown identifier" warning.
    many += "bogus\n";
    terrain_ptr u = empty_terrain();
    read_tileinfo_text(u.get(), many.c_str());
    EXPECT_EQ(u->tile_count, 256);
    EXPECT_STREQ(u->tile_names[255], "t255");
    EXPECT_TRUE(capture.messages.empty()); // the bogus line is never reached
}

// Fields read before an "addtile" belong to a tile that is not yet counted, so valid lines alone
// leave the count at 0.
TEST(Tileinfo, AFileWithoutAddtileDefinesNoTile)
{
    terrain_ptr t = empty_terrain();
    read_tileinfo_text(t.get(), "name lonely\nfriction 1 1\n");
    EXPECT_EQ(t->tile_count, 0);
}

// One line of a texture list and the tile it must give. The two roll values are the pair stored
// for a single roll resistance point.
struct texturelist_case {
    const char* name;
    const char* line;
    const char* texture; // asked of the texture cache
    float friction, roll1, roll2;
};

// The numbers count only when all three are there. "0.8 mud.png" has one, so the whole text is the
// name and the defaults 1, 5 and 15 apply. Names get an "@" in front. Leading spaces are dropped,
// but trailing ones are part of the name.
const texturelist_case texturelist_cases[] = {
    {"NameOnly", "grass.png\n", "@grass.png", 1.0f, 5.0f, 15.0f},
    {"ThreeNumbers", "  0.8 4 12 tiles/dirt.png\n", "@tiles/dirt.png", 0.8f, 4.0f, 12.0f},
    {"OneNumberIsPartOfTheName", "0.8 mud.png\n", "@0.8 mud.png", 1.0f, 5.0f, 15.0f},
    {"LastLineWithoutNewline", "0.5 1 2 sand.png", "@sand.png", 0.5f, 1.0f, 2.0f},
    {"TrailingSpacesStay", "rock.png  \n", "@rock.png  ", 1.0f, 5.0f, 15.0f},
};

void PrintTo(const texturelist_case& c, std::ostream* os)
{
    *os << c.name;
}

class TexturelistLines : public ::testing::TestWithParam<texturelist_case> {};

TEST_P(TexturelistLines, GiveOneTile)
{
    message_capture capture;
    terrain_ptr t = empty_terrain();
    // The blank line and the line of spaces in front must not become tiles, or the count below
    // would be 3.
    std::string text = std::string("\n   \n") + GetParam().line;
    EXPECT_EQ(read_texturelist_text(t.get(), text.c_str()), 1);
    ASSERT_EQ(t->tile_count, 1);
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(t->tile_textures[0], capture.texture_id(GetParam().texture));
    EXPECT_NE(t->tile_textures[0], 0);
    // Unlike a "texture" line in a tileinfo text, the file name is not stored as the tile's name.
    EXPECT_STREQ(t->tile_names[0], "");
    EXPECT_EQ(t->friction_value[0][0], GetParam().friction);
    // The friction becomes a single point at key 1, followed by the end marker.
    EXPECT_EQ(t->friction_key[0][0], 1.0f);
    EXPECT_EQ(t->friction_key[0][1], 1048576.0f);
    // The values are read from the fourth point although the keys end after the first: the pair is
    // also stored in slots past the end of the list.
    EXPECT_EQ(t->roll_resist_value[0][3][0], GetParam().roll1);
    EXPECT_EQ(t->roll_resist_value[0][3][1], GetParam().roll2);
    EXPECT_EQ(t->roll_resist_key[0][0], 1.0f);
    EXPECT_EQ(t->roll_resist_key[0][1], 0.0f);
    // A texture list has no roost or erosion settings, so the tile gets what a bare "roost" line
    // gives, one slot in mode 1 with the default texture, and the single default erosion limit.
    EXPECT_EQ(t->roost_types[0][0].mode, 1);
    EXPECT_EQ(t->roost_types[0][0].texture, capture.texture_id("@roost.png"));
    EXPECT_EQ(t->roost_types[0][1].mode, 0);
    EXPECT_EQ(t->erosion_params[0].limit_count, 1);
}

INSTANTIATE_TEST_SUITE_P(Texturelist, TexturelistLines, ::testing::ValuesIn(texturelist_cases),
                         [](const ::testing::TestParamInfo<texturelist_case>& info) { return info.param.name; });

TEST(Texturelist, TransitionsComeFromTheFileNames)
{
    terrain_ptr t = empty_terrain();
    read_texturelist_text(t.get(), "a/grass.png\nb/dirt.png\n0.9 1 2 c/grass-dirt-0011.png\n");
    ASSERT_EQ(t->tile_count, 3);
    // The entry packs the first tile's index from bit 16, the second's from bit 8 and the four
    // digits as a binary number in the low bits. Tiles 0 and 1 with 0011 give 256 + 3 = 259. The
    // differing directories play no part in the match.
    EXPECT_EQ(t->tile_transitions[2], (0 << 16) | (1 << 8) | 3);
}

TEST(Texturelist, ATransitionNameKeepsALeadingAt)
{
    // Only everything up to the last "/" goes: "@grass-dirt-0011.png" names
    // "@grass" and "dirt", and no tile is named "dirt." here.
    terrain_ptr t = empty_terrain();
    read_texturelist_text(t.get(), "@grass.png\n@dirt.png\n@grass-dirt-0011.png\nx/@grass-alt1.png\n");
    ASSERT_EQ(t->tile_count, 4);
    // "dirt" does not match "@dirt", and one unresolved second name spoils the whole entry: -256
    // has all bits above the low byte set and the digits are lost.
    EXPECT_EQ(t->tile_transitions[2], -256);
    // With "x/" removed, "@grass" matches tile 0, and the "alt1" part pairs that tile with itself.
    EXPECT_EQ(t->tile_transitions[3], (0 << 16) | (0 << 8));
}

TEST(TileTransitions, FromNames)
{
    // The position in this array is the tile index that the expected entries refer to. "grass"
    // fits both entry 0 and entry 10, and the lower one is taken.
    const char* names[] = {"grass.png",          "dirt.png",          "grass-dirt-0011.png", "grass-alt1.png",
                           "grass-mud-1111.png", "grass-dirt.png",    "grass-dirt-01x1.png", "rock-dirt-0011.png",
                           "",                   "dirt-grass-1000.x", "grass.jpg",           "grass-dirt-1111"};
    // An unknown second name (mud) or a pair without digits (grass-dirt.png) gives -256. An
    // unknown first name (rock) makes the tile stand for itself, 7 and 7, as plain and empty names
    // do. Bad digits (01x1) keep the pair but give the pattern 0. The leftmost digit is the
    // highest bit, so 1000 is 8, and the last name shows that no extension is needed.
    const int expected[] = {
        (0 << 16) | (0 << 8),      (1 << 16) | (1 << 8),      (0 << 16) | (1 << 8) | 3, (0 << 16) | (0 << 8),
        -256,                      -256,                      (0 << 16) | (1 << 8),     (7 << 16) | (7 << 8),
        (8 << 16) | (8 << 8),      (1 << 16) | (0 << 8) | 8,  (10 << 16) | (10 << 8),   (0 << 16) | (1 << 8) | 15,
    };
    int transitions[terrain_max_tiles] = {};
    resolve_tile_name_lists(transitions, names, 12);
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(transitions[n], expected[n]) << names[n];
}

} // namespace
