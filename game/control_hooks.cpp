// The defaults of the controls' hooks: no riders, no race, no menus, offline.
// The frame read-back is real: it needs only the GL.
#include "game/control_hooks.h"

#include "core/gl.h"

// Fills the table of function pointers with defaults during static initialization, so callers need
// no null test. A later reset_control_hooks drops whatever other modules have installed by then.
control_hooks_record control_hooks;

namespace {

rider* no_rider(int) { return nullptr; }
int empty_slot(int) { return 1; }
int no_running_order(int*, int) { return 0; }
int offline() { return 0; }
int no_warm_up() { return 0; }
void drop_text(const char*) {}
int no_time_trial() { return 0; }
void nothing() {}
void drop_code(uint32_t) {}
int editor_ignores(uint32_t, int) { return 0; }
void drop_seconds(int) {}
int no_cameras() { return 0; }
void drop_sums(const float*) {}

int read_gl_frame(uint8_t* pixels, int width, int height)
{
    // GL pads rows to four bytes by default. With 1 they are packed, so a row 5 pixels wide takes
    // 15 bytes, not 16, and fits the caller's buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    return 1;
}

} // namespace

void reset_control_hooks()
{
    // An entry left out here would become null, so a new hook needs its default in this list, in
    // the order of the struct.
    control_hooks = control_hooks_record{
        .slot_rider = no_rider,
        .slot_status = empty_slot,
        .running_order = no_running_order,
        .online = offline,
        .server_race_state = no_warm_up,
        .send_chat = drop_text,
        .time_trial = no_time_trial,
        .restart_rider = nothing,
        .menu_key = drop_code,
        .editor_key = editor_ignores,
        .leave_editor = nothing,
        .simulate_tick = nothing,
        .advance_to_time = drop_seconds,
        .track_camera_count = no_cameras,
        .orbit_controls = drop_sums,
        .track_camera_controls = drop_sums,
        .rebuild_bike_variants = nothing,
        .refresh_watched_rider = nothing,
        .read_frame = read_gl_frame,
    };
}

namespace {
const int g_reset_at_load = (reset_control_hooks(), 0);
} // namespace
