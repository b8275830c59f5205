// The "flaggers" and "cameras" files: flag men and posts as billboards with
// their frames, post gates bounded by the timing gates, camera and gate
// lines, and writing both back.
#include "terrain/flaggers_cameras.h"
#include "terrain/objects.h"
#include "terrain/timing_gates.h"
#include "track_fixture.h"
#include "tests/test_support.h"

namespace {

// Runs the readers and writers of the flaggers and cameras files on small texts written to disk,
// then checks the shared track state, the messages and the text written back. Flagger tests that
// need post gates load a timing gates file first, because the gate count bounds the post gates
// while the flaggers are read. Camera tests go through one load helper, and a table of gate lines
// checks every entry of the gate-to-camera table. Both halves end by writing, reading and writing
// again, and comparing the two written files.
class FlaggersTest : public TrackTest {
protected:
    void timing_gates(int n)
    {
        std::string text = "checkpoints:\n";
        for (int i = 0; i < n; ++i)
            text += "10 [ 0 0 0 ] [ 1 0 0 ]\n";
        text += "firstlap:\n0 1 2\nnormallap:\n0 1 2\n";
        write("timing_gates", text);
        read_timing_gates(path("timing_gates").c_str());
        ASSERT_EQ(track.timing_gate_count, n);
    }
    // The start flagger's line holds two points, its size, a number and the walk time, then five
    // frame names. The lap flagger has one point and four names. Posts come after both, so tests
    // append them to start + lap.
    const std::string start = "[ 10 0 20 ] [ 14 0 20 ] 6 0.5 2.5\n@f/s1.png @f/s2.png @f/s3.png @f/s4.png @f/s5.png\n";
    const std::string lap = "[ 30 1 40 ] 6 0.5\n@f/l1.png @f/l2.png @f/l3.png @f/l4.png\n";
};

TEST_F(FlaggersTest, OnlyTheStartFlagger)
{
    // A missing file returns -1 and leaves no start flagger, yet still reports its loading status.
    // That is why the statuses checked at the end hold two pairs.
    EXPECT_EQ(read_flaggers(path("none").c_str()), -1);
    EXPECT_EQ(track.flaggers.start_billboard, -1);
    write("flaggers", start);
    // The result counts posts, not billboards: the start flagger alone gives 0 although one
    // billboard exists.
    EXPECT_EQ(read_flaggers(path("flaggers").c_str()), 0);
    const flagger_record& f = track.flaggers;
    ASSERT_EQ(f.start_billboard, 0);
    EXPECT_EQ(track.billboards.count, 1);
    EXPECT_EQ(f.lap_billboard, -1);
    EXPECT_FLOAT_EQ(f.walk_time, 2.5f);
    EXPECT_FLOAT_EQ(f.end_point[0], 14);
    EXPECT_EQ(f.start_frames[0], hooks.texture_id("@f/s1.png"));
    EXPECT_EQ(f.start_frames[4], hooks.texture_id("@f/s5.png"));
    EXPECT_EQ(track_billboard(0)->texture, f.start_frames[0]);
    EXPECT_FLOAT_EQ(track_billboard(0)->size, 6);
    EXPECT_EQ(hooks.statuses, (std::vector<std::string>{"Loading flaggers", "Loading flaggers...done",
                                                        "Loading flaggers", "Loading flaggers...done"}));
}

TEST_F(FlaggersTest, PostGatesAreBoundedByTheTimingGates)
{
    // Ten gates make 0 to 9 valid. Of the first post's gates, -3 becomes -1, 2 stays, 99 is
    // lowered to 9, and -1 stays as no gate.
    timing_gates(10);
    write("flaggers", start + lap + "[ 50 0 60 ] 4 0.5 -3 2 99 -1\n@f/post.png @f/alert.png\n" +
                          "[ 51 0 61 ] 4 0.5 0 1 2 3 @f/post2.png\n");
    EXPECT_EQ(read_flaggers(path("flaggers").c_str()), 2);
    const flagger_post* p = track_flagger_post(0);
    EXPECT_EQ(p->gates[0], -1);
    EXPECT_EQ(p->gates[1], 2);
    EXPECT_EQ(p->gates[2], 9);
    EXPECT_EQ(p->gates[3], -1);
    EXPECT_EQ(p->normal_frame, hooks.texture_id("@f/post.png"));
    EXPECT_EQ(p->alert_frame, hooks.texture_id("@f/alert.png"));
    EXPECT_EQ(track.flaggers.lap_frames[3], hooks.texture_id("@f/l4.png"));
    // The second post ends early: it stands, without its alert frame.
    EXPECT_EQ(track_flagger_post(1)->alert_frame, 0);
    // Start flagger, lap flagger and two posts take one billboard each.
    EXPECT_EQ(track.billboards.count, 4);
}

TEST_F(FlaggersTest, WithoutTimingGatesEveryPostGateIsNone)
{
    // Gates 0 to 3 would be kept if enough timing gates were loaded; here none are, so each
    // becomes -1.
    write("flaggers", start + lap + "[ 50 0 60 ] 4 0.5 0 1 2 3\n@f/post.png @f/alert.png\n");
    EXPECT_EQ(read_flaggers(path("flaggers").c_str()), 1);
    for (int g : track_flagger_post(0)->gates)
        EXPECT_EQ(g, -1);
}

TEST_F(FlaggersTest, APostWithoutNamesIsNotKept)
{
    write("flaggers", start + lap + "[ 50 0 60 ] 4 0.5 0 1 2 3\n@f/post.png @f/alert.png\n" +
                          "[ 51 0 61 ] 4 0.5 0 1 2 3\n");
    EXPECT_EQ(read_flaggers(path("flaggers").c_str()), 1);
    // Start, lap and the one complete post: the dropped post must not leave a billboard behind.
    EXPECT_EQ(track.billboards.count, 3);
    ASSERT_EQ(write_flaggers(path("written").c_str()), 1);
    const std::string written = read("written");
    EXPECT_EQ(track.flagger_posts.count, 1);
    // A post kept with billboard 0 would be written at the start flagger's place.
    EXPECT_EQ(written.find("[10.000000 0.000000 20.000000] 6.000000"), std::string::npos) << written;
}

// A file that loses or holds back entries says so once, with its name; a
// sound one, or one that simply ends after a flagger, says nothing.
TEST_F(FlaggersTest, ASpoiledFileSaysSoOnceWithItsName)
{
    // Three gates make 0 to 2 valid, so the sound post's 0 1 2 -1 passes without a message, while
    // the 7 in a later row counts as a bad entry.
    timing_gates(3);
    const std::string post = "[ 50 0 60 ] 4 0.5 0 1 2 -1\n@f/post.png @f/alert.png\n";
    struct row {
        const char* name;
        std::string text;
        bool spoiled;
    } rows[] = {
        {"sound", start + lap + post, false},
        {"only the start flagger", start, false},
        {"a start flagger cut short", "[ 10 0 20 ] [ 14 0 20 ] 6\n", true},
        {"a number out of reach", "[ 10 0 1e30 ] [ 14 0 20 ] 6 0.5 2.5\n@f/s1.png\n", true},
        {"a lap flagger cut short", start + "[ 30 1 40 ] 6\n", true},
        {"a post gate beyond the gates", start + lap + "[ 50 0 60 ] 4 0.5 0 1 7 -1\n@f/post.png @f/alert.png\n", true},
        {"a post cut short", start + lap + post + "[ 51 0 61 ] 4 0.5\n", true},
        {"a post without its names", start + lap + post + "[ 51 0 61 ] 4 0.5 0 1 2 3\n", true},
        {"a refused frame name", start + lap + "[ 50 0 60 ] 4 0.5 0 1 2 -1\n@f/post.png @../alert.png\n", true},
    };
    for (const row& r : rows) {
        // The hooks live through all rows, so messages of an earlier row would otherwise be
        // counted again.
        hooks.messages.clear();
        write("flaggers", r.text);
        read_flaggers(path("flaggers").c_str());
        int naming = 0;
        for (const std::string& m : hooks.messages)
            naming += m.find("bad entries") != std::string::npos && m.find(path("flaggers")) != std::string::npos;
        EXPECT_EQ(naming, r.spoiled ? 1 : 0) << r.name;
    }
}

TEST_F(FlaggersTest, ATintedNameKeepsItsPictureAndTint)
{
    write("flaggers", "[ 10 0 20 ] [ 14 0 20 ] 6 0.5 2.5\n"
                      "#ff8000#@f/s1.png #00ff00#@f/s2.png @f/s3.png @f/s4.png #zz0000#@f/s5.png\n");
    read_flaggers(path("flaggers").c_str());
    const flagger_record& f = track.flaggers;
    ASSERT_EQ(f.start_billboard, 0);
    // The texture is looked up by the name after the tint prefix, while start_names keeps the
    // whole token for writing.
    EXPECT_EQ(f.start_frames[0], hooks.texture_id("@f/s1.png"));
    EXPECT_EQ(f.start_frames[1], hooks.texture_id("@f/s2.png"));
    const billboard* b = track_billboard(0);
    EXPECT_EQ(b->texture, f.start_frames[0]);
    // The billboard shows frame 0, so it takes that name's tint: ff is 255, 80 is 128 and 00 is 0.
    EXPECT_EQ(b->tint[0], 255);
    EXPECT_EQ(b->tint[1], 128);
    EXPECT_EQ(b->tint[2], 0);
    EXPECT_STREQ(f.start_names[0], "#ff8000#@f/s1.png");
    // Not a tint: the whole token is the name, which the check refuses.
    EXPECT_EQ(f.start_frames[4], 0);
    ASSERT_EQ(write_flaggers(path("written").c_str()), 1);
    EXPECT_NE(read("written").find("#ff8000#@f/s1.png #00ff00#@f/s2.png"), std::string::npos) << read("written");
}

TEST_F(FlaggersTest, FrameNamesPassTheNameCheck)
{
    write("flaggers", "[ 10 0 20 ] [ 14 0 20 ] 6 0.5 2.5\n../s1.png @f/s2.png /s3.png null @f/s5.png\n");
    read_flaggers(path("flaggers").c_str());
    EXPECT_EQ(track.flaggers.start_frames[0], 0);
    EXPECT_EQ(track.flaggers.start_frames[2], 0);
    EXPECT_EQ(track.flaggers.start_frames[3], 0);
    EXPECT_NE(track.flaggers.start_frames[1], 0);
    // Refused names and null never reach the texture hook; the two accepted names are asked for in
    // file order.
    EXPECT_EQ(hooks.textures, (std::vector<std::string>{"@f/s2.png", "@f/s5.png"}));
}

TEST_F(FlaggersTest, WrittenFileReadsBackToTheSameFile)
{
    timing_gates(4);
    write("flaggers", start + lap + "[ 50 0 60 ] 4 0.5 0 1 -1 3\n@f/post.png @f/alert.png\n");
    read_flaggers(path("flaggers").c_str());
    ASSERT_EQ(write_flaggers(path("written").c_str()), 1);
    const std::string first = read("written");
    // Starts again from fresh objects. The timing gates must be read before the flaggers, or the
    // post's gates 0, 1 and 3 would be bounded to -1 and the files would differ.
    track_objects_create();
    timing_gates(4);
    read_flaggers(path("written").c_str());
    ASSERT_EQ(write_flaggers(path("again").c_str()), 1);
    EXPECT_EQ(read("again"), first);
    EXPECT_EQ(first.substr(0, first.find('\n')), "[10.000000 0.000000 20.000000] [14.000000 0.000000 20.000000] "
                                                 "6.000000 0.500000 2.500000");
}

class CamerasTest : public TrackTest {
protected:
    int load(const std::string& text)
    {
        write("cameras", text);
        return read_cameras(path("cameras").c_str());
    }
};

TEST_F(CamerasTest, FovDescribesTheNextCamera)
{
    use_ground([](int i, int) { return 0.5f * (float)i; });
    // Negative values are taken by magnitude: -60 gives 60 and -3 gives 3.
    EXPECT_EQ(load("fov -60\nautofovsize -3\naddcamera 10 2 20\naddcamera 30 1 40\n"), 2);
    const track_camera* c = track_camera_at(0);
    EXPECT_FLOAT_EQ(c->fov, 60);
    EXPECT_FLOAT_EQ(c->autofovsize, 3);
    // The ground at x 10 is 0.5 * 10 = 5, and the file's height of 2 is added to it.
    EXPECT_FLOAT_EQ(c->position[1], 7); // 2 ft above the ground at x 10
    EXPECT_FLOAT_EQ(c->position[2], 20);
    EXPECT_EQ(c->view[0], 0.0f);
    // The settings are used up by the first camera; the second is back at the defaults 90 and 0.
    EXPECT_FLOAT_EQ(track_camera_at(1)->fov, 90);
    EXPECT_FLOAT_EQ(track_camera_at(1)->autofovsize, 0);
}

struct gate_case {
    const char* text;
    std::vector<std::pair<int, int>> set; // gate, camera
    int cameras;
};

class CameraGates : public CamerasTest, public ::testing::WithParamInterface<gate_case> {};

TEST_P(CameraGates, GateLinesNameTheNextCamera)
{
    const gate_case& k = GetParam();
    EXPECT_EQ(load(k.text), k.cameras) << k.text;
    // Gates not listed in a case must still be -1, so a stray assignment fails too.
    std::vector<int> want(max_timing_gates, -1);
    for (auto [gate, camera] : k.set)
        want[gate] = camera;
    for (int g = 0; g < max_timing_gates; ++g)
        EXPECT_EQ(track.gate_camera_table[g], want[g]) << k.text << " gate " << g;
}

// A gate line stops at its first bad number: "3 4 x 5" sets 3 and 4, and "7 255 256 8" never
// reaches 8. Gates take the index of the next camera even if none follows, so "gate 9 10" after
// two cameras gives 2. Indented or incomplete addcamera lines add nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, CameraGates,
    ::testing::Values(gate_case{"gate 3 4 x 5\naddcamera 1 1 1\n", {{3, 0}, {4, 0}}, 1},
                      gate_case{"gate 300\naddcamera 1 1 1\n", {}, 1},
                      gate_case{"gate 7 255 256 8\n", {{7, 0}, {255, 0}}, 0},
                      gate_case{"addcamera 1 1 1\n  gate 9\naddcamera 2 2 2\ngate 9 10\n", {{9, 2}, {10, 2}}, 2},
                      gate_case{"  addcamera 1 1 1\n\taddcamera 1 1 1\naddcamera 1 1\n", {}, 0},
                      gate_case{"gates 3\ngate3\ngate -1 4\n# gate 5\n", {}, 0},
                      gate_case{"gate 99999999999 4\n", {}, 0}),
    [](const auto& info) { return case_name("%s", info.param.text); });

TEST_F(CamerasTest, WrittenFileReadsBackToTheSameFile)
{
    load("gate 1 2\nfov 70\naddcamera 10 2 20\naddcamera 30 1 40\ngate 5\nautofovsize 12\naddcamera 50 3 60\n"
         "gate 7\n");
    ASSERT_EQ(write_cameras(path("written").c_str()), 1);
    const std::string first = read("written");
    // Default values are left out, so the second camera has no fov line, and the last gate line
    // survives without a camera after it.
    EXPECT_EQ(first, "gate 1 2\nfov 70.000000\naddcamera 10.000000 2.000000 20.000000\n"
                     "addcamera 30.000000 1.000000 40.000000\n"
                     "gate 5\nautofovsize 12.000000\naddcamera 50.000000 3.000000 60.000000\ngate 7\n");
    load(first);
    ASSERT_EQ(write_cameras(path("again").c_str()), 1);
    EXPECT_EQ(read("again"), first);
}

} // namespace
