// The cache of the auto pilot's window scores: direct-mapped by section and
// mode, validated by a fingerprint of the window's line slots.
#include "riders/line_score_cache.h"
#include "riders/line_analysis.h"

#include <cstring>

namespace {

constexpr int cache_entries = 256;

struct cache_entry {
    int section; // -1 empty
    int mode;
    uint64_t fingerprint;
    float scores[lines_per_section];
};

cache_entry entries[cache_entries];
bool entries_ready = false;
line_score_cache_stats counts = {0, 0};

uint64_t mix(uint64_t h, uint64_t v)
{
    // One word a step: xor, an odd multiplier and a shift, each a bijection
    // of h, so words that differ in one place always give other
    // fingerprints. A lookup of the race mixes about two thousand words.
    h = (h ^ v) * 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 31);
}

uint64_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// What the window scores of a section read: the slots of the sections the
// analysis visits (its 8 steps and the arrival section) and the table.
uint64_t window_fingerprint(int section, int mode)
{
    uint64_t h = 14695981039346656037ull;
    h = mix(h, (uint64_t)(uintptr_t)track.racing_line_table);
    h = mix(h, (uint64_t)track.first_lap_sections << 32 | (uint32_t)track.normal_lap_sections);
    h = mix(h, (uint64_t)mode);
    // A short normal lap comes round again inside the window: its sections
    // are read once, the window's order of them being fixed by the section
    // and the table's shape mixed in above.
    int seen[line_window_sections + 1];
    int seen_count = 0;
    for (int i = 0; i <= line_window_sections; ++i) {
        const int ts = table_section(section + i);
        const racing_line* lines = section_lines(ts);
        bool again = false;
        for (int k = 0; k < seen_count && !again; ++k)
            again = seen[k] == ts;
        if (!lines || again)
            continue;
        seen[seen_count++] = ts;
        for (int k = 0; k < lines_per_section; ++k) {
            const racing_line& l = lines[k];
            h = mix(h, (uint64_t)(uint32_t)l.line_id << 32 | (uint32_t)l.point_count);
            h = mix(h, (uint64_t)(uint32_t)l.runs_completed << 32 | (uint32_t)l.runs_failed);
            h = mix(h, (uint64_t)(uint32_t)l.sum_section_tics);
            if (l.point_count > 0) {
                const line_point& a = l.points[0];
                const line_point& b = l.points[l.point_count - 1];
                h = mix(h, bits(a.x) << 32 | bits(a.z));
                h = mix(h, bits(b.x) << 32 | bits(b.z));
            }
        }
    }
    return h;
}

} // namespace

void line_score_cache_clear()
{
    for (cache_entry& e : entries)
        e.section = -1;
    entries_ready = true;
    counts = {0, 0};
}

void line_window_scores_cached(int section, float scores[lines_per_section], int mode)
{
    if (!entries_ready)
        line_score_cache_clear();
    ++counts.lookups;
    const uint64_t fingerprint = window_fingerprint(section, mode);
    cache_entry& e = entries[(unsigned)(section * 4 + (mode & 3)) % cache_entries];
    if (e.section != section || e.mode != mode || e.fingerprint != fingerprint) {
        ++counts.misses;
        line_window_scores(section, e.scores, mode);
        e.section = section;
        e.mode = mode;
        e.fingerprint = fingerprint;
    }
    std::memcpy(scores, e.scores, sizeof e.scores);
}

line_score_cache_stats line_score_cache_counts()
{
    return counts;
}
