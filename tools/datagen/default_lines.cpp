// The default track's racing lines, one file per skill. Each line is what a
// point-mass rider records riding two laps from a starting gate: a path a
// few feet either side of the centre line (into the apexes for the expert,
// round the outside for the novice), a speed profile that brakes for the
// turns and steadies for the jumps, ballistic flight where the ground falls
// away faster than gravity, and the lean a turn at that speed needs. Points
// are taken every quarter second, as the learning samples them, and cut
// into sections at the counted gates; the first lap's lines come from the
// gate and the normal lap's from the second lap.
#include "default_lines.h"
#include "datagen.h"

#include "race/racing_line_files.h"
#include "riders/racing_lines.h"

#include "terrain/terrain.h"
#include "terrain/track.h"

#include "core/alloc.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace datagen {

namespace {

constexpr float gravity = 32.0f;       // ft/s^2
constexpr float frame_height = 2.0f;   // frame body above the ground, feet
constexpr float step = 0.5f;           // feet of centre line between steps
constexpr float sample_period = 0.25f; // seconds between line points (32 tics)
constexpr float tics_per_second = 128.0f;
constexpr int racing_variants = 4;     // lines per section after the start
// Offsets from the middle of the band the variants ride in, in spreads.
constexpr float variant_spreads[racing_variants] = {-0.5f, 0.5f, -1.5f, 1.5f};
constexpr int gate_places = 40;        // one start line from every gate
constexpr float gate_spacing = 3.25f;
// The variants from right to left: each takes the start lines of a quarter of the gate, in the
// same order, so that no start line crosses another.
constexpr int variants_by_side[racing_variants] = {2, 0, 1, 3};
constexpr int gates_per_variant = gate_places / racing_variants;
// A full gate cannot ride into a track a quarter as wide abreast: the
// start lines of one variant reach it in single file. The line from the
// gate nearest the variant rides at full pace; each gate further out rides
// this share slower over the start, so that it arrives behind the one
// inside it rather than beside it.
constexpr float start_pace_step = 0.08f;

struct skill_style {
    const char* file;
    float top_speed;     // ft/s
    float lateral_grip;  // ft/s^2 the rider dares in a turn
    float acceleration;  // ft/s^2
    float braking;       // ft/s^2
    float feature_speed; // ft/s over jumps, rollers and whoops
    float apex;          // share of the room taken toward the inside of turns; negative: the outside
    float spread;        // feet between the racing variants
};

// Novices roll the jumps, rollers and whoops at 17 ft/s: at 22 they were
// thrown in Ridgeback's whoops, and the field behind piled into them. The
// racing variants ride 4 ft apart: a bike and rider are nearly 3 ft
// across, and riders on lines 2.5 to 3.5 ft apart touched bars wherever
// they came abreast.
const skill_style styles[3] = {
    {"lines_novice", 45.0f, 14.0f, 10.0f, 14.0f, 17.0f, -0.35f, 4.0f},
    {"lines_amateur", 58.0f, 20.0f, 14.0f, 20.0f, 42.0f, 0.3f, 4.0f},
    {"lines_expert", 70.0f, 26.0f, 18.0f, 26.0f, 45.0f, 0.7f, 4.0f},
};

float clampf(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The centre line by distance along the lap, wrapped, with the curvature
// smoothed over 120 ft (what a rider plans a turn by) and whether a riding
// feature lies just ahead.
class centre_line {
public:
    explicit centre_line(const track_layout& l) : layout_(l), n_((int)l.centre.size())
    {
        const int half = (int)(60.0f / step);
        smooth_.resize((size_t)n_);
        feature_.resize((size_t)n_);
        for (int i = 0; i < n_; ++i) {
            float sum = 0.0f;
            for (int d = -half; d <= half; ++d)
                sum += at_index(i + d).curvature;
            smooth_[(size_t)i] = sum / (float)(2 * half + 1);
            float lift = 0.0f;
            for (int d = -(int)(10.0f / step); d <= (int)(40.0f / step); ++d)
                lift = std::fmax(lift, at_index(i + d).lift);
            feature_[(size_t)i] = lift > 0.3f;
        }
    }
    const centre_sample& at_index(int i) const { return layout_.centre[(size_t)(((i % n_) + n_) % n_)]; }
    int index(float s) const { return (int)std::floor(s / step); }
    float smooth_curvature(float s) const { return smooth_[(size_t)(((index(s) % n_) + n_) % n_)]; }
    bool feature_ahead(float s) const { return feature_[(size_t)(((index(s) % n_) + n_) % n_)]; }

private:
    const track_layout& layout_;
    int n_;
    std::vector<float> smooth_;
    std::vector<char> feature_;
};

// One step of a ride: where the rider is and how it goes.
struct ride_step {
    float s;       // centre-line distance from the gate
    float x, z;    // position
    float ground;  // ground height there
    float curvature; // of the path, 1/ft, positive to the left
    float length;  // of the path from the previous step
    float speed;
    float time;    // seconds from the start
    float y;       // frame body height
    bool airborne;
};

// Lateral offset of a racing variant (left of the centre line, feet).
float racing_offset(const centre_line& c, const skill_style& st, int variant, float s)
{
    const centre_sample& cs = c.at_index(c.index(s));
    float room = std::fmax(0.0f, cs.half_width - 3.0f);
    float turn = clampf(c.smooth_curvature(s) * 40.0f, -1.0f, 1.0f);
    // The band moves toward the apex as a whole: clamping each variant at
    // the track's edge on its own laid two of them on one another through
    // every turn, where riders side by side on them collided.
    float half_band = 1.5f * st.spread;
    float reach = std::fmax(0.0f, room - half_band);
    float middle = clampf(st.apex * std::fmin(room, 9.0f) * turn, -reach, reach);
    return clampf(middle + variant_spreads[variant] * st.spread, -room, room);
}

// Feet from the gate over which a start line moves onto its racing line:
// 280, or less when the first timed section ends sooner, so that every
// start line has joined its line where the next section's lines begin.
float join_distance = 280.0f;

// Share of the join a start line rides straight on from its gate before it
// turns toward its variant: side by side on parallel courses while the
// slower lines drop back, then in behind one another.
constexpr float straight_share = 0.3f;

// The share of its full pace at which a start line rides d feet from the
// gate: pace until half the join, then back to full by the join.
float start_pace(float pace, float d)
{
    float back = smoothstep((d - 0.5f * join_distance) / (0.5f * join_distance));
    return pace + (1.0f - pace) * back;
}

// Rides from a starting gate (lateral offset start) for `length` feet,
// at the pace given over the start (1 for full pace).
std::vector<ride_step> ride(const centre_line& c, const terrain* t, const skill_style& st, int variant,
                            float gate_s, float start, float length, float pace = 1.0f)
{
    std::vector<ride_step> r;
    const float straight = straight_share * join_distance;
    for (float d = 0.0f; d <= length; d += step) {
        float s = gate_s + d;
        const centre_sample& cs = c.at_index(c.index(s));
        float o = racing_offset(c, st, variant, s);
        // Out of the gate onto the line.
        o = start + (o - start) * smoothstep((d - straight) / (join_distance - straight));
        ride_step p = {};
        p.s = d;
        p.x = cs.x + cs.nx * o;
        p.z = cs.z + cs.nz * o;
        p.ground = terrain_height_at(t, p.x, p.z);
        float k = cs.curvature;
        float shrink = 1.0f - k * o; // the inside of a turn is shorter
        p.curvature = std::fabs(shrink) > 0.2f ? k / shrink : k;
        if (!r.empty()) {
            float dx = p.x - r.back().x, dz = p.z - r.back().z;
            p.length = std::sqrt(dx * dx + dz * dz);
        }
        r.push_back(p);
    }

    // Speed limits, then as fast as the rider can accelerate toward them and
    // brake for them.
    size_t n = r.size();
    std::vector<float> limit(n);
    for (size_t i = 0; i < n; ++i) {
        float v = st.top_speed;
        float k = std::fabs(r[i].curvature);
        if (k > 1e-5f)
            v = std::fmin(v, std::sqrt(st.lateral_grip / k));
        if (c.feature_ahead(gate_s + r[i].s))
            v = std::fmin(v, st.feature_speed);
        limit[i] = v * start_pace(pace, r[i].s);
    }
    r[0].speed = 0.0f;
    for (size_t i = 1; i < n; ++i) {
        float a = st.acceleration * start_pace(pace, r[i].s);
        r[i].speed = std::fmin(limit[i], std::sqrt(r[i - 1].speed * r[i - 1].speed + 2.0f * a * r[i].length));
    }
    for (size_t i = n - 1; i-- > 1;)
        r[i].speed = std::fmin(r[i].speed, std::sqrt(r[i + 1].speed * r[i + 1].speed + 2.0f * st.braking * r[i + 1].length));
    for (size_t i = 1; i < n; ++i) {
        float v = 0.5f * (r[i - 1].speed + r[i].speed);
        r[i].time = r[i - 1].time + r[i].length / std::fmax(v, 0.5f);
    }

    // Flight: the ground (smoothed over a few feet, so the triangles' kinks
    // do not throw the rider) is followed while gravity can keep the bike on
    // it; where it falls away faster, the rider flies until it comes up again.
    std::vector<float> ground(n);
    for (size_t i = 0; i < n; ++i) {
        float sum = 0.0f;
        int m = 0;
        for (int d = -3; d <= 3; ++d) {
            long j = (long)i + d;
            if (j >= 0 && j < (long)n) {
                sum += r[(size_t)j].ground;
                ++m;
            }
        }
        ground[i] = sum / (float)m;
    }
    bool air = false;
    float y = ground[0], vy = 0.0f;
    r[0].y = ground[0];
    for (size_t i = 1; i < n; ++i) {
        float dt = r[i].time - r[i - 1].time;
        if (dt <= 0.0f)
            dt = 1e-3f;
        if (!air && i + 1 < n) {
            float dt_next = std::fmax(r[i + 1].time - r[i].time, 1e-3f);
            float climb = (ground[i] - ground[i - 1]) / dt, climb_next = (ground[i + 1] - ground[i]) / dt_next;
            if (r[i].speed > 15.0f && climb_next < climb - gravity * dt_next) {
                air = true;
                y = ground[i];
                vy = climb;
            }
        } else if (air) {
            vy -= gravity * dt;
            y += vy * dt;
            if (y <= ground[i])
                air = false;
        }
        r[i].airborne = air;
        r[i].y = air ? y : ground[i];
    }
    for (ride_step& p : r)
        p.y += frame_height;
    return r;
}

// The time at which the ride passes distance d from the gate.
float time_at(const std::vector<ride_step>& r, float d)
{
    size_t i = (size_t)(d / step);
    if (i + 1 >= r.size())
        return r.back().time;
    float f = (d - r[i].s) / step;
    return r[i].time + (r[i + 1].time - r[i].time) * f;
}

// The ride's points at times phase, phase + 1/4 s, ... that fall between
// t0 and t1.
std::vector<line_point> sample(const std::vector<ride_step>& r, float t0, float t1, float phase)
{
    std::vector<line_point> out;
    size_t i = 0;
    float t = phase + std::ceil((t0 - phase) / sample_period) * sample_period;
    for (; t < t1; t += sample_period) {
        while (i + 1 < r.size() && r[i + 1].time <= t)
            ++i;
        if (i + 1 >= r.size())
            break;
        const ride_step &a = r[i], &b = r[i + 1];
        float f = b.time > a.time ? clampf((t - a.time) / (b.time - a.time), 0.0f, 1.0f) : 0.0f;
        float speed = a.speed + (b.speed - a.speed) * f;
        float k = a.curvature + (b.curvature - a.curvature) * f;
        line_point p;
        p.x = a.x + (b.x - a.x) * f;
        p.y = a.y + (b.y - a.y) * f;
        p.z = a.z + (b.z - a.z) * f;
        p.speed = a.airborne && b.airborne ? -speed : speed;
        p.lean = clampf(std::atan(speed * speed * k / gravity), -0.9f, 0.9f);
        out.push_back(p);
    }
    return out;
}

bool follows(const std::vector<line_point>& a, const std::vector<line_point>& b)
{
    racing_line la = {}, lb = {};
    la.points = const_cast<line_point*>(a.data());
    la.point_count = (int)a.size();
    lb.points = const_cast<line_point*>(b.data());
    lb.point_count = (int)b.size();
    return line_may_follow(&la, &lb);
}

int tics(float seconds)
{
    return (int)std::lround(seconds * tics_per_second);
}

// One ride cut into its sections' lines, with their times.
struct ride_lines {
    std::vector<std::vector<line_point>> points;
    std::vector<int> section_tics, pair_tics;
};

constexpr int phases = 16; // sampling phases tried, 1/64 s apart

// The candidate lines of one section, one per sampling phase.
struct section_candidates {
    std::vector<line_point> line[phases];
    int section_tics, pair_tics;
};

std::vector<section_candidates> candidates(const std::vector<ride_step>& r, const std::vector<float>& ends, int last)
{
    std::vector<section_candidates> c((size_t)last + 1);
    for (int s = 0; s <= last; ++s) {
        float t0 = s == 0 ? 0.0f : time_at(r, ends[(size_t)s - 1]);
        float t1 = time_at(r, ends[(size_t)s]), t2 = time_at(r, ends[(size_t)s + 1]);
        for (int k = 0; k < phases; ++k)
            c[(size_t)s].line[k] = sample(r, t0, t1, (float)k * sample_period / phases);
        c[(size_t)s].section_tics = tics(t1 - t0);
        c[(size_t)s].pair_tics = tics(t2 - t0);
    }
    return c;
}

bool usable(const std::vector<line_point>& l)
{
    return l.size() >= 3;
}

// The learning samples on a clock of its own, so where in a quarter second
// a section's first point falls is arbitrary. Picks a sampling phase for
// every section of a two-lap ride so that as many lines as can carry on
// into the next (and the normal lap's last into its first) do: the best
// phase path through sections first_normal .. last closing on itself, and
// through 0 .. first_normal arriving on it.
bool cut_ride(const std::vector<ride_step>& r, const std::vector<float>& ends, int first_normal, int last,
              ride_lines* out)
{
    std::vector<section_candidates> c = candidates(r, ends, last);
    auto pass = [&](int s, int a, int b) {
        return usable(c[(size_t)s].line[a]) && usable(c[(size_t)s + 1].line[b]) &&
               follows(c[(size_t)s].line[a], c[(size_t)s + 1].line[b]);
    };
    const int n = last + 1;
    std::vector<int> chosen((size_t)n, 0);
    int best_total = -1;
    for (int loop = 0; loop < phases; ++loop) {
        if (!usable(c[(size_t)first_normal].line[loop]))
            continue;
        // Forward from the loop's first section, scores by phase.
        std::vector<std::vector<int>> from((size_t)n, std::vector<int>(phases, -1));
        std::vector<int> score(phases, -1000);
        score[loop] = 0;
        for (int s = first_normal; s < last; ++s) {
            std::vector<int> next(phases, -1000);
            for (int b = 0; b < phases; ++b)
                for (int a = 0; a < phases; ++a) {
                    if (score[a] <= -1000 || !usable(c[(size_t)s + 1].line[b]))
                        continue;
                    int v = score[a] + pass(s, a, b);
                    if (v > next[b]) {
                        next[b] = v;
                        from[(size_t)s + 1][b] = a;
                    }
                }
            score = next;
        }
        int end = -1, loop_score = -1000;
        for (int a = 0; a < phases; ++a) {
            if (score[a] <= -1000)
                continue;
            bool closes = usable(c[(size_t)last].line[a]) &&
                          follows(c[(size_t)last].line[a], c[(size_t)first_normal].line[loop]);
            if (score[a] + closes > loop_score) {
                loop_score = score[a] + closes;
                end = a;
            }
        }
        // Backward from the loop's first section to the start.
        std::vector<std::vector<int>> to((size_t)n, std::vector<int>(phases, -1));
        std::vector<int> back(phases, -1000);
        back[loop] = 0;
        for (int s = first_normal - 1; s >= 0; --s) {
            std::vector<int> prev(phases, -1000);
            for (int a = 0; a < phases; ++a)
                for (int b = 0; b < phases; ++b) {
                    if (back[b] <= -1000 || !usable(c[(size_t)s].line[a]))
                        continue;
                    int v = back[b] + pass(s, a, b);
                    if (v > prev[a]) {
                        prev[a] = v;
                        to[(size_t)s][a] = b;
                    }
                }
            back = prev;
        }
        int start = -1, start_score = -1000;
        for (int a = 0; a < phases; ++a)
            if (back[a] > start_score) {
                start_score = back[a];
                start = a;
            }
        if (end < 0 || start < 0 || loop_score + start_score <= best_total)
            continue;
        best_total = loop_score + start_score;
        chosen[(size_t)last] = end;
        for (int s = last; s > first_normal; --s)
            chosen[(size_t)s - 1] = from[(size_t)s][chosen[(size_t)s]];
        chosen[0] = start;
        for (int s = 0; s < first_normal; ++s)
            chosen[(size_t)s + 1] = to[(size_t)s][chosen[(size_t)s]];
    }
    if (best_total < 0)
        return generator_failure("default lines: a section of a ride has too few points");
    for (int s = 0; s < n; ++s) {
        out->points.push_back(c[(size_t)s].line[chosen[(size_t)s]]);
        out->section_tics.push_back(c[(size_t)s].section_tics);
        out->pair_tics.push_back(c[(size_t)s].pair_tics);
    }
    return true;
}

// Section 0 of a start line: a phase at which it leads onto the line
// given, the one whose last point lies nearest to end_near. A computer
// rider's pick marks every line ending within 3 ft of its own as just
// taken; start lines that join one variant and end together are marked
// together, so a rider's own gate's line never loses to a neighbour's
// line for having been marked alone.
bool cut_start(const std::vector<ride_step>& r, const std::vector<float>& ends, const std::vector<line_point>& onto,
               const line_point& end_near, ride_lines* out)
{
    std::vector<section_candidates> c = candidates(r, ends, 0);
    int chosen = -1;
    bool chosen_follows = false;
    float chosen_gap = 0.0f;
    for (int k = 0; k < phases; ++k) {
        const std::vector<line_point>& l = c[0].line[k];
        if (!usable(l))
            continue;
        const bool f = follows(l, onto);
        float dx = l.back().x - end_near.x, dy = l.back().y - end_near.y, dz = l.back().z - end_near.z;
        float gap = dx * dx + dy * dy + dz * dz;
        if (chosen < 0 || (f && !chosen_follows) || (f == chosen_follows && gap < chosen_gap)) {
            chosen = k;
            chosen_follows = f;
            chosen_gap = gap;
        }
    }
    if (chosen < 0)
        return generator_failure("default lines: a start line has too few points");
    out->points.push_back(c[0].line[chosen]);
    out->section_tics.push_back(c[0].section_tics);
    out->pair_tics.push_back(c[0].pair_tics);
    return true;
}

bool store(const ride_lines& lines, int from)
{
    for (size_t i = (size_t)from; i < lines.points.size(); ++i) {
        racing_line* slots = section_lines((int)i);
        int slot = 0;
        while (slot < lines_per_section && slots[slot].point_count > 0)
            ++slot;
        if (slot == lines_per_section ||
            !racing_line_store(&slots[slot], lines.points[i].data(), (int)lines.points[i].size(),
                               lines.section_tics[i], lines.pair_tics[i]))
            return generator_failure("default lines: section %zu is full", i);
    }
    return true;
}

// Lateral offset of the start line from gate g (0 on the right).
float start_offset(int g)
{
    return ((float)g - (gate_places - 1) * 0.5f) * gate_spacing;
}

// The variant the start line from gate g joins, and its place in that
// variant's file: 0 for the gate nearest the variant's own offset.
int start_variant(int g)
{
    return variants_by_side[g / gates_per_variant];
}

int start_rank(int g, const skill_style& st)
{
    const int first = g / gates_per_variant * gates_per_variant;
    const float at = variant_spreads[start_variant(g)] * st.spread;
    int rank = 0;
    for (int k = first; k < first + gates_per_variant; ++k)
        rank += std::fabs(start_offset(k) - at) < std::fabs(start_offset(g) - at) ||
                (std::fabs(start_offset(k) - at) == std::fabs(start_offset(g) - at) && k < g);
    return rank;
}

// The gate whose start line leads a variant's file.
int lead_gate(int variant, const skill_style& st)
{
    for (int g = 0; g < gate_places; ++g)
        if (start_variant(g) == variant && start_rank(g, st) == 0)
            return g;
    return 0;
}

} // namespace

bool make_default_lines(const std::string& dir, const track_layout& layout, const terrain* t, float gate_s,
                        const float* gate_ends, int gates_per_lap)
{
    // The table the timing gates make: the counted entries of both laps.
    int first = 0, normal = 0;
    for (int i = 0; i < track.first_lap_length; ++i)
        first += track.lap_gate_list[i] < flagged_gate;
    for (int i = 0; i < track.normal_lap_length; ++i)
        normal += track.lap_gate_list[track.first_lap_length + i] < flagged_gate;
    if (first != gates_per_lap || normal != gates_per_lap)
        return generator_failure("default lines: %d and %d counted gates, expected %d", first, normal, gates_per_lap);
    int sections = first + normal;
    track.racing_line_table =
        static_cast<racing_line*>(checked_calloc((size_t)sections * lines_per_section, sizeof(racing_line)));
    track.line_chain_table = static_cast<int*>(checked_calloc((size_t)3 * sections, sizeof(int)));
    if (!track.racing_line_table || !track.line_chain_table)
        return generator_failure("default lines: out of memory");
    track.first_lap_sections = first;
    track.normal_lap_sections = normal;
    for (int i = 0; i < sections * lines_per_section; ++i)
        racing_line_reset(&track.racing_line_table[i]);

    // Section ends as distances from the gate, through the second lap and
    // one gate into the third (the last section's pair time needs it).
    std::vector<float> ends;
    for (int lap = 0; lap < 3; ++lap)
        for (int k = 0; k < gates_per_lap && (int)ends.size() < sections + 1; ++k)
            ends.push_back(gate_ends[k] - gate_s + (float)lap * layout.length);
    float length = ends.back() + 60.0f;
    join_distance = std::fmin(280.0f, 0.85f * ends[0]);

    centre_line centre(layout);
    bool ok = true;
    int points = 0, airborne = 0;
    for (const skill_style& st : styles) {
        track.line_id_counter = 0;
        for (int i = 0; i < sections * lines_per_section; ++i)
            racing_line_reset(&track.racing_line_table[i]);
        // The racing variants ride both laps from the gate that leads their
        // file; their normal laps close on themselves. The other gates'
        // start lines lead onto their variant's second section.
        ride_lines variant[racing_variants];
        for (int k = 0; k < racing_variants && ok; ++k) {
            std::vector<ride_step> r = ride(centre, t, st, k, gate_s, start_offset(lead_gate(k, st)), length);
            ok = cut_ride(r, ends, first, sections - 1, &variant[k]) && store(variant[k], 0);
        }
        for (int g = 0; g < gate_places && ok; ++g) {
            const int v = start_variant(g), rank = start_rank(g, st);
            if (rank == 0)
                continue;
            std::vector<ride_step> r = ride(centre, t, st, v, gate_s, start_offset(g), length,
                                            1.0f - start_pace_step * (float)rank);
            ride_lines start;
            ok = cut_start(r, ends, variant[v].points[1], variant[v].points[0].back(), &start) && store(start, 0);
        }
        for (int i = 0; i < sections * lines_per_section; ++i) {
            const racing_line& l = track.racing_line_table[i];
            points += l.point_count;
            for (int p = 0; p < l.point_count; ++p)
                airborne += l.points[p].speed < 0.0f;
        }
        ok = ok && write_lines_file((dir + "/" + st.file).c_str());
        if (!ok)
            break;
    }
    printf("datagen: racing lines: %d sections, %d points, %d in the air\n", sections, points, airborne);
    return ok || generator_failure("default lines: cannot write the lines files in %s", dir.c_str());
}

} // namespace datagen
