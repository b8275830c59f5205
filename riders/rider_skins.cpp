// Skin names to models and texture maps.
#include "riders/rider_skins.h"

#include "riders/rider_hooks.h"

#include "core/alloc.h"
#include "core/models.h"
#include "core/textures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* file_part(const char* name)
{
    const char* slash = std::strrchr(name, '/');
    return slash ? slash + 1 : name;
}

char* join(const char* a, size_t a_length, const char* b, size_t b_length, const char* c)
{
    size_t c_length = std::strlen(c);
    char* out = static_cast<char*>(checked_malloc(a_length + b_length + c_length + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, a, a_length);
    std::memcpy(out + a_length, b, b_length);
    std::memcpy(out + a_length + b_length, c, c_length + 1);
    return out;
}

float clamp01(float v)
{
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// The map searches: each suffix in turn until one loads.
int first_variant(const char* name, const char* const suffixes[3])
{
    if (!name)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (int tid = read_texture_variant(name, suffixes[i]))
            return tid;
    return 0;
}

const char* const normal_suffixes[3] = {"_norm.seq", "_norm.png", "_norm.ppm"};
const char* const specular_suffixes[3] = {"_spec.seq", "_spec.png", "_spec.ppm"};

void fill_maps(int* normal, int* specular, const char* name)
{
    if (!*normal)
        *normal = first_variant(name, normal_suffixes);
    if (!*specular)
        *specular = first_variant(name, specular_suffixes);
}

} // namespace

char* compose_skin_name(const char* name, const char* skin, const char* suffix)
{
    if (!name || !skin)
        return nullptr;
    const char* part = file_part(name);
    const char* end = std::strchr(part, '-');
    if (!end)
        end = std::strrchr(part, '.');
    if (!end)
        return nullptr;
    const char* skin_part = file_part(skin);
    const char* first = std::strchr(skin_part, '-');
    if (!first)
        return nullptr;
    const char* second = std::strchr(first + 1, '-');
    if (!second)
        return nullptr;
    // The variant keeps its leading '-': "frame" + "-red" + ".vm".
    return join(name, (size_t)(end - name), first, (size_t)(second - first), suffix);
}

model* load_model_with_fallback(const char* name, const char* skin, int warn)
{
    char* variant = compose_skin_name(name, skin, ".vm");
    if (!variant) {
        model* m = load_model(name);
        if (!m && warn)
            rider_message("Warning: Can't load %.900s", name);
        return m;
    }
    model* m = load_model(variant);
    if (!m) {
        const char* slash = std::strrchr(skin, '/');
        if (slash) {
            // The variant's file inside the skin's own folder.
            const char* file = std::strrchr(variant, '/');
            file = file ? file + 1 : (variant[0] == '@' ? variant + 1 : variant);
            char* local = join(skin, (size_t)(slash + 1 - skin), "", 0, file);
            if (local) {
                m = load_model(local);
                if (!m && warn)
                    rider_message("Warning: Can't load %.450s or %.450s", variant, local);
                checked_free(local);
            }
        } else if (warn) {
            rider_message("Warning: Can't load %.900s", variant);
        }
    }
    checked_free(variant);
    return m;
}

int read_texture_variant(const char* name, const char* suffix)
{
    if (!name)
        return 0;
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return 0;
    char* varied = join(name, (size_t)(dot - name), "", 0, suffix);
    if (!varied)
        return 0;
    int tid = read_texture(varied);
    checked_free(varied);
    return tid;
}

void find_texture_maps(int* normal, int* specular, const char* texture, const char* default_texture)
{
    *normal = 0;
    *specular = 0;
    fill_maps(normal, specular, texture);
    if (*normal && *specular)
        return;
    if (char* own = compose_skin_name(texture, texture, ".foo")) {
        fill_maps(normal, specular, own);
        checked_free(own);
    }
    if (*normal && *specular)
        return;
    if (char* fallback = compose_skin_name(default_texture, texture, ".foo")) {
        fill_maps(normal, specular, fallback);
        checked_free(fallback);
    }
}

int parse_number_colour(const char* text, const char* key, uint8_t colour[3])
{
    if (!text)
        return 0;
    const char* at = std::strstr(text, key);
    if (!at)
        return 0;
    float v[3];
    if (std::sscanf(at + std::strlen(key), "%f,%f,%f", &v[0], &v[1], &v[2]) != 3)
        return 0;
    for (int i = 0; i < 3; ++i)
        colour[i] = (uint8_t)(clamp01(v[i]) * 255.0f);
    return 1;
}
