// The built program's bike set-up screens driven as a player would: key
// presses go to the real window through the X server's XTest extension and
// the screens are read back from the X server and kept in the build's
// artifacts folder. What is keyed on the three screens is in "@config" when
// the program ends, and a second run reads it and writes it back unchanged.
// Needs the display the test command provides (xvfb-run) and skips without
// it or without the X libraries.
#include "core/images.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The Xlib and XTest entry points used, looked up at run time so the test
// needs no X development headers.
struct x_image_head {
    int width, height, xoffset, format;
    char* data;
    int byte_order, bitmap_unit, bitmap_bit_order, bitmap_pad, depth, bytes_per_line, bits_per_pixel;
};

struct x_driver {
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    void* (*open_display)(const char*);
    int (*close_display)(void*);
    unsigned char (*keysym_to_keycode)(void*, unsigned long);
    int (*fake_key)(void*, unsigned, int, unsigned long);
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
                  look_up(x11, "XKeysymToKeycode", &keysym_to_keycode) && look_up(x11, "XSync", &sync) &&
                  look_up(x11, "XDefaultRootWindow", &root_window) && look_up(x11, "XGetImage", &get_image) &&
                  look_up(x11, "XDestroyImage", &destroy_image) && look_up(x11, "XDisplayWidth", &display_width) &&
                  look_up(x11, "XDisplayHeight", &display_height) && look_up(x11, "XQueryTree", &query_tree) &&
                  look_up(x11, "XFetchName", &fetch_name) && look_up(x11, "XFree", &free_data) &&
                  look_up(x11, "XRaiseWindow", &raise_window) && look_up(x11, "XSetInputFocus", &set_input_focus) &&
                  look_up(xtst, "XTestFakeKeyEvent", &fake_key);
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

    // The topmost top-level window of that title: other test programs may
    // have windows on the same display.
    bool find_window(const char* title)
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

    void focus()
    {
        if (!game_window)
            return;
        raise_window(display, game_window);
        set_input_focus(display, game_window, 2 /* RevertToParent */, 0 /* CurrentTime */);
        sync(display, 0);
    }

    // Press and release with pauses, so the game sees each key in a frame
    // of its own even on a busy machine.
    void key(unsigned long keysym)
    {
        focus();
        unsigned code = keysym_to_keycode(display, keysym);
        fake_key(display, code, 1, 0);
        sync(display, 0);
        sleep_time(0, 100000);
        fake_key(display, code, 0, 0);
        sync(display, 0);
        sleep_time(0, 400000);
    }
    void keys(unsigned long keysym, int times)
    {
        for (int i = 0; i < times; ++i)
            key(keysym);
    }

    // The whole screen as RGB rows from the bottom up.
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

constexpr unsigned long kReturn = 0xff0d, kEscape = 0xff1b, kLeft = 0xff51, kUp = 0xff52, kRight = 0xff53,
                        kDown = 0xff54, kDigit2 = 0x32, kDigit4 = 0x34;

class BikeSetupEndToEnd : public ::testing::Test {
protected:
    fs::path root, home;
    child_process child{};
    x_driver x;
    bool running = false;

    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display to open the game window on";
        if (!x.open())
            GTEST_SKIP() << "no X libraries with XTest to send keys with";
        root = fs::path(::testing::TempDir()) / (std::string("tq_bike_setup_") + std::to_string(getpid()));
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
        if (running)
            child_terminate(&child), child_wait(&child, 30000);
        x.close();
        if (!root.empty())
            fs::remove_all(root);
    }

    std::string log_text() const { return read_file((home / "lastlog.txt").string()); }
    std::string config_text() const { return read_file((home / "config").string()); }

    bool start()
    {
        // The window fills the 1280 x 720 display, so the pictures show the
        // screens at that size.
        std::vector<const char*> argv = {TQ_TARNHILL_PATH, "--nosound", "--width=1280", "--height=720", nullptr};
        child_output output;
        std::string out = (root / "stdout.bin").string(), err = (root / "stderr.txt").string();
        output.stdout_path = out.c_str();
        output.stderr_path = err.c_str();
        fs::remove(home / "lastlog.txt");
        running = child_start(&child, argv.data(), output) == 1;
        return running;
    }

    // Up and drawing the main menu: the frame loop runs once the file
    // index is complete.
    bool wait_for_menu()
    {
        int64_t deadline = clock_ms() + 30000;
        while (clock_ms() < deadline && log_text().find("File index complete") == std::string::npos)
            sleep_time(0, 50000);
        if (clock_ms() >= deadline)
            return false;
        sleep_time(1, 500000);
        deadline = clock_ms() + 10000;
        while (!x.find_window("Tarnhill") && clock_ms() < deadline)
            sleep_time(0, 100000);
        x.focus();
        sleep_time(0, 500000);
        return x.game_window != 0;
    }

    // Ends the run by signal, which shuts down in order and writes "@config".
    int stop()
    {
        child_terminate(&child);
        int status = child_wait(&child, 30000);
        running = false;
        return status;
    }

    void keep(const char* leaf)
    {
        x.focus();
        sleep_time(0, 300000);
        int w = 0, h = 0;
        std::vector<uint8_t> rgb = x.grab(&w, &h);
        ASSERT_FALSE(rgb.empty());
        fs::create_directories(TQ_ARTIFACT_DIR);
        std::string path = std::string(TQ_ARTIFACT_DIR) + "/" + leaf;
        EXPECT_EQ(write_png_file(path.c_str(), rgb.data(), w, h), 1) << path;
    }
};

const char* const kKeyed[] = {
    "number=429\n",
    "auto_clutch_rpms=4900.000000\n",
    "fork_compression_adjustment=51.000000\n",
    "roll_damping=79.000000\n",
    "front_brake=Normal\n",
};

TEST_F(BikeSetupEndToEnd, WhatTheScreensSetIsInConfigAcrossARestart)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(wait_for_menu()) << log_text();
    x.keys(kDown, 5);
    x.key(kReturn); // Bike Setup
    x.keys(kDown, 5);
    x.key(kDigit4); // Number: overwrites "999" from the left
    x.key(kDigit2);
    x.keys(kDown, 6);
    x.key(kLeft); // Auto Clutch RPMs 5000 -> 4900
    x.keys(kDown, 5);
    x.key(kRight); // Front Brake Antilock -> Normal
    keep("menu_bike_setup_e2e.png");
    x.keys(kUp, 15);
    x.key(kReturn); // Suspension and Gearing
    x.key(kDown);
    x.key(kRight); // Fork High Speed Compression Damping 50 -> 51
    keep("menu_suspension_e2e.png");
    x.key(kUp);
    x.key(kReturn); // back to Bike Setup, row 0
    x.keys(kDown, 2);
    x.key(kReturn); // Advanced Stability Setup
    x.keys(kDown, 2);
    x.key(kLeft); // Roll Damping 80 -> 79
    keep("menu_stability_e2e.png");
    x.key(kEscape);
    EXPECT_EQ(stop(), 0) << log_text();
    std::string first = config_text();
    for (const char* line : kKeyed)
        EXPECT_NE(first.find(line), std::string::npos) << line << " not in\n" << first;

    // A second run reads the set-up and writes it back as it found it.
    ASSERT_TRUE(start());
    ASSERT_TRUE(wait_for_menu()) << log_text();
    EXPECT_EQ(stop(), 0) << log_text();
    std::string second = config_text();
    for (const char* line : kKeyed)
        EXPECT_NE(second.find(line), std::string::npos) << line << " not in\n" << second;
}

} // namespace
