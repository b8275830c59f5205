// Growable arrays over the checked allocator. Sizes are computed in size_t and
// checked against the int fields before anything is allocated.
#include "core/dyn_array.h"

#include "core/alloc.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kFirstCapacity = 16;

// Bytes for n elements, or 0 when that does not fit.
size_t bytes_for(int n, int element_size)
{
    if (n <= 0 || element_size <= 0 || size_t(n) > SIZE_MAX / size_t(element_size))
        return 0;
    return size_t(n) * size_t(element_size);
}

} // namespace

int dyn_array_init(dyn_array* array, int element_size)
{
    array->data = nullptr;
    array->capacity = 0;
    array->count = 0;
    array->element_size = element_size;
    if (element_size <= 0)
        return 0;
    size_t bytes = bytes_for(kFirstCapacity, element_size);
    array->data = bytes ? checked_malloc(bytes) : nullptr;
    if (!array->data)
        return 0;
    array->capacity = kFirstCapacity;
    return 1;
}

int dyn_array_append(dyn_array* array, const void* element)
{
    const int size = array->element_size;
    if (size <= 0)
        return 0;
    if (array->count >= array->capacity) {
        // An array that lost its room (shrink, free, a failed init) starts
        // again at 16 elements rather than at twice nothing.
        int grown;
        if (array->capacity < kFirstCapacity / 2)
            grown = kFirstCapacity;
        else if (array->capacity > INT_MAX / 2)
            return 0;
        else
            grown = array->capacity * 2;
        size_t bytes = bytes_for(grown, size);
        if (!bytes)
            return 0;
        // An element taken from this very array moves with it.
        const char* old_base = static_cast<const char*>(array->data);
        const char* from = static_cast<const char*>(element);
        bool inside = from && old_base && from >= old_base && from < old_base + size_t(array->count) * size_t(size);
        size_t offset = inside ? size_t(from - old_base) : 0;
        void* moved = checked_realloc(array->data, bytes);
        if (!moved)
            return 0;
        array->data = moved;
        array->capacity = grown;
        if (inside)
            element = static_cast<const char*>(moved) + offset;
    }
    void* slot = dyn_array_at(array, array->count);
    if (element)
        memcpy(slot, element, size_t(size));
    else
        memset(slot, 0, size_t(size));
    ++array->count;
    return 1;
}

int dyn_array_insert(dyn_array* array, const void* element, int index)
{
    if (index < 0 || index > array->count)
        return 0;
    if (!dyn_array_append(array, element))
        return 0;
    // The new last element turns down into its place.
    char* base = static_cast<char*>(array->data);
    size_t size = size_t(array->element_size);
    std::rotate(base + size_t(index) * size, base + size_t(array->count - 1) * size, base + size_t(array->count) * size);
    return 1;
}

void* dyn_array_shrink(dyn_array* array)
{
    void* block = array->data;
    size_t bytes = bytes_for(array->count, array->element_size);
    if (!bytes) {
        checked_free(block);
        block = nullptr;
    } else if (void* fitted = checked_realloc(block, bytes)) {
        block = fitted;
    }
    array->data = nullptr;
    array->capacity = 0;
    array->count = 0;
    return block;
}

void dyn_array_free(dyn_array* array)
{
    checked_free(array->data);
    array->data = nullptr;
    array->capacity = 0;
    array->count = 0;
}
