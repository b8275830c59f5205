// The program's services in the libraries' hook tables: the core's message
// line, busy indicator and fatal end, the platform's fatal end, the
// out-of-memory report, and the terrain's messages, textures and loading
// status line with the frames it draws in.
#include "game/program.h"

#include "core/fatal.h"
#include "core/files.h"
#include "core/gl.h"
#include "core/hooks.h"
#include "core/models.h"
#include "core/textures.h"
#include "game/console.h"
#include "game/game.h"
#include "game/input_dispatch.h"
#include "game/setting_widgets.h"
#include "game/messages.h"
#include "game/projection.h"
#include "platform/audio.h"
#include "platform/events.h"
#include "platform/fatal.h"
#include "platform/gl_context.h"
#include "platform/log.h"
#include "platform/window.h"
#include "riders/rider_ruts.h"
#include "riders/sphere_set.h"
#include "terrain/loading_status.h"
#include "terrain/terrain_hooks.h"
#include "view/loading_screen.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Audio and the window closed in order, as before any fatal end.
void close_audio_and_window()
{
    if (program.audio) {
        audio_close(program.audio);
        program.audio = nullptr;
    }
    if (program.main_window) {
        window* w = program.main_window;
        program.main_window = nullptr;
        window_close_gl(w);
    }
}

// A fault in a library the program cannot go on from ("Error: Fixed shader
// used"): the text is already logged and on standard error. No box: a broken
// shader must never leave a process waiting for a click.
void end_after_fault(const char*, int status)
{
    close_audio_and_window();
    log_printf(nullptr);
    exit(status);
}

// The window was destroyed behind our back. This may run on the window's
// own thread, so it only flushes what the recordings hold (stdio locks its
// streams) before the process ends.
void end_without_window(int status)
{
    log_printf("Ending without a window\n");
    if (program.audio_record_file)
        file_flush(program.audio_record_file);
    fflush(stdout);
    log_printf(nullptr);
    std::_Exit(status);
}

int begin_status_frame(float* half_width, float* half_height)
{
    if (!program.main_window)
        return 0;
    frame_info* frame = window_begin_frame(program.main_window);
    if (!frame)
        return 0;
    tqglUseShader(shader_unlit);
    set_projection(frame->width, frame->height, float(fov_slider.value));
    *half_width = view_half_width;
    *half_height = view_half_height;
    return 1;
}

void end_status_frame()
{
    if (!program.main_window)
        return;
    window_end_frame(program.main_window);
    ++program.status_frames_shown;
}

void discard_input_events()
{
    if (!program.main_window)
        return;
    uint32_t code;
    int pressed;
    while (get_event(&program.main_window->input, &code, &pressed)) {
        // A close request asked for during long work still ends the run
        // once the frame loop is reached.
        if (code == close_code)
            program.quit_requested = 1;
    }
    // Releases went with the discarded events: a key held through the
    // loading screen reads released until it is pressed again.
    release_control_keys();
}

} // namespace

void report_fatal(const char* caption, const char* text)
{
    close_audio_and_window();
    message_box_printf(caption, "%s", text);
}

void install_program_services()
{
    core_hooks core = {};
    core.busy_indicator = busy_indicator;
    core.fatal_end = end_after_fault;
    core.show_message = show_message;
    set_core_hooks(&core);

    fatal_set_hook(end_without_window);
    set_fatal_report(report_fatal);

    terrain_hooks terrain = {};
    terrain.show_message = show_message;
    terrain.loading_status_reset = loading_status_reset;
    terrain.loading_progress_dots = loading_progress_dots;
    terrain.loading_done = loading_done;
    terrain.read_texture = read_texture;
    terrain.texture_name = get_texture_name;
    terrain.load_model = load_model;
    terrain.load_shape = load_sphere_set;
    terrain.begin_status_frame = begin_status_frame;
    terrain.end_status_frame = end_status_frame;
    terrain.draw_loading_screen = draw_loading_screen;
    terrain.discard_input_events = discard_input_events;
    terrain_set_hooks(&terrain);

    rider_position_log = {log_wants_point, add_log_point_at};
}
