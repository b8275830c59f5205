// The console screen: the message log with scroll-back, the input line and
// its history.
#include "view/menu_console.h"

#include "core/fonts.h"
#include "core/gl.h"
#include "game/console.h"
#include "game/messages.h"
#include "game/program.h"
#include "game/projection.h"
#include "view/menus_local.h"

#include <cstdio>
#include <cstring>

// One shared record carries the console's input line, history and scroll position between key
// handling and drawing. Whichever runs first sees the null field text and resets the record. Enter
// passes the input to handle_console_line, Up and Down swap it with history entries, and the page
// keys change the scroll count that console_row_text turns into a slot of the message ring.
console_screen_record console_screen;

namespace {

constexpr float kConsoleLines = 53.0f;
constexpr float kConsoleWidth = kConsoleLines * 4.0f / 3.0f; // the 4:3 menu space
constexpr float kLabelShare = 0.00948113f;
constexpr char kScrollMarker[] = "^    ^    ^    ^    ^";

void set_input(const char* text)
{
    text_field_set(&console_screen.field, text);
    // Measured on the input buffer after the set, so the cursor stands at the end of what the
    // field really holds.
    console_screen.field.cursor = int(strlen(console_screen.input));
}

void copy_line(char* to, const char* from)
{
    snprintf(to, kConsoleInputMost + 1, "%s", from);
}

// A taken line becomes history entry 1; the oldest falls off at 100.
void remember_line(const char* line)
{
    console_screen_record& c = console_screen;
    int last = c.history_count < kConsoleHistoryLines ? c.history_count : kConsoleHistoryLines - 1;
    // Runs from the top down so that no entry is overwritten before it has moved. With 3 entries
    // in use, 2 goes to 3, 1 goes to 2, the line lands in 1 and the count becomes 4.
    for (int i = last; i > 1; --i)
        copy_line(c.history[i], c.history[i - 1]);
    copy_line(c.history[1], line);
    if (c.history_count < kConsoleHistoryLines)
        ++c.history_count;
    c.history[0][0] = '\0';
    c.history_index = 0;
    // Must come last: the caller passes the input buffer itself as the line, and this empties it.
    set_input("");
}

void browse(int step)
{
    console_screen_record& c = console_screen;
    // Saves the text under the current position first, so edits survive browsing away and back, in
    // older entries too.
    copy_line(c.history[c.history_index], c.input);
    int next = c.history_index + step;
    if (next > c.history_count - 1)
        next = c.history_count - 1;
    if (next < 0)
        next = 0;
    c.history_index = next;
    set_input(c.history[next]);
}

} // namespace

void reset_console_screen()
{
    console_screen = {};
    console_screen.field = {"> ", kConsoleInputMost, console_screen.input, 0, 1, {}};
    console_screen.history_count = 1;
}

const char* console_row_text(int row)
{
    int scroll = console_screen.scroll_back;
    if (scroll > 0 && row == kConsoleShownLines - 1)
        return kScrollMarker;
    // The head is the slot after the newest line: unscrolled, row 49 reads head - 1. A negative
    // remainder keeps its sign in C++, so one ring length brings it back into range.
    int at = (message_log.message_head + row - kConsoleShownLines - scroll) % kMessageRingLines;
    if (at < 0)
        at += kMessageRingLines;
    return message_log.lines[at];
}

void draw_console_screen()
{
    if (!console_screen.field.text)
        reset_console_screen();
    tqglMatrixMode(GL_MODELVIEW);
    tqglPushMatrix();
    tqglLoadIdentity();
    tqglUseShader(shader_unlit);
    draw_view_quad(0.0f, 0.75f);
    tqglPopMatrix();

    pen2 pen, scale;
    begin_menu_layout(kConsoleLines, 0.67f, -1.0f, &pen, &scale);
    for (int i = 0; i < kConsoleShownLines; ++i) {
        const char* text = console_row_text(i);
        // Compares pointers, not characters, so a logged line with the same text is still drawn as
        // a log line.
        if (text == kScrollMarker)
            draw_text_centered_shadow(0.75f, 0.75f, 0.75f, 1.0f, -0.67f, kConsoleWidth - 0.67f, text);
        else
            draw_text_shadow(0.75f, 0.75f, 0.75f, 1.0f, text);
        advance_text_pen(&pen, 0.0f, -1.0f);
    }
    advance_text_pen(&pen, -0.67f, -3.0f * frame_border);
    draw_text_field(&console_screen.field, 1, pen, scale, kConsoleWidth, 1.0f, kLabelShare);
    end_overlay_2d();
}

void console_screen_key(uint32_t code)
{
    console_screen_record& c = console_screen;
    if (!c.field.text)
        reset_console_screen();
    if (menu_code_is_enter(code)) {
        // A line that is not taken stays in the input for further editing.
        if (handle_console_line(c.input))
            remember_line(c.input);
    } else if (menu_code_is(code, named_key_up)) {
        browse(+1);
    } else if (menu_code_is(code, named_key_down)) {
        browse(-1);
    } else if (menu_code_is(code, named_key_page_up)) {
        if (c.scroll_back < kConsoleScrollMost)
            ++c.scroll_back;
    } else if (menu_code_is(code, named_key_page_down)) {
        if (c.scroll_back > 0)
            --c.scroll_back;
    } else {
        text_field_key(&c.field, code);
    }
}
