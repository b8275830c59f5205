// The console screen (16): the last 50 lines of the message log over a dark
// backdrop and one input line with a history of earlier lines. A typed
// line goes to handle_console_line on Enter. Main thread only.
#pragma once

#include "view/widgets.h"

constexpr int kConsoleInputMost = 119;     // characters of the input line
constexpr int kConsoleHistoryLines = 100;  // entry 0 is the line being edited
constexpr int kConsoleShownLines = 50;
constexpr int kConsoleScrollMost = 950;

struct console_screen_record {
    char input[kConsoleInputMost + 1];
    menu_text_field field; // "> ", insert mode, over input
    char history[kConsoleHistoryLines][kConsoleInputMost + 1];
    int history_count; // entries in use, 1..100
    int history_index; // browse position, 0 the line being edited
    int scroll_back;   // lines the shown log is moved back, 0..950
};

extern console_screen_record console_screen;

// The log line shown on row i (0..49, top first) with the scroll-back.
const char* console_row_text(int row);
