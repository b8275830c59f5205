// The command-line parser, its number scanning and the derivation of the
// settings from the graphics widgets that runs before it.
#include "game/options.h"
#include "net/net_client.h"

#include "core/job_pool.h"
#include "core/settings.h"
#include "game/game.h"
#include "replay/demo_play.h"
#include "platform/log.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the argument words into settings through a cursor that moves forward over argv.
// process_command_line hands the cursor to apply_one_option, which tries the option names in turn;
// next_option and match_arg move the cursor only past words they recognise, so a failed test
// leaves the word for the next one. Words that no test takes are the demo file or an error.
// Results go straight into the shared records as each option is met, so a later option overrides
// an earlier one, and an error leaves the earlier ones applied. derive_run_options fills some of
// the same settings and must run first.
run_options_record run_options;
startup_options_record startup_options;

namespace {

constexpr char kConnectLinkPrefix[] = "tarnhill:";
constexpr char kPasswordOption[] = "--password";
constexpr char kMasked[] = "********";

// Like "%d": white space skipped, an optional sign and at least one digit.
// Out-of-range numbers saturate. Null text converts nothing.
bool scan_int(const char* text, int* out)
{
    // An option standing last has a null value, and strtol must not be given one. On every false
    // return *out keeps its old value, which --width, --height and --rotate-lineup rely on when
    // they ignore the result.
    if (!text)
        return false;
    char* end;
    long value = strtol(text, &end, 10);
    // No digits were converted. Text after the number is not looked at, so "12abc" gives 12.
    if (end == text)
        return false;
    // Needed where long is wider than int; where both are 32 bits, strtol has already saturated.
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    *out = int(value);
    return true;
}

// Like atoi, without its undefined overflow: a text that is not a number is 0.
int decimal_or_zero(const char* text)
{
    int value = 0;
    return scan_int(text, &value) ? value : 0;
}

// Like "%f", but a NaN counts as no number: nothing downstream can clamp or
// convert it. *end_out, when given, receives where the number ended.
bool scan_number(const char* text, double* out, const char** end_out = nullptr)
{
    if (!text)
        return false;
    char* end;
    double value = strtod(text, &end);
    // Infinity passes here, since callers that clamp turn it into their limit; scan_float refuses
    // it.
    if (end == text || std::isnan(value))
        return false;
    *out = value;
    if (end_out)
        *end_out = end;
    return true;
}

// A number that a setting takes as it stands must also fit a float.
bool scan_float(const char* text, float* out, const char** end_out = nullptr)
{
    double value;
    // 1e39 fits a double but not a float, so it is refused before the conversion, and infinity
    // with it.
    if (!scan_number(text, &value, end_out) || std::fabs(value) > double(FLT_MAX))
        return false;
    *out = float(value);
    return true;
}

// Both comparisons are false for a NaN, which therefore comes back unchanged; callers have to rule
// it out before or after.
double clamp_number(double value, double low, double high)
{
    return value < low ? low : value > high ? high : value;
}

int clamp_int(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

// Truncates a widget value toward zero into an int; NaN gives 0.
int truncate_to_int(double value)
{
    // Only a NaN differs from itself. The test comes before the cast because converting a NaN to
    // int is undefined, and so is an out-of-range value, which the clamp below prevents.
    if (!(value == value))
        return 0;
    return int(clamp_number(value, double(INT_MIN), double(INT_MAX)));
}

// Returns the error code of apply_one_option, so a branch there can print and leave in one
// statement.
int bad_arg(const char* option)
{
    fprintf(stderr, "Bad arg for %s\n", option);
    return -1;
}

// "--glversion" VALUE: "%d.%d" and an optional dialect word of at most 15
// characters. The option standing last, with no value at all, asks for the
// default 3.2 core; an empty value lacks the two numbers like any other.
bool apply_gl_version(const char* value)
{
    const char* p = value;
    while (p && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f'))
        ++p;
    // Null here means that next_option found no word after the name.
    if (!p) {
        startup_options.gl_major = 3;
        startup_options.gl_minor = 2;
        startup_options.gl_profile = 1;
        return true;
    }
    char* end;
    long major = strtol(p, &end, 10);
    // The dot must follow the major number directly, but strtol skips blanks before the minor one:
    // "3. 2" is accepted and "3 .2" is not.
    if (end == p || *end != '.') {
        fputs("bad arg for --glversion\n", stderr);
        return false;
    }
    p = end + 1;
    long minor = strtol(p, &end, 10);
    if (end == p) {
        fputs("bad arg for --glversion\n", stderr);
        return false;
    }
    // Fifteen characters and the terminator, matching the %15s width below. The dialect may touch
    // the number: "3.1es" leaves "es" at end and selects profile 2.
    char dialect[16] = {};
    if (sscanf(end, "%15s", dialect) < 1)
        dialect[0] = '\0';
    int profile;
    // Two numbers without a dialect mean compatibility, so "--glversion 3.2" differs from a bare
    // "--glversion" at the end of the line, which asks for core.
    if (dialect[0] == '\0' || strcmp(dialect, "compatibility") == 0)
        profile = 0;
    else if (strcmp(dialect, "core") == 0)
        profile = 1;
    else if (strcmp(dialect, "es") == 0)
        profile = 2;
    else {
        fputs("unknown OpenGL dialect for --glversion (must be 'compatibility', 'core' or 'es')\n", stderr);
        return false;
    }
    // Stored only once all parts have been accepted, so a refused value leaves the record as it
    // was. The clamp goes through double, which holds both int limits exactly.
    startup_options.gl_major = int(clamp_number(double(major), INT_MIN, INT_MAX));
    startup_options.gl_minor = int(clamp_number(double(minor), INT_MIN, INT_MAX));
    startup_options.gl_profile = profile;
    return true;
}

// Accepts a plain server name or a link: "tarnhill:host" becomes "host". server_text gets a copy
// cut to its size, while connect_target takes the whole name and later makes process_command_line
// drop any --track choice.
void apply_connect(const char* name)
{
    if (!name)
        return;
    if (strncmp(name, kConnectLinkPrefix, sizeof kConnectLinkPrefix - 1) == 0)
        name += sizeof kConnectLinkPrefix - 1;
    snprintf(game.server_text, sizeof game.server_text, "%s", name);
    push_server_history();
    connect_target = name;
}

// "--chase-center" x,y,z: three numbers, each separated by a comma right
// after the number before it.
bool apply_chase_center(const char* value)
{
    // Numbers are gathered here first, so a bad third one does not leave the stored centre half
    // changed.
    float xyz[3];
    const char* p = value;
    for (int i = 0; i < 3; ++i) {
        const char* end;
        if (!scan_float(p, &xyz[i], &end))
            return false;
        // For "1,2.5,3" the scan stops at each comma, which is stepped over. After the third
        // number nothing is checked, so trailing text is ignored.
        if (i < 2) {
            if (*end != ',')
                return false;
            ++end;
        }
        p = end;
    }
    memcpy(startup_options.chase_center, xyz, sizeof xyz);
    return true;
}

bool begins_with(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// One log line with every word, the value of --password (in both of its
// forms, wherever it stands) replaced by stars.
void log_command_line(int argc, const char* const* argv)
{
    char line[2048];
    size_t used = size_t(snprintf(line, sizeof line, "Command line:"));
    for (int i = 1; i < argc && used < sizeof line - 1; ++i) {
        const char* word = argv[i];
        // Both sizeof values count a terminator, which leaves room for the "=" and the final null.
        char masked[sizeof kPasswordOption + sizeof kMasked + 1];
        if (strcmp(argv[i - 1], kPasswordOption) == 0) {
            word = kMasked;
        } else if (begins_with(word, kPasswordOption) && word[sizeof kPasswordOption - 1] == '=') {
            snprintf(masked, sizeof masked, "%s=%s", kPasswordOption, kMasked);
            word = masked;
        }
        int n = snprintf(line + used, sizeof line - used, " %s", word);
        if (n < 0)
            break;
        // snprintf returns the length it wanted, so a word that was cut can push used past the
        // buffer. The loop condition then ends the loop before the size subtraction could wrap
        // round.
        used += size_t(n);
    }
    log_printf("%s\n", line);
}

// The options in checking order. Returns 1 when one matched (its words
// consumed), 0 when none did, -1 on an error (message printed) and 2 for
// "--open-home".
int apply_one_option(arg_cursor* c)
{
    // Null unless an option supplies a value. Branches that test v keep the current setting when
    // the option stands last without one.
    const char* v = nullptr;
    int n;
    float f;
    double d;

    if (match_arg(c, "--learn")) {
        settings.learning_enabled = 1;
    } else if (match_arg(c, "--nolearn")) {
        settings.learning_enabled = 0;
    } else if (match_arg(c, "--nommx")) {
    } else if (match_arg(c, "--debug")) {
        settings.debug_level = 1;
    } else if (match_arg(c, "--super-debug")) {
        settings.debug_level = 2;
    } else if (match_arg(c, "--practice")) {
        settings.practice_mode = 1;
    } else if (match_arg(c, "--warp")) {
        startup_options.warp = 1;
    } else if (next_option(c, "--texture-detail", &v)) {
        if (!scan_int(v, &n))
            return bad_arg("--texture-detail");
        // Sets both reductions, so --ground-texture-detail has to come later on the line to
        // differ: placed earlier, its value is overwritten here.
        settings.texture_detail = settings.ground_texture_reduction = clamp_int(n, 0, 4);
    } else if (next_option(c, "--ground-texture-detail", &v)) {
        if (!scan_int(v, &n))
            return bad_arg("--ground-texture-detail");
        settings.ground_texture_reduction = clamp_int(n, 0, 4);
    } else if (next_option(c, "--roostfrequency", &v)) {
        if (!scan_int(v, &n))
            return bad_arg("--roostfrequency");
        settings.roost_frequency = clamp_int(n, 0, 1000);
    } else if (next_option(c, "--erode", &v)) {
        if (!scan_number(v, &d))
            return bad_arg("--erode");
        // Stored in 1/1024 steps: 2.5 becomes 2560, and anything above 100 becomes 102400.
        game.initial_erosion_rate = int(std::floor(clamp_number(d, 0.0, 100.0) * 1024.0));
    } else if (next_option(c, "--detail", &v)) {
        if (!scan_float(v, &f))
            return bad_arg("--detail");
        settings.ground_detail = f;
    } else if (next_option(c, "--max-detail-distance", &v)) {
        // Any number is accepted, NaN too: it changes nothing.
        char* end = nullptr;
        // The comma operator runs strtod for its end pointer alone and drops the number.
        if (!v || (strtod(v, &end), end == v))
            return bad_arg("--max-detail-distance");
    } else if (next_option(c, "--lod-scale", &v)) {
        if (!scan_number(v, &d))
            return bad_arg("--lod-scale");
        // The lower limit keeps the scale above zero even for a zero or negative argument.
        settings.lod_scale = float(clamp_number(d, 0.000001, 1000000.0));
    } else if (next_option(c, "--lod-bias", &v)) {
        if (!scan_float(v, &f))
            return bad_arg("--lod-bias");
        settings.lod_bias = f;
    } else if (next_option(c, "--race-threads", &v)) {
        if (!scan_int(v, &n))
            return bad_arg("--race-threads");
        startup_options.race_threads = clamp_int(n, 0, kJobPoolMaxThreads);
    } else if (next_option(c, "--lock-fps", &v)) {
        if (!scan_float(v, &f))
            return bad_arg("--lock-fps");
        startup_options.lock_fps = f;
    } else if (next_option(c, "--fake-lag", &v)) {
        if (!scan_number(v, &d))
            return bad_arg("--fake-lag");
        // The argument is in milliseconds: 250 gives 0.25, and the delay is capped at one second.
        fake_lag_seconds = clamp_number(d * 0.001, 0.0, 1.0);
    } else if (next_option(c, "--fake-loss", &v)) {
        if (!scan_int(v, &n))
            return bad_arg("--fake-loss");
        fake_loss_percent = clamp_int(n, 0, 100);
    } else if (next_option(c, "--record-audio", &v)) {
        if (v)
            startup_options.record_audio_file = v;
    } else if (match_arg(c, "--record-video")) {
        startup_options.record_video = 1;
    } else if (next_option(c, "--rotate-lineup", &v)) {
        scan_int(v, &game.rotate_lineup_count);
    } else if (match_arg(c, "--editor")) {
        settings.editor_mode = 1;
    } else if (match_arg(c, "--hidden-pause")) {
        startup_options.show_pause_notice = 0;
    } else if (match_arg(c, "--hidden-hud")) {
        startup_options.show_hud = 0;
    } else if (next_option(c, "--bikes", &v)) {
        fputs("--bikes doesn't do anything anymore\n", stderr);
    } else if (next_option(c, "--width", &v)) {
        scan_int(v, &run_options.xres);
    } else if (next_option(c, "--height", &v)) {
        scan_int(v, &run_options.yres);
    } else if (next_option(c, "--depth", &v)) {
        // Text that is not a number stores 0 here, unlike --width, which would keep its old value.
        if (v)
            startup_options.colour_bits = decimal_or_zero(v);
    } else if (next_option(c, "--zdepth", &v)) {
        if (v)
            startup_options.depth_bits = decimal_or_zero(v);
    } else if (next_option(c, "--draw-fps", &v)) {
        if (v)
            game.draw_fps = decimal_or_zero(v);
    } else if (next_option(c, "--draw-time", &v)) {
        if (v)
            game.draw_time = decimal_or_zero(v);
    } else if (next_option(c, "--draw-ping", &v)) {
        if (v)
            game.draw_ping = decimal_or_zero(v);
    } else if (next_option(c, "--draw-speed", &v)) {
        if (v)
            game.draw_speed = decimal_or_zero(v);
    } else if (next_option(c, "--draw-render-stats", &v)) {
        if (v)
            game.draw_render_stats = decimal_or_zero(v);
    } else if (match_arg(c, "--accurate-skip")) {
        game.accurate_skip = 1;
    } else if (next_option(c, "--track", &v)) {
        if (v)
            game.start_track = v;
    } else if (next_option(c, "--connect", &v)) {
        apply_connect(v);
    } else if (next_option(c, kPasswordOption, &v)) {
        if (v)
            server_password = v;
    } else if (next_option(c, "--chase-center", &v)) {
        if (!apply_chase_center(v))
            return bad_arg("--chase-center");
    } else if (match_arg(c, "--open-home")) {
        // A code of its own, because the caller must stop reading words without reporting an
        // error.
        return 2;
    } else if (match_arg(c, "--glfinish")) {
        startup_options.gl_finish = 1;
    } else if (next_option(c, "--glversion", &v)) {
        if (!apply_gl_version(v))
            return -1;
    } else if (match_arg(c, "--print-orientation")) {
        game.print_orientation = 1;
    } else {
        return 0;
    }
    return 1;
}

} // namespace

// With argc 0 there is no program name to step over, so the cursor starts empty and argv is not
// advanced.
arg_cursor make_arg_cursor(int argc, const char* const* argv)
{
    return arg_cursor{argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv, 0};
}

// The value points into argv and is not copied, so the words must outlive whatever keeps it, such
// as record_audio_file.
int next_option(arg_cursor* cursor, const char* name, const char** value)
{
    if (cursor->remaining <= 0 || cursor->stopped)
        return 0;
    const char* word = *cursor->current;
    // Consumed by whichever value option is tested first; from then on stopped makes all later
    // tests fail.
    if (strcmp(word, "--") == 0) {
        cursor->stopped = 1;
        ++cursor->current;
        --cursor->remaining;
        return 0;
    }
    size_t length = strlen(name);
    if (strcmp(word, name) == 0) {
        ++cursor->current;
        --cursor->remaining;
        *value = nullptr;
        // The next word is taken whatever it looks like: "--width --height" makes "--height" the
        // value of --width.
        if (cursor->remaining > 0) {
            *value = *cursor->current;
            ++cursor->current;
            --cursor->remaining;
        }
        return 1;
    }
    // Requiring "=" right after the name keeps a longer option from matching a shorter one that
    // begins it.
    if (strncmp(word, name, length) == 0 && word[length] == '=') {
        ++cursor->current;
        --cursor->remaining;
        *value = word + length + 1;
        return 1;
    }
    return 0;
}

int match_arg(arg_cursor* cursor, const char* name)
{
    if (cursor->remaining <= 0 || cursor->stopped || strcmp(*cursor->current, name) != 0)
        return 0;
    ++cursor->current;
    --cursor->remaining;
    return 1;
}

bool only_open_home(int argc, const char* const* argv)
{
    return argc == 2 && strcmp(argv[1], "--open-home") == 0;
}

// Each pass consumes at least one word or returns, so the loop ends.
command_line_status process_command_line(int argc, const char* const* argv)
{
    arg_cursor cursor = make_arg_cursor(argc, argv);
    bool have_file = false;
    while (cursor.remaining > 0) {
        if (!cursor.stopped) {
            const char* word = *cursor.current;
            // These switches are matched before the general list, and only until "--"; after it
            // the same words count as file names.
            int* flag = strcmp(word, "--fugly") == 0           ? &run_options.fugly
                        : strcmp(word, "--nosound") == 0       ? &startup_options.nosound
                        : strcmp(word, "--novertexarrays") == 0 ? &run_options.no_vertex_arrays
                                                                : nullptr;
            if (flag) {
                *flag = 1;
                ++cursor.current;
                --cursor.remaining;
                continue;
            }
        }
        int matched = apply_one_option(&cursor);
        if (matched < 0)
            return command_line_status::error;
        if (matched == 2)
            return command_line_status::open_home;
        if (matched == 1)
            continue;
        // "--" consumed by a value check ends the loop when it was last.
        if (cursor.remaining <= 0)
            break;
        const char* word = *cursor.current;
        ++cursor.current;
        --cursor.remaining;
        // After "--" a leading dash no longer matters: "-- -run.dem" plays "-run.dem". A second
        // file word is an error in either case.
        if (word[0] != '-' || cursor.stopped) {
            if (have_file) {
                fputs("Too many files!\n", stderr);
                return command_line_status::error;
            }
            have_file = true;
            demo_path = word;
        } else {
            fprintf(stderr, "bad option '%s'\n", word);
            return command_line_status::error;
        }
    }
    // The server chooses the track.
    if (connect_target)
        game.start_track = nullptr;
    // Waits until all words are read, since --debug may stand anywhere among them.
    if (settings.debug_level > 0)
        log_command_line(argc, argv);
    return command_line_status::run;
}

void derive_run_options(const graphics_values& values)
{
    settings.roost_frequency = truncate_to_int(values.roost_density);
    // The slider counts detail and the setting counts reduction, so 9 gives 1 and 10 gives 0.
    // Fractions drop toward zero: 8.5 gives 1.
    settings.texture_detail = truncate_to_int(clamp_number(10.0 - values.model_texture_detail, 0.0, 10.0));
    settings.ground_texture_reduction = truncate_to_int(clamp_number(10.0 - values.ground_texture_levels, 0.0, 10.0));
    // Choice 0 gives 32, the default 2 gives 128 and 5 gives 1024; the clamp bounds the shift.
    settings.ground_texture_size = 32 << clamp_int(values.ground_texture_resolution, 0, 5);
    settings.texture_compression = values.compress_textures;
    settings.reflections_enabled = values.enable_reflections;
    settings.ground_detail = 0.125f / values.ground_geometric_detail;
    double detail = values.model_geometric_detail;
    // The bias falls from 50 at detail 10 or less to 0 at 30 or more; detail 20 gives 25.
    settings.lod_bias = float(50.0 - 50.0 * clamp_number((detail - 10.0) * 0.05, 0.0, 1.0));
    // t runs from 2 at detail 0 to 0 at detail 100. Above 1 it is cubed, so detail 0 gives 8 and
    // detail 20 gives about 4.1; at detail 50 both formulas give 1, so there is no jump.
    double t = clamp_number(100.0 - detail, 0.0, 100.0) * 0.02;
    settings.lod_scale = float(t > 1.0 ? t * t * t : t);
}
