// The model cache: models by name with a generation stamp, the "_lod"
// siblings of "@" names found through the file index, and the sweep that
// track loading runs after it has found or loaded what the new track uses.
#include "core/models.h"

#include "core/alloc.h"
#include "core/dyn_array.h"
#include "core/fatal.h"
#include "core/file_index.h"
#include "core/hooks.h"
#include "core/settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

uint32_t model_generation = 0;

namespace {

dyn_array g_cache{nullptr, 0, 0, 0}; // model*, in load order

model* cached(int i)
{
    return static_cast<model**>(g_cache.data)[i];
}

// A decimal floating-point number at text, in the C locale's form (sign,
// digits with at most one point, optional exponent). False when no digit
// starts there.
bool read_decimal(const char* text, double* out)
{
    const char* p = text;
    double sign = 1.0;
    if (*p == '+' || *p == '-')
        sign = *p++ == '-' ? -1.0 : 1.0;
    long double mantissa = 0;
    int digits = 0, scale = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits)
        mantissa = mantissa * 10 + (*p - '0');
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p, ++digits, --scale)
            mantissa = mantissa * 10 + (*p - '0');
    if (digits == 0)
        return false;
    if ((*p == 'e' || *p == 'E') &&
        ((p[1] >= '0' && p[1] <= '9') || ((p[1] == '+' || p[1] == '-') && p[2] >= '0' && p[2] <= '9'))) {
        ++p;
        int exponent_sign = 1;
        if (*p == '+' || *p == '-')
            exponent_sign = *p++ == '-' ? -1 : 1;
        int exponent = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            if (exponent < 100000)
                exponent = exponent * 10 + (*p - '0');
        scale += exponent_sign * exponent;
    }
    *out = sign * double(mantissa * std::pow(10.0L, scale));
    return true;
}

// Hangs a level into the chain after level 0, before any level at the same
// distance or further.
void insert_level(model* m, model* level)
{
    model* before = m;
    while (before->next_level && before->next_level->switch_distance < level->switch_distance)
        before = before->next_level;
    level->next_level = before->next_level;
    before->next_level = level;
}

void attach_levels(model* m, const char* name)
{
    const char* stem = name + 1;
    const char* dot = strrchr(stem, '.');
    if (!dot)
        return;
    const size_t stem_length = size_t(dot - stem);
    const char* const* list = get_file_list();
    for (; list && *list; ++list) {
        const char* listed = *list;
        if (strncmp(listed, stem, stem_length) != 0 || strncmp(listed + stem_length, "_lod", 4) != 0)
            continue;
        double n;
        if (!read_decimal(listed + stem_length + 4, &n))
            continue;
        // The open finds the gzip variant by itself.
        size_t length = strlen(listed);
        if (length >= 3 && strcmp(listed + length - 3, ".gz") == 0)
            length -= 3;
        auto* level_name = static_cast<char*>(alloc_or_die(length + 2));
        level_name[0] = '@';
        memcpy(level_name + 1, listed, length);
        level_name[length + 1] = '\0';
        model* level = load_model_file(level_name);
        checked_free(level_name);
        if (!level)
            continue;
        level->switch_distance = float(std::exp2(n));
        level->next_level = nullptr;
        insert_level(m, level);
    }
}

} // namespace

model* find_model(const char* name)
{
    for (int i = 0; i < g_cache.count; ++i) {
        model* m = cached(i);
        bool exact = strcmp(m->name, name) == 0;
        if (!exact && file_name_compare(m->name, name) != 0)
            continue;
        if (!exact) {
            char text[1000];
            snprintf(text, sizeof text, "Warning: case mismatch on '%.900s'", name);
            core_show_message(text);
        }
        m->generation = model_generation;
        return m;
    }
    return nullptr;
}

model* load_model(const char* name)
{
    if (!name)
        return nullptr;
    if (model* m = find_model(name))
        return m;
    model* m = load_model_file(name);
    if (!m)
        return nullptr;
    m->switch_distance = 0.0f;
    m->next_level = nullptr;
    m->generation = model_generation;
    if (g_cache.element_size == 0)
        dyn_array_init(&g_cache, sizeof(model*));
    // A cache that cannot grow still hands out the model; it is then never
    // found again nor swept.
    dyn_array_append(&g_cache, &m);
    if (name[0] == '@')
        attach_levels(m, name);
    return m;
}

const char* get_model_name(const model* m)
{
    return m ? m->name : nullptr;
}

float model_radius(const model* m)
{
    float most = 0.0f;
    for (; m; m = m->next)
        most = std::fmax(most, m->radius);
    return most;
}

void delete_models(int all)
{
    for (int i = g_cache.count - 1; i >= 0; --i) {
        model* m = cached(i);
        if (all == 0 && (m->generation == 0 || m->generation == model_generation))
            continue;
        if (settings.debug_level != 0) {
            char text[1000];
            snprintf(text, sizeof text, "deleting model %.900s", m->name);
            core_show_message(text);
        }
        free_model_levels(m);
        auto** entries = static_cast<model**>(g_cache.data);
        memmove(entries + i, entries + i + 1, size_t(g_cache.count - i - 1) * sizeof(model*));
        --g_cache.count;
    }
    if (all == 1) {
        dyn_array_free(&g_cache);
        g_cache.element_size = 0;
    }
}

int model_count()
{
    return g_cache.count;
}

model* model_at(int index)
{
    return index >= 0 && index < g_cache.count ? cached(index) : nullptr;
}
