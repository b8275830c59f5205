// The bank round a default track's field and the run-off inside it.
#include "field_boundary.h"
#include "datagen.h"

#include <algorithm>
#include <cstdio>

namespace datagen {

const field_boundary& default_field_boundary()
{
    static const field_boundary b = {40.0f, 2.0f, 4.0f, 12.0f, 24.0f, 2.0f};
    return b;
}

float boundary_reach(const field_boundary& b)
{
    return 2.0f * b.face + b.ledge + b.outer_top;
}

float inside_bank(const field_boundary& b, float extent, float x, float z)
{
    float edge = std::min(std::min(x, z), std::min(extent - x, extent - z));
    return edge - boundary_reach(b);
}

float course_margin(const field_boundary& b)
{
    return boundary_reach(b) + b.run_off;
}

bool check_run_off(const track_layout& layout, const field_boundary& b)
{
    float extent = (float)(layout.size - 1) * layout.spacing;
    for (const centre_sample& c : layout.centre) {
        float room = inside_bank(b, extent, c.x, c.z) - earthworks_half_width(c);
        if (room < b.run_off) {
            fprintf(stderr,
                    "datagen: the course at (%.0f, %.0f) leaves %.0f ft of run-off before the bank round the field "
                    "(%.0f ft wanted)\n",
                    c.x, c.z, room, b.run_off);
            return false;
        }
    }
    return true;
}

void raise_field_boundary(track_layout* layout, const field_boundary& b)
{
    const int size = layout->size;
    const float extent = (float)(size - 1) * layout->spacing;
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            float inside = inside_bank(b, extent, (float)i * layout->spacing, (float)j * layout->spacing);
            if (inside >= 0.0f)
                continue;
            // Walls, not ramps: straight up from the grass, so a wheel meets
            // the inner one square instead of being carried up a rounded
            // foot, and a bike flying over it meets the outer one.
            float d = -inside;
            float up;
            if (d < b.face)
                up = b.height * d / b.face;
            else if (d < b.face + b.ledge)
                up = b.height;
            else if (d < 2.0f * b.face + b.ledge)
                up = b.height + (b.outer_height - b.height) * (d - b.face - b.ledge) / b.face;
            else
                up = b.outer_height;
            size_t at = (size_t)i + (size_t)j * (size_t)size;
            layout->heights[at] += up;
            layout->dirt[at] = 0;
        }
}

} // namespace datagen
