// Suffix and keyword tests, the typed file-name check and the seconds sleep.
#include "game/text_util.h"

#include "platform/clock.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Compares with the six characters directly, so the result does not depend on the locale and a
// negative char is simply no space.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

int ends_with(const char* text, const char* suffix)
{
    size_t n = strlen(text);
    size_t m = strlen(suffix);
    // The length test comes first, so the subtraction cannot point before the text. An empty
    // suffix always matches.
    return n >= m && memcmp(text + n - m, suffix, m) == 0;
}

int line_has_keyword(const char* line, const char* keyword)
{
    while (is_space(*line))
        ++line;
    size_t n = strlen(keyword);
    if (strncmp(line, keyword, n) != 0)
        return 0;
    // With the keyword "say", "say hi" and "say" match but "says" does not.
    return line[n] == '\0' || is_space(line[n]);
}

void wait_seconds(double seconds)
{
    // Negated because any comparison with NaN is false, which brings NaN here too.
    if (!(seconds > 0.0)) {
        sleep_time(0, 0);
        return;
    }
    if (seconds >= double(INT_MAX)) {
        sleep_time(INT_MAX, 0);
        return;
    }
    double whole = std::floor(seconds);
    // 2.25 gives 2 seconds and 250000 microseconds.
    int microseconds = int((seconds - whole) * 1e6);
    sleep_time(int(whole), microseconds);
}

int user_file_name_ok(const char* name)
{
    if (!name || name[0] == '\0' || name[0] == '.')
        return 0;
    if (strchr(name, '/') || strchr(name, '\\') || strstr(name, ".."))
        return 0;
    // The cast keeps bytes from 128 up, as in UTF-8 names, from counting as control characters.
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) < 32 || *p == 127)
            return 0;
    return 1;
}
