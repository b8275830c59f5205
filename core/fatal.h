// Allocation that cannot fail: when memory runs out the program ends with
// status 1 after its report. The game installs the report that closes the
// audio driver and the window and shows the message box; the libraries
// below it just call alloc_or_die.
#pragma once
#include <cstddef>

// Shows the fatal message. It may return; the program ends anyway.
using fatal_report_fn = void (*)(const char* caption, const char* text);

// Installs the report; null restores the default, which writes
// "caption: text" to standard error.
void set_fatal_report(fatal_report_fn report);

// Logs "Out of virtual memory", reports it under the caption "Error" and
// ends the program with status 1.
[[noreturn]] void fatal_out_of_memory();

// checked_malloc that never returns null: a failure is fatal. A size of 0
// gives a block of one byte, so 0 never counts as running out.
void* alloc_or_die(size_t size);
