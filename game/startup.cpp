// Start-up in its fixed order: log, settings and "@config", command line,
// window and OpenGL, file index, data lists, sound, the first frame, input
// and bindings; then the whole run. The riders, the demos and the
// first track join this order with their modules, each at its place (marked
// below).
#include "game/program.h"
#include "game/net_link.h"
#include <cstring>
#include "net/net_client.h"
#include "riders/race_fields.h"

#include "core/files.h"
#include "core/settings.h"
#include "core/fonts.h"
#include "core/gl.h"
#include "core/job_pool.h"
#include "core/textures.h"
#include "game/bindings.h"
#include "game/config.h"
#include "game/frame_loop.h"
#include "game/game.h"
#include "game/input_dispatch.h"
#include "game/messages.h"
#include "game/options.h"
#include "game/race_start.h"
#include "game/recording.h"
#include "game/setting_widgets.h"
#include "game/setups.h"
#include "game/text_util.h"
#include "game/video_modes.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/events.h"
#include "platform/gl_context.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/window.h"
#include "race/points_series.h"
#include "race/track_load.h"
#include "riders/physics.h"
#include "riders/stock_shapes.h"
#include "sound/engine_sound.h"
#include "script/script_sounds.h"
#include "terrain/lighting.h"
#include "terrain/loading_status.h"
#include "terrain/track_catalogue.h"
#include "view/loading_screen.h"
#include "view/menu_lists.h"
#include "view/menus.h"
#include "game/control_hooks.h"
#include "game/demo_list.h"
#include "replay/demo_play.h"

#include <cstdio>

program_record program;

const char* const kNamedKeyNames[named_key_count] = {
    "up",  "down",         "left",        "right",   "enter",     "keypad enter", "esc",
    "pause", "cursor-left", "cursor-right", "page up", "page down", "close",
};

namespace {

constexpr const char* kWindowTitle = "Tarnhill";
constexpr int kDrawableWaitMicroseconds = 62500;

int open_home_and_end()
{
    open_home_folder();
    reap_home_folder_openers(1);
    return 0;
}

// The home folder is created here, and the log goes to "lastlog.txt" in it
// unless VEMB_LOGFILE names another file.
void open_log()
{
    const char* home = get_search_dir(0);
    if (home) {
        make_parent_dirs(home);
        log_printf("VEMB_LOGFILE=%slastlog.txt", home);
    }
    log_printf("Tarnhill version %s\n", kBuildStamp);
}

// Opens the window in the chosen video mode. A windowed size the display
// cannot show is held to one it can, and a mode whose window cannot be made
// falls back to the default mode; either is said on screen, and "@config"
// then keeps what opened, so a bad file cannot stop every later start.
bool open_window()
{
    set_gl_version(startup_options.gl_major, startup_options.gl_minor, startup_options.gl_profile);
    int choice = video_mode_choice.current;
    if (choice < 0 || choice >= program.video_mode_count)
        choice = video_mode_default_fullscreen;
    int width, height, flags;
    if (choice == video_mode_windowed) {
        width = run_options.xres;
        height = run_options.yres;
        if (clamp_window_size(&width, &height)) {
            show_messagef("Window size %dx%d cannot be shown; using %dx%d", run_options.xres, run_options.yres, width,
                          height);
            run_options.xres = width;
            run_options.yres = height;
        }
        flags = startup_options.colour_bits;
    } else {
        width = program.video_modes[choice].width;
        height = program.video_modes[choice].height;
        flags = startup_options.colour_bits | window_open_fullscreen;
    }
    program.main_window = window_open_gl(kWindowTitle, width, height, flags, 0, startup_options.depth_bits, 0, 0);
    if (!program.main_window && choice != video_mode_default_fullscreen) {
        show_messagef("Can't open the %s window; using the default video mode",
                      choice == video_mode_windowed ? "windowed" : program.video_modes[choice].label);
        choice = video_mode_default_fullscreen;
        video_mode_choice.current = choice;
        program.main_window = window_open_gl(kWindowTitle, 0, 0, startup_options.colour_bits | window_open_fullscreen, 0,
                                             startup_options.depth_bits, 0, 0);
    }
    if (!program.main_window) {
        // Nothing shows: the player reads it on the terminal.
        fputs("Can't create window!\n", stderr);
        return false;
    }
    program.opened_video_mode = choice;
    return true;
}

// OpenGL 3.1 is the least the programs need on the desktop; an ES context
// runs them from ES 3.0 on.
bool gl_version_too_old()
{
    if (gl_info.is_es)
        return gl_info.major < 3;
    return gl_info.major < 3 || (gl_info.major == 3 && gl_info.minor < 1);
}

// Modified or missing stock shapes only forbid joining a server.
int check_stock_shapes()
{
    char hex[41];
    stock_shapes_digest(hex);
    if (stock_shapes_match(hex))
        return 1;
    log_printf("Fixed file mismatch\n");
    return 0;
}

// The start track's folder, or without one the track "@config" named. 0
// when "--track" named a folder the catalogue does not hold.
int select_start_track()
{
    const char* folder = game.start_track ? game.start_track : game.default_track_name;
    int index = folder ? find_track_folder(folder) : -1;
    if (index >= 0)
        game.track_choice = index;
    return !game.start_track || index >= 0;
}

void open_sound()
{
    window* w = program.main_window;
    if (startup_options.record_audio_file) {
        program.audio_record_file = file_open(startup_options.record_audio_file, "wb");
        if (!program.audio_record_file)
            log_printf("Can't create '%s': no sound is recorded\n", startup_options.record_audio_file);
        program.audio = audio_open_readback(w, kRecordAudioRate, kRecordAudioFramesPerTic);
    } else if (!startup_options.nosound) {
        program.audio = audio_open(w);
    }
    script_sound_device = program.audio;
}

// Waits until the window can be drawn and returns holding its surface. Input
// arriving meanwhile is thrown away, except that a close request is kept.
void wait_until_drawable()
{
    uint32_t code;
    int pressed;
    while (!window_begin_frame(program.main_window)) {
        while (get_event(&program.main_window->input, &code, &pressed))
            if (code == close_code)
                program.quit_requested = 1;
        sleep_time(0, kDrawableWaitMicroseconds);
    }
}

// The first frame, drawn in the surface wait_until_drawable took. 0 when its
// swap failed.
int first_frame()
{
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.196078f, 0.6f, 0.8f, 0.0f);
    glEnable(GL_CULL_FACE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    load_fonts();
    program.tach_texture = read_texture("!@tach.png");
    program.shifter_texture = read_texture("!@shifter.png");
    program.pitboard_texture = read_texture("!@pitboard.png");
    title_texture = read_texture("!@title.png");
    return window_end_frame(program.main_window);
}

void open_input()
{
    window_input* input = &program.main_window->input;
    program.cursor_x_axis = axis_open(input, "cursor-x");
    program.cursor_y_axis = axis_open(input, "cursor-y");
    // The control bindings, each key value released first.
    binding_input = input;
    release_control_keys();
    resolve_all_bindings();
    for (int i = 0; i < named_key_count; ++i)
        key_from_name(input, kNamedKeyNames[i], &program.named_keys[i]);
}

} // namespace

int program_startup(int argc, const char* const* argv)
{
    // 1. "--open-home" alone: the home folder in the desktop's file browser.
    if (only_open_home(argc, argv))
        return open_home_and_end();
    // 2. Standard output carries the video stream; on POSIX it is binary
    // already. A closed stream must fail its writes, not end the program.
    clear_message_log();
    ignore_broken_pipe();
    // 3. The home folder and the log.
    open_log();
    install_program_services();
    // 4. Knock-out delays and the server history.
    memset(knockout_tics, 0, sizeof knockout_tics);
    clear_server_history();
    // 5. The Video Mode choice.
    disable_display_scaling();
    build_video_modes(get_display_modes());
    // 6. Built-in defaults that depend on code: the bike and stability 100,
    // graphics preset 0, the track lighting.
    reset_bike_setup();
    apply_graphics_preset(0);
    lighting_defaults(&track_light);
    // 7. and 8.
    read_config();
    take_setup_snapshot();
    // 9. run_options from the graphics settings; no engine voice yet; the
    // demo riders come with their module.
    clear_engine_voices();
    derive_run_options(graphics_values_from_widgets());
    settings.reshade_delay = float(reshade_delay_slider.value);
    // 10. The command line.
    switch (process_command_line(argc, argv)) {
    case command_line_status::error:
        return 1;
    case command_line_status::open_home:
        return open_home_and_end();
    case command_line_status::run:
        break;
    }
    // 11. The window with its OpenGL context.
    if (!open_window())
        return 1;
    // 12. GL entry points and driver strings.
    tqglInit();
    log_printf("GL_VENDOR: %s\n", gl_info.vendor);
    log_printf("GL_RENDERER: %s\n", gl_info.renderer);
    log_printf("GL_VERSION: %s\n", gl_info.version);
    log_printf("GL_EXTENSIONS: %s\n", gl_info.extensions);
    // 13.
    if (gl_version_too_old()) {
        log_printf("OpenGL version too old\n");
        return startup_closes_from_audio;
    }
    // 14.
    if (!create_shaders()) {
        fputs("Can't initialize shaders\n", stderr);
        return 1;
    }
    // 15. The file index shows its own captions.
    busy_indicator();
    get_file_list();
    // 16.
    program.shapes_ok = check_stock_shapes();
    // 17. Appearance lists: with the riders' skins.
    // 18.
    if (!scan_tracks()) {
        fputs("No tracks found\n", stderr);
        return 1;
    }
    // 19. The demo list (the demo services first: the playback page asks
    // them). 20. Every ".series" file of the index.
    install_demo_services();
    build_demo_list();
    read_series_list();
    // 21.
    const bool start_track_found = select_start_track();
    // 22.
    open_sound();
    // 23. and 24.
    wait_until_drawable();
    if (ground_mipmaps_choice.current == 0)
        settings.ground_mipmaps = 0;
    // 25.
    if (!first_frame())
        return startup_closes_from_audio;
    // 26. Cursor axes, bindings and named keys.
    open_input();
    // 27. The arrays of the object bins, cameras and position log: with them.
    // 28. The physics world with its contact group (ODE initialised first).
    // Without it no race can run, but the menus and the title still can.
    if (!physics_create())
        log_printf("Races cannot run without the physics world\n");
    log_printf("Race tic on %d threads\n", job_pool_set_threads(startup_options.race_threads));
    // 29. The command line's demo gives the start track.
    int play_demo = open_command_line_demo() && game.start_track;
    // 30. Every slot empty; one computer rider at the first gate.
    for (int& gate : game.lineup)
        gate = 0;
    if (!demo_path)
        game.lineup[0] = 2;
    // The menus' lists: the Track choice, the appearance variants, the series.
    menus_init();
    control_hooks.menu_key = menu_key;
    control_hooks.rebuild_bike_variants = [] { relist_appearance(2); };
    // 31. The start track; without one the title screen shows.
    install_race_services();
    install_net_client();
    int loaded = load_start_track(play_demo);
    if (game.start_track && !loaded) {
        // The named folder is there but does not load: race the track the
        // player would otherwise have met first.
        int fallback = game.default_track_name ? find_track_folder(game.default_track_name) : -1;
        if (fallback < 0 || fallback == game.track_choice)
            fallback = game.track_choice == 0 ? 1 : 0;
        if (fallback < track_catalogue.count) {
            game.track_choice = fallback;
            loaded = load_start_track(0);
        }
    }
    if (game.start_track && loaded && (!start_track_found || game.track_choice != find_track_folder(game.start_track)))
        show_messagef("Track %.200s not found; racing %s", game.start_track,
                      track_state.long_name ? track_state.long_name : track_state.folder);
    game.start_track = nullptr;
    // 32.
    demo_path = nullptr;
    game.window_width = run_options.xres;
    game.window_height = run_options.yres;
    // 33. The main menu opens, except when joining a server.
    current_menu = connect_target ? kMenuNone : kMenuMain;
    return startup_runs_frame_loop;
}

int tarnhill_main(int argc, const char* const* argv)
{
    int result = program_startup(argc, argv);
    if (result == startup_runs_frame_loop) {
        run_frame_loop();
        return program_shutdown(0);
    }
    if (result == startup_closes_from_audio)
        return program_shutdown(1);
    return result;
}
