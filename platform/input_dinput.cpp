// DirectInput devices: every SDL joystick that is not served as an XInput
// pad and, with [dinputsticksonly:off], the system mouse as the relative
// device "Mouse". Devices are read in polled mode: each read takes the
// current state, sums relative motion, and queues an event stamped now for
// every button whose state changed.
#include "platform/input_drivers.h"

#include "platform/devices.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/options.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int axis_limit = 100;
constexpr int button_limit = 500;
// Device names are read back by "%63[^.]" in axis and button names; room
// is left for a "#%d" suffix.
constexpr size_t base_name_limit = 58;

constexpr uint8_t flag_poll = 1;     // update SDL's joysticks before reading
constexpr uint8_t flag_relative = 2; // axes report motion, summed until read

enum class source { joystick, mouse };

struct dinput_device {
    input_device common;
    source kind;
    SDL_Joystick* joystick;
    int32_t* axis_values;   // relative: motion summed since the last read
    uint8_t* button_states; // last state of each button
    uint8_t flags;
    char name_text[64];
};

dinput_device* as_dinput(input_device* d) { return reinterpret_cast<dinput_device*>(d); }

// The system mouse's buttons in DirectInput order: left, right, middle,
// then the two side buttons.
constexpr uint32_t mouse_button_masks[] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK,
                                           SDL_BUTTON_X1MASK, SDL_BUTTON_X2MASK};
constexpr int mouse_buttons = int(sizeof mouse_button_masks / sizeof mouse_button_masks[0]);

// SDL's motion summed since the last call, and the button mask.
void sdl_mouse_state(int* dx, int* dy, uint32_t* buttons)
{
    SDL_GetRelativeMouseState(dx, dy);
    *buttons = SDL_GetMouseState(nullptr, nullptr);
}

mouse_source_fn g_mouse_source = sdl_mouse_state;

// Reads the state into the device: axis values and the buttons' new states
// in `buttons`. 0 when the device cannot be read (it has gone).
int read_state(dinput_device* dev, uint8_t* buttons)
{
    input_device& d = dev->common;
    if (dev->kind == source::mouse) {
        int dx = 0, dy = 0;
        uint32_t mask = 0;
        g_mouse_source(&dx, &dy, &mask);
        dev->axis_values[0] += dx;
        dev->axis_values[1] += dy;
        for (int i = 0; i < d.button_count; i++)
            buttons[i] = (mask & mouse_button_masks[i]) ? 0x80 : 0;
        return 1;
    }
    if (!dev->joystick || !SDL_JoystickGetAttached(dev->joystick))
        return 0;
    for (int i = 0; i < d.axis_count; i++) {
        int v = SDL_JoystickGetAxis(dev->joystick, i);
        dev->axis_values[i] = v < -32767 ? -32767 : v; // the range -32767..32767
    }
    for (int i = 0; i < d.button_count; i++)
        buttons[i] = SDL_JoystickGetButton(dev->joystick, i) ? 0x80 : 0;
    return 1;
}

void read_device(input_device* d)
{
    dinput_device* dev = as_dinput(d);
    if (dev->flags & flag_poll)
        SDL_JoystickUpdate();
    uint8_t stack_buttons[button_limit];
    // A failed read is tried once more; a second failure keeps the old state.
    if (!read_state(dev, stack_buttons) && !read_state(dev, stack_buttons))
        return;
    for (int i = 0; i < d->button_count; i++) {
        if (stack_buttons[i] == dev->button_states[i])
            continue;
        dev->button_states[i] = stack_buttons[i];
        event_ring_push_now_locked(d->window, d->id | uint32_t(i), stack_buttons[i] != 0);
    }
}

// The device stays open from set-up to destroy, so opening only succeeds.
int dinput_open(input_device*) { return 1; }
void dinput_close(input_device*) {}

int32_t dinput_read_axis(input_device* d, int axis)
{
    dinput_device* dev = as_dinput(d);
    read_device(d);
    int32_t value = dev->axis_values[axis];
    if (dev->flags & flag_relative)
        dev->axis_values[axis] = 0;
    return value;
}

void dinput_poll(input_device* d)
{
    read_device(d);
}

void dinput_destroy(input_device* d)
{
    dinput_device* dev = as_dinput(d);
    log_printf("Killing %s\n", d->name);
    free(dev->axis_values);
    free(dev->button_states);
    if (dev->joystick)
        SDL_JoystickClose(dev->joystick);
    free(dev);
}

const input_device_ops dinput_ops = {dinput_open, dinput_open, dinput_close, dinput_read_axis, dinput_poll, dinput_destroy};

// Drops a device that failed its set-up: released and freed, not logged.
void drop(dinput_device* dev)
{
    free(dev->axis_values);
    free(dev->button_states);
    if (dev->joystick)
        SDL_JoystickClose(dev->joystick);
    free(dev);
}

bool name_taken(window_input* w, const char* name)
{
    for (input_device* d = w->devices; d; d = d->next)
        if (strcmp(d->name, name) == 0)
            return true;
    return false;
}

// The instance name without blanks, dots or control characters (they would
// break the "device.axis[n]" and "device axis n" forms and the
// configuration's lines), cut to fit those forms, then made unique with
// "#2", "#3", ...
void make_device_name(window_input* w, const char* instance, char* out, size_t room)
{
    size_t n = 0;
    for (const char* p = instance; *p && n < base_name_limit; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c == '.' || c == 0x7F)
            continue;
        out[n++] = char(c);
    }
    if (n == 0)
        n = size_t(snprintf(out, room, "Joystick"));
    out[n] = 0;
    for (int suffix = 2; name_taken(w, out); suffix++)
        snprintf(out + n, room - n, "#%d", suffix);
}

// Per-device set-up. Returns 0 to stop the roll call (out of memory).
// leave_pads: the XInput driver serves the game controllers.
int open_dinput_device(window_input* w, source kind, int index, bool leave_pads)
{
    const char* instance = "Mouse";
    if (kind == source::joystick) {
        instance = SDL_JoystickNameForIndex(index);
        if (!instance)
            instance = "Joystick";
    }
    log_printf("%s (%s)\n", instance, instance);
    if (kind == source::joystick && leave_pads && SDL_IsGameController(index)) {
        log_printf("Ignoring XInput device\n");
        return 1;
    }
    auto* dev = static_cast<dinput_device*>(calloc(1, sizeof(dinput_device)));
    if (!dev) {
        log_printf("Out of memory\n");
        return 0;
    }
    input_device& d = dev->common;
    make_device_name(w, instance, dev->name_text, sizeof dev->name_text);
    d.name = dev->name_text;
    d.id = device_assign_id(w, d.name);
    d.ops = &dinput_ops;
    dev->kind = kind;

    int caps_axes = 2, caps_buttons = mouse_buttons;
    if (kind == source::joystick) {
        dev->joystick = SDL_JoystickOpen(index);
        if (!dev->joystick) {
            log_printf("Can't create \"%s\"\n", d.name);
            free(dev);
            return 1;
        }
        caps_axes = SDL_JoystickNumAxes(dev->joystick);
        caps_buttons = SDL_JoystickNumButtons(dev->joystick);
        if (caps_axes < 0 || caps_buttons < 0) {
            log_printf("Can't get device caps\n");
            drop(dev);
            return 1;
        }
    }
    if (caps_axes == 0 && caps_buttons == 0) {
        log_printf("Ignoring Dunsel device\n");
        drop(dev);
        return 1;
    }
    dev->flags = kind == source::joystick ? flag_poll : 0;
    log_printf("%d axes, %d keys\n", caps_axes, caps_buttons);

    d.axis_count = caps_axes;
    if (d.axis_count > axis_limit) {
        log_printf("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"%s %d\"\n", "Axis", axis_limit);
        d.axis_count = axis_limit;
    }
    d.button_count = caps_buttons;
    if (d.button_count > button_limit) {
        log_printf("Wow! This thing has a lot of buttons!\nThe first ignored button is called \"%s %d\"\n", "Button", button_limit);
        d.button_count = button_limit;
    }
    if (caps_axes != d.axis_count)
        log_printf("Axis count (%d) doesn't match actual number of axes (%d)\n", caps_axes, d.axis_count);
    if (caps_buttons != d.button_count)
        log_printf("Button count (%d) doesn't match actual number of buttons (%d)\n", caps_buttons, d.button_count);

    bool relative = kind == source::mouse;
    if (relative)
        dev->flags |= flag_relative;
    for (int i = 0; i < d.axis_count; i++)
        log_printf("axis %d is %s\n", i, relative ? "relative" : "absolute");

    dev->axis_values = static_cast<int32_t*>(calloc(size_t(d.axis_count) + 1, sizeof(int32_t)));
    dev->button_states = static_cast<uint8_t*>(calloc(size_t(d.button_count) + 1, 1));
    if (!dev->axis_values || !dev->button_states) {
        log_printf("Out of memory\n");
        drop(dev);
        return 1;
    }
    // Relative devices keep their native units and offer no axis names.
    if (!relative) {
        for (int i = 0; i < d.axis_count; i++) {
            char axis_name[224];
            snprintf(axis_name, sizeof axis_name, "%.200s axis %d", d.name, i);
            log_printf("Adding axis \"%s\"\n", axis_name);
            register_axis_name(w, axis_name);
        }
    }
    device_add(w, &d);
    return 1;
}

struct alias_row {
    const char* name;
    const char* target;
};

constexpr alias_row device_aliases[] = {
    {"mouse-x", "Mouse.axis[0]"}, {"mouse-y", "Mouse.axis[1]"},
    {"mouse-left", "Mouse.key[0]"}, {"mouse-right", "Mouse.key[1]"}, {"mouse-middle", "Mouse.key[2]"},
    {"joystick-a-x", "Joystick1.axis[0]"}, {"joystick-a-y", "Joystick1.axis[1]"},
    {"joystick-a-1", "Joystick1.key[0]"}, {"joystick-a-2", "Joystick1.key[1]"},
    {"joystick-b-x", "Joystick2.axis[0]"}, {"joystick-b-y", "Joystick2.axis[1]"},
    {"joystick-b-1", "Joystick2.key[0]"}, {"joystick-b-2", "Joystick2.key[1]"},
};

} // namespace

void dinput_set_mouse_source(mouse_source_fn source)
{
    g_mouse_source = source ? source : sdl_mouse_state;
}

int open_dinput_devices(window_input* w)
{
    if (!option_bool("dinput", 1)) {
        log_printf("DirectInput disabled\n");
        return 0;
    }
    log_printf("Creating DirectInput object\n");
    if (!input_hold_sdl_controllers(w))
        return 0;
    // Read once for the roll call, before it begins.
    const bool leave_pads = option_bool("xinput", 1) != 0;
    log_printf("DirectInput roll call...\n");
    bool go_on = true;
    if (!option_bool("dinputsticksonly", 1))
        go_on = open_dinput_device(w, source::mouse, 0, leave_pads) != 0;
    int count = SDL_NumJoysticks();
    for (int i = 0; go_on && i < count; i++)
        go_on = open_dinput_device(w, source::joystick, i, leave_pads) != 0;
    log_printf("End of DirectInput roll call\n");
    for (const alias_row& a : device_aliases)
        alias_add(a.name, a.target);
    return 1;
}
