// The built program's Customize Controls screen driven through XTest: a row
// activated by Return shows "<<PRESS A KEY>>" until a key is pressed, Esc
// cancels a capture without closing the screen, a click on a row starts its
// capture, and the keys learned are in "config" when the program ends. The
// screen is kept as "menu_controls.png" and "menu_controls_capture.png" in
// the build's artifacts folder. Needs the display the test command provides
// (xvfb-run) and skips without it or without the X libraries.
#include "core/images.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "tests/game/x_driver.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr unsigned long kReturn = 0xff0d, kEscape = 0xff1b, kDown = 0xff54, kLetterQ = 0x71, kLetterA = 0x61;

class ControlsEndToEnd : public ::testing::Test {
protected:
    fs::path root, home;
    child_process child{};
    x_driver x;
    bool exited = false;

    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display to open the game window on";
        if (!x.open())
            GTEST_SKIP() << "no X libraries with XTest to send keys with";
        root = fs::path(::testing::TempDir()) / (std::string("tq_controls_") + std::to_string(getpid()));
        fs::remove_all(root);
        home = root / "xdg" / "Tarnhill";
        fs::create_directories(home);
        setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
        unsetenv("TQ_HOME");
        unsetenv("VEMB_LOGFILE");
        unsetenv("VEMB_LOGFILE_FLAGS");
        unsetenv("VEMB_OPTIONS");
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    }
    void TearDown() override
    {
        if (child.pid > 0 && !exited)
            child_terminate(&child), child_wait(&child, 30000);
        x.close();
        if (!root.empty())
            fs::remove_all(root);
    }

    std::string log_text() const { return read_file(home / "lastlog.txt"); }

    bool start()
    {
        const char* argv[] = {TQ_TARNHILL_PATH, "--nosound", nullptr};
        child_output output;
        std::string out = (root / "stdout.bin").string(), err = (root / "stderr.txt").string();
        output.stdout_path = out.c_str();
        output.stderr_path = err.c_str();
        return child_start(&child, argv, output) == 1;
    }

    // Up and drawing: the frame loop runs once the file index is complete.
    bool wait_for_menu()
    {
        int64_t deadline = clock_ms() + 30000;
        while (log_text().find("File index complete") == std::string::npos)
            if (clock_ms() > deadline)
                return false;
            else
                sleep_time(0, 50000);
        sleep_time(1, 500000);
        deadline = clock_ms() + 10000;
        while (!x.find_game_window("Tarnhill") && clock_ms() < deadline)
            sleep_time(0, 100000);
        x.focus_game();
        sleep_time(0, 500000);
        return x.game_window != 0;
    }

    std::vector<uint8_t> keep(const char* leaf, int* w, int* h)
    {
        x.focus_game();
        sleep_time(0, 300000);
        std::vector<uint8_t> rgb = x.grab(w, h);
        fs::create_directories(TQ_ARTIFACT_DIR);
        std::string path = std::string(TQ_ARTIFACT_DIR) + "/" + leaf;
        EXPECT_EQ(write_png_file(path.c_str(), rgb.data(), *w, *h), 1) << path;
        return rgb;
    }
};

// Pixels that differ between two pictures of the same size within rows
// y0..y1 counted from the top.
int changed_pixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h, int y0, int y1)
{
    int changed = 0;
    for (int y = y0 < 0 ? 0 : y0; y < y1 && y < h; ++y)
        for (int xx = 0; xx < w; ++xx) {
            size_t i = (size_t(h - 1 - y) * size_t(w) + size_t(xx)) * 3;
            if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24)
                ++changed;
        }
    return changed;
}

TEST_F(ControlsEndToEnd, KeysLearnedOnTheScreenAreKeptAndEscCancels)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(wait_for_menu()) << log_text();
    for (int i = 0; i < 7; ++i)
        x.key(kDown);
    x.key(kReturn); // Customize Controls
    int w, h;
    std::vector<uint8_t> plain = keep("menu_controls.png", &w, &h);
    ASSERT_EQ(w * 9, h * 16) << "the screen is not 16:9";
    // The window fills the screen: one menu line is 1/32 of its height, the
    // 4:3 menu space is centred, and row i (1-20) spans the lines
    // 4 + 1.375 (i - 1) to one line below that from the menu's top.
    const float line = float(h) / 32.0f;
    const int menu_x = int((float(w) - 32.0f * line * 4.0f / 3.0f) / 2.0f);
    auto row_top = [&](int i) { return int(line * (4.0f + 1.375f * float(i - 1))); };

    x.key(kDown);   // Throttle
    x.key(kReturn); // waits for a key
    std::vector<uint8_t> capturing = keep("menu_controls_capture.png", &w, &h);
    // Only the Throttle row changed (its text), not the rows below it.
    EXPECT_GT(changed_pixels(plain, capturing, w, h, row_top(1), row_top(1) + int(line)), 50);
    EXPECT_LT(changed_pixels(plain, capturing, w, h, row_top(2), h - int(line)), 50);
    x.key(kLetterQ);
    sleep_time(0, 500000);
    std::vector<uint8_t> bound = keep("menu_controls_bound.png", &w, &h);
    EXPECT_GT(changed_pixels(capturing, bound, w, h, row_top(1), row_top(1) + int(line)), 50);

    // Front Brake: the capture cancelled by Esc, the screen stays open.
    x.key(kDown);
    x.key(kReturn);
    x.key(kEscape);
    std::vector<uint8_t> cancelled = keep("menu_controls_cancelled.png", &w, &h);
    // The selection moved to row 2; the rows below it stand as they were.
    EXPECT_LT(changed_pixels(bound, cancelled, w, h, row_top(3), h - int(line)), 50) << "Esc closed the screen";

    // A click on Left's row selects it and starts its capture.
    x.click(menu_x + int(20.0f * line), row_top(4) + int(line / 2.0f));
    x.key(kLetterA);
    sleep_time(0, 500000);

    // Esc closes the screen; the main menu's Quit, then any key, ends the run.
    x.key(kEscape);
    x.key(kEscape);
    for (int i = 0; i < 8; ++i)
        x.key(kDown);
    x.key(kReturn);
    x.key(kLetterQ);
    EXPECT_EQ(child_wait(&child, 30000), 0);
    exited = true;
    std::string config = read_file(home / "config");
    EXPECT_NE(config.find("throttle_key=(k)Q\n"), std::string::npos) << config;
    EXPECT_NE(config.find("front_brake_key=(k)c\n"), std::string::npos) << config;
    EXPECT_NE(config.find("left_key=(k)A\n"), std::string::npos) << config;
}

} // namespace
