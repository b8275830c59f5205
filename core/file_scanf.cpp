// The stream layer's scanf engine: every text format of the game is parsed by
// these rules whatever the source. It reads with one byte of look-ahead (the
// stream's pushed-back byte) and never seeks. Integers accumulate in 32 bits
// and wrap; "%f" accumulates digits in extended precision and scales by exact
// powers of ten.
#include "core/files_local.h"

#include "platform/log.h"

#include <cstring>

namespace {

// A field without a width takes at most this many bytes.
constexpr int kDefaultWidth = 1000000;
// Exponent digits beyond this value are read but no longer change it: any
// larger exponent already overflows or underflows every type.
constexpr int kExponentCap = 100000000;
// Marks a byte that was not taken because the field's width was used up.
constexpr int kNotTaken = -2;

// '0' to '9' (one comparison: every byte a parser takes passes here).
bool is_digit(int c)
{
    return (unsigned)(c - '0') <= 9u;
}

int digit_value(int c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

struct field {
    file_stream* stream;
    int left; // bytes the field may still take

    TQ_UNPROBED int next()
    {
        if (left <= 0)
            return kNotTaken;
        --left;
        return stream_getc(stream);
    }
    // A byte taken but not part of the field goes back (the end and a byte
    // never taken need nothing).
    TQ_UNPROBED void put_back(int c)
    {
        if (c >= 0) {
            stream->pushed_back = c;
            ++left;
        }
    }
};

// The base a conversion reads in ('i' starts at 10 and reads its prefix).
TQ_UNPROBED int conversion_base(int kind)
{
    return kind == 'o' ? 8 : (kind == 'x' || kind == 'X') ? 16 : 10;
}

// A digit's value when it is one of the base, else -1. Decimal digits take
// one test, the commonest case by far.
TQ_UNPROBED int digit_in_base(int c, int base)
{
    if (base == 10)
        return is_digit(c) ? c - '0' : -1;
    const int v = c >= 0 ? digit_value(c) : 99;
    return v < base ? v : -1;
}

// Runs of digits carry no probes: whether a byte is a digit tells a fuzzer
// nothing it could steer by (the test is against 9, after a subtraction),
// while the signs, points, prefixes and exponent letters around the runs
// keep theirs.
TQ_UNPROBED int take_integer(field& f, int c, int base, uint32_t* value, int* count)
{
    uint32_t v = *value;
    int n = *count;
    for (int d; (d = digit_in_base(c, base)) >= 0; c = f.next()) {
        v = v * uint32_t(base) + uint32_t(d);
        ++n;
    }
    *value = v;
    *count = n;
    return c;
}

// Decimal digits into m (m * 10 + digit for each), counted.
TQ_UNPROBED int take_decimal(field& f, int c, long double* m, int* count)
{
    long double v = *m;
    int n = *count;
    for (; is_digit(c); c = f.next()) {
        v = v * 10 + (c - '0');
        ++n;
    }
    *m = v;
    *count = n;
    return c;
}

// An exponent's digits; beyond kExponentCap they are read but change nothing.
TQ_UNPROBED int take_exponent(field& f, int c, int* exponent)
{
    int e = *exponent;
    for (; is_digit(c); c = f.next())
        if (e < kExponentCap)
            e = e * 10 + (c - '0');
    *exponent = e;
    return c;
}

// Sign, then digits of the base; kind 'i' reads "0x" (hexadecimal) and "0"
// (octal) prefixes. False when no digit was taken.
bool scan_integer(field& f, int kind, int base, uint32_t* value)
{
    uint32_t v = 0;
    int digits = 0;
    int c = f.next();
    bool negative = c == '-';
    if (c == '-' || c == '+')
        c = f.next();
    if (kind == 'i') {
        if (c == '0') {
            digits = 1;
            c = f.next();
            if (c == 'x' || c == 'X') {
                base = 16;
                digits = 0;
                c = f.next();
            } else {
                base = 8;
            }
        }
    }
    c = take_integer(f, c, base, &v, &digits);
    f.put_back(c);
    *value = negative ? 0u - v : v;
    return digits > 0;
}

long double power_of_ten(int exponent)
{
    // Up to 10^27 every power is exact in extended precision, so is every
    // product of the powers below that makes it: the table gives the same
    // values with no loop, and most numbers in the files take it.
    static const long double small[] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L,
        1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L,
        1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
    if (exponent < (int)(sizeof small / sizeof small[0]))
        return small[exponent];
    static const long double powers[] = {1e1L, 1e2L, 1e4L, 1e8L, 1e16L, 1e32L, 1e64L,
        1e128L, 1e256L, 1e512L, 1e1024L, 1e2048L};
    long double p = 1;
    for (; exponent >= 4096 && p <= 1e4932L; exponent -= 4096)
        p *= 1e4096L;
    for (int bit = 11; bit >= 0; --bit)
        if (exponent & (1 << bit))
            p *= powers[bit];
    return p;
}

bool scan_float(field& f, long double* value)
{
    int c = f.next();
    bool negative = c == '-';
    if (c == '-' || c == '+')
        c = f.next();
    long double m = 0;
    int whole = 0, fraction = 0;
    c = take_decimal(f, c, &m, &whole);
    const bool point = c == '.';
    if (point)
        c = take_decimal(f, f.next(), &m, &fraction);
    if (whole + fraction == 0 && !point) {
        f.put_back(c);
        return false;
    }
    int exponent = -fraction;
    if (c == 'e' || c == 'E') {
        c = f.next();
        bool exponent_negative = c == '-';
        if (c == '-' || c == '+')
            c = f.next();
        int e = 0;
        c = take_exponent(f, c, &e);
        exponent += exponent_negative ? -e : e;
    }
    f.put_back(c);
    long double p = power_of_ten(exponent < 0 ? -exponent : exponent);
    long double v = exponent < 0 ? m / p : m * p;
    *value = negative ? -v : v;
    return true;
}

// Reads the set after "[" into member; returns the format after its "]",
// or null when the "]" is missing.
const char* parse_set(const char* format, bool member[256])
{
    bool invert = *format == '^';
    if (invert)
        ++format;
    bool in[256] = {};
    const auto* p = reinterpret_cast<const unsigned char*>(format);
    // A ']' first in the set is a member like any other, a range's start
    // included ("[]-a]").
    for (const auto* first = p; *p && (*p != ']' || p == first); ++p) {
        if (p[1] == '-' && p[2] && p[2] != ']') {
            for (int c = p[0]; c <= p[2]; ++c)
                in[c] = true;
            in[p[0]] = in[p[2]] = true; // a reversed range keeps its two ends
            p += 2;
        } else {
            in[*p] = true;
        }
    }
    if (!*p)
        return nullptr;
    for (int c = 0; c < 256; ++c)
        member[c] = in[c] != invert;
    return reinterpret_cast<const char*>(p + 1);
}

// A conversion's flags, width and size letters, read from just after its
// '%'; the format is left at the conversion letter.
struct directive {
    int width = -1, h = 0, l = 0;
    bool suppress = false, big = false;
};

// The format is the caller's constant text, not input: reading it carries no
// coverage probes (see TQ_UNPROBED).
TQ_UNPROBED const char* read_directive(const char* f, directive* d)
{
    for (;; ++f) {
        if (*f >= '0' && *f <= '9') {
            int digit = *f - '0';
            d->width = d->width < 0 ? digit : (d->width < kDefaultWidth ? d->width * 10 + digit : d->width);
        } else if (*f == '*') {
            d->suppress = true;
        } else if (*f == 'h') {
            ++d->h;
        } else if (*f == 'l') {
            ++d->l;
        } else if (*f == 'L' || *f == 'q') {
            d->big = true;
        } else {
            return f;
        }
    }
}

TQ_UNPROBED const char* skip_format_space(const char* f)
{
    while (is_c_space(static_cast<unsigned char>(*f)))
        ++f;
    return f;
}

// One step of a format: a byte to match, a conversion, a string conversion
// with no width (refused), or the end of the call (the format's end, a
// missing conversion letter, a width of 0: a field that may take nothing
// never matches). White space in the format is no step of its own: the
// step that follows it skips the input's.
struct format_step {
    enum kind_t { end, match, convert, unbounded } kind = end;
    int literal = 0;
    directive d;
    char conversion = 0;
};

bool skip_space(file_stream* stream);

TQ_UNPROBED const char* next_step(const char* f, file_stream* stream, format_step* step)
{
    while (is_c_space(static_cast<unsigned char>(*f))) {
        f = skip_format_space(f);
        skip_space(stream);
    }
    const unsigned char fc = static_cast<unsigned char>(*f);
    if (!fc)
        return f;
    if (fc != '%' || f[1] == '%') {
        step->kind = format_step::match;
        step->literal = fc;
        return f + (fc == '%' ? 2 : 1);
    }
    f = read_directive(f + 1, &step->d);
    step->conversion = *f;
    if (!*f || step->d.width == 0)
        return f;
    ++f;
    const bool string = step->conversion == 's' || step->conversion == '[';
    step->kind = string && !step->d.suppress && step->d.width < 0 ? format_step::unbounded : format_step::convert;
    return f;
}

// Skips whitespace; false at the end of the input. White space between
// fields is plumbing too: nothing a fuzzer learns steers it past a field.
TQ_UNPROBED bool skip_space(file_stream* stream)
{
    int c;
    do
        c = stream_getc(stream);
    while (is_c_space(c));
    if (c < 0)
        return false;
    stream->pushed_back = c;
    return true;
}

// The stores follow the format alone: no probes (see TQ_UNPROBED).
TQ_UNPROBED void store_integer(va_list& args, int h, int l, uint32_t value)
{
    int32_t v = int32_t(value);
    if (h >= 2)
        *va_arg(args, signed char*) = static_cast<signed char>(v);
    else if (h == 1)
        *va_arg(args, short*) = short(v);
    else if (l >= 2)
        *va_arg(args, long long*) = v;
    else if (l == 1)
        *va_arg(args, long*) = v;
    else
        *va_arg(args, int*) = v;
}

TQ_UNPROBED void store_float(va_list& args, int l, bool big, long double value)
{
    if (big || l >= 2)
        *va_arg(args, long double*) = value;
    else if (l == 1)
        *va_arg(args, double*) = double(value);
    else
        *va_arg(args, float*) = float(value);
}

} // namespace

int file_vscanf(file_stream* stream, const char* format, va_list args_in)
{
    va_list args;
    va_copy(args, args_in);
    const uint32_t start = stream->position;
    const int pushed_at_start = stream->pushed_back >= 0;
    int count = 0;
    const char* f = format;
    // The result when the input ends where a conversion would begin.
    auto at_end = [&] { return count ? count : -1; };
    for (;;) {
        format_step step;
        f = next_step(f, stream, &step);
        if (step.kind != format_step::convert) {
            if (step.kind == format_step::match) {
                int c = stream_getc(stream);
                if (c == step.literal)
                    continue;
                if (c >= 0)
                    stream->pushed_back = c;
                count = -1;
            } else if (step.kind == format_step::unbounded) {
                // The destination's size is unknown: refuse rather than overrun it.
                log_printf("Error: scan format \"%.100s\" reads a string without a width\n", format);
            }
            break;
        }
        const int width = step.d.width, h = step.d.h, l = step.d.l;
        const bool suppress = step.d.suppress, big = step.d.big;
        const char conversion = step.conversion;
        field fd{stream, width < 0 ? kDefaultWidth : width};
        bool stop = false;
        switch (conversion) {
        case 'd':
        case 'i':
        case 'o':
        case 'x':
        case 'X': {
            if (!skip_space(stream)) {
                count = at_end();
                stop = true;
                break;
            }
            uint32_t value;
            if (!scan_integer(fd, conversion, conversion_base(conversion), &value)) {
                stop = true;
                break;
            }
            if (!suppress) {
                store_integer(args, h, big ? 2 : l, value);
                ++count;
            }
            break;
        }
        case 'f': {
            if (!skip_space(stream)) {
                count = at_end();
                stop = true;
                break;
            }
            long double value;
            if (!scan_float(fd, &value)) {
                stop = true;
                break;
            }
            if (!suppress) {
                store_float(args, l, big, value);
                ++count;
            }
            break;
        }
        case 's': {
            if (!skip_space(stream)) {
                count = at_end();
                stop = true;
                break;
            }
            char* out = suppress ? nullptr : va_arg(args, char*);
            int n = 0, c;
            while ((c = fd.next()) >= 0 && !is_c_space(c))
                if (out)
                    out[n++] = char(c);
            fd.put_back(c);
            if (out) {
                out[n] = 0;
                ++count;
            }
            break;
        }
        case 'c': {
            char* out = suppress ? nullptr : va_arg(args, char*);
            int n = 0, c = 0;
            while (n < width || (width < 0 && n < 1)) {
                c = stream_getc(stream);
                if (c < 0)
                    break;
                if (out)
                    out[n] = char(c);
                ++n;
            }
            // The input ending inside the field ends the call as the end
            // at any conversion does: -1 when nothing was assigned yet.
            if (c < 0) {
                count = at_end();
                stop = true;
                break;
            }
            if (out)
                ++count;
            break;
        }
        case '[': {
            bool member[256];
            f = parse_set(f, member);
            if (!f) {
                stop = true;
                break;
            }
            char* out = suppress ? nullptr : va_arg(args, char*);
            int n = 0, c;
            while ((c = fd.next()) >= 0 && member[c]) {
                if (out)
                    out[n] = char(c);
                ++n;
            }
            fd.put_back(c);
            if (n == 0) {
                stop = true;
                break;
            }
            if (out) {
                out[n] = 0;
                ++count;
            }
            break;
        }
        case 'n': {
            // Bytes consumed since the call began: those taken from the
            // source, plus a pushed-back byte consumed, minus one taken but
            // not consumed.
            int consumed = int(stream->position - start) + pushed_at_start - (stream->pushed_back >= 0);
            if (!suppress)
                store_integer(args, h, l, uint32_t(consumed));
            break;
        }
        case '%': {
            // Flags or a width before it change nothing: one '%' matched as a
            // literal.
            int c = stream_getc(stream);
            if (c != '%') {
                if (c >= 0)
                    stream->pushed_back = c;
                count = -1;
                stop = true;
            }
            break;
        }
        default:
            stop = true;
            break;
        }
        if (stop)
            break;
    }
    va_end(args);
    return count;
}

int file_scanf(file_stream* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int count = file_vscanf(stream, format, args);
    va_end(args);
    return count;
}
