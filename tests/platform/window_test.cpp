// The window: the mode list and the fullscreen choice, SDL events turned into
// timed input events, the close request, mode switches on the virtual
// display, the window thread (and its opener not waiting for ever), an
// unexpected destroy, and message boxes.
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/fatal.h"
#include "platform/keys.h"
#include "window_fixture.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <type_traits>
#include <thread>
#include <vector>


namespace {

using window_test::WindowTest;

// ---- mode list ----

TEST_F(WindowTest, ModeListPutsTheDesktopFirstAndListsEachSizeAndDepthOnce)
{
    // The rows are width, height, bits per pixel and refresh rate. The rate shows up in the log
    // but has no place in a display_mode, so rows that differ only in it count as the same mode.
    const reported_mode registry = {1920, 1080, 32, 60};
    const reported_mode reported[] = {
        {1920, 1080, 32, 60}, {1920, 1080, 32, 75}, {1024, 768, 8, 60}, {1024, 768, 32, 60},
        {800, 600, 16, 60},   {800, 600, 32, 60},   {800, 600, 16, 72}, {640, 480, 24, 60},
    };
    // Room for every reported row, the desktop in front and the ending row of zeros: 8 + 2 = 10
    // here.
    std::vector<display_mode> out(std::size(reported) + 2);
    int n = make_mode_list(&registry, reported, int(std::size(reported)), out.data());
    // Of the eight reported rows, both 1920x1080x32 rows repeat the desktop, 1024x768x8 has an
    // unusable depth and 800x600x16 at 72 Hz repeats the row at 60 Hz. Four remain, and with the
    // desktop in front that makes five. Depth does count: 800x600 stays in twice, at 16 and at 32
    // bits.
    const display_mode want[] = {{1920, 1080, 32}, {1024, 768, 32}, {800, 600, 16}, {800, 600, 32}, {640, 480, 24},
                                 {0, 0, 0}};
    ASSERT_EQ(n, 5);
    // Runs to n inclusive, so the ending row of zeros is compared as well; the count returned
    // leaves it out.
    for (int i = 0; i <= n; i++) {
        EXPECT_EQ(out[i].width, want[i].width) << i;
        EXPECT_EQ(out[i].height, want[i].height) << i;
        EXPECT_EQ(out[i].bits_per_pixel, want[i].bits_per_pixel) << i;
    }
    EXPECT_TRUE(window_test::log_has_in_order({"Registry mode is 1920x1080x32@60hz\n", "Found mode 1024x768x8@60hz (ignored)\n",
                                               "Found mode 1024x768x32@60hz\n", "Found mode 800x600x16@60hz\n",
                                               "Found mode 640x480x24@60hz\n"}))
        << window_test::read_log();
    // The same triple again is skipped silently.
    EXPECT_EQ(window_test::read_log().find("Found mode 1920x1080x32@60hz"), std::string::npos);
    // Unlike a mode of unusable depth, which is logged as ignored, a repeated one must leave no
    // line at all.
    EXPECT_EQ(window_test::read_log().find("800x600x16@72hz"), std::string::npos);
}

TEST_F(WindowTest, ModeListIgnoresADesktopOfUnusableDepth)
{
    // The depth rule holds for the desktop too: at 8 bits it loses its place at the front, and the
    // 16-bit mode of the same size becomes the first and only row.
    const reported_mode registry = {640, 480, 8, 0};
    const reported_mode reported[] = {{640, 480, 8, 0}, {640, 480, 16, 0}};
    display_mode out[4];
    ASSERT_EQ(make_mode_list(&registry, reported, 2, out), 1);
    EXPECT_EQ(out[0].bits_per_pixel, 16);
    EXPECT_EQ(out[1].width, 0);
    EXPECT_TRUE(window_test::log_has_in_order({"Registry mode is 640x480x8@0hz (ignored)\n",
                                               "Found mode 640x480x8@0hz (ignored)\n", "Found mode 640x480x16@0hz\n"}));
}

TEST_F(WindowTest, ModeListWithNothingReportedIsJustTheEndingRow)
{
    // Filled with ones beforehand, so the zeros checked below must have been written by the call.
    // A null desktop and a null list are both allowed when the count is 0.
    display_mode out[2] = {{1, 1, 1}, {1, 1, 1}};
    EXPECT_EQ(make_mode_list(nullptr, nullptr, 0, out), 0);
    EXPECT_EQ(out[0].width, 0);
    EXPECT_EQ(out[0].height, 0);
    EXPECT_EQ(out[0].bits_per_pixel, 0);
}

// One wish and its answer. registry_ok says whether the desktop's mode could be read, w and h are
// the size asked for, want_w and want_h the size chosen, and restore the return value: 1 when the
// desktop's own size is to be used.
struct choice_case {
    int registry_ok;
    int w, h;
    int want_w, want_h;
    int restore;
};

TEST(FullscreenChoice, SmallestModeThatFitsWithEarlierRowsWinningTies)
{
    // The desktop passed below is 1920 x 1080, the same as the first row. Being first does not
    // make a row win: for 1000 x 700 that row fits as well, but 1024 x 768 is the smaller fit.
    const display_mode list[] = {{1920, 1080, 32}, {1024, 768, 32}, {800, 600, 16}, {800, 600, 32}, {0, 0, 0}};
    const choice_case cases[] = {
        {1, 800, 600, 800, 600, 0},      // the first 800 x 600 row
        {1, 1000, 700, 1024, 768, 0},    // the nearest larger mode
        {1, 2560, 1440, 1920, 1080, 1},  // larger than every mode: the desktop's size
        {1, 1920, 1080, 1920, 1080, 1},  // the desktop's own size restores it
        {1, 0, 0, 1920, 1080, 1},        // 0 x 0: the desktop
        {1, 0, 600, 1920, 1080, 1},      // either 0 counts
        {1, 640, 480, 800, 600, 0},      // heights and widths both fit
        {1, 1024, 700, 1024, 768, 0},
        {0, 2560, 1440, 1920, 1080, 0},  // an unread desktop is never "restored"
    };
    for (const choice_case& c : cases) {
        // Start values that no case expects, so an output the function failed to write is noticed.
        int w = -1, h = -1;
        int restore = choose_fullscreen_size(list, c.registry_ok, 1920, 1080, c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
        EXPECT_EQ(restore, c.restore) << c.w << "x" << c.h;
    }
}

TEST(FullscreenChoice, BitsPerPixelTakeNoPart)
{
    const display_mode list[] = {{1280, 720, 16}, {1280, 720, 32}, {0, 0, 0}};
    int w, h;
    // Both rows fit 1200 x 700 and differ only in depth, so either gives the same size. The result
    // is 0 because 1280 x 720 is not the desktop's size.
    EXPECT_EQ(choose_fullscreen_size(list, 1, 1920, 1080, 1200, 700, &w, &h), 0);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
}

TEST_F(WindowTest, TheVirtualDisplaysModeListHoldsItsOneModeOnce)
{
    // The macro leaves the test body through GTEST_SKIP, so it has to come before the first call
    // that needs a display.
    SKIP_WITHOUT_DISPLAY();
    const display_mode* modes = get_display_modes();
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(get_display_modes(), modes); // built once
    int n = 0;
    // There is no count to ask for: the list ends at the row whose width is 0, and n is left
    // pointing at that row for the checks after the loop.
    for (; modes[n].width != 0; n++) {
        // Compares the row with all the earlier ones; the full triple must differ, while the size
        // alone may repeat.
        for (int j = 0; j < n; j++)
            EXPECT_FALSE(modes[j].width == modes[n].width && modes[j].height == modes[n].height &&
                         modes[j].bits_per_pixel == modes[n].bits_per_pixel);
        EXPECT_NE(modes[n].bits_per_pixel, 8);
    }
    ASSERT_GE(n, 1);
    int dw, dh;
    ASSERT_EQ(registry_size(&dw, &dh), 1);
    // The desktop takes the first row, as in the list made from fixed modes above.
    EXPECT_EQ(modes[0].width, dw);
    EXPECT_EQ(modes[0].height, dh);
    EXPECT_EQ(modes[n].height, 0);
    EXPECT_EQ(modes[n].bits_per_pixel, 0);
}

// ---- events ----

struct taken {
    // ms is the event's own time in milliseconds. It is compared with clock_ms() in the tests of
    // timing; the tables of expected events leave it 0 and do not check it.
    uint32_t code;
    int pressed;
    int64_t ms;
};

// Takes queued events, pumping (or, threaded, waiting up to wait_ms for the
// window thread) until want events have come or nothing more arrives.
std::vector<taken> take_events(window* w, size_t want, int wait_ms = 2000)
{
    std::vector<taken> got;
    // One deadline for the whole call, not for each event, so a stream of events cannot stretch
    // the wait.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (got.size() < want && std::chrono::steady_clock::now() < give_up) {
        uint32_t code;
        int pressed, s, us;
        // Seconds and microseconds are joined into milliseconds: 12 s and 345678 us give 12345.
        // The widening comes before the multiplication, as an int would overflow after about 24
        // days of seconds.
        if (get_event_timed(&w->input, &code, &pressed, &s, &us))
            got.push_back({code, pressed, int64_t(s) * 1000 + us / 1000});
        else if (!(w->flags & window_threaded))
            break;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // May hold fewer events than asked for, so callers check the size before they index. Many ask
    // for one more than they expect, so that a surplus event shows up too.
    return got;
}

// Puts a key event in SDL's queue as if the keyboard had sent it. SDL makes no text event to go
// with a pushed key, so any character that follows in the input comes from the window's own
// handling of the press. The assertion leaves only this helper, not the test that called it.
void push_key(window* w, SDL_Scancode scancode, bool down, uint16_t mod = KMOD_NONE)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    // The id has to be this window's, since events that carry another id are dropped.
    e.key.windowID = w->sdl_id;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// Copies at most one byte less than the array holds; the event was zeroed, so the text stays
// terminated. Longer text is cut at that byte, even in the middle of a UTF-8 sequence.
void push_text(window* w, const char* text)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = w->sdl_id;
    strncpy(e.text.text, text, sizeof e.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// Position and click count stay 0: the tests look only at the button's code and at press or
// release.
void push_button(window* w, uint8_t button, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = w->sdl_id;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// The event's two data fields stay 0, so this suits events that need none, such as close and the
// focus changes, but not a resize.
void push_window_event(window* w, uint8_t event)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = w->sdl_id;
    e.window.event = event;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

class WindowEvents : public WindowTest {
protected:
    // Opens a window and drains what SDL queued while making it.
    window* open_drained()
    {
        // 1000 is simply more than will be queued. In an unthreaded window take_events returns at
        // the first empty answer, so this does not wait. Without the drain, events from the
        // opening could mix with those a test pushes.
        if (open())
            take_events(w, 1000);
        return w;
    }
};

// The code is 0x1000 plus the key's set-one scan code, with 0x100 more for extended keys. A is
// 0x1E, giving 0x101E; Up is 0x48 and extended, giving 0x1148. The two Enter keys share 0x1C and
// so differ only in that bit: 0x101C and 0x111C.
struct key_case {
    SDL_Scancode scancode;
    uint32_t code;
    int character; // made from the press, 0 for none
};

TEST_F(WindowEvents, KeysArriveAsSetOneCodesWithTheirControlCharacters)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open_drained(), nullptr);
    const key_case cases[] = {
        {SDL_SCANCODE_A, 0x101E, 0},        {SDL_SCANCODE_KP_ENTER, 0x111C, 13}, {SDL_SCANCODE_RETURN, 0x101C, 13},
        {SDL_SCANCODE_ESCAPE, 0x1001, 27},  {SDL_SCANCODE_BACKSPACE, 0x100E, 8}, {SDL_SCANCODE_TAB, 0x100F, 9},
        {SDL_SCANCODE_RCTRL, 0x111D, 0},    {SDL_SCANCODE_UP, 0x1148, 0},       {SDL_SCANCODE_F10, 0x1044, 0},
    };
    for (const key_case& c : cases) {
        push_key(w, c.scancode, true);
        push_key(w, c.scancode, false);
        // Three is the most a key can give: press, character, release. A key without a character
        // gives two, and the call returns when the queue is empty.
        std::vector<taken> got = take_events(w, 3);
        std::vector<taken> want = {{c.code, 1, 0}};
        // The character belongs between the press and the release, and it has no release of its
        // own.
        if (c.character)
            want.push_back({uint32_t(c.character), 1, 0});
        want.push_back({c.code, 0, 0});
        ASSERT_EQ(got.size(), want.size()) << SDL_GetScancodeName(c.scancode);
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(got[i].code, want[i].code) << SDL_GetScancodeName(c.scancode) << " " << i;
            EXPECT_EQ(got[i].pressed, want[i].pressed) << SDL_GetScancodeName(c.scancode) << " " << i;
        }
    }
}

// One keyboard step of a case. The modifier state travels with each event, so the table has to
// keep it in line with the presses and releases before it.
struct alt_key {
    SDL_Scancode scancode;
    bool down;
    uint16_t mod; // as SDL reports it with the event: Alt's own bit is set on its press, clear on its release
    const char* text = nullptr; // the text message SDL sends after the press, if any
};

// A run of steps and everything that should come out of it. An empty want means the whole run is
// swallowed.
struct alt_case {
    const char* what;
    std::vector<alt_key> keys;
    std::vector<taken> want; // code and pressed
};

// Whether a key is held back depends on Alt at the moment of that event, not on what happened to
// its press. So in the fifth case the release of A comes through alone, although its press was
// swallowed: readers of the input must put up with a release that had no press.
TEST_F(WindowEvents, AltAndKeysPressedWithItGiveNoEvents)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open_drained(), nullptr);
    const alt_case cases[] = {
        {"Alt+F4",
         {{SDL_SCANCODE_LALT, true, KMOD_LALT},
          {SDL_SCANCODE_F4, true, KMOD_LALT},
          {SDL_SCANCODE_F4, false, KMOD_LALT},
          {SDL_SCANCODE_LALT, false, KMOD_NONE}},
         {}},
        {"Right Alt+Enter makes no character either",
         {{SDL_SCANCODE_RALT, true, KMOD_RALT},
          {SDL_SCANCODE_RETURN, true, KMOD_RALT},
          {SDL_SCANCODE_RETURN, false, KMOD_RALT},
          {SDL_SCANCODE_RALT, false, KMOD_NONE}},
         {}},
        {"Alt+A makes no character",
         {{SDL_SCANCODE_LALT, true, KMOD_LALT},
          {SDL_SCANCODE_A, true, KMOD_LALT, "a"},
          {SDL_SCANCODE_A, false, KMOD_LALT},
          {SDL_SCANCODE_LALT, false, KMOD_NONE}},
         {}},
        {"after Alt is let go characters come again",
         {{SDL_SCANCODE_RALT, true, KMOD_RALT},
          {SDL_SCANCODE_RALT, false, KMOD_NONE},
          {SDL_SCANCODE_B, true, KMOD_NONE, "b"},
          {SDL_SCANCODE_B, false, KMOD_NONE}},
         {{0x1030, 1, 0}, {'b', 1, 0}, {0x1030, 0, 0}}},
        {"a key released after Alt is an ordinary release",
         {{SDL_SCANCODE_LALT, true, KMOD_LALT},
          {SDL_SCANCODE_A, true, KMOD_LALT},
          {SDL_SCANCODE_LALT, false, KMOD_NONE},
          {SDL_SCANCODE_A, false, KMOD_NONE}},
         {{0x101E, 0, 0}}},
        {"other modifiers do not hold keys back",
         {{SDL_SCANCODE_LCTRL, true, KMOD_LCTRL},
          {SDL_SCANCODE_A, true, KMOD_LCTRL},
          {SDL_SCANCODE_A, false, KMOD_LCTRL},
          {SDL_SCANCODE_LCTRL, false, KMOD_NONE}},
         {{0x101D, 1, 0}, {0x101E, 1, 0}, {0x101E, 0, 0}, {0x101D, 0, 0}}},
    };
    for (const alt_case& c : cases) {
        for (const alt_key& k : c.keys) {
            // The text goes in straight after its press, the order in which SDL delivers the two.
            // In the Alt+A case this checks that the text message is dropped as well as the key.
            push_key(w, k.scancode, k.down, k.mod);
            if (k.text)
                push_text(w, k.text);
        }
        // Asks for one event too many, so a key that should have been held back makes the size
        // differ. With an empty want a size of 0 would ask for nothing and the check would always
        // pass.
        std::vector<taken> got = take_events(w, c.want.size() + 1);
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].code, c.want[i].code) << c.what << " " << i;
            EXPECT_EQ(got[i].pressed, c.want[i].pressed) << c.what << " " << i;
        }
    }
}

TEST_F(WindowEvents, TypedTextArrivesAsPressedBytes)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open_drained(), nullptr);
    // Latin-1 code points are their own byte; the euro sign has none.
    push_text(w, "a Z\xC3\xA9\xE2\x82\xAC~");
    // The bytes C3 A9 are U+00E9, which becomes the single byte 0xE9. E2 82 AC is U+20AC, above
    // 0xFF, and is left out without a substitute. So six characters go in and five events come
    // out.
    std::vector<taken> got = take_events(w, 10);
    const uint32_t want[] = {'a', ' ', 'Z', 0xE9, '~'};
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].code, want[i]) << i;
        EXPECT_EQ(got[i].pressed, 1);
    }
}

TEST_F(WindowEvents, MouseButtonsArriveAsTheirCodes)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open_drained(), nullptr);
    push_button(w, SDL_BUTTON_LEFT, true);
    push_button(w, SDL_BUTTON_MIDDLE, true);
    push_button(w, SDL_BUTTON_RIGHT, true);
    push_button(w, SDL_BUTTON_X1, true); // no code of its own
    push_button(w, SDL_BUTTON_RIGHT, false);
    // Five button events were pushed, but the X1 press is dropped, so four arrive in the order
    // they were pushed. Press and release share a code and differ only in the pressed value.
    std::vector<taken> got = take_events(w, 10);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].code, 0x2000u);
    EXPECT_EQ(got[1].code, 0x2001u);
    EXPECT_EQ(got[2].code, 0x2002u);
    EXPECT_EQ(got[3].code, 0x2002u);
    EXPECT_EQ(got[2].pressed, 1);
    EXPECT_EQ(got[3].pressed, 0);
}

TEST_F(WindowEvents, EventsCarryTheTimeTheyHappenedNotTheTimeTheyWereTaken)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open_drained(), nullptr);
    // Three readings of the clock fence the event in: before the push, right after it, and after a
    // 60 ms sleep during which nothing pumps the queue. An event stamped when it is taken would
    // carry a time no earlier than taken_at.
    int64_t before = clock_ms();
    push_key(w, SDL_SCANCODE_W, true);
    int64_t pushed = clock_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    int64_t taken_at = clock_ms();
    std::vector<taken> got = take_events(w, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 0x1011u);
    // SDL's stamp and ours are read at different moments: allow a few ms.
    EXPECT_GE(got[0].ms, before - 3);
    EXPECT_LE(got[0].ms, pushed + 3);
    // The sleep puts taken_at at least 60 ms after the push, so an event with its true time passes
    // with some 20 ms to spare.
    EXPECT_LT(got[0].ms, taken_at - 40);
}

TEST_F(WindowEvents, EventsOfAnotherWindowAreNotOurs)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open_drained(), nullptr);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    // An id that belongs to no window of this test; the event is otherwise a normal press of A.
    e.key.windowID = w->sdl_id + 1000;
    e.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_PushEvent(&e);
    EXPECT_TRUE(take_events(w, 1).empty());
}

TEST_F(WindowEvents, CloseRequestsAndQuitsGive0xDEADAndTheWindowStaysOpen)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open_drained(), nullptr);
    int64_t before = clock_ms();
    push_window_event(w, SDL_WINDOWEVENT_CLOSE);
    // Asks for two, to show that one close request gives exactly one event.
    std::vector<taken> got = take_events(w, 2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 0xDEADu);
    EXPECT_EQ(got[0].pressed, 1);
    EXPECT_GE(got[0].ms, before);
    // SDL still knows the window by its id: the request is only reported, and closing is left to
    // whoever reads the event.
    EXPECT_EQ(SDL_GetWindowFromID(w->sdl_id), w->handle);

    // SDL_QUIT carries no window id, so it must get past the check that drops the events of other
    // windows.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    got = take_events(w, 2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 0xDEADu);
    // A window that is still open keeps granting frames after both requests.
    ASSERT_NE(window_begin_frame(w), nullptr);
    window_end_frame(w);
}

TEST_F(WindowEvents, SigtermArrivesAs0xDEAD)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open_drained(), nullptr);
    // SDL's own handler turns the signal into SDL_QUIT.
    kill(getpid(), SIGTERM);
    std::vector<taken> got;
    // The signal reaches the queue only when SDL next pumps its events, so one attempt might come
    // too early. The retries sleep for half a second at most in all.
    for (int i = 0; i < 100 && got.empty(); i++) {
        got = take_events(w, 1);
        if (got.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 0xDEADu);
}

TEST_F(WindowEvents, AClosingWindowIgnoresItsMessages)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open_drained(), nullptr);
    // Posted before the key, so by the time the key is looked at the window already counts as
    // closing.
    ASSERT_TRUE(post_window_message(w, window_msg_close, 0));
    push_key(w, SDL_SCANCODE_A, true);
    window_handle_messages(w);
    EXPECT_EQ(w->closing.load(), 1);
    uint32_t code;
    int pressed;
    // The ring is shared with the window thread in threaded windows, and event_mutex guards it.
    // The test pops from the ring directly because take_events would pump the window again.
    std::lock_guard lock(w->input.event_mutex);
    EXPECT_EQ(event_ring_pop(&w->input.ring, &code, &pressed, nullptr, nullptr), 0);
}

TEST_F(WindowEvents, OpeningRollsUpTheDevicesAndClosingClosesThem)
{
    SKIP_WITHOUT_DISPLAY();
    // Turns the controller back ends off before the window opens, as that is when the devices are
    // set up. What is left is the cursor, so the names checked below do not depend on what is
    // plugged into the machine.
    set_options("[xinput:off][dinput:off]");
    ASSERT_NE(open_drained(), nullptr);
    // The cursor is always there, with its axis aliases and the button ones.
    axis_handle* x = axis_open(&w->input, "cursor-x");
    EXPECT_NE(x, nullptr);
    if (x)
        axis_close(x);
    uint32_t code = 0;
    EXPECT_EQ(key_from_name(&w->input, "cursor-left", &code), 1);
    // The alias leads to the same code that a press of the left mouse button gives.
    EXPECT_EQ(code, 0x2000u);
    ASSERT_NE(get_axis_names(&w->input), nullptr);
    EXPECT_EQ(get_axis_names(&w->input)[0], nullptr); // the cursor offers none
    // Closed here rather than in TearDown, because the order of the closing steps is read from the
    // log. The pointer is then cleared, or TearDown would close the window a second time.
    window_close_gl(w);
    w = nullptr;
    // The GL context goes first, the devices next and the window last.
    EXPECT_TRUE(window_test::log_has_in_order({"XInput disabled\n", "Deleting OpenGL context\n",
                                               "Closing input devices\n", "Destroying window\n"}))
        << window_test::read_log();
}

// ---- mode switches on the virtual display ----

TEST_F(WindowEvents, ModeSwitchesHappenWhenTheMessageIsHandled)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open_drained(), nullptr);
    int dw, dh;
    ASSERT_EQ(registry_size(&dw, &dh), 1);

    // Larger than the one mode there is: the desktop's own size, by covering it.
    EXPECT_EQ(window_set_mode(w, 4000, 3000, window_open_fullscreen), 1);
    EXPECT_FALSE(w->flags & window_fullscreen); // not before the message
    // window_set_mode only leaves a request; the switch itself runs in here, on the thread that
    // owns the window.
    window_handle_messages(w);
    EXPECT_TRUE(w->flags & window_fullscreen);
    EXPECT_EQ(w->fullscreen_width, dw);
    EXPECT_EQ(w->fullscreen_height, dh);
    // SDL's desktop value holds the plain fullscreen bit and one more, so the masked flags are
    // compared with the whole value. A test for nonzero would also accept a real change of the
    // display mode.
    EXPECT_EQ(SDL_GetWindowFlags(w->handle) & SDL_WINDOW_FULLSCREEN_DESKTOP, uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP));
    // A second round takes in the size events that the switch itself queued, before a frame is
    // asked for its size.
    window_handle_messages(w);
    frame_info* frame = window_begin_frame(w);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, dw);
    EXPECT_EQ(frame->height, dh);
    window_end_frame(w);

    EXPECT_EQ(window_set_mode(w, 640, 480, 0), 1);
    window_handle_messages(w);
    EXPECT_FALSE(w->flags & window_fullscreen);
    EXPECT_EQ(SDL_GetWindowFlags(w->handle) & SDL_WINDOW_FULLSCREEN, 0u);
    int ww, wh;
    SDL_GetWindowSize(w->handle, &ww, &wh);
    EXPECT_EQ(ww, 640);
    EXPECT_EQ(wh, 480);
    // The client size is checked after one more round of messages, which lets the resize events of
    // the switch come in first.
    window_handle_messages(w);
    EXPECT_EQ(w->client_width, 640);
    EXPECT_EQ(w->client_height, 480);

    // 0 x 0 windowed: the whole desktop (no window manager, so no frame).
    window_set_mode(w, 0, 0, 0);
    window_handle_messages(w);
    SDL_GetWindowSize(w->handle, &ww, &wh);
    EXPECT_EQ(ww, dw);
    EXPECT_EQ(wh, dh);
    // busy must be clear again once the switches are over.
    EXPECT_FALSE(w->busy);
}

// The size of the window as the X server has it, which is what the GL
// drawable has: SDL's own record of the size may already say what it asked
// for when no window manager carried the request out. Xlib's geometry query
// is looked up at run time, as the game tests' X driver does, so the tests
// link no X library of their own.
bool x_window_size(window* w, int* width, int* height)
{
    SDL_SysWMinfo info;
    // SDL compares this version with its own to learn the layout of the struct, so it has to be
    // filled in before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w->handle, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    // Static, so the library is loaded at the first call and kept for the later ones. If the load
    // fails the pointer stays null and the function returns false.
    static void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    using geometry_fn = int (*)(Display*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*,
                                unsigned*);
    auto get_geometry = x11 ? reinterpret_cast<geometry_fn>(dlsym(x11, "XGetGeometry")) : nullptr;
    if (!get_geometry)
        return false;
    unsigned long root;
    int x, y;
    unsigned ww, wh, border, depth;
    // XGetGeometry returns 0 on failure. The caller's two values are written only after it
    // succeeds, so they keep their old contents otherwise.
    if (!get_geometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &ww, &wh, &border, &depth))
        return false;
    *width = int(ww);
    *height = int(wh);
    return true;
}

// Windowed, then "Default Fullscreen": on a display without a window manager
// nothing but the program itself can size the window to the desktop, and
// the frames must be the size the window really has.
TEST_F(WindowEvents, DefaultFullscreenFromAWindowCoversTheDesktop)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open_drained(), nullptr);
    int dw, dh;
    ASSERT_EQ(registry_size(&dw, &dh), 1);
    // The window opens 320 wide, so a desktop of that width could not show whether the window
    // really grew.
    ASSERT_NE(dw, 320);
    window_set_mode(w, 640, 480, 0);
    window_handle_messages(w);

    window_set_mode(w, 0, 0, window_open_fullscreen);
    window_handle_messages(w);
    ASSERT_TRUE(w->flags & window_fullscreen);
    // The X server carries out a resize a little after it is asked (later on
    // a busy machine).
    int xw = 0, xh = 0;
    // Polls for up to two seconds and stops as soon as the size is right. Messages are handled in
    // each round, because the resize events come in while the loop waits.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < give_up) {
        window_handle_messages(w);
        ASSERT_TRUE(x_window_size(w, &xw, &xh));
        if (xw == dw && xh == dh)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Checked after the loop, so a wait that ran out fails here and reports the size the window
    // was left with.
    EXPECT_EQ(xw, dw);
    EXPECT_EQ(xh, dh);
    frame_info* frame = window_begin_frame(w);
    ASSERT_NE(frame, nullptr);
    // Compared with the size the X server gave, not with the desktop's, since the frame has to
    // match the real drawable.
    EXPECT_EQ(frame->width, xw);
    EXPECT_EQ(frame->height, xh);
    window_end_frame(w);

    // And back to the window of the configured size.
    window_set_mode(w, 640, 480, 0);
    window_handle_messages(w);
    // The way back needs a deadline of its own, as the first one may be nearly used up.
    give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < give_up) {
        window_handle_messages(w);
        ASSERT_TRUE(x_window_size(w, &xw, &xh));
        if (xw == 640 && xh == 480)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(xw, 640);
    EXPECT_EQ(xh, 480);
}

TEST_F(WindowEvents, ASmallerWishGetsTheOnlyModeByCoveringTheDesktop)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open_drained(), nullptr);
    int dw, dh;
    registry_size(&dw, &dh);
    // The virtual display has one mode, so a smaller wish still gets it;
    // it is the desktop's size, so SDL covers the desktop.
    window_set_mode(w, 320, 200, window_open_fullscreen);
    // Width 320 fits in the one mode there is, so the choice falls on the desktop's width rather
    // than on the wish.
    window_handle_messages(w);
    EXPECT_EQ(w->fullscreen_width, dw);
    EXPECT_EQ(SDL_GetWindowFlags(w->handle) & SDL_WINDOW_FULLSCREEN_DESKTOP, uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP));
}

TEST_F(WindowEvents, AFullscreenOpenCoversTheDesktop)
{
    SKIP_WITHOUT_DISPLAY();
    // Called directly because open() has a fixed size. The result still goes into w, so that
    // TearDown closes the window even if an assertion ends the test early.
    w = window_open_gl("Tarnhill test", 0, 0, 32 | window_open_fullscreen, 0, 24, 0, 0);
    ASSERT_NE(w, nullptr);
    int dw, dh;
    registry_size(&dw, &dh);
    EXPECT_TRUE(w->flags & window_fullscreen);
    // The client size is right as soon as the open returns, before any message has been handled.
    EXPECT_EQ(w->client_width, dw);
    EXPECT_EQ(w->client_height, dh);
    EXPECT_EQ(w->fullscreen_width, dw);
    window_handle_messages(w);
    frame_info* frame = window_begin_frame(w);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, dw);
    window_end_frame(w);

    // Made without the windowed style, it takes that style when it goes
    // windowed: resizable.
    EXPECT_EQ(SDL_GetWindowFlags(w->handle) & SDL_WINDOW_RESIZABLE, 0u);
    window_set_mode(w, 640, 480, 0);
    window_handle_messages(w);
    EXPECT_EQ(SDL_GetWindowFlags(w->handle) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_NE(SDL_GetWindowFlags(w->handle) & SDL_WINDOW_RESIZABLE, 0u);
}

TEST_F(WindowEvents, DeactivatingAFullscreenWindowLeavesTheModeAndReactivatingRestoresIt)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open_drained(), nullptr);
    window_set_mode(w, 0, 0, window_open_fullscreen);
    window_handle_messages(w);
    ASSERT_TRUE(w->flags & window_fullscreen);
    // The focus events are pushed by hand, so the test does not depend on a window manager to move
    // the focus.
    push_window_event(w, SDL_WINDOWEVENT_FOCUS_LOST);
    window_handle_messages(w);
    // Two records are at work: SDL's flag tells what the window is now, while window_fullscreen
    // keeps what was asked for. The difference between them is what lets the return of the focus
    // bring fullscreen back.
    EXPECT_EQ(SDL_GetWindowFlags(w->handle) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_TRUE(w->flags & window_fullscreen); // still wanted
    push_window_event(w, SDL_WINDOWEVENT_FOCUS_GAINED);
    window_handle_messages(w);
    EXPECT_NE(SDL_GetWindowFlags(w->handle) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_FALSE(w->busy);
}

// ---- the window thread ----

class ThreadedWindow : public WindowTest {
protected:
    void SetUp() override
    {
        // The base goes first because it sets the options to an empty text and would wipe out the
        // threaded one.
        WindowTest::SetUp();
        set_options("[threaded:on]");
    }
    void TearDown() override
    {
        // The base goes first here too, closing the window while the test's settings still hold.
        // The hook and the timeout outlast a single test, so both are reset afterwards, even when
        // an assertion ended the test early.
        WindowTest::TearDown();
        window_set_thread_start_hook(nullptr);
        window_set_report_timeout_ms(10000);
        // A thread left to clean up after itself must be done before the next test.
        for (int i = 0; i < 500 && window_threads_running() > 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

TEST_F(ThreadedWindow, TheWindowLivesOnItsOwnThreadAndDestroyWaitsForIt)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open(), nullptr);
    EXPECT_TRUE(w->flags & window_threaded);
    // The window belongs to another thread, while opener_thread stays the one that called open().
    EXPECT_FALSE(pthread_equal(w->window_thread, pthread_self()));
    EXPECT_TRUE(pthread_equal(w->opener_thread, pthread_self()));
    EXPECT_EQ(window_threads_running(), 1);
    EXPECT_TRUE(window_test::log_has_in_order({"Options:\n", " threaded: [on]\n", "Starting message processing thread\n",
                                               "Creating window\n"}))
        << window_test::read_log();

    // A threaded window does not stop at an empty queue, and 1000 events will not come, so this
    // waits out the full 100 ms.
    take_events(w, 1000, 100); // what SDL queued while making the window
    push_key(w, SDL_SCANCODE_ESCAPE, true);
    push_window_event(w, SDL_WINDOWEVENT_CLOSE);
    // Escape gives its key code and then character 27, and the close request comes last: the order
    // of the pushes survives the trip through the window thread.
    std::vector<taken> got = take_events(w, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].code, 0x1001u);
    EXPECT_EQ(got[1].code, 27u);
    EXPECT_EQ(got[2].code, 0xDEADu);

    // Draws on the opener's thread while the window thread handles the messages. The colour is
    // read back to show that the GL context really works there: green is cleared to 200 / 255 and
    // may come back as 199 to 201 because of rounding.
    const unsigned char colour[4] = {10, 200, 30, 255};
    frame_info* frame = window_begin_frame(w);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 320);
    auto clear_color = gl<void (*)(float, float, float, float)>("glClearColor");
    auto clear = gl<void (*)(unsigned)>("glClear");
    auto read_pixels = gl<void (*)(int, int, int, int, unsigned, unsigned, void*)>("glReadPixels");
    clear_color(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1);
    clear(0x4000);
    unsigned char px[4];
    read_pixels(5, 5, 1, 1, 0x1908, 0x1401, px);
    EXPECT_NEAR(px[1], colour[1], 1);
    EXPECT_NE(window_end_frame(w), 0);

    window_close_gl(w);
    w = nullptr;
    // No polling is needed: the close returns only after the window thread has ended.
    EXPECT_EQ(window_threads_running(), 0);
    EXPECT_TRUE(window_test::log_has_in_order({"Setting close flag\n", "Destroying window\n",
                                               "Window shutdown complete\n", "Message processing thread done\n"}));
}

TEST_F(ThreadedWindow, ModeSwitchesRunOnTheWindowThreadBetweenFrames)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open(), nullptr);
    int dw, dh;
    registry_size(&dw, &dh);
    // Frames and switches interleave: a switch waits for the frame in hand,
    // and no frame is granted while the switch runs.
    for (int round = 0; round < 4; round++) {
        // Even rounds ask for fullscreen and odd ones for windowed, so of the four the last wish
        // is windowed, which the check at the end relies on.
        window_set_mode(w, 0, 0, round % 2 ? 0 : window_open_fullscreen);
        for (int i = 0; i < 20; i++) {
            // A null frame is normal while a switch runs; the end call belongs only to a frame
            // that was granted.
            if (window_begin_frame(w))
                window_end_frame(w);
        }
    }
    // The last switch may still be waiting when the frames are done. The loop handles no messages
    // itself, as the window thread does that.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((w->flags & window_fullscreen) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(w->flags & window_fullscreen);
}

TEST_F(ThreadedWindow, FramesOfAWindowOpenedFullscreenHaveTheDrawablesSize)
{
    SKIP_WITHOUT_DISPLAY();
    // The window thread writes the flags while the main thread reads them.
    static_assert(std::is_same_v<decltype(window::flags), std::atomic<uint8_t>>);
    w = window_open_gl("Tarnhill test", 1000, 700, 32 | window_open_fullscreen, 0, 24, 0, 0);
    ASSERT_NE(w, nullptr);
    int dw, dh;
    registry_size(&dw, &dh);
    ASSERT_NE(dw, 1000); // the virtual display's one mode is larger
    // The X server may resize the window to the display a little after it
    // maps it (later on a busy machine): frames drawn before that have the
    // window's first size, which is then the drawable's size too. Frames
    // follow the drawable, so within the wait one has the display's size.
    int fw = 0, fh = 0;
    // Tells a run in which no frame was ever granted from one in which the frames had the wrong
    // size.
    bool framed = false;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < give_up) {
        if (frame_info* frame = window_begin_frame(w)) {
            framed = true;
            // The latest size is kept, so that a wait that runs out reports what the frames really
            // had.
            fw = frame->width, fh = frame->height;
            window_end_frame(w);
            if (fw == dw && fh == dh)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(framed);
    EXPECT_EQ(fw, dw);
    EXPECT_EQ(fh, dh);
}

// Run as the start hook on the new window thread, which it ends on the spot, before the thread can
// tell the opener anything.
void end_thread_now(window*)
{
    pthread_exit(nullptr);
}

TEST_F(ThreadedWindow, TheOpenerHearsOfAWindowThreadThatEndsBeforeItReports)
{
    SKIP_WITHOUT_DISPLAY();
    // The hook must be in place before open(), which starts the thread.
    window_set_thread_start_hook(end_thread_now);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(open(), nullptr);
    // The timeout for the report is 10 s here, so a return within 5 s shows that the opener
    // noticed the end of the thread and did not just run out of time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(window_threads_running(), 0);
}

// Holds the new thread back for 300 ms, well past the 50 ms that the opener is given in the test
// below.
void dawdle(window*)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST_F(ThreadedWindow, TheOpenerGivesUpOnASilentThreadWhichThenCleansUpItself)
{
    SKIP_WITHOUT_DISPLAY();
    window_set_thread_start_hook(dawdle);
    window_set_report_timeout_ms(50);
    // Returns null while the thread is still asleep in the hook, so from here on nobody but the
    // thread itself can close the window it goes on to make.
    EXPECT_EQ(open(), nullptr);
    EXPECT_TRUE(window_test::log_has_in_order({"Error: Message processing thread did not answer\n"}));
    // The thread finishes in its own time, so its end can only be polled for, here for about 5 s
    // at most.
    for (int i = 0; i < 500 && window_threads_running() > 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(window_threads_running(), 0);
    // The thread made its window, found no one waiting and closed it again.
    EXPECT_TRUE(window_test::log_has_in_order({"Creating window\n", "Destroying window\n"}));
}

TEST_F(WindowTest, UnthreadedByDefaultAndTheOptionIsLoggedOnce)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open(), nullptr);
    EXPECT_FALSE(w->flags & window_threaded);
    // Without the option the window's thread is simply the one that opened it.
    EXPECT_TRUE(pthread_equal(w->window_thread, pthread_self()));
    window_close_gl(w);
    // The second opening assigns w again, so TearDown has a window to close. The log is not reset
    // between the two openings, which lets the search below cover both.
    ASSERT_NE(open(), nullptr);
    std::string log = window_test::read_log();
    size_t first = log.find(" threaded: [off]\n");
    ASSERT_NE(first, std::string::npos) << log;
    // The search starts one past the first hit, or it would find the same line again.
    EXPECT_EQ(log.find(" threaded: [off]\n", first + 1), std::string::npos);
}

// ---- an unexpected destroy ----

int g_fatal_status = -1;
// Only notes the status and returns, so the test program goes on and can check the state the
// window was left in. -1 means that the hook was not called.
void record_fatal(int status)
{
    g_fatal_status = status;
}

TEST_F(WindowEvents, AWindowDestroyedBehindOurBackEndsTheProgram)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(open_drained(), nullptr);
    g_fatal_status = -1;
    fatal_set_hook(record_fatal);
    // Goes straight to SDL, past window_close_gl, so the window's code learns of the loss only
    // from the messages it handles next.
    SDL_DestroyWindow(w->handle);
    window_handle_messages(w);
    // Removed before the first check, so a later fatal error in the test program is not swallowed
    // by the hook.
    fatal_set_hook(nullptr);
    EXPECT_EQ(g_fatal_status, 1);
    EXPECT_TRUE(window_test::log_has_in_order({"Unexpected destroy message!\n"}));
    EXPECT_EQ(w->closing.load(), 1);
    // With the window lost, beginning a frame gives null and ending one gives 0, so a caller that
    // has not noticed yet is turned away.
    EXPECT_EQ(window_begin_frame(w), nullptr);
    EXPECT_EQ(window_end_frame(w), 0);
    // The game's own close afterwards must not touch the lost window again.
    window_close_gl(w);
    w = nullptr;
}

// ---- message boxes ----

std::string g_box_caption, g_box_text;
// Stands in for the real box so that nothing has to be clicked away. It copies both texts into
// strings, so they can be read after the call whatever becomes of the pointers. The value it
// returns is what message_box_printf hands back.
int record_box(const char* caption, const char* text)
{
    g_box_caption = caption;
    g_box_text = text;
    return message_box_ok;
}

TEST(MessageBox, FormatsAtMost1023Characters)
{
    message_box_set_hook(record_box);
    EXPECT_EQ(message_box_printf("Tarnhill", "Can't open %s (%d)", "track", 7), message_box_ok);
    EXPECT_EQ(g_box_caption, "Tarnhill");
    EXPECT_EQ(g_box_text, "Can't open track (7)");
    // Well over the limit: of the 3000 characters the first 1023 are kept and the rest is dropped,
    // without an error.
    std::string longer(3000, 'x');
    message_box_printf("Tarnhill", "%s", longer.c_str());
    EXPECT_EQ(g_box_text.size(), 1023u);
    // Without this the next test would end up in the hook instead of on standard error.
    message_box_set_hook(nullptr);
}

TEST(MessageBox, GoesToStandardErrorWithoutADisplay)
{
    // Copied, because the pointer from getenv may not outlive the unsetenv below. The flag beside
    // it tells a variable that was unset from one that was empty, which the string alone cannot.
    std::string saved = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    bool had = getenv("DISPLAY") != nullptr;
    unsetenv("DISPLAY");
    std::string path = std::string(::testing::TempDir()) + "box_" + std::to_string(getpid()) + ".txt";
    // Whatever is still buffered belongs to the old target, so it is written out before descriptor
    // 2 is pointed elsewhere.
    fflush(stderr);
    int saved_fd = dup(2);
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The redirect is made at the descriptor, so it catches output whichever way it is written.
    // saved_fd keeps the original target open for the way back.
    dup2(fileno(f), 2);
    int result = message_box_printf("Tarnhill", "No tracks found");
    // Flushed while descriptor 2 still leads to the file; after the next line the text would go to
    // the real standard error.
    fflush(stderr);
    dup2(saved_fd, 2);
    close(saved_fd);
    fclose(f);
    if (had)
        setenv("DISPLAY", saved.c_str(), 1);
    // Checked only now, with standard error and DISPLAY restored, so a failure is reported in the
    // normal place.
    EXPECT_EQ(result, message_box_ok);
    std::string text;
    if (FILE* in = fopen(path.c_str(), "r")) {
        char buffer[256];
        size_t n = fread(buffer, 1, sizeof buffer, in);
        text.assign(buffer, n);
        fclose(in);
    }
    // The line has the form caption, colon, text. A search rather than an exact match leaves room
    // for other output on the same stream, within the 256 bytes read.
    EXPECT_NE(text.find("Tarnhill: No tracks found\n"), std::string::npos) << text;
}

} // namespace
