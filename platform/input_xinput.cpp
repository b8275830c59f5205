// XInput pads: the first four SDL game controllers, as "XInputGamepad0" to
// "XInputGamepad3". Buttons are the bits of XInput's button word, axes the
// thumbs (y up, as XInput has it) and the triggers on XInput's scales.
#include "platform/input_drivers.h"

#include "platform/devices.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/options.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int pad_limit = 4;
constexpr int pad_buttons = 16;
constexpr int pad_axes = 6;

struct xinput_pad {
    input_device common;
    int pad_index;
    uint32_t last_buttons; // the button word last seen
    SDL_GameController* controller;
    char name_text[16];
};

xinput_pad g_pads[pad_limit];

// XInput's button word: bit n is button n. Bits 10 and 11 are never set in
// XInput's public state, so the guide button has no bit.
struct button_bit {
    SDL_GameControllerButton button;
    int bit;
};

constexpr button_bit button_bits[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 2}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 3},
    {SDL_CONTROLLER_BUTTON_START, 4}, {SDL_CONTROLLER_BUTTON_BACK, 5},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 6}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 7},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 8}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 9},
    {SDL_CONTROLLER_BUTTON_A, 12}, {SDL_CONTROLLER_BUTTON_B, 13},
    {SDL_CONTROLLER_BUTTON_X, 14}, {SDL_CONTROLLER_BUTTON_Y, 15},
};

// The pad's state as XInput reports it; a pad that has gone reads as zeros.
struct pad_state {
    uint32_t buttons;
    int16_t thumbs[4];   // left x, left y, right x, right y; y up
    uint8_t triggers[2]; // 0-255
};

int16_t thumb_up(int16_t sdl_down)
{
    // SDL's y grows downward; XInput's upward. Centre stays 0 and both ends
    // stay ends: full up reads 32767 and full down -32768, as on XInput.
    if (sdl_down == -32768)
        return 32767;
    if (sdl_down == 32767)
        return -32768;
    return int16_t(-sdl_down);
}

bool held_by_other_pad(const xinput_pad* pad, SDL_JoystickID id)
{
    for (const xinput_pad& other : g_pads)
        if (&other != pad && other.controller &&
            SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(other.controller)) == id)
            return true;
    return false;
}

// XInput reads a pad slot, whatever was plugged into it; SDL gives a pad
// that comes back a new instance. So a slot whose controller has gone takes
// the first attached game controller that no other slot holds: a pad that
// sleeps or is re-plugged works again without a restart.
void reopen_pad(xinput_pad* pad)
{
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; i++) {
        if (!SDL_IsGameController(i) || held_by_other_pad(pad, SDL_JoystickGetDeviceInstanceID(i)))
            continue;
        SDL_GameController* controller = SDL_GameControllerOpen(i);
        if (!controller)
            continue;
        if (pad->controller)
            SDL_GameControllerClose(pad->controller);
        pad->controller = controller;
        log_printf("%s reconnected\n", pad->common.name);
        return;
    }
}

uint8_t trigger_byte(int16_t sdl)
{
    int v = sdl < 0 ? 0 : sdl; // SDL triggers are 0..32767
    return uint8_t((v * 255 + 16383) / 32767);
}

pad_state read_state(xinput_pad* pad)
{
    pad_state state{};
    SDL_GameControllerUpdate();
    if (!pad->controller || !SDL_GameControllerGetAttached(pad->controller))
        reopen_pad(pad);
    SDL_GameController* c = pad->controller;
    if (!c || !SDL_GameControllerGetAttached(c))
        return state;
    for (const button_bit& b : button_bits)
        if (SDL_GameControllerGetButton(c, b.button))
            state.buttons |= 1u << b.bit;
    state.thumbs[0] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    state.thumbs[1] = thumb_up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    state.thumbs[2] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    state.thumbs[3] = thumb_up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    state.triggers[0] = trigger_byte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    state.triggers[1] = trigger_byte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    return state;
}

// Reads the pad and queues an event for every button that changed.
pad_state read_pad(input_device* d)
{
    auto* pad = reinterpret_cast<xinput_pad*>(d);
    pad_state state = read_state(pad);
    uint32_t changed = state.buttons ^ pad->last_buttons;
    for (int bit = 0; bit < pad_buttons; bit++)
        if (changed & (1u << bit))
            event_ring_push_now_locked(d->window, d->id | uint32_t(bit), (state.buttons >> bit) & 1);
    pad->last_buttons = state.buttons;
    return state;
}

int pad_open(input_device*) { return 1; }
void pad_close(input_device*) {}

int32_t pad_read_axis(input_device* d, int axis)
{
    pad_state state = read_pad(d);
    if (axis >= 0 && axis < 4)
        return state.thumbs[axis];
    int t = state.triggers[axis == 4 ? 0 : 1];
    return t * 128 + t / 2; // 255 -> 32767
}

void pad_poll(input_device* d)
{
    read_pad(d);
}

void pad_destroy(input_device* d)
{
    auto* pad = reinterpret_cast<xinput_pad*>(d);
    if (pad->controller)
        SDL_GameControllerClose(pad->controller);
    pad->controller = nullptr;
}

const input_device_ops pad_ops = {pad_open, pad_open, pad_close, pad_read_axis, pad_poll, pad_destroy};

} // namespace

int open_xinput_devices(window_input* w)
{
    if (!option_bool("xinput", 1)) {
        log_printf("XInput disabled\n");
        return 0;
    }
    if (!input_hold_sdl_controllers(w))
        return 0;
    log_printf("XInput roll call...\n");
    int pads = 0;
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count && pads < pad_limit; i++) {
        if (!SDL_IsGameController(i))
            continue;
        SDL_GameController* controller = SDL_GameControllerOpen(i);
        if (!controller)
            continue;
        xinput_pad* pad = &g_pads[pads];
        *pad = xinput_pad{};
        pad->pad_index = pads;
        pad->controller = controller;
        snprintf(pad->name_text, sizeof pad->name_text, "XInputGamepad%d", pads);
        pad->common.name = pad->name_text;
        log_printf("%s found\n", pad->common.name);
        pad->common.id = device_assign_id(w, pad->common.name);
        pad->common.button_count = pad_buttons;
        pad->common.axis_count = pad_axes;
        pad->common.ops = &pad_ops;
        for (int axis = 0; axis < pad_axes; axis++) {
            char axis_name[48];
            snprintf(axis_name, sizeof axis_name, "XInputGamepad%d axis %d", pads, axis);
            register_axis_name(w, axis_name);
        }
        device_add(w, &pad->common);
        pads++;
    }
    log_printf("End of XInput roll call\n");
    return 1;
}
