// Drives the built program as a player would, through the X server's XTest
// extension: keys and clicks go to the game's window, and the screen is read
// back from the X server. Xlib and XTest are looked up at run time, so the
// tests need no X development headers.
#pragma once

#include "platform/clock.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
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

