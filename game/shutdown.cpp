// Shutdown in its fixed order, each later step announced on the loading
// screen and in the log. The network client, the series, the racing lines,
// the riders, the scripts, the demos and the track take their steps here
// with their modules (marked).
#include "game/net_link.h"
#include "net/net_socket.h"
#include "game/demo_list.h"
#include "game/program.h"

#include "core/alloc.h"
#include "core/files.h"
#include "core/fonts.h"
#include "core/intern.h"
#include "core/job_pool.h"
#include "race/points_series.h"
#include "core/models.h"
#include "core/textures.h"
#include "game/bindings.h"
#include "game/config.h"
#include "game/key_camera.h"
#include "view/billboards.h"
#include "view/menus.h"
#include "game/race_start.h"
#include "game/recording.h"
#include "game/video_modes.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/gl_context.h"
#include "platform/log.h"
#include "race/racing_line_files.h"
#include "riders/physics.h"
#include "riders/sphere_set.h"
#include "sound/engine_sound.h"
#include "terrain/loading_status.h"
#include "terrain/track_catalogue.h"

namespace {

void close_axis(axis_handle** axis)
{
    if (*axis)
        axis_close(*axis);
    *axis = nullptr;
}

} // namespace

int program_shutdown(int from_audio)
{
    if (!from_audio) {
        // 1. Disconnect. 2. The event being raced goes into its series'
        // standings.
        leave_server();
        net_cleanup();
        update_series_standings();
        free_series_list();
        // 3. The racing lines of the loaded skill go back to the track while
        // learning is on; then the store is emptied.
        // 5. The riders ("Deallocating bikes"), 6. the track script and its
        // sounds, 7. the demos and 8. the track.
        shutdown_race();
        // 4. and 9. The contact group, the physics world and ODE's tables.
        physics_destroy();
        job_pool_stop();
        // 10. The growable arrays of the object bins, cameras and position log.
        show_status("Freeing memory (1)");
        clear_position_log();
        free_camera_keys();
        // 11.
        show_status("Closing input devices");
        close_axis(&program.cursor_x_axis);
        close_axis(&program.cursor_y_axis);
        close_binding_axes();
        binding_input = nullptr;
    }
    // 12.
    show_status("Closing audio");
    if (program.audio) {
        audio_close(program.audio);
        program.audio = nullptr;
    }
    if (program.audio_record_file) {
        file_close(program.audio_record_file);
        program.audio_record_file = nullptr;
    }
    // 13.
    show_status("Writing config files");
    write_config();
    // 14. Winsock: with the network client.
    // 15.
    show_status("Freeing memory (2)");
    free_interned_texts();
    free_track_catalogue();
    // 16. The appearance lists, the demo list, the sound tables and their
    // samples.
    menus_shutdown();
    free_demo_list();
    free_sound_tables();
    show_status("Freeing memory (3)");
    free_video_modes();
    video_record_free();
    // 17.
    show_status("Freeing file list");
    free_file_index();
    // 18.
    show_status("Freeing memory (4)");
    free_sphere_sets();
    // 19.
    show_status("Deleting textures");
    delete_textures(1);
    show_status("Deleting models");
    delete_models(1);
    // 20.
    free_fonts();
    if (program.main_window) {
        window_close_gl(program.main_window);
        program.main_window = nullptr;
    }
    log_printf(nullptr);
    dump_allocations();
    sleep_time(1, 0);
    return 0;
}
