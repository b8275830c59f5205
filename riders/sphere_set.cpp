// Sphere-set shapes: the ".shp" reader, the cache by file name, instances and
// their poses. Every count and value of a file is checked before the shape is
// allocated, so a crafted file can neither ask for a huge block nor hand the
// contact code a negative radius or a value that is not a number.
#include "riders/sphere_set.h"

#include "core/alloc.h"
#include "core/dyn_array.h"
#include "core/fatal.h"
#include "core/files.h"
#include "core/limits.h"
#include "platform/log.h"
#include "terrain/terrain_hooks.h"

#include <cmath>
#include <cstring>

namespace {

dyn_array cache = {nullptr, 0, 0, sizeof(sphere_set*)};
bool cache_made = false;

bool in_range(float v, float limit)
{
    return std::isfinite(v) && v >= -limit && v <= limit;
}

bool contact_value_ok(float v)
{
    return std::isfinite(v) && v >= 0.0f && v <= kMaxShapeContactValue;
}

// Why a sphere record cannot be used, or null when it can. The spring and
// the damping may not both be 0: the softness of a contact divides by them.
const char* sphere_fault(const sphere& s)
{
    if (!in_range(s.x, kMaxShapeOffset) || !in_range(s.y, kMaxShapeOffset) || !in_range(s.z, kMaxShapeOffset))
        return "centre out of range";
    if (!std::isfinite(s.radius) || s.radius < 0.0f || s.radius > kMaxShapeRadius)
        return "radius out of range";
    if (!contact_value_ok(s.friction) || !contact_value_ok(s.spring) || !contact_value_ok(s.damping))
        return "contact value out of range";
    if (s.spring == 0.0f && s.damping == 0.0f)
        return "neither spring nor damping";
    return nullptr;
}

size_t block_size(int count, size_t name_length)
{
    return sizeof(sphere_set) + (size_t)count * sizeof(sphere) + name_length + 1;
}

// Points the header's fields into its own block.
void link_block(sphere_set* set, int count, size_t name_length)
{
    set->count = count;
    set->spheres = reinterpret_cast<sphere*>(set + 1);
    set->name = reinterpret_cast<char*>(set->spheres + count);
    set->name[name_length] = 0;
}

float bounding_radius(const sphere_set* set)
{
    float r = 0.0f;
    for (int i = 0; i < set->count; ++i) {
        const sphere& s = set->spheres[i];
        double d = std::sqrt((double)s.x * s.x + (double)s.y * s.y + (double)s.z * s.z);
        float reach = (float)d + s.radius;
        if (reach > r)
            r = reach;
    }
    return r;
}

// Reads a shape from a stream. The spheres are read and checked into one
// buffer kept for the purpose (shapes load on the main thread only); only a
// shape that passed is allocated.
sphere_set* parse_shape(file_stream* stream, const char* name)
{
    static sphere records[kMaxShapeSpheres];
    int count = 0;
    if (file_scanf(stream, "%d", &count) != 1)
        return nullptr;
    if (count < 0 || count > kMaxShapeSpheres) {
        log_printf("Shape file %.900s: %d spheres, at most %d allowed\n", name, count, kMaxShapeSpheres);
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        sphere& s = records[i];
        if (file_scanf(stream, "%f", &s.x) != 1 || file_scanf(stream, "%f", &s.y) != 1 ||
            file_scanf(stream, "%f", &s.z) != 1 ||
            file_scanf(stream, "%f %f %f %f", &s.radius, &s.friction, &s.spring, &s.damping) != 4)
            return nullptr;
        if (const char* why = sphere_fault(s)) {
            log_printf("Shape file %.900s: sphere %d: %s\n", name, i, why);
            return nullptr;
        }
    }
    size_t name_length = strlen(name);
    auto* set = static_cast<sphere_set*>(alloc_or_die(block_size(count, name_length)));
    link_block(set, count, name_length);
    memcpy(set->name, name, name_length);
    if (count > 0)
        memcpy(set->spheres, records, (size_t)count * sizeof(sphere));
    set->source = nullptr;
    set->bounding_radius = bounding_radius(set);
    return set;
}

} // namespace

sphere_set* read_sphere_set_text(const char* name, const char* text, int length)
{
    file_stream* stream = file_open_bytes(text, length > 0 ? (size_t)length : 0, 0);
    if (!stream)
        return nullptr;
    sphere_set* set = parse_shape(stream, name);
    file_close(stream);
    return set;
}

const sphere_set* sphere_set_cache_get(const char* name)
{
    if (!name)
        return nullptr;
    if (!cache_made) {
        dyn_array_init(&cache, sizeof(sphere_set*));
        cache_made = true;
    }
    for (int i = 0; i < cache.count; ++i) {
        auto* cached = *static_cast<sphere_set**>(dyn_array_at(&cache, i));
        if (strcmp(cached->name, name) == 0)
            return cached;
    }
    file_stream* stream = file_open(name, "rb");
    if (!stream)
        return nullptr;
    sphere_set* set = parse_shape(stream, name);
    file_close(stream);
    if (set)
        dyn_array_append(&cache, &set); // when the cache cannot grow the shape still serves
    return set;
}

sphere_set* load_sphere_set(const char* name)
{
    const sphere_set* shape = sphere_set_cache_get(name);
    if (!shape)
        return nullptr;
    size_t name_length = strlen(shape->name);
    size_t bytes = block_size(shape->count, name_length);
    auto* instance = static_cast<sphere_set*>(alloc_or_die(bytes));
    memcpy(instance, shape, bytes);
    link_block(instance, shape->count, name_length);
    instance->source = shape;
    return instance;
}

namespace {

// The centre of s posed: the one rounding both ways of posing take.
inline void pose_centre(const sphere& s, vec3 position, const float m[9], sphere* w)
{
    w->x = m[0] * s.x + m[1] * s.y + m[2] * s.z + position.x;
    w->y = m[3] * s.x + m[4] * s.y + m[5] * s.z + position.y;
    w->z = m[6] * s.x + m[7] * s.y + m[8] * s.z + position.z;
}

} // namespace

void sphere_set_to_world(sphere_set* instance, vec3 position, const float m[9])
{
    const sphere_set* shape = instance->source;
    if (!shape)
        return; // a cached shape keeps its body-frame centres
    for (int i = 0; i < instance->count; ++i)
        pose_centre(shape->spheres[i], position, m, &instance->spheres[i]);
}

void sphere_set_world_spheres(const sphere_set* instance, vec3 position, const float m[9], sphere* out)
{
    const sphere_set* shape = instance->source;
    for (int i = 0; i < instance->count; ++i) {
        out[i] = instance->spheres[i];
        if (shape)
            pose_centre(shape->spheres[i], position, m, &out[i]);
    }
}

const char* sphere_set_name(const sphere_set* instance)
{
    return instance->name;
}

float sphere_set_radius(const sphere_set* instance)
{
    return instance->bounding_radius;
}

int sphere_set_sphere(const sphere_set* instance, int index, vec3* centre, float* radius)
{
    if (index < 0 || index >= instance->count)
        return 0;
    const sphere& s = instance->spheres[index];
    if (centre)
        *centre = {s.x, s.y, s.z};
    if (radius)
        *radius = s.radius;
    return 1;
}

int write_sphere_set(const char* path, const sphere* spheres, int count)
{
    file_stream* out = file_open(path, "w");
    if (!out)
        return 0;
    file_printf(out, "%d\n", count);
    for (int i = 0; i < count; ++i) {
        const sphere& s = spheres[i];
        file_printf(out, "%.4f %.4f %.4f\n%.4f %.4f %.4f %.4f\n", s.x, s.y, s.z, s.radius, s.friction, s.spring,
                    s.damping);
    }
    return file_close(out) == 0;
}

namespace {

sphere_set* terrain_load_shape(const char* name)
{
    return load_sphere_set(name);
}

void terrain_free_shape(sphere_set* shape)
{
    checked_free(shape);
}

} // namespace

void sphere_set_terrain_hooks(terrain_hooks* hooks)
{
    hooks->load_shape = terrain_load_shape;
    hooks->free_shape = terrain_free_shape;
}

void free_sphere_sets()
{
    for (int i = 0; i < cache.count; ++i)
        checked_free(*static_cast<sphere_set**>(dyn_array_at(&cache, i)));
    dyn_array_free(&cache);
    cache_made = false;
}
