// The command line: options that begin with two dashes, a value as the next
// word or after "=", "--" to end the options, and at most one file word, the
// demo to play. Applied once at start-up after "@config", so its values win.
// Values land in the settings record (core/settings.h) when the libraries read
// them, in run_options and startup_options when only start-up and the frame
// loop do, and in the game record otherwise.
#pragma once

// Window and drawing settings that only the main program reads.
struct run_options_record {
    int xres = 640; // window width; the frame loop keeps it equal to the drawing area when windowed
    int yres = 480; // window height, likewise
    int fugly = 0;  // no sky box
    int no_vertex_arrays = 0; // accepted, read by nothing
};

extern run_options_record run_options;

// What start-up and the frame loop take from the command line and nobody else.
struct startup_options_record {
    int nosound = 0;
    const char* record_audio_file = nullptr; // mixed sound of each tic goes here
    int record_video = 0;                    // frames go to standard output as PPM
    int warp = 0;                            // restart the race when it ends
    float lock_fps = 0.0f;                   // above 0: frames paced to this rate
    int show_pause_notice = 1;
    int show_hud = 1;
    int gl_finish = 0;
    int colour_bits = 16;
    int depth_bits = 16;
    // The OpenGL context asked for. 3.2 core by default: the desktop shaders
    // are GLSL 1.50, which a strict driver gives only from 3.2 on.
    int gl_major = 3;
    int gl_minor = 2;
    int gl_profile = 1; // 0 compatibility, 1 core, 2 OpenGL ES
    float chase_center[3] = {0.0f, 2.52f, 0.52f};
    // Threads of the race tic's job pool ("--race-threads"): 0 every core,
    // 1 the race on the main thread alone.
    int race_threads = 0;
};

extern startup_options_record startup_options;

// The words of the command line still to be read.
struct arg_cursor {
    int remaining;             // words not yet consumed
    const char* const* current; // the next word
    int stopped;               // 1 once "--" was consumed
};

// A cursor over argv after the program name.
arg_cursor make_arg_cursor(int argc, const char* const* argv);

// For an option with a value. On the exact name, consumes it and the word
// after it as the value (null when the name was last); on "name=", consumes
// the word and gives the text after "=" (may be empty). Both return 1. Returns
// 0 when no words remain, after "--" (which it consumes, ending the options),
// or when the word is another option.
int next_option(arg_cursor* cursor, const char* name, const char** value);

// For a switch: consumes the word and returns 1 when it equals the name.
// 0 when no words remain, after "--" or for any other word.
int match_arg(arg_cursor* cursor, const char* name);

enum class command_line_status {
    run,       // go on with start-up
    error,     // the message is on standard error: end with status 1
    open_home, // open the home folder in the shell, then end with status 0
};

// Start-up's special case, checked before anything else: the only argument is
// "--open-home".
bool only_open_home(int argc, const char* const* argv);

// Applies every option in argv[1..argc-1]. Errors print their message to
// standard error and return error at once; "--open-home" returns open_home at
// once, leaving later words unread. At debug level 1 or more the command line
// is logged, with the value of --password masked.
command_line_status process_command_line(int argc, const char* const* argv);

// The graphics widgets from which start-up derives the settings before the
// command line is applied. The defaults are the built-in widget values.
struct graphics_values {
    float model_texture_detail = 9.0f;     // slider 0..10
    float ground_texture_levels = 9.0f;    // slider 0..10
    float ground_geometric_detail = 50.0f; // slider 0..100
    float model_geometric_detail = 50.0f;  // slider 0..100
    float roost_density = 250.0f;          // slider 0..1000
    int ground_texture_resolution = 2;     // choice: "32x32" .. "1024x1024"
    int compress_textures = 1;             // choice: "No", "Yes", "Always"
    int enable_reflections = 1;            // choice: "No", "Yes"
};

// Derives the texture reductions, ground texture size, compression,
// reflections, ground detail, model level-of-detail bias and scale and the
// roost frequency from the graphics widgets.
void derive_run_options(const graphics_values& values);
