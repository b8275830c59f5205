// The menu system without a window: key and pointer tables over the screen
// state (through the real dispatcher, so Esc and releases take the path the
// game gives them), the race starts through the load_track seam, the list
// pages, choosers and points-series list, the series gate picks, and the
// appearance lists over a fake file index.
#include "tests/view/menu_keys.h"
#include "view/menus.h"

#include "game/bindings.h"
#include "game/control_hooks.h"
#include "game/frame_loop.h"
#include "game/game.h"
#include "game/input_dispatch.h"
#include "game/program.h"
#include "game/setting_widgets.h"
#include "game/setups.h"
#include "race/lineup.h"
#include "race/points_series.h"
#include "riders/physics.h"
#include "view/menu_lists.h"
#include "view/menu_race.h"
#include "view/menu_series.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace menu_test_keys;


// One call of the load_track seam.
struct load_call {
    bool had_lineup;
    std::vector<int> lineup;
    int play_demo, record_demo, time_limit_tics, laps, skill;
    int track_choice;
};
// Filled by record_load and emptied in SetUp, so its size is the number of races the current test
// has started.
std::vector<load_call> loads;

// Takes the place of the real track loader, so a race start can be checked without loading
// anything. The track is not a parameter, so game.track_choice is read at the moment of the call,
// which also proves it was set beforehand.
void record_load(const int* lineup, int play_demo, int record_demo, int time_limit_tics, int laps, int skill)
{
    load_call c{lineup != nullptr, {}, play_demo, record_demo, time_limit_tics, laps, skill, game.track_choice};
    // A null lineup is a valid call and is noted in had_lineup. Otherwise the 160 gates are copied
    // at once, as the screen may rotate its gates afterwards.
    if (lineup)
        c.lineup.assign(lineup, lineup + 160);
    loads.push_back(c);
}

const char* const kTracks[3] = {"Foundry Arena", "Ridgeback Motocross Park", "Tarn Valley"};

// Puts the global menu, input and program state into a known condition and routes keys and race
// starts to where the tests can watch them. Tests either call menu_key directly or go through
// frame and press, which add the dispatcher's handling of Esc, releases and the per-frame lock.
class Menus : public ::testing::Test {
protected:
    frame_loop_state loop{};

    void SetUp() override
    {
        reset_setting_widgets();
        reset_input_dispatch();
        reset_control_hooks();
        reset_menus();
        install_menu_keys();
        program.quit_requested = 0;
        program.cursor_x = program.cursor_y = 0.0f;
        // Both hooks are installed after the resets, so that the resets cannot undo them. Without
        // this one the dispatcher would have no menu to hand its keys to.
        control_hooks.menu_key = menu_key;
        menu_hooks.load_track = record_load;
        loads.clear();
        track_menu_choice.items = kTracks;
        track_menu_choice.count = 3;
        track_menu_choice.current = 0;
        game.track_choice = 0;
        game.rotate_lineup_count = 0;
        loop.view_state = view_title;
    }
    void TearDown() override
    {
        reset_menus();
        reset_control_hooks();
        // Series tests point series_list at storage of their own, which ends with the test, so the
        // pointer is dropped here.
        series_list = nullptr;
        series_count = 0;
        series_active = series_pending_event = -1;
    }

    // One frame's events: the lock comes down first, as in the frame loop.
    void frame(std::initializer_list<std::pair<uint32_t, int>> events)
    {
        dispatch_frame_start();
        for (auto [code, pressed] : events)
            dispatch_input_event(&loop, code, pressed);
    }
    void press(uint32_t code) { frame({{code, 1}}); }

    // The pointer where the frame loop reads it, then the frame's pointer step.
    void point(int x, int y, int held, int capture)
    {
        program.cursor_x = float(x);
        program.cursor_y = float(y);
        menu_pointer_frame(x, y, held, capture);
    }

    // The list hands out const pointers, but the rectangles themselves are the writable ones that
    // drawing fills in. Tests write them directly because nothing is drawn here.
    hit_rect* row_rect(int screen, int row) { return const_cast<hit_rect*>(menu_row_list(screen)[row]); }

    // Rows of a screen laid out as if drawn: 20 px tall, 10 px apart.
    void lay_out_rows(int screen)
    {
        // The list ends with a null pointer. Row 3, for example, covers y 90 to 110, and the gap
        // up to row 4 runs from 110 to 120.
        const hit_rect* const* rows = menu_row_list(screen);
        for (int i = 0; rows[i]; ++i)
            *row_rect(screen, i) = {100, 30 * i, 400, 30 * i + 20};
    }
};

// --- Screen state tables ----------------------------------------------------

struct key_case {
    const char* name;
    int menu, selection;
    // The outer list holds frames, the inner one the events of a frame as key code and pressed
    // flag. The split matters because a key that opens a screen blocks the rest of its frame.
    std::vector<std::vector<std::pair<uint32_t, int>>> frames;
    int want_menu, want_selection;
};

class MenuKeys : public Menus, public ::testing::WithParamInterface<key_case> {};

TEST_P(MenuKeys, LeaveTheScreenAndRow)
{
    const key_case& c = GetParam();
    current_menu = c.menu;
    menu_selection = c.selection;
    // The lock is released once per inner list, not once per event, so events grouped together
    // share a frame.
    for (const auto& events : c.frames) {
        dispatch_frame_start();
        for (auto [code, pressed] : events)
            dispatch_input_event(&loop, code, pressed);
    }
    EXPECT_EQ(current_menu, c.want_menu);
    EXPECT_EQ(menu_selection, c.want_selection);
    // No row of the table may end the program or start a race on its way to the wanted screen.
    EXPECT_EQ(program.quit_requested, 0);
    EXPECT_TRUE(loads.empty());
}

// The two New Race cases belong together. Enter followed by two Downs in one frame ends on row 0,
// as the Downs are held back; with Down in a frame of its own the selection reaches row 1.
// DownTwiceMovesTwoRows shows that plain movement does not set the lock.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuKeys,
    ::testing::Values(
        key_case{"EscWithNoScreenOpensTheMainMenu", menu_none, 4, {{{kEsc, 1}}}, menu_main, 0},
        key_case{"EscClosesNewRace", menu_new_race, 5, {{{kEsc, 1}}}, menu_none, 0},
        key_case{"EscClosesTheQuitScreenWithoutQuitting", menu_quit, 0, {{{kEsc, 1}}}, menu_none, 0},
        key_case{"EscTwiceOpensAndCloses", menu_none, 0, {{{kEsc, 1}}, {{kEsc, 1}}}, menu_none, 0},
        key_case{"UpOnRowZeroStays", menu_main, 0, {{{kUp, 1}}}, menu_main, 0},
        key_case{"DownOnTheLastRowStays", menu_main, 8, {{{kDown, 1}}}, menu_main, 8},
        key_case{"DownOnNewRaceLastGateStays", menu_new_race, 46, {{{kDown, 1}}}, menu_new_race, 46},
        key_case{"DownTwiceMovesTwoRows", menu_main, 0, {{{kDown, 1}, {kDown, 1}}}, menu_main, 2},
        key_case{"ReleasesAreIgnored", menu_main, 3, {{{kDown, 0}, {kUp, 0}, {kEnter, 0}}}, menu_main, 3},
        key_case{"EnterOpensNewRaceAndHoldsBackTheFrame", menu_main, 0, {{{kEnter, 1}, {kDown, 1}, {kDown, 1}}},
                 menu_new_race, 0},
        key_case{"TheNextFrameReachesTheNewScreen", menu_main, 0, {{{kEnter, 1}}, {{kDown, 1}}}, menu_new_race, 1},
        key_case{"BackOpensTheMainMenuOnRowZero", menu_time_trial, 0, {{{kEnter, 1}}}, menu_main, 0},
        key_case{"SpaceActivatesAButton", menu_main, 2, {{{' ', 1}}}, menu_series_list, 0},
        key_case{"QuitOpensTheConfirmation", menu_main, 8, {{{kEnter, 1}}}, menu_quit, 0}),
    [](const ::testing::TestParamInfo<key_case>& info) { return std::string(info.param.name); });

TEST_F(Menus, AnyKeyOnTheQuitScreenQuitsButADragDoesNot)
{
    current_menu = menu_quit;
    // A drag arrives through the same key handler as real keys, so the quit screen has to tell it
    // apart from them.
    menu_key(pointer_drag_code);
    EXPECT_EQ(program.quit_requested, 0);
    menu_key('x');
    EXPECT_EQ(program.quit_requested, 1);
}

// Clicking Quit and moving before the release: the drag of the next frame
// reaches the quit screen and must not end the program.
TEST_F(Menus, ClickingQuitAndDraggingAsksFirst)
{
    current_menu = menu_main;
    lay_out_rows(menu_main);
    // y = 8 * 30 + 10 = 250, the middle of row 8, which lay_out_rows placed at 240 to 260.
    program.cursor_x = 200, program.cursor_y = 8 * 30 + 10;
    // The first pointer frame only records a starting position. The second one then counts as a
    // move, and only a move selects the row under the pointer.
    menu_pointer_frame(0, 0, 0, 0);
    menu_pointer_frame(200, 8 * 30 + 10, 0, 0);
    ASSERT_EQ(menu_selection, 8);
    frame({{kClick, 1}});
    ASSERT_EQ(current_menu, menu_quit);
    // Releases the lock that opening the quit screen set. The drag therefore really reaches that
    // screen, and the test does not pass merely because input was blocked.
    dispatch_frame_start();
    menu_pointer_frame(230, 8 * 30 + 14, 1, 0);
    EXPECT_EQ(current_menu, menu_quit);
    EXPECT_EQ(program.quit_requested, 0);
}

TEST_F(Menus, HoverSelectsTheRowUnderThePointerOnly)
{
    // Only the rectangles decide what is hit, so the test sets them first. The y values below aim
    // at the middle of a row with + 10 and at the gap after it with + 25.
    current_menu = menu_main;
    lay_out_rows(menu_main);
    point(0, 0, 0, 0); // first frame: where the pointer starts
    point(200, 3 * 30 + 10, 0, 0);
    EXPECT_EQ(menu_selection, 3);
    // The gap between rows 3 and 4 keeps the selection.
    point(200, 3 * 30 + 25, 0, 0);
    EXPECT_EQ(menu_selection, 3);
    // A hidden row is never hit.
    clear_hit_rect(row_rect(menu_main, 5));
    point(200, 5 * 30 + 10, 0, 0);
    EXPECT_EQ(menu_selection, 3);
    // A pending capture leaves the selection alone.
    point(200, 6 * 30 + 10, 0, 1);
    EXPECT_EQ(menu_selection, 3);
    // An edge is outside.
    point(100, 7 * 30 + 10, 0, 0);
    EXPECT_EQ(menu_selection, 3);
    // Row 7 starts at x = 100. That column itself misses and the next one hits, so the comparison
    // with the left edge is strict.
    point(101, 7 * 30 + 10, 0, 0);
    EXPECT_EQ(menu_selection, 7);
}

TEST_F(Menus, DraggingASliderKeepsTheSelection)
{
    current_menu = menu_new_race;
    lay_out_rows(menu_new_race);
    menu_selection = 5; // Minutes
    // The bar runs from 200 to 320 inside the wider row. The pointer at 260 is (260 - 200) / 120 =
    // 0.5 along it, which gives the 30 minutes expected below.
    minutes_slider.rect = {100, 150, 400, 170};
    minutes_slider.bar_x0 = 200;
    minutes_slider.bar_x1 = 320;
    // The button is still up here. This frame sets the starting position inside the row, so that
    // the next one is a held move.
    menu_pointer_frame(150, 160, 0, 0);
    ASSERT_EQ(menu_selection, 5);
    // Held and moved over the middle of the bar, below row 6's rectangle too.
    program.cursor_x = 260, program.cursor_y = 160;
    *row_rect(menu_new_race, 6) = {100, 150, 400, 170};
    // Row 6 now covers the same area as the slider, so hovering could move the selection there. A
    // held button must drag the selected slider instead.
    menu_pointer_frame(260, 160, 1, 0);
    EXPECT_EQ(menu_selection, 5);
    EXPECT_DOUBLE_EQ(minutes_slider.value, 30.0);
}

TEST_F(Menus, DrawMenuWithNoScreenDoesNothing)
{
    // No GL context exists here: drawing anything would crash.
    current_menu = menu_none;
    draw_menu();
    // An unknown id must be ignored by both drawing and keys, and it is left in current_menu, not
    // reset to menu_none.
    current_menu = 17; // not a screen
    draw_menu();
    menu_key(kEnter);
    EXPECT_EQ(current_menu, 17);
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(program.quit_requested, 0);
}

// Every row of the screen table: ids in order and each once, a drawer and a
// key handler, and a row list of exactly last_row + 1 rows (the hover test
// and the selection clamp must agree on the rows a screen has).
TEST_F(Menus, EveryScreenOfTheTableHasItsRowsAndHandlers)
{
    int count = 0;
    const menu_screen_entry* table = menu_screen_table(&count);
    ASSERT_GT(count, 0);
    // Starting from menu_none and asking for strictly greater ids catches a repeated id as well as
    // a wrong order.
    int previous = menu_none;
    for (int i = 0; i < count; ++i) {
        const menu_screen_entry& e = table[i];
        SCOPED_TRACE(e.screen);
        EXPECT_GT(e.screen, previous);
        previous = e.screen;
        // Addresses are compared, so the lookup must return the table's own entry, not an equal
        // one.
        EXPECT_EQ(menu_screen_row(e.screen), &e);
        EXPECT_NE(e.draw, nullptr);
        EXPECT_NE(e.key, nullptr);
        EXPECT_EQ(menu_last_row(e.screen), e.last_row);
        const hit_rect* const* rows = menu_row_list(e.screen);
        // A negative last_row marks a screen without selectable rows, and its row list must then
        // be null, not an empty list.
        if (e.last_row < 0) {
            EXPECT_EQ(rows, nullptr);
            continue;
        }
        ASSERT_NE(rows, nullptr);
        // Counts up to the closing null pointer. A list that is too short would leave the
        // selection on a row the pointer can never hit.
        int n = 0;
        while (rows[n])
            ++n;
        EXPECT_EQ(n, e.last_row + 1);
    }
}

// The ids that have no screen yet (or never) draw nothing, take no keys and
// give the pointer no rows.
TEST_F(Menus, IdsWithoutAScreenHaveNoRow)
{
    // The ids cover menu_none, gaps in the numbering and a value far beyond it. The answer -1 fits
    // the rule that a screen has last_row + 1 rows, here none.
    for (int id : {int(menu_none), 14, 15, 17, 19, 1000}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(menu_screen_row(id), nullptr);
        EXPECT_EQ(menu_row_list(id), nullptr);
        EXPECT_EQ(menu_last_row(id), -1);
    }
}

// --- Race starts through the load_track seam ----------------------------------

struct start_case {
    const char* name;
    double minutes, laps;
    int record, skill, track;
    // Limits reach the loader in tics of 1/128 second, so a minute is 60 * 128 = 7680 tics. Zero
    // means no limit of that kind.
    int want_tics, want_laps;
};

class NewRaceStart : public Menus, public ::testing::WithParamInterface<start_case> {};

TEST_P(NewRaceStart, HandsTheSettingsToLoadTrack)
{
    const start_case& c = GetParam();
    // The widgets are set directly, as if the player had moved them. The start row must read their
    // current values, not a copy taken when the screen opened.
    minutes_slider.value = c.minutes;
    laps_slider.value = c.laps;
    record_demo_choice.current = c.record;
    robot_skill_choice.current = c.skill;
    track_menu_choice.current = c.track;
    current_menu = menu_new_race;
    // Row 1 starts the race on this screen.
    menu_selection = 1;
    menu_key(kEnter);
    ASSERT_EQ(loads.size(), 1u);
    const load_call& l = loads[0];
    EXPECT_EQ(current_menu, menu_none);
    ASSERT_TRUE(l.had_lineup);
    EXPECT_EQ(l.play_demo, 0);
    EXPECT_EQ(l.record_demo, c.record);
    EXPECT_EQ(l.time_limit_tics, c.want_tics);
    EXPECT_EQ(l.laps, c.want_laps);
    EXPECT_EQ(l.skill, c.skill);
    EXPECT_EQ(l.track_choice, c.track);
    // The default gates: 18, 19, 21, 22, 23 computer riders, 20 the player.
    for (int i = 0; i < 160; ++i) {
        // Index i is gate i + 1. The value 1 stands for the player, 2 for a computer rider and 0
        // for an empty gate, so index 19 holding 1 puts the player on gate 20.
        int want = i == 19 ? 1 : (i == 17 || i == 18 || i == 20 || i == 21 || i == 22) ? 2 : 0;
        EXPECT_EQ(l.lineup[i], want) << "gate " << i + 1;
    }
}

// The cases cover laps alone, both limits together and minutes alone. Ten minutes give 10 * 60 *
// 128 = 76800 tics. The case with neither limit is refused and has its own test.
INSTANTIATE_TEST_SUITE_P(
    Table, NewRaceStart,
    ::testing::Values(start_case{"FiveLapsNoLimit", 0, 5, 0, 0, 0, 0, 5},
                      start_case{"TenMinutesAndLapsRecorded", 10, 3, 1, 2, 2, 10 * 60 * 128, 3},
                      start_case{"MinutesOnly", 1, 0, 0, 1, 1, 60 * 128, 0}),
    [](const ::testing::TestParamInfo<start_case>& info) { return std::string(info.param.name); });

TEST_F(Menus, ARaceWithNeitherMinutesNorLapsIsRefused)
{
    minutes_slider.value = 0;
    laps_slider.value = 0;
    current_menu = menu_new_race;
    menu_selection = 1;
    menu_key(kEnter);
    EXPECT_TRUE(loads.empty());
    // The screen and the selection stay put, so one more Enter starts the race as soon as a limit
    // is set.
    EXPECT_EQ(current_menu, menu_new_race);
    laps_slider.value = 1;
    menu_key(kEnter);
    EXPECT_EQ(loads.size(), 1u);
}

TEST_F(Menus, TimeTrialStartsWithNoLineupAndAThousandLaps)
{
    robot_skill_choice.current = 2;
    track_menu_choice.current = 1;
    current_menu = menu_time_trial;
    menu_selection = 1;
    // The keypad's Enter has a code of its own and must start a race just as the main one does.
    menu_key(kPadEnter);
    ASSERT_EQ(loads.size(), 1u);
    // The null lineup is what tells the loader that this is not a gated race. Skill and track are
    // still taken from the shared choices.
    EXPECT_FALSE(loads[0].had_lineup);
    EXPECT_EQ(loads[0].play_demo, 0);
    EXPECT_EQ(loads[0].record_demo, 0);
    EXPECT_EQ(loads[0].time_limit_tics, 0);
    EXPECT_EQ(loads[0].laps, 1000);
    EXPECT_EQ(loads[0].skill, 2);
    EXPECT_EQ(loads[0].track_choice, 1);
    EXPECT_EQ(current_menu, menu_none);
}

TEST_F(Menus, StartRotatesTheGatesForTheNextRace)
{
    game.rotate_lineup_count = 1;
    current_menu = menu_new_race;
    menu_selection = 1;
    menu_key(kEnter);
    ASSERT_EQ(loads.size(), 1u);
    // The race ran from the order shown; the screen now shows it one along.
    EXPECT_EQ(loads[0].lineup[19], 1);
    // Each gate moves up by one: the player from index 19 to 20, and the computer riders from 17,
    // 18, 20, 21, 22 to 18, 19, 21, 22, 23. Index 17 is therefore empty and 23 is newly filled.
    EXPECT_EQ(gate_choices[20].current, gate_human);
    EXPECT_EQ(gate_choices[19].current, gate_robot);
    EXPECT_EQ(gate_choices[17].current, gate_empty);
    EXPECT_EQ(gate_choices[23].current, gate_robot);
}

TEST_F(Menus, ChooserPicksATrackAndCancelReturnsToRowZero)
{
    current_menu = menu_new_race;
    menu_selection = 2;
    menu_key(kEnter); // the Track row opens the chooser
    ASSERT_EQ(current_menu, menu_chooser);
    EXPECT_EQ(menu_selection, 0);
    // The page's entries count from 0, whereas the screen's rows 0 and 1 are Cancel and Prev Page.
    // Entry 1 is thus on row 3. With three tracks, entry 3 has a null label and cannot be picked.
    EXPECT_STREQ(chooser_page.list.rows[1].label, kTracks[1]);
    EXPECT_EQ(chooser_page.list.rows[3].label, nullptr);
    menu_selection = 3; // the second track's row
    menu_key(kEnter);
    EXPECT_EQ(current_menu, menu_new_race);
    EXPECT_EQ(menu_selection, 0);
    EXPECT_EQ(track_menu_choice.current, 1);
    // The pick must reach the game setting too, since the loader reads the track from there.
    EXPECT_EQ(game.track_choice, 1);
    menu_selection = 2;
    // The selection is set to the Track row first; a click then acts on that row just as Enter
    // does.
    menu_key(kClick); // a click opens it wherever the pointer is
    ASSERT_EQ(current_menu, menu_chooser);
    // Opening the chooser put the selection on row 0, which is Cancel, so this Enter must leave
    // the earlier pick unchanged.
    menu_key(kEnter); // Cancel
    EXPECT_EQ(current_menu, menu_new_race);
    EXPECT_EQ(menu_selection, 0);
    EXPECT_EQ(track_menu_choice.current, 1);
}

// --- Pages ----------------------------------------------------------------------

std::vector<std::string> item_texts;
// Points into item_texts and is valid only until the next make_items call.
std::vector<const char*> item_pointers;

void make_items(int n)
{
    item_texts.clear();
    item_pointers.clear();
    for (int i = 0; i < n; ++i)
        item_texts.push_back("Item " + std::to_string(i));
    // The pointers are taken in a second loop, after the texts are complete. Adding to the vector
    // can move its strings, which would leave earlier pointers dangling.
    for (const std::string& t : item_texts)
        item_pointers.push_back(t.c_str());
}

struct page_case {
    const char* name;
    int count;
    // How many times Next Page is pressed, which may be more than there are pages.
    int request;
    int want_page;
    int want_filled;
};

class PageFill : public Menus, public ::testing::WithParamInterface<page_case> {};

TEST_P(PageFill, ClampsThePageAndFillsItsRows)
{
    const page_case& c = GetParam();
    make_items(c.count);
    menu_choice target = {"Items", item_pointers.data(), c.count, 0, {}};
    current_menu = menu_new_race;
    open_chooser(&target, "Pick", set_menu_choice);
    // Rows 2 to 21 hold the page's twenty entries, so Next Page is always row 22, however few of
    // them are filled.
    menu_selection = 22;
    for (int k = 0; k < c.request; ++k)
        menu_key(kEnter); // Next Page
    EXPECT_EQ(chooser_page.list.page, c.want_page);
    EXPECT_EQ(page_filled_rows(&chooser_page.list, c.count), c.want_filled);
    // Entries past the filled ones must be null, or a short last page would still show labels from
    // the page before it.
    for (int k = 0; k < kPageRows; ++k) {
        if (k < c.want_filled)
            EXPECT_EQ(std::string(chooser_page.list.rows[k].label), item_texts[c.want_page * 20 + k]);
        else
            EXPECT_EQ(chooser_page.list.rows[k].label, nullptr);
    }
    EXPECT_EQ(menu_selection, 22); // turning the page does not move the selection
}

// With 23 items page 0 holds 20 and page 1 the other 3, and three presses still stop on page 1.
// Exactly 20 items must not produce an empty second page, and an empty list stays on page 0.
INSTANTIATE_TEST_SUITE_P(Table, PageFill,
                         ::testing::Values(page_case{"EmptyList", 0, 1, 0, 0},
                                           page_case{"TwentyHaveOnePage", 20, 1, 0, 20},
                                           page_case{"TwentyThreeFirstPage", 23, 0, 0, 20},
                                           page_case{"TwentyThreeSecondPage", 23, 1, 1, 3},
                                           page_case{"TwentyThreeStopAtTheEnd", 23, 3, 1, 3}),
                         [](const ::testing::TestParamInfo<page_case>& info) { return std::string(info.param.name); });

TEST_F(Menus, AnEmptyChooserSkipsStraightToNextPage)
{
    menu_choice target = {"Items", nullptr, 0, 0, {}};
    current_menu = menu_time_trial;
    open_chooser(&target, "Pick", set_menu_choice);
    frame({{kDown, 1}});
    // Prev Page on row 1 can still be selected here, even with nothing to browse. The next Down
    // jumps over the empty rows 2 to 21, and Up makes the same jump back.
    EXPECT_EQ(menu_selection, 1);
    frame({{kDown, 1}});
    EXPECT_EQ(menu_selection, 22);
    frame({{kUp, 1}});
    EXPECT_EQ(menu_selection, 1);
}

TEST_F(Menus, PrevPageStopsAtTheFirstPage)
{
    make_items(45);
    menu_choice target = {"Items", item_pointers.data(), 45, 0, {}};
    current_menu = menu_new_race;
    open_chooser(&target, "Pick", set_menu_choice);
    menu_selection = 22;
    // Two presses lead to page 2, which holds items 40 to 44 on rows 2 to 6.
    menu_key(kEnter);
    menu_key(kEnter);
    EXPECT_EQ(chooser_page.list.page, 2);
    EXPECT_EQ(page_filled_rows(&chooser_page.list, 45), 5);
    // On the last page, down from its last filled row goes to Next Page.
    menu_selection = 6;
    menu_key(kDown);
    EXPECT_EQ(menu_selection, 22);
    menu_selection = 1;
    // Four presses are more than the two needed to get back, so the extra ones test the stop at
    // page 0.
    for (int i = 0; i < 4; ++i)
        menu_key(kEnter);
    EXPECT_EQ(chooser_page.list.page, 0);
    // Choosing a row of a later page gives the index on the whole list.
    menu_selection = 22;
    menu_key(kEnter);
    menu_selection = 4;
    menu_key(kEnter);
    // Row 4 is entry 2 of page 1, so the index is 1 * 20 + 2 = 22.
    EXPECT_EQ(target.current, 22);
}

// Twenty-three series: the list hides "Prev Page" on page 0 and "Next Page"
// on the last page, and the selection passes over both.
TEST_F(Menus, TheSeriesListSkipsHiddenButtonsAndEmptyRows)
{
    std::vector<points_series> list(23);
    std::vector<std::string> names;
    for (int i = 0; i < 23; ++i)
        names.push_back("Series " + std::to_string(i));
    // A series keeps only a pointer to its name, so the names are all in place before the pointers
    // are taken.
    for (int i = 0; i < 23; ++i)
        list[i].name = names[i].c_str();
    series_list = list.data();
    series_count = 23;
    // Filling the page comes before the key presses, because the selection decides which rows to
    // skip from what the page holds.
    fill_series_page(0);
    current_menu = menu_series_list;
    menu_selection = 2;
    menu_key(kUp);
    EXPECT_EQ(menu_selection, 0) << "up from the first row passes the hidden Prev Page";
    menu_key(kDown);
    EXPECT_EQ(menu_selection, 2);
    menu_selection = 22;
    menu_key(kEnter);
    EXPECT_EQ(series_page.page, 1);
    EXPECT_EQ(page_filled_rows(&series_page, 23), 3);
    // Page 1 holds three series on rows 2 to 4. Next Page is hidden on this last page, so there is
    // nothing below row 4 to move to.
    menu_selection = 4;
    menu_key(kDown);
    EXPECT_EQ(menu_selection, 4) << "down on the last row of the last page stays";
    menu_selection = 3;
    menu_key(kEnter);
    EXPECT_EQ(current_menu, menu_series_event);
    // Row 3 is entry 1 of page 1: 1 * 20 + 1 = 21.
    EXPECT_EQ(series_shown, 21);
    // A row past the end is brought back to the last one that can be selected, which on page 0 of
    // 23 series is Next Page on row 22.
    EXPECT_EQ(series_list_candidate(30, 1, 0, 23), 22);
    EXPECT_EQ(series_list_candidate(1, 1, 0, 0), 0) << "an empty list has only the back button";
}

// --- Series events ------------------------------------------------------------------

class SeriesEvents : public Menus {
protected:
    // The fixture owns the events and series only points at them, so this vector must not grow
    // once make has run.
    std::vector<series_event> events;
    points_series series{};

    // Builds one series in which rider i has the number 100 + i, and makes it the series shown. A
    // test then sets events_done and the places to describe how far the series has come.
    void make(int riders, int event_count)
    {
        events.assign(size_t(event_count), series_event{});
        for (int e = 0; e < event_count; ++e) {
            events[size_t(e)].name = e == 0 ? "Opener" : "Second";
            events[size_t(e)].track = 2;
            events[size_t(e)].minutes = 0;
            events[size_t(e)].laps = 4;
            // Events with an odd index give 25 points for first place, the others none.
            events[size_t(e)].round_points[0] = e % 2 == 1 ? 25 : 0;
        }
        series = {};
        series.name = "Cup";
        series.event_count = event_count;
        series.events = events.data();
        series.rider_count = riders;
        series.skill = 1;
        for (int i = 0; i < riders; ++i)
            series.rider_numbers[i] = 100 + i;
        series_list = &series;
        series_count = 1;
        series_shown = 0;
    }
};

TEST_F(SeriesEvents, TheFirstEventLinesUpTheRidersAndThenThePlayer)
{
    make(3, 2);
    int lineup[160];
    ASSERT_EQ(series_event_lineup(lineup), 1);
    // A rider's entry is 1000 plus the rider number, so it cannot be mistaken for the plain codes
    // 0, 1 and 2. With no earlier result to go by, riders take the gates in list order and the
    // player follows.
    EXPECT_EQ(lineup[0], 1100);
    EXPECT_EQ(lineup[1], 1101);
    EXPECT_EQ(lineup[2], 1102);
    EXPECT_EQ(lineup[3], 1);
    EXPECT_EQ(lineup[4], 0);
    current_menu = menu_series_event;
    menu_selection = 1;
    menu_key(kEnter);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].track_choice, 2);
    EXPECT_EQ(loads[0].laps, 4);
    EXPECT_EQ(loads[0].skill, 1);
    EXPECT_EQ(current_menu, menu_none);
    EXPECT_EQ(series_active, 0);
    // The started event stays pending until its result is recorded, which is what blocks a second
    // start of the same event.
    EXPECT_EQ(series_pending_event, 0);
    // Again before the result is recorded: nothing; practice still starts.
    current_menu = menu_series_event;
    menu_key(kEnter);
    EXPECT_EQ(loads.size(), 1u);
    menu_selection = 2;
    menu_key(kEnter);
    EXPECT_EQ(loads.size(), 2u);
}

TEST_F(SeriesEvents, LaterEventsPickGatesSlowestFirst)
{
    make(3, 2);
    series.events_done = 1;
    // Places of the first event: rider 1 won, the player second, rider 0
    // third, rider 2 did not finish (place 3 = n).
    events[0].place[0] = 2;
    events[0].place[1] = 0;
    events[0].place[2] = 3;
    events[0].place[3] = 1;
    int lineup[160];
    ASSERT_EQ(series_event_lineup(lineup), 1);
    // The worst place picks first, so the order is rider 2, rider 0, the player, rider 1. In this
    // small field the picks take every second gate, at indexes 6, 8, 10 and 12.
    EXPECT_EQ(lineup[6], 1102);
    EXPECT_EQ(lineup[8], 1100);
    EXPECT_EQ(lineup[10], 1);
    EXPECT_EQ(lineup[12], 1101) << "the winner picks last";
    int used = 0;
    for (int v : lineup)
        used += v != 0;
    // Three riders and the player make four entries; fewer would mean that two of them had been
    // given the same gate.
    EXPECT_EQ(used, 4);
}

TEST_F(SeriesEvents, ABigFieldPicksFromTheMiddle)
{
    make(20, 2);
    series.events_done = 1;
    // The loop includes column 20, the player's, so the field has 21 starters.
    for (int col = 0; col <= 20; ++col)
        events[0].place[col] = col; // rider 0 won ... the player (20) did not finish
    events[0].place[20] = 25;       // beyond n counts as n
    int lineup[160];
    ASSERT_EQ(series_event_lineup(lineup), 1);
    // The place 25 is cut to 20, the worst, so the player picks index 10. Later picks alternate
    // outwards: 9, 11, 8, 12 and so on, until the 21st reaches index 20.
    EXPECT_EQ(lineup[10], 1) << "the rider without a finish picks first";
    EXPECT_EQ(lineup[9], 1119);
    EXPECT_EQ(lineup[11], 1118);
    EXPECT_EQ(lineup[20], 1100) << "the winner takes the 21st pick";
}

TEST_F(SeriesEvents, NoEventLeftClosesTheMenuAndStartsNothing)
{
    make(3, 2);
    // Equal to the event count, so there is no next event to start.
    series.events_done = 2;
    current_menu = menu_series_event;
    menu_selection = 1;
    menu_key(kEnter);
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(current_menu, menu_none);
    EXPECT_EQ(series_active, -1);
    // The refused start closed the menu, so the screen is opened again before its reset row is
    // tried.
    current_menu = menu_series_event;
    menu_selection = 3;
    menu_key(kEnter); // Reset Points
    EXPECT_EQ(series.events_done, 0);
    EXPECT_EQ(current_menu, menu_series_event);
}

TEST_F(SeriesEvents, RoundCellsShowPlacesAndPoints)
{
    make(3, 2);
    events[1].round_points[0] = 25;
    events[1].round_points[1] = 22;
    events[0].place[1] = 1;
    events[1].place[1] = 0;
    events[1].rank[1] = 1;
    char cell[64];
    series_round_cell(&series, 0, 1, cell);
    // With no event run the cell is a bare dash. The place already stored for event 0 must not
    // show before events_done covers it.
    EXPECT_STREQ(cell, "-");
    series.events_done = 1;
    series_round_cell(&series, 0, 1, cell);
    // The opener gives no points, so the dash stays in front. Place 1 is shown as 2, and the space
    // after the hyphen waits for the second event.
    EXPECT_STREQ(cell, "- (2-)");
    series.events_done = 2;
    series_round_cell(&series, 0, 1, cell);
    // The points come from the rank, not from the place: rank 1 takes round_points[1] = 22,
    // whereas place 0 would have given 25. The places of both events, shown from 1, fill the
    // brackets.
    EXPECT_STREQ(cell, "22 (2-1)");
}

// --- Appearance lists ---------------------------------------------------------------

TEST_F(Menus, SkinVariantsComeFromTheIndexByPrefix)
{
    const char* const index[] = {
        "rider_head-.png",          // the prefix alone: a variant with an empty name
        "rider_head-blue.png",
        "rider_head-blue_spec.png", // a detail map, not a variant
        "rider_head-blue_norm.png",
        "rider_head-red.PNG",       // case-sensitive ending
        "kits/rider_head-blue.png", // same name from another folder
        "rider_body-blue.png",
        "xrider_head-green.png",
        nullptr,
    };
    dyn_array files{}, names{};
    list_skin_variants_from(&files, &names, "rider_head-", index);
    // Of the eight names only three match: the bare prefix, blue, and blue from the kits folder.
    // The fourth entry is the default that heads the list.
    ASSERT_EQ(names.count, 4);
    ASSERT_EQ(files.count, 4);
    // The array stores char pointers and dyn_array_at returns the address of an element, hence the
    // double pointer.
    auto name = [&](int i) { return std::string(*static_cast<const char* const*>(dyn_array_at(&names, i))); };
    auto file = [&](int i) { return *static_cast<const char* const*>(dyn_array_at(&files, i)); };
    EXPECT_EQ(name(0), "default");
    // The default entry has no file of its own, and the two arrays stay in step by holding a null
    // there.
    EXPECT_EQ(file(0), nullptr);
    EXPECT_EQ(name(1), "");
    EXPECT_STREQ(file(1), "@rider_head-.png");
    EXPECT_EQ(name(2), "blue");
    EXPECT_STREQ(file(2), "@rider_head-blue.png");
    EXPECT_EQ(name(3), "blue");
    EXPECT_STREQ(file(3), "@kits/rider_head-blue.png");
    // Listing again starts over.
    list_skin_variants_from(&files, &names, "rider_body-", index);
    // The default and the one body skin. The four head entries are gone, so both arrays were
    // emptied before being filled again.
    EXPECT_EQ(names.count, 2);
    EXPECT_EQ(name(1), "blue");
    dyn_array_free(&files);
    dyn_array_free(&names);
}

TEST_F(Menus, ChoosingTheSameBikeLeavesItsGraphicsAlone)
{
    const char* const graphics[] = {"default", "team"};
    appearance_choices[2].items = graphics;
    appearance_choices[2].count = 2;
    appearance_choices[2].current = 1;
    bike_choice.current = 3;
    on_bike_choice_changed(3);
    // Comparing the pointer shows that the list was not rebuilt. A rebuilt one could hold the same
    // words and still lose the player's pick.
    EXPECT_EQ(appearance_choices[2].items, graphics);
    EXPECT_EQ(appearance_choices[2].current, 1);
    on_bike_choice_changed(4);
    EXPECT_EQ(bike_choice.current, 4);
    // Another bike has other graphics, so the old index would mean nothing there and the choice
    // returns to the default.
    EXPECT_EQ(appearance_choices[2].current, 0);
    EXPECT_STREQ(appearance_choices[2].items[0], "default");
    // Releases the lists built for the new bike, so that they do not outlast the test.
    free_list_menus();
}

// --- The four-stroke robot ------------------------------------------------------------

TEST(RobotBikes, FourStrokeMeansAFourStrokeModel)
{
    // The f may follow the digits or stand before them, and a suffix after it does not matter. The
    // engine size cannot decide it, since 250 occurs in both kinds. A null name counts as not
    // four-stroke.
    EXPECT_EQ(robot_bike_four_stroke("kx250f"), 1);
    EXPECT_EQ(robot_bike_four_stroke("crf250"), 1);
    EXPECT_EQ(robot_bike_four_stroke("yz250f_se(2006)"), 1);
    EXPECT_EQ(robot_bike_four_stroke("cr250"), 0) << "a two-stroke 250";
    EXPECT_EQ(robot_bike_four_stroke("kx250"), 0);
    EXPECT_EQ(robot_bike_four_stroke("cr125"), 0);
    EXPECT_EQ(robot_bike_four_stroke(nullptr), 0);
}

} // namespace
