// The list screens on a real context (under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1; skipped without a display) at 1280 x 720: the
// chooser page, the demo playback list and the points-series list, each
// with a full page and a "Next Page", keep that button above the window's
// bottom line, where the build stamp stands. The screens are kept in the
// build's artifacts folder ("menu_list_*.png").
#include "tests/render_picture.h"
#include "tests/view/menu_keys.h"
#include "tests/view/menu_window.h"

#include "core/fonts.h"
#include "race/points_series.h"
#include "view/menu_lists.h"
#include "view/menu_race.h"
#include "view/menu_series.h"
#include "view/menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kEntries = 45; // three pages: the first shows a "Next Page"

std::vector<std::string> entry_names = [] {
    std::vector<std::string> v;
    for (int i = 0; i < kEntries; ++i)
        v.push_back("Entry " + std::to_string(i + 1) + " of the list");
    return v;
}();
std::vector<const char*> entry_items = [] {
    std::vector<const char*> v;
    for (const std::string& s : entry_names)
        v.push_back(s.c_str());
    return v;
}();

int demos()
{
    return kEntries;
}
const char* demo(int i)
{
    return i >= 0 && i < kEntries ? entry_items[size_t(i)] : nullptr;
}

class ListPictures : public ::testing::Test {
protected:
    menu_choice target = {"List", nullptr, 0, 0, {}};
    std::vector<points_series> series;

    static void SetUpTestSuite() { menu_window::open("list pages", "menu_lists_pictures_xdg", kWidth, kHeight); }
    static void TearDownTestSuite() { menu_window::close(); }
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display: run under xvfb-run";
        ASSERT_TRUE(menu_window::ready());
        reset_menus();
        menu_test_keys::install_menu_keys();
        menu_hooks.demo_count = demos;
        menu_hooks.demo_name = demo;
        target.items = entry_items.data();
        target.count = kEntries;
        series.assign(kEntries, points_series{});
        for (int i = 0; i < kEntries; ++i)
            series[size_t(i)].name = entry_items[size_t(i)];
        series_list = series.data();
        series_count = kEntries;
    }
    void TearDown() override
    {
        reset_menus();
        series_list = nullptr;
        series_count = 0;
    }
};

// The build stamp's box in window pixels (rows from the top): one line of
// a 32nd of the window height, right-aligned on the bottom line.
hit_rect stamp_rect()
{
    const float line = kHeight / 32.0f;
    return {int(kWidth - text_width(menu_build_stamp) * line), int(kHeight - line), kWidth, kHeight};
}

struct list_case {
    const char* name;
    int screen;
};

class ListScreens : public ListPictures, public ::testing::WithParamInterface<list_case> {};

TEST_P(ListScreens, NextPageStaysAboveTheBuildStampsLine)
{
    const list_case& c = GetParam();
    if (c.screen == menu_chooser)
        open_chooser(&target, "Choose An Entry", set_menu_choice);
    else if (c.screen == menu_playback)
        fill_playback_page(0);
    else
        fill_series_page(0);
    const int next_row = menu_last_row(c.screen); // "Next Page"
    std::vector<uint8_t> p = menu_window::draw(c.screen, next_row);
    ASSERT_FALSE(p.empty());
    keep_picture(p.data(), kWidth, kHeight, (std::string("menu_list_") + c.name + ".png").c_str());
    const hit_rect& next = *menu_row_list(c.screen)[next_row];
    ASSERT_LT(next.x0, next.x1) << "Next Page not drawn";
    const hit_rect stamp = stamp_rect();
    EXPECT_LE(next.y1, stamp.y0) << "Next Page reaches the bottom line";
    EXPECT_FALSE(next.x0 < stamp.x1 && stamp.x0 < next.x1 && next.y0 < stamp.y1 && stamp.y0 < next.y1)
        << "Next Page lies under the build stamp";
    // Every row of the page stays inside the window and apart from the next.
    const hit_rect* const* rows = menu_row_list(c.screen);
    for (int i = 0; rows[i]; ++i) {
        if (rows[i]->x0 < 0)
            continue; // hidden
        EXPECT_GE(rows[i]->y0, 0) << "row " << i;
        EXPECT_LE(rows[i]->y1, kHeight) << "row " << i;
        if (rows[i + 1] && rows[i + 1]->x0 >= 0 && i + 1 != 1) {
            EXPECT_LE(rows[i]->y1, rows[i + 1]->y0) << "rows " << i << " and " << i + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ListScreens,
                         ::testing::Values(list_case{"chooser", menu_chooser}, list_case{"playback", menu_playback},
                                           list_case{"series", menu_series_list}),
                         [](const ::testing::TestParamInfo<list_case>& info) { return std::string(info.param.name); });

} // namespace
