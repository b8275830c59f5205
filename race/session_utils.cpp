// The session's ground queries, file helpers and rider visibility.
#include "race/session_utils.h"

#include "race/collisions.h"
#include "race/session.h"
#include "riders/rider.h"
#include "terrain/terrain.h"
#include "terrain/terrain_hooks.h"

#include "core/files.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Answers small questions for the race: opening a file by folder and name, finding a sibling
// texture, the ground height by three methods, and rider visibility. The two name helpers format
// into a 1200-byte buffer and give up when the result would be cut short, so a truncated path is
// never tried. The ground queries work on the terrain passed in, while rider_hidden combines the
// slot tables, the session and the history service.
file_stream* open_in_dir(const char* folder, const char* name, const char* mode)
{
    char path[1200];
    int n = snprintf(path, sizeof path, "@%s/%s", folder ? folder : "", name ? name : "");
    if (n <= 0 || n >= int(sizeof path))
        return nullptr;
    return file_open(path, mode);
}

// The length test comes first, so the comparison never starts before the name's first character.
// With "a.png", ".png" and "_n.png" the lengths are 5 and 4, one character is kept, and "a_n.png"
// is looked up.
int replace_suffix_and_test(const char* name, const char* suffix, const char* replacement)
{
    size_t length = strlen(name), tail = strlen(suffix);
    if (length < tail || strcmp(name + length - tail, suffix) != 0)
        return 0;
    char formed[1200];
    int n = snprintf(formed, sizeof formed, "%.*s%s", int(length - tail), name, replacement);
    if (n <= 0 || n >= int(sizeof formed))
        return 0;
    return terrain_get_hooks()->read_texture(formed);
}

float session_terrain_height(const terrain* t, float x, float z)
{
    return terrain_height_at(t, x, z);
}

// Needs heights and a positive spacing, as neither is checked. Clamping applies to the lookup
// only; distances use the unclamped index, so the edge height counts as if the field went on. With
// spacing 2 and x = 51, column 20 lies at 40, 11 ft away, and on the centre row weighs (12 - 11) /
// 2 = 0.5.
float average_ground_height(const terrain* t, float x, float z)
{
    float s = t->spacing;
    auto clamp = [t](int i) { return i < 0 ? 0 : i >= t->size ? t->size - 1 : i; };
    int j0 = int(std::floor((x - 10.0f) / s)), j1 = int(std::ceil((x + 10.0f) / s));
    int i0 = int(std::floor((z - 10.0f) / s)), i1 = int(std::ceil((z + 10.0f) / s));
    double sum = 0.0, weights = 0.0;
    float outer = (s + 10.0f) * (s + 10.0f);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            float dx = float(j) * s - x, dz = float(i) * s - z;
            float d2 = dx * dx + dz * dz;
            float w = d2 < 100.0f ? 1.0f : d2 < outer ? (s + 10.0f - std::sqrt(d2)) / s : 0.0f;
            if (w <= 0.0f)
                continue;
            sum += double(w) * t->heights[clamp(j) + clamp(i) * t->size];
            weights += w;
        }
    if (weights <= 0.0)
        return t->heights[clamp(j0) + clamp(i0) * t->size];
    return float(sum / weights);
}

float highest_ground_near(const terrain* t, float x, float z, float reach)
{
    if (!t->heights || !(t->spacing > 0.0f) || !std::isfinite(x) || !std::isfinite(z) || !(reach >= 0.0f))
        return 0.0f;
    const float s = t->spacing, last = float(t->size - 1);
    // Clamped as floats first, so an eye far beyond the field indexes its edge.
    auto index = [last](float v) { return int(v < 0.0f ? 0.0f : v > last ? last : v); };
    // Rounding outward takes in the next sample: with spacing 2, x = 51 and reach 4 the columns
    // are 23 to 28, at 46 to 56 ft.
    const int j0 = index(std::floor((x - reach) / s)), j1 = index(std::ceil((x + reach) / s));
    const int i0 = index(std::floor((z - reach) / s)), i1 = index(std::ceil((z + reach) / s));
    float highest = t->heights[j0 + i0 * t->size];
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j)
            highest = std::fmax(highest, t->heights[j + i * t->size]);
    return highest;
}

constexpr int kHiddenGraceTics = 128; // 1 s

int rider_hidden(int slot)
{
    rider* r = slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : nullptr;
    if (!r)
        return 1;
    int status = slot_status[slot];
    if (race_warmup() && status == slot_local_human && slot != session.watched_slot)
        return 1;
    if (status == slot_local_human || status == slot_autopilot)
        return 0;
    // History riders vanish outside their recorded time range (a second's
    // grace either side), and otherwise while out of contact.
    int older, newer;
    if (!race_services.history_bracket_tics(slot, current_tic, &older, &newer))
        return 1;
    // With entries at tics 1000 and 1010 the rider can show from tic 872 to 1138, both included.
    if (current_tic < older - kHiddenGraceTics || current_tic > newer + kHiddenGraceTics)
        return 1;
    return rider_contact_enabled(slot) ? 0 : 1;
}
