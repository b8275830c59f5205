// Names of keys, devices and axes: interned copies and a loose comparison.
#pragma once

// The one stored copy of a text equal to the argument, kept for the whole run
// so interned names compare by pointer. Null when memory runs out.
const char* intern_name(const char* text);

// 0 when the names are equal ignoring case, with blanks, white space and "_"
// the same; otherwise the difference at the first mismatch.
int names_equal_loose(const char* a, const char* b);
