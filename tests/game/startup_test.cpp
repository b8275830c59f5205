// Start-up's pieces that stand on their own: the Video Mode items, the
// perspective set-up and the services installed into the libraries.
#include "game/program.h"
#include "game/projection.h"
#include "game/video_modes.h"

#include "core/fake_gl.h"
#include "core/files.h"
#include "core/gl.h"
#include "core/hooks.h"
#include "game/messages.h"
#include "platform/log.h"
#include "platform/window.h"
#include "terrain/loading_status.h"
#include "terrain/terrain_hooks.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Copies the labels out of the global list, so the result stays valid after `free_video_modes`.
std::vector<std::string> labels()
{
    std::vector<std::string> out;
    for (int i = 0; i < program.video_mode_count; ++i)
        out.push_back(program.video_modes[i].label);
    return out;
}

TEST(VideoModes, OnlyModesOfTheFirstModesDepthFollowTheTwoFixedItems)
{
    // A mode of zeros ends the list. The first mode sets the depth, 32, so the 16-bit 1280x720 is
    // left out and that size appears once.
    const display_mode modes[] = {{1920, 1080, 32}, {1280, 720, 32}, {1280, 720, 16}, {800, 600, 32}, {0, 0, 0}};
    build_video_modes(modes);
    EXPECT_EQ(labels(),
              (std::vector<std::string>{"Default Fullscreen", "Windowed", "1920x1080", "1280x720", "800x600"}));
    // The two fixed items carry no size of their own, only zeros; listed modes start at index 2,
    // which makes index 3 the 1280x720 one.
    EXPECT_EQ(program.video_modes[0].width, 0);
    EXPECT_EQ(program.video_modes[1].height, 0);
    EXPECT_EQ(program.video_modes[3].width, 1280);
    EXPECT_EQ(program.video_modes[3].height, 720);
    free_video_modes();
    EXPECT_EQ(program.video_mode_count, 0);
}

// Width and height are held separately, between 320x240 and the largest width and height in the
// list. The result is 1 if either side had to move.
TEST(VideoModes, AWindowedSizeIsHeldToWhatTheListedModesAllow)
{
    const display_mode modes[] = {{1920, 1080, 32}, {2560, 1440, 32}, {800, 600, 32}, {0, 0, 0}};
    build_video_modes(modes);
    // In the second row 99999999 falls to 2560 and -5 rises to 240. Sizes exactly on a bound, as
    // in the fourth row, count as unchanged.
    struct row {
        int width, height, held_width, held_height, changed;
    } rows[] = {
        {1024, 768, 1024, 768, 0},
        {99999999, -5, 2560, 240, 1},
        {-1, 100000, 320, 1440, 1},
        {2560, 1440, 2560, 1440, 0},
        {319, 240, 320, 240, 1},
    };
    for (const row& r : rows) {
        int w = r.width, h = r.height;
        EXPECT_EQ(clamp_window_size(&w, &h), r.changed) << r.width << "x" << r.height;
        EXPECT_EQ(w, r.held_width);
        EXPECT_EQ(h, r.held_height);
    }
    // Without a mode list only the least size and a far bound hold.
    build_video_modes(nullptr);
    // Only the width is beyond the bound; the height must stay at 600 although the call reports a
    // change.
    int w = 20000, h = 600;
    EXPECT_EQ(clamp_window_size(&w, &h), 1);
    EXPECT_EQ(w, kMostWindowSide);
    EXPECT_EQ(h, 600);
    free_video_modes();
}

TEST(VideoModes, NoModesLeaveTheFixedItems)
{
    const display_mode none[] = {{0, 0, 0}};
    build_video_modes(none);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Default Fullscreen", "Windowed"}));
    // Passing no list at all gives the same two items as an empty list, and building again
    // replaces the old items instead of adding to them.
    build_video_modes(nullptr);
    EXPECT_EQ(program.video_mode_count, 2);
    free_video_modes();
}

// The expected half sizes are those of the view at distance 1, so 90 degrees gives a half width of
// tan(45) = 1.
struct projection_case {
    int width, height;
    float fov;
    float half_width, half_height;
};

// Runs against the fake GL, so no display is needed. The loader has to be in place before
// `tqglInit` looks up the functions, and the reset keeps calls of earlier tests out of the counts.
class Projection : public ::testing::TestWithParam<projection_case> {
protected:
    void SetUp() override
    {
        fake_gl_reset();
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
    }
    void TearDown() override { gl_set_loader(nullptr); }
};

// The angle fixes the half width of a 4:3 frame, and three quarters of that is the half height. At
// 60 degrees this is tan(30) = 0.57735 and 0.43301. Other shapes only ever add to the view:
// 1280x720 keeps the height 0.75 and widens to 1.3333, 500x500 keeps the width 1 and grows to a
// height of 1.
TEST_P(Projection, TheFieldOfViewIsTheWidthOfA4To3Frame)
{
    const projection_case& c = GetParam();
    set_projection(c.width, c.height, c.fov);
    EXPECT_NEAR(view_half_width, c.half_width, 1e-5);
    EXPECT_NEAR(view_half_height, c.half_height, 1e-5);
    EXPECT_EQ(fake_gl_count(("glViewport(0, 0, " + std::to_string(c.width) + ", " + std::to_string(c.height) + ")")
                                .c_str()),
              1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Projection,
                         ::testing::Values(projection_case{640, 480, 90.0f, 1.0f, 0.75f},
                                           // Wider: the same height, more at the sides.
                                           projection_case{1280, 720, 90.0f, 0.75f * 16.0f / 9.0f, 0.75f},
                                           // Narrower: the same width, more above and below.
                                           projection_case{500, 500, 90.0f, 1.0f, 1.0f},
                                           projection_case{640, 480, 60.0f, 0.57735027f, 0.4330127f}),
                         [](const auto& info) {
                             const projection_case& c = info.param;
                             // %g prints 90 without a decimal point, which GoogleTest would not
                             // accept in a test name.
                             return case_name("%dx%d_fov_%g", c.width, c.height, double(c.fov));
                         });

// Collects what the libraries show through their hooks once the program's
// services are in.
TEST(Services, TheLibrariesReachTheProgramsServices)
{
    fs::path log_path = fs::path(::testing::TempDir()) / "tq_services.log";
    // The log is reset before the variable is set, so that what follows goes to this test's own
    // file.
    log_reset();
    setenv("VEMB_LOGFILE", log_path.c_str(), 1);
    clear_message_log();
    install_program_services();
    EXPECT_EQ(get_core_hooks().show_message, &show_message);
    EXPECT_EQ(get_core_hooks().busy_indicator, &busy_indicator);
    core_show_message("from the core");
    EXPECT_STREQ(message_line(0), "from the core");
    terrain_message("from the terrain %d", 3);
    EXPECT_STREQ(message_line(0), "from the terrain 3");
    EXPECT_EQ(terrain_get_hooks()->loading_done, &loading_done);
    // No window: the status line draws nothing but still logs.
    show_status("Closing audio");
    // The hooks are global to the process; left in place, they would carry the program's services
    // into later tests.
    terrain_set_hooks(nullptr);
    core_reset_hooks();
    log_reset();
    unsetenv("VEMB_LOGFILE");
    std::string log = read_file(log_path);
    EXPECT_NE(log.find("from the core\n"), std::string::npos);
    EXPECT_NE(log.find("Closing audio\n"), std::string::npos);
    fs::remove(log_path);
}

// A box would wait for a click: a fixed-shader end must exit at once. The box
// recorder ends the child with another status, so a box shows as a failure.
int box_ends_with_7(const char*, const char*)
{
    // _exit runs no exit handlers or static destructors, so nothing on the way out can alter the
    // status.
    _exit(7);
}

TEST(ServicesDeathTest, AFixedShaderEndShowsNoBox)
{
    // The threadsafe style starts the test program afresh for the child instead of only forking
    // it, which matters if threads are already running. The hooks are installed in the child
    // alone, so the parent has nothing to undo.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            install_program_services();
            message_box_set_hook(box_ends_with_7);
            get_core_hooks().fatal_end("Error: Fixed shader used\n", 1);
        },
        ::testing::ExitedWithCode(1), "");
}

} // namespace
