// The running program: what start-up makes and shutdown releases (the
// window, the audio driver and its recording file, the mode list, the named
// keys and the cursor axes), start-up and shutdown in their fixed orders, and
// the services the program installs into the libraries below it.
#pragma once
#include <cstdint>

struct audio_state;
struct axis_handle;
struct file_stream;
struct window;

// The named keys that the menus and the event dispatch compare codes with,
// looked up by name once the input devices are known.
enum named_key : int {
    named_key_up,
    named_key_down,
    named_key_left,
    named_key_right,
    named_key_enter,
    named_key_keypad_enter,
    named_key_esc,
    named_key_pause,
    named_key_cursor_left,
    named_key_cursor_right,
    named_key_page_up,
    named_key_page_down,
    named_key_close,
    named_key_count,
};

// The names looked up, in named_key order.
extern const char* const kNamedKeyNames[named_key_count];

// One item of the Video Mode choice: "Default Fullscreen" and "Windowed"
// (both 0 x 0), then one "%dx%d" per display mode of the first mode's depth.
struct video_mode_item {
    char label[24];
    int width;
    int height;
};

enum : int {
    video_mode_default_fullscreen = 0,
    video_mode_windowed = 1,
};

struct program_record {
    window* main_window = nullptr;
    audio_state* audio = nullptr;          // null with --nosound or when no driver opened
    file_stream* audio_record_file = nullptr; // --record-audio, when it could be created

    // The Video Mode choice's modes; the setting is video_mode_choice
    // (game/setting_widgets.h), whose items are these labels.
    video_mode_item* video_modes = nullptr;
    const char** video_mode_labels = nullptr;
    int video_mode_count = 0;
    int opened_video_mode = video_mode_default_fullscreen; // the mode the window opened in

    // The HUD's pictures, loaded at full detail by start-up; 0 when missing.
    int tach_texture = 0;
    int shifter_texture = 0;
    int pitboard_texture = 0;

    // 1 when the stock collision shapes have one of the expected digests;
    // joining a server needs it.
    int shapes_ok = 0;

    axis_handle* cursor_x_axis = nullptr; // "cursor-x", null when absent (reads as 0)
    axis_handle* cursor_y_axis = nullptr;
    // The pointer in window pixels: read at the frame's start and again after
    // every input event taken, so an event goes where the pointer then is.
    float cursor_x = 0.0f;
    float cursor_y = 0.0f;
    uint32_t named_keys[named_key_count] = {};

    // Loading-screen and busy frames shown so far (end_status_frame): the
    // frame loop redraws a frame of its own that one was shown over.
    int status_frames_shown = 0;

    // Set by the window's close request (and the quit screen): the frame
    // loop ends and shutdown runs.
    int quit_requested = 0;
};

extern program_record program;

// 1 when the code is that named key; a key the table did not find (0)
// never matches.
inline bool is_named_key(uint32_t code, int which)
{
    uint32_t named = program.named_keys[which];
    return named != 0 && code == named;
}

// The whole run: start-up, the frame loop, shutdown. Returns the exit
// status: 0 after a normal end (also after "--open-home" and after "OpenGL
// version too old"), 1 after a command-line error, a window that cannot
// open, "Can't initialize shaders" or "No tracks found".
int tarnhill_main(int argc, const char* const* argv);

// Start-up up to the frame loop. Returns -1 when the frame loop is to run,
// shutdown_from_audio (2) when shutdown is to run from "Closing audio" on,
// or the exit status (0 or 1) when the program ends at once.
constexpr int startup_runs_frame_loop = -1;
constexpr int startup_closes_from_audio = 2;
int program_startup(int argc, const char* const* argv);

// Shutdown in its order, from the start, or from "Closing audio" when
// from_audio is 1 (nothing of the steps before it exists then). Returns 0.
int program_shutdown(int from_audio);

// Installs the program's services into the hook tables of the libraries:
// messages, the busy indicator, the loading status line and its drawing,
// the fatal ends and the out-of-memory report.
void install_program_services();

// Shows the box for a fatal error, after closing the audio driver and the
// window so that neither outlives the message. For the out-of-memory report.
void report_fatal(const char* caption, const char* text);
