// Sound tables and their samples. A "SOUNDTABLE" file is text: the header
// "SOUNDTABLE rows columns", one engine speed (rpm) per row, one load
// (0 .. 1) per column, then for every cell, row by row, a remap list ended
// by -1, the number of engine cycles in the cell's sample and the sample's
// file name. Samples are raw signed 16-bit little-endian files. Tables are
// kept in a list (newest first) and samples in a cache, both for the whole
// run, so that many riders on one bike read each file once.
//
// Tables and samples come with bikes from other players: sizes, counts,
// values and names are checked against core/limits.h before anything is
// allocated or indexed.
#include "sound/engine_sound.h"

#include "core/alloc.h"
#include "core/dyn_array.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/intern.h"
#include "core/limits.h"

#include <cmath>
#include <cstring>

namespace {

struct cached_samples {
    const char* name; // interned
    float* samples;
    int count;
};

sound_table* table_list = nullptr;
dyn_array sample_cache = {};

void table_error(const char* name)
{
    core_show_messagef("Error reading '%.512s'", name);
}

bool finite_value(float v)
{
    return std::isfinite(v) && std::fabs(v) <= kMaxEngineSoundValue;
}

// Reads `count` values ("%f") into out; false when one is missing or is no
// finite engine value.
bool read_values(file_stream* in, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        if (file_scanf(in, "%f", &out[i]) != 1 || !finite_value(out[i]))
            return false;
    return true;
}

// One cell's remap list, cycle count and sample. False after the cell's
// message.
bool read_cell(file_stream* in, sound_cell* cell, int row, int column)
{
    int remap[kMaxSoundRemapEntries];
    int count = 0;
    for (;;) {
        int entry;
        if (file_scanf(in, "%d", &entry) != 1 || entry < -1 || (entry >= 0 && count == kMaxSoundRemapEntries)) {
            core_show_messagef("(%d, %d) Bad remap entry", row, column);
            return false;
        }
        if (entry == -1)
            break;
        remap[count++] = entry;
    }
    float cycles = 0.0f;
    char sample_name[kMaxTextToken + 1] = "";
    int got = file_scanf(in, "%f %1023s", &cycles, sample_name);
    // The synthesis divides a sample by its cycles, so a cell needs one.
    bool ok = got == 2 && std::isfinite(cycles) && cycles >= 1.0f && cycles < float(kMaxSoundCycles + 1) &&
              check_outside_name(sample_name);
    if (ok) {
        cell->cycles = int(cycles);
        cell->samples = cached_sound_samples(sample_name, &cell->sample_count);
        ok = cell->samples != nullptr;
    }
    if (ok && count > 0) {
        cell->remap = static_cast<int*>(checked_malloc(sizeof(int) * size_t(count)));
        ok = cell->remap != nullptr;
        if (ok) {
            for (int i = 0; i < count; ++i)
                cell->remap[i] = remap[i] % cell->cycles;
            cell->remap_count = count;
        }
    }
    if (!ok)
        core_show_messagef("(%d, %d) Error reading '%.512s'", row, column, sample_name);
    return ok;
}

} // namespace

int read_sound_samples(file_stream* in, float** samples, int* count)
{
    *samples = nullptr;
    *count = 0;
    int room = 0, n = 0;
    float* data = nullptr;
    uint8_t bytes[4096];
    size_t held = 0; // bytes in `bytes`
    for (;;) {
        size_t got = file_read(in, bytes + held, sizeof bytes - held);
        held += got;
        size_t pairs = held / 2;
        if (pairs == 0)
            break;
        if (size_t(n) + pairs > size_t(kMaxSoundSamples)) {
            checked_free(data);
            return 0;
        }
        while (room < n + int(pairs)) {
            // The buffer grows by 1024 samples at a time.
            int grown = room + 1024;
            float* bigger = static_cast<float*>(checked_realloc(data, sizeof(float) * size_t(grown)));
            if (!bigger) {
                checked_free(data);
                return 0;
            }
            data = bigger;
            room = grown;
        }
        for (size_t i = 0; i < pairs; ++i) {
            int16_t s = int16_t(uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
            data[n++] = float(s) * (1.0f / 32768.0f);
        }
        // A pair whose second byte is missing ends the samples.
        held -= 2 * pairs;
        if (held)
            bytes[0] = bytes[2 * pairs];
        if (got == 0)
            break;
    }
    if (n == 0) {
        checked_free(data);
        return 0;
    }
    *samples = data;
    *count = n;
    return 1;
}

const float* cached_sound_samples(const char* name, int* count)
{
    *count = 0;
    const char* key = intern_text(name);
    for (int i = 0; i < sample_cache.count; ++i) {
        const cached_samples* c = static_cast<const cached_samples*>(dyn_array_at(&sample_cache, i));
        if (c->name == key) {
            *count = c->count;
            return c->samples;
        }
    }
    file_stream* in = file_open(name, "rb");
    if (!in)
        return nullptr;
    cached_samples entry = {key, nullptr, 0};
    int ok = read_sound_samples(in, &entry.samples, &entry.count);
    file_close(in);
    if (!ok)
        return nullptr;
    if ((sample_cache.element_size == 0 && !dyn_array_init(&sample_cache, sizeof(cached_samples))) ||
        !dyn_array_append(&sample_cache, &entry)) {
        checked_free(entry.samples);
        return nullptr;
    }
    *count = entry.count;
    return entry.samples;
}

void free_sound_table(sound_table* t)
{
    if (!t)
        return;
    if (t->cells)
        for (int i = 0; i < t->rows * t->columns; ++i)
            checked_free(t->cells[i].remap);
    checked_free(t->cells);
    checked_free(t->name);
    checked_free(t);
}

sound_table* read_sound_table(file_stream* in, const char* name)
{
    int rows = 0, columns = 0;
    if (file_scanf(in, " SOUNDTABLE %d %d", &rows, &columns) != 2 || rows < 1 || columns < 1 ||
        rows > kMaxSoundTableSide || columns > kMaxSoundTableSide || rows * columns > kMaxSoundTableCells) {
        table_error(name);
        return nullptr;
    }
    sound_table* t = static_cast<sound_table*>(checked_malloc(sizeof(sound_table)));
    if (!t) {
        table_error(name);
        return nullptr;
    }
    *t = {};
    size_t name_bytes = strlen(name) + 1;
    t->name = static_cast<char*>(checked_malloc(name_bytes));
    t->cells = static_cast<sound_cell*>(checked_malloc(sizeof(sound_cell) * size_t(rows * columns)));
    if (!t->name || !t->cells) {
        free_sound_table(t);
        table_error(name);
        return nullptr;
    }
    memcpy(t->name, name, name_bytes);
    t->rows = rows;
    t->columns = columns;
    for (int i = 0; i < rows * columns; ++i)
        t->cells[i] = {};
    float row_values[kMaxSoundTableSide], column_values[kMaxSoundTableSide];
    bool ok = read_values(in, row_values, rows) && read_values(in, column_values, columns);
    for (int r = 0; ok && r < rows; ++r)
        for (int c = 0; ok && c < columns; ++c) {
            sound_cell* cell = &t->cells[r * columns + c];
            cell->row_value = row_values[r];
            cell->column_value = column_values[c];
            ok = read_cell(in, cell, r, c);
        }
    if (!ok) {
        free_sound_table(t);
        table_error(name);
        return nullptr;
    }
    return t;
}

const sound_table* find_sound_table(const char* name)
{
    for (const sound_table* t = table_list; t; t = t->next)
        if (strcmp(t->name, name) == 0)
            return t;
    return nullptr;
}

const sound_table* load_sound_table(const char* name)
{
    file_stream* in = check_outside_name(name) ? file_open(name, "rb") : nullptr;
    if (!in) {
        table_error(name);
        return nullptr;
    }
    sound_table* t = read_sound_table(in, name);
    file_close(in);
    if (!t)
        return nullptr;
    t->next = table_list;
    table_list = t;
    return t;
}

void free_sound_tables()
{
    while (table_list) {
        sound_table* next = table_list->next;
        free_sound_table(table_list);
        table_list = next;
    }
    for (int i = 0; i < sample_cache.count; ++i)
        checked_free(static_cast<cached_samples*>(dyn_array_at(&sample_cache, i))->samples);
    dyn_array_free(&sample_cache);
    sample_cache = {};
}
