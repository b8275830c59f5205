// The allocation record: fixed static storage, so the checker never
// allocates. Frees search from the newest entry and close the gap, which suits
// a debugging run only; with checking off each call costs one flag test.
#include "core/alloc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxRecords = 0x100000;

struct alloc_check_state {
    int enable = -1;
    int serial = 0;
    int live = 0;
    size_t sizes[kMaxRecords];
    int serials[kMaxRecords];
    uintptr_t pointers[kMaxRecords]; // addresses only: never dereferenced
};

alloc_check_state g_check;

bool checking()
{
    if (g_check.enable < 0) {
        const char* value = getenv("TQ_CHECK_ALLOC");
        g_check.enable = value && atoi(value) > 0 ? 1 : 0;
    }
    return g_check.enable == 1;
}

void register_block(void* block, size_t size)
{
    if (!block || !checking())
        return;
    if (g_check.live == kMaxRecords) {
        fputs("Too many allocations to check!\n", stderr);
        g_check.enable = 0;
        return;
    }
    int i = g_check.live++;
    g_check.pointers[i] = reinterpret_cast<uintptr_t>(block);
    g_check.sizes[i] = size;
    g_check.serials[i] = g_check.serial++;
}

// Index of the newest record of the address, or -1 with the report.
int find_record(uintptr_t address)
{
    int i = g_check.live - 1;
    while (i >= 0 && g_check.pointers[i] != address)
        --i;
    if (i < 0)
        fprintf(stderr, "Allocation not found for %p!\n", reinterpret_cast<void*>(address));
    return i;
}

void remove_record(int i)
{
    int after = g_check.live - i - 1;
    memmove(&g_check.pointers[i], &g_check.pointers[i + 1], size_t(after) * sizeof(uintptr_t));
    memmove(&g_check.sizes[i], &g_check.sizes[i + 1], size_t(after) * sizeof(size_t));
    memmove(&g_check.serials[i], &g_check.serials[i + 1], size_t(after) * sizeof(int));
    --g_check.live;
}

// Clears the block before it is released. False when the record does not hold it.
bool unregister_block(void* block)
{
    int i = find_record(reinterpret_cast<uintptr_t>(block));
    if (i < 0)
        return false;
    memset(block, 0, g_check.sizes[i]);
    remove_record(i);
    return true;
}

} // namespace

void* checked_malloc(size_t size)
{
    void* block = malloc(size);
    register_block(block, size);
    return block;
}

void* checked_calloc(size_t count, size_t size)
{
    void* block = calloc(count, size);
    register_block(block, count * size); // calloc refused an overflowing product
    return block;
}

void* checked_realloc(void* block, size_t size)
{
    // The old record is found before realloc runs, while the address is still
    // a live block, and dropped only when realloc succeeded.
    int old_record = block && checking() ? find_record(reinterpret_cast<uintptr_t>(block)) : -1;
    void* moved = realloc(block, size);
    if (!moved && size != 0)
        return nullptr; // the old block is still live and still recorded
    if (old_record >= 0)
        remove_record(old_record);
    register_block(moved, size);
    return moved;
}

void checked_free(void* block)
{
    if (!block)
        return;
    if (checking() && !unregister_block(block))
        return;
    free(block);
}

void dump_allocations()
{
    for (int i = 0; i < g_check.live; ++i)
        fprintf(stderr, "%p:%d\n", reinterpret_cast<void*>(g_check.pointers[i]), g_check.serials[i]);
}

int allocations_live()
{
    return g_check.live;
}

void alloc_check_reset()
{
    g_check.enable = -1;
    g_check.serial = 0;
    g_check.live = 0;
}
