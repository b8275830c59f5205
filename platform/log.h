// The one log file of the program and the platform library's error line.
#pragma once

// Writes one stamped line "[h:mm:ss.hh] text" with a single write and flushes.
// The first call decides where the log goes: a format beginning with
// "VEMB_LOGFILE=" names the file (VEMB_LOGFILE wins when set); any other first
// call opens VEMB_LOGFILE, or nothing for the whole run when it is unset.
// A null format closes the log for good. A format beginning with 0x13 writes
// nothing.
void log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs "Error: %s\n".
void log_error(const char* text);

// Closes the log and forgets that it was opened, so the next call decides
// again. For tests only.
void log_reset();
