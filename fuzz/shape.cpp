// Fuzz target: the ".shp" sphere-set reader over arbitrary bytes. A shape
// that loads must hold only values the contact code can use.
#include "riders/sphere_set.h"

#include "core/alloc.h"
#include "core/limits.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    sphere_set* set = read_sphere_set_text("@fuzz.shp", reinterpret_cast<const char*>(data), (int)size);
    if (!set)
        return 0;
    if (set->count < 0 || set->count > kMaxShapeSpheres || !std::isfinite(set->bounding_radius))
        __builtin_trap();
    for (int i = 0; i < set->count; ++i) {
        const sphere& s = set->spheres[i];
        if (!(s.radius >= 0.0f && s.radius <= kMaxShapeRadius) || !(s.spring >= 0.0f) || !(s.damping >= 0.0f))
            __builtin_trap();
    }
    checked_free(set);
    return 0;
}
