// Modal message boxes: SDL's simple message box, or standard error when no
// display can show one. Tests stand a recorder in for the box.
#include "platform/window.h"

#include <SDL.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<message_box_fn> g_box_hook{nullptr};

int show_box(const char* caption, const char* text)
{
    // No owner window: the box must also work before the window opens and
    // after it has closed.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr) == 0)
        return message_box_ok;
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
    return message_box_ok;
}

} // namespace

int message_box_printf(const char* caption, const char* format, ...)
{
    char text[1024]; // at most 1023 characters, as the box has always shown
    va_list args;
    va_start(args, format);
    int len = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (len < 0)
        text[0] = 0;
    if (message_box_fn hook = g_box_hook.load())
        return hook(caption, text);
    return show_box(caption, text);
}

void message_box_set_hook(message_box_fn hook)
{
    g_box_hook.store(hook);
}
