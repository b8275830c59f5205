// Checked allocation: malloc, calloc, realloc and free that, when
// TQ_CHECK_ALLOC is above 0, record every live block, report frees of blocks
// they do not hold (without freeing them), clear blocks as they are freed and
// list the survivors at exit. Not for the audio thread.
#pragma once
#include <cstddef>

void* checked_malloc(size_t size);            // null when memory runs out
void* checked_calloc(size_t count, size_t size); // null on overflow or no memory
// Null when memory runs out; the old block then stays allocated and recorded.
void* checked_realloc(void* block, size_t size);
void checked_free(void* block);               // null does nothing

// One "%p:%d\n" line (address, serial) per live block, oldest first, to stderr.
void dump_allocations();

// Number of live recorded blocks; 0 with checking off.
int allocations_live();

// Forgets the switch and the record so the next call reads TQ_CHECK_ALLOC
// again. Tests only: blocks recorded before are left alone.
void alloc_check_reset();
