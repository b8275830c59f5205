// Finding a rider's models and texture maps from the chosen skins. A skin
// is a texture name; its variant (the file part's text between its first
// and second '-', "red" in "bike-red-2.png") picks variant models
// ("frame-red.vm" for "frame.vm") and the skin's own "_norm" and "_spec"
// maps, falling back to the plain models and the defaults' maps.
#pragma once

#include <cstdint>

struct model;

// The model for a skin: the skin's variant of the model, else (for a skin
// in a folder) the same file inside the skin's folder; with no variant the
// plain model. When warn is set a failure shows "Warning: Can't load ...".
// Null when nothing loads.
model* load_model_with_fallback(const char* name, const char* skin, int warn);

// The stem of name (up to the first '-' of its file part, or its last '.'
// when the file part has no '-') + the skin's variant + suffix, allocated
// (free with checked_free). Null when name has neither, or the skin has no
// variant.
char* compose_skin_name(const char* name, const char* skin, const char* suffix);

// read_texture of the name with its extension (from the last '.') replaced
// by the suffix; 0 when the name has no '.' or nothing loads.
int read_texture_variant(const char* name, const char* suffix);

// The "_norm" and "_spec" maps of a skin texture (".seq", ".png" or ".ppm"),
// then of the skin's stem and variant alone, then of the default texture's
// stem with the skin's variant. 0 for a map not found.
void find_texture_maps(int* normal, int* specular, const char* texture, const char* default_texture);

// Reads "%f,%f,%f" right after key ("[numberbackground:" or
// "[numberforeground:") in text; when all three parse, stores each clamped
// to 0..1 times 255 (truncated). 1 when stored.
int parse_number_colour(const char* text, const char* key, uint8_t colour[3]);
