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

int current_menu = menu_none;
int menu_selection = 0;
int menu_switch_lock = 0;

namespace {

// The build stamp every screen shows in its bottom-right corner.
const char* const kBuildStamp = "2021-11-26-1614 snapshot";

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
    if (candidate > last)
        candidate = last;
    if (candidate < 0)
        candidate = 0;
    menu_selection = candidate;
    return candidate;
}

void draw_menu_background()
{
    tqglMatrixMode(GL_MODELVIEW);
    tqglPushMatrix();
    tqglLoadIdentity();
    tqglUseShader(shader_unlit);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, blank_texture);
    float g = view_half_width, h = view_half_height;
    imm_color[0] = imm_color[1] = imm_color[2] = 0.2f;
    imm_color[3] = 0.5f;
    tqglBegin(GL_QUADS);
    imm_in_primitive = 1;
    tqglVertex2f_back(-g, h);
    tqglVertex2f_back(-g, -h);
    tqglVertex2f_back(g, -h);
    tqglVertex2f_back(g, h);
    imm_in_primitive = 0;
    tqglEnd();
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
    // One text line is 1/32 of the window height down in the corner.
    tqglLoadIdentity();
    tqglTranslatef(g, -h, -1.0f);
    float unit = h / 16.0f;
    tqglScalef(unit, unit, unit);
    draw_text_right_shadow(0.75f, 0.75f, 0.75f, 1.0f, 0.0f, kBuildStamp);
    glDisable(GL_BLEND);
    tqglPopMatrix();
}

void begin_titled_screen(const char* title, menu_button* back, pen2* pen, pen2* scale)
{
    draw_menu_background();
    begin_menu_layout(kMenuLines, 0.0f, -(1.0f + frame_border), pen, scale);
    draw_text_box(title, menu_palette.label.text, menu_palette.label.frame, button_width, 0.0f);
    advance_text_pen(pen, 0.0f, -2.0f);
    draw_button(back, menu_selection == 0, *pen, *scale, button_width, 0.0f);
}

void draw_menu()
{
    switch (current_menu) {
    case menu_main:
        draw_main_menu();
        break;
    case menu_new_race:
        draw_new_race();
        break;
    case menu_chooser:
        draw_chooser();
        break;
    case menu_playback:
        draw_playback();
        break;
    case menu_series_list:
        draw_series_list();
        break;
    case menu_series_event:
        draw_series_standings();
        break;
    case menu_time_trial:
        draw_time_trial();
        break;
    case menu_graphics:
        draw_graphics_menu();
        break;
    case menu_advanced_graphics:
        draw_advanced_graphics();
        break;
    case menu_bike_setup:
        draw_bike_setup_menu();
        break;
    case menu_suspension:
        draw_suspension_menu();
        break;
    case menu_stability:
        draw_stability_menu();
        break;
    case menu_controls:
        draw_controls_menu();
        break;
    case menu_quit:
        draw_quit_screen();
        break;
    default:
        break;
    }
}

void menu_key(uint32_t code)
{
    switch (current_menu) {
    case menu_main:
        main_menu_key(code);
        break;
    case menu_new_race:
        new_race_key(code);
        break;
    case menu_chooser:
        chooser_key(code);
        break;
    case menu_playback:
        playback_menu_key(code);
        break;
    case menu_series_list:
        series_list_key(code);
        break;
    case menu_series_event:
        series_event_key(code);
        break;
    case menu_time_trial:
        time_trial_key(code);
        break;
    case menu_graphics:
        graphics_menu_key(code);
        break;
    case menu_advanced_graphics:
        advanced_graphics_key(code);
        break;
    case menu_bike_setup:
        bike_setup_menu_key(code);
        break;
    case menu_suspension:
        suspension_menu_key(code);
        break;
    case menu_stability:
        stability_menu_key(code);
        break;
    case menu_controls:
        controls_menu_key(code);
        break;
    case menu_quit:
        quit_screen_key(code);
        break;
    default:
        break;
    }
    sync_track_setting();
}

const hit_rect* const* menu_row_list(int screen)
{
    switch (screen) {
    case menu_main:
        return main_menu_rows();
    case menu_new_race:
        return new_race_rows();
    case menu_chooser:
        return chooser_rows();
    case menu_playback:
        return playback_rows();
    case menu_series_list:
        return series_list_rows();
    case menu_series_event:
        return series_event_rows();
    case menu_time_trial:
        return time_trial_rows();
    case menu_graphics:
        return graphics_rows();
    case menu_advanced_graphics:
        return advanced_graphics_rows();
    case menu_bike_setup:
        return bike_setup_rows();
    case menu_suspension:
        return suspension_rows();
    case menu_stability:
        return stability_rows();
    case menu_controls:
        return controls_rows();
    default:
        return nullptr;
    }
}

int menu_last_row(int screen)
{
    switch (screen) {
    case menu_main:
        return 8;
    case menu_new_race:
        return 46;
    case menu_chooser:
        return 22;
    case menu_playback:
        return 23;
    case menu_series_list:
        return 22;
    case menu_series_event:
        return 3;
    case menu_time_trial:
        return 4;
    case menu_graphics:
        return 17;
    case menu_advanced_graphics:
        return 11;
    case menu_bike_setup:
        return 24;
    case menu_suspension:
        return 20;
    case menu_stability:
        return 16;
    case menu_controls:
        return 20;
    default:
        return -1;
    }
}

void menu_pointer_frame(int x, int y, int left_held, int capture_pending)
{
    if (!pointer.seen) {
        pointer = {x, y, x, y, 1};
        return;
    }
    bool moved_frame = x != pointer.frame_x || y != pointer.frame_y;
    pointer.frame_x = x;
    pointer.frame_y = y;
    if (current_menu == menu_none)
        return;
    if (left_held) {
        if (moved_frame && !menu_switch_lock)
            menu_key(pointer_drag_code);
        return;
    }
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
    init_race_menus();
    init_list_menus();
    fill_series_page(0);
}

void menus_shutdown()
{
    free_list_menus();
}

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
}
