// Shared by the texture cache's files: the four tables, the name hash of
// lookups and the freeing of an animation.
#pragma once

#include "core/dyn_array.h"
#include "core/textures.h"

namespace texture_detail {

// Tables of pointers in load order (links by value). element_size 0: not
// made yet.
extern dyn_array textures;   // texture*
extern dyn_array animations; // texture_animation*
extern dyn_array links;      // texture_link
extern dyn_array images;     // cached_image*

// Makes the texture, animation and link tables on the first call.
void make_tables();

// FNV-1a of the text with ASCII letters lowered: equal for any two names
// that match exactly or ignoring case.
uint32_t lower_name_hash(const char* text);

// Removes element i, moving the later ones down.
void remove_at(dyn_array* array, int index);

void free_animation(texture_animation* animation);

} // namespace texture_detail
