// Engine sound descriptions: the built-in wavetables, tables and
// descriptions of the bike classes, the pipe bands, the ".braap" text
// format, and building a rider's voice from the file found next to its bike
// texture (or the class default).
//
// ".braap" lines ("#" starts a comment), each tried against these forms in
// this order:
//   pipe a [b [c [lo [hi]]]]   pipe bands (length, spread, gain, bands)
//   minrpm r | lowtorque t | hightorque t
//   bias n n n ...             per-cycle rpm offsets (up to 100)
//   scale n n n ...            per-cycle rpm factors (up to 100)
//   soundtable name            the "SOUNDTABLE" file to play
#include "sound/engine_sound.h"

#include "core/alloc.h"
#include "core/fatal.h"
#include "core/files.h"
#include "core/limits.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "riders/rider.h"

#include "game/program.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

engine_voice engine_voices[kEngineVoiceSlots];

namespace {

constexpr int kWavetableSize = 1024;
constexpr int kLineCapacity = 1024;
constexpr float kPi = 3.14159265358979f;

float four_stroke[kWavetableSize], two_stroke[kWavetableSize];
float four_stroke_quiet[kWavetableSize], two_stroke_quiet[kWavetableSize];
sound_cell four_stroke_cells[2], two_stroke_cells[2];
char four_stroke_name[] = "default_four_stroke";
char two_stroke_name[] = "default_two_stroke";
sound_table four_stroke_table, two_stroke_table;
engine_sound_desc four_stroke_desc, fifty_desc, two_stroke_desc;
bool builtins_made = false;

sound_table make_builtin_table(char* name, sound_cell* cells, const float* quiet, const float* loud)
{
    cells[0] = {quiet, kWavetableSize, 1, nullptr, 0, 0.0f, 0.0f};
    cells[1] = {loud, kWavetableSize, 1, nullptr, 0, 0.0f, 1.0f};
    return {nullptr, name, cells, 1, 2};
}

engine_sound_desc make_builtin_desc(const sound_table* table, float firings, float low, float high, float closed,
                                    float a, float b, float c)
{
    engine_sound_desc d = {};
    d.table = table;
    d.firings_per_rev = firings;
    d.lowtorque = low;
    d.hightorque = high;
    d.closed_gain = closed;
    d.open_gain = 1.0f;
    d.minrpm = 1000.0f;
    d.bias[0] = 0.0f;
    d.bias_count = 1;
    d.scale[0] = 1.0f;
    d.scale_count = 1;
    set_pipe_bands(&d, a, b, c, 0, kPipeBands - 1);
    return d;
}

void make_builtins()
{
    if (builtins_made)
        return;
    builtins_made = true;
    // One four-stroke firing: a decaying burst in the first quarter over a
    // slow rumble; the two-stroke's burst is lower and has no rumble.
    for (int i = 0; i < kWavetableSize; ++i) {
        float t = float(i) / 1023.0f;
        float e = (std::fabs(std::sin(3.0f * kPi * t + 0.5246f)) - 0.5f) * 0.5f;
        four_stroke[i] = t < 0.25f ? (1.0f - 4.0f * t) * std::sin(16.0f * kPi * t) + e : e;
        two_stroke[i] = t < 0.25f ? (1.0f - 4.0f * t) * std::sin(8.0f * kPi * t) : 0.0f;
        four_stroke_quiet[i] = 0.25f * four_stroke[i];
        two_stroke_quiet[i] = 0.25f * two_stroke[i];
    }
    four_stroke_table = make_builtin_table(four_stroke_name, four_stroke_cells, four_stroke_quiet, four_stroke);
    two_stroke_table = make_builtin_table(two_stroke_name, two_stroke_cells, two_stroke_quiet, two_stroke);
    four_stroke_desc = make_builtin_desc(&four_stroke_table, 0.5f, -2.5f, 2.5f, 0.5f, 5.0f, 0.91820717f, -0.85f);
    fifty_desc = make_builtin_desc(&two_stroke_table, 1.0f, -3.5f, 1.5f, 0.75f, 1.75f, 0.3f, -0.75f);
    two_stroke_desc = make_builtin_desc(&two_stroke_table, 1.0f, -3.5f, 3.5f, 0.75f, 1.75f, 0.3f, -0.75f);
}

bool engine_value(float v)
{
    return std::isfinite(v) && std::fabs(v) <= kMaxEngineSoundValue;
}

// After optional blanks, `word` followed by a blank or the line's end: the
// rest of the line, else null.
const char* after_word(const char* line, const char* word)
{
    while (*line == ' ' || *line == '\t')
        ++line;
    size_t n = strlen(word);
    if (strncmp(line, word, n) != 0)
        return nullptr;
    char next = line[n];
    if (next == '\0' || next == '\n' || next == '\r')
        return line + n;
    return next == ' ' || next == '\t' ? line + n : nullptr;
}

// Up to 100 numbers; a text that is no finite engine value ends them.
int read_number_list(const char* text, float* out)
{
    int count = 0;
    while (count < kEngineSoundListSize) {
        char* end;
        double v = strtod(text, &end);
        if (end == text || !engine_value(float(v)))
            break;
        out[count++] = float(v);
        text = end;
    }
    return count;
}

void use_sound_table(engine_sound_desc* d, const char* rest)
{
    while (*rest == ' ' || *rest == '\t')
        ++rest;
    char name[kLineCapacity];
    size_t n = strlen(rest);
    while (n > 0 && (rest[n - 1] == ' ' || rest[n - 1] == '\t' || rest[n - 1] == '\n' || rest[n - 1] == '\r'))
        --n;
    memcpy(name, rest, n);
    name[n] = '\0';
    const sound_table* t = find_sound_table(name);
    if (!t)
        t = load_sound_table(name);
    if (t)
        d->table = t;
}

void read_line(engine_sound_desc* d, char* line)
{
    if (char* hash = strchr(line, '#'))
        *hash = '\0';
    float a = 5.0f, b = 0.91820717f, c = -0.85f, v;
    int lo = 0, hi = kPipeBands - 1;
    const char* rest;
    if (file_scan_text(line, "pipe %f %f %f %d %d", &a, &b, &c, &lo, &hi) >= 1) {
        if (std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::fabs(a) <= kMaxPipeLength &&
            std::fabs(b) <= kMaxPipeLength && std::fabs(c) <= kMaxPipeGain)
            set_pipe_bands(d, a, b, c, lo, hi);
        else
            log_printf("Engine sound: pipe line out of range ignored\n");
    } else if (file_scan_text(line, "minrpm %f", &v) == 1) {
        if (engine_value(v))
            d->minrpm = v;
    } else if (file_scan_text(line, "lowtorque %f", &v) == 1) {
        if (engine_value(v))
            d->lowtorque = v;
    } else if (file_scan_text(line, "hightorque %f", &v) == 1) {
        if (engine_value(v))
            d->hightorque = v;
    } else if ((rest = after_word(line, "bias"))) {
        d->bias_count = read_number_list(rest, d->bias);
    } else if ((rest = after_word(line, "scale"))) {
        d->scale_count = read_number_list(rest, d->scale);
    } else if ((rest = after_word(line, "soundtable")) && *rest != '\0' && *rest != '\n' && *rest != '\r') {
        use_sound_table(d, rest);
    }
}

file_stream* try_open(const char* name)
{
    return file_open(name, "rb");
}

// The description file for a texture name: the name with ".braap" for its
// extension, then with each "-" part cut from the end; null when none opens.
file_stream* open_description_for(const char* texture_name)
{
    size_t length = strlen(texture_name);
    char* name = static_cast<char*>(alloc_or_die(length + sizeof ".braap"));
    memcpy(name, texture_name, length + 1);
    char* slash = strrchr(name, '/');
    char* base = slash ? slash + 1 : name;
    char* cut = strrchr(base, '.');
    file_stream* in = nullptr;
    while (cut) {
        memcpy(cut, ".braap", sizeof ".braap");
        in = try_open(name);
        if (in)
            break;
        *cut = '\0';
        cut = strrchr(base, '-');
    }
    checked_free(name);
    return in;
}

} // namespace

void set_pipe_bands(engine_sound_desc* d, float a, float b, float c, int lo, int hi)
{
    // A delay is truncated to an int, so a length must keep it in range.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || std::fabs(a) > kMaxPipeLength ||
        std::fabs(b) > kMaxPipeLength)
        return;
    int first = lo < 0 ? 0 : (lo > kPipeBands - 1 ? kPipeBands - 1 : lo);
    int last = hi < kPipeBands - 1 ? hi : kPipeBands - 1;
    if (first >= last) {
        d->pipe_delay[first] = int(double(a) * kPipeDelayPerUnit);
        d->pipe_gain[first] = c;
        return;
    }
    int n = last - first;
    float spread = a < b ? a : b;
    for (int k = 0; k <= n; ++k) {
        float kn = float(k) / float(n);
        float f = a - (float(k) + kn * kn) * spread / float(n + 1);
        d->pipe_delay[first + k] = int(double(f) * kPipeDelayPerUnit);
        d->pipe_gain[first + k] = c / float(n + 1);
    }
}

const engine_sound_desc* builtin_engine_sound(const char* bike_class)
{
    make_builtins();
    if (!bike_class)
        bike_class = "";
    if (strcmp(bike_class, "50") == 0)
        return &fifty_desc;
    size_t n = strlen(bike_class);
    if (n > 0 && bike_class[n - 1] == 'f')
        return &four_stroke_desc;
    return &two_stroke_desc;
}

file_stream* open_default_engine_sound_for(const char* bike_class)
{
    static const char* const kClasses[][2] = {{"50", "@default50.braap"},
                                              {"125", "@default125.braap"},
                                              {"250f", "@default250f.braap"},
                                              {"250", "@default250.braap"},
                                              {"450f", "@default450f.braap"}};
    if (!bike_class)
        return nullptr;
    for (const auto& entry : kClasses)
        if (strcmp(bike_class, entry[0]) == 0)
            return try_open(entry[1]);
    return nullptr;
}

file_stream* open_default_engine_sound(const rider* r)
{
    return open_default_engine_sound_for(rider_get_bike_class(r));
}

void read_engine_sound_lines(engine_sound_desc* d, file_stream* in)
{
    char line[kLineCapacity];
    while (file_read_line(in, line, kLineCapacity))
        read_line(d, line);
}

void load_engine_sound_for(engine_voice* v, const char* bike_class, const char* texture_name)
{
    make_builtins();
    if (v->sound) {
        sound_free(v->sound);
        v->sound = nullptr;
    }
    if (program.audio) {
        static uint8_t silence[kEngineRingSize];
        if (silence[0] != 128)
            memset(silence, 128, sizeof silence);
        v->sound = sound_create(program.audio, kEngineRingSize, silence, 0);
        if (v->sound) {
            sound_set_loop(v->sound, 1);
            sound_set_volume(v->sound, 0);
            sound_play(v->sound);
        }
    }
    v->desc = *builtin_engine_sound(bike_class);
    file_stream* in = texture_name ? open_description_for(texture_name) : nullptr;
    if (!in)
        in = open_default_engine_sound_for(bike_class);
    if (in) {
        // A file starts from silent pipes: only its own pipe lines sound.
        set_pipe_bands(&v->desc, 1.0f, 1.0f, 0.0f, 0, kPipeBands - 1);
        for (float& g : v->desc.pipe_gain)
            g = 0.0f;
        read_engine_sound_lines(&v->desc, in);
        file_close(in);
    }
    if (v->desc.bias_count == 0) {
        v->desc.bias[0] = 0.0f;
        v->desc.bias_count = 1;
    }
    if (v->desc.scale_count == 0) {
        v->desc.scale[0] = 1.0f;
        v->desc.scale_count = 1;
    }
    reset_engine_voice(v);
}

void load_engine_sound(engine_voice* v, rider* r, const char* name)
{
    const char* texture = name && check_outside_name(name) ? name : rider_get_bike_texture_name(r);
    load_engine_sound_for(v, rider_get_bike_class(r), texture);
}

void free_engine_sound(int slot)
{
    if (slot < 0 || slot >= kEngineVoiceSlots)
        return;
    engine_voice* v = &engine_voices[slot];
    if (v->sound)
        sound_free(v->sound);
    v->sound = nullptr;
}

void clear_engine_voices()
{
    for (engine_voice& v : engine_voices)
        v.sound = nullptr;
}
