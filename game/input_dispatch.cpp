// The event dispatcher and the control sums.
#include "game/input_dispatch.h"
#include "net/net_client.h"

#include "core/alloc.h"
#include "core/files.h"
#include "core/images.h"
#include "core/settings.h"
#include "game/bindings.h"
#include "game/control_hooks.h"
#include "game/frame_loop.h"
#include "game/game.h"
#include "game/messages.h"
#include "game/program.h"
#include "game/setting_widgets.h"
#include "game/setups.h"
#include "race/session.h"

#include <cstdio>

// Turns input events into menu, view and race actions, and turns held keys and axes into the
// control values of the watched rider or camera. Each event first updates the key values in
// control_table, then goes to the first taker in a fixed order: key capture, Esc, the open menu,
// the editor, the race keys. Once a tic, after that tic's events, the table is summed into
// control_sums, which drive the rider or the camera. dispatch_frame_start must run before a
// frame's tics, because it lifts the hold on menu keys.
control_entry control_table[kControlEntries];
float control_sums[control_count];
dispatch_state dispatch;

namespace {

constexpr uint32_t kTab = 9;
// The clutch closes again at most this fast: a full release takes 0.25 s.
constexpr float kClutchPerSecond = 4.0f;

// The columns are binding, control, sign and start value. Opposed keys share one control with
// opposite signs, so holding left and right together sums to 1 - 1 = 0.
const control_entry kControlTable[kControlEntries] = {
    {binding_left, control_steer, 1.0f, 0.0f},
    {binding_right, control_steer, -1.0f, 0.0f},
    {binding_throttle, control_throttle, 1.0f, 0.0f},
    {binding_front_brake, control_front_brake, 1.0f, 0.0f},
    {binding_rear_brake, control_rear_brake, 1.0f, 0.0f},
    {binding_upshift, control_shift, 1.0f, 0.0f},
    {binding_downshift, control_shift, -1.0f, 0.0f},
    {binding_clutch, control_clutch, 1.0f, 0.0f},
    {binding_dab, control_dab, 1.0f, 0.0f},
    {binding_back_up, control_back_up, 1.0f, 0.0f},
    {binding_lean_forward, control_lean, -1.0f, 0.0f},
    {binding_lean_backward, control_lean, 1.0f, 0.0f},
};

bool track_loaded()
{
    return game.track_folder != nullptr;
}

// A pressed key that is bound to the binding.
bool bound_press(uint32_t code, int pressed, int binding)
{
    // Key code 0 means the binding has no key; without the test an event of code 0 would trigger
    // every unbound action.
    uint32_t key = control_bindings[binding].key_code;
    return pressed && key != 0 && code == key;
}

bool yes(const menu_choice& c)
{
    return c.current == 1;
}

// Runs after each press a menu may have acted on, since the choice can change the riders or unload
// the track. Only the fall to the title view happens here; leaving it once a track is loaded is
// left to choose_view in the frame loop.
void after_menu_change(frame_loop_state* s)
{
    control_hooks.refresh_watched_rider();
    if (!track_loaded())
        s->view_state = view_title;
}

// Tab's round: first person, the editor if editor mode is on, chase, track cameras, first person.
// The next choose_view can overrule the result: with a local rider watched and spy off, the track
// cameras turn back into first person.
void cycle_view(frame_loop_state* s)
{
    switch (s->view_state) {
    case view_first_person:
        s->view_state = settings.editor_mode ? view_editor : view_chase;
        break;
    case view_editor:
        // The editor is told before the view changes, while view_state still names it.
        control_hooks.leave_editor();
        s->view_state = view_chase;
        break;
    case view_chase:
        s->view_state = view_track_cameras;
        break;
    default:
        s->view_state = view_first_person;
        break;
    }
}

void change_watched_rider(frame_loop_state* s, int direction)
{
    // The player's own rider can be left only during an online warm-up or with spy on.
    bool warm_up = control_hooks.online() && control_hooks.server_race_state() == kWarmupRaceState;
    if (s->watched_is_local && !warm_up && !game.spy)
        return;
    int order[kRiderSlots];
    int count = control_hooks.running_order(order, kRiderSlots);
    if (count <= 0)
        return; // nobody is ranked yet: the watched slot stays
    if (count > kRiderSlots)
        count = kRiderSlots;
    // A watched slot missing from the order keeps i = count, and then both directions land on the
    // last ranked rider: with count 5, back gives 4, and forward is limited to 4.
    int i = count;
    for (int k = 0; k < count; ++k)
        if (order[k] == s->watched_slot) {
            i = k;
            break;
        }
    // The step stops at both ends and does not wrap: from index 0 back stays at 0, and with count
    // 3 forward from 1 or 2 gives 2.
    int next = direction < 0 ? (i - 1 > 0 ? i - 1 : 0) : (i + 1 < count - 1 ? i + 1 : count - 1);
    s->watched_slot = order[next];
}

void largest_screenshot_number()
{
    const char* const* names = get_file_list();
    unsigned largest = 0;
    for (int i = 0; names && names[i]; ++i) {
        unsigned n;
        if (sscanf(names[i], "screenshot%u.ppm", &n) == 1 && n > largest && n < 100000000u)
            largest = n;
    }
    dispatch.screenshot_counter = int(largest);
}

// The keys of a race view with no menu open, in order; the first that acts
// ends the event's dispatch. In the editor only Pause and Tab act: the
// other bound keys share their keys with the editor's own ('[' and ']' are
// its strength keys), whose key presses reach here as well as their
// characters, and stepping, rewinding or changing the watched rider has no
// place in the editor's view.
void race_keys(frame_loop_state* s, uint32_t code, int pressed)
{
    const bool editing = s->view_state == view_editor;
    // No pausing while a server connection is sought or held; run_tic clears the flag on each
    // network step anyway.
    if (bound_press(code, pressed, binding_pause) && !connect_target) {
        s->paused = !s->paused;
        return;
    }
    if (!editing && bound_press(code, pressed, binding_step) && s->paused) {
        control_hooks.simulate_tick();
        return;
    }
    if (code == kTab && pressed) {
        cycle_view(s);
        return;
    }
    if (!editing && bound_press(code, pressed, binding_rewind)) {
        control_hooks.advance_to_time(-1);
        return;
    }
    if (!editing && bound_press(code, pressed, binding_skip)) {
        control_hooks.advance_to_time(1);
        return;
    }
    if (!editing && (bound_press(code, pressed, binding_prev) || bound_press(code, pressed, binding_next))) {
        change_watched_rider(s, bound_press(code, pressed, binding_prev) ? -1 : 1);
        return;
    }
    if (!editing && bound_press(code, pressed, binding_screenshot)) {
        take_screenshot(game.window_width, game.window_height);
        return;
    }
    if (pressed && code >= '0' && code <= '9') {
        int digit = int(code - '0');
        int cameras = control_hooks.track_camera_count();
        // Digit 0 gives -1, the free camera, and a digit beyond the last camera picks the last:
        // with 4 cameras, 3 gives index 2 and 9 gives index 3. With no cameras each digit gives
        // -1.
        dispatch.track_camera_index = (digit < cameras ? digit : cameras) - 1;
    }
}

void apply_to_rider(rider* r)
{
    const control_sink& k = rider_control_sink;
    float steer = control_sums[control_steer] * (yes(reverse_steering_choice) ? -1.0f : 1.0f);
    k.steer(r, steer);
    k.front_brake(r, control_sums[control_front_brake]);
    k.rear_brake(r, control_sums[control_rear_brake]);
    k.throttle(r, control_sums[control_throttle]);
    float dab_sum = control_sums[control_dab];
    float dab;
    if (yes(sticky_dab_choice)) {
        // Sticky dab flips only as the sum rises through 0.5, so a key held for many tics counts
        // once. The sum must drop below 0.5 before the next flip.
        if (dispatch.prev_dab_sum < 0.5f && dab_sum >= 0.5f)
            dispatch.sticky_dab_on = !dispatch.sticky_dab_on;
        dispatch.prev_dab_sum = dab_sum;
        dab = dispatch.sticky_dab_on ? 1.0f : 0.0f;
    } else {
        dab = dab_sum;
    }
    k.dab(r, dab);
    k.back_up(r, control_sums[control_back_up]);
    k.lean(r, control_sums[control_lean]);
    // The lever's last eighth is slack: a sum of 0.875 already gives 0, fully open, and 0.4375
    // gives 0.5. Larger sums would go negative, hence the clamp.
    float wanted = 1.0f - control_sums[control_clutch] * 8.0f / 7.0f;
    wanted = wanted < 0.0f ? 0.0f : wanted > 1.0f ? 1.0f : wanted;
    float current = k.clutch_now(r);
    // Opening takes effect at once, but closing is spread over tics: 4 * 1/128 = 0.03125 a tic, so
    // 32 tics from 0 to 1.
    if (wanted > current)
        k.clutch(r, current + kClutchPerSecond * float(seconds_per_tic));
    else
        k.clutch(r, wanted);
    float shift = control_sums[control_shift];
    // Analogue input becomes a plain -1, 0 or 1; a sum of exactly 0.5 is still no shift.
    k.shift(r, shift > 0.5f ? 1 : shift < -0.5f ? -1 : 0);
}

} // namespace

void reset_input_dispatch()
{
    // The working table is a copy because its values change with each event and tic, while
    // kControlTable keeps the start state.
    for (int i = 0; i < kControlEntries; ++i)
        control_table[i] = kControlTable[i];
    for (float& sum : control_sums)
        sum = 0.0f;
    current_menu = kMenuNone;
    menu_selection = 0;
    menu_switch_lock = 0;
    dispatch = dispatch_state{};
    dispatch.back_up_armed = 1;
    dispatch.track_camera_index = -1;
    dispatch.menu_seen = kMenuNone;
}

// Lets go of every control at once. A key still held down stays at 0 until its next press event; a
// control with an axis is read afresh on the next tic.
void release_control_keys()
{
    for (control_entry& e : control_table)
        e.value = 0.0f;
}

void dispatch_frame_start()
{
    // Taking the present menu as seen means that only changes made by this frame's own events set
    // the lock again.
    dispatch.menu_seen = current_menu;
    menu_switch_lock = 0;
}

void dispatch_input_event(frame_loop_state* s, uint32_t code, int pressed)
{
    // 1. The window's close request.
    if (is_named_key(code, named_key_close)) {
        program.quit_requested = 1;
        return;
    }
    // 2. A screen change holds back the rest of the frame's events.
    if (current_menu != dispatch.menu_seen)
        menu_switch_lock = 1;
    // A change made by one event is noticed here on the next, and the lock then lasts until the
    // next frame start. So two quick presses in one frame cannot choose a row and then act on the
    // screen it opened.
    dispatch.menu_seen = current_menu;
    // 3. Key values of the bound controls.
    for (control_entry& e : control_table) {
        // This comes before any early return for captures and menus, so a key released while a
        // menu is open still drops to 0 and does not stay stuck. One key may feed several entries.
        uint32_t key = control_bindings[e.binding].key_code;
        if (key != 0 && key == code)
            e.value = pressed ? 1.0f : 0.0f;
    }
    // 4.
    if (is_named_key(code, named_key_cursor_left))
        dispatch.cursor_left_down = pressed;
    // 5. A capture takes every press.
    if (capture.binding && pressed) {
        capture_key(code);
        return;
    }
    // During a capture Esc is an ordinary key that can be bound, so it must not also work the
    // menus.
    bool esc = is_named_key(code, named_key_esc) && !capture.binding;
    // 6. Esc opens the main menu or closes the open one; the menus never
    // act on it themselves.
    if (esc && pressed) {
        // Esc closes from any screen straight to none, not back one level, and it works even while
        // the switch lock is set.
        current_menu = current_menu == kMenuNone ? kMenuMain : kMenuNone;
        menu_selection = 0;
        if (current_menu != kMenuNone && !menu_switch_lock)
            control_hooks.menu_key(code);
        after_menu_change(s);
        return;
    }
    if (esc && current_menu != kMenuNone)
        return;
    // 7. A menu is open: presses go to it.
    if (!esc && current_menu != kMenuNone) {
        if (pressed) {
            if (!menu_switch_lock)
                control_hooks.menu_key(code);
            after_menu_change(s);
        }
        return;
    }
    // 8. No menu is open.
    if (s->view_state == view_editor) {
        // The editor has first refusal of both presses and releases; what it declines goes on to
        // the race keys.
        if (control_hooks.editor_key(code, pressed))
            return;
        race_keys(s, code, pressed);
        return;
    }
    // Tested before the title view returns, so the console also opens with no track loaded.
    if (bound_press(code, pressed, binding_console)) {
        current_menu = kMenuConsole;
        menu_selection = 0;
        return;
    }
    if (s->view_state == view_title)
        return;
    race_keys(s, code, pressed);
}

void apply_tic_controls(frame_loop_state* s)
{
    if (capture.binding)
        capture_step();
    // The sums are rebuilt from zero each tic; otherwise a held key would add 1 more every tic.
    for (float& sum : control_sums)
        sum = 0.0f;
    for (control_entry& e : control_table) {
        const control_binding& b = control_bindings[e.binding];
        // A binding with an axis overwrites whatever its key left in value, so the key's state has
        // no effect on it.
        if (b.axis)
            e.value = binding_axis_value(&b);
        control_sums[e.control] += e.value * e.sign;
    }
    // From here on the sums go unused under a menu, in the editor and on the title screen: neither
    // rider nor camera receives new values.
    if (current_menu != kMenuNone || s->view_state == view_editor || s->view_state == view_title)
        return;
    if (!s->watched_is_local) {
        if (s->view_state == view_chase)
            control_hooks.orbit_controls(control_sums);
        else if (s->view_state == view_track_cameras)
            control_hooks.track_camera_controls(control_sums);
        return;
    }
    if (control_hooks.time_trial()) {
        float back_up = control_sums[control_back_up];
        // Arming limits a held key to one restart; it must fall below 0.5 to arm again. The gate
        // count rises after each restart, so from 2, three aborts without throttle leave it at 5,
        // and opening the throttle sets it back to 2.
        if (dispatch.back_up_armed && back_up > 0.5f && yes(time_trial_abort_choice)) {
            control_hooks.restart_rider();
            session.restart_gates_back += 1;
            dispatch.back_up_armed = 0;
        }
        if (back_up < 0.5f)
            dispatch.back_up_armed = 1;
        if (control_sums[control_throttle] > 0.5f)
            session.restart_gates_back = 2;
    }
    rider* r = control_hooks.slot_rider(s->watched_slot);
    if (r && control_hooks.slot_status(s->watched_slot) == 0)
        apply_to_rider(r);
}

// A counter of 0 means the file list has not been scanned yet. If the scan finds 7, this returns 8
// and stores 9; if it finds nothing, it returns 1 and stores 2, so the scan is not repeated.
int next_screenshot_number()
{
    if (dispatch.screenshot_counter == 0) {
        largest_screenshot_number();
        int n = dispatch.screenshot_counter + 1;
        dispatch.screenshot_counter = n + 1;
        return n;
    }
    return dispatch.screenshot_counter++;
}

int take_screenshot(int width, int height)
{
    // The number is used up even when the write fails, so the next attempt gets a new name.
    int n = next_screenshot_number();
    char name[64];
    snprintf(name, sizeof name, "@screenshot%03d.png", n);
    int written = 0;
    if (width > 0 && height > 0) {
        // Three bytes a pixel, widened to size_t before multiplying so that a large window cannot
        // overflow int.
        size_t bytes = size_t(width) * size_t(height) * 3;
        auto* pixels = static_cast<uint8_t*>(checked_malloc(bytes));
        if (pixels && control_hooks.read_frame(pixels, width, height))
            written = write_png_file(name, pixels, width, height);
        checked_free(pixels);
    }
    if (written)
        show_messagef("Saved \"screenshot%03d.png\"", n);
    else
        show_messagef("Can't write \"screenshot%03d.png\"", n);
    return written;
}

namespace {
// Runs the reset during static initialisation, before main. It stands last because objects in one
// file are initialised in order of definition, so the table and dispatch state above are ready by
// then.
const int g_reset_at_load = (reset_input_dispatch(), 0);
} // namespace
