// The editor in the built program, driven through the X server as a player
// would: --editor with the default track, Tab into the top-down view with
// its panel, a raise, a smooth and a snap made with the mouse and the mode
// keys, Backspace back to the ground as it was, Tab back to the race, and
// the quit screen's warning about the unsaved track. The pictures are kept
// in the build's artifacts folder.
#include "tests/game/x_driver.h"

#include <gtest/gtest.h>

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
    x.key(kEscape); // the main menu shown over the track closes
    std::vector<uint8_t> race = keep("editor_race.png", &w, &h);
    x.key(kTab);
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

} // namespace
