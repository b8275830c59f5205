// The editor in the built program, driven through the X server as a player
// would: --editor with the default track, Tab into the top-down view with
// its panel, a raise, a smooth and a snap made with the mouse and the mode
// keys, Backspace back to the ground as it was, Tab back to the race, and
// the quit screen's warning about the unsaved track. The pictures are kept
// in the build's artifacts folder.
#include "tests/game/x_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace x_keys;

constexpr unsigned long kDigit1Key = 0x31, kDigit2Key = 0x32;

class EditorEndToEnd : public game_under_x {
protected:
    int w = 0, h = 0;

    // Mean brightness (0..765) of the screen's rectangle, rows from the top.
    double brightness(const std::vector<uint8_t>& rgb, int x0, int y0, int x1, int y1) const
    {
        double sum = 0.0;
        int n = 0;
        for (int y = y0; y < y1 && y < h; ++y)
            for (int xx = x0; xx < x1 && xx < w; ++xx, ++n) {
                const uint8_t* p = &rgb[(size_t(h - 1 - y) * size_t(w) + size_t(xx)) * 3];
                sum += p[0] + p[1] + p[2];
            }
        return n ? sum / n : 0.0;
    }
    // Pixels that differ within the square of side 2r around (cx, cy).
    int changed_near(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int cx, int cy, int r) const
    {
        int changed = 0;
        for (int y = cy - r; y < cy + r; ++y)
            for (int xx = cx - r; xx < cx + r; ++xx) {
                if (y < 0 || y >= h || xx < 0 || xx >= w)
                    continue;
                size_t i = (size_t(h - 1 - y) * size_t(w) + size_t(xx)) * 3;
                if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24)
                    ++changed;
            }
        return changed;
    }
    // The screen once the ground textures near (cx, cy) have caught up
    // with an edit (two pictures in a row alike there), kept under the
    // name; at most 20 s.
    std::vector<uint8_t> settled(const char* leaf, int cx, int cy)
    {
        std::vector<uint8_t> last = x.grab(&w, &h);
        for (int k = 0; k < 40; ++k) {
            sleep_time(0, 500000);
            std::vector<uint8_t> now = x.grab(&w, &h);
            bool same = changed_near(last, now, cx, cy, 80) < 20;
            last = now;
            if (same)
                break;
        }
        return keep(leaf, &w, &h);
    }
    // The editor's panel is up: its translucent black darkens the ground
    // below the widget rows against the ground beside it.
    bool editor_shown()
    {
        std::vector<uint8_t> now = x.grab(&w, &h);
        int panel = h * 20 / 64;
        double inside = brightness(now, panel / 4, h * 3 / 4, panel * 3 / 4, h * 7 / 8);
        double beside = brightness(now, panel * 2, h * 3 / 4, panel * 3, h * 7 / 8);
        return inside < 0.75 * beside;
    }
    // The main menu's highlighted first row ("New Race"): mostly pixels of
    // a near-white grey, where the sky behind it is blue.
    bool menu_shown()
    {
        std::vector<uint8_t> now = x.grab(&w, &h);
        int grey = 0, n = 0;
        for (int y = h * 11 / 100; y < h * 13 / 100; ++y)
            for (int xx = w * 15 / 100; xx < w * 35 / 100; ++xx, ++n) {
                const uint8_t* p = &now[(size_t(h - 1 - y) * size_t(w) + size_t(xx)) * 3];
                int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
                grey += lo > 200 && hi - lo < 24;
            }
        return n > 0 && grey * 2 > n;
    }
    // From the main menu shown over the loaded track into the editor view.
    // A busy machine may still be drawing the loading screen when the keys
    // arrive, so the menu is closed and Tab pressed until the panel shows.
    bool enter_editor()
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (editor_shown())
                return true;
            if (menu_shown()) {
                x.key(kEscape);
                sleep_time(1, 0);
                continue;
            }
            x.key(kTab);
            for (int k = 0; k < 20; ++k) {
                if (editor_shown())
                    return true;
                sleep_time(0, 250000);
            }
        }
        return false;
    }
    // From the editor: Tab to the race, the main menu's Quit and a key on
    // the quit screen; the exit status.
    int quit_from_editor()
    {
        x.key(kTab);
        x.key(kEscape);
        return quit_from_main_menu();
    }
    // Strongly red pixels: the quit screen's warning line.
    int red_pixels(const std::vector<uint8_t>& rgb) const
    {
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += rgb[i] > 180 && rgb[i + 1] < 70 && rgb[i + 2] < 70;
        return n;
    }
};

TEST_F(EditorEndToEnd, RaiseSmoothSnapUndoAndTheQuitScreenWarns)
{
    ASSERT_TRUE(start({"--nosound", "--editor", "--track", "tracks/ridgeback"}));
    ASSERT_TRUE(wait_for_log("Race on ", 60000)) << log_text();
    ASSERT_TRUE(wait_for_menu()) << log_text();
    std::vector<uint8_t> race = keep("editor_race.png", &w, &h);
    ASSERT_TRUE(enter_editor()) << "the editor view did not show";
    // Point at a spot right of the panel and let the ground textures there
    // settle (the outline of the brush follows the pointer).
    const int cx = w * 5 / 8, cy = h / 2;
    x.move(cx, cy);
    std::vector<uint8_t> before = settled("editor_view.png", cx, cy);
    EXPECT_GT(changed_pixels(race, before, w, h, 0, h), w * h / 4) << "Tab did not change the view";
    // The panel's translucent black covers the left 20/64 of the height.
    int panel = h * 20 / 64;
    EXPECT_LT(brightness(before, panel / 4, h * 3 / 4, panel * 3 / 4, h * 7 / 8),
              brightness(before, panel * 2, h * 3 / 4, panel * 3, h * 7 / 8));

    // Raise at full strength (32 ft): hold the button for a second.
    for (int k = 0; k < 8; ++k)
        x.key(kBracketRight);
    x.hold(cx, cy, 1000);
    std::vector<uint8_t> raised = settled("editor_raised.png", cx, cy);
    int raise_change = changed_near(before, raised, cx, cy, 60);
    EXPECT_GT(raise_change, 800) << "the raise did not show";

    // Smooth the bump's top (mode key '1').
    x.key(kDigit1Key);
    x.hold(cx, cy, 600);
    std::vector<uint8_t> smoothed = settled("editor_smoothed.png", cx, cy);
    EXPECT_GT(changed_near(raised, smoothed, cx, cy, 60), 200) << "the smoothing did not show";

    // Snap the bump's side onto a 32 ft grid (mode key '2').
    x.key(kDigit2Key);
    x.hold(cx + 20, cy + 20, 600);
    std::vector<uint8_t> snapped = settled("editor_snapped.png", cx, cy);
    EXPECT_GT(changed_near(smoothed, snapped, cx, cy, 60), 100) << "the snap did not show";

    // Backspace back through the three presses (each press and release
    // made a level); the ground as it was before the raise.
    x.move(cx, cy);
    for (int k = 0; k < 3; ++k)
        x.key(kBackSpace);
    std::vector<uint8_t> undone = settled("editor_undone.png", cx, cy);
    EXPECT_LT(changed_near(before, undone, cx, cy, 60), raise_change / 4) << "Backspace did not undo";

    // Tab leaves the editor for the chase view of the race.
    x.key(kTab);
    std::vector<uint8_t> left = keep("editor_left.png", &w, &h);
    EXPECT_GT(changed_pixels(undone, left, w, h, 0, h), w * h / 4) << "Tab did not leave the editor";

    // The quit screen warns, blinking, of the unsaved track.
    x.key(kEscape);
    for (int k = 0; k < 8; ++k)
        x.key(kDown);
    x.key(kReturn);
    // The line shows for a quarter second in every half: pictures 0.13 s
    // apart catch it.
    keep("editor_quit.png", &w, &h);
    int red = 0;
    for (int k = 0; k < 20 && red < 200; ++k) {
        sleep_time(0, 130000);
        red = red_pixels(x.grab(&w, &h));
    }
    EXPECT_GT(red, 200) << "no warning of the unsaved track";
    keep("editor_quit_warning.png", &w, &h);
    x.key(kLetterQ);
    EXPECT_EQ(wait_exit(), 0);
}

// The left-button centre of panel row k (1 the first), window pixels: rows
// are 1.5 units apart, each one unit tall, a unit 1/64 of the height.
void panel_row_centre(int k, int h, int* px, int* py)
{
    double unit = h / 64.0;
    *px = int(10.0 * unit);
    *py = int((1.5 * k - 0.5) * unit);
}

TEST_F(EditorEndToEnd, SavedEditsAreThereInTheNextRun)
{
    ASSERT_TRUE(start({"--nosound", "--editor", "--track", "tracks/ridgeback"}));
    ASSERT_TRUE(wait_for_log("Race on ", 60000)) << log_text();
    ASSERT_TRUE(wait_for_menu()) << log_text();
    ASSERT_TRUE(enter_editor()) << "the editor view did not show";
    const int cx = w * 5 / 8, cy = h / 2;
    const int sx = w * 7 / 8, sy = h / 3;
    x.move(cx, cy);
    std::vector<uint8_t> before = settled("editor_save_before.png", cx, cy);

    // A bump of the ground, then a copy of the first statue (the Statues
    // mode button is panel row 14) at another spot.
    for (int k = 0; k < 8; ++k)
        x.key(kBracketRight);
    x.hold(cx, cy, 1000);
    int bx = 0, by = 0;
    panel_row_centre(14, h, &bx, &by);
    x.click(bx, by);
    x.move(sx, sy);
    std::vector<uint8_t> no_statue = settled("editor_save_no_statue.png", sx, sy);
    x.key(0x64); // 'd'
    x.move(cx, cy);
    std::vector<uint8_t> edited = settled("editor_save_edited.png", cx, cy);
    EXPECT_GT(changed_near(before, edited, cx, cy, 60), 800) << "the raise did not show";
    EXPECT_GT(changed_near(no_statue, edited, sx, sy, 40), 20) << "the statue copy did not show";

    x.key(0x73); // 's'
    const std::filesystem::path folder = home / "tracks" / "ridgeback";
    // The save ends with "edinfo"; the terrain's files take a moment before.
    for (int k = 0; k < 200 && !std::filesystem::is_regular_file(folder / "edinfo"); ++k)
        sleep_time(0, 100000);
    sleep_time(0, 300000);
    for (const char* leaf : {"terrain.hf", "terrain.png", "statues", "billboards", "timing_gates", "edinfo"})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / leaf)) << leaf;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find("~tmp"), std::string::npos) << entry.path();
    keep("editor_save_saved.png", &w, &h);

    // Quit: saved, so the quit screen does not warn.
    ASSERT_EQ(quit_from_editor(), 0);

    // A new run reads the home copy of the track.
    ASSERT_TRUE(start({"--nosound", "--editor", "--track", "tracks/ridgeback"}));
    ASSERT_TRUE(wait_for_log("Race on ", 60000)) << log_text();
    ASSERT_TRUE(wait_for_menu()) << log_text();
    ASSERT_TRUE(enter_editor()) << "the editor view did not show in the new run";
    x.move(cx, cy);
    std::vector<uint8_t> reloaded = settled("editor_reloaded.png", cx, cy);
    // The statue copy, with the markers of the Statues mode as before.
    x.click(bx, by);
    x.move(sx, sy);
    std::vector<uint8_t> reloaded_statues = settled("editor_reload_statues.png", sx, sy);
    EXPECT_GT(changed_near(before, reloaded, cx, cy, 60), 800) << "the raise was not kept";
    EXPECT_LT(changed_near(edited, reloaded, cx, cy, 60), 400) << "the ground differs from the saved one";
    EXPECT_GT(changed_near(no_statue, reloaded_statues, sx, sy, 40), 20) << "the statue copy was not kept";
    EXPECT_LT(changed_near(edited, reloaded_statues, sx, sy, 40), 20) << "the statue is not where it was saved";
    EXPECT_EQ(quit_from_editor(), 0);
}

} // namespace
