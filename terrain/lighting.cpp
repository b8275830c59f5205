// The track lighting record and its defaults.
#include "terrain/lighting.h"

namespace {

constexpr float inv_sqrt3 = 0.57735026918962576f;

constexpr track_lighting defaults = {
    {inv_sqrt3, inv_sqrt3, inv_sqrt3}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, 0.25f, 5000.0f, 0,
};

} // namespace

track_lighting track_light = defaults;

void lighting_defaults(track_lighting* l)
{
    *l = defaults;
}
