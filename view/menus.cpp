// The menu system's shared part: the screen state, the hooks with their
// defaults, draw_menu and menu_key, the background, the titled frame, the
// selection rule and the pointer's hover and drag.
#include "view/menus.h"

#include "core/fonts.h"
#include "core/gl.h"
#include "game/messages.h"
#include "game/program.h"
#include "game/projection.h"
#include "game/race_start.h"
#include "view/menu_lists.h"
#include "view/menu_race.h"
#include "view/menu_series.h"
#include "view/menus_local.h"

// Routes drawing, keys and pointer moves to the screen that current_menu names, by looking it up
// in one table of drawers, key handlers and row lists. The screens share one selection and one
// switch lock. Race loading, demos and the server are reached through menu_hooks, whose defaults
// let callers use the hooks without a null test. A pointer move either becomes a drag key for the
// open screen or puts the selection on the row under it.
const char* const menu_build_stamp = "2021-11-26-1614 snapshot";

int current_menu = menu_none;
int menu_selection = 0;
// Set by menu_go and when a race is started from the menus; while it is not 0, dragging with the
// left button held sends no keys.
int menu_switch_lock = 0;

namespace {

void no_server() {}

void unbuilt_screen(int, const char* title)
{
    show_messagef("%s is not in this version", title);
}

int no_demos()
{
    return 0;
}

const char* no_demo_name(int)
{
    return nullptr;
}

void no_demo_play(int, int) {}

void no_variants() {}

// The pointer as the hover test saw it last and as the previous frame had it.
struct pointer_memory {
    // Two positions are kept because hovering is skipped during a drag or a capture. Comparing
    // with the last hover position afterwards still notices the movement made in between.
    int hover_x, hover_y;
    int frame_x, frame_y;
    int seen; // 0 until the first frame
};

pointer_memory pointer;

} // namespace

menu_hooks_record menu_hooks = {
    .load_track = start_race_from_menu,
    .leave_server = no_server,
    .open_unbuilt_screen = unbuilt_screen,
    .demo_count = no_demos,
    .demo_name = no_demo_name,
    .play_demo = no_demo_play,
    .rebuild_bike_variants = no_variants,
};

void reset_menu_hooks()
{
    // These values go by position, so they must follow the field order of the record.
    menu_hooks = {start_race_from_menu, no_server, unbuilt_screen, no_demos, no_demo_name, no_demo_play, no_variants};
}

bool menu_code_is(uint32_t code, int named)
{
    return is_named_key(code, named);
}

bool menu_code_is_enter(uint32_t code)
{
    return menu_code_is(code, named_key_enter) || menu_code_is(code, named_key_keypad_enter);
}

void open_menu(int screen)
{
    current_menu = screen;
    menu_selection = 0;
}

void menu_go(int screen)
{
    open_menu(screen);
    menu_switch_lock = 1;
}

// May return -1 or one past the last row; the caller has to bring the result into range.
int menu_candidate(uint32_t code)
{
    if (menu_code_is(code, named_key_down))
        return menu_selection + 1;
    if (menu_code_is(code, named_key_up))
        return menu_selection - 1;
    return menu_selection;
}

int menu_select_clamped(int candidate, int last)
{
    // The lower bound is tested last, so a list with last = -1 still gives row 0.
    if (candidate > last)
        candidate = last;
    if (candidate < 0)
        candidate = 0;
    menu_selection = candidate;
    return candidate;
}

void draw_view_quad(float grey, float alpha)
{
    // Blending is left on when this returns; draw_menu_background turns it off after its text.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, blank_texture);
    float g = view_half_width, h = view_half_height;
    imm_color[0] = imm_color[1] = imm_color[2] = grey;
    imm_color[3] = alpha;
    tqglBegin(GL_QUADS);
    imm_in_primitive = 1;
    tqglVertex2f_back(-g, h);
    tqglVertex2f_back(-g, -h);
    tqglVertex2f_back(g, -h);
    tqglVertex2f_back(g, h);
    imm_in_primitive = 0;
    tqglEnd();
    // The colour is global state, so white is put back for whatever draws next.
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
}

void draw_menu_background()
{
    tqglMatrixMode(GL_MODELVIEW);
    tqglPushMatrix();
    tqglLoadIdentity();
    tqglUseShader(shader_unlit);
    draw_view_quad(0.2f, 0.5f);
    float g = view_half_width, h = view_half_height;
    // One text line is 1/32 of the window height down in the corner.
    tqglLoadIdentity();
    tqglTranslatef(g, -h, -1.0f);
    // The window is 2h high, so lines of h / 16 fill it with 32.
    float unit = h / 16.0f;
    tqglScalef(unit, unit, unit);
    draw_text_right_shadow(0.75f, 0.75f, 0.75f, 1.0f, 0.0f, menu_build_stamp);
    glDisable(GL_BLEND);
    tqglPopMatrix();
}

// Leaves the pen on the Back row, from which the screens step down or across. The layout stays
// open, so the caller ends it with end_overlay_2d.
void begin_titled_screen(const char* title, menu_button* back, pen2* pen, pen2* scale)
{
    draw_menu_background();
    begin_menu_layout(kMenuLines, 0.0f, -(1.0f + frame_border), pen, scale);
    draw_text_box(title, menu_palette.label.text, menu_palette.label.frame, button_width, 0.0f);
    advance_text_pen(pen, 0.0f, -2.0f);
    draw_button(back, menu_selection == 0, *pen, *scale, button_width, 0.0f);
}

namespace {

// The screen table, in id order. The menu_switch_lock, Esc and release rules
// are the dispatcher's (game/input_dispatch.cpp); the table only says which
// drawer, key handler and row list belong to the open screen.
const menu_screen_entry kScreens[] = {
    {menu_main, kMainMenuLastRow, draw_main_menu, main_menu_key, main_menu_rows},
    {menu_new_race, kNewRaceLastRow, draw_new_race, new_race_key, new_race_rows},
    {menu_chooser, kChooserLastRow, draw_chooser, chooser_key, chooser_rows},
    {menu_playback, kPlaybackLastRow, draw_playback, playback_menu_key, playback_rows},
    {menu_series_list, kSeriesListLastRow, draw_series_list, series_list_key, series_list_rows},
    {menu_series_event, kSeriesEventLastRow, draw_series_standings, series_event_key, series_event_rows},
    {menu_time_trial, kTimeTrialLastRow, draw_time_trial, time_trial_key, time_trial_rows},
    {menu_bike_setup, kBikeSetupLastRow, draw_bike_setup_menu, bike_setup_menu_key, bike_setup_rows},
    {menu_suspension, kSuspensionLastRow, draw_suspension_menu, suspension_menu_key, suspension_rows},
    {menu_stability, kStabilityLastRow, draw_stability_menu, stability_menu_key, stability_rows},
    {menu_controls, kControlsLastRow, draw_controls_menu, controls_menu_key, controls_rows},
    {menu_graphics, kGraphicsLastRow, draw_graphics_menu, graphics_menu_key, graphics_rows},
    {menu_advanced_graphics, kAdvancedGraphicsLastRow, draw_advanced_graphics, advanced_graphics_key,
     advanced_graphics_rows},
    {menu_multiplayer, kMultiplayerLastRow, draw_multiplayer_menu, multiplayer_menu_key, multiplayer_rows},
    {menu_console, -1, draw_console_screen, console_screen_key, nullptr},
    {menu_quit, -1, draw_quit_screen, quit_screen_key, nullptr},
};

constexpr int kScreenCount = int(sizeof kScreens / sizeof kScreens[0]);

} // namespace

// menu_none has no entry and gives null, so callers test the result.
const menu_screen_entry* menu_screen_row(int screen)
{
    for (const menu_screen_entry& e : kScreens)
        if (e.screen == screen)
            return &e;
    return nullptr;
}

const menu_screen_entry* menu_screen_table(int* count)
{
    *count = kScreenCount;
    return kScreens;
}

void draw_menu()
{
    if (const menu_screen_entry* e = menu_screen_row(current_menu))
        e->draw();
}

void menu_key(uint32_t code)
{
    if (const menu_screen_entry* e = menu_screen_row(current_menu))
        e->key(code);
    // Runs after each key, whichever screen took it, so a track picked in another screen reaches
    // game.track_choice too.
    sync_track_setting();
}

const hit_rect* const* menu_row_list(int screen)
{
    const menu_screen_entry* e = menu_screen_row(screen);
    // The console and quit screens have no row list; null tells the caller that the pointer cannot
    // select a row there.
    return e && e->pointer_rows ? e->pointer_rows() : nullptr;
}

int menu_last_row(int screen)
{
    const menu_screen_entry* e = menu_screen_row(screen);
    return e ? e->last_row : -1;
}

void menu_pointer_frame(int x, int y, int left_held, int capture_pending)
{
    // The first frame only records the position, so a pointer that merely rests over a row does
    // not change the selection.
    if (!pointer.seen) {
        pointer = {x, y, x, y, 1};
        return;
    }
    bool moved_frame = x != pointer.frame_x || y != pointer.frame_y;
    // Stored before the menu test, so movement made while no menu was open is not taken for a drag
    // when one opens.
    pointer.frame_x = x;
    pointer.frame_y = y;
    if (current_menu == menu_none)
        return;
    // Returns whether or not a key was sent, so a drag that strays over another row keeps
    // adjusting the one it began on.
    if (left_held) {
        if (moved_frame && !menu_switch_lock)
            menu_key(pointer_drag_code);
        return;
    }
    // A pointer at rest does not hover again, or it would undo the row changes made with the arrow
    // keys.
    if (capture_pending || (x == pointer.hover_x && y == pointer.hover_y))
        return;
    pointer.hover_x = x;
    pointer.hover_y = y;
    const hit_rect* const* rows = menu_row_list(current_menu);
    if (!rows)
        return;
    int hit = hit_test_list(rows);
    if (hit >= 0)
        menu_selection = hit;
}

void menus_init()
{
    // The track catalogue, the series list and the demo hooks have to be ready by now, since the
    // Track choice and the first pages are filled from them.
    init_race_menus();
    init_list_menus();
    fill_series_page(0);
}

void menus_shutdown()
{
    free_list_menus();
}

// Leaves the Track choice without items and the pages empty, so menus_init has to run before the
// menus are used again.
void reset_menus()
{
    current_menu = menu_none;
    menu_selection = 0;
    menu_switch_lock = 0;
    pointer = {};
    reset_menu_hooks();
    reset_main_menu();
    reset_race_menus();
    reset_list_menus();
    reset_series_menus();
    reset_graphics_menus();
    reset_bike_setup_menus();
    reset_controls_menu();
    reset_console_screen();
    reset_multiplayer_menu();
}
