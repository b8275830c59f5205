// The interned-text table: a growable array of pointers to the copies,
// searched in the order the texts were first seen.
#include "core/intern.h"

#include "core/alloc.h"
#include "core/dyn_array.h"
#include "core/fatal.h"

#include <cstring>

namespace {

dyn_array g_table{nullptr, 0, 0, 0};

} // namespace

const char* intern_text(const char* text)
{
    if (!text)
        return nullptr;
    if (g_table.element_size == 0)
        dyn_array_init(&g_table, sizeof(char*));
    auto** stored = static_cast<char**>(g_table.data);
    for (int i = 0; i < g_table.count; ++i)
        if (strcmp(stored[i], text) == 0)
            return stored[i];
    size_t length = strlen(text);
    auto* copy = static_cast<char*>(alloc_or_die(length + 1));
    memcpy(copy, text, length + 1);
    dyn_array_append(&g_table, &copy);
    return copy;
}

void free_interned_texts()
{
    auto** stored = static_cast<char**>(g_table.data);
    for (int i = 0; i < g_table.count; ++i)
        checked_free(stored[i]);
    dyn_array_free(&g_table);
    g_table.element_size = 0;
}
