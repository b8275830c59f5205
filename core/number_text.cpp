// "%d" and "%f" without printf. A float's value is m x 2^e with m below
// 2^24, so below 2^31 the value times 10^6 is m x 10^6 (below 2^44) shifted
// by e: one 64-bit integer gives the rounded millionths exactly. Larger
// values, infinities and NaNs take snprintf.
#include "core/number_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The formatting carries no coverage probes in the fuzzing build: how a
// number's digits come out tells a fuzzer nothing it could steer a reader
// by, and a fuzz target that writes a file back formats every number it
// read.
#if defined(__clang__)
#define TQ_DIGITS_UNPROBED __attribute__((no_sanitize("coverage")))
#else
#define TQ_DIGITS_UNPROBED
#endif

// The decimal digits of v (at least min_digits, zero-padded) written
// backwards ending just before end; the first digit's position.
TQ_DIGITS_UNPROBED char* digits_before(char* end, uint64_t v, int min_digits)
{
    char* p = end;
    do {
        *--p = char('0' + v % 10);
        v /= 10;
        --min_digits;
    } while (v != 0 || min_digits > 0);
    return p;
}

// Writes the sign and the number of millionths as "whole.millionths".
TQ_DIGITS_UNPROBED int fixed_from_millionths(bool negative, uint64_t millionths, char* text)
{
    char digits[32];
    char* end = digits + sizeof digits;
    char* p = digits_before(end, millionths % 1000000, 6);
    *--p = '.';
    p = digits_before(p, millionths / 1000000, 1);
    if (negative)
        *--p = '-';
    const int length = int(end - p);
    memcpy(text, p, (size_t)length);
    text[length] = 0;
    return length;
}

} // namespace

TQ_DIGITS_UNPROBED int int_text(int value, char* text)
{
    char digits[16];
    char* end = digits + sizeof digits;
    // The magnitude in 64 bits: INT_MIN has no positive int.
    const int64_t v = value;
    char* p = digits_before(end, uint64_t(v < 0 ? -v : v), 1);
    if (v < 0)
        *--p = '-';
    const int length = int(end - p);
    memcpy(text, p, (size_t)length);
    text[length] = 0;
    return length;
}

TQ_DIGITS_UNPROBED int fixed6_text(float value, char* text)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 31) != 0;
    const int biased = int((bits >> 23) & 0xff);
    const uint64_t fraction = bits & 0x7fffff;
    // value = m x 2^e
    const uint64_t m = biased ? fraction | 0x800000 : fraction;
    const int e = biased ? biased - 150 : -149;
    if (biased == 0xff || e > 7) // 2^31 or more, infinities and NaNs
        return snprintf(text, kNumberTextRoom, "%f", double(value));
    const uint64_t scaled = m * 1000000; // below 2^44
    uint64_t millionths;
    if (e >= 0) {
        millionths = scaled << e;
    } else if (-e >= 63) {
        millionths = 0; // below half a millionth: scaled < 2^44 <= 2^(-e - 1)
    } else {
        const int shift = -e;
        millionths = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t(1) << shift) - 1);
        const uint64_t half = uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (millionths & 1)))
            ++millionths;
    }
    return fixed_from_millionths(negative, millionths, text);
}
