// Numbers at the start of a text, read by the rules of the stream layer's
// scanf engine ("%f": optional sign, digits with at most one point, optional
// exponent, accumulated in extended precision; "%d": optional sign and
// decimal digits in a wrapping 32-bit integer). Leading white space is
// skipped. Used where a format scans text already read into a line.
#pragma once

namespace terrain_detail {

// Reads one float at *text and advances past it. False when no number starts
// there, or when it is not finite as a float (too large: refused, like a
// number that is not there).
bool scan_float(const char** text, float* out);

// Reads one int at *text and advances past it; false when no digit follows.
bool scan_int(const char** text, int* out);

// Up to count floats separated by white space; the number read before the
// first that fails.
int scan_floats(const char** text, float* out, int count);

bool is_scan_space(char c);

} // namespace terrain_detail
