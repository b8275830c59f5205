// Growable arrays of fixed-size elements: the statue, billboard and camera
// arrays, the object bins, the interned texts and the game's own lists.
// Growth failures are not fatal: the append reports 0 and the caller goes on
// without the element.
#pragma once

struct dyn_array {
    void* data;       // count elements in use, room for capacity
    int capacity;     // elements
    int count;        // elements
    int element_size; // bytes, above 0
};

// Makes an empty array with room for 16 elements. When that allocation fails
// the array is still valid and empty, with capacity 0 (the first append tries
// again); returns 0 then, else 1. Returns 0 and leaves the array without room
// for an element size below 1.
int dyn_array_init(dyn_array* array, int element_size);

// Appends one element, copied from element or zero-filled when element is
// null. A full array doubles its room (from no room to 16 elements). The
// element may lie inside the array itself. Returns 0 and leaves the array as
// it was when the room cannot grow.
int dyn_array_append(dyn_array* array, const void* element);

// Inserts one element (copied, or zero-filled when element is null) at index
// 0..count, the later ones one place up; the element may lie inside the
// array. Returns 0 and leaves the array as it was for an index out of range
// or when the room cannot grow.
int dyn_array_insert(dyn_array* array, const void* element, int index);

// Detaches the elements, reallocated to their count (kept as they were when
// that fails), and leaves the array empty with capacity 0 and its element
// size. The caller owns and frees the block; null when there were none.
void* dyn_array_shrink(dyn_array* array);

// Frees the elements and leaves the array empty with capacity 0.
void dyn_array_free(dyn_array* array);

// Element i (0 to count - 1) as a byte pointer.
inline void* dyn_array_at(const dyn_array* array, int i)
{
    return static_cast<char*>(array->data) + static_cast<long>(i) * array->element_size;
}
