// The window score cache: the scores served are the analysis's own, and a
// change to any slot the window reads is seen, in a section the window
// reaches once and in a short normal lap that it goes round again and again.
#include "line_table_fixture.h"

#include "riders/line_analysis.h"
#include "riders/line_score_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

struct change_case {
    const char* what;
    int section;
    std::function<void(racing_line*)> apply;
};

TEST(LineScoreCache, EveryChangeInTheWindowIsSeen)
{
    const change_case cases[] = {
        {"a failed run in the first lap", 1, [](racing_line* l) { l->runs_failed += 1; }},
        {"a completed run in the looped section", 2, [](racing_line* l) { l->runs_completed += 1; }},
        {"a slower time in the looped section", 2, [](racing_line* l) { l->sum_section_tics += 640; }},
        {"a moved end point in the looped section", 2,
         [](racing_line* l) { l->points[l->point_count - 1].x += 1.0f; }},
        {"a new line id in the looped section", 2, [](racing_line* l) { l->line_id += 100; }},
    };
    for (const change_case& c : cases) {
        // Two first-lap sections and a normal lap of one, which the window
        // from section 0 reaches seven times.
        line_table t(2, 1);
        for (int s = 0; s < 3; ++s)
            for (int lane = 0; lane < 3; ++lane)
                t.lane(s, lane, lane, 6, lane, 300 + 50 * lane);
        line_score_cache_clear();
        float cached[lines_per_section], fresh[lines_per_section];
        line_window_scores_cached(0, cached, cost_mode_safe);
        line_window_scores_cached(0, cached, cost_mode_safe);
        EXPECT_EQ(line_score_cache_counts().misses, 1) << c.what;

        c.apply(t.slot(c.section, 1));
        line_window_scores_cached(0, cached, cost_mode_safe);
        line_window_scores(0, fresh, cost_mode_safe);
        EXPECT_EQ(line_score_cache_counts().misses, 2) << c.what;
        EXPECT_EQ(std::memcmp(cached, fresh, sizeof cached), 0) << c.what;
    }
}

TEST(LineScoreCache, SectionsAndModesKeepTheirOwnEntries)
{
    line_table t(2, 1);
    for (int s = 0; s < 3; ++s)
        t.lane(s, 0, 0, 6, 1, 300);
    line_score_cache_clear();
    float scores[lines_per_section], fresh[lines_per_section];
    for (int round = 0; round < 2; ++round)
        for (int section = 0; section < 3; ++section)
            for (int mode = 0; mode < 4; ++mode) {
                line_window_scores_cached(section, scores, mode);
                line_window_scores(section, fresh, mode);
                EXPECT_EQ(std::memcmp(scores, fresh, sizeof scores), 0) << section << " " << mode;
            }
    EXPECT_EQ(line_score_cache_counts().lookups, 24);
    EXPECT_EQ(line_score_cache_counts().misses, 12);
}

} // namespace
