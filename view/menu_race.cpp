// New Race, Time Trial and Playback Race: their drawing, keys and starts.
#include "view/menu_race.h"

#include "game/game.h"
#include "game/messages.h"
#include "game/program.h"
#include <initializer_list>
#include "game/setting_widgets.h"
#include "riders/physics.h"
#include "terrain/track_catalogue.h"
#include "view/menus_local.h"

// Draws three menu screens, passes their keys to widgets, and starts a race, a time trial or a
// demo. Each screen numbers its rows alike in its rectangle list, its selection tests while
// drawing and its key handler, so a row added to one must be added to the others. A start closes
// the menu and leaves the server before it calls the load or play hook. The chosen track travels
// separately, through game.track_choice, because load_track is not given it. init_race_menus has
// to run before the Track choice holds a usable list.
menu_choice track_menu_choice = {"Track", nullptr, 0, 0, {}};
menu_button start_button = {"Start", {}};
list_page playback_page;

namespace {

constexpr int kFirstGateRow = 7;
constexpr int kPlaybackFirstRow = 3;
// New Race's second column: 42 2/3 lines of menu width less the first
// column and four borders.
constexpr float kSettingsWidth = 27.1667f;

menu_button new_race_back = {"Back to Main Menu", {}};
menu_button time_trial_back = {"Back to Main Menu", {}};
menu_button playback_back = {"Back to Main Menu", {}};
menu_button playback_prev = {"Prev Page", {}};
menu_button playback_next = {"Next Page", {}};

const hit_rect* new_race_list[kNewRaceLastRow + 2];
const hit_rect* time_trial_list[kTimeTrialLastRow + 2];
const hit_rect* playback_list[kPlaybackLastRow + 2];

// Stands in for an empty catalogue. Its address also tells sync_track_setting that there is no
// real track to store.
const char* const kNoTrackItems[1] = {""};

void draw_start(const pen2& pen, const pen2& scale, int row)
{
    const colour_pair& c = menu_selection == row ? menu_palette.action_highlighted : menu_palette.action;
    draw_list_item(&start_button, pen, scale, button_width, 0.0f, c.text, c.frame);
}

// Leaving the menus for a race: online, the server is told first.
void leave_for_race()
{
    current_menu = menu_none;
    // While the lock is set, menu_pointer_frame sends no drag codes, even if a menu opens again
    // with the button still held.
    menu_switch_lock = 1;
    menu_hooks.leave_server();
}

const char* demo_label(int index)
{
    return menu_hooks.demo_name(index);
}

} // namespace

void sync_track_setting()
{
    // Before init_race_menus the count is 0, and with an empty catalogue the single item is a
    // placeholder. Both cases leave game.track_choice alone; otherwise an empty catalogue would
    // overwrite the stored choice with 0 at the next key.
    if (track_menu_choice.count > 0 && track_menu_choice.items != kNoTrackItems)
        game.track_choice = track_menu_choice.current;
}

void init_race_menus()
{
    if (track_catalogue.count > 0) {
        track_menu_choice.items = track_catalogue.long_names;
        track_menu_choice.count = track_catalogue.count;
        int t = game.track_choice;
        // A stored index outside the catalogue falls back to the first track: with 12 tracks, 11
        // is kept while 12 and -1 become 0.
        track_menu_choice.current = t >= 0 && t < track_catalogue.count ? t : 0;
    } else {
        track_menu_choice.items = kNoTrackItems;
        track_menu_choice.count = 1;
        track_menu_choice.current = 0;
    }
    fill_playback_page(0);
}

// The row lists built earlier stay valid, since they point into these same objects. The Track
// choice is left without items, so init_race_menus has to run before it is used again.
void reset_race_menus()
{
    track_menu_choice = {"Track", nullptr, 0, 0, {}};
    start_button.rect = {};
    playback_page = {};
    for (menu_button* b : {&new_race_back, &time_trial_back, &playback_back, &playback_prev, &playback_next})
        b->rect = {};
}

// --- New Race -----------------------------------------------------------------

const hit_rect* const* new_race_rows()
{
    // Built on the first call and kept, because the addresses are of global objects and do not
    // change. Index n must be the widget that new_race_key handles as row n, since the hover
    // test's index becomes menu_selection.
    if (!new_race_list[0]) {
        new_race_list[0] = &new_race_back.rect;
        new_race_list[1] = &start_button.rect;
        new_race_list[2] = &track_menu_choice.rect;
        new_race_list[3] = &record_demo_choice.rect;
        new_race_list[4] = &robot_skill_choice.rect;
        new_race_list[5] = &minutes_slider.rect;
        new_race_list[6] = &laps_slider.rect;
        for (int i = 0; i < kLineupGates; ++i)
            new_race_list[kFirstGateRow + i] = &gate_choices[i].rect;
    }
    return new_race_list;
}

void draw_new_race()
{
    pen2 pen, scale;
    begin_titled_screen("New Race", &new_race_back, &pen, &scale);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_start(pen, scale, 1);
    // Right to the second column and back up one row, which puts Track level with the Back button.
    // The column then runs down one step per setting.
    advance_text_pen(&pen, 15.5f, kMenuRowStep);
    draw_choice(&track_menu_choice, menu_selection == 2, pen, scale, kSettingsWidth, 0.0f, 0.375f);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_choice(&record_demo_choice, menu_selection == 3, pen, scale, kSettingsWidth, 0.0f, 0.375f);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_choice(&robot_skill_choice, menu_selection == 4, pen, scale, kSettingsWidth, 0.0f, 0.375f);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_slider(&minutes_slider, menu_selection == 5, pen, scale, kSettingsWidth, 0.0f, 0.375f);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_slider(&laps_slider, menu_selection == 6, pen, scale, kSettingsWidth, 0.0f, 0.375f);
    end_overlay_2d();
    // The gates in a 42-line space of their own, two columns of twenty.
    begin_menu_layout(42.0f, 4.6667f, 20.0f * kMenuRowStep - 41.0f, &pen, &scale);
    for (int i = 0; i < kLineupGates; ++i) {
        // After gate 19 the pen is 19 steps below gate 0, so going up 19 steps and 28 units right
        // puts gate 20 at the top of the second column.
        if (i == 20)
            advance_text_pen(&pen, 28.0f, 19.0f * kMenuRowStep);
        else if (i > 0)
            advance_text_pen(&pen, 0.0f, -kMenuRowStep);
        draw_choice(&gate_choices[i], menu_selection == kFirstGateRow + i, pen, scale, 18.6667f, 0.0f, 0.33f);
    }
    end_overlay_2d();
}

int start_new_race()
{
    float laps = float(laps_slider.value);
    float minutes = float(minutes_slider.value);
    // Neither a time limit nor a lap count would make the first lap the
    // last and show the finish flag at the gate.
    if (laps <= 0.0f && minutes <= 0.0f) {
        // Refused before leave_for_race, so the menu stays open and an online connection is kept.
        show_message("Set Minutes or Laps: a race needs a length");
        return 0;
    }
    leave_for_race();
    // Rider slots beyond the gates the menu offers are set to 0, so no entry from an earlier race
    // is left in them.
    for (int i = 0; i < kRiderSlots; ++i)
        game.lineup[i] = i < kLineupGates ? gate_choices[i].current : 0;
    sync_track_setting();
    // The time limit goes over in tics: 5 minutes is 300 seconds divided by seconds_per_tic, with
    // the fraction cut off.
    menu_hooks.load_track(game.lineup, 0, record_demo_choice.current, int(minutes * 60.0 / seconds_per_tic),
                          int(laps), robot_skill_choice.current);
    // Rotation comes after the load call, so this race is requested with the picks as they were
    // set. The menu's gates are then read back from game.lineup for the next start.
    rotate_gate_picks(game.rotate_lineup_count);
    for (int i = 0; i < kLineupGates; ++i) {
        // A lineup code that is not an index into the gate's items, such as one equal to count, is
        // shown as item 0.
        int v = game.lineup[i];
        gate_choices[i].current = v >= 0 && v < gate_choices[i].count ? v : 0;
    }
    return 1;
}

void new_race_key(uint32_t code)
{
    // The row moves before the key is dispatched, so Down on row 1 selects row 2 and then passes
    // the same Down to the Track chooser.
    int row = menu_select_clamped(menu_candidate(code), kNewRaceLastRow);
    switch (row) {
    case 0:
        if (button_key(&new_race_back, code))
            menu_go(menu_main);
        return;
    case 1:
        if (button_key(&start_button, code))
            start_new_race();
        return;
    case 2:
        track_chooser_key(code);
        return;
    case 3:
        choice_key(&record_demo_choice, code);
        return;
    case 4:
        choice_key(&robot_skill_choice, code);
        return;
    case 5:
        slider_key(&minutes_slider, code);
        return;
    case 6:
        slider_key(&laps_slider, code);
        return;
    default:
        // Rows from 7 on are gates: row 7 is gate_choices[0] and row 46 is gate_choices[39].
        choice_key(&gate_choices[row - kFirstGateRow], code);
        return;
    }
}

// --- Time Trial -----------------------------------------------------------------

const hit_rect* const* time_trial_rows()
{
    if (!time_trial_list[0]) {
        time_trial_list[0] = &time_trial_back.rect;
        time_trial_list[1] = &start_button.rect;
        time_trial_list[2] = &track_menu_choice.rect;
        time_trial_list[3] = &ghost_fade_distance_slider.rect;
        time_trial_list[4] = &time_trial_abort_choice.rect;
    }
    return time_trial_list;
}

void draw_time_trial()
{
    pen2 pen, scale;
    begin_titled_screen("Time Trial", &time_trial_back, &pen, &scale);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_start(pen, scale, 1);
    advance_text_pen(&pen, 0.33f, -2.375f);
    draw_choice(&track_menu_choice, menu_selection == 2, pen, scale, kListWidth, 0.0f, 0.4f);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_slider(&ghost_fade_distance_slider, menu_selection == 3, pen, scale, kListWidth, 0.0f, 0.4f);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_choice(&time_trial_abort_choice, menu_selection == 4, pen, scale, kListWidth, 0.0f, 0.4f);
    end_overlay_2d();
}

void start_time_trial()
{
    leave_for_race();
    sync_track_setting();
    // There is no lineup, no demo recording and no time limit; the 1000 laps give the trial its
    // length. Of the New Race settings only the track and the robot skill are used.
    menu_hooks.load_track(nullptr, 0, 0, 0, 1000, robot_skill_choice.current);
}

void time_trial_key(uint32_t code)
{
    int row = menu_select_clamped(menu_candidate(code), kTimeTrialLastRow);
    switch (row) {
    case 0:
        if (button_key(&time_trial_back, code))
            menu_go(menu_main);
        return;
    case 1:
        if (button_key(&start_button, code))
            start_time_trial();
        return;
    case 2:
        track_chooser_key(code);
        return;
    case 3:
        slider_key(&ghost_fade_distance_slider, code);
        return;
    default:
        choice_key(&time_trial_abort_choice, code);
        return;
    }
}

// --- Playback Race ----------------------------------------------------------------

void fill_playback_page(int page)
{
    // The count and the names come from the hooks at the time of the call, so the page has to be
    // filled again when the demo list changes.
    fill_page(&playback_page, demo_label, menu_hooks.demo_count(), page);
}

const hit_rect* const* playback_rows()
{
    if (!playback_list[0]) {
        playback_list[0] = &playback_back.rect;
        playback_list[1] = &playback_mode_choice.rect;
        playback_list[2] = &playback_prev.rect;
        for (int k = 0; k < kPageRows; ++k)
            playback_list[kPlaybackFirstRow + k] = &playback_page.rows[k].rect;
        playback_list[kPlaybackLastRow] = &playback_next.rect;
    }
    return playback_list;
}

void draw_playback()
{
    pen2 pen, scale;
    begin_titled_screen("Playback Race", &playback_back, &pen, &scale);
    advance_text_pen(&pen, 21.9933f, 0.0f);
    draw_choice(&playback_mode_choice, menu_selection == 1, pen, scale, 20.3333f, 0.0f, 0.5f);
    advance_text_pen(&pen, -21.9933f, 0.0f);
    draw_list_page(&playback_prev, &playback_page, kPlaybackFirstRow, &playback_next, 1, &pen, scale);
    end_overlay_2d();
}

void playback_menu_key(uint32_t code)
{
    int count = menu_hooks.demo_count();
    int direction = menu_code_is(code, named_key_up) ? -1 : 1;
    int row = list_candidate(menu_candidate(code), direction, kPlaybackFirstRow,
                             page_filled_rows(&playback_page, count), kPlaybackLastRow);
    menu_selection = row;
    if (row == 0) {
        if (button_key(&playback_back, code))
            menu_go(menu_main);
    } else if (row == 1) {
        choice_key(&playback_mode_choice, code);
    } else if (row == 2 || row == kPlaybackLastRow) {
        if (button_key(row == 2 ? &playback_prev : &playback_next, code))
            fill_playback_page(playback_page.page + (row == 2 ? -1 : 1));
    } else {
        menu_button* r = &playback_page.rows[row - kPlaybackFirstRow];
        if (!r->label || !button_key(r, code))
            return;
        // An index over the whole demo list, counted from 0: on page 2, row 5 is 2 * kPageRows +
        // 2.
        int index = playback_page.page * kPageRows + (row - kPlaybackFirstRow);
        leave_for_race();
        menu_hooks.play_demo(index, playback_mode_choice.current);
    }
}
