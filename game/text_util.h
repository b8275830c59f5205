// Small text and timing routines shared by start-up, the frame loop, the
// console and the server-command reader.
#pragma once

// 1 when text is at least as long as suffix and ends with it (case counts).
int ends_with(const char* text, const char* suffix);

// 1 when the line, after leading white space, starts with the keyword and the
// keyword is followed by white space or the end of the text.
int line_has_keyword(const char* line, const char* keyword);

// 1 when a file name the player typed (a set-up or camera-key file) stays
// inside its folder of the home folder: not empty, no "/", "\", ".." or
// control characters, and no leading ".".
int user_file_name_ok(const char* name);

// Sleeps for the time in seconds, split into whole seconds and microseconds.
// A time that is not positive (or not a number) only yields; times past
// 2^31 - 1 seconds are cut there.
void wait_seconds(double seconds);
