// Opening and closing the window's input devices, the SDL subsystem they
// share, and the cursor device: the mouse position in the window's client
// area, read on demand.
#include "platform/input_drivers.h"

#include "platform/devices.h"
#include "platform/events.h"
#include "platform/log.h"

#include <SDL2/SDL.h>

#include <cstdlib>

namespace {

int32_t cursor_read_axis(input_device* d, int axis)
{
    int x = 0, y = 0;
    uint32_t id = d->window->sdl_window_id;
    SDL_Window* window = id ? SDL_GetWindowFromID(id) : nullptr;
    if (!window || SDL_GetMouseFocus() == window) {
        // Relative to the window that has the mouse: ours, or any when the
        // window code named none.
        SDL_GetMouseState(&x, &y);
    } else {
        // The mouse is over another window: measure from our client origin,
        // which may give values outside the client area.
        int wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&x, &y);
        SDL_GetWindowPosition(window, &wx, &wy);
        x -= wx;
        y -= wy;
    }
    return axis == 0 ? x : y;
}

int cursor_open(input_device*) { return 1; }
void cursor_nothing(input_device*) {}
void cursor_destroy(input_device* d) { free(d); }

const input_device_ops cursor_ops = {cursor_open, cursor_open, cursor_nothing, cursor_read_axis, cursor_nothing, cursor_destroy};

} // namespace

int input_hold_sdl_controllers(window_input* w)
{
    if (w->holds_sdl_controllers)
        return 1;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        log_printf("Can't start SDL game controllers: %s\n", SDL_GetError());
        return 0;
    }
    w->holds_sdl_controllers = 1;
    return 1;
}

int open_cursor_device(window_input* w)
{
    auto* d = static_cast<input_device*>(calloc(1, sizeof(input_device)));
    if (!d)
        return 0;
    d->name = "cursor";
    d->id = device_assign_id(w, d->name);
    d->axis_count = 2;
    d->button_count = 0;
    d->ops = &cursor_ops;
    device_add(w, d);
    alias_add("cursor-x", "cursor.axis[0]");
    alias_add("cursor-y", "cursor.axis[1]");
    return 1;
}

void input_open_devices(window_input* w)
{
    open_dinput_devices(w);
    open_xinput_devices(w);
    open_cursor_device(w);
    finish_axis_names(w);
    alias_add("cursor-left", "Mouse Left");
    alias_add("cursor-middle", "Mouse Middle");
    alias_add("cursor-right", "Mouse Right");
}

void input_close_devices(window_input* w)
{
    free_axis_names(w);
    if (w->devices) {
        log_printf("Closing input devices\n");
        close_devices(w);
    }
    if (w->holds_sdl_controllers) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        w->holds_sdl_controllers = 0;
    }
}
