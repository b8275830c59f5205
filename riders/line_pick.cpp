// Weighing a section's lines for the auto pilot's pick: window scores, the
// chain lift, the start compression, the path match and the recency damping.
#include "riders/line_pick.h"
#include "riders/line_analysis.h"
#include "riders/line_score_cache.h"
#include "riders/physics.h"

#include <cmath>
#include <cstdint>

namespace {

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

float distance_xz(vec3 c, const line_point& p)
{
    float dx = p.x - c.x, dz = p.z - c.z;
    return std::sqrt(dx * dx + dz * dz);
}

// How well each line's start continues a path of 3 or more points: its
// first point on the circle the path's end describes, its second point not
// across that circle, and its first speed not far below the path's. A
// second point outside the circle (the line unwinding out of the path's
// turn, which takes less lean, not more) counts fully within the 2 ft a
// line may follow another by (line_may_follow) and nothing 2 ft beyond;
// one inside it (tightening) fully within 1 ft and nothing at 3 ft. Lines
// straightening out of a hairpin drift 1.5 to 2 ft outward in their first
// step: held to the 1 ft, the line carrying on each rider's own lane out of
// Foundry's hairpin before the tabletop matched at 0.17, the recency of the
// picks outweighed that, and riders took lanes 8 and 12 ft over, crossing
// each other's on the exit at 45 ft/s: the heap at the table's foot.
void match_path(const racing_line* lines, const line_point* path, int n, float match[])
{
    vec3 c = line_circumcentre(path[n - 3], path[n - 2], path[n - 1]);
    float r = distance_xz(c, path[n - 1]);
    float v = std::fabs(path[n - 1].speed);
    for (int i = 0; i < lines_per_section; ++i) {
        const racing_line& l = lines[i];
        if (l.point_count < 2) {
            match[i] = 0.0f;
            continue;
        }
        float d0 = distance_xz(c, l.points[0]), d1 = distance_xz(c, l.points[1]);
        float a = clamp01((std::fabs(r - d0) - 5.0f) * (-2.0f / 7.0f));
        float b = clamp01((std::fabs(d1 - d0) - (d1 > d0 ? 4.0f : 3.0f)) * -0.5f);
        float s = clamp01((v - 15.0f - std::fabs(l.points[0].speed)) * -0.2f);
        float ab = a * b;
        match[i] = s * (ab * ab * ab);
    }
}

// A new or emptied path: lines whose start lies near the rider, strongly.
void match_position(const racing_line* lines, vec3 p, float match[])
{
    for (int i = 0; i < lines_per_section; ++i) {
        const racing_line& l = lines[i];
        if (l.point_count < 1) {
            match[i] = 0.0f;
            continue;
        }
        float dx = l.points[0].x - p.x, dy = l.points[0].y - p.y, dz = l.points[0].z - p.z;
        float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        float u = clamp01((d - 100.0f) * (-1.0f / 96.0f));
        match[i] = 10.0f * (u * u * u);
    }
}

} // namespace

void line_pick_weigh(const line_pick_input* in, line_pick_weights* out)
{
    out->winner = 0;
    const racing_line* lines = section_lines(in->section);
    if (!lines) {
        for (int i = 0; i < lines_per_section; ++i)
            out->score[i] = out->match[i] = out->total[i] = 0.0f;
        return;
    }
    line_window_scores_cached(in->section, out->score, in->mode);

    // From 40 s to 60 s of the race the analysed chain takes over.
    float now = (float)(in->current_tic * seconds_per_tic);
    int sections = line_table_sections();
    if (in->mode >= 0 && in->mode < 3 && track.line_chain_table) {
        float w = clamp01(0.05f * (now - 40.0f));
        int chained = track.line_chain_table[in->mode * sections + in->section];
        if (chained != 0)
            for (int i = 0; i < lines_per_section; ++i)
                if (lines[i].line_id == chained)
                    out->score[i] = out->score[i] + (1.0f - out->score[i]) * w;
    }
    // Off the start every line is about as good: match and recency decide.
    // The weight is 0.19999999, one step of a float below 0.2f, as the
    // lines' picks have always been weighed.
    if (in->section == 0)
        for (float& s : out->score)
            s = 0.19999999f * s + 0.8f;

    if (in->path_count > 2)
        match_path(lines, in->path, in->path_count, out->match);
    else
        match_position(lines, in->frame_position, out->match);

    float best = 0.0f;
    for (int i = 0; i < lines_per_section; ++i) {
        float since = (float)(((int64_t)in->current_tic - lines[i].last_picked_tic) * seconds_per_tic);
        out->total[i] = clamp01(since / 3.0f) * out->score[i] + out->match[i];
        if (out->total[i] > best) {
            best = out->total[i];
            out->winner = i;
        }
    }
}

void line_pick_mark(int section, int winner, int current_tic)
{
    racing_line* lines = section_lines(section);
    if (!lines || winner < 0 || winner >= lines_per_section)
        return;
    racing_line& w = lines[winner];
    w.last_picked_tic = current_tic;
    if (w.point_count < 1)
        return;
    const line_point& end = w.points[w.point_count - 1];
    for (int i = 0; i < lines_per_section; ++i) {
        const racing_line& l = lines[i];
        if (i == winner || l.point_count < 1)
            continue;
        const line_point& e = l.points[l.point_count - 1];
        float dx = e.x - end.x, dy = e.y - end.y, dz = e.z - end.z;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) <= 3.0f)
            lines[i].last_picked_tic = current_tic;
    }
}
