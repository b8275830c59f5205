// The frame pass: view choice, drawing, sound, step measurement, the tics
// and the upkeep after them.
#include "game/frame_loop.h"

#include "core/gl.h"
#include "core/fonts.h"
#include "game/game.h"
#include "game/control_hooks.h"
#include "game/input_dispatch.h"
#include "game/setups.h"
#include "game/setting_widgets.h"
#include "game/messages.h"
#include "game/options.h"
#include "game/program.h"
#include "game/race_start.h"
#include "game/projection.h"
#include "game/recording.h"
#include "game/text_util.h"
#include "net/net_client.h"
#include "riders/race_state.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/events.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "race/race_tic.h"
#include "race/session.h"
#include "riders/rider.h"
#include "script/script_sounds.h"
#include "sound/engine_sound.h"
#include "terrain/erosion.h"
#include "terrain/terrain.h"
#include "terrain/track.h"
#include "view/camera_control.h"
#include "view/cameras.h"
#include "view/frame.h"
#include "view/hud.h"
#include "view/lap_readout.h"
#include "view/loading_screen.h"
#include "view/race_overlay.h"
#include "view/menus.h"
#include "view/widgets.h"
#include "game/bindings.h"
#include "editor/editor.h"

#include <cmath>

int frame_time_histogram[kFrameTimeBins];
double min_step = 1.0;
double max_step = 0.0;
float frame_time_log[kFrameTimeLogCapacity];
int frame_time_log_count = 0;
frame_loop_state loop_state;
frame_phase_record frame_phases;

namespace {

constexpr float kNoticeLines = 30.0f;

// Adds the time since *mark to *sum and moves the mark to now.
void phase_end(double* sum, double* mark)
{
    const double now = wall_clock_seconds();
    *sum += now - *mark;
    *mark = now;
}

// A stutter probe at the end of a named stretch of work, while reports are on.
void probe(const char* name)
{
    if (stutter_threshold != 0.0)
        check_stutter(name);
}

bool track_loaded()
{
    return game.track_folder != nullptr;
}

// "Paused" and the warm-up notice: white with a shadow, centred across the
// window on a line of the 30-line overlay.
void draw_notice(const char* text, float line)
{
    begin_overlay_2d(kNoticeLines);
    tqglTranslatef(0.0f, line, 0.0f);
    draw_text_centered_shadow(1.0f, 1.0f, 1.0f, 1.0f, 0.0f, kNoticeLines * view_half_width / view_half_height, text);
    end_overlay_2d();
}

// The view drawn this frame. The rider and camera views join with the
// riders, the cameras and the frame composition; with no track loaded the
// title screen is the view.
void choose_view(frame_loop_state* s)
{
    int slot = s->watched_slot >= 0 && s->watched_slot < rider_slot_count ? s->watched_slot : 0;
    rider* watched = rider_slots[slot];
    s->watched_is_local = slot_status[slot] == slot_local_human;
    if (s->view_state == view_title && track_loaded()) {
        s->view_state = watched ? view_first_person : view_track_cameras;
        return;
    }
    if (game.spy && s->view_state == view_track_cameras) {
        s->watched_is_local = 0;
        return;
    }
    if (s->watched_is_local && s->view_state != view_editor && s->view_state != view_chase)
        s->view_state = view_first_person;
    if (!track_loaded())
        s->view_state = view_title;
    else if (!watched)
        s->view_state = view_track_cameras;
}

rider* watched_rider(const frame_loop_state* s)
{
    return s->watched_slot >= 0 && s->watched_slot < rider_slot_count ? rider_slots[s->watched_slot] : nullptr;
}

// The digit keys choose the track camera in the dispatcher; gate switching
// chooses it in the camera controls. Both see one index.
void orbit_camera_controls(const float* sums)
{
    orbit_controls(sums);
}

void track_side_controls(const float* sums)
{
    track_camera_index = dispatch.track_camera_index;
    track_camera_controls(sums, watched_rider(&loop_state), loop_state.paused);
    dispatch.track_camera_index = track_camera_index;
}

int camera_count()
{
    return track.cameras.count;
}

void install_camera_controls()
{
    control_hooks.orbit_controls = orbit_camera_controls;
    control_hooks.track_camera_controls = track_side_controls;
    control_hooks.track_camera_count = camera_count;
}

void draw_view(frame_loop_state* s)
{
    rider* watched = watched_rider(s);
    const int hud = startup_options.show_hud;
    int ticker = 0;
    switch (s->view_state) {
    case view_title:
        draw_loading_screen("");
        break;
    case view_first_person:
        if (watched) {
            draw_first_person_view(rider_get_torso_body(watched), s->watched_slot);
            if (hud)
                draw_hud(s->watched_slot);
            break;
        }
        [[fallthrough]];
    case view_chase:
        if (watched) {
            draw_third_person_view(watched, s->watched_is_local);
            if (hud)
                draw_hud(s->watched_slot);
            break;
        }
        [[fallthrough]];
    case view_track_cameras:
        track_camera_index = dispatch.track_camera_index;
        draw_track_camera_view();
        // The running order scrolls over a trackside camera only; the free
        // camera (index -1) is for looking round undisturbed.
        if (track_camera_index >= 0) {
            draw_running_order_ticker();
            ticker = 1;
        }
        // The watched rider's name belongs to a camera that follows him.
        if (hud && camera_tracking)
            draw_rider_message(s->watched_slot);
        break;
    case view_editor:
        editor_draw();
        break;
    default:
        break;
    }
    // The overlay stands over every view, the title screen and editor too.
    if (hud)
        draw_race_overlay(s->watched_slot, ticker);
}

// The frame of the current view with the notices and the open menu, into
// the back buffer of the frame begun.
void compose_frame(frame_loop_state* s, const frame_info* frame)
{
    tqglUseShader(shader_unlit);
    game.window_width = frame->width;
    game.window_height = frame->height;
    // A resized window's size is what the configuration keeps.
    if (program.opened_video_mode == video_mode_windowed) {
        run_options.xres = frame->width;
        run_options.yres = frame->height;
    }
    set_projection(frame->width, frame->height, float(fov_slider.value));
    draw_view(s);
    if (s->watched_is_local && race_warmup() && s->view_state != view_title)
        draw_notice("Warmup mode - collisions disabled", -1.0f - 28.0f);
    if (s->paused) {
        if (startup_options.show_pause_notice)
            draw_notice("Paused", -1.0f);
    } else if (startup_options.record_video && s->view_state != view_title) {
        video_record_frame(game.window_width, game.window_height);
    }
    tqglUseShader(shader_unlit);
    draw_menu();
    probe("draw");
}

// Draws the frame and hands it to the GL, which on a software driver
// rasterises it on threads of its own; returns the frame begun, or null
// when none may be drawn (the window minimised, moving or changing mode).
// The buffer swap waits for that work, so it comes later, in finish_frame.
const frame_info* draw_frame(frame_loop_state* s)
{
    frame_info* frame = window_begin_frame(program.main_window);
    if (!frame)
        return nullptr;
    compose_frame(s, frame);
    glFlush();
    return frame;
}

// Shows a drawn frame. Returns 0 when the buffer swap failed (the window is
// gone).
int finish_frame()
{
    window* w = program.main_window;
    if (startup_options.gl_finish)
        glFinish();
    int swapped = window_end_frame(w);
    probe("flip");
    return swapped;
}

double next_setup_report = kSetupReportSeconds;

void read_tic_input(frame_loop_state* s, double deadline, double now)
{
    window* w = program.main_window;
    if (!w)
        return;
    int seconds = int(std::floor(deadline));
    int microseconds = int((deadline - std::floor(deadline)) * 1e6);
    for (;;) {
        uint32_t code;
        int pressed;
        int got = deadline >= now ? get_event(&w->input, &code, &pressed)
                                  : get_event_before(&w->input, seconds, microseconds, &code, &pressed);
        if (!got)
            break;
        probe("getmessage");
        // Taking the event pumped the window's messages, which may have
        // moved the pointer since the frame read it: a click or key goes
        // where the pointer is now, not where it was when the frame began.
        read_cursor();
        dispatch_input_event(s, code, pressed);
    }
}

void run_tic(frame_loop_state* s)
{
    // The tic's wall-clock deadline: the frame's last tic ends now.
    double t = s->tics_done + seconds_per_tic;
    read_tic_input(s, t + (s->now - s->frame_target), s->now);
    probe("processmessage");
    apply_tic_controls(s);
    // Offline the world stands still under a menu opened over the own rider,
    // and while the editor is shown.
    bool menu_holds = current_menu != kMenuNone && s->watched_is_local && !race_online();
    bool editing = s->view_state == view_editor;
    if (editing && !menu_holds)
        editor_frame();
    probe("action");
    if (connect_target || server_socket != -1) {
        net_client_step(game.sim_clock);
        s->paused = 0;
    }
    if (!track_loaded()) {
        s->view_state = view_title;
        probe("net");
        return;
    }
    probe("net");
    bool editor_holds = editing && !race_online();
    // Online the race waits for the server's first clock.
    bool waiting_for_server = race_online() && server_tic_estimate <= 0;
    if (!s->paused && s->view_state != view_title && !menu_holds && !editor_holds && !waiting_for_server)
        simulate_tick();
    probe("tic");
    if (startup_options.record_audio_file)
        audio_record_tic(program.audio, program.audio_record_file);
}

void report_setups_when_due()
{
    if (game.sim_clock < next_setup_report)
        return;
    next_setup_report = game.sim_clock + kSetupReportSeconds;
    report_setup_changes();
}

void upkeep(frame_loop_state* s)
{
    if (s->view_state == view_title) {
        report_setups_when_due();
        return;
    }
    if (startup_options.warp && restart_race_when_done())
        s->watched_slot = session.watched_slot;
    if (session.erosion_rate > 0 && race_terrain.heights) {
        const float* position = nullptr;
        float at[3];
        for (int k = 0; k < rider_slot_count && !position; ++k)
            if (rider_slots[k] && slot_status[k] == slot_local_human) {
                const dReal* p = dBodyGetPosition(rider_get_frame_body(rider_slots[k]));
                at[0] = float(p[0]), at[1] = float(p[1]), at[2] = float(p[2]);
                position = at;
            }
        int lock = race_terrain.edit_lock;
        race_terrain.edit_lock = 0;
        erosion_update(&race_terrain, position, float(session.erosion_rate) / 1024.0f, current_tic);
        race_terrain.edit_lock = lock;
        probe("erode");
    }
    if (race_terrain.heights) {
        reshade_period = s->view_state == view_editor ? 0 : int(std::exp(std::log(2.0) * reshade_delay_slider.value) - 1.0);
        terrain_update(&race_terrain);
    }
    age_messages(game.sim_clock);
    probe("update");
    report_setups_when_due();
}

} // namespace

void read_cursor()
{
    program.cursor_x = program.cursor_x_axis ? float(axis_read(program.cursor_x_axis)) : 0.0f;
    program.cursor_y = program.cursor_y_axis ? float(axis_read(program.cursor_y_axis)) : 0.0f;
}

double wall_clock_seconds()
{
    int seconds, microseconds;
    get_time(&seconds, &microseconds);
    return seconds + microseconds * 0.000001;
}

int frame_time_bin(double elapsed)
{
    double limit = seconds_per_tic;
    for (int bin = 0; bin < kFrameTimeBins - 1; ++bin, limit *= 2.0)
        if (elapsed < limit)
            return bin;
    return kFrameTimeBins - 1;
}

float online_step_factor(int estimate, int tic, int drop_tic)
{
    const float T = float(seconds_per_tic);
    float behind = float(estimate - tic - 1) * T;
    auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; };
    if (behind < 0.0f)
        return (clamp01(behind + 1.0f) + 1.0f) * 0.5f;
    if (tic < drop_tic)
        return clamp01(behind) * 3.0f + 1.0f;
    return clamp01(8.0f * behind) * 0.125f + 1.0f;
}

double measure_frame_step(frame_loop_state* s)
{
    double now = wall_clock_seconds();
    double elapsed = now - s->prev_frame_time;
    ++frame_time_histogram[frame_time_bin(elapsed)];
    double step;
    float lock_fps = race_online() ? 0.0f : startup_options.lock_fps;
    const bool warp = startup_options.warp && !race_online();
    if (lock_fps > 0.0f) {
        double frame = 1.0 / double(lock_fps);
        if (elapsed < frame) {
            wait_seconds(frame + s->prev_frame_time - now);
            now = wall_clock_seconds();
        }
        step = frame;
    } else if (warp) {
        step = kWarpTicsPerFrame * seconds_per_tic;
    } else {
        while (elapsed < seconds_per_tic) {
            wait_seconds(seconds_per_tic - elapsed);
            now = wall_clock_seconds();
            elapsed = now - s->prev_frame_time;
        }
        step = elapsed < kMaxFrameStep ? elapsed : kMaxFrameStep;
    }
    if (step < min_step)
        min_step = step;
    if (step > max_step)
        max_step = step;
    if (race_online())
        step *= online_step_factor(server_tic_estimate, current_tic, gate_drop_tic);
    if (frame_time_log_count < kFrameTimeLogCapacity)
        frame_time_log[frame_time_log_count++] = float(now - s->prev_frame_time);
    s->now = now;
    return step;
}

int run_due_tics(frame_loop_state* s)
{
    int tics = 0;
    while (s->frame_target > s->tics_done) {
        run_tic(s);
        s->tics_done += seconds_per_tic;
        ++tics;
    }
    return tics;
}

void frame_loop_reset(frame_loop_state* s)
{
    *s = frame_loop_state{};
    frame_phases = frame_phase_record{};
    s->prev_frame_time = wall_clock_seconds();
}

float engine_sound_master(const frame_loop_state& s)
{
    if (s.paused || s.view_state == view_editor)
        return 0.0f;
    if (current_menu == kMenuNone)
        return 1.0f;
    // A menu over the own rider holds the race, so its engine is silent; a
    // watched replay goes on under the menu, a little quieter.
    return s.watched_is_local ? 0.0f : 0.25f;
}

void frame_loop_begin(frame_loop_state* s)
{
    frame_loop_reset(s);
    install_camera_controls();
    reset_camera_control();
}

int run_frame_pass(frame_loop_state* s)
{
    if (program.quit_requested)
        return 0;
    double mark = wall_clock_seconds();
    choose_view(s);
    const frame_info* drawn = draw_frame(s);
    phase_end(&frame_phases.draw, &mark);
    if (program.audio) {
        const float master = engine_sound_master(*s);
        update_engine_sounds(master);
        update_script_sounds(float(0.1 * volume_slider.value * master),
                             float(0.1 * competitor_volume_slider.value));
        audio_update(program.audio);
        probe("sound");
    }
    double step = measure_frame_step(s);
    s->frame_target += step;
    game.sim_clock += step;
    read_cursor();
    dispatch_frame_start();
    menu_pointer_frame(int(program.cursor_x), int(program.cursor_y), dispatch.cursor_left_down,
                       capture.binding != 0);
    phase_end(&frame_phases.sound, &mark);
    // The tics run while the GL is still rasterising the frame drawn above:
    // they only change what the next frame draws, and the picture is shown
    // once they are done.
    const int status_frames = program.status_frames_shown;
    run_due_tics(s);
    phase_end(&frame_phases.tics, &mark);
    upkeep(s);
    s->prev_frame_time = s->now;
    phase_end(&frame_phases.upkeep, &mark);
    ++frame_phases.frames;
    if (!drawn)
        return 1;
    // A loading screen shown meanwhile (a track loaded by a key, the warp
    // restart or the server) swapped buffers of its own: the frame drawn
    // above is gone, so the view is drawn again as it is now.
    if (program.status_frames_shown != status_frames) {
        choose_view(s);
        compose_frame(s, drawn);
        phase_end(&frame_phases.draw, &mark);
    }
    const int swapped = finish_frame();
    phase_end(&frame_phases.swap, &mark);
    return swapped;
}

void run_frame_loop()
{
    frame_loop_state& s = loop_state;
    frame_loop_begin(&s);
    while (run_frame_pass(&s)) {
    }
}
