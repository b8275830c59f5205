// The scanf engine: integers, floats, strings, characters, scan sets, %n,
// literals, the end of input, and reads mixed on one stream.
#include "files_fixture.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace files_test {
namespace {

// A stream over a text; the text must outlive it.
struct text_stream {
    // The text is declared before the stream because members are initialised in this order, and
    // the stream is opened on the text's own bytes.
    std::string text;
    file_stream* stream;
    explicit text_stream(std::string t) : text(std::move(t)), stream(file_open_bytes(text.data(), text.size(), 0)) {}
    ~text_stream() { file_close(stream); }
    std::string rest() { return read_rest(stream); }
};

// A value of -7 marks cases where nothing may be stored, since the test presets that number. The
// last field is what must be left unread.
struct int_case {
    const char* input;
    const char* format;
    int result;
    int value;
    const char* rest;
};

TEST(FileScanf, Integers)
{
    // With %i the text "0xg" loses its "0x" before the conversion fails, and the prefix is not
    // given back. %x takes no prefix, so "0x1f" yields 0 and stops at the x. The sign counts
    // towards the width, so "%2d" reads -1 from "-123". Input that ends before any byte of the
    // number gives -1, while a lone sign gives 0.
    const int_case cases[] = {
        {"0x1f", "%i", 1, 31, ""},
        {"017", "%i", 1, 15, ""},
        {"0", "%i", 1, 0, ""},
        {"-0X1F", "%i", 1, -31, ""},
        {"0xg", "%i", 0, -7, "g"},
        {"0x1f", "%x", 1, 0, "x1f"},
        {"ff", "%X", 1, 255, ""},
        {"777 ", "%o", 1, 511, " "},
        {"789", "%o", 1, 7, "89"},
        {"-12z", "%d", 1, -12, "z"},
        {"+7", "%d", 1, 7, ""},
        {" \t\n 42", "%d", 1, 42, ""},
        {"12345", "%3d", 1, 123, "45"},
        {"-123", "%2d", 1, -1, "23"},
        {"4294967297", "%d", 1, 1, ""},  // wraps in 32 bits
        {"   ", "%d", -1, -7, ""},
        {"", "%d", -1, -7, ""},
        {"-", "%d", 0, -7, ""},
        {"- 5", "%d", 0, -7, " 5"},
        {"abc", "%d", 0, -7, "abc"},
        {"5", "%0d", 0, -7, "5"},
    };
    for (const int_case& c : cases) {
        text_stream in(c.input);
        int value = -7;
        EXPECT_EQ(file_scanf(in.stream, c.format, &value), c.result) << c.format << " on '" << c.input << "'";
        EXPECT_EQ(value, c.value) << c.format << " on '" << c.input << "'";
        EXPECT_EQ(in.rest(), c.rest) << c.format << " on '" << c.input << "'";
    }
}

TEST(FileScanf, IntegerSizes)
{
    text_stream in("70000 70000 -2 300 5");
    short s = 0;
    long l = 0;
    long long ll = 0;
    signed char hh = 0;
    int n = 0;
    EXPECT_EQ(file_scanf(in.stream, "%hd %ld %lld %hhd%n", &s, &l, &ll, &hh, &n), 4);
    // A value too large for its destination keeps its low bits: 70000 - 65536 is 4464 for the
    // short, and 300 - 256 is 44 for the signed char below.
    EXPECT_EQ(s, short(70000));
    EXPECT_EQ(l, 70000);
    EXPECT_EQ(ll, -2);
    EXPECT_EQ(hh, static_cast<signed char>(300));
    // The count covers "70000 70000 -2 300", which is 18 bytes with its spaces. %n itself is not
    // among the four assignments returned.
    EXPECT_EQ(n, 18);
}

struct float_case {
    const char* input;
    int result;
    double value;
    const char* rest;
};

TEST(FileScanf, Floats)
{
    // A lone point is accepted as 0, but a lone sign is not a number. An exponent without digits
    // is consumed and ignored, so "1e-" reads as 1 with nothing left. Exponents too large even for
    // an int still end in infinity or 0.
    const float_case cases[] = {
        {"-1.5e2", 1, -150, ""},
        {".", 1, 0, ""},
        {".5", 1, 0.5, ""},
        {"3.", 1, 3, ""},
        {"2.5E+1]", 1, 25, "]"},
        {"1e", 1, 1, ""},
        {"1e-", 1, 1, ""},
        {"7e2x", 1, 700, "x"},
        {"1.2.3", 1, 1.2f, ".3"},
        {"-", 0, -7, ""},
        {"-x", 0, -7, "x"},
        {"e5", 0, -7, "e5"},
        {"1e99999", 1, HUGE_VAL, ""},
        {"1e-99999", 1, 0, ""},
        {"1e999999999999999", 1, HUGE_VAL, ""},
    };
    for (const float_case& c : cases) {
        text_stream in(c.input);
        float value = -7;
        EXPECT_EQ(file_scanf(in.stream, "%f", &value), c.result) << c.input;
        // The expected value is narrowed to float first, so HUGE_VAL becomes the float infinity.
        EXPECT_EQ(value, float(c.value)) << c.input;
        EXPECT_EQ(in.rest(), c.rest) << c.input;
    }
}

TEST(FileScanf, FloatWidthCountsEveryByteOfTheField)
{
    text_stream in("-1.25e3");
    float value = 0;
    EXPECT_EQ(file_scanf(in.stream, "%4f", &value), 1);
    // The sign and the point use up the width as well: the four bytes are "-1.2".
    EXPECT_EQ(value, -1.2f);
    EXPECT_EQ(in.rest(), "5e3");
}

TEST(FileScanf, FloatsAreExactInEachDestination)
{
    // 0.1 has no exact binary form, and its nearest value differs from type to type, so reading it
    // as a float and widening it would fail the double and long double checks.
    text_stream in("0.1 0.1 0.1 123456789.125 1e-300");
    float f = 0;
    double d = 0, tiny = 0;
    long double ld = 0, big = 0;
    EXPECT_EQ(file_scanf(in.stream, "%f %lf %Lf %Lf %lf", &f, &d, &ld, &big, &tiny), 5);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(ld, 0.1L);
    // This value needs 30 bits of mantissa, more than the 24 of a float. The 1e-300 after it would
    // become 0 in one.
    EXPECT_EQ(big, 123456789.125L);
    EXPECT_EQ(tiny, 1e-300);
}

// The scale of a mantissa by 10^e: the powers up to 10^27 are exact, and
// past them the powers 10^(2^k) of the exponent's bits multiply from the
// highest bit down. Every exponent from 0 to 70 either way, so the step
// from the one to the other cannot move a value by a bit.
long double scale_by_bits(int e)
{
    long double p = 1;
    if (e <= 27) {
        for (int k = 0; k < e; ++k)
            p *= 10;
        return p;
    }
    const long double powers[] = {1e1L, 1e2L, 1e4L, 1e8L, 1e16L, 1e32L, 1e64L};
    // For 70, which is 64 + 4 + 2, the product is built as 1e64, then 1e4, then 1e2. The order
    // matters because each inexact product is rounded. The seven powers reach 127, and the largest
    // exponent asked for here is 72.
    for (int bit = 6; bit >= 0; --bit)
        if (e & (1 << bit))
            p *= powers[bit];
    return p;
}

TEST(FileScanf, FloatScalesAreTheSameEitherSideOfTheExactPowers)
{
    for (int e = 0; e <= 70; ++e) {
        for (const char* mantissa : {"7", "123456789", "3.25"}) {
            long double m = std::strtold(mantissa, nullptr);
            // "3.25" carries two places of its own into the exponent.
            int places = std::strchr(mantissa, '.') ? 2 : 0;
            if (places)
                m *= 100;
            for (int sign : {1, -1}) {
                // "3.25e5" is handled as 325 times 10^3, and "3.25e-5" as 325 divided by 10^7.
                const int exponent = sign * e - places;
                const std::string text = std::string(mantissa) + "e" + std::to_string(sign * e);
                text_stream in(text);
                long double value = 0;
                ASSERT_EQ(file_scanf(in.stream, "%Lf", &value), 1) << text;
                long double p = scale_by_bits(exponent < 0 ? -exponent : exponent);
                // A negative exponent divides by the positive power, because a power such as 10^-1
                // is already rounded in binary and multiplying by it could give other last bits.
                EXPECT_EQ(value, exponent < 0 ? m / p : m * p) << text;
            }
        }
    }
}

TEST(FileScanf, WhitespaceIsTheCLocalesSixBytes)
{
    // Tab to carriage return and the space separate; the bytes either side
    // of that run do not.
    for (int c = 0; c < 256; ++c) {
        // Building the string from a count and a byte keeps the NUL when c is 0.
        const std::string text = std::string(1, char(c)) + "5";
        text_stream in(text);
        int value = -1;
        const bool space = c == ' ' || (c >= '\t' && c <= '\r');
        // A sign or a digit before the 5 also makes a number, so those bytes convert too. Any
        // other byte must give 0 and not -1, which also shows that the byte 255 is not mistaken
        // for the end of input.
        EXPECT_EQ(file_scanf(in.stream, " %d", &value), space || c == '+' || c == '-' || (c >= '0' && c <= '9') ? 1 : 0)
            << c;
        // The value is checked only after whitespace, since '3' gives 35 and '-' gives -5.
        if (space) {
            EXPECT_EQ(value, 5) << c;
        }
    }
}

TEST(FileScanf, VectorsAndTheEndOfInput)
{
    struct row {
        const char* input;
        int result;
    };
    const row rows[] = {
        {"[ 1 2 3 ]", 3},
        {"[1 2 3]", 3},
        {"[ 1 2 3 x", -1}, // a literal mismatch after three assignments
        {"[ 1 2", 2},      // the end of input at a conversion
        {"", -1},
        {"x", -1},
    };
    for (const row& r : rows) {
        text_stream in(r.input);
        float v[3];
        // A space in the format matches any run of whitespace, even none, so "[1 2 3]" passes as
        // well as the spaced form.
        EXPECT_EQ(file_scanf(in.stream, "[ %f %f %f ]", &v[0], &v[1], &v[2]), r.result) << r.input;
    }
}

TEST(FileScanf, TheEndAfterAConversionGivesTheCount)
{
    text_stream in("5");
    int a = 0, b = 0;
    // The input ends at the second conversion with one value stored, so the call returns that
    // count. With nothing stored the same end gives -1.
    EXPECT_EQ(file_scanf(in.stream, "%d %d", &a, &b), 1);
    EXPECT_EQ(a, 5);
}

TEST(FileScanf, LiteralMismatchLeavesTheByteAndGivesMinusOne)
{
    text_stream in("1;2");
    int a = 0, b = 0;
    // Standard scanf would return 1 here. This engine returns -1 for a literal that does not
    // match, so -1 does not mean that no argument was written.
    EXPECT_EQ(file_scanf(in.stream, "%d,%d", &a, &b), -1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(in.rest(), ";2");
}

TEST(FileScanf, PercentIsALiteral)
{
    text_stream in("50% off");
    int v = 0;
    EXPECT_EQ(file_scanf(in.stream, "%d%% off", &v), 1);
    EXPECT_EQ(v, 50);
    text_stream other("50 off");
    EXPECT_EQ(file_scanf(other.stream, "%d%%", &v), -1);
    // Flags and a width before the '%' conversion change nothing (the
    // formats are variables: the compiler's printf checks would refuse them).
    const char* widths = "%d%5%%*%";
    const char* width = "%d%5%";
    text_stream flagged("7%%x");
    // The format reads as %d, %5% and %*%, so each of the last two takes one percent sign and only
    // the x is left.
    EXPECT_EQ(file_scanf(flagged.stream, widths, &v), 1);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(flagged.rest(), "x");
    text_stream unmatched("7x");
    EXPECT_EQ(file_scanf(unmatched.stream, width, &v), -1);
    EXPECT_EQ(unmatched.rest(), "x");
}

TEST(FileScanf, StringsTakeAtMostTheirWidthAndNoWhitespace)
{
    text_stream in("abcdef  gh\tij");
    // Each buffer has one byte more than the width of its conversion, for the terminator.
    char a[4], b[16], c[16];
    // The second conversion carries on where the width of 3 stopped the first, so one word is
    // split into "abc" and "def".
    EXPECT_EQ(file_scanf(in.stream, "%3s%15s %15s", a, b, c), 3);
    EXPECT_STREQ(a, "abc");
    EXPECT_STREQ(b, "def");
    EXPECT_STREQ(c, "gh");
    EXPECT_EQ(in.rest(), "\tij");
}

TEST(FileScanf, ASuppressedStringIsSkipped)
{
    text_stream in("name 42");
    int v = 0;
    // A suppressed conversion takes no argument and is not counted, so the result is 1. It needs
    // no width because it stores nothing.
    EXPECT_EQ(file_scanf(in.stream, "%*s %d", &v), 1);
    EXPECT_EQ(v, 42);
}

TEST(FileScanf, StringsWithoutAWidthAreRefused)
{
    log_reset();
    text_stream in("word [set]");
    char buffer[8] = "keep";
    const char* no_width_string = "%s";
    const char* no_width_set = "%[a-z]";
    // The refusal comes before any input is read, so the second call sees the same text. Its set
    // would have matched "word", which shows that the missing width is what stops it.
    EXPECT_EQ(file_scanf(in.stream, no_width_string, buffer), 0);
    EXPECT_EQ(file_scanf(in.stream, no_width_set, buffer), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(in.rest(), "word [set]");
}

TEST(FileScanf, Characters)
{
    text_stream in(" xyz");
    char c[3] = {0, 0, 0};
    // Unlike %d and %s, %c does not skip whitespace, so the leading space is the character read.
    EXPECT_EQ(file_scanf(in.stream, "%c", &c[0]), 1);
    EXPECT_EQ(c[0], ' ');
    EXPECT_EQ(file_scanf(in.stream, "%2c", c), 1);
    // %2c writes no terminator, so the string is built with an explicit length.
    EXPECT_EQ(std::string(c, 2), "xy");
    // One byte left: the end part-way through the field, nothing assigned.
    EXPECT_EQ(file_scanf(in.stream, "%2c", c), -1);
    // The failed two-byte read has already consumed the z, so even one character is no longer
    // available.
    EXPECT_EQ(file_scanf(in.stream, "%c", c), -1);
    // After an assignment the end at %c gives the count.
    text_stream more("7ab");
    int v = 0;
    EXPECT_EQ(file_scanf(more.stream, "%d%5c", &v, c), 1);
    EXPECT_EQ(v, 7);
}

struct set_case {
    const char* input;
    const char* format;
    int result;
    const char* stored;
    const char* rest;
};

TEST(FileScanf, ScanSets)
{
    // A ']' right after the opening bracket or the '^' is a member of the set, and a '-' just
    // before the closing bracket stands for itself. A set that is never closed fails without
    // reading. The range "]-a" runs by byte value, so it takes in '^', '_' and '`' too.
    const set_case cases[] = {
        {"abcxyz", "%15[a-c]", 1, "abc", "xyz"},
        {"]a]b", "%15[]a]", 1, "]a]", "b"},
        {"x]y", "%15[^]]", 1, "x", "]y"},
        {"a-b", "%15[a-]", 1, "a-", "b"},
        {"line one\nline two", "%15[^\n]", 1, "line one", "\nline two"},
        {"abcdef", "%2[a-z]", 1, "ab", "cdef"},
        {"123", "%15[a-z]", 0, "", "123"},
        {"", "%15[a-z]", 0, "", ""},
        {"abc", "%15[a-z", 0, "", "abc"},
        {"zyx", "%15[z-x]", 1, "z", "yx"},
        {"]^_`ab", "%15[]-a]", 1, "]^_`a", "b"}, // a range from the leading ']'
        {"]-x", "%15[]-]", 1, "]-", "x"},
        {"a^]b", "%15[^]-a]", 0, "", "a^]b"},
    };
    for (const set_case& c : cases) {
        text_stream in(c.input);
        char out[16] = "";
        // A set that matches no byte gives 0, and so does empty input, where %d would give -1.
        EXPECT_EQ(file_scanf(in.stream, c.format, out), c.result) << c.format << " on '" << c.input << "'";
        EXPECT_STREQ(out, c.stored) << c.format << " on '" << c.input << "'";
        EXPECT_EQ(in.rest(), c.rest) << c.format << " on '" << c.input << "'";
    }
}

TEST(FileScanf, ATextScansAsAStreamOfItsBytes)
{
    float x = 0, y = 0;
    char word[8] = "";
    EXPECT_EQ(file_scan_text("addcamera 1.5 -2", "addcamera %f %f", &x, &y), 2);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(y, -2.0f);
    // The same unfinished vector gives 2 when a third %f meets the end, because only a conversion
    // there returns the count.
    EXPECT_EQ(file_scan_text("[ 1 2", "[ %f %f ]", &x, &y), -1); // the literal meets the end
    EXPECT_EQ(file_scan_text("", "%f", &x), -1);
    // The string takes all three letters, so %f meets the end and the one assignment is returned.
    EXPECT_EQ(file_scan_text("fov", "%7s%f", word, &x), 1);
    EXPECT_STREQ(word, "fov");
}

TEST(FileScanf, CountOfBytesConsumed)
{
    text_stream in("a skipped line\nnext");
    int n = -1;
    // Neither the suppressed set nor %n counts as an assignment, so the result is 0 although 14
    // bytes were consumed.
    EXPECT_EQ(file_scanf(in.stream, "%*[^\n]%n", &n), 0);
    EXPECT_EQ(n, 14);
    EXPECT_EQ(file_getc(in.stream), '\n');
    // A byte pushed back before the call counts as consumed by it.
    EXPECT_EQ(file_peek(in.stream), 'n');
    EXPECT_EQ(file_scanf(in.stream, "%*2c%n", &n), 0);
    EXPECT_EQ(n, 2);
    short hn = 0;
    // The count starts afresh with each call: "ne" went to the call before, and "xt" makes 2
    // again.
    EXPECT_EQ(file_scanf(in.stream, "%*[a-z]%hn", &hn), 0);
    EXPECT_EQ(hn, 2);
}

TEST(FileScanf, UnknownConversionsEndTheCall)
{
    text_stream in("1 2");
    int a = 0, b = 0;
    // %u is valid in standard scanf but unknown here, so the call ends with the first assignment
    // and b keeps its 0.
    EXPECT_EQ(file_scanf(in.stream, "%d %u", &a, reinterpret_cast<unsigned*>(&b)), 1);
    EXPECT_EQ(b, 0);
}

TEST(FileScanf, ReadIntAndComments)
{
    text_stream in("  # a comment\n#\n# another\n\n  17 x");
    file_skip_comments(in.stream);
    EXPECT_EQ(file_read_int(in.stream), 17);
    // INT_MIN reports that no number was found, so a caller cannot tell it from that same number
    // in the input. The x is left unread.
    EXPECT_EQ(file_read_int(in.stream), INT_MIN);
    EXPECT_EQ(in.rest(), "x");
}

TEST(FileScanf, ReadsMixFreelyOnOneStream)
{
    std::string text = "VM2 3\n[ 1 2 3 ]\nname_of_thing rest of line\ntail";
    std::string packed = gzip(text);
    for (int gz : {0, 1}) {
        const std::string& bytes = gz ? packed : text;
        // The last argument selects inflation, so the same sequence of reads runs over the plain
        // and the packed bytes. Both strings outlive the stream that reads them.
        file_stream* stream = file_open_bytes(bytes.data(), bytes.size(), gz);
        ASSERT_NE(stream, nullptr);
        int version = 0, count = 0;
        EXPECT_EQ(file_scanf(stream, "VM%d %d", &version, &count), 2);
        // %d stops at the line feed and leaves it in the stream, so the next single-byte read must
        // return it.
        EXPECT_EQ(file_getc(stream), '\n');
        float v[3];
        EXPECT_EQ(file_scanf(stream, "[ %f %f %f ]", &v[0], &v[1], &v[2]), 3);
        EXPECT_EQ(v[2], 3.0f);
        char name[1024];
        EXPECT_EQ(file_scanf(stream, "%1023s", name), 1);
        EXPECT_STREQ(name, "name_of_thing");
        char line[64];
        // %s stopped at the space without consuming it, so the line begins with that space and
        // keeps its line feed.
        EXPECT_STREQ(file_read_line(stream, line, sizeof line), " rest of line\n");
        EXPECT_EQ(file_peek(stream), 't');
        char tail[8] = {};
        // The byte just peeked must be part of this read. Eight bytes are asked for and four
        // remain, and the zeroed buffer leaves the text terminated.
        EXPECT_EQ(file_read(stream, tail, sizeof tail), 4u);
        EXPECT_STREQ(tail, "tail");
        file_close(stream);
    }
}

} // namespace
} // namespace files_test
