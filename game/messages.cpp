// The message ring, its ageing on the game clock, toggles and stutter probes.
#include "game/messages.h"

#include "core/alloc.h"
#include "game/game.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Text that passes the spam filter is logged, copied into a fixed ring at message_head and counted
// as shown; age_messages lowers that count as the game clock passes message_show_until. Readers
// count back from the head, so ageing hides a line without erasing it. The formatted, toggle and
// stutter calls all end in show_message.
message_log_record message_log;
int message_lines = 5;
int hide_spam = 1;
double stutter_threshold = 0.0;

namespace {

constexpr double kNewestShowSeconds = 2.0;
constexpr double kNextShowSeconds = 5.0;

// The previous probe's wall-clock time. A flag rather than "time above 0":
// our clock starts at 0 with the process, so a first probe at 0 s is real.
double g_last_stutter_probe = 0.0;
bool g_stutter_probed = false;

int shown_limit()
{
    if (message_lines < 1)
        return 0;
    return message_lines < kMessageRingLines ? message_lines : kMessageRingLines;
}

} // namespace

void clear_message_log()
{
    // Zeroed lines read as empty text, which message_line returns for places not written yet.
    memset(message_log.lines, 0, sizeof message_log.lines);
    message_log.message_head = 0;
    message_log.message_shown = 0;
    message_log.message_show_until = 0.0;
}

void show_message(const char* text)
{
    if (!text || (hide_spam && strstr(text, "[SPAM]")))
        return;
    size_t length = strlen(text);
    // A coloured line must not leave the log's terminal colour changed.
    const char* reset = strchr(text, 27) ? "\033[0m" : "";
    if (length > 0 && text[length - 1] == '\n')
        log_printf("%s%s", text, reset);
    else
        log_printf("%s%s\n", text, reset);

    char* line = message_log.lines[message_log.message_head];
    size_t stored = length < kMessageLineRoom - 1 ? length : kMessageLineRoom - 1;
    memcpy(line, text, stored);
    line[stored] = '\0';
    message_log.message_head = (message_log.message_head + 1) % kMessageRingLines;

    // At the limit the count stays put, and the advanced head alone pushes the oldest line out of
    // view.
    if (message_log.message_shown < shown_limit())
        ++message_log.message_shown;
    // Each new line restarts the wait for the whole shown block.
    message_log.message_show_until = game.sim_clock + kNewestShowSeconds;
}

void show_messagef(const char* format, ...)
{
    char stack[1024];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up its list, and a long text needs a second pass over args.
    va_copy(copy, args);
    int length = vsnprintf(stack, sizeof stack, format, copy);
    va_end(copy);
    char* text = stack;
    // The length excludes the terminator, so 1023 fits and 1024 is already cut.
    if (length >= int(sizeof stack)) {
        // A long line is logged whole; without the memory it is cut.
        if (char* heap = static_cast<char*>(checked_malloc(size_t(length) + 1))) {
            vsnprintf(heap, size_t(length) + 1, format, args);
            text = heap;
        }
    }
    va_end(args);
    if (length >= 0)
        show_message(text);
    if (text != stack)
        checked_free(text);
}

void age_messages(double now)
{
    if (now > message_log.message_show_until && message_log.message_shown > 0) {
        --message_log.message_shown;
        // With three lines shown until 10 s, they go just after 10, 15 and 20 s, given frequent
        // calls.
        message_log.message_show_until = now + kNextShowSeconds;
    }
}

const char* message_line(int age)
{
    if (age < 0 || age >= kMessageRingLines)
        return "";
    // Adding two rings keeps the dividend from going negative: head 0 and age 999 give 1000, index
    // 0.
    int index = (message_log.message_head - 1 - age + 2 * kMessageRingLines) % kMessageRingLines;
    return message_log.lines[index];
}

int message_lines_to_show()
{
    int limit = shown_limit();
    // The count can exceed the limit when message_lines was lowered after the lines were shown.
    return message_log.message_shown < limit ? message_log.message_shown : limit;
}

void toggle_setting(const char* label, int* flag)
{
    int old = *flag;
    *flag = !old;
    show_messagef(old ? "%.60s OFF" : "%.60s ON", label);
}

void check_stutter(const char* name)
{
    int seconds, microseconds;
    get_time(&seconds, &microseconds);
    double now = seconds + microseconds * 1e-6;
    if (g_stutter_probed && now - g_last_stutter_probe > stutter_threshold)
        show_messagef("Stutter in %s - %f seconds", name, now - g_last_stutter_probe);
    // The mark moves even when nothing is reported, so each gap is measured from the latest probe.
    g_last_stutter_probe = now;
    g_stutter_probed = true;
}

void reset_stutter_probe()
{
    g_last_stutter_probe = 0.0;
    g_stutter_probed = false;
}
