// The menu widgets without a window: hit tests against the pointer, the key
// handlers of choices (with the type-ahead), sliders and text fields, the
// setters from text, the menu layout's pen and scale, and the drawers'
// rectangles and boxes on the fake GL.
#include "view/widgets.h"

#include "core/fake_gl.h"
#include "core/file_index.h"
#include "core/fonts.h"
#include "core/gl.h"
#include "core/textures.h"
#include "game/game.h"
#include "game/program.h"
#include "game/projection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Codes the tests give the named keys; any distinct key codes do.
constexpr uint32_t kEnter = 0x101C;
constexpr uint32_t kKeypadEnter = 0x111C;
constexpr uint32_t kLeft = 0x114B;
constexpr uint32_t kRight = 0x114D;
constexpr uint32_t kClick = 0x2000;

// The widgets read their key bindings, the pointer and the type-ahead from globals, so each test
// starts from the state set here and leaves the bindings and pointer zeroed for whatever runs next
// in the process.
class Widgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        program.named_keys[named_key_enter] = kEnter;
        program.named_keys[named_key_keypad_enter] = kKeypadEnter;
        program.named_keys[named_key_left] = kLeft;
        program.named_keys[named_key_right] = kRight;
        program.named_keys[named_key_cursor_left] = kClick;
        // Tests build their choices on the stack, where a later one can land on an earlier one's
        // address; a stale owner could then hand it letters typed in another test.
        choice_type_ahead.owner = nullptr;
        choice_type_ahead.text[0] = '\0';
        // Outside every rectangle the tests use, so a click does nothing until a test moves the
        // pointer.
        point_at(-100, -100);
    }
    void TearDown() override
    {
        // Clears the whole table, not just the five entries set above.
        for (uint32_t& k : program.named_keys)
            k = 0;
        point_at(0, 0);
    }
    static void point_at(int x, int y)
    {
        program.cursor_x = float(x);
        program.cursor_y = float(y);
    }
};

// The tests lean on the letters: all three items hold an "e", only "Expert" holds "ex", only
// "Amateur" an "a", and "t" is in the last two.
const char* const kSkill[] = {"Novice", "Amateur", "Expert"};

// The rectangle starts empty, so clicks miss the choice until a test gives it one.
menu_choice skill_choice()
{
    return menu_choice{"Robot Skill", kSkill, 3, 0, {}};
}

void type(menu_choice* c, const char* text)
{
    // Going through unsigned char keeps a character above 127 from being sign-extended into a huge
    // key code.
    for (const char* p = text; *p; ++p)
        choice_key(c, uint32_t(static_cast<unsigned char>(*p)));
}

TEST_F(Widgets, HitTestsAreStrictlyInsideAndSkipHiddenAndUndrawnRectangles)
{
    hit_rect hidden = {-1, -1, -1, -1};
    hit_rect undrawn = {0, 0, 0, 0};
    hit_rect box = {10, 20, 30, 40};
    // The list ends at a null pointer and the result is an index into it, so a hit on the box is
    // 2.
    const hit_rect* list[] = {&hidden, &undrawn, &box, nullptr};
    // The centre hits, a point on each of the four edges misses, and (11, 21) is the first pixel
    // inside the corner. The last two rows sit exactly on the hidden and undrawn rectangles'
    // corners, where a non-strict comparison would report a hit.
    struct row {
        int x, y, inside;
    } rows[] = {{20, 30, 1}, {10, 30, 0}, {30, 30, 0}, {20, 20, 0}, {20, 40, 0}, {11, 21, 1}, {-1, -1, 0}, {0, 0, 0}};
    for (const row& r : rows) {
        point_at(r.x, r.y);
        EXPECT_EQ(hit_test_rect(&box), r.inside) << r.x << "," << r.y;
        EXPECT_EQ(hit_test_rect(&hidden), 0);
        EXPECT_EQ(hit_test_rect(&undrawn), 0);
        EXPECT_EQ(hit_test_list(list), r.inside ? 2 : -1) << r.x << "," << r.y;
    }
    const hit_rect* empty[] = {nullptr};
    EXPECT_EQ(hit_test_list(empty), -1);
}

TEST_F(Widgets, ButtonsAnswerEnterSpaceAndAClickInside)
{
    menu_button b = {"Go", {10, 10, 50, 30}};
    EXPECT_EQ(button_key(&b, kEnter), 1);
    EXPECT_EQ(button_key(&b, kKeypadEnter), 1);
    EXPECT_EQ(button_key(&b, ' '), 1);
    EXPECT_EQ(button_key(&b, kClick), 0); // the pointer is elsewhere
    point_at(20, 20);
    EXPECT_EQ(button_key(&b, kClick), 1);
    // The pointer is still inside at (20, 20), so this shows that a button ignores drags, while a
    // slider takes them as clicks.
    EXPECT_EQ(button_key(&b, pointer_drag_code), 0);
    EXPECT_EQ(button_key(&b, 'x'), 0);
}

TEST_F(Widgets, TypeAheadFindsItemsAndMarksTheTypedLettersInRed)
{
    menu_choice c = skill_choice();
    type(&c, "e");
    EXPECT_EQ(c.current, 0); // "Novice" holds an e
    // The letters add up to "ex", which "Novice" does not hold, so the selection moves from 0 to
    // 2.
    type(&c, "x");
    EXPECT_EQ(c.current, 2);
    char value[1024];
    choice_value_text(&c, value);
    // The escape sequences enclose the matched letters, which appear as typed: "ex" stands in
    // place of the item's "Ex".
    EXPECT_STREQ(value, "\x1b[31mex\x1b[0mpert");
    type(&c, "q"); // no item holds "exq"
    EXPECT_EQ(c.current, 2);
    // A letter that would leave no match is not kept, so the next one still extends "ex".
    EXPECT_STREQ(choice_type_ahead.text, "ex");

    // Capitals are marked as typed.
    choice_key(&c, 8);
    EXPECT_EQ(c.current, 2); // Backspace changes no item
    // The typed text has to start afresh here: an "e" left in front would give "eE", which no item
    // holds, and the mark could not read "EX".
    type(&c, "EX");
    choice_value_text(&c, value);
    EXPECT_STREQ(value, "\x1b[31mEX\x1b[0mpert");

    // Another choice takes the type-ahead over; this one shows its plain item.
    menu_choice other = skill_choice();
    choice_key(&other, 'a');
    EXPECT_EQ(other.current, 1);
    choice_value_text(&c, value);
    EXPECT_STREQ(value, "Expert");
}

TEST_F(Widgets, ChoiceStepsWrapAtBothEnds)
{
    // The index runs 0, 1, 2, 0 going forward, then Left wraps it back to 2 and Right to 0 again.
    menu_choice c = skill_choice();
    choice_key(&c, 9); // Tab, nothing typed: the next item
    EXPECT_EQ(c.current, 1);
    choice_key(&c, kEnter);
    EXPECT_EQ(c.current, 2);
    choice_key(&c, kEnter);
    EXPECT_EQ(c.current, 0);
    choice_key(&c, kLeft);
    EXPECT_EQ(c.current, 2);
    choice_key(&c, kRight);
    EXPECT_EQ(c.current, 0);
    choice_key(&c, kClick); // outside the rectangle
    EXPECT_EQ(c.current, 0);
    // With a rectangle under the pointer the same click now steps forward, as Enter does.
    c.rect = {0, 0, 100, 20};
    point_at(50, 10);
    choice_key(&c, kClick);
    EXPECT_EQ(c.current, 1);
    // Tab with a typed text goes to the next item that holds it.
    c.current = 0;
    type(&c, "t");
    EXPECT_EQ(c.current, 1); // "Amateur", the first from the current on
    // Typing may stay on the current item, but Tab has to search from the one after it; otherwise
    // it would stop at "Amateur", which holds the "t" too.
    choice_key(&c, 9);
    EXPECT_EQ(c.current, 2); // "Expert"
}

// The result is the match's offset in the label. "Robot" has an o at 1 and at 3, so "O" gives 3;
// an empty text matches last at the very end, 5; a text longer than the label gives -1.
TEST_F(Widgets, FindTypedPrefixTakesTheRightmostMatchIgnoringCase)
{
    strcpy(choice_type_ahead.text, "ob");
    EXPECT_EQ(find_typed_prefix("Robot (2 stroke)"), 1);
    strcpy(choice_type_ahead.text, "O");
    EXPECT_EQ(find_typed_prefix("Robot"), 3);
    strcpy(choice_type_ahead.text, "");
    EXPECT_EQ(find_typed_prefix("Robot"), 5);
    strcpy(choice_type_ahead.text, "Robots");
    EXPECT_EQ(find_typed_prefix("Robot"), -1);
}

menu_slider fov()
{
    // The bar spans pixels 200 to 400 for values 10 to 170, so one pixel is worth 0.8 of a degree
    // before snapping to the step of 1.
    return menu_slider{"Field Of View", 110, 1, 10, 170, {0, 100, 500, 120}, 200, 400};
}

TEST_F(Widgets, SliderKeysStepAndClampInSinglePrecision)
{
    menu_slider s = fov();
    s.value = 170;
    slider_key(&s, kRight);
    EXPECT_EQ(s.value, 170);
    s.value = 10;
    slider_key(&s, kLeft);
    EXPECT_EQ(s.value, 10);
    menu_slider share = {"Rider Mass Distribution", double(0.33f), 0.01, 0.33, 0.5, {}, 0, 0};
    slider_key(&share, kRight);
    // The comparison is exact: a sum kept in double precision would differ from this one in its
    // low digits.
    EXPECT_EQ(share.value, double(0.33f + 0.01f));
}

TEST_F(Widgets, SliderClicksSnapToTheStepGrid)
{
    // At x = 300 the pointer is 100 of 200 pixels along, giving 10 + 0.5 * 160 = 90. Ten pixels
    // past either end still counts and clamps to that end, while sixteen is out of reach.
    struct row {
        int x;
        double value;
    } rows[] = {
        {300, 90},  // the middle of the bar
        {190, 10},  // 10 pixels left of the bar: the minimum
        {200, 10},  // the bar's left end
        {400, 170}, // its right end
        {410, 170}, // right of it, within reach
        {184, 110}, // more than 15 pixels left: nothing changes
        {416, 110},
    };
    for (const row& r : rows) {
        // A fresh slider for each row, so that 110 afterwards means the click was ignored and not
        // that an earlier row's value was kept.
        menu_slider s = fov();
        point_at(r.x, 110);
        slider_key(&s, kClick);
        EXPECT_EQ(s.value, r.value) << r.x;
    }
    menu_slider s = fov();
    point_at(300, 110);
    slider_key(&s, pointer_drag_code);
    EXPECT_EQ(s.value, 90);
    s = fov();
    // The x still points at the middle of the bar, so only the y outside 100 to 120 can be what
    // rejects the click.
    point_at(300, 90); // above the slider's rectangle
    slider_key(&s, kClick);
    EXPECT_EQ(s.value, 110);
}

TEST_F(Widgets, ASliderBarOfNoPixelsIgnoresThePointer)
{
    // A tiny window squeezes the bar to nothing: no division by zero.
    menu_slider s = fov();
    s.bar_x0 = s.bar_x1 = 200;
    // Right on the collapsed bar, so the reach check alone cannot turn the click away and the
    // fraction along the bar would be 0 / 0.
    point_at(200, 110);
    slider_key(&s, kClick);
    EXPECT_EQ(s.value, 110);
    EXPECT_TRUE(std::isfinite(s.value));
}

TEST_F(Widgets, SliderParseValueClampsAndRefusesWhatIsNoNumber)
{
    // Finite numbers are clamped to 10..170, so "1e9" becomes 170, but "1e400" overflows to
    // infinity and is refused like "inf". Leading blanks and trailing letters are tolerated, and
    // 20.5 is kept although the step is 1. A refused text leaves the value at 110.
    struct row {
        const char* text;
        int taken;
        double value;
    } rows[] = {
        {"45", 1, 45},     {"abc", 0, 110},  {"1e9", 1, 170},   {"-5", 1, 10},   {" 20.5x", 1, 20.5},
        {"inf", 0, 110},   {"-inf", 0, 110}, {"nan", 0, 110},   {"", 0, 110},    {"1e400", 0, 110},
    };
    for (const row& r : rows) {
        menu_slider s = fov();
        EXPECT_EQ(slider_parse_value(&s, r.text), r.taken) << r.text;
        EXPECT_EQ(s.value, r.value) << r.text;
    }
}

TEST_F(Widgets, SliderValuesInFineStepsSurviveTheirText)
{
    char text[32];
    // Six decimals are the usual form, but 0.0078125 needs seven: rounded to six it would read
    // back as another number.
    struct row {
        double value;
        const char* written;
    } rows[] = {{0.0078125, "0.0078125"}, {0.0625, "0.062500"}, {50, "50.000000"}, {double(0.34f), "0.340000"}};
    for (const row& r : rows) {
        slider_value_text(r.value, text);
        EXPECT_STREQ(text, r.written);
        menu_slider s = {"", 0, 1, -1000, 1000, {}, 0, 0};
        ASSERT_EQ(slider_parse_value(&s, text), 1);
        // The text "0.340000" is not the double that was written; it matches again only because
        // the parsed value is rounded to single precision.
        EXPECT_EQ(s.value, double(float(r.value))) << text;
    }
    // Multiples of 1/128 are exact in single precision, so each must come back unchanged, the ends
    // 0 and 1 included.
    for (int k = 0; k <= 64; ++k) {
        double v = k / 128.0;
        slider_value_text(v, text);
        menu_slider s = {"", 0, 1, 0, 1, {}, 0, 0};
        slider_parse_value(&s, text);
        EXPECT_EQ(s.value, v) << text;
    }
}

TEST_F(Widgets, ChoiceSelectByNameIsExact)
{
    menu_choice c = skill_choice();
    EXPECT_EQ(choice_select_by_name(&c, "Expert"), 1);
    EXPECT_EQ(c.current, 2);
    // Case matters here, unlike in the type-ahead, and a failed lookup leaves the selection alone.
    EXPECT_EQ(choice_select_by_name(&c, "novice"), 0);
    EXPECT_EQ(c.current, 2);
}

TEST_F(Widgets, TheNumberFieldOverwrites)
{
    char text[4];
    // The capacity of 3 leaves the buffer's fourth byte for the terminator; the 0 before the
    // rectangle selects overwriting, where the name field below passes 1 to insert.
    menu_text_field f = {"Number", 3, text, 0, 0, {}};
    text_field_set(&f, "999");
    // The text goes "199", "129", "123"; the cursor is then at the capacity and the 4 is refused.
    for (char c : std::string("1234"))
        text_field_key(&f, uint32_t(c));
    EXPECT_STREQ(text, "123");
    EXPECT_EQ(f.cursor, 3);
    text_field_key(&f, 8);
    EXPECT_STREQ(text, "12");
    EXPECT_EQ(f.cursor, 2);
    text_field_key(&f, '5');
    EXPECT_STREQ(text, "125");
}

TEST_F(Widgets, AFullInsertFieldDropsItsLastCharacter)
{
    char text[64];
    menu_text_field f = {"Name", 63, text, 30, 1, {}};
    std::string full(63, 'a');
    // The "z" marks the last place: inserting at 30 shifts the 32 letters after it along by one
    // and pushes the "z" out.
    full[62] = 'z';
    text_field_set(&f, full.c_str());
    text_field_key(&f, 'Q');
    std::string expected = std::string(30, 'a') + "Q" + std::string(32, 'a');
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(strlen(text), 63u);
    EXPECT_EQ(f.cursor, 31);
}

TEST_F(Widgets, TextFieldEditing)
{
    char text[8];
    menu_text_field f = {"> ", 7, text, 0, 1, {}};
    text_field_set(&f, "abc");
    text_field_key(&f, kRight);
    // Right has moved the cursor from 0 to 1, and Delete removes the character at the cursor, not
    // the one before it.
    text_field_key(&f, 127); // Delete: the b
    EXPECT_STREQ(text, "ac");
    text_field_key(&f, kLeft);
    text_field_key(&f, kLeft);
    EXPECT_EQ(f.cursor, 0);
    text_field_key(&f, 8); // nothing before the cursor
    EXPECT_STREQ(text, "ac");
    // A cursor left past a shortened text edits at its end.
    f.cursor = 6;
    // The cursor is first pulled from 6 back to the length, 2, so the letter lands after "ac" and
    // the cursor ends at 3.
    text_field_key(&f, 'd');
    EXPECT_STREQ(text, "acd");
    EXPECT_EQ(f.cursor, 3);
    text_field_key(&f, 1); // a control code changes nothing
    EXPECT_STREQ(text, "acd");
}

TEST_F(Widgets, TextFieldSetKeepsTheFirstCapacityCharactersAndZeroFills)
{
    char text[5];
    // Filled with a visible character so that the five-byte comparisons below show whether the
    // bytes past the text were really zeroed.
    memset(text, 'x', sizeof text);
    menu_text_field f = {"", 4, text, 2, 1, {}};
    EXPECT_EQ(text_field_set(&f, "abcdefg"), 1);
    EXPECT_EQ(std::string(text, 5), std::string("abcd\0", 5));
    text_field_set(&f, "a");
    EXPECT_EQ(std::string(text, 5), std::string("a\0\0\0\0", 5));
    // Setting a text does not move the cursor, even past the new end; the key handler copes with
    // that at the next key.
    EXPECT_EQ(f.cursor, 2);
}

TEST_F(Widgets, TheMenuSpaceIs4To3InsideAnyWindow)
{
    pen2 pen, scale;
    // Pens are in menu units, 40 to the menu's height. At 1280 x 720 the scale is 18, the menu 960
    // pixels wide and the pen 8.89 units or 160 pixels in. At 1280 x 1024 the scale is 24, the
    // menu 960 pixels high and the margin 32 pixels or 1.33 units.
    struct row {
        int width, height;
        float pen_x, pen_y, scale_x;
    } rows[] = {
        {1280, 720, 40.0f * (1280.0f / 720.0f - 4.0f / 3.0f) / 2.0f, 0.0f, 720.0f / 40.0f}, // 16:9
        {1280, 1024, 0.0f, -4.0f / 3.0f, 0.75f * 1280.0f / 40.0f}, // 5:4, centred vertically
        {640, 480, 0.0f, 0.0f, 480.0f / 40.0f},
    };
    for (const row& r : rows) {
        float h = 0.5f;
        float g = h * float(r.width) / float(r.height);
        menu_layout_pen(40.0f, 0.0f, 0.0f, g, h, r.width, r.height, &pen, &scale);
        EXPECT_NEAR(pen.x, r.pen_x, 1e-4f) << r.width << "x" << r.height;
        EXPECT_NEAR(pen.y, r.pen_y, 1e-4f) << r.width << "x" << r.height;
        EXPECT_NEAR(scale.x, r.scale_x, 1e-4f);
        // Menu y grows upward and pixel y downward, hence the opposite sign.
        EXPECT_EQ(scale.y, -scale.x);
        // The menu's top-left pixel, and its far corner inside the window.
        hit_rect whole = widget_rect({pen.x, pen.y - 40.0f}, scale, 40.0f * 4.0f / 3.0f);
        EXPECT_GE(whole.x0, 0);
        EXPECT_LE(whole.x1, r.width);
        EXPECT_GE(int(pen.x * scale.x), 0);
    }
}

TEST_F(Widgets, DrawersStoreTheBandOverTheNominalWidth)
{
    fake_gl_reset();
    gl_set_loader(fake_gl_proc_address);
    tqglInit();
    ASSERT_EQ(create_shaders(), 1);
    game.window_width = 640;
    game.window_height = 480;
    set_projection(640, 480, 110.0f);
    pen2 pen, scale;
    // In a 640 x 480 window a menu unit is 12 pixels.
    begin_menu_layout(40.0f, 2.0f, -3.0f, &pen, &scale);
    menu_button b = {"A label much wider than the box it was given", {}};
    draw_button(&b, 0, pen, scale, 2.0f, 0.0f);
    // The width given, 2 units from x = 2, sets the rectangle at 24 to 48 however long the label
    // is. The pen's y is the bottom of a row one unit high, so -3 gives 24 to 36.
    EXPECT_EQ(b.rect.x0, int(2.0f * 12.0f));
    EXPECT_EQ(b.rect.x1, int(4.0f * 12.0f));
    EXPECT_EQ(b.rect.y0, int(-2.0f * -12.0f));
    EXPECT_EQ(b.rect.y1, int(-3.0f * -12.0f));

    menu_slider s = fov();
    draw_slider(&s, 1, pen, scale, 40.0f, 0.0f, 0.5f);
    // Drawing replaces the bar ends that clicks are measured against: the label takes half of the
    // 40 units, and the bar runs from there, past the border, to the full width.
    EXPECT_EQ(s.bar_x0, int((2.0f + 20.0f + frame_border) * 12.0f));
    EXPECT_EQ(s.bar_x1, int(42.0f * 12.0f));
    end_overlay_2d();
    EXPECT_TRUE(fake_gl.errors.empty());
    gl_set_loader(nullptr);
}

// The right edge of everything drawn since the draws were cleared.
float right_edge()
{
    // With nothing drawn this value is returned as it stands, so a missing draw fails the
    // comparisons for equality.
    float x = -1e9f;
    for (const fake_gl_draw& d : fake_gl.draws)
        for (const auto& v : d.attributes[0])
            x = std::max(x, v[0]);
    return x;
}

TEST_F(Widgets, ATextBoxWidensToItsTextAndATextFieldNever)
{
    // The process id keeps test runs going on at the same time out of each other's folder, which
    // is removed at the end.
    std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("tq_widgets_" + std::to_string(getpid()));
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
    file_index_reset();
    fake_gl_reset();
    gl_set_loader(fake_gl_proc_address);
    tqglInit();
    ASSERT_EQ(create_shaders(), 1);
    load_fonts();
    const char* text = "A text much wider than two lines";
    float t = text_width(text);
    // The checks below mean something only if the text is wider than both the 2-unit box and the
    // 4-unit field.
    ASSERT_GT(t, 4.0f);

    fake_gl.draws.clear();
    draw_text_box(text, menu_palette.label.text, menu_palette.label.frame, 2.0f, 0.0f);
    EXPECT_FLOAT_EQ(right_edge(), t + frame_border);
    fake_gl.draws.clear();
    // The opposite case: a short text does not shrink the box below the width asked for.
    draw_text_box("ab", menu_palette.label.text, menu_palette.label.frame, t + 3.0f, 0.0f);
    EXPECT_FLOAT_EQ(right_edge(), t + 3.0f + frame_border);

    // The field's box: from w * s + b to w - b plus its border, whatever the text.
    char buffer[64];
    menu_text_field f = {"", 63, buffer, 0, 1, {}};
    text_field_set(&f, "ab");
    fake_gl.draws.clear();
    draw_text_field(&f, 0, {0, 0}, {12, -12}, 4.0f, 0.0f, 0.5f);
    float short_edge = right_edge();
    text_field_set(&f, text);
    fake_gl.draws.clear();
    draw_text_field(&f, 0, {0, 0}, {12, -12}, 4.0f, 0.0f, 0.5f);
    EXPECT_FLOAT_EQ(short_edge, 2.0f); // (1 - s) w - b and its border, in the value part's frame
    EXPECT_GT(right_edge(), short_edge); // the text runs past its box
    // The clickable rectangle also keeps the nominal width, 4 units of 12 pixels, after the long
    // text was drawn.
    EXPECT_EQ(f.rect.x1, 48);

    // The fonts and textures are freed while the fake GL is still the loader, since they were made
    // through it.
    free_fonts();
    delete_textures(1);
    gl_set_loader(nullptr);
    file_index_reset();
    unsetenv("TQ_HOME");
    unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(home);
}

} // namespace
