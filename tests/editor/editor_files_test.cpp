// The editor's files: "edinfo" written and read back (exact words, leading
// blanks, short and overlong lines, numbers out of range, numbers with "."
// whatever the locale), and a save into a home that cannot be written: each
// writer's message in order, the track still marked unsaved.
#include "editor_fixture.h"

#include "core/files.h"
#include "core/images.h"
#include "terrain/track.h"
#include "tests/terrain/track_fixture.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

using namespace editor_test;

std::string slurp_file(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
namespace fs = std::filesystem;

// Laid over the untyped point array of a gradient by the cast in points(), so its two floats must
// keep the order and size of the editor's own point elements.
struct profile_point {
    float along, height;
};

// Runs a writer against a memory stream and returns the bytes it produced, so a test can compare
// whole outputs as strings.
std::string written_by(const std::function<void(file_stream*)>& write)
{
    char* data = nullptr;
    size_t size = 0;
    file_stream* out = file_open_memory_output(&data, &size);
    EXPECT_NE(out, nullptr);
    write(out);
    EXPECT_EQ(file_close(out), 0);
    // data and size are read only after the close, when the buffer is complete. A null buffer
    // becomes "", and the explicit size keeps any zero bytes.
    std::string text(data ? data : "", size);
    free(data);
    return text;
}

class EditorFiles : public editor_fixture {
protected:
    // The gradient list is untyped storage, so the index is not checked here. Tests assert the
    // count before they index, since a failed EXPECT would carry on into a bad read.
    editor_gradient* gradient(int g) { return static_cast<editor_gradient*>(editor.gradients.data) + g; }
    const profile_point* points(int g) { return static_cast<const profile_point*>(gradient(g)->points.data); }
    int type(int g, int i) { return static_cast<const uint8_t*>(gradient(g)->types.data)[i]; }

    std::string edinfo_text() { return written_by(editor_write_edinfo_stream); }
    // The stream is opened over the bytes of text and closed before returning, so text need only
    // live for the call. The ASSERT leaves this helper alone, not the test that called it.
    void load_text(const std::string& text)
    {
        file_stream* in = file_open_bytes(text.data(), text.size(), 0);
        ASSERT_NE(in, nullptr);
        editor_load_stream(in);
        file_close(in);
    }
};

TEST_F(EditorFiles, AGradientListWritesAndReadsBackTheSame)
{
    load_text("add_gradient 10.5 20 60.25 -4\nadd_point 0 0 0\nadd_point 1 12.5 3.75\nadd_point 0 50 -1\n"
              "add_gradient 1 2 3 4\nadd_point 7 0 1\nadd_point 1 2.5 0\n");
    ASSERT_EQ(editor.gradients.count, 2);
    // Each gradient read becomes the selected one, so after two the index is 1.
    EXPECT_EQ(editor.selected_gradient, 1);
    const std::string text = edinfo_text();
    EXPECT_EQ(text, "add_gradient 10.500000 20.000000 60.250000 -4.000000\n"
                    "add_point 0 0.000000 0.000000\n"
                    "add_point 1 12.500000 3.750000\n"
                    "add_point 0 50.000000 -1.000000\n"
                    "add_gradient 1.000000 2.000000 3.000000 4.000000\n"
                    "add_point 0 0.000000 1.000000\n" // types other than 1 read as lines
                    "add_point 1 2.500000 0.000000\n");
    // Starting the editor again empties the list. Without it the second load would be added to the
    // gradients already there and the texts would differ.
    editor_init(ground());
    EXPECT_EQ(editor.gradients.count, 0);
    load_text(text);
    EXPECT_EQ(edinfo_text(), text);
}

TEST_F(EditorFiles, OnlyTheExactWordsCountAndLeadingBlanksAreSkipped)
{
    // Of these ten lines three count: the indented gradient and the two indented points after it.
    // The others must leave no trace, not even a half-read gradient.
    load_text("add_gradientX 1 2 3 4\n"
              "add_point 0 5 5\n"               // before any gradient: skipped
              "  add_gradient 0 0 10 0\n"
              "\t add_point 0 0 0\n"
              "   add_point 1 10 2\n"
              "add_pointy 0 3 3\n"
              "add_point 0 4\n"                 // too few numbers
              "add_point 0 nan 1\n"             // not a number a profile can use
              "add_gradient 1 2 3\n"            // too few numbers
              "# a comment\n");
    ASSERT_EQ(editor.gradients.count, 1);
    ASSERT_EQ(gradient(0)->points.count, 2);
    // Types are kept in an array parallel to the points, so a rejected point must add to neither.
    EXPECT_EQ(gradient(0)->types.count, 2);
    EXPECT_FLOAT_EQ(points(0)[1].along, 10.0f);
    EXPECT_FLOAT_EQ(points(0)[1].height, 2.0f);
    EXPECT_EQ(type(0, 1), 1);
}

TEST_F(EditorFiles, TheRestOfAnOverlongLineIsNotReadAsALine)
{
    // The first line is 15 + 1200 + 15 characters long. A reader that took the rest of it as a new
    // line would skip the blanks and find a valid "add_point 0 2 2".
    std::string text = "add_gradient 0 0 10 0\nadd_point 0 1 1";
    text += std::string(1200, ' ');
    text += "add_point 0 2 2\nadd_point 0 3 3\n";
    load_text(text);
    ASSERT_EQ(editor.gradients.count, 1);
    ASSERT_EQ(gradient(0)->points.count, 2);
    // Index 1 holds 3, not 2: the tail was dropped and reading went on at the next real line.
    EXPECT_FLOAT_EQ(points(0)[1].along, 3.0f);
}

TEST_F(EditorFiles, AnEmptyListWritesAnEmptyFile)
{
    EXPECT_EQ(edinfo_text(), "");
}

TEST_F(EditorFiles, NumbersKeepTheirPointInALocaleWithADecimalComma)
{
    // setlocale returns null and changes nothing when the locale is missing, so the skip below has
    // nothing to put back.
    const char* set = setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!set)
        set = setlocale(LC_NUMERIC, "de_DE");
    if (!set)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    load_text("add_gradient 1.5 2 3 4\nadd_point 0 0.25 1.5\n");
    std::string text = edinfo_text();
    // The locale belongs to the whole process, so it is put back before the check, after both the
    // reading and the writing have run under it.
    setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(text, "add_gradient 1.500000 2.000000 3.000000 4.000000\nadd_point 0 0.250000 1.500000\n");
}

struct identifier_case {
    const char* name;
    const char* want;
};

class PovIdentifier : public ::testing::TestWithParam<identifier_case> {};

// The folder and the last extension go, and every other character that is not a letter or digit
// turns into "_". "trees/pine.tall.png" loses "trees/" and ".png", then "pine.tall" gives
// "tq_pine_tall".
TEST_P(PovIdentifier, IsPrefixedAndKeepsOnlyLettersAndDigits)
{
    const identifier_case& k = GetParam();
    EXPECT_EQ(written_by([&](file_stream* out) { pov_identifier(out, k.name); }), k.want) << k.name;
}

// The prefix matters for names like "4x4-ramp", as a POV-Ray identifier can't start with a digit,
// and "box", which is a keyword there. Cases are named by index because test names can't hold the
// slashes and dots of these paths.
INSTANTIATE_TEST_SUITE_P(Table, PovIdentifier,
                         ::testing::Values(identifier_case{"@models/4x4-ramp.vm", "tq_4x4_ramp"},
                                           identifier_case{"trees/pine.tall.png", "tq_pine_tall"},
                                           identifier_case{"@statues", "tq_statues"},
                                           identifier_case{"ground.vm", "tq_ground"},
                                           identifier_case{"box", "tq_box"},
                                           identifier_case{"@a/b/", "tq_"},
                                           identifier_case{"sign \"x\".png", "tq_sign__x_"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(EditorFiles, ATrackWithoutStatuesExportsBillboardsAndTheGroundOnly)
{
    track_hooks hooks;
    track_objects_create();
    // Only the recorded range is changed; the samples stay flat at 0. The height scale is 6.5 -
    // (-2) = 8.5 and the last translate is the minimum, -2. The 32 is the extent, 33 samples at
    // spacing 1.
    ground()->min_height = -2.0f;
    ground()->max_height = 6.5f;
    const std::string text = written_by(editor_export_pov_stream);
    track_objects_free();
    EXPECT_EQ(text, "#declare billboards = union {\n}\n"
                    "#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n"
                    "\ttranslate <0, 0, 1>\n\tscale <32.000000,8.500000,32.000000>\n"
                    "\ttranslate <0,-2.000000,0>\n}\n");
}

// The export of a track without statues and billboards, with the ground's
// image beside it, read by POV-Ray itself (a one-pixel render, no display).
TEST_F(EditorFiles, TheExportIsASceneThatPovRayParses)
{
    if (system("command -v povray >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "povray is not installed (scripts/install-deps.sh installs it)";
    track_hooks hooks;
    track_objects_create();
    ground()->min_height = 0.0f;
    ground()->max_height = 4.0f;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::path(::testing::TempDir()) / ("tq_editor_pov_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // POV-Ray reads it.
    std::ofstream(dir / "track.pov") << written_by(editor_export_pov_stream);
    track_objects_free();
    std::vector<uint16_t> samples(16 * 16);
    // A ramp from 0 to 255 * 256 = 65280, which still fits 16 bits.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t(i * 256);
    // The name must match the png the exported height field refers to.
    ASSERT_EQ(write_png((dir / "terrain.png").c_str(), samples.data(), 16, 16), 1);
    std::ofstream(dir / "scene.pov") << "#include \"track.pov\"\n"
                                        "object { ground pigment { rgb 1 } }\n"
                                        "object { billboards }\n"
                                        "camera { location <16,50,-16> look_at <16,0,16> }\n"
                                        "light_source { <0,100,0> rgb 1 }\n";
    // The command changes into the folder first, because the scene names track.pov and terrain.png
    // by relative paths. Its output goes to a file that is shown if the exit status is not 0.
    const std::string command = "cd '" + dir.string() +
                                "' && povray +Iscene.pov +W1 +H1 -D -GA +O/dev/null >povray.txt 2>&1";
    EXPECT_EQ(system(command.c_str()), 0) << slurp_file(dir / "povray.txt");
    fs::remove_all(dir);
}

// A home folder and data folder that are files, so nothing can be made in
// either: every writer of the save fails to open.
class EditorSave : public editor_fixture {
protected:
    track_hooks hooks;
    fs::path root;

    void SetUp() override
    {
        // The base goes first: it makes the field that ground() points into.
        editor_fixture::SetUp();
        root = fs::path(::testing::TempDir()) / ("tq_editor_save_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "xdg");
        // A plain file where a folder is needed makes creation fail even for root, whom read-only
        // permissions would not stop.
        std::ofstream(root / "xdg" / "Tarnhill") << "not a folder";
        std::ofstream(root / "data") << "not a folder";
        setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
        setenv("TQ_HOME", (root / "data").c_str(), 1);
        file_index_reset(); // the search list is built again from these
        track_objects_create();
        track.ground = ground();
        snprintf(track.folder, sizeof track.folder, "tracks/edited");
        snprintf(ground()->folder, sizeof ground()->folder, "@tracks/edited");
    }
    // The variables are unset before the index is reset, so later tests don't search the folder
    // removed here. The track lets go of the ground while the fixture still owns it.
    void TearDown() override
    {
        track_objects_free();
        track.ground = nullptr;
        track.folder[0] = 0;
        unsetenv("TQ_HOME");
        unsetenv("XDG_DATA_HOME");
        file_index_reset();
        fs::remove_all(root);
        editor_fixture::TearDown();
    }
};

TEST_F(EditorSave, AHomeThatCannotBeWrittenGivesEveryMessageInOrderAndKeepsTheTrackUnsaved)
{
    // 7 sets the three lowest bits; the last check looks at bit 2 alone, the unsaved mark, which a
    // failed save must leave set.
    ground()->edit_flags = 7;
    editor_save();
    // Five messages show that one writer's failure doesn't stop the next. The comparison is exact,
    // so the missing newline after 'terrain.hf' counts too.
    EXPECT_EQ(hooks.messages,
              (std::vector<std::string>{"Can't open 'billboards'\n", "Can't open 'timing_gates'\n",
                                        "Can't open 'terrain.hf'", "Can't open 'statues'\n",
                                        "Can't open 'edinfo'\n"}));
    EXPECT_STREQ(editor.editor_status, "Save failed!");
    EXPECT_EQ(ground()->edit_flags & 2, 2);
}

TEST_F(EditorSave, AnExportThatCannotBeWrittenSaysSo)
{
    editor_key('p', 1);
    editor_key('p', 0);
    // A single message: the export runs none of the save's writers.
    EXPECT_EQ(hooks.messages, (std::vector<std::string>{"Can't open 'track.pov'\n"}));
    EXPECT_STREQ(editor.editor_status, "Pov failed!");
}

TEST_F(EditorSave, TheSKeySaves)
{
    editor_key('s', 1);
    editor_key('s', 0);
    // The same five failures as a direct editor_save(), so the key reaches the whole save, and
    // only once for a press and release.
    EXPECT_EQ(hooks.messages.size(), 5u);
    EXPECT_STREQ(editor.editor_status, "Save failed!");
}

} // namespace
