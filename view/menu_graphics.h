// The Graphics/Sound Setup screen (cameras, video mode, volumes and the
// four detail presets) and the Advanced Graphics Setup screen (each detail
// setting on its own). The settings are the widget records of
// game/setting_widgets.h; these screens only edit them.
#pragma once

struct window;

// What the screens ask of the window. The default passes the request to the
// window (nothing when there is none); tests record it.
struct graphics_menu_hooks_record {
    // Same meaning as window_set_mode: flags window_open_fullscreen (0 x 0
    // for the desktop's mode) or 0 for a window of that client size.
    int (*set_window_mode)(window* w, int width, int height, int flags);
};

extern graphics_menu_hooks_record graphics_menu_hooks;

// "Current Settings: " and the name of the first preset the detail values
// equal, High Detail tested first and Compatibility last, else "Custom".
const char* current_settings_label();

// The "Switch To Selected Mode Now" action: Windowed asks for a window of
// the configured size (run_options xres x yres), any other item for
// fullscreen in its display mode (0 x 0 for "Default Fullscreen"). The
// chosen item becomes the mode in use, so the frame loop keeps the window
// size settings in step with a window only.
void switch_to_selected_mode();
