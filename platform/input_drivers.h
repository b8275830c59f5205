// The input device drivers and their roll calls, run while the window opens:
// SDL game controllers as the XInput pads "XInputGamepad0" to "3", the mouse
// cursor as the two-axis device "cursor", and the other SDL joysticks (and,
// with [dinputsticksonly:off], the system mouse) as the DirectInput devices.
// The options xinput, dinput and dinputsticksonly are read at each roll call.
#pragma once
#include <cstdint>

struct window_input;

// The window-open steps for input: the DirectInput, XInput and cursor roll
// calls in that order, collecting the axis names into a finished list, then
// the aliases "cursor-left", "cursor-middle" and "cursor-right".
void input_open_devices(window_input* w);
// The window-close steps for input: frees the axis-name list, closes and
// destroys the devices (logging "Closing input devices\n" when there are
// any) and lets go of SDL's controller subsystem.
void input_close_devices(window_input* w);

// XInput roll call: 1, or 0 when [xinput:off] or SDL's controllers fail.
int open_xinput_devices(window_input* w);
// The cursor device and the aliases "cursor-x", "cursor-y": 1, or 0 when
// memory runs out.
int open_cursor_device(window_input* w);
// DirectInput roll call, then the mouse and joystick aliases: 1, or 0 when
// [dinput:off] or SDL's joysticks fail.
int open_dinput_devices(window_input* w);

// Tests stand a fake in for the system mouse of DirectInput: motion since
// the last call and a mask of SDL_BUTTON_*MASK bits. Null restores SDL's.
using mouse_source_fn = void (*)(int* dx, int* dy, uint32_t* buttons);
void dinput_set_mouse_source(mouse_source_fn source);

// Starts SDL's game-controller subsystem for the window's devices once; 0
// (logged) when it cannot start. Shared by the drivers.
int input_hold_sdl_controllers(window_input* w);
