// The default tracks' layouts. Ridgeback: a closed motocross loop over
// rolling grass; a start straight wide enough for a gate of 40 funnels into
// a long banked first turn; then a tabletop, a big table, a rhythm section,
// more berms, and a whoops section down the far side before the last turn
// onto the start. Foundry Arena: a supercross in a stadium, on a flat
// floor inside a wall with stands behind it; the start funnels into a
// hairpin, then three straight rows joined by hairpins (a tabletop, a
// rhythm lane of rollers, whoops) and a step-up down the side.
// Each centre line is a closed Catmull-Rom curve through fixed control
// points; every sample of the field takes its height from its nearest point
// of the centre line (track bed, features and banking inside the track, a
// shoulder blending into the natural ground outside it).
#include "track_layout.h"
#include "datagen.h"
#include "field_boundary.h"

#include <cmath>
#include <cstdio>

namespace datagen {

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float sample_step = 0.5f;   // feet between centre line samples
constexpr float gate_half_width = 75.0f; // 40 gates of 3.25 ft and room at the ends
constexpr float shoulder = 14.0f;        // blend from the track edge to the ground
constexpr float berm_shoulder = 10.0f;   // extra blend outside a banked turn
constexpr float dirt_margin = 1.5f;      // dirt beyond the track edge

using point = track_design::point;

point catmull_rom(const std::vector<point>& control, float u)
{
    int control_count = (int)control.size();
    int i = (int)std::floor(u);
    float t = u - (float)i;
    auto p = [&](int k) { return control[(size_t)(((k % control_count) + control_count) % control_count)]; };
    point a = p(i - 1), b = p(i), c = p(i + 1), d = p(i + 2);
    float t2 = t * t, t3 = t2 * t;
    auto blend = [&](float pa, float pb, float pc, float pd) {
        return 0.5f * (2.0f * pb + (-pa + pc) * t + (2.0f * pa - 5.0f * pb + 4.0f * pc - pd) * t2 +
                       (-pa + 3.0f * pb - 3.0f * pc + pd) * t3);
    };
    return {blend(a.x, b.x, c.x, d.x), blend(a.z, b.z, c.z, d.z)};
}

// The natural ground: long swells and a little unevenness.
struct natural_ground {
    const track_design& design;
    fractal_noise swell{101, 64, 3}, rough{102, 64, 2};
    float operator()(float x, float z) const
    {
        return design.swell_height * swell.at(x / 320.0f, z / 320.0f) +
               design.roughness * rough.at(x / 14.0f, z / 14.0f) + design.tilt * (x + z);
    }
};

// Feature shapes along the lap, in feet of height over feet of length.
// Every change of slope is spread over feet of ground, as a bulldozer
// leaves it: a bike meeting a face at speed is pushed up by v^2 times the
// ground's curvature, and a corner (a curvature without bound) drives the
// fork through its travel. The ramps below keep the curvature bounded
// with `rise`.

// A jump face: up over `up` feet to height h with a steady slope at the
// lip (a concave transition over the first `bend` feet, then straight),
// and down over `down` feet behind it (none when `down` is 0: a deck
// carries on from the lip).
float kicker(float s, float start, float up, float bend, float down, float h)
{
    float t = s - start;
    if (t < 0 || t > up + down || (t >= up && down <= 0.0f))
        return 0.0f;
    if (t < up) {
        // Slope m after the bend: h = m (up - bend / 2).
        float m = h / (up - 0.5f * bend);
        if (t < bend)
            return 0.5f * m * t * t / bend;
        return m * (t - 0.5f * bend);
    }
    return h * (1.0f - rise((t - up) / down));
}

float tabletop(float s, float start, float up, float top, float down, float h)
{
    float t = s - start;
    if (t < 0 || t > up + top + down)
        return 0.0f;
    if (t < up)
        return h * rise(t / up);
    if (t < up + top)
        return h;
    return h * (1.0f - rise((t - up - top) / down));
}

// Round bumps of height h every `every` feet.
float whoops(float s, float start, int count, float every, float h)
{
    float w = s - start;
    if (w < 0.0f || w > (float)count * every)
        return 0.0f;
    return h * 0.5f * (1.0f - std::cos(2.0f * pi * w / every));
}

// Ridgeback's features at lap positions: tabletop, big table, rhythm,
// step-up, whoops.
float ridgeback_features(float s, const float* at)
{
    float h = 0.0f;
    h += tabletop(s, at[0], 26.0f, 38.0f, 24.0f, 6.0f);
    // The big table: a kicker that leaves the lip at 21 degrees (slope
    // 0.39) after a 12 ft bend, and a deck 55 ft long at lip height, so a
    // rider short of the far edge lands on the flat and one that carries
    // its speed lands on the down side. (A gap here is cleared only at an
    // expert's speed; everyone slower flew into the landing's face.)
    h += kicker(s, at[1], 24.0f, 12.0f, 0.0f, 7.0f);
    h += tabletop(s, at[1] + 24.0f, 0.0f, 55.0f, 26.0f, 7.0f);
    // Rhythm: six rollers 1.5 ft high, 22 ft apart, jumped in pairs.
    for (int k = 0; k < 6; ++k)
        h += tabletop(s, at[2] + 22.0f * (float)k, 10.0f, 1.0f, 10.0f, 1.5f);
    // A step-up onto a raised shelf that runs back down gently; its face
    // is long enough (20 ft for 4 ft) to be ridden up at speed.
    h += tabletop(s, at[3] - 10.0f, 20.0f, 20.0f, 45.0f, 4.0f);
    // Whoops: thirteen round bumps 1 ft high every 12 ft.
    h += whoops(s, at[4], 13, 12.0f, 1.0f);
    return h;
}

// Foundry Arena's, every one on a straight between the turns (a face on a
// bend tilts across the bike and throws it into a roll at the lip): a
// tabletop on the second row, a rhythm lane of rollers on the third,
// whoops on the fourth and a step-up down the side. The shapes are those
// the motocross park's riders take at every skill's line speed: a table's
// deck catches a slow rider short and its down side a fast one; the
// rollers and whoops are ridden over on the ground, and each row's
// obstacles end on its straight, before the bend into its hairpin.
float stadium_features(float s, const float* at)
{
    float h = 0.0f;
    // The tabletop's face is a kicker (a concave bend, then straight to
    // the lip at a slope of 0.25) onto a deck at lip height, for the reason
    // the step-up's is (below): a face rounded over at its top throws the
    // bike off pitching nose down.
    h += kicker(s, at[0], 26.0f, 12.0f, 0.0f, 5.0f);
    h += tabletop(s, at[0] + 26.0f, 0.0f, 34.0f, 24.0f, 5.0f);
    // Rhythm: four rollers 0.8 ft high over 34 ft of ground, 36 ft apart.
    // Their backs fall away at 4 h / 16^2 = 0.0125 per foot, which a bike
    // at 45 ft/s follows (v^2 times that is 25 ft/s^2, under gravity's 32):
    // five rollers 1.2 ft high over 26 ft threw the fast lines off every
    // crest into the next roller's face, and the last one stood in the
    // bend into the hairpin, where riders landed braking.
    for (int k = 0; k < 4; ++k)
        h += tabletop(s, at[1] + 36.0f * (float)k, 16.0f, 2.0f, 16.0f, 0.8f);
    // Whoops: eight round bumps 0.7 ft high every 14 ft, ending 84 ft
    // before the bend into the hairpin (ten, 0.8 ft high, ended 56 ft
    // before it, and the riders braked for it on the last bumps).
    h += whoops(s, at[2], 8, 14.0f, 0.7f);
    // The step-up: a kicker face rising 3.5 ft over 26 ft (a 12 ft bend,
    // then straight to the lip at a slope of 0.175) onto an 18 ft shelf
    // that runs back down over 40 ft. Rounded over at its top, the face
    // pitched the bikes nose down: they landed front first on the shelf's
    // down side, the front wheel slid and the riders, braking and
    // swerving, ran into one another at its foot, where every lap's field
    // then queued behind the fallers.
    h += kicker(s, at[3], 26.0f, 12.0f, 0.0f, 3.5f);
    h += tabletop(s, at[3] + 26.0f, 0.0f, 18.0f, 40.0f, 3.5f);
    return h;
}

// The smallest distance along the loop between two lap positions.
float loop_distance(float a, float b, float length)
{
    float d = std::fabs(a - b);
    return d < length - d ? d : length - d;
}

void sample_centre_line(const std::vector<point>& control, track_layout* out, std::vector<float>* control_s)
{
    // Fine parameter steps, then points every half foot of length.
    int control_count = (int)control.size();
    std::vector<point> fine;
    const int per_segment = 400;
    for (int k = 0; k < control_count * per_segment; ++k)
        fine.push_back(catmull_rom(control, (float)k / per_segment));
    std::vector<float> fine_s(fine.size() + 1, 0.0f);
    for (size_t k = 0; k < fine.size(); ++k) {
        const point& a = fine[k];
        const point& b = fine[(k + 1) % fine.size()];
        fine_s[k + 1] = fine_s[k] + std::hypot(b.x - a.x, b.z - a.z);
    }
    out->length = fine_s.back();
    control_s->clear();
    for (int c = 0; c < control_count; ++c)
        control_s->push_back(fine_s[(size_t)c * per_segment]);

    size_t k = 0;
    for (float s = 0.0f; s < out->length; s += sample_step) {
        while (fine_s[k + 1] < s)
            ++k;
        float t = (s - fine_s[k]) / (fine_s[k + 1] - fine_s[k]);
        const point& a = fine[k];
        const point& b = fine[(k + 1) % fine.size()];
        centre_sample c{};
        c.x = lerp(a.x, b.x, t);
        c.z = lerp(a.z, b.z, t);
        c.s = s;
        out->centre.push_back(c);
    }
    size_t n = out->centre.size();
    std::vector<float> heading(n);
    for (size_t i = 0; i < n; ++i) {
        centre_sample& c = out->centre[i];
        const centre_sample& next = out->centre[(i + 1) % n];
        const centre_sample& prev = out->centre[(i + n - 1) % n];
        float tx = next.x - prev.x, tz = next.z - prev.z;
        float len = std::hypot(tx, tz);
        c.nx = -tz / len;
        c.nz = tx / len;
        heading[i] = std::atan2(tz, tx);
    }
    // Curvature from the change of heading, smoothed over 16 ft.
    std::vector<float> raw(n);
    for (size_t i = 0; i < n; ++i) {
        float d = heading[(i + 1) % n] - heading[(i + n - 1) % n];
        while (d > pi)
            d -= 2 * pi;
        while (d < -pi)
            d += 2 * pi;
        raw[i] = d / (2.0f * sample_step);
    }
    int half = (int)(8.0f / sample_step);
    for (size_t i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (int d = -half; d <= half; ++d)
            sum += raw[(i + n + (size_t)(d + (int)n)) % n];
        out->centre[i].curvature = sum / (float)(2 * half + 1);
    }
}

// The bed follows the natural ground, smoothed over 200 ft so the track
// rolls with the land without its small bumps.
void lay_bed(const natural_ground& natural, track_layout* out)
{
    size_t n = out->centre.size();
    std::vector<float> ground(n);
    for (size_t i = 0; i < n; ++i)
        ground[i] = natural(out->centre[i].x, out->centre[i].z);
    int half = (int)(100.0f / sample_step);
    // A running sum around the closed loop.
    double sum = 0.0;
    for (int d = -half; d <= half; ++d)
        sum += ground[(size_t)((d + (int)n) % (int)n)];
    for (size_t i = 0; i < n; ++i) {
        out->centre[i].bed = (float)(sum / (2 * half + 1));
        sum += ground[(i + (size_t)half + 1) % n];
        sum -= ground[(i + n - (size_t)half) % n];
    }
}

// The design with its course moved by the offset along x and z, feet.
track_design shifted(track_design d, float offset)
{
    for (point& p : d.control) {
        p.x += offset;
        p.z += offset;
    }
    return d;
}

} // namespace

const track_design& ridgeback_design()
{
    // Control points in feet, in the order of travel (anticlockwise seen
    // from above with x to the right and z up the page).
    static const track_design d = {
        "tracks/ridgeback", "Ridgeback Motocross Park", 9, 1.0f,
        {{270, 150}, {450, 150}, {630, 150}, {770, 177}, {822, 260}, {752, 339}, {600, 334}, {440, 329},
         {310, 363}, {278, 459}, {370, 526}, {550, 522}, {710, 507}, {840, 546}, {882, 642}, {810, 728},
         {650, 718}, {480, 714}, {352, 747}, {332, 851}, {242, 918}, {132, 862}, {122, 678}, {122, 467},
         {132, 284}, {160, 188}},
        13.0f, 0.25f, 250.0f, 7.0f, 0.35f, 0.004f, ridgeback_features, {6.2f, 10.3f, 15.4f, 11.9f, 21.6f}};
    return d;
}

// Foundry's stadium: the floor inside the walls flat, a wall
// 5 ft tall round it a few feet beyond the course's earthworks (a rider
// who runs wide stops against it), and the stands behind, rising in tiers
// of 2 ft every 4 ft to 31 ft, then falling away behind their back.
static void stadium_surround(track_layout* out)
{
    constexpr float margin = 4.0f, wall = 5.0f, wall_top = 3.0f, tier_rise = 2.0f, tier_depth = 4.0f;
    constexpr int tiers = 12;
    constexpr float corner = 40.0f; // radius of the rounded corners
    float x0 = 1e30f, z0 = 1e30f, x1 = -1e30f, z1 = -1e30f;
    for (const centre_sample& c : out->centre) {
        float reach = earthworks_half_width(c);
        x0 = std::fmin(x0, c.x - reach);
        x1 = std::fmax(x1, c.x + reach);
        z0 = std::fmin(z0, c.z - reach);
        z1 = std::fmax(z1, c.z + reach);
    }
    x0 -= margin;
    z0 -= margin;
    x1 += margin;
    z1 += margin;
    out->arena = {true, x0, z0, x1, z1};
    const float cx = 0.5f * (x0 + x1), cz = 0.5f * (z0 + z1);
    const float hx = 0.5f * (x1 - x0) - corner, hz = 0.5f * (z1 - z0) - corner;
    const float stands_end = wall_top + tier_depth * (float)tiers, back = 10.0f;
    for (int j = 0; j < out->size; ++j)
        for (int i = 0; i < out->size; ++i) {
            size_t at = (size_t)i + (size_t)j * out->size;
            float qx = std::fabs(i * out->spacing - cx) - hx, qz = std::fabs(j * out->spacing - cz) - hz;
            // Feet outside the floor's rounded rectangle (negative inside).
            float ox = std::fmax(qx, 0.0f), oz = std::fmax(qz, 0.0f);
            float d = std::sqrt(ox * ox + oz * oz) + std::fmin(std::fmax(qx, qz), 0.0f) - corner;
            float base = out->heights[at];
            if (d <= 0.0f)
                continue;
            float h;
            if (d < wall_top)
                h = wall * rise(d / 1.5f);
            else if (d < stands_end)
                h = wall + 2.0f + tier_rise * std::floor((d - wall_top) / tier_depth);
            else
                h = (wall + 2.0f + tier_rise * (float)(tiers - 1)) * (1.0f - rise((d - stands_end) / back));
            out->heights[at] = base + h;
            out->dirt[at] = 0;
        }
}

const track_design& stadium_design()
{
    // A 512 ft floor in the middle of a 1024 ft field (the grass round the
    // stadium keeps its run-off to the bank at the field's edge): the start
    // along the bottom heading +x, a hairpin onto each of three rows across
    // the floor, and the way back down the left side. Every row is straight
    // through four control points in line, where its obstacles stand.
    static const track_design d = shifted(
        {"tracks/foundry", "Foundry Arena Supercross", 9, 1.0f,
         {{90, 100}, {200, 100}, {310, 100}, {390, 106}, {436, 152}, {424, 214}, {370, 242}, {310, 242},
          {250, 242}, {190, 242}, {135, 249}, {112, 300}, {140, 350}, {200, 354}, {260, 354}, {320, 354},
          {380, 354}, {428, 374}, {442, 422}, {404, 462}, {340, 464}, {270, 464}, {200, 464}, {130, 462},
          {72, 438}, {45, 385}, {45, 315}, {45, 245}, {45, 175}, {56, 126}},
         12.0f, 1.3f, 120.0f, 0.0f, 0.0f, 0.0f, stadium_features, {7.1f, 13.1f, 19.9f, 25.6f}, true,
         stadium_surround},
        256.0f);
    return d;
}

bool build_track_layout(const track_design& design, track_layout* out)
{
    out->size = (1 << (design.order + 1)) + 1;
    out->spacing = design.spacing;
    const float spacing = design.spacing;
    const float track_half_width = design.half_width;
    const int control_count = (int)design.control.size();
    out->centre.clear();
    std::vector<float> control_s;
    sample_centre_line(design.control, out, &control_s);
    const natural_ground natural_ground{design};
    lay_bed(natural_ground, out);

    auto at_control = [&](float u) {
        int i = (int)u;
        float next = i + 1 < control_count ? control_s[(size_t)i + 1] : out->length;
        return lerp(control_s[(size_t)i], next, u - (float)i);
    };
    std::vector<float> at;
    for (float u : design.feature_u)
        at.push_back(at_control(u));
    out->gate_s = at_control(design.gate_u);

    // Width: the gate's full width from 30 ft behind it to 80 ft ahead,
    // funnelling down to the track's width by the first turn.
    size_t n = out->centre.size();
    for (size_t i = 0; i < n; ++i) {
        centre_sample& c = out->centre[i];
        float from_gate = c.s - out->gate_s;
        if (from_gate > out->length / 2)
            from_gate -= out->length;
        if (from_gate < -out->length / 2)
            from_gate += out->length;
        float wide = 0.0f;
        if (from_gate > -110.0f && from_gate < -30.0f)
            wide = smoothstep((from_gate + 110.0f) / 80.0f);
        else if (from_gate >= -30.0f && from_gate <= 80.0f)
            wide = 1.0f;
        else if (from_gate > 80.0f && from_gate < 80.0f + design.funnel)
            wide = 1.0f - smoothstep((from_gate - 80.0f) / design.funnel);
        c.half_width = lerp(track_half_width, gate_half_width, wide);
        // Berms: the tighter the turn, the higher its outside edge; none on
        // the wide start.
        float berm = std::fabs(c.curvature) * 200.0f;
        c.berm = (berm > 5.5f ? 5.5f : berm) * (1.0f - wide);
        c.lift = design.features(c.s, at.data());
    }
    out->gate_width = 0.0f;
    for (const centre_sample& c : out->centre)
        if (loop_distance(c.s, out->gate_s, out->length) < sample_step)
            out->gate_width = 2.0f * c.half_width;

    // Sections that are not neighbours along the lap keep grass between them.
    for (size_t i = 0; i < n; i += 4)
        for (size_t j = i + 4; j < n; j += 4) {
            const centre_sample& a = out->centre[i];
            const centre_sample& b = out->centre[j];
            if (loop_distance(a.s, b.s, out->length) < 3.0f * (a.half_width + b.half_width) + 60.0f)
                continue;
            float d = std::hypot(a.x - b.x, a.z - b.z);
            if (d < a.half_width + b.half_width + 2.0f * shoulder + 10.0f) {
                fprintf(stderr, "datagen: track sections at (%.0f, %.0f) and (%.0f, %.0f) are %.1f ft apart\n", a.x,
                        a.z, b.x, b.z, d);
                return false;
            }
        }
    if (design.field_boundary && !check_run_off(*out, default_field_boundary()))
        return false;
    if (out->gate_width < 40 * 3.0f) {
        fprintf(stderr, "datagen: the start straight is %.0f ft wide, too narrow for 40 gates\n", out->gate_width);
        return false;
    }

    // Nearest centre line sample of every field sample near the track.
    int size = out->size;
    std::vector<float> best(size_t(size) * size, 1e30f);
    std::vector<int> nearest(size_t(size) * size, -1);
    for (size_t k = 0; k < n; ++k) {
        const centre_sample& c = out->centre[k];
        float reach = c.half_width + shoulder + berm_shoulder + 2.0f;
        int x0 = (int)std::floor((c.x - reach) / spacing), x1 = (int)std::ceil((c.x + reach) / spacing);
        int z0 = (int)std::floor((c.z - reach) / spacing), z1 = (int)std::ceil((c.z + reach) / spacing);
        for (int j = z0 < 0 ? 0 : z0; j <= z1 && j < size; ++j)
            for (int i = x0 < 0 ? 0 : x0; i <= x1 && i < size; ++i) {
                float dx = i * spacing - c.x, dz = j * spacing - c.z;
                float d2 = dx * dx + dz * dz;
                size_t at_sample = (size_t)i + (size_t)j * size;
                if (d2 < best[at_sample]) {
                    best[at_sample] = d2;
                    nearest[at_sample] = (int)k;
                }
            }
    }

    out->heights.assign(size_t(size) * size, 0.0f);
    out->dirt.assign(size_t(size) * size, 0);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            size_t at_sample = (size_t)i + (size_t)j * size;
            float x = i * spacing, z = j * spacing;
            float ground = natural_ground(x, z);
            int k = nearest[at_sample];
            if (k < 0) {
                out->heights[at_sample] = ground;
                continue;
            }
            const centre_sample& c = out->centre[(size_t)k];
            float lateral = (x - c.x) * c.nx + (z - c.z) * c.nz;
            float distance = std::sqrt(best[at_sample]);
            // Across a turn the bed curves up from its inside edge to the top
            // of the berm at its outside edge.
            float outward = c.curvature > 0.0f ? -lateral : lateral;
            float across = outward > c.half_width ? c.half_width : (outward < -c.half_width ? -c.half_width : outward);
            float q = (across + c.half_width) / (2.0f * c.half_width);
            float surface = c.bed + c.lift + c.berm * q * q;
            if (distance <= c.half_width) {
                out->heights[at_sample] = surface;
                out->dirt[at_sample] = 1;
                continue;
            }
            // Outside: blend into the ground; the raised outside of a berm
            // gets a wider shoulder so it stands as a wall of dirt.
            float width = shoulder + (outward > 0.0f ? berm_shoulder * c.berm / 5.5f : 0.0f);
            float t = smoothstep((distance - c.half_width) / width);
            float h = lerp(surface, ground, t);
            out->heights[at_sample] = h;
            // The shoulder is dirt for a step beyond the edge, and wherever
            // the track's earthworks stand out of the ground.
            out->dirt[at_sample] = distance - c.half_width <= dirt_margin || std::fabs(h - ground) > 0.75f;
        }
    if (design.surround)
        design.surround(out);
    if (design.field_boundary)
        raise_field_boundary(out, default_field_boundary());
    return true;
}

float earthworks_half_width(const centre_sample& c)
{
    return c.half_width + shoulder + berm_shoulder * c.berm / 5.5f;
}

} // namespace datagen
