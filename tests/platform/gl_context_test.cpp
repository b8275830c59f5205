// The GL context: the pixel format and context request worked out from
// set_gl_version and the options, real 3.2 core and ES 3.0 contexts on the
// virtual display cleared, read back and swapped, and the frame protocol.
#include "platform/gl_request.h"
#include "window_fixture.h"
#include "tests/test_support.h"

#include <SDL.h>

#include <cstring>
#include <ostream>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using window_test::WindowTest;

// GL constants the tests use; the GL layer has its own table.
constexpr unsigned gl_color_buffer_bit = 0x4000;
constexpr unsigned gl_rgba = 0x1908;
constexpr unsigned gl_unsigned_byte = 0x1401;
constexpr unsigned gl_version = 0x1F02;
constexpr unsigned gl_major_version = 0x821B;
constexpr unsigned gl_minor_version = 0x821C;
constexpr unsigned gl_context_profile_mask = 0x9126;

using clear_color_fn = void (*)(float, float, float, float);
using clear_fn = void (*)(unsigned);
using read_pixels_fn = void (*)(int, int, int, int, unsigned, unsigned, void*);
using get_string_fn = const unsigned char* (*)(unsigned);
using get_integer_fn = void (*)(unsigned, int*);
using viewport_fn = void (*)(int, int, int, int);

// One row of the table: the colour depth asked for and the channel sizes it must turn into. The
// row 16 gives 5, 6 and 5, which add up to 16, while 32 gives only 8, 8 and 8.
struct pixel_case {
    int colour_bits;
    int red, green, blue;
};

TEST(GlPixelFormat, ColourBitsBecomeChannelSizesWith32AskedAs24)
{
    const pixel_case cases[] = {
        {32, 8, 8, 8}, {24, 8, 8, 8}, {16, 5, 6, 5}, {15, 5, 5, 5}, {0, 0, 0, 0},
    };
    // Alpha is passed as 0 in each row, so the row for 32 also proves that the 8 bits beyond 24
    // are not handed to alpha. Depth 24 and stencil 8 must come through unchanged.
    for (const pixel_case& c : cases) {
        gl_pixel_request p = gl_pixel_format(c.colour_bits, 0, 24, 8, 0);
        EXPECT_EQ(p.red, c.red) << c.colour_bits;
        EXPECT_EQ(p.green, c.green) << c.colour_bits;
        EXPECT_EQ(p.blue, c.blue) << c.colour_bits;
        EXPECT_EQ(p.alpha, 0);
        EXPECT_EQ(p.depth, 24);
        EXPECT_EQ(p.stencil, 8);
    }
    // With alpha given as its own argument the same 32 bits do carry 8 alpha bits. For the
    // accumulation buffer only the sum of the four channels is checked, so the way 64 is split
    // between them is left open.
    gl_pixel_request p = gl_pixel_format(32, 8, 16, 0, 64);
    EXPECT_EQ(p.alpha, 8);
    EXPECT_EQ(p.accum_red + p.accum_green + p.accum_blue + p.accum_alpha, 64);
}

// A row holds what the program asks for, what the options say, and the request that must come out
// of the two together.
struct request_case {
    const char* options;
    int major, minor, profile; // given to set_gl_version
    // Also picks the function under test: 1 compares the result of gl_es_request, 0 that of
    // gl_desktop_request.
    int es;                    // what "gles" decides
    gl_context_request want;
};

// Names the case by its options and request in test listings.
void PrintTo(const request_case& c, std::ostream* os)
{
    *os << "\"" << c.options << "\" " << c.major << "." << c.minor << " profile " << c.profile;
}

// Takes set_options from the window fixture but opens no window, so these cases need no display.
class GlRequest : public WindowTest, public ::testing::WithParamInterface<request_case> {};

TEST_P(GlRequest, VersionAndProfileFollowTheRequestAndTheOptions)
{
    const request_case& c = GetParam();
    set_options(c.options);
    set_gl_version(c.major, c.minor, c.profile);
    EXPECT_EQ(gl_es_wanted(), c.es);
    // The branch follows the table and not the answer of gl_es_wanted, so a wrong ES decision is
    // reported by itself and the request is still checked against the right function.
    gl_context_request r = c.es ? gl_es_request() : gl_desktop_request();
    EXPECT_EQ(r.major, c.want.major);
    EXPECT_EQ(r.minor, c.want.minor);
    EXPECT_EQ(r.profile_mask, c.want.profile_mask);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlRequest,
    ::testing::Values(request_case{"", 3, 1, gl_profile_core, 0, {3, 1, gl_mask_core}},
                      request_case{"", 3, 2, gl_profile_core, 0, {3, 2, gl_mask_core}},
                      request_case{"[glcore:no]", 3, 1, gl_profile_core, 0, {3, 1, gl_mask_compatibility}},
                      request_case{"[glmajor:4][glminor:5]", 3, 2, gl_profile_core, 0, {4, 5, gl_mask_core}},
                      request_case{"", 2, 1, gl_profile_compatibility, 0, {2, 1, gl_mask_compatibility}},
                      request_case{"[glcore:yes]", 3, 3, gl_profile_compatibility, 0, {3, 3, gl_mask_core}},
                      request_case{"", 3, 0, gl_profile_es, 1, {3, 0, gl_mask_es}},
                      request_case{"[gles:on]", 3, 2, gl_profile_core, 1, {3, 2, gl_mask_es}},
                      request_case{"[gles:off]", 3, 0, gl_profile_es, 0, {3, 0, gl_mask_compatibility}},
                      request_case{"[gles:on][glmajor:3][glminor:1][glcore:no]", 2, 0, gl_profile_core, 1,
                                   {3, 1, gl_mask_es}}),
    [](const auto& info) {
        // GoogleTest refuses two cases with the same name, so the options are part of it: the 3.2
        // core request occurs both with empty options and with gles on.
        const request_case& c = info.param;
        const char* profile = c.profile == gl_profile_core ? "core"
                            : c.profile == gl_profile_es   ? "es"
                                                           : "compatibility";
        return case_name("%s_%d_%d_%s", c.options, c.major, c.minor, profile);
    });

TEST_F(WindowTest, DefaultRequestIs32Core)
{
    set_options("");
    // The fixture restores the default; a fresh process starts with it too.
    gl_context_request r = gl_desktop_request();
    EXPECT_EQ(r.major, 3);
    EXPECT_EQ(r.minor, 2);
    EXPECT_EQ(r.profile_mask, gl_mask_core);
    EXPECT_EQ(gl_es_wanted(), 0);
}

// Clears to a colour, reads the middle pixel back and swaps.
void clear_read_swap(WindowTest* t, window* w, const unsigned char want[4])
{
    // The entry points are looked up through the window, so the caller must have opened it with
    // its context first.
    auto clear_color = reinterpret_cast<clear_color_fn>(gl_get_proc_address(w, "glClearColor"));
    auto clear = reinterpret_cast<clear_fn>(gl_get_proc_address(w, "glClear"));
    auto read_pixels = reinterpret_cast<read_pixels_fn>(gl_get_proc_address(w, "glReadPixels"));
    auto viewport = reinterpret_cast<viewport_fn>(gl_get_proc_address(w, "glViewport"));
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // line.
    ASSERT_TRUE(clear_color && clear && read_pixels && viewport);
    (void)t;
    frame_info* frame = window_begin_frame(w);
    ASSERT_NE(frame, nullptr);
    // A GL window hands out no pixel memory: the frame carries just the size, and drawing goes
    // through the context.
    EXPECT_EQ(frame->pixels, nullptr);
    EXPECT_EQ(frame->pitch, 0);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    viewport(0, 0, frame->width, frame->height);
    // Bytes are scaled to the 0 to 1 range GL expects: 51 becomes 0.2, 153 becomes 0.6 and 204
    // becomes 0.8. Alpha is fixed at 1, so the fourth byte of want is not used.
    clear_color(want[0] / 255.0f, want[1] / 255.0f, want[2] / 255.0f, 1.0f);
    clear(gl_color_buffer_bit);
    unsigned char got[4] = {};
    // Has to come before window_end_frame, because the content of the back buffer is undefined
    // after a swap. One RGBA pixel of unsigned bytes fills the four bytes of got exactly; for
    // 320x240 it is the pixel at 160, 120.
    read_pixels(frame->width / 2, frame->height / 2, 1, 1, gl_rgba, gl_unsigned_byte, got);
    // Allows a difference of 1 for rounding from float back to byte, and leaves alpha out of the
    // comparison.
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(got[i], want[i], 1) << "channel " << i;
    EXPECT_NE(window_end_frame(w), 0);
}

TEST_F(WindowTest, CoreContext32ClearsReadsBackAndSwaps)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open(), nullptr);
    auto get_string = gl<get_string_fn>("glGetString");
    auto get_integer = gl<get_integer_fn>("glGetIntegerv");
    ASSERT_TRUE(get_string && get_integer);
    // Zero is a failing value for the version and the mask alike, so a query that writes nothing
    // cannot pass.
    int major = 0, minor = 0, mask = 0;
    get_integer(gl_major_version, &major);
    get_integer(gl_minor_version, &minor);
    get_integer(gl_context_profile_mask, &mask);
    // A driver may answer with a later version than the one asked for, so 3.2, 3.3 and 4.6 all
    // pass, while 3.1 and 2.1 fail.
    EXPECT_TRUE(major > 3 || (major == 3 && minor >= 2)) << major << "." << minor;
    // Bit 0 of the profile mask is the core bit.
    EXPECT_TRUE(mask & 1) << "not a core profile: " << mask;
    const unsigned char colour[4] = {51, 153, 204, 255};
    clear_read_swap(this, w, colour);
    EXPECT_TRUE(window_test::log_has_in_order({"Creating window\n", "Choosing pixel format\n", "Setting pixel format ",
                                               "Creating OpenGL context\n",
                                               "Asking SDL_GL_CreateContext for a 3.2 core context\n"}))
        << window_test::read_log();
    window_close_gl(w);
    // The window is gone after window_close_gl, so the fixture's pointer is cleared to keep it
    // from being used again.
    w = nullptr;
    EXPECT_TRUE(window_test::log_has_in_order({"Deleting OpenGL context\n", "Destroying window\n",
                                               "Window shutdown complete\n"}));
}

TEST_F(WindowTest, Es30ContextClearsReadsBackAndSwaps)
{
    SKIP_WITHOUT_DISPLAY();
    // Must come before open(), which creates the context from the version set at that time.
    set_gl_version(3, 0, gl_profile_es);
    ASSERT_NE(open(), nullptr);
    auto get_string = gl<get_string_fn>("glGetString");
    ASSERT_NE(get_string, nullptr);
    const char* version = reinterpret_cast<const char*>(get_string(gl_version));
    ASSERT_NE(version, nullptr);
    // Compares the first 12 characters, up to and including the dot, so a later ES 3 minor version
    // passes and a desktop version string, which starts with its number, does not.
    EXPECT_EQ(strncmp(version, "OpenGL ES 3.", 12), 0) << version;
    const unsigned char colour[4] = {200, 40, 10, 255};
    clear_read_swap(this, w, colour);
    EXPECT_TRUE(window_test::log_has_in_order({"Asking SDL_GL_CreateContext for a 3.0 ES context\n"}));
}

TEST_F(WindowTest, GlesOptionTurnsADesktopRequestIntoES)
{
    SKIP_WITHOUT_DISPLAY();
    // The program's own request is left at 3.2 core. The minor version is set to 0 because
    // otherwise the 2 of that request would be kept and ES 3.2 asked for.
    set_options("[gles:on][glmajor:3][glminor:0]");
    ASSERT_NE(open(), nullptr);
    auto get_string = gl<get_string_fn>("glGetString");
    const char* version = reinterpret_cast<const char*>(get_string(gl_version));
    EXPECT_EQ(strncmp(version, "OpenGL ES 3.", 12), 0) << version;
}

TEST_F(WindowTest, CompatibilityContextWhenGlcoreIsOff)
{
    SKIP_WITHOUT_DISPLAY();
    set_options("[glcore:no][glmajor:3][glminor:0]");
    ASSERT_NE(open(), nullptr);
    auto get_integer = gl<get_integer_fn>("glGetIntegerv");
    // Starts with all bits set, so a query that leaves the value alone fails the check below
    // instead of passing as a context without the core bit.
    int mask = -1;
    get_integer(gl_context_profile_mask, &mask);
    EXPECT_FALSE(mask & 1) << mask;
}

TEST_F(WindowTest, AnImpossibleVersionFailsTheOpenAndClosesTheWindow)
{
    SKIP_WITHOUT_DISPLAY();
    // No OpenGL 9.9 exists, so creation fails after the window has been made. The log must then
    // show the window destroyed, not left open behind the null result.
    set_gl_version(9, 9, gl_profile_core);
    EXPECT_EQ(open(), nullptr);
    EXPECT_TRUE(window_test::log_has_in_order({"Creating OpenGL context\n",
                                               "Couldn't create OpenGL context with attributes\n",
                                               "Destroying window\n", "Window shutdown complete\n"}))
        << window_test::read_log();
}

TEST_F(WindowTest, AnUnmetEsRequestFallsBackToADesktopContext)
{
    SKIP_WITHOUT_DISPLAY();
    // There is no OpenGL ES 3.3, but there is a desktop OpenGL 3.3.
    set_options("[gles:on][glmajor:3][glminor:3]");
    {
#if defined(__SANITIZE_ADDRESS__)
        // SDL takes Mesa's EGL for an ES version beyond GLX's, and Mesa's EGL
        // leaks a block when the ES context is refused.
        __lsan::ScopedDisabler mesa_leaks;
#endif
        ASSERT_NE(open(), nullptr);
    }
    // The retry keeps the version 3.3 and changes only the profile. The middle entry has no line
    // end, so whatever follows it on that line is not checked.
    EXPECT_TRUE(window_test::log_has_in_order({"Asking SDL_GL_CreateContext for a 3.3 ES context\n",
                                               "Can't create OpenGL ES context with SDL_GL_CreateContext",
                                               "Asking SDL_GL_CreateContext for a 3.3 core context\n"}))
        << window_test::read_log();
    auto get_string = gl<get_string_fn>("glGetString");
    const char* version = reinterpret_cast<const char*>(get_string(gl_version));
    EXPECT_NE(strncmp(version, "OpenGL ES", 9), 0) << version;
}

TEST_F(WindowTest, FramesAreRefusedWhileBusyAndResumeAfter)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(post_window_message(w, window_msg_size_move_begin, 0));
    // A posted message takes effect only when it is handled, so each post is followed by this call
    // before a frame is asked for.
    window_handle_messages(w);
    // A refused frame is not ended: window_end_frame is called only after one has been granted.
    EXPECT_EQ(window_begin_frame(w), nullptr);
    ASSERT_TRUE(post_window_message(w, window_msg_size_move_end, 0));
    window_handle_messages(w);
    ASSERT_NE(window_begin_frame(w), nullptr);
    EXPECT_NE(window_end_frame(w), 0);
}

TEST_F(WindowTest, FramesAreRefusedWhileHiddenOrMinimised)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open(), nullptr);
    // Works off the events queued by opening the window, so the calls below deal with the hiding
    // and showing.
    window_handle_messages(w);
    SDL_HideWindow(w->handle);
    window_handle_messages(w);
    EXPECT_EQ(window_begin_frame(w), nullptr);
    SDL_ShowWindow(w->handle);
    window_handle_messages(w);
    ASSERT_NE(window_begin_frame(w), nullptr);
    // The granted frame holds the surface mutex until it is ended, so it is closed before the next
    // step.
    window_end_frame(w);

    // A minimise reported by the window manager (X11 without one never does).
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    // The event names this window's SDL ID, as a real one from the window manager would.
    e.window.windowID = w->sdl_id;
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    SDL_PushEvent(&e);
    window_handle_messages(w);
    // Refused at once, without the surface mutex: another thread holds it.
    std::thread holder([this] {
        // The lock ends with the lambda and the thread is joined, so the mutex is free again when
        // the restored window is asked for a frame.
        std::lock_guard lock(w->surface_mutex);
        EXPECT_EQ(window_begin_frame(w), nullptr);
    });
    holder.join();
    // SDL_PushEvent copies the event, so the same variable can be changed and pushed again; type
    // and window ID stay as they were.
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    SDL_PushEvent(&e);
    window_handle_messages(w);
    ASSERT_NE(window_begin_frame(w), nullptr);
    window_end_frame(w);
}

TEST_F(WindowTest, AFrameWaitsForNothingButTheMutexAndEndsWithOneSwap)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open(), nullptr);
    // A stray end (no frame granted) swaps but leaves the mutex alone.
    EXPECT_NE(window_end_frame(w), 0);
    frame_info* frame = window_begin_frame(w);
    ASSERT_NE(frame, nullptr);
    // While the frame is held another thread cannot take the surface.
    std::thread other([this] { EXPECT_FALSE(w->surface_mutex.try_lock()); });
    other.join();
    EXPECT_NE(window_end_frame(w), 0);
    // The attempt again runs on a thread of its own, since trying a mutex from the thread that may
    // own it proves nothing. It succeeds now, and the lock is given back at once so that the
    // surface is not left taken.
    std::thread after([this] {
        EXPECT_TRUE(w->surface_mutex.try_lock());
        w->surface_mutex.unlock();
    });
    after.join();
}

// A plain test without the fixture: the null check needs neither a window nor a display.
TEST(GlContext, FramesOfNoWindowAreRefused)
{
    EXPECT_EQ(window_begin_frame(nullptr), nullptr);
    EXPECT_EQ(window_end_frame(nullptr), 0);
}

TEST_F(WindowTest, ASizeChangeReachesTheNextFrame)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open(), nullptr);
    SDL_SetWindowSize(w->handle, 400, 300);
    // The new size reaches client_width and client_height while messages are handled, and the next
    // frame takes it from there, so this call must stand between the resize and the checks.
    window_handle_messages(w);
    EXPECT_EQ(w->client_width, 400);
    EXPECT_EQ(w->client_height, 300);
    frame_info* frame = window_begin_frame(w);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 400);
    EXPECT_EQ(frame->height, 300);
    window_end_frame(w);
    EXPECT_TRUE(window_test::log_has_in_order({"WM_SIZE message 400x300\n"}));
}

} // namespace
