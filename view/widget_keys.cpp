// The widgets' hit tests, key handlers, the choice type-ahead and the setters
// from text. Every slider change is worked out in single precision and
// stored back as a double, so a slider holds float values only.
#include "view/widgets.h"

#include "game/program.h"

#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Turns one key code at a time into a change of a widget's value, with the pointer's position read
// from program whenever a click or drag has to be placed. Each handler ignores codes it has no use
// for. The choices share this one type-ahead text, which belongs to the choice that took the last
// key; typing narrows it and moves the current item to a match. The setters take text from
// elsewhere and keep the same limits as the keys.
choice_type_ahead_record choice_type_ahead;

namespace {

constexpr uint32_t kBackspace = 8;
constexpr uint32_t kTab = 9;
constexpr uint32_t kSpace = 32;
constexpr uint32_t kDelete = 127;
// The text buffer needs one byte more than this for the null.
constexpr int kTypeAheadMost = 255;
// Pixels beside the bar that a click or drag still reaches.
constexpr int kBarReach = 15;

bool is_enter(uint32_t code)
{
    return is_named_key(code, named_key_enter) || is_named_key(code, named_key_keypad_enter);
}

bool is_printable(uint32_t code)
{
    // isprint is defined only for values of an unsigned char, so larger codes must be stopped
    // first. Space passes as printable.
    return code <= 255 && isprint(int(code));
}

// The slider's value after a change to v: min below min, else at most max,
// all in single precision. A value that is not a number goes to min.
void store_clamped(menu_slider* slider, float v)
{
    float low = float(slider->min);
    float high = float(slider->max);
    // Every comparison with NaN is false, so the negated form catches it; v < low would let it
    // through both tests.
    if (!(v >= low))
        v = low;
    else if (v > high)
        v = high;
    slider->value = double(v);
}

// The caller keeps at + length within the item. The casts matter because tolower is undefined for
// negative chars.
bool contains_at(const char* item, int at, const char* typed, int length)
{
    for (int i = 0; i < length; ++i)
        if (tolower(static_cast<unsigned char>(item[at + i])) != tolower(static_cast<unsigned char>(typed[i])))
            return false;
    return true;
}

// From the choice's item `start` on, with wrap-around, the first of at most
// count items holding the typed text becomes current. 1 when one did.
bool select_typed_from(menu_choice* choice, int start)
{
    for (int i = 0; i < choice->count; ++i) {
        // Start itself is tried first: from 3 of 5 items the order is 3, 4, 0, 1, 2. Start must
        // not be negative.
        int at = (start + i) % choice->count;
        const char* item = choice->items[at];
        if (item && find_typed_prefix(item) >= 0) {
            choice->current = at;
            return true;
        }
    }
    return false;
}

void empty_typed()
{
    choice_type_ahead.text[0] = '\0';
}

int text_length(const menu_text_field* field)
{
    return field->text ? int(strlen(field->text)) : 0;
}

} // namespace

int widget_cursor_x()
{
    return int(program.cursor_x);
}

int widget_cursor_y()
{
    return int(program.cursor_y);
}

int hit_test_rect(const hit_rect* rect)
{
    int x = widget_cursor_x();
    int y = widget_cursor_y();
    // The edges do not count, so a rectangle without area is never hit.
    return rect->x0 < x && x < rect->x1 && rect->y0 < y && y < rect->y1 ? 1 : 0;
}

int hit_test_list(const hit_rect* const* rects)
{
    if (!rects)
        return -1;
    // Where rectangles overlap, the first in the list wins.
    for (int i = 0; rects[i]; ++i)
        if (hit_test_rect(rects[i]))
            return i;
    return -1;
}

int button_key(const menu_button* button, uint32_t code)
{
    if (is_enter(code) || code == kSpace)
        return 1;
    // Enter and space press the button wherever the pointer is; a click must land on it.
    return is_named_key(code, named_key_cursor_left) && hit_test_rect(&button->rect) ? 1 : 0;
}

// Matches anywhere in the item, not just at its start, and tries the end first: "an" in "banana"
// gives 3, not 1. An empty typed text matches every item.
int find_typed_prefix(const char* item)
{
    const char* typed = choice_type_ahead.text;
    int l = int(strlen(typed));
    int n = int(strlen(item));
    if (l > n)
        return -1;
    for (int at = n - l; at >= 0; --at)
        if (contains_at(item, at, typed, l))
            return at;
    return -1;
}

void choice_key(menu_choice* choice, uint32_t code)
{
    // A key for another choice drops what was typed for the previous one.
    if (choice_type_ahead.owner != choice) {
        choice_type_ahead.owner = choice;
        empty_typed();
    }
    if (code == kBackspace) {
        empty_typed();
        return;
    }
    // Without this, the left key on an empty choice would wrap to count - 1 and store -1.
    if (choice->count <= 0 || !choice->items) {
        empty_typed();
        return;
    }
    if (code == kTab) {
        // Moves on before searching, so Tab finds the next match: with matches at 1 and 4 it goes
        // from 1 to 4, then round to 1. With nothing typed it simply steps.
        choice->current = choice->current + 1 >= choice->count ? 0 : choice->current + 1;
        select_typed_from(choice, choice->current);
        return;
    }
    if (is_printable(code)) {
        size_t length = strlen(choice_type_ahead.text);
        if (int(length) >= kTypeAheadMost)
            return;
        choice_type_ahead.text[length] = char(code);
        choice_type_ahead.text[length + 1] = '\0';
        int from = choice->current >= 0 && choice->current < choice->count ? choice->current : 0;
        // A letter that leaves no match is taken back, so text and current item stay as they were.
        if (!select_typed_from(choice, from))
            choice_type_ahead.text[length] = '\0';
        return;
    }
    if (is_enter(code) || is_named_key(code, named_key_right) ||
        (is_named_key(code, named_key_cursor_left) && hit_test_rect(&choice->rect))) {
        choice->current += 1;
        empty_typed();
    } else if (is_named_key(code, named_key_left)) {
        choice->current -= 1;
        empty_typed();
    }
    // Wraps at both ends, and also brings an out-of-range current back when the code was none of
    // the above.
    if (choice->current < 0)
        choice->current = choice->count - 1;
    else if (choice->current >= choice->count)
        choice->current = 0;
}

void slider_key(menu_slider* slider, uint32_t code)
{
    float value = float(slider->value);
    float step = float(slider->step);
    if (is_named_key(code, named_key_left)) {
        store_clamped(slider, value - step);
        return;
    }
    if (is_named_key(code, named_key_right)) {
        store_clamped(slider, value + step);
        return;
    }
    bool pointer = is_named_key(code, named_key_cursor_left) || code == pointer_drag_code;
    if (!pointer || !hit_test_rect(&slider->rect))
        return;
    int x = widget_cursor_x();
    // Past the ends of the bar f is below 0 or above 1, and store_clamped turns that into min or
    // max.
    if (x < slider->bar_x0 - kBarReach || x > slider->bar_x1 + kBarReach)
        return;
    // A bar squeezed to no pixels (a tiny window) has no position to give.
    int width = slider->bar_x1 - slider->bar_x0;
    if (width <= 0)
        return;
    float f = float(x - slider->bar_x0) / float(width);
    float range = float(slider->max) - float(slider->min);
    // Rounds to the nearest whole step counted from min: min 1, max 11, step 0.5 and f 0.33 give
    // floor(6.6 + 0.5) = 7 steps, so 4.5. The arrow keys do not snap like this.
    float v = float(slider->min) + std::floor(range * f / step + 0.5f) * step;
    store_clamped(slider, v);
}

void text_field_key(menu_text_field* field, uint32_t code)
{
    if (!field->text)
        return;
    int length = text_length(field);
    if (is_named_key(code, named_key_left) || is_named_key(code, named_key_right)) {
        int c = field->cursor + (is_named_key(code, named_key_left) ? -1 : 1);
        field->cursor = c < 0 ? 0 : c > length ? length : c;
        return;
    }
    // The cursor may stand past the end after text_field_set shortened the
    // text; editing then acts at the end.
    int cursor = field->cursor > length ? length : field->cursor < 0 ? 0 : field->cursor;
    char* text = field->text;
    if (code == kBackspace) {
        if (cursor > 0) {
            // The count includes the null: "abcd" with the cursor at 2 moves "cd" and the null
            // down one, giving "acd".
            memmove(text + cursor - 1, text + cursor, size_t(length - cursor + 1));
            field->cursor = cursor - 1;
        }
        return;
    }
    if (code == kDelete) {
        if (cursor < length)
            memmove(text + cursor, text + cursor + 1, size_t(length - cursor));
        return;
    }
    if (!is_printable(code) || cursor >= field->capacity)
        return;
    if (field->insert) {
        // A full field loses its last character: capacity 4, "abcd", cursor 1 and x typed give
        // "axbc". The buffer holds capacity + 1 bytes.
        int kept = length < field->capacity ? length : field->capacity - 1;
        memmove(text + cursor + 1, text + cursor, size_t(kept - cursor));
        text[kept + 1] = '\0';
        text[cursor] = char(code);
    } else {
        text[cursor] = char(code);
        // Overwriting at the end replaces the null, so a new one has to follow.
        if (cursor == length)
            text[cursor + 1] = '\0';
    }
    field->cursor = cursor + 1;
}

int choice_select_by_name(menu_choice* choice, const char* text)
{
    if (!text || !choice->items)
        return 0;
    // Exact and case-sensitive, unlike the type-ahead. The first of equal names wins, and without
    // a match current stays.
    for (int i = 0; i < choice->count; ++i)
        if (choice->items[i] && strcmp(choice->items[i], text) == 0) {
            choice->current = i;
            return 1;
        }
    return 0;
}

int slider_parse_value(menu_slider* slider, const char* text)
{
    if (!text)
        return 0;
    char* end;
    double number = strtod(text, &end);
    // Infinities and NaN are no number: such files are shared between
    // players and their values reach the physics.
    if (end == text || !std::isfinite(number))
        return 0;
    float low = float(slider->min);
    float high = float(slider->max);
    // Compared as a double before narrowing, so a number too large for a float ends at max instead
    // of overflowing.
    if (number < double(low))
        slider->value = double(low);
    else if (number > double(high))
        slider->value = double(high);
    else
        slider->value = double(float(number));
    return 1;
}

int text_field_set(menu_text_field* field, const char* text)
{
    if (!field->text)
        return 1;
    size_t length = text ? strnlen(text, size_t(field->capacity)) : 0;
    memcpy(field->text, text ? text : "", length);
    // Clears the rest of the buffer including its last byte, which ends a text cut at capacity.
    // The cursor is left alone.
    memset(field->text + length, 0, size_t(field->capacity) - length + 1);
    return 1;
}

void slider_value_text(double value, char* out)
{
    // Six decimals serve if they read back as the same float. 0.0000001 would print as "0.000000",
    // so it takes the second form, whose nine digits identify any float. out needs 32 bytes.
    snprintf(out, 32, "%f", value);
    if (float(strtod(out, nullptr)) != float(value))
        snprintf(out, 32, "%.9g", double(float(value)));
}
