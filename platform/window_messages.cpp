// The window procedure: SDL events become timed input events in the window's
// ring (keys through the set-1 scan-code table, typed characters, mouse
// buttons, the close request), size and focus changes and the private
// messages that switch modes and end the message loop.
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/log.h"
#include "platform/scancodes.h"
#include "platform/window.h"

#include <atomic>
#include "platform/window_local.h"

#include <SDL.h>

#include <pthread.h>

#include <cstdint>

namespace {

bool ours(const window* w, uint32_t window_id)
{
    // Events pushed without a window (id 0) belong to the one window there is.
    return window_id == 0 || window_id == w->sdl_id;
}

// SDL's text input has no control characters; these come from the keys, as
// the keyboard's own character messages have them.
int control_character(SDL_Scancode scancode)
{
    switch (scancode) {
    case SDL_SCANCODE_BACKSPACE:
        return 8;
    case SDL_SCANCODE_TAB:
        return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return 13;
    case SDL_SCANCODE_ESCAPE:
        return 27;
    default:
        return 0;
    }
}

void key_event(window* w, const SDL_KeyboardEvent& key)
{
    if (!ours(w, key.windowID))
        return;
    // Alt and the keys pressed while it is held are the system's keys (its
    // menu keys, Alt+F4): they give neither key events nor characters. A key
    // released after Alt was let go is an ordinary release again.
    SDL_Scancode scancode = key.keysym.scancode;
    bool alt_key = scancode == SDL_SCANCODE_LALT || scancode == SDL_SCANCODE_RALT;
    w->alt_held = (key.keysym.mod & KMOD_ALT) || (alt_key && key.type == SDL_KEYDOWN);
    if (alt_key || (key.keysym.mod & KMOD_ALT))
        return;
    int s, us;
    sdl_event_time(key.timestamp, &s, &us);
    int pressed = key.type == SDL_KEYDOWN;
    uint32_t code = key_code_from_sdl_scancode(key.keysym.scancode);
    std::lock_guard lock(w->input.event_mutex);
    if (code)
        event_ring_push(&w->input.ring, code, pressed, s, us);
    // Held keys repeat their presses, and their characters with them.
    if (int c = pressed ? control_character(key.keysym.scancode) : 0)
        event_ring_push(&w->input.ring, uint32_t(c), 1, s, us);
}

// Typed text arrives as UTF-8. A character is one byte: code points 0x20 to
// 0xFF are their own byte (Latin-1), others have no byte and are dropped, as
// are control characters, which only the keys make.
void text_event(window* w, const SDL_TextInputEvent& text)
{
    // The characters of Alt combinations go with their key events.
    if (!ours(w, text.windowID) || w->alt_held)
        return;
    int s, us;
    sdl_event_time(text.timestamp, &s, &us);
    std::lock_guard lock(w->input.event_mutex);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.text);
    const unsigned char* end = p + sizeof text.text;
    while (p < end && *p) {
        uint32_t cp;
        int len;
        if (*p < 0x80) {
            cp = *p;
            len = 1;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1Fu;
            len = 2;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0Fu;
            len = 3;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07u;
            len = 4;
        } else {
            p++; // a stray continuation byte
            continue;
        }
        int i = 1;
        for (; i < len && p + i < end && (p[i] & 0xC0) == 0x80; i++)
            cp = cp << 6 | (p[i] & 0x3Fu);
        p += i;
        if (i < len)
            continue; // cut short
        if (cp >= 0x20 && cp <= 0xFF && cp != 0x7F)
            event_ring_push(&w->input.ring, cp, 1, s, us);
    }
}

void mouse_button_event(window* w, const SDL_MouseButtonEvent& button)
{
    if (!ours(w, button.windowID))
        return;
    uint32_t code;
    switch (button.button) {
    case SDL_BUTTON_LEFT:
        code = mouse_left_code;
        break;
    case SDL_BUTTON_MIDDLE:
        code = mouse_middle_code;
        break;
    case SDL_BUTTON_RIGHT:
        code = mouse_right_code;
        break;
    default:
        return;
    }
    int s, us;
    sdl_event_time(button.timestamp, &s, &us);
    event_ring_push_locked(&w->input, code, button.type == SDL_MOUSEBUTTONDOWN, s, us);
}

void activation(window* w, bool active)
{
    if (w->flags & window_fullscreen) {
        set_busy(w, 1);
        if (active) {
            go_fullscreen(w, w->fullscreen_width, w->fullscreen_height);
        } else {
            // Out of fullscreen gives the display back its desktop mode; the
            // fullscreen flag stays, so activation switches back.
            SDL_SetWindowFullscreen(w->handle, 0);
            SDL_MinimizeWindow(w->handle);
        }
        set_busy(w, 0);
    }
    if (active)
        bring_to_front(w);
}

void window_event(window* w, const SDL_WindowEvent& e)
{
    if (!ours(w, e.windowID))
        return;
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
        // A request only: the window stays open until the game closes it.
        event_ring_push_now_locked(&w->input, close_code, 1);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (w->gl.load()) {
            std::lock_guard lock(w->surface_mutex);
            w->client_width = e.data1;
            w->client_height = e.data2;
        }
        log_printf("WM_SIZE message %dx%d\n", w->client_width, w->client_height);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        activation(w, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        activation(w, false);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        w->hidden.fetch_or(window_minimised);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        w->hidden.fetch_and(~window_minimised);
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        w->hidden.fetch_or(window_unmapped);
        break;
    case SDL_WINDOWEVENT_SHOWN:
        w->hidden.fetch_and(~window_unmapped);
        break;
    default:
        break;
    }
}

void private_message(window* w, const SDL_UserEvent& e)
{
    if (!ours(w, e.windowID))
        return;
    int parameter = int(intptr_t(e.data1));
    int width = (parameter >> 16) & 0xFFFF;
    int height = parameter & 0xFFFF;
    switch (e.code) {
    case window_msg_close:
        w->closing.store(1);
        break;
    case window_msg_fullscreen:
        set_busy(w, 1);
        go_fullscreen(w, width, height);
        set_busy(w, 0);
        break;
    case window_msg_windowed:
        set_busy(w, 1);
        w->flags &= uint8_t(~window_fullscreen);
        go_windowed(w, width, height);
        set_busy(w, 0);
        break;
    case window_msg_size_move_begin:
        set_busy(w, 1);
        break;
    case window_msg_size_move_end:
        set_busy(w, 0);
        break;
    default:
        break;
    }
}

// Every orderly close sets the closing flag before the window goes, so a
// window that SDL no longer knows while we are not closing was destroyed
// behind our back (SDL's video layer shut down under us, say).
bool still_there(window* w)
{
    if (w->closing.load() || w->lost.load())
        return false;
    if (SDL_GetWindowFromID(w->sdl_id) == w->handle && w->handle)
        return true;
    w->lost.store(1);
    w->closing.store(1);
    log_printf("Unexpected destroy message!\n");
    fatal_end(1);
    return false;
}

} // namespace

void sdl_event_time(uint32_t timestamp, int* seconds, int* microseconds)
{
    // Unsigned difference: right across SDL's 32-bit wrap. A stamp from the
    // future (it cannot be) counts as now.
    uint32_t age = uint32_t(SDL_GetTicks()) - timestamp;
    if (age > 0x7FFFFFFFu)
        age = 0;
    int64_t ms = clock_ms() - int64_t(age);
    if (ms < 0)
        ms = 0;
    // SDL's tick and our clock are read a moment apart, so two events of the
    // same millisecond could come out a millisecond apart the wrong way round;
    // SDL hands events over in time order, so their times never go back.
    static std::atomic<int64_t> last_ms{0};
    int64_t before = last_ms.load(std::memory_order_relaxed);
    if (ms < before)
        ms = before;
    last_ms.store(ms, std::memory_order_relaxed);
    *seconds = int(ms / 1000);
    *microseconds = int(ms % 1000) * 1000;
}

void set_busy(window* w, int busy)
{
    std::lock_guard lock(w->surface_mutex);
    w->busy = busy;
}

void bring_to_front(window* w)
{
    // X11 has no foreground lock; raising and activating is all there is.
    SDL_RaiseWindow(w->handle);
    log_printf("Foregrounded\n");
}

int post_window_message(window* w, int message, int parameter)
{
    SDL_Event e{};
    e.type = window_message_type();
    e.user.windowID = w->sdl_id;
    e.user.code = message;
    e.user.data1 = reinterpret_cast<void*>(intptr_t(parameter));
    return SDL_PushEvent(&e) == 1;
}

void handle_window_event(window* w, const SDL_Event& e)
{
    if (w->closing.load())
        return;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        key_event(w, e.key);
        break;
    case SDL_TEXTINPUT:
        text_event(w, e.text);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        mouse_button_event(w, e.button);
        break;
    case SDL_QUIT:
        // Window close, SIGINT and SIGTERM alike: the game shuts down in order.
        event_ring_push_now_locked(&w->input, close_code, 1);
        break;
    case SDL_WINDOWEVENT:
        window_event(w, e.window);
        break;
    default:
        if (e.type == window_message_type() && e.type != 0)
            private_message(w, e.user);
        break;
    }
}

void window_handle_messages(window* w)
{
    // A threaded window's messages belong to its own thread.
    if ((w->flags & window_threaded) && !pthread_equal(pthread_self(), w->window_thread))
        return;
    if (!still_there(w))
        return;
    SDL_Event e;
    while (!w->closing.load() && SDL_PollEvent(&e))
        handle_window_event(w, e);
}

int window_set_mode(window* w, int width, int height, int flags)
{
    int parameter = (width & 0xFFFF) << 16 | (height & 0xFFFF);
    post_window_message(w, (flags & window_open_fullscreen) ? window_msg_fullscreen : window_msg_windowed, parameter);
    return 1;
}
