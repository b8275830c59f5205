// Drives the built program as a player would, through the X server's XTest
// extension: keys and clicks go to the game's window, and the screen is read
// back from the X server. Xlib and XTest are looked up at run time, so the
// tests need no X development headers. game_under_x is the fixture of such
// tests: the program started in a home folder of its own, its log, its
// window and pictures of the screen kept in the build's artifacts folder.
// Needs the display the test command provides (xvfb-run); a test skips
// without it or without the X libraries.
#pragma once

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

// The few Xlib and XTest entry points used, looked up at run time so the
// test needs no X development headers.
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
    using error_handler = int (*)(void*, void*);
    error_handler (*set_error_handler)(error_handler);
    unsigned long game_window = 0;

    // A window listed by XQueryTree can be gone by the time it is asked for
    // its name (a game closing, SDL's short-lived windows): Xlib's default
    // handler would end the test program for that BadWindow, so errors are
    // ignored and the call simply reports nothing.
    static int ignore_x_error(void*, void*) { return 0; }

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
                  look_up(x11, "XSetErrorHandler", &set_error_handler) &&
                  look_up(xtst, "XTestFakeKeyEvent", &fake_key) && look_up(xtst, "XTestFakeMotionEvent", &fake_motion) &&
                  look_up(xtst, "XTestFakeButtonEvent", &fake_button);
        if (!ok)
            return false;
        set_error_handler(&ignore_x_error);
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
        return find_other_game_window(title, 0);
    }

    // A window of that title other than the one given (0: any), such as
    // the second game's.
    bool find_other_game_window(const char* title, unsigned long not_this)
    {
        unsigned long root_return = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!query_tree(display, root_window(display), &root_return, &parent, &children, &n))
            return false;
        game_window = 0;
        for (unsigned i = 0; i < n; ++i) {
            char* name = nullptr;
            if (fetch_name(display, children[i], &name) && name) {
                if (strcmp(name, title) == 0 && children[i] != not_this)
                    game_window = children[i];
                free_data(name);
            }
        }
        if (children)
            free_data(children);
        return game_window != 0;
    }

    // Holds a key down for a while, then lets it go.
    void hold_key(unsigned long keysym, int milliseconds)
    {
        focus_game();
        unsigned code = keysym_to_keycode(display, keysym);
        fake_key(display, code, 1, 0);
        sync(display, 0);
        sleep_time(milliseconds / 1000, (milliseconds % 1000) * 1000);
        fake_key(display, code, 0, 0);
        sync(display, 0);
        sleep_time(0, 200000);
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
    void keys(unsigned long keysym, int times)
    {
        for (int i = 0; i < times; ++i)
            key(keysym);
    }

    // Moves the pointer to (x, y) of the screen and clicks the left button,
    // with the same pauses as a key.
    void click(int x, int y)
    {
        focus_game();
        fake_motion(display, -1, x, y, 0);
        sync(display, 0);
        sleep_time(0, 300000);
        fake_button(display, 1, 1, 0);
        sync(display, 0);
        sleep_time(0, 100000);
        fake_button(display, 1, 0, 0);
        sync(display, 0);
        sleep_time(0, 400000);
    }

    // Moves the pointer to (x, y) of the screen.
    void move(int x, int y)
    {
        focus_game();
        fake_motion(display, -1, x, y, 0);
        sync(display, 0);
        sleep_time(0, 200000);
    }
    // Presses (down) or releases a mouse button: 1 left, 3 right.
    void button(unsigned which, bool down)
    {
        fake_button(display, which, down ? 1 : 0, 0);
        sync(display, 0);
        sleep_time(0, 100000);
    }
    // Moves to (x, y), holds the left button for the time and releases it.
    void hold(int x, int y, int milliseconds)
    {
        move(x, y);
        button(1, true);
        sleep_time(milliseconds / 1000, (milliseconds % 1000) * 1000);
        button(1, false);
        sleep_time(0, 300000);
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


// X keysyms the tests press.
namespace x_keys {
constexpr unsigned long kReturn = 0xff0d, kEscape = 0xff1b, kLeft = 0xff51, kUp = 0xff52, kRight = 0xff53,
                        kDown = 0xff54;
constexpr unsigned long kLetterA = 0x61, kLetterQ = 0x71, kDigit0 = 0x30, kDigit1 = 0x31, kDigit2 = 0x32,
                        kDigit4 = 0x34, kTab = 0xff09, kBackSpace = 0xff08, kBracketRight = 0x5d;
} // namespace x_keys

// Pixels that differ between two pictures of the same size within rows
// y0..y1 counted from the top.
inline int changed_pixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h, int y0,
                          int y1)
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

class game_under_x : public ::testing::Test {
protected:
    std::filesystem::path root, home;
    child_process child{};
    x_driver x;
    bool running = false;
    int64_t started_ms = 0;

    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display to open the game window on";
        if (!x.open())
            GTEST_SKIP() << "no X libraries with XTest to send keys with";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = std::filesystem::path(::testing::TempDir()) /
               (std::string("tq_x_") + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(root);
        home = root / "xdg" / "Tarnhill";
        std::filesystem::create_directories(home);
        set_child_program_environment((root / "xdg").string());
    }
    void TearDown() override
    {
        if (running)
            child_terminate(&child), child_wait(&child, 30000);
        x.close();
        if (!root.empty())
            std::filesystem::remove_all(root);
    }

    std::string log_text() const { return read_file(home / "lastlog.txt"); }
    std::string config_text() const { return read_file(home / "config"); }

    // Starts the built program with these arguments (a new log each run).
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
        std::filesystem::remove(home / "lastlog.txt");
        started_ms = clock_ms();
        running = child_start(&child, argv.data(), output) == 1;
        return running;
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

    // The screen now, kept as the artifact of that name.
    std::vector<uint8_t> keep(const char* leaf, int* w, int* h)
    {
        x.focus_game();
        sleep_time(0, 300000);
        std::vector<uint8_t> rgb = x.grab(w, h);
        EXPECT_FALSE(rgb.empty());
        std::filesystem::create_directories(TQ_ARTIFACT_DIR);
        std::string path = std::string(TQ_ARTIFACT_DIR) + "/" + leaf;
        EXPECT_EQ(write_png_file(path.c_str(), rgb.data(), *w, *h), 1) << path;
        return rgb;
    }
    void keep(const char* leaf)
    {
        int w = 0, h = 0;
        keep(leaf, &w, &h);
    }

    // From the main menu: Quit (its last row), then any key on the
    // confirmation; the exit status.
    int quit_from_main_menu()
    {
        x.keys(x_keys::kDown, 8);
        x.key(x_keys::kReturn);
        x.key(x_keys::kLetterQ);
        return wait_exit();
    }

    // The program's exit status once it ends by itself.
    int wait_exit()
    {
        int status = child_wait(&child, 30000);
        running = false;
        return status;
    }
    // Ends the run by signal, which shuts down in order and writes "@config".
    int stop()
    {
        child_terminate(&child);
        return wait_exit();
    }
};
