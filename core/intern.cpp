// The interned-text table: a growable array of pointers to the copies, in the
// order the texts were first seen, and an open-addressed hash index over it,
// so a look-up costs the same however many texts a run has seen.
#include "core/intern.h"

#include "core/alloc.h"
#include "core/dyn_array.h"
#include "core/fatal.h"

#include <cstdint>
#include <cstring>

namespace {

dyn_array g_table{nullptr, 0, 0, 0};
// Slot values are table index + 1; 0 is an empty slot. The slot count is a
// power of two, at least twice the texts indexed.
uint32_t* g_slots = nullptr;
size_t g_slot_count = 0;

uint32_t text_hash(const char* text)
{
    uint32_t h = 2166136261u; // FNV-1a
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        h = (h ^ *p) * 16777619u;
    return h;
}

char* stored_at(int index)
{
    return static_cast<char**>(g_table.data)[index];
}

void place(uint32_t* slots, size_t count, int index)
{
    size_t i = text_hash(stored_at(index)) & (count - 1);
    while (slots[i])
        i = (i + 1) & (count - 1);
    slots[i] = uint32_t(index) + 1;
}

// Room in the index for one more text; false when it cannot grow.
bool index_room()
{
    size_t needed = (size_t(g_table.count) + 1) * 2;
    if (needed <= g_slot_count)
        return true;
    size_t count = g_slot_count ? g_slot_count * 2 : 64;
    while (count < needed)
        count *= 2;
    auto* slots = static_cast<uint32_t*>(checked_calloc(count, sizeof(uint32_t)));
    if (!slots)
        return false;
    for (int i = 0; i < g_table.count; ++i)
        place(slots, count, i);
    checked_free(g_slots);
    g_slots = slots;
    g_slot_count = count;
    return true;
}

} // namespace

const char* intern_text(const char* text)
{
    if (!text)
        return nullptr;
    if (g_table.element_size == 0)
        dyn_array_init(&g_table, sizeof(char*));
    if (g_slot_count) {
        for (size_t i = text_hash(text) & (g_slot_count - 1); g_slots[i]; i = (i + 1) & (g_slot_count - 1)) {
            char* stored = stored_at(int(g_slots[i] - 1));
            if (strcmp(stored, text) == 0)
                return stored;
        }
    }
    size_t length = strlen(text);
    auto* copy = static_cast<char*>(alloc_or_die(length + 1));
    memcpy(copy, text, length + 1);
    if (index_room() && dyn_array_append(&g_table, &copy))
        place(g_slots, g_slot_count, g_table.count - 1);
    return copy;
}

void free_interned_texts()
{
    for (int i = 0; i < g_table.count; ++i)
        checked_free(stored_at(i));
    dyn_array_free(&g_table);
    g_table.element_size = 0;
    checked_free(g_slots);
    g_slots = nullptr;
    g_slot_count = 0;
}
