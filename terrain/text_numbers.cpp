// Numbers at the start of a text by the scanf engine's rules.
#include "terrain/text_numbers.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace terrain_detail {

namespace {

// 10^|e| as the engine forms it: 10^4096 per whole 4096, then the powers of
// the remaining bits from 2048 down to 1.
long double power_of_ten(int e)
{
    static const long double powers[] = {1e1L,  1e2L,   1e4L,   1e8L,   1e16L,   1e32L,  1e64L,
                                         1e128L, 1e256L, 1e512L, 1e1024L, 1e2048L};
    long double p = 1.0L;
    for (; e >= 4096; e -= 4096)
        p *= 1e4096L;
    for (int bit = 11; bit >= 0; --bit)
        if (e & (1 << bit))
            p *= powers[bit];
    return p;
}

void skip_space(const char** text)
{
    while (is_scan_space(**text))
        ++*text;
}

} // namespace

bool is_scan_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool scan_float(const char** text, float* out)
{
    skip_space(text);
    const char* p = *text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long double m = 0.0L;
    long e = 0;
    bool digits = false, point = false;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            m = m * 10.0L + (long double)(*p - '0');
            if (point)
                --e;
            digits = true;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits && !point)
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool minus = false;
        if (*p == '+' || *p == '-')
            minus = *p++ == '-';
        long x = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            if (x < 1000000)   // far past every representable exponent
                x = x * 10 + (*p - '0');
        e += minus ? -x : x;
    }
    *text = p;
    long magnitude = e < 0 ? -e : e;
    if (magnitude > 1000000)
        magnitude = 1000000;
    long double v = 0.0L;
    if (m != 0.0L) {
        long double pw = power_of_ten((int)magnitude);
        v = e < 0 ? m / pw : m * pw;
    }
    // Beyond the float range the number is refused rather than turned into
    // an infinity that would reach divisions and conversions later.
    if (!(fabsl(v) <= (long double)FLT_MAX))
        return false;
    *out = (float)(negative ? -v : v);
    return true;
}

bool scan_int(const char** text, int* out)
{
    skip_space(text);
    const char* p = *text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!(*p >= '0' && *p <= '9'))
        return false;
    uint32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        v = v * 10u + (uint32_t)(*p - '0');
    if (negative)
        v = 0u - v;
    *text = p;
    *out = (int)v;
    return true;
}

int scan_floats(const char** text, float* out, int count)
{
    for (int n = 0; n < count; ++n)
        if (!scan_float(text, &out[n]))
            return n;
    return count;
}

} // namespace terrain_detail
