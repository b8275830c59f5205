// "tileinfo" and "texturelist": the tile table of a track, read line by line
// into a tile under construction and committed into the terrain record's
// per-tile arrays; then the transition entries from the tiles' names.
#include "terrain/tileinfo.h"
#include "terrain/terrain_hooks.h"
#include "terrain/text_numbers.h"

#include "core/alloc.h"
#include "core/files.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

using namespace terrain_detail;

namespace {

constexpr float pi = 3.14159265358979323846f;
constexpr float friction_key_cap = 1048575.0f;
constexpr float roll_key_floor = 9.5367431640625e-07f; // 2^-20
constexpr float tic_seconds = 1.0f / 128.0f;
constexpr int name_capacity = 1024;

// Where the lines come from: a stream or text in memory. next returns the
// buffer, or null at the end, like file_read_line.
struct line_source {
    char* (*next)(void* context, char* buffer, int capacity);
    void* context;
};

// The context is the address of a text pointer, which moves past each line handed out. The line
// feed is kept, and a line longer than the buffer comes in pieces: capacity 4 turns "abcdef\n"
// into "abc", "def" and "\n".
char* next_text_line(void* context, char* buffer, int capacity)
{
    const char** text = static_cast<const char**>(context);
    if (!*text || !**text)
        return nullptr;
    int n = 0;
    while (n < capacity - 1 && (*text)[n]) {
        buffer[n] = (*text)[n];
        if ((*text)[n++] == '\n')
            break;
    }
    buffer[n] = 0;
    *text += n;
    return buffer;
}

// Collects the settings of one tile until commit_tile copies them out. Curve entries at or past
// their count hold defaults, and has_name tells a given name from the fallback to the texture
// name.
struct tile_build {
    char name[tile_name_capacity];
    bool has_name;
    char texture_name[name_capacity];
    int texture;
    int slip_function;
    float friction_value[tile_curve_points];
    float friction_key[tile_curve_points];
    int friction_count;
    float roll_value[tile_curve_points][2];
    float roll_key[tile_curve_points];
    int roll_count;
    roost_type roost[tile_roost_types];
    int roost_count;
    tile_erosion erosion;
};

// What a read keeps beside the terrain record: the tile being built and the
// transition names of the committed tiles.
struct tile_reader {
    // Allocated on the heap by new_reader, since the transition names alone take 1024 bytes per
    // possible tile, and released by finish.
    terrain* t;
    int roost_texture;
    int count;
    tile_build tile;
    char transition[terrain_max_tiles][name_capacity];
    bool texturelist; // reading "texturelist" rather than "tileinfo"
};

void warn(const char* text)
{
    terrain_get_hooks()->show_message(text);
}

// Cuts a longer text silently and always terminates the copy. The capacity must be at least 1,
// because capacity - 1 is unsigned.
void copy_cut(char* out, const char* in, size_t capacity)
{
    size_t n = strlen(in);
    if (n > capacity - 1)
        n = capacity - 1;
    memcpy(out, in, n);
    out[n] = 0;
}

void roost_defaults(roost_type* r, int texture)
{
    *r = roost_type{};
    // Mode 0 stays on slots that no "roost" line fills; such a line sets 1, and a nonzero
    // "splash=" item then sets 2.
    r->mode = 0;
    r->texture = texture;
    r->count = 10.0f;
    r->dig = 1.0f;
    r->slip_threshold = 4.0f;
    r->slow_angle = pi / 2.0f;
    r->fast_angle = pi / 16.0f;
    r->slow_speed = 0.0f;
    r->fast_speed = 64.0f;
    r->size = 0.25f;
    r->grow = 4.0f;
    r->drag = 0.5f;
    r->vscale = 1.0f;
    r->randomize = 15.0f;
    for (int c = 0; c < 4; ++c)
        r->colour[c] = 255;
    r->fade[0] = r->fade[1] = r->fade[2] = 0;
    // Kept per tic: the same value that "fade_a=-256" gives, -256 / 128 = -2.
    r->fade[3] = -2;
}

void erosion_defaults(tile_erosion* e)
{
    // The order must match erosion_keywords, because erosion_keyword_index returns a position in
    // that table as the slot number: slot 1, "erode_lower", starts at 50.
    static const float values[] = {1.0f, 50.0f, 150.0f, 2.0f, 4.0f, 0.125f, 2.0f, -0.5f,
                                   0.5f, 10.0f, 15.0f,  0.0f, 5.0f, 1.0f,  1.5f, 0.0f};
    *e = tile_erosion{};
    for (int i = 0; i < 16; ++i)
        e->value[i] = values[i];
    e->value[erode_project_to_ground] = 1.0f;
    e->value[erode_lateral_scale] = 1.0f;
    e->value[erode_front_scale] = 1.0f;
    e->limit_count = 0;
}

// Added at commit rather than with the other defaults, so that a tile's own first "erode_limit"
// line takes entry 0 instead of following this one.
void add_default_erode_limit(tile_erosion* e)
{
    e->value[erode_limit_depths] = 0.0f;
    e->value[erode_limit_first] = 1.0f;
    e->value[erode_limit_second] = 1.0f;
    e->limit_count = 1;
}

// Every field of a tile under construction to its default. A tile that never
// gets a "friction" line grips with friction 1 at every speed rather than
// with whatever the record held.
void tile_defaults(tile_build* b, int roost_texture)
{
    // Clears the name, texture, slip function and the counts; it has to come first because the
    // nonzero defaults are laid over it.
    memset(b, 0, sizeof *b);
    for (int p = 0; p < tile_curve_points; ++p) {
        b->friction_value[p] = 1.0f;
        b->friction_key[p] = friction_key_unset;
        b->roll_key[p] = roll_resist_key_unset;
    }
    for (int r = 0; r < tile_roost_types; ++r)
        roost_defaults(&b->roost[r], roost_texture);
    erosion_defaults(&b->erosion);
}

// Range ends that the erosion and roost formulas divide by their difference
// must differ: equal ends become a step at that value.
float step_above(float lo)
{
    // The margin is 1/1024 of the value but at least 1/1024. A fixed one would vanish in float
    // rounding at large values: near 100000 neighbouring floats are about 0.008 apart. From 0 the
    // step is 0.0009765625.
    float margin = std::fabs(lo) * 0.0009765625f;
    if (margin < 0.0009765625f)
        margin = 0.0009765625f;
    return lo + margin;
}

// Only equal ends are changed; ends given in descending order stay as they are.
void separate_range(float* values, int lower, int upper)
{
    if (values[upper] == values[lower])
        values[upper] = step_above(values[lower]);
}

void separate_roost_speeds(roost_type* r)
{
    // The emitter interpolates between the squared speeds.
    if (r->slow_speed * r->slow_speed == r->fast_speed * r->fast_speed)
        r->fast_speed = step_above(std::fabs(r->slow_speed));
}

// The transition name: the texture name without everything up to its last
// "/" and, for "tileinfo" (whose names are "@" names), without a leading "@".
// A "texturelist" name has no "@" of its own; one it gives stays.
void transition_name(char* out, const char* texture_name, bool strip_at)
{
    // Example: "@ground/grass.png" becomes "grass.png" when the "@" is stripped.
    const char* n = texture_name;
    if (strip_at && *n == '@')
        ++n;
    const char* slash = strrchr(n, '/');
    copy_cut(out, slash ? slash + 1 : n, name_capacity);
}

// Copies the tile under construction into slot count of the record. count must be below
// terrain_max_tiles, which both line loops test before they take a line.
void commit_tile(tile_reader* r)
{
    terrain* t = r->t;
    tile_build* b = &r->tile;
    int n = r->count;
    copy_cut(t->tile_names[n], b->has_name ? b->name : b->texture_name, tile_name_capacity);
    t->tile_textures[n] = b->texture;
    t->slip_function[n] = b->slip_function;

    // The defined points in ascending key order, by the exchange sort the
    // files were made with (equal keys keep their order).
    float* fv = b->friction_value;
    float* fk = b->friction_key;
    // Only the defined points are sorted, each key moving together with its value; the unset keys
    // stay behind them.
    for (int i = 0; i < b->friction_count; ++i)
        for (int j = i + 1; j < b->friction_count; ++j)
            if (fk[i] > fk[j]) {
                std::swap(fk[i], fk[j]);
                std::swap(fv[i], fv[j]);
            }
    float(*rv)[2] = b->roll_value;
    float* rk = b->roll_key;
    for (int i = 0; i < b->roll_count; ++i)
        for (int j = i + 1; j < b->roll_count; ++j)
            if (rk[i] > rk[j]) {
                std::swap(rk[i], rk[j]);
                std::swap(rv[i][0], rv[j][0]);
                std::swap(rv[i][1], rv[j][1]);
            }
    // Copies the entries past the count too, so the unset keys reach the record and nothing from
    // an earlier table remains there.
    for (int p = 0; p < tile_curve_points; ++p) {
        t->friction_value[n][p] = fv[p];
        t->friction_key[n][p] = fk[p];
        t->roll_resist_value[n][p][0] = rv[p][0];
        t->roll_resist_value[n][p][1] = rv[p][1];
        t->roll_resist_key[n][p] = rk[p];
    }
    for (int k = 0; k < tile_roost_types; ++k) {
        separate_roost_speeds(&b->roost[k]);
        t->roost_types[n][k] = b->roost[k];
    }
    // The range ends below are separated after all lines are in, because either end may be given
    // first or not at all.
    if (b->erosion.limit_count == 0)
        add_default_erode_limit(&b->erosion);
    separate_range(b->erosion.value, erode_lower, erode_upper);
    separate_range(b->erosion.value, erode_off_speed, erode_on_speed);
    separate_range(b->erosion.value, erode_slip_lower, erode_slip_upper);
    t->erosion_params[n] = b->erosion;
    transition_name(r->transition[n], b->texture_name, !r->texturelist);
    // Raised last, so that everything above writes to the same slot.
    r->count = n + 1;
}

// The low 8 bits of the integer part of v, whatever its size.
int low_byte(double v)
{
    // Works in floating point, so values beyond the range of int wrap as well: 300 gives 44, -1
    // gives 255 and 2.9 gives 2.
    double i = std::fmod(std::trunc(v), 256.0);
    if (i < 0)
        i += 256.0;
    return (int)i;
}

enum class item_kind { texture, splash, number, colour, fade };

// One row per item a "roost" line accepts. The member pointer lets a single case store every plain
// number.
struct roost_item {
    const char* prefix;
    item_kind kind;
    float roost_type::*number; // for numbers
    int channel;               // for colours and fades
};

// Each prefix ends in "=", so none is the start of another and the order of the rows does not
// decide a match.
const roost_item roost_items[] = {
    {"texture=", item_kind::texture, nullptr, 0},
    {"splash=", item_kind::splash, nullptr, 0},
    {"count=", item_kind::number, &roost_type::count, 0},
    {"dig=", item_kind::number, &roost_type::dig, 0},
    {"slip_threshold=", item_kind::number, &roost_type::slip_threshold, 0},
    {"slow_angle=", item_kind::number, &roost_type::slow_angle, 0},
    {"fast_angle=", item_kind::number, &roost_type::fast_angle, 0},
    {"slow_speed=", item_kind::number, &roost_type::slow_speed, 0},
    {"fast_speed=", item_kind::number, &roost_type::fast_speed, 0},
    {"size=", item_kind::number, &roost_type::size, 0},
    {"grow=", item_kind::number, &roost_type::grow, 0},
    {"drag=", item_kind::number, &roost_type::drag, 0},
    {"vscale=", item_kind::number, &roost_type::vscale, 0},
    {"randomize=", item_kind::number, &roost_type::randomize, 0},
    {"r=", item_kind::colour, nullptr, 0},
    {"g=", item_kind::colour, nullptr, 1},
    {"b=", item_kind::colour, nullptr, 2},
    {"a=", item_kind::colour, nullptr, 3},
    {"fade_r=", item_kind::fade, nullptr, 0},
    {"fade_g=", item_kind::fade, nullptr, 1},
    {"fade_b=", item_kind::fade, nullptr, 2},
    {"fade_a=", item_kind::fade, nullptr, 3},
};

void bad_item(const char* prefix)
{
    char text[64];
    // The length less one drops the "=" from the item's name in the message.
    snprintf(text, sizeof text, "tileinfo warning: bad %.*s\n", (int)strlen(prefix) - 1, prefix);
    warn(text);
}

// Handles one "prefix=value" token. Text after a readable number is ignored, so "count=5x" sets 5.
void roost_token(roost_type* r, const char* token)
{
    for (const roost_item& item : roost_items) {
        size_t n = strlen(item.prefix);
        if (strncmp(token, item.prefix, n) != 0)
            continue;
        const char* value = token + n;
        float v = 0.0f;
        bool read = scan_float(&value, &v);
        switch (item.kind) {
        case item_kind::texture:
            // Uses the untouched start of the value, since the number scan above may have moved
            // its own pointer.
            r->texture = terrain_get_hooks()->read_texture(token + n);
            break;
        case item_kind::splash:
            if (read && v != 0.0f)
                r->mode = 2;
            break;
        case item_kind::number:
            if (!read)
                bad_item(item.prefix);
            // An unreadable number is stored as 0 instead of keeping the default.
            r->*item.number = read ? v : 0.0f;
            break;
        case item_kind::colour:
            if (!read)
                bad_item(item.prefix);
            r->colour[item.channel] = (uint8_t)(read ? low_byte(v) : 0);
            break;
        case item_kind::fade:
            // Given per second, kept per tic.
            if (!read)
                bad_item(item.prefix);
            // The step through an unsigned byte brings negatives back: -256 a second is -2 a tic,
            // 254 as a byte and -2 again when signed. Rates smaller than 128 a second truncate to
            // 0.
            r->fade[item.channel] = (int8_t)(uint8_t)(read ? low_byte((double)(v * tic_seconds)) : 0);
            break;
        }
        return;
    }
    char text[96];
    snprintf(text, sizeof text, "tileinfo warning: unknown roost parameter '%.40s'\n", token);
    warn(text);
}

bool roost_separator(char c)
{
    return c == ' ' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\b';
}

// Splits the items at runs of separators; a double quote opens a stretch
// that runs to the next one, separators included, the quotes dropped.
void read_roost_items(roost_type* r, const char* text)
{
    // A quoted stretch may start inside a token: texture="my dir/a.png" becomes the single token
    // texture=my dir/a.png. A quote that is never closed runs to the end of the text.
    char token[name_capacity];
    const char* p = text;
    for (;;) {
        while (*p && roost_separator(*p))
            ++p;
        if (!*p)
            return;
        size_t n = 0;
        while (*p && !roost_separator(*p)) {
            if (*p == '"') {
                ++p;
                while (*p && *p != '"') {
                    // Characters past the buffer are dropped while the pointer still moves on, so
                    // an overlong token does not spill into the next.
                    if (n < sizeof token - 1)
                        token[n++] = *p;
                    ++p;
                }
                if (*p == '"')
                    ++p;
            } else {
                if (n < sizeof token - 1)
                    token[n++] = *p;
                ++p;
            }
        }
        token[n] = 0;
        roost_token(r, token);
    }
}

const char* const erosion_keywords[] = {
    "erode_depth",        "erode_lower",          "erode_upper",         "erode_displacement",
    "erode_radius",       "erode_inner_depth",    "erode_inner_radius",  "erode_min_slope",
    "erode_max_slope",    "erode_off_speed",      "erode_on_speed",      "erode_slip_lower",
    "erode_slip_upper",   "erode_slip_base_scale", "erode_slip_scale",   "erode_downhill_scale",
};

// Turns a keyword into its slot in the erosion values: the position in the table for the first
// sixteen, named slots for the three scales, -1 for a word that is not an erosion setting.
int erosion_keyword_index(const char* keyword)
{
    for (int i = 0; i < 16; ++i)
        if (strcmp(keyword, erosion_keywords[i]) == 0)
            return i;
    if (strcmp(keyword, "erode_project_to_ground") == 0)
        return erode_project_to_ground;
    if (strcmp(keyword, "erode_lateral_scale") == 0)
        return erode_lateral_scale;
    if (strcmp(keyword, "erode_front_scale") == 0)
        return erode_front_scale;
    return -1;
}

void tileinfo_line(tile_reader* r, const char* keyword, const char* arg)
{
    tile_build* b = &r->tile;
    // This line ends a tile: settings before it belong to the tile it commits, and settings after
    // the last one are never committed.
    if (strcmp(keyword, "addtile") == 0) {
        commit_tile(r);
        tile_defaults(b, r->roost_texture);
    } else if (strcmp(keyword, "name") == 0) {
        copy_cut(b->name, arg, tile_name_capacity);
        b->has_name = true;
    } else if (strcmp(keyword, "texture") == 0) {
        b->texture = terrain_get_hooks()->read_texture(arg);
        copy_cut(b->texture_name, arg, name_capacity);
    } else if (strcmp(keyword, "friction") == 0) {
        float v[2];
        if (b->friction_count >= tile_curve_points) {
            warn("tileinfo warning: too many friction points\n");
        } else if (scan_floats(&arg, v, 2) < 2) {
            warn("tileinfo warning: bad friction parameters\n");
        } else {
            // The line gives the value first and the key second. A negative friction is held at 0
            // and the key at the cap.
            b->friction_value[b->friction_count] = v[0] < 0.0f ? 0.0f : v[0];
            b->friction_key[b->friction_count] = v[1] > friction_key_cap ? friction_key_cap : v[1];
            ++b->friction_count;
        }
    } else if (strcmp(keyword, "slip_function") == 0) {
        int v;
        bool read = scan_int(&arg, &v);
        if (read)
            b->slip_function = v;
        // The missing number is tested first, so v is not read when the scan left it unset.
        if (!read || v < 0 || v > 2)
            warn("tileinfo warning: bad slip_function\n");
    } else if (strcmp(keyword, "roll_resist") == 0) {
        float v[3];
        if (b->roll_count >= tile_curve_points) {
            warn("tileinfo warning: too many roll_resist points\n");
        } else if (scan_floats(&arg, v, 3) < 3) {
            warn("tileinfo warning: bad roll_resist parameters\n");
        } else {
            // Two values and then the key. The floor keeps the key above zero.
            b->roll_value[b->roll_count][0] = v[0] < 0.0f ? 0.0f : v[0];
            b->roll_value[b->roll_count][1] = v[1] < 0.0f ? 0.0f : v[1];
            b->roll_key[b->roll_count] = v[2] < roll_key_floor ? roll_key_floor : v[2];
            ++b->roll_count;
        }
    } else if (strcmp(keyword, "roost") == 0) {
        if (b->roost_count >= tile_roost_types) {
            warn("tileinfo warning: too many roost types\n");
        } else {
            // The slot is taken before its items are read, so a line with bad items still uses
            // one. Mode 1 is set first so that a "splash=" item can override it.
            roost_type* type = &b->roost[b->roost_count++];
            type->mode = 1;
            read_roost_items(type, arg);
        }
    } else if (strcmp(keyword, "erode_limit") == 0) {
        float v[3];
        tile_erosion* e = &b->erosion;
        if (e->limit_count >= tile_erode_limits) {
            warn("tileinfo warning: too many erode limits\n");
        } else if (scan_floats(&arg, v, 3) < 3) {
            warn("tileinfo warning: bad erode_limit\n");
        } else if (e->limit_count > 0 && !(v[0] > e->value[erode_limit_depths + e->limit_count - 1])) {
            warn("tileinfo warning: erode_limit depth <= prev depth\n");
        } else {
            // The limits lie in three parallel runs of the value array, and entry k is found at
            // offset k in each.
            e->value[erode_limit_depths + e->limit_count] = v[0];
            e->value[erode_limit_first + e->limit_count] = v[1];
            e->value[erode_limit_second + e->limit_count] = v[2];
            ++e->limit_count;
        }
    } else if (int index = erosion_keyword_index(keyword); index >= 0) {
        float v;
        if (scan_float(&arg, &v)) {
            b->erosion.value[index] = v;
        } else {
            char text[128];
            snprintf(text, sizeof text, "tileinfo warning: bad %.64s\n", keyword);
            warn(text);
        }
    } else {
        char text[1024];
        snprintf(text, sizeof text, "tileinfo warning: Unknown identifier '%.950s'\n", keyword);
        warn(text);
    }
}

bool line_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

tile_reader* new_reader(terrain* t)
{
    // Zeroed memory starts the reader at tile 0 and in "tileinfo" mode; read_texturelist_lines
    // switches the mode afterwards.
    tile_reader* r = static_cast<tile_reader*>(checked_calloc(1, sizeof(tile_reader)));
    if (!r) {
        terrain_message("Out of memory reading the tile table");
        return nullptr;
    }
    r->t = t;
    // Read once and used as the default roost texture of each tile.
    r->roost_texture = terrain_get_hooks()->read_texture("@roost.png");
    return r;
}

void finish(tile_reader* r)
{
    r->t->tile_count = r->count;
    const char* names[terrain_max_tiles];
    for (int n = 0; n < r->count; ++n)
        names[n] = r->transition[n];
    // The names point into the reader, so they are resolved before it is freed. This waits for the
    // whole table because a tile may refer to one that comes later.
    resolve_tile_name_lists(r->t->tile_transitions, names, r->count);
    checked_free(r);
}

int read_tileinfo_lines(terrain* t, line_source source)
{
    tile_reader* r = new_reader(t);
    if (!r)
        return 1;
    // The first tile needs its defaults before any line arrives; the later ones get theirs at
    // "addtile".
    tile_defaults(&r->tile, r->roost_texture);
    char line[1024];
    // The count is tested first, so a full table ends the reading without taking another line from
    // the source.
    while (r->count < terrain_max_tiles && source.next(source.context, line, sizeof line)) {
        terrain_get_hooks()->loading_progress_dots("Loading tileinfo");
        char* p = line;
        while (line_space(*p))
            ++p;
        if (!*p)
            continue;
        char* keyword = p;
        while (*p && !line_space(*p))
            ++p;
        // The argument follows further spaces and tabs, up to the first
        // carriage return or line feed; a keyword that ends at one of those
        // has an empty argument.
        char* arg = p;
        // Only a space or tab leads to an argument: "friction 0.9 10" splits into the keyword and
        // "0.9 10". In "addtile" followed by a line break, arg stays on the break and is cut to
        // nothing.
        if (*p == ' ' || *p == '\t') {
            *p = 0;
            arg = p + 1;
            while (*arg == ' ' || *arg == '\t')
                ++arg;
        }
        arg[strcspn(arg, "\r\n")] = 0;
        *p = 0;
        tileinfo_line(r, keyword, arg);
    }
    finish(r);
    return 1;
}

// Each line that is not blank becomes one tile, committed at once, in the form of three optional
// numbers and a texture name.
int read_texturelist_lines(terrain* t, line_source source)
{
    tile_reader* r = new_reader(t);
    if (!r)
        return 1;
    r->texturelist = true;
    char line[1023];
    while (r->count < terrain_max_tiles && source.next(source.context, line, sizeof line)) {
        const char* p = line;
        while (is_scan_space(*p))
            ++p;
        if (!*p)
            continue;
        float f = 1.0f, r1 = 5.0f, r2 = 15.0f;
        const char* name = p;
        float v[3];
        const char* q = p;
        // The numbers count only when all three are there; otherwise the whole line is the name.
        // "0.8 4 12 dirt.png" sets all three, while "3d.png" stops after one number and stays a
        // name.
        if (scan_floats(&q, v, 3) == 3) {
            f = v[0];
            r1 = v[1];
            r2 = v[2];
            while (is_scan_space(*q))
                ++q;
            name = q;
        }
        char texture[name_capacity];
        copy_cut(texture, name, sizeof texture);
        texture[strcspn(texture, "\n")] = 0;

        tile_build* b = &r->tile;
        tile_defaults(b, r->roost_texture);
        // Builds curves of a single point at key 1. The value is repeated in the other entries,
        // whose keys stay unset.
        for (int k = 0; k < tile_curve_points; ++k) {
            b->friction_value[k] = f;
            b->friction_key[k] = k == 0 ? 1.0f : friction_key_unset;
            b->roll_value[k][0] = r1;
            b->roll_value[k][1] = r2;
            b->roll_key[k] = k == 0 ? 1.0f : roll_resist_key_unset;
        }
        b->friction_count = 1;
        b->roll_count = 1;
        b->roost[0].mode = 1;
        // One byte longer than the name buffer, to make room for the "@".
        char at_name[name_capacity + 1];
        snprintf(at_name, sizeof at_name, "@%s", texture);
        b->texture = terrain_get_hooks()->read_texture(at_name);
        copy_cut(b->texture_name, texture, name_capacity);
        commit_tile(r);
        // The commit fell back to the texture name because no name was given; it is emptied here.
        // The commit has already raised the count, hence the - 1.
        r->t->tile_names[r->count - 1][0] = 0;
    }
    finish(r);
    return 1;
}

// The lowest-numbered tile whose name is the part followed by "." and
// anything; -1 when none.
int tile_named(const char* const names[], int count, const char* part, size_t length)
{
    for (int n = 0; n < count; ++n) {
        const char* name = names[n];
        // The "." must follow directly, so "grass" finds "grass.png" but not "grass2.png". The
        // equal prefix guarantees that the character at this position exists, if only as the
        // terminator.
        if (name && strncmp(name, part, length) == 0 && name[length] == '.')
            return n;
    }
    return -1;
}

} // namespace

namespace {

char* next_stream_line(void* context, char* buffer, int capacity)
{
    return file_read_line(static_cast<file_stream*>(context), buffer, capacity);
}

} // namespace

int read_tileinfo(terrain* t, file_stream* stream)
{
    return read_tileinfo_lines(t, line_source{next_stream_line, stream});
}

int read_texturelist(terrain* t, file_stream* stream)
{
    return read_texturelist_lines(t, line_source{next_stream_line, stream});
}

int read_tileinfo_text(terrain* t, const char* text)
{
    // Passes the address of the parameter, so only this copy moves through the text and the
    // caller's pointer stays put.
    return read_tileinfo_lines(t, line_source{next_text_line, &text});
}

int read_texturelist_text(terrain* t, const char* text)
{
    return read_texturelist_lines(t, line_source{next_text_line, &text});
}

void resolve_tile_name_lists(int transitions[terrain_max_tiles], const char* const names[], int count)
{
    for (int tile = 0; tile < count; ++tile) {
        // An entry packs two tile numbers and a four-bit mask. A plain tile is both of its own
        // numbers with mask 0: tile 3 gives 0x030300. It also stands when the first part of a name
        // matches no tile.
        int plain = (tile << 16) | (tile << 8);
        transitions[tile] = plain;
        const char* name = names[tile];
        if (!name || !*name)
            continue;
        const char* dash = strchr(name, '-');
        if (!dash)
            continue;
        int a = tile_named(names, count, name, (size_t)(dash - name));
        if (a < 0)
            continue;
        const char* second = dash + 1;
        // A variant such as "grass-alt2.png" stands for its base tile in both places.
        if (strncmp(second, "alt", 3) == 0 && second[3] >= '0' && second[3] <= '9') {
            transitions[tile] = (a << 16) | (a << 8);
            continue;
        }
        const char* dash2 = strchr(second, '-');
        int b = dash2 ? tile_named(names, count, second, (size_t)(dash2 - second)) : -1;
        if (b < 0) {
            // A known first part without a known second one, such as "grass-dirt.png" with no
            // further dash, gets this negative value, which is -1 shifted up by 8 bits.
            transitions[tile] = -256;
            continue;
        }
        int mask = 0;
        const char* bits = dash2 + 1;
        bool binary = true;
        // Stops at the first character that is not 0 or 1, so a short name is not read past its
        // terminator.
        for (int k = 0; k < 4; ++k)
            if (bits[k] != '0' && bits[k] != '1') {
                binary = false;
                break;
            }
        // The first digit becomes the highest bit. With grass as tile 2 and dirt as tile 5,
        // "grass-dirt-0110.png" has mask 6 and packs to 0x020506; other text in this place leaves
        // the mask at 0.
        if (binary)
            for (int k = 0; k < 4; ++k)
                mask = (mask << 1) | (bits[k] - '0');
        transitions[tile] = (a << 16) | (b << 8) | mask;
    }
}
