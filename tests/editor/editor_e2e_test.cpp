// The editor in the built program, driven through the X server as a player
// would: --editor with the default track, Tab into the top-down view with
// its panel, a raise, a smooth and a snap made with the mouse and the mode
// keys, Backspace back to the ground as it was, Tab back to the race, and
// the quit screen's warning about the unsaved track. Then every kind of
// edit at once (a gradient ramp, painted tiles, a decal trail, a moved gate,
// a new billboard and a moved statue), saved with 's' and found again by a
// new run of the program, in the files and on the screen. The pictures are
// kept in the build's artifacts folder.
#include "core/alloc.h"
#include "editor/editor.h"
#include "tests/game/x_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// An exported "track.pov" parsed by POV-Ray (skipped without it) in a
// scene of its own: the billboards' macros declared as the scene's author
// would (a ball each), the statues' image maps found in the data folder.
void expect_povray_parses(const std::filesystem::path& folder)
{
    if (system("command -v povray >/dev/null 2>&1") != 0) {
        printf("povray is not installed (scripts/install-deps.sh installs it): the export is not parsed\n");
        return;
    }
    const std::string pov = read_file((folder / "track.pov").string());
    EXPECT_NE(pov.find("#declare statues = union {"), std::string::npos) << pov.substr(0, 400);
    EXPECT_NE(pov.find("#declare billboards = union {"), std::string::npos);
    std::string macros;
    int calls = 0;
    for (size_t at = pov.find("tq_"); at != std::string::npos; at = pov.find("tq_", at + 1)) {
        size_t end = at;
        while (end < pov.size() && (isalnum((unsigned char)pov[end]) || pov[end] == '_'))
            ++end;
        if (pov.compare(end, 2, "()") != 0)
            continue;
        ++calls;
        const std::string name = pov.substr(at, end - at);
        if (macros.find("#macro " + name + "()") == std::string::npos)
            macros += "#macro " + name + "() sphere { 0, 1 } #end\n";
    }
    EXPECT_GT(calls, 0) << "no billboard in the export";
    {
        std::ofstream scene(folder / "scene.pov");
        scene << "#version 3.7;\n" << macros << "#include \"track.pov\"\n"
              << "object { ground pigment { rgb 1 } }\n"
                 "object { statues }\n"
                 "object { billboards pigment { rgb 1 } }\n"
                 "camera { location <500,300,-200> look_at <500,0,500> }\n"
                 "light_source { <0,1000,0> rgb 1 }\n";
    }
    const std::string command = "cd '" + folder.string() + "' && povray +Iscene.pov +L'" +
                                std::string(TQ_DEFAULT_DATA_DIR) +
                                "' +W1 +H1 -D -GA +O/dev/null >povray.txt 2>&1";
    EXPECT_EQ(system(command.c_str()), 0) << read_file((folder / "povray.txt").string());
    std::filesystem::remove(folder / "scene.pov");
    std::filesystem::remove(folder / "povray.txt");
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

    // 'p': the POV-Ray scene of the track, statues and billboards and all,
    // beside the saved heights; POV-Ray itself parses it.
    x.key(0x70); // 'p'
    for (int k = 0; k < 200 && !std::filesystem::is_regular_file(folder / "track.pov"); ++k)
        sleep_time(0, 100000);
    ASSERT_TRUE(std::filesystem::is_regular_file(folder / "track.pov")) << log_text();
    sleep_time(0, 300000); // the rename ends the write
    expect_povray_parses(folder);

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

// --- Every kind of edit, saved and found again by a new run ---------------

// The lines of a text file.
std::vector<std::string> lines_of(const std::filesystem::path& p)
{
    std::vector<std::string> all;
    std::string text = read_file(p.string());
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        all.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return all;
}

struct ground_point {
    float x = 0.0f, z = 0.0f;
};

// The checkpoints of a "timing_gates" file: width [position] [direction].
std::vector<ground_point> checkpoints_of(const std::filesystem::path& p)
{
    std::vector<ground_point> gates;
    std::vector<std::string> lines = lines_of(p);
    size_t k = 0;
    while (k < lines.size() && lines[k] != "checkpoints:")
        ++k;
    float width, y;
    ground_point g;
    for (++k; k < lines.size() && sscanf(lines[k].c_str(), "%f [%f %f %f]", &width, &g.x, &y, &g.z) == 4; ++k)
        gates.push_back(g);
    return gates;
}

// Object lines that begin with "[x y z]" ("statues", "billboards"), or with
// "[ x z ]" ("decals"), with the texture or model name that follows.
struct placed_object {
    float x = 0.0f, z = 0.0f;
    std::string line;
};

std::vector<placed_object> objects_of(const std::filesystem::path& p, bool decals)
{
    std::vector<placed_object> all;
    for (const std::string& line : lines_of(p)) {
        placed_object o;
        float y;
        int got = decals ? sscanf(line.c_str(), "[ %f %f ]", &o.x, &o.z)
                         : sscanf(line.c_str(), "[%f %f %f]", &o.x, &y, &o.z) - 1;
        if (got != 2)
            continue;
        o.line = line;
        all.push_back(o);
    }
    return all;
}

// The heights of a saved terrain: the header's order, spacing and range,
// the samples from its 16-bit image.
struct saved_heights {
    int order = 0, size = 0;
    float spacing = 0.0f, lo = 0.0f, hi = 0.0f;
    std::vector<uint16_t> samples;

    bool read(const std::filesystem::path& folder)
    {
        std::vector<std::string> head = lines_of(folder / "terrain.hf");
        if (head.empty() || sscanf(head[0].c_str(), "%d %f %f %f", &order, &spacing, &lo, &hi) != 4)
            return false;
        uint16_t* got = nullptr;
        int w = 0, h = 0;
        if (!read_image((folder / "terrain.png").string().c_str(), &got, &w, &h))
            return false;
        samples.assign(got, got + size_t(w) * size_t(h));
        checked_free(got);
        size = w;
        return w == h && w == (1 << (order + 1)) + 1;
    }
    // The height of the sample nearest the world point.
    float at(float x, float z) const
    {
        int i = std::clamp(int(std::lround(x / spacing)), 0, size - 1);
        int j = std::clamp(int(std::lround(z / spacing)), 0, size - 1);
        return lo + (hi - lo) * float(samples[size_t(j) * size_t(size) + size_t(i)]) / 65535.0f;
    }
};

// The tile of the cell under a world point in a "tilemap" (2^order cells a
// side, each 2 samples wide).
int tile_at(const std::string& map, int order, float spacing, float x, float z)
{
    int cells = 1 << order;
    int tx = std::clamp(int(x / (2.0f * spacing)), 0, cells - 1);
    int tz = std::clamp(int(z / (2.0f * spacing)), 0, cells - 1);
    return uint8_t(map[size_t(tx) + (size_t(tz) << order)]);
}

// Where the default track's objects are, from its files.
struct ridgeback_layout {
    float extent = 0.0f;
    ground_point gate;      // the first checkpoint
    ground_point statue;    // the second statue of the file
    ground_point billboard; // the first billboard of the file
    ground_point tyre_mark; // the second decal
    size_t billboards = 0, statues = 0, decals = 0;

    bool read(const std::filesystem::path& folder)
    {
        int order = 0;
        float spacing = 0.0f;
        std::vector<std::string> hf = lines_of(folder / "terrain.hf");
        if (hf.empty() || sscanf(hf[0].c_str(), "%d %f", &order, &spacing) != 2)
            return false;
        extent = float(1 << (order + 1)) * spacing;
        std::vector<ground_point> gates = checkpoints_of(folder / "timing_gates");
        std::vector<placed_object> s = objects_of(folder / "statues", false);
        std::vector<placed_object> b = objects_of(folder / "billboards", false);
        std::vector<placed_object> d = objects_of(folder / "decals", true);
        if (gates.empty() || s.size() < 2 || b.empty() || d.size() < 2)
            return false;
        gate = gates[0];
        statue = {s[1].x, s[1].z};
        billboard = {b[0].x, b[0].z};
        tyre_mark = {d[1].x, d[1].z};
        billboards = b.size(), statues = s.size(), decals = d.size();
        return true;
    }
};

// The files a save writes that the test compares between the two runs.
constexpr const char* kSavedLeaves[] = {"edinfo", "billboards", "timing_gates", "statues",
                                        "decals", "tilemap",    "terrain.hf",   "terrain.png"};

class EditorEveryEdit : public EditorEndToEnd {
protected:
    ridgeback_layout layout;
    float view_x = 0, view_z = 0, k = 1; // the view's centre and feet per pixel
    int at_x = 0, at_y = 0;              // where the pointer was last sent
    int nudge = 0;                       // pixels right of at_x the pointer is

    std::filesystem::path saved_folder() const { return home / "tracks" / "ridgeback"; }
    std::filesystem::path data_folder() const
    {
        return std::filesystem::path(TQ_DEFAULT_DATA_DIR) / "tracks" / "ridgeback";
    }

    // Window pixel of a world point.
    void pixel(ground_point p, int* px, int* py) const
    {
        *px = int(std::lround(w / 2 + (p.x - view_x) / k));
        *py = int(std::lround(h / 2 + (p.z - view_z) / k));
    }
    // World point of a window pixel, as the editor reckons it.
    ground_point world(int px, int py) const
    {
        return {view_x + float(px - w / 2) * k, view_z + float(py - h / 2) * k};
    }
    void point(int px, int py)
    {
        at_x = px, at_y = py, nudge = 0;
        x.move(px, py);
    }
    // Pixels that differ inside the panel's text boxes from row 25 down:
    // the mode's group, the cursor's position line and the status line.
    int lines_changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const
    {
        const double unit = h / 64.0;
        int changed = 0;
        for (int row = 25; row <= 40; ++row)
            for (int y = int((1.5 * row - 1.0) * unit) + 2; y < int(1.5 * row * unit) - 1 && y < h; ++y)
                for (int xx = int(unit); xx < int(20.0 * unit); ++xx) {
                    size_t i = (size_t(h - 1 - y) * size_t(w) + size_t(xx)) * 3;
                    if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24)
                        ++changed;
                }
        return changed;
    }
    // Waits until a frame drawn after every input sent so far is on the
    // screen: the pointer, nudged a pixel or two, changes the panel's line
    // of the cursor's world position, which only a frame that has handled
    // the events before the nudge can show. Clicks and keys go by the
    // widget rectangles of the last frame drawn, so the next input is sent
    // only once this holds. A nudge that no frame shows within a few seconds
    // is sent again to the other spot, which differs from whatever the
    // screen showed before.
    bool drawn(int timeout_ms = 30000)
    {
        std::vector<uint8_t> was = x.grab(&w, &h);
        const int spots[2] = {nudge == 0 ? 1 : 0, 2};
        int64_t now = clock_ms(), deadline = now + timeout_ms, resend = now;
        for (int tries = 0; now < deadline; sleep_time(0, 50000), now = clock_ms()) {
            if (now >= resend) {
                nudge = spots[tries++ % 2];
                x.move(at_x + nudge, at_y);
                resend = clock_ms() + 4000;
            }
            if (lines_changed(was, x.grab(&w, &h)) > 10)
                return true;
        }
        keep("editor_every_no_frame.png");
        ADD_FAILURE() << "no frame drew the pointer at " << at_x + nudge << ", " << at_y << " within " << timeout_ms
                      << " ms\n"
                      << log_text();
        return false;
    }
    // The panel shows mode m as the current one, with the pointer off the
    // mode buttons: its button is lit, light grey where the others are
    // dark, at least half again as bright as the brightest of them.
    bool mode_shown(int m)
    {
        std::vector<uint8_t> now = x.grab(&w, &h);
        const double unit = h / 64.0;
        double lit = 0.0, others = 0.0;
        for (int r = 1; r <= editor_mode_count; ++r) {
            double b = brightness(now, int(unit), int((1.5 * r - 1.0) * unit) + 2, int(20.0 * unit),
                                  int(1.5 * r * unit) - 1);
            if (r == m + 1)
                lit = b;
            else
                others = std::max(others, b);
        }
        return lit > 1.5 * others;
    }
    // Into mode m by its key (0: by its panel button), the pointer back where
    // it was; true once a frame of the new mode, with its group's widgets,
    // has been drawn. The pointer leaves a button only once the click has
    // been handled: the game takes a press where the pointer is when it
    // reads the press, so a move away read together with the click in one
    // slow frame would take the click off the button.
    bool to_mode(int m, unsigned long key = 0)
    {
        const int back_x = at_x, back_y = at_y;
        if (key) {
            x.key(key);
        } else {
            int px = 0, py = 0;
            panel_row_centre(m + 1, h, &px, &py);
            x.click(px, py);
            at_x = px, at_y = py, nudge = 0;
        }
        for (int64_t deadline = clock_ms() + 30000; !mode_shown(m); sleep_time(0, 50000))
            if (clock_ms() > deadline) {
                keep(("editor_every_no_mode_" + std::to_string(m) + ".png").c_str());
                return false;
            }
        point(back_x, back_y);
        return drawn();
    }
    // A click on panel row `row`, the pointer back where it was once a frame
    // has handled the click.
    bool panel_click(int row)
    {
        const int back_x = at_x, back_y = at_y;
        int px = 0, py = 0;
        panel_row_centre(row, h, &px, &py);
        x.click(px, py);
        at_x = px, at_y = py, nudge = 0;
        bool ok = drawn();
        point(back_x, back_y);
        return ok && drawn();
    }
    // A key pressed with the pointer over panel row `row` (a slider takes
    // the arrows), the pointer back where it was once a frame has handled it.
    bool panel_key(int row, unsigned long key)
    {
        const int back_x = at_x, back_y = at_y;
        int px = 0, py = 0;
        panel_row_centre(row, h, &px, &py);
        point(px, py);
        bool ok = drawn();
        x.key(key);
        ok = ok && drawn();
        point(back_x, back_y);
        return ok && drawn();
    }
    // A click on the view right after the move to (px, py); the wait for a
    // frame after it may nudge the pointer before the press is read, so the
    // click lands within two pixels of the spot.
    bool view_click(int px, int py)
    {
        point(px, py);
        x.button(1, true);
        x.button(1, false);
        return drawn();
    }
    // A left-button drag in steps, each seen by a frame.
    bool drag(int x0, int y0, int x1, int y1, int steps = 4)
    {
        point(x0, y0);
        bool ok = drawn();
        x.button(1, true);
        ok = ok && drawn();
        for (int s = 1; s <= steps; ++s) {
            point(x0 + (x1 - x0) * s / steps, y0 + (y1 - y0) * s / steps);
            ok = ok && drawn();
        }
        x.button(1, false);
        return ok && drawn();
    }
    // The left button held at (px, py) until the ground there shows a
    // change (held strokes repeat every 32 tics).
    bool hold_until_changed(int px, int py)
    {
        point(px, py);
        bool ok = drawn();
        std::vector<uint8_t> was = x.grab(&w, &h);
        x.button(1, true);
        bool changed = false;
        for (int64_t deadline = clock_ms() + 30000; !changed && clock_ms() < deadline; sleep_time(0, 50000))
            changed = changed_near(was, x.grab(&w, &h), px, py, 40) > 200;
        x.button(1, false);
        return ok && drawn() && changed;
    }
    // The screen in each mode that shows an edit of its own (the ground,
    // the tiles, the decals and the statues themselves show in all), kept
    // as <prefix>_<mode>.png, with the pointer resting on the panel's empty
    // lower part. A click on empty ground first lets go of the gate and the
    // statue in hand, as a new run starts with none.
    std::vector<std::vector<uint8_t>> modes(const std::string& prefix)
    {
        const struct {
            const char* name;
            int mode;
            bool let_go;
        } rows[] = {{"gradient", editor_gradient_edit, false},
                    {"gates", editor_timing_gate, true},
                    {"billboards", editor_billboards, false},
                    {"statues", editor_statues, true},
                    {"decals", editor_decals, false}};
        std::vector<std::vector<uint8_t>> shots;
        const int rest_x = h * 10 / 64, rest_y = h * 62 / 64;
        for (const auto& r : rows) {
            point(rest_x, rest_y);
            EXPECT_TRUE(to_mode(r.mode)) << r.name;
            if (r.let_go) {
                EXPECT_TRUE(view_click(w * 11 / 32, h * 9 / 10)) << r.name;
                point(rest_x, rest_y);
                EXPECT_TRUE(drawn()) << r.name;
            }
            shots.push_back(settled((prefix + "_" + r.name + ".png").c_str(), w / 2, h / 2));
        }
        return shots;
    }
    // Pixels that differ right of the panel.
    int view_changes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const
    {
        int changed = 0;
        for (int y = 0; y < h; ++y)
            for (int xx = h * 22 / 64; xx < w; ++xx) {
                size_t i = (size_t(h - 1 - y) * size_t(w) + size_t(xx)) * 3;
                if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24)
                    ++changed;
            }
        return changed;
    }
    // Into the editor of a new run, the view two steps up the field (a
    // quarter of it each): its top edge is the field's.
    void open_editor_up_the_field()
    {
        ASSERT_TRUE(start({"--nosound", "--editor", "--track", "tracks/ridgeback"}));
        ASSERT_TRUE(wait_for_log("Race on ", 60000)) << log_text();
        ASSERT_TRUE(wait_for_menu()) << log_text();
        ASSERT_TRUE(enter_editor()) << "the editor view did not show";
        point(w / 2, h / 2); // keys go to the panel while the pointer is over it
        ASSERT_TRUE(drawn());
        x.key(kUp);
        x.key(kUp);
        ASSERT_TRUE(drawn());
        view_x = layout.extent / 2;
        view_z = layout.extent / 4;
        k = layout.extent / (2.0f * float(h));
    }
    // 's' with the pointer over the view; true once the save's status
    // shows (the save runs in the key's frame, so every file is written).
    bool save()
    {
        point(w / 2, h / 2);
        bool ok = drawn();
        x.key(0x73); // 's'
        return ok && drawn(120000);
    }
};

TEST_F(EditorEveryEdit, ARampTilesADecalTrailAndMovedObjectsAreKeptByASave)
{
    ASSERT_TRUE(layout.read(data_folder()));
    open_editor_up_the_field();
    if (HasFatalFailure())
        return;
    // A ramp: a new gradient at the view's centre, its far point lifted
    // 10 ft in the profile graph, painted onto the ground.
    point(w / 2, h / 2);
    ASSERT_TRUE(to_mode(editor_gradient_placement, 0x37)); // '7': Gradient Placement
    ASSERT_TRUE(panel_click(25));                          // "New Gradient"
    keep("editor_every_step_gradient.png");
    ASSERT_TRUE(to_mode(editor_gradient_edit, 0x38)); // '8'
    ASSERT_TRUE(drag(w / 2 + int(50 / k), h / 2, w / 2 + int(50 / k), h / 2 - int(10 / k)));
    keep("editor_every_step_profile.png");
    const int ramp_x = w / 2 + int(25 / k), ramp_y = h / 2;
    point(w / 2, h / 2);
    ASSERT_TRUE(to_mode(editor_gradient_linear_paint, 0x33)); // '3': Gradient Linear Paint
    EXPECT_TRUE(hold_until_changed(ramp_x, ramp_y)) << "the ramp did not show";
    keep("editor_every_step_ramp.png");

    // The first checkpoint 40 pixels down the window.
    int gx, gy;
    pixel(layout.gate, &gx, &gy);
    ASSERT_TRUE(to_mode(editor_timing_gate, 0x39)); // '9': Timing Gate
    EXPECT_TRUE(drag(gx, gy, gx, gy + 40));
    keep("editor_every_step_gate.png");

    // A copy of the first billboard on the grass.
    int bx, by;
    pixel(layout.billboard, &bx, &by);
    const int new_bx = w * 25 / 32, new_by = h * 5 / 9;
    ASSERT_TRUE(to_mode(editor_billboards));
    EXPECT_TRUE(view_click(bx, by));
    EXPECT_TRUE(view_click(new_bx, new_by));
    keep("editor_every_step_billboard.png");

    // The second statue 60 pixels to the left.
    int sx, sy;
    pixel(layout.statue, &sx, &sy);
    ASSERT_TRUE(to_mode(editor_statues));
    EXPECT_TRUE(drag(sx, sy, sx - 60, sy));
    keep("editor_every_step_statue.png");

    // Dirt (material 1) painted on the grass: Right on the Tile slider.
    const int tile_x = w * 15 / 32, tile_y = h * 19 / 36;
    point(tile_x, tile_y);
    ASSERT_TRUE(to_mode(editor_tilemap));
    ASSERT_TRUE(panel_key(25, kRight));
    EXPECT_TRUE(hold_until_changed(tile_x, tile_y)) << "the tiles did not show";
    keep("editor_every_step_tiles.png");

    // A trail of tyre marks: the second decal picked, then a drag on grass.
    int dx, dy;
    pixel(layout.tyre_mark, &dx, &dy);
    const int trail_x0 = w * 17 / 32, trail_x1 = w * 21 / 32, trail_y = h * 51 / 100;
    ASSERT_TRUE(to_mode(editor_decals));
    EXPECT_TRUE(view_click(dx, dy));
    keep("editor_every_step_decal_picked.png");
    const int trail_steps = 10;
    EXPECT_TRUE(drag(trail_x0, trail_y, trail_x1, trail_y, trail_steps));
    keep("editor_every_step_trail.png");

    std::vector<std::vector<uint8_t>> edited = modes("editor_every_edited");
    ASSERT_TRUE(save()) << log_text();
    keep("editor_every_saved.png");
    const std::filesystem::path folder = saved_folder();
    ASSERT_TRUE(std::filesystem::is_regular_file(folder / "edinfo")) << "nothing was saved\n" << log_text();
    ASSERT_EQ(stop(), 0);

    // The gradient: from the view's centre 50 ft along +x, its far end
    // lifted by the drag.
    std::vector<std::string> edinfo = lines_of(folder / "edinfo");
    ASSERT_EQ(edinfo.size(), 3u) << read_file((folder / "edinfo").string());
    float gx0, gz0, gx1, gz1, along, lift;
    int type;
    ASSERT_EQ(sscanf(edinfo[0].c_str(), "add_gradient %f %f %f %f", &gx0, &gz0, &gx1, &gz1), 4) << edinfo[0];
    EXPECT_FLOAT_EQ(gx0, view_x);
    EXPECT_FLOAT_EQ(gz0, view_z);
    EXPECT_FLOAT_EQ(gx1, view_x + 50.0f);
    EXPECT_FLOAT_EQ(gz1, view_z);
    ASSERT_EQ(sscanf(edinfo[1].c_str(), "add_point %d %f %f", &type, &along, &lift), 3) << edinfo[1];
    EXPECT_EQ(along, 0.0f);
    EXPECT_EQ(lift, 0.0f);
    ASSERT_EQ(sscanf(edinfo[2].c_str(), "add_point %d %f %f", &type, &along, &lift), 3) << edinfo[2];
    EXPECT_EQ(along, 50.0f);
    EXPECT_NEAR(lift, 10.0f, 1.5f);

    // The ramp: inside the brush's full-strength middle the ground follows
    // the profile along the gradient's line; far away it is as it was.
    saved_heights ground, old_ground;
    ASSERT_TRUE(ground.read(folder));
    ASSERT_TRUE(old_ground.read(data_folder()));
    const ground_point ramp = world(ramp_x, ramp_y);
    for (float a = ramp.x - gx0 - 15.0f; a <= ramp.x - gx0 + 15.0f; a += 5.0f)
        EXPECT_NEAR(ground.at(gx0 + a, gz0), a * lift / 50.0f, 0.05f) << "along " << a;
    EXPECT_NEAR(ground.at(100.0f, 900.0f), old_ground.at(100.0f, 900.0f), 0.05f);

    // The tiles: dirt under the brush's centre, where the grass was; the
    // map as it was far from it.
    const std::string tiles = read_file((folder / "tilemap").string());
    const std::string old_tiles = read_file((data_folder() / "tilemap").string());
    ASSERT_EQ(tiles.size(), old_tiles.size());
    const ground_point painted = world(tile_x, tile_y);
    EXPECT_EQ(tile_at(old_tiles, ground.order, ground.spacing, painted.x, painted.z), 0);
    EXPECT_EQ(tile_at(tiles, ground.order, ground.spacing, painted.x, painted.z), 1);
    EXPECT_EQ(tile_at(tiles, ground.order, ground.spacing, 100.0f, 900.0f),
              tile_at(old_tiles, ground.order, ground.spacing, 100.0f, 900.0f));

    // The trail: tyre marks along the drag, at least one for each of its
    // steps (each seen by a frame), the file's own decals kept.
    std::vector<placed_object> decals = objects_of(folder / "decals", true);
    const ground_point trail0 = world(trail_x0, trail_y), trail1 = world(trail_x1, trail_y);
    int on_trail = 0;
    for (const placed_object& d : decals)
        on_trail += d.line.find("tyre_mark.png") != std::string::npos && std::abs(d.z - trail0.z) < 2.0f &&
                    d.x > trail0.x - 2.0f && d.x < trail1.x + 2.0f;
    EXPECT_GE(on_trail, trail_steps);
    EXPECT_EQ(decals.size(), layout.decals + size_t(on_trail));

    // The gate: 40 pixels down, its x as it was (the wait for a frame
    // nudges the pointer up to two pixels right).
    std::vector<ground_point> gates = checkpoints_of(folder / "timing_gates");
    ASSERT_FALSE(gates.empty());
    EXPECT_NEAR(gates[0].x, layout.gate.x, 3.0f * k);
    EXPECT_NEAR(gates[0].z, layout.gate.z + 40.0f * k, k);

    // The billboard: one more, the first one's copy where it was clicked.
    std::vector<placed_object> billboards = objects_of(folder / "billboards", false);
    ASSERT_EQ(billboards.size(), layout.billboards + 1);
    const ground_point board = world(new_bx, new_by);
    EXPECT_NEAR(billboards.back().x, board.x, 3.0f * k);
    EXPECT_NEAR(billboards.back().z, board.z, 0.01f);
    EXPECT_NE(billboards.back().line.find("tree.png"), std::string::npos) << billboards.back().line;
    // The track script's flag and board are made again by the script at
    // every load: the save leaves them out.
    for (const placed_object& b : billboards)
        EXPECT_EQ(b.line.find("flag.seq"), std::string::npos) << b.line;

    // The statue: 60 pixels to the left, no statue more or less.
    std::vector<placed_object> statues = objects_of(folder / "statues", false);
    ASSERT_EQ(statues.size(), layout.statues);
    // Nor is the script's board, which it puts at (464.1, 74.8).
    for (const placed_object& o : statues)
        EXPECT_FALSE(std::abs(o.x - 464.1f) < 1.0f && std::abs(o.z - 74.8f) < 1.0f) << o.line;
    EXPECT_NEAR(statues[1].x, layout.statue.x - 60.0f * k, 3.0f * k);
    EXPECT_NEAR(statues[1].z, layout.statue.z, k);

    // A new run reads the home copy: every mode's picture as it was saved.
    std::filesystem::path first_save = root / "first_save";
    std::filesystem::create_directories(first_save);
    for (const char* leaf : kSavedLeaves)
        std::filesystem::copy_file(folder / leaf, first_save / leaf);
    open_editor_up_the_field();
    if (HasFatalFailure())
        return;
    // The billboard in hand when the pictures were taken, picked again.
    ASSERT_TRUE(to_mode(editor_billboards));
    EXPECT_TRUE(view_click(bx, by));
    std::vector<std::vector<uint8_t>> reloaded = modes("editor_every_reloaded");
    // Only the profile point in hand when the first run's picture was
    // taken looks different (its marker, some 450 pixels).
    const char* names[] = {"gradient", "gates", "billboards", "statues", "decals"};
    ASSERT_EQ(reloaded.size(), edited.size());
    for (size_t m = 0; m < reloaded.size(); ++m)
        EXPECT_LT(view_changes(edited[m], reloaded[m]), 1500) << names[m];
    // Saved again with no change, the track's files are what the first run
    // saved: the new run held every edit as it was.
    ASSERT_TRUE(save()) << log_text();
    for (const char* leaf : kSavedLeaves)
        EXPECT_EQ(read_file((folder / leaf).string()), read_file((first_save / leaf).string())) << leaf;
    EXPECT_EQ(stop(), 0);
}

} // namespace
