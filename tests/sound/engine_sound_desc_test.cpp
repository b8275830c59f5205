// Engine sound descriptions: the pipe bands, the built-in descriptions, the
// chain of ".braap" names tried from a bike texture name, the keywords of
// the format, "SOUNDTABLE" files and their messages, and raw samples.
#include "sound_fixture.h"

#include "core/alloc.h"
#include "core/limits.h"

#include <cmath>
#include <string>

namespace {

using sound_test::messages;
using sound_test::SoundTest;

// Builds engine sound descriptions in three ways and checks the fields that result: from the
// built-in ones by bike class, from ".braap" files found through a texture name, and from lines
// held in memory through read_lines. A "soundtable" line leads on to load_sound_table, which reads
// the table and its raw samples and keeps a good table by name for later descriptions. Tests on
// files write them into the SoundTest folder first and name them with a leading "@"; complaints
// are collected in messages(). marked_desc fills the pipe bands with delay 7 and gain 0.25, which
// no pipe setting here produces, so a band still holding them was not touched.
engine_sound_desc marked_desc()
{
    engine_sound_desc d = *builtin_engine_sound("450f");
    for (int b = 0; b < kPipeBands; ++b) {
        d.pipe_delay[b] = 7;
        d.pipe_gain[b] = 0.25f;
    }
    return d;
}

// One call of set_pipe_bands: a is the pipe length, b the spread and c the gain, with lo and hi
// the band range. The expected delay is in samples, the length times 77.3256879 and truncated.
struct band_case {
    const char* name;
    float a, b, c;
    int lo, hi;
    int band;      // the one band set, or -1 for all sixteen
    int delay;     // of that band (of band 0 when all are set)
    float gain;
};

class PipeBands : public ::testing::TestWithParam<band_case> {};

TEST_P(PipeBands, SetOnlyTheirBands)
{
    const band_case& c = GetParam();
    engine_sound_desc d = marked_desc();
    set_pipe_bands(&d, c.a, c.b, c.c, c.lo, c.hi);
    for (int b = 0; b < kPipeBands; ++b) {
        // Bands outside the range have to keep their marks; with band -1 there are none outside.
        if (c.band >= 0 && b != c.band) {
            EXPECT_EQ(d.pipe_delay[b], 7) << b;
            EXPECT_EQ(d.pipe_gain[b], 0.25f) << b;
        }
    }
    int b = c.band >= 0 ? c.band : 0;
    EXPECT_EQ(d.pipe_delay[b], c.delay);
    EXPECT_FLOAT_EQ(d.pipe_gain[b], c.gain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PipeBands,
    ::testing::Values(band_case{"LoAboveHi", 3, 1, -0.5f, 4, 2, 4, 231, -0.5f},
                      band_case{"LoPastTheLastBand", 3, 1, -0.5f, 20, 30, 15, 231, -0.5f},
                      band_case{"OneBand", 3, 1, -0.5f, 6, 6, 6, 231, -0.5f},
                      band_case{"NegativeLoIsBandZero", 2, 1, 0.5f, -4, -9, 0, 154, 0.5f},
                      band_case{"AllBands", 3, 0.91820717f, -0.85f, 0, 15, -1, 231, -0.85f / 16.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PipeBandsSpread, TheLastBandIsShorterByTheSpread)
{
    engine_sound_desc d = marked_desc();
    set_pipe_bands(&d, 3, 0.91820717f, -0.85f, 0, 15);
    // f_15 = 3 - 16 x 0.91820717 / 16 = 2.0817928, 160.97 samples.
    EXPECT_EQ(d.pipe_delay[15], 160);
    // The delays fall from 231 to 160 over 15 steps, about 4.7 samples a step on average, enough
    // for neighbours to differ after truncation.
    for (int b = 1; b < kPipeBands; ++b)
        EXPECT_LT(d.pipe_delay[b], d.pipe_delay[b - 1]) << b;
    // The spread is at most the length: a spread of 10 on a length of 2
    // ends the bands at length 0.
    set_pipe_bands(&d, 2, 10, -0.5f, 0, 15);
    EXPECT_EQ(d.pipe_delay[15], 0);
}

TEST(PipeBandsSpread, LengthsOutOfRangeChangeNothing)
{
    // A spread a little too large is cut to the length, as 10 on a length of 2 is, but one of 1e9
    // is refused. Each value is tried as length and as spread, and NAN as gain, on the same
    // description, so a single call that wrote would show.
    const float bad[] = {NAN, INFINITY, 1e9f, -1e9f};
    for (float a : bad) {
        engine_sound_desc d = marked_desc();
        set_pipe_bands(&d, a, 1, -0.5f, 0, 15);
        set_pipe_bands(&d, 3, a, -0.5f, 0, 15);
        set_pipe_bands(&d, 3, 1, NAN, 0, 15);
        for (int b = 0; b < kPipeBands; ++b)
            EXPECT_EQ(d.pipe_delay[b], 7) << a;
    }
}

TEST(BuiltInDescriptions, FollowTheBikeClass)
{
    // A class name ending in "f" gets the four-stroke, "50" its own small two-stroke, and other
    // names such as "500" the common two-stroke. The pointers are compared because classes of one
    // kind share one description; code that wants to change it works on a copy.
    const engine_sound_desc* fifty = builtin_engine_sound("50");
    const engine_sound_desc* four = builtin_engine_sound("450f");
    const engine_sound_desc* two = builtin_engine_sound("125");
    EXPECT_EQ(builtin_engine_sound("250f"), four);
    EXPECT_EQ(builtin_engine_sound("250"), two);
    EXPECT_EQ(builtin_engine_sound("500"), two);
    EXPECT_EQ(builtin_engine_sound(""), two);
    EXPECT_EQ(builtin_engine_sound("50f"), four);
    EXPECT_FLOAT_EQ(fifty->hightorque, 1.5f);
    EXPECT_FLOAT_EQ(two->hightorque, 3.5f);
    EXPECT_FLOAT_EQ(four->firings_per_rev, 0.5f);
    EXPECT_FLOAT_EQ(two->firings_per_rev, 1.0f);
    EXPECT_FLOAT_EQ(four->closed_gain, 0.5f);
    EXPECT_FLOAT_EQ(two->closed_gain, 0.75f);
    EXPECT_STREQ(four->table->name, "default_four_stroke");
    EXPECT_STREQ(two->table->name, "default_two_stroke");
    EXPECT_EQ(fifty->table, two->table);
    // trunc(5 x 77.3256879) and trunc(1.75 x 77.3256879).
    EXPECT_EQ(four->pipe_delay[0], 386);
    EXPECT_EQ(two->pipe_delay[0], 135);
    // Closed throttle plays a quarter of the open cycle.
    for (const sound_table* t : {four->table, two->table}) {
        // Cell 0 is the closed throttle and cell 1 the open one, each a cycle of 1024 samples.
        // Multiplying by 0.25 is exact in floating point, so the samples can be compared for
        // equality.
        ASSERT_EQ(t->rows, 1);
        ASSERT_EQ(t->columns, 2);
        EXPECT_EQ(t->cells[1].column_value, 1.0f);
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ(t->cells[0].samples[i], 0.25f * t->cells[1].samples[i]) << i;
    }
    // The two-stroke's burst is over at a quarter of the cycle.
    EXPECT_EQ(two->table->cells[1].samples[600], 0.0f);
    EXPECT_NE(four->table->cells[1].samples[600], 0.0f);
    // t = 64 / 1023: (1 - 4t) sin(16 pi t) + e.
    float t = 64.0f / 1023.0f;
    // At this sample e is about 0.199, while the sine of the first term is taken near pi and adds
    // only about -0.002, so the check rests mostly on e.
    float e = (std::fabs(std::sin(3.0f * 3.14159265f * t + 0.5246f)) - 0.5f) * 0.5f;
    EXPECT_NEAR(four->table->cells[1].samples[64], (1 - 4 * t) * std::sin(16 * 3.14159265f * t) + e, 1e-5f);
}

// Which file a texture name finds: each case writes some of the candidate
// files (each with its own minrpm) and expects the minrpm of the one used.
struct chain_case {
    // The files are given minrpm 1500, 1600 and so on in the order listed, so an expected 1500
    // means that the first one listed won over those after it.
    const char* name;
    const char* texture;
    std::vector<const char*> files;
    const char* bike_class;
    float minrpm;
};

class NameChain : public SoundTest, public ::testing::WithParamInterface<chain_case> {};

TEST_P(NameChain, FindsTheFirstFileThatOpens)
{
    const chain_case& c = GetParam();
    float rpm = 1500;
    for (const char* f : c.files) {
        write(f, "minrpm " + std::to_string(int(rpm)) + "\n");
        rpm += 100;
    }
    engine_voice* v = new engine_voice();
    load_engine_sound_for(v, c.bike_class, c.texture);
    EXPECT_FLOAT_EQ(v->desc.minrpm, c.minrpm);
    // Candidates that do not exist are passed over in silence, even when none is found.
    EXPECT_TRUE(messages().empty());
    delete v;
}

// The name loses its extension and then its parts from the end at each "-": bikes/rx-red-2,
// bikes/rx-red, bikes/rx. The folder stays, so rx.braap outside it does not win. A file for
// rx-blue matches none of these, which leaves the class's default file with 1200. Class "99" has
// no such file either and keeps the built-in 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameChain,
    ::testing::Values(
        chain_case{"TheWholeName", "@bikes/rx-red-2.png", {"bikes/rx-red-2.braap", "bikes/rx-red.braap"}, "250f", 1500},
        chain_case{"LessTheLastPart", "@bikes/rx-red-2.png", {"bikes/rx-red.braap", "bikes/rx.braap"}, "250f", 1500},
        chain_case{"TheFirstPart", "@bikes/rx-red-2.png", {"bikes/rx.braap", "rx.braap"}, "250f", 1500},
        // The generated default of the class ("minrpm 1200").
        chain_case{"TheClassDefault", "@bikes/rx-red-2.png", {"bikes/rx-blue.braap"}, "250f", 1200},
        // No "." after the last "/": straight to the class default, even
        // with a file for the folder's name.
        chain_case{"NoExtension", "@bikes.v2/rx-red", {"bikes.braap", "bikes.v2/rx.braap"}, "450f", 1080},
        // No default for the class: the built-in description stays.
        chain_case{"UnknownClass", "@bikes/rx.png", {}, "99", 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// A description read from the lines of a case, starting from the built-in
// four-stroke.
engine_sound_desc read_lines(const std::string& text)
{
    // Copied by value, since the pointer leads to the shared built-in description, which the lines
    // must not change.
    engine_sound_desc d = *builtin_engine_sound("450f");
    file_stream* in = file_open_bytes(text.data(), text.size(), 0);
    read_engine_sound_lines(&d, in);
    file_close(in);
    return d;
}

// A field that the text leaves alone is expected at its four-stroke value: minrpm 1000, torques
// -2.5 and 2.5, one bias of 0 and one scale.
struct keyword_case {
    const char* name;
    const char* text;
    float minrpm, lowtorque, hightorque;
    int bias_count;
    float bias0;
    int scale_count;
};

class Keywords : public SoundTest, public ::testing::WithParamInterface<keyword_case> {};

TEST_P(Keywords, SetTheirFields)
{
    const keyword_case& c = GetParam();
    engine_sound_desc d = read_lines(c.text);
    EXPECT_FLOAT_EQ(d.minrpm, c.minrpm);
    EXPECT_FLOAT_EQ(d.lowtorque, c.lowtorque);
    EXPECT_FLOAT_EQ(d.hightorque, c.hightorque);
    EXPECT_EQ(d.bias_count, c.bias_count);
    EXPECT_FLOAT_EQ(d.bias[0], c.bias0);
    EXPECT_EQ(d.scale_count, c.scale_count);
}

// minrpm and the torques must stand at the very start of the line, while bias may follow blanks
// but has to be a whole word. A "#" ends the line's meaning. A list stops at the first thing that
// is not a finite number and keeps what came before: "5 x 7" leaves one bias and "3 inf 4" leaves
// just the 3. A bare "bias" empties the list, and single values that are not finite or far out of
// range leave the field as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, Keywords,
    ::testing::Values(keyword_case{"Minrpm", "minrpm 1500\n", 1500, -2.5f, 2.5f, 1, 0, 1},
                      keyword_case{"Torques", "lowtorque -1.25\nhightorque 4\n", 1000, -1.25f, 4, 1, 0, 1},
                      keyword_case{"FormsStartTheLine", "  minrpm 1500\n xlowtorque 3\n", 1000, -2.5f, 2.5f, 1, 0, 1},
                      keyword_case{"Comments", "# minrpm 1500\nhightorque 3 # minrpm 2\n", 1000, -2.5f, 3, 1, 0, 1},
                      keyword_case{"BiasAfterBlanks", "  bias 5 -6 7\n", 1000, -2.5f, 2.5f, 3, 5, 1},
                      keyword_case{"BiasStopsAtText", "bias 5 x 7\nscale 1.5 2 nope\n", 1000, -2.5f, 2.5f, 1, 5, 2},
                      keyword_case{"BiasAlone", "bias\n", 1000, -2.5f, 2.5f, 0, 0, 1},
                      keyword_case{"BiasIsAWord", "biased 5\nbias5 6\n", 1000, -2.5f, 2.5f, 1, 0, 1},
                      keyword_case{"NoNumbersThatAreNoEngine", "minrpm nan\nbias 3 inf 4\nlowtorque 1e30\n", 1000,
                                   -2.5f, 2.5f, 1, 3, 1},
                      keyword_case{"CarriageReturns", "minrpm 1400\r\nbias 2 3\r\n", 1400, -2.5f, 2.5f, 2, 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundTest, ABiasLineKeepsTheFirstHundredNumbers)
{
    std::string line = "bias";
    for (int i = 0; i < 150; ++i)
        line += " " + std::to_string(i);
    engine_sound_desc d = read_lines(line + "\n");
    // The other 50 numbers are dropped, and entry 99 holds the last one that fits.
    EXPECT_EQ(d.bias_count, 100);
    EXPECT_EQ(d.bias[99], 99.0f);
}

TEST_F(SoundTest, APipeLineFillsWhatItLeavesOutWithTheDefaults)
{
    // Only the length is given; the spread 0.91820717, the gain -0.85 and the bands 0 to 15 are
    // filled in.
    engine_sound_desc d = read_lines("pipe 3\n");
    engine_sound_desc expected = marked_desc();
    set_pipe_bands(&expected, 3, 0.91820717f, -0.85f, 0, 15);
    for (int b = 0; b < kPipeBands; ++b) {
        EXPECT_EQ(d.pipe_delay[b], expected.pipe_delay[b]) << b;
        EXPECT_EQ(d.pipe_gain[b], expected.pipe_gain[b]) << b;
    }
    d = read_lines("pipe 3 1 -0.5 4 2\n");
    // The range runs backwards from 4 to 2, so band 4 alone is set and takes the whole gain: 3 x
    // 77.33 is cut to 231.
    EXPECT_EQ(d.pipe_delay[4], 231);
    EXPECT_EQ(d.pipe_gain[4], -0.5f);
    // A length beyond the ring is no pipe: the line is ignored.
    d = read_lines("pipe 1e6\n");
    EXPECT_EQ(d.pipe_delay[0], builtin_engine_sound("450f")->pipe_delay[0]);
}

TEST_F(SoundTest, AFileStartsFromSilentPipesAndKeepsTheBuiltInTable)
{
    write("bikes/rx.braap", "minrpm 1500\n");
    engine_voice* v = new engine_voice();
    load_engine_sound_for(v, "450f", "@bikes/rx.png");
    EXPECT_EQ(v->desc.minrpm, 1500.0f);
    EXPECT_STREQ(v->desc.table->name, "default_four_stroke");
    // Once a file opens, the pipes start from length 1, spread 1 and gain 0 on all bands, and not
    // from the built-in pipes. A file with no "pipe" line is therefore heard without them, while
    // the table carries over.
    engine_sound_desc neutral = marked_desc();
    set_pipe_bands(&neutral, 1, 1, 0, 0, 15);
    for (int b = 0; b < kPipeBands; ++b) {
        EXPECT_EQ(v->desc.pipe_delay[b], neutral.pipe_delay[b]) << b;
        EXPECT_EQ(v->desc.pipe_gain[b], 0.0f) << b;
    }
    EXPECT_EQ(v->desc.bias_count, 1);
    EXPECT_EQ(v->desc.scale_count, 1);
    EXPECT_EQ(v->desc.scale[0], 1.0f);
    // No audio device: no platform voice, the description still built.
    EXPECT_EQ(v->sound, nullptr);
    delete v;
}

TEST_F(SoundTest, ATableOfOneCellPlaysItsSampleAndIsReadOnce)
{
    write("engine.raw", marked_cycles(4, 10));
    // After the header come the row values, the column values and then the cells. A cell is its
    // remap entries up to a -1, the number of cycles in the sample, and the sample's name; here
    // the remap list is empty.
    write("one.soundtable", "SOUNDTABLE 1 1\n0\n0\n-1 4 @engine.raw\n");
    // Blanks before and after the table's name are not part of it.
    engine_sound_desc d = read_lines("soundtable   @one.soundtable  \nminrpm 1500\n");
    ASSERT_TRUE(messages().empty()) << messages().front();
    ASSERT_STREQ(d.table->name, "@one.soundtable");
    EXPECT_EQ(d.minrpm, 1500.0f);
    const sound_cell& cell = d.table->cells[0];
    // Four cycles of ten samples.
    EXPECT_EQ(cell.sample_count, 40);
    EXPECT_EQ(cell.cycles, 4);
    EXPECT_EQ(cell.remap, nullptr);
    EXPECT_EQ(cell.remap_count, 0);
    // The last sample in the file is 4000, scaled by 1 / 32768.
    EXPECT_EQ(cell.samples[39], 4000.0f / 32768.0f);
    // Read once: a second description naming it finds it without the file.
    std::filesystem::remove(folder / "one.soundtable");
    std::filesystem::remove(folder / "engine.raw");
    engine_sound_desc again = read_lines("soundtable @one.soundtable\n");
    // The same pointer, so descriptions share a loaded table and must not free it themselves.
    EXPECT_EQ(again.table, d.table);
    EXPECT_TRUE(messages().empty());
}

TEST_F(SoundTest, RemapEntriesAreReducedByTheCycles)
{
    write("engine.raw", marked_cycles(4, 10));
    write("two.soundtable", "SOUNDTABLE 2 1\n1000 5000\n0.5\n7 0 5 -1 4 @engine.raw\n-1 2.9 @engine.raw\n");
    const sound_table* t = load_sound_table("@two.soundtable");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->cells[0].remap_count, 3);
    // Entries wrap at the cell's 4 cycles: 7 becomes 3, 0 stays and 5 becomes 1.
    EXPECT_EQ(t->cells[0].remap[0], 3);
    EXPECT_EQ(t->cells[0].remap[1], 0);
    EXPECT_EQ(t->cells[0].remap[2], 1);
    EXPECT_EQ(t->cells[1].cycles, 2); // truncated
    // With two rows of one column, cell 1 is the second row, so it takes the second row value and
    // the only column value.
    EXPECT_EQ(t->cells[1].row_value, 5000.0f);
    EXPECT_EQ(t->cells[1].column_value, 0.5f);
    // One sample file, read once for both cells.
    EXPECT_EQ(t->cells[0].samples, t->cells[1].samples);
    EXPECT_EQ(find_sound_table("@two.soundtable"), t);
    EXPECT_EQ(find_sound_table("@other"), nullptr);
}

// The messages are expected in order, and there must be no others.
struct table_error_case {
    const char* name;
    const char* text; // null: no table file
    std::vector<std::string> shown;
};

class TableErrors : public SoundTest, public ::testing::WithParamInterface<table_error_case> {};

TEST_P(TableErrors, ShowTheirMessagesAndKeepTheTable)
{
    const table_error_case& c = GetParam();
    // The sample files are the same for each case, so only the table's text decides the outcome.
    write("engine.raw", marked_cycles(2, 10));
    write("empty.raw", "");
    write("odd.raw", "x");
    if (c.text)
        write("t.soundtable", c.text);
    engine_sound_desc d = read_lines("soundtable @t.soundtable\nminrpm 1234\n");
    EXPECT_EQ(messages(), c.shown);
    // A table that fails leaves the description with the one it had.
    EXPECT_STREQ(d.table->name, "default_four_stroke");
    EXPECT_EQ(d.minrpm, 1234.0f); // the lines after it are still read
    // A failed table is not kept under its name, so a later lookup cannot return one that is half
    // filled.
    EXPECT_EQ(find_sound_table("@t.soundtable"), nullptr);
}

// Shown last for each table that fails, after the message of the cell at fault if there is one.
const std::string kTableError = "Error reading '@t.soundtable'";

// Cell messages start with row and column, so (0, 1) is the second cell of the first row and (1,
// 0) the first of the second row. Only -1 ends a remap list; another negative number such as -5 is
// a bad entry. A cell that breaks off before its sample name shows an empty name. A cycle count of
// 0.5 truncates to 0, which is refused with the sample's name in the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableErrors,
    ::testing::Values(
        table_error_case{"Missing", nullptr, {kTableError}},
        table_error_case{"BadHeader", "SOUNDTABL 1 1\n0\n0\n-1 1 @engine.raw\n", {kTableError}},
        table_error_case{"NoRows", "SOUNDTABLE 0 1\n0\n", {kTableError}},
        table_error_case{"TooManyRows", "SOUNDTABLE 300 1\n", {kTableError}},
        table_error_case{"TooManyCells", "SOUNDTABLE 100 100\n", {kTableError}},
        table_error_case{"RowValueMissing", "SOUNDTABLE 2 1\n0\n", {kTableError}},
        table_error_case{"ColumnValueMissing", "SOUNDTABLE 1 1\n0\n", {kTableError}},
        table_error_case{"RowValueNotFinite", "SOUNDTABLE 1 1\nnan\n0\n-1 1 @engine.raw\n", {kTableError}},
        table_error_case{"RemapNotANumber", "SOUNDTABLE 1 2\n0\n0 1\n-1 1 @engine.raw\n2 x\n",
                         {"(0, 1) Bad remap entry", kTableError}},
        table_error_case{"RemapNegative", "SOUNDTABLE 1 1\n0\n0\n-5 -1 1 @engine.raw\n",
                         {"(0, 0) Bad remap entry", kTableError}},
        table_error_case{"NoCycleCount", "SOUNDTABLE 1 1\n0\n0\n-1\n", {"(0, 0) Error reading ''", kTableError}},
        table_error_case{"NoSampleName", "SOUNDTABLE 1 1\n0\n0\n-1 2\n", {"(0, 0) Error reading ''", kTableError}},
        table_error_case{"NoCycles", "SOUNDTABLE 1 1\n0\n0\n-1 0.5 @engine.raw\n",
                         {"(0, 0) Error reading '@engine.raw'", kTableError}},
        table_error_case{"SampleMissing", "SOUNDTABLE 2 1\n0 1\n0\n-1 1 @engine.raw\n-1 1 @nosuch.raw\n",
                         {"(1, 0) Error reading '@nosuch.raw'", kTableError}},
        table_error_case{"SampleEmpty", "SOUNDTABLE 1 1\n0\n0\n-1 1 @empty.raw\n",
                         {"(0, 0) Error reading '@empty.raw'", kTableError}},
        table_error_case{"SampleOfOneByte", "SOUNDTABLE 1 1\n0\n0\n-1 1 @odd.raw\n",
                         {"(0, 0) Error reading '@odd.raw'", kTableError}},
        table_error_case{"SampleNameFromOutside", "SOUNDTABLE 1 1\n0\n0\n-1 1 /etc/passwd\n",
                         {"(0, 0) Error reading '/etc/passwd'", kTableError}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundTest, ATableNameFromOutsideIsRefused)
{
    engine_sound_desc d = read_lines("soundtable ../../etc/passwd\n");
    EXPECT_EQ(messages(), std::vector<std::string>{"Error reading '../../etc/passwd'"});
    EXPECT_STREQ(d.table->name, "default_four_stroke");
}

TEST(SoundSamples, AreSigned16BitLittleEndianScaledToOne)
{
    // Dividing by 32768 maps -32768 to exactly -1 and 16384 to 0.5, while 32767 stays just under
    // 1.
    std::string bytes = SoundTest::raw({0, -32768, 16384, 32767});
    bytes.push_back('\x7f'); // half a pair: not a sample
    file_stream* in = file_open_bytes(bytes.data(), bytes.size(), 0);
    float* samples;
    int count;
    ASSERT_EQ(read_sound_samples(in, &samples, &count), 1);
    file_close(in);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_EQ(samples[1], -1.0f);
    EXPECT_EQ(samples[2], 0.5f);
    EXPECT_EQ(samples[3], 32767.0f / 32768.0f);
    // The buffer belongs to the caller, who frees it with checked_free.
    checked_free(samples);
}

TEST(SoundSamples, LongFilesGrowTheBufferAndTooLongOnesAreRefused)
{
    // Each sample holds its own index, so a sample lost or shifted while the buffer grew would
    // change the last value, 4999.
    std::vector<int16_t> many(5000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = int16_t(i);
    std::string bytes = SoundTest::raw(many);
    file_stream* in = file_open_bytes(bytes.data(), bytes.size(), 0);
    float* samples;
    int count;
    ASSERT_EQ(read_sound_samples(in, &samples, &count), 1);
    file_close(in);
    ASSERT_EQ(count, 5000);
    EXPECT_EQ(samples[4999], 4999.0f / 32768.0f);
    checked_free(samples);
    // One sample, two bytes, more than the limit.
    std::string huge(size_t(kMaxSoundSamples) * 2 + 2, '\0');
    in = file_open_bytes(huge.data(), huge.size(), 0);
    EXPECT_EQ(read_sound_samples(in, &samples, &count), 0);
    // The pointer still held the buffer freed above; a refused read has to set it to null, so
    // there is nothing to free afterwards.
    EXPECT_EQ(samples, nullptr);
    file_close(in);
}

} // namespace
