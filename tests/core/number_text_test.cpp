// Numbers as text: "%d" and "%f" written as printf writes them, checked
// against snprintf on the edge cases of each and on a spread of values.
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string fixed_of(float v)
{
    char text[kNumberTextRoom];
    int n = fixed6_text(v, text);
    EXPECT_EQ(n, (int)strlen(text));
    return text;
}

std::string printf_fixed(float v)
{
    char text[64];
    snprintf(text, sizeof text, "%f", double(v));
    return text;
}

float from_bits(uint32_t bits)
{
    float v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

struct fixed_case {
    float value;
    const char* text;
};

// Rounding to six decimals of the exact binary value, halves to even; the
// sign of -0 and of negatives that round to 0; the largest values and the
// values printf spells out.
const fixed_case fixed_cases[] = {
    {0.0f, "0.000000"},
    {-0.0f, "-0.000000"},
    {1.0f, "1.000000"},
    {-30.0f, "-30.000000"},
    {0.5f, "0.500000"},
    {0.1f, "0.100000"},          // 0.100000001490116...
    {1048576.0f, "1048576.000000"},
    {-1048575.875f, "-1048575.875000"},
    {1e-7f, "0.000000"},
    {-1e-7f, "-0.000000"},
    {5e-7f, "0.000000"},          // 4.99999987e-7 rounds down
    {6e-7f, "0.000001"},
    {0.0000005f, "0.000000"},
    {FLT_MIN, "0.000000"},
    {from_bits(1), "0.000000"},   // the smallest subnormal
    {2147483520.0f, "2147483520.000000"}, // the largest float below 2^31
    {2147483648.0f, "2147483648.000000"},
    {FLT_MAX, "340282346638528859811704183484516925440.000000"},
    {-FLT_MAX, "-340282346638528859811704183484516925440.000000"},
    {INFINITY, "inf"},
    {-INFINITY, "-inf"},
};

TEST(NumberText, FixedCasesReadAsPrintfWritesThem)
{
    for (const fixed_case& c : fixed_cases) {
        EXPECT_EQ(fixed_of(c.value), c.text) << c.text;
        EXPECT_EQ(fixed_of(c.value), printf_fixed(c.value)) << c.text;
    }
    EXPECT_EQ(fixed_of(NAN), printf_fixed(NAN));
    EXPECT_EQ(fixed_of(-NAN), printf_fixed(-NAN));
}

// Ties: with 2^-7 steps every multiple of 2^-7 is exact, and those with a
// 5 in the seventh decimal place are halves that round to even.
TEST(NumberText, FixedHalvesGoToEven)
{
    EXPECT_EQ(fixed_of(1.0f / 128), "0.007812");                  // 0.0078125
    EXPECT_EQ(fixed_of(3.0f / 128), "0.023438");                  // 0.0234375
    EXPECT_EQ(fixed_of(-5.0f / 128), "-0.039062");                // 0.0390625
    for (int k = -1000; k <= 1000; ++k)
        EXPECT_EQ(fixed_of((float)k / 128), printf_fixed((float)k / 128)) << k;
}

// Every exponent, each with mantissas at both ends and a spread between,
// both signs: the whole range a float can hold.
TEST(NumberText, FixedMatchesPrintfOverEveryExponent)
{
    int mismatches = 0;
    for (uint32_t sign = 0; sign < 2; ++sign)
        for (uint32_t exponent = 0; exponent < 256; ++exponent)
            for (uint32_t step = 0; step < 600; ++step) {
                uint32_t mantissa = step < 300 ? step : 0x7fffff - (step - 300) * 27961;
                uint32_t bits = sign << 31 | exponent << 23 | (mantissa & 0x7fffff);
                float v = from_bits(bits);
                if (fixed_of(v) != printf_fixed(v) && ++mismatches <= 5)
                    ADD_FAILURE() << "bits " << std::hex << bits << ": " << fixed_of(v) << " vs " << printf_fixed(v);
            }
    EXPECT_EQ(mismatches, 0);
}

TEST(NumberText, IntegersAsPrintfWritesThem)
{
    const int cases[] = {0, 1, -1, 9, 10, -10, 99, 100, 1000000, 123456789, INT_MAX, INT_MIN, INT_MIN + 1};
    for (int v : cases) {
        char text[kNumberTextRoom], expected[32];
        snprintf(expected, sizeof expected, "%d", v);
        EXPECT_EQ(int_text(v, text), (int)strlen(expected));
        EXPECT_STREQ(text, expected);
    }
    for (int v = -100000; v <= 100000; v += 37) {
        char text[kNumberTextRoom], expected[32];
        snprintf(expected, sizeof expected, "%d", v);
        int_text(v, text);
        EXPECT_STREQ(text, expected);
    }
}

} // namespace
