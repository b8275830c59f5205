// The built program driven through its menus as a player would: key presses
// go to the real window through the X server's XTest extension, and the
// screen is read back from the X server. Pictures are kept in the build's
// artifacts folder. Needs the display the test command provides (xvfb-run)
// and skips without it or without the X libraries.
#include "core/images.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The few Xlib and XTest entry points used, looked up at run time so the
// test needs no X development headers.
struct x_image_head {
    int width, height, xoffset, format;
    char* data;
    int byte_order, bitmap_unit, bitmap_bit_order, bitmap_pad, depth, bytes_per_line, bits_per_pixel;
};

struct xlib {
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    void* (*open_display)(const char*);
    int (*close_display)(void*);
    unsigned char (*keysym_to_keycode)(void*, unsigned long);
    int (*fake_key)(void*, unsigned, int, unsigned long);
    int (*fake_motion)(void*, int, int, int, unsigned long);
    int (*fake_button)(void*, unsigned, int, unsigned long);
    int (*flush)(void*);
    int (*sync)(void*, int);
    unsigned long (*root_window)(void*);
    x_image_head* (*get_image)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int);
    int (*destroy_image)(x_image_head*);
    int (*display_width)(void*, int);
    int (*display_height)(void*, int);
    int (*query_tree)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*);
    int (*fetch_name)(void*, unsigned long, char**);
    int (*free_data)(void*);
    int (*raise_window)(void*, unsigned long);
    int (*set_input_focus)(void*, unsigned long, int, unsigned long);
    unsigned long game_window = 0;

    template <typename F> bool look_up(void* lib, const char* name, F* out)
    {
        *out = reinterpret_cast<F>(dlsym(lib, name));
        return *out != nullptr;
    }

    bool open()
    {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst)
            return false;
        bool ok = look_up(x11, "XOpenDisplay", &open_display) && look_up(x11, "XCloseDisplay", &close_display) &&
                  look_up(x11, "XKeysymToKeycode", &keysym_to_keycode) && look_up(x11, "XFlush", &flush) &&
                  look_up(x11, "XSync", &sync) && look_up(x11, "XDefaultRootWindow", &root_window) &&
                  look_up(x11, "XGetImage", &get_image) && look_up(x11, "XDestroyImage", &destroy_image) &&
                  look_up(x11, "XDisplayWidth", &display_width) && look_up(x11, "XDisplayHeight", &display_height) &&
                  look_up(x11, "XQueryTree", &query_tree) && look_up(x11, "XFetchName", &fetch_name) &&
                  look_up(x11, "XFree", &free_data) && look_up(x11, "XRaiseWindow", &raise_window) &&
                  look_up(x11, "XSetInputFocus", &set_input_focus) &&
                  look_up(xtst, "XTestFakeKeyEvent", &fake_key) && look_up(xtst, "XTestFakeMotionEvent", &fake_motion) &&
                  look_up(xtst, "XTestFakeButtonEvent", &fake_button);
        if (!ok)
            return false;
        display = open_display(nullptr);
        return display != nullptr;
    }

    void close()
    {
        if (display)
            close_display(display);
        display = nullptr;
    }

    // The game's top-level window (the topmost one of its title): other
    // test programs may have windows on the same display, so keys go to it
    // by focus and it is raised above them.
    bool find_game_window(const char* title)
    {
        unsigned long root_return = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!query_tree(display, root_window(display), &root_return, &parent, &children, &n))
            return false;
        game_window = 0;
        for (unsigned i = 0; i < n; ++i) {
            char* name = nullptr;
            if (fetch_name(display, children[i], &name) && name) {
                if (strcmp(name, title) == 0)
                    game_window = children[i];
                free_data(name);
            }
        }
        if (children)
            free_data(children);
        return game_window != 0;
    }

    void focus_game()
    {
        if (!game_window)
            return;
        raise_window(display, game_window);
        set_input_focus(display, game_window, 2 /* RevertToParent */, 0 /* CurrentTime */);
        sync(display, 0);
    }

    // Press and release, with pauses so the game sees them in separate
    // frames even when the machine is busy.
    void key(unsigned long keysym)
    {
        focus_game();
        unsigned code = keysym_to_keycode(display, keysym);
        fake_key(display, code, 1, 0);
        sync(display, 0);
        sleep_time(0, 100000);
        fake_key(display, code, 0, 0);
        sync(display, 0);
        sleep_time(0, 400000);
    }

    // The whole screen as RGB rows from the bottom up (as write_png_file
    // takes them).
    std::vector<uint8_t> grab(int* width, int* height)
    {
        *width = display_width(display, 0);
        *height = display_height(display, 0);
        std::vector<uint8_t> rgb;
        x_image_head* image = get_image(display, root_window(display), 0, 0, unsigned(*width), unsigned(*height),
                                        ~0UL, 2 /* ZPixmap */);
        if (!image)
            return rgb;
        rgb.resize(size_t(*width) * size_t(*height) * 3);
        for (int y = 0; y < *height; ++y)
            for (int x = 0; x < *width; ++x) {
                const uint8_t* p = reinterpret_cast<const uint8_t*>(image->data) + y * image->bytes_per_line + x * 4;
                uint8_t* q = &rgb[(size_t(*height - 1 - y) * size_t(*width) + size_t(x)) * 3];
                q[0] = p[2], q[1] = p[1], q[2] = p[0];
            }
        destroy_image(image);
        return rgb;
    }
};

constexpr unsigned long kReturn = 0xff0d, kEscape = 0xff1b, kDown = 0xff54, kLetterQ = 0x71;

class MenusEndToEnd : public ::testing::Test {
protected:
    fs::path root, home;
    child_process child{};
    xlib x;
    int64_t started_ms = 0;

    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display to open the game window on";
        if (!x.open())
            GTEST_SKIP() << "no X libraries with XTest to send keys with";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(::testing::TempDir()) / (std::string("tq_menus_") + std::to_string(getpid()) + "_" + info->name());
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

    bool exited = false;

    std::string log_text() const { return read_file(home / "lastlog.txt"); }

    bool start(std::vector<std::string> args)
    {
        args.insert(args.begin(), TQ_TARNHILL_PATH);
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        child_output output;
        std::string out = (root / "stdout.bin").string(), err = (root / "stderr.txt").string();
        output.stdout_path = out.c_str();
        output.stderr_path = err.c_str();
        started_ms = clock_ms();
        return child_start(&child, argv.data(), output) == 1;
    }

    bool wait_for_log(const std::string& text, int timeout_ms)
    {
        int64_t deadline = clock_ms() + timeout_ms;
        while (clock_ms() < deadline) {
            if (log_text().find(text) != std::string::npos)
                return true;
            sleep_time(0, 50000);
        }
        return false;
    }

    // Up and drawing: the frame loop runs once the file index is complete.
    bool wait_for_menu()
    {
        if (!wait_for_log("File index complete", 30000))
            return false;
        sleep_time(1, 500000);
        int64_t deadline = clock_ms() + 10000;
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

    int wait_exit()
    {
        int status = child_wait(&child, 30000);
        exited = true;
        return status;
    }
};

// Pixels that differ between two pictures of the same size within rows
// y0..y1 counted from the top.
int changed_pixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h, int y0, int y1)
{
    int changed = 0;
    for (int y = y0; y < y1 && y < h; ++y)
        for (int xx = 0; xx < w; ++xx) {
            size_t i = (size_t(h - 1 - y) * size_t(w) + size_t(xx)) * 3;
            if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24)
                ++changed;
        }
    return changed;
}

// The main menu with its notice, the notice gone after 10 s, New Race, Start
// on the default track with the player at the gate, then Esc, Quit and any
// key: the program ends in order with status 0.
TEST_F(MenusEndToEnd, NewRaceStartsTheDefaultTrackAndQuitEndsAfterTheQuitScreen)
{
    ASSERT_TRUE(start({"--nosound"}));
    ASSERT_TRUE(wait_for_menu()) << log_text();
    int w, h;
    std::vector<uint8_t> with_notice = keep("menu_main_notice.png", &w, &h);
    // The notice stands for 9 s of the game clock and fades in the tenth.
    int64_t after_notice = started_ms + 14000;
    while (clock_ms() < after_notice)
        sleep_time(0, 100000);
    std::vector<uint8_t> plain = keep("menu_main.png", &w, &h);
    ASSERT_EQ(with_notice.size(), plain.size());
    // The notice's two lines sit at the bottom fifth; the buttons above
    // stay as they were.
    EXPECT_GT(changed_pixels(with_notice, plain, w, h, h * 9 / 10, h), 100);
    EXPECT_LT(changed_pixels(with_notice, plain, w, h, h / 8, h * 2 / 3), 50);

    x.key(kReturn); // New Race
    std::vector<uint8_t> new_race = keep("menu_new_race.png", &w, &h);
    EXPECT_GT(changed_pixels(plain, new_race, w, h, 0, h), 1000);
    x.key(kDown);   // Start
    x.key(kReturn);
    ASSERT_TRUE(wait_for_log("Gate drop at tic ", 60000)) << log_text();
    std::string text = log_text();
    EXPECT_NE(text.find("computer riders, 1 human"), std::string::npos) << text;
    sleep_time(1, 0);
    int rw, rh;
    keep("menu_race_started.png", &rw, &rh);

    x.key(kEscape); // the main menu over the race
    for (int i = 0; i < 8; ++i)
        x.key(kDown);
    x.key(kReturn); // Quit: the confirmation
    keep("menu_quit.png", &w, &h);
    // Esc keeps playing; Quit again, then any key ends the program.
    x.key(kEscape);
    EXPECT_EQ(kill(child.pid, 0), 0) << "the program ended on Esc";
    x.key(kEscape);
    for (int i = 0; i < 8; ++i)
        x.key(kDown);
    x.key(kReturn);
    x.key(kLetterQ);
    EXPECT_EQ(wait_exit(), 0);
    EXPECT_NE(log_text().find("Finished deallocating track"), std::string::npos);
}

// The default series from its screen: its first event races (under --warp
// the computer riders lap quickly), the standings file records it when the
// next race starts, and the event page then shows the standings.
TEST_F(MenusEndToEnd, APointsSeriesRunsItsFirstEventAndShowsTheStandings)
{
    ASSERT_TRUE(start({"--nosound", "--warp"}));
    ASSERT_TRUE(wait_for_menu()) << log_text();
    x.key(kDown);
    x.key(kDown);
    x.key(kReturn); // Points Series
    x.key(kDown);   // past the hidden Prev Page to the first series
    x.key(kReturn);
    int w, h;
    keep("menu_series_before.png", &w, &h);
    x.key(kDown); // Enter Next Event
    x.key(kReturn);
    ASSERT_TRUE(wait_for_log("Race on 'Ridgeback Motocross Park': 10 computer riders, 1 human", 60000)) << log_text();
    // The leader's last lap restarts the race (--warp), which records the
    // event first.
    fs::path standings = home / "tarnhill_cup.series_standings";
    int64_t deadline = clock_ms() + 240000;
    while (clock_ms() < deadline && !fs::exists(standings))
        sleep_time(0, 200000);
    ASSERT_TRUE(fs::exists(standings)) << log_text();
    std::string lines = read_file(standings);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    x.key(kEscape);
    x.key(kDown);
    x.key(kDown);
    x.key(kReturn);
    x.key(kDown);
    x.key(kReturn);
    sleep_time(0, 500000);
    keep("menu_series_standings.png", &w, &h);
    // Under --warp a frame runs 100 tics and key presses bunch up in one
    // frame, where a screen change holds back the rest: end it by signal.
    child_terminate(&child);
    EXPECT_EQ(wait_exit(), 0);
}

} // namespace
