// Fuzz target: the ".series" reader and its standings. The input is the
// series file, optionally followed by a NUL byte and a standings file.
// Whatever is read keeps its counts within the limits and every place and
// rank within the columns, and scoring it never reads outside the tables.
#include "file_fuzz.h"

#include "race/points_series.h"

#include "terrain/track_catalogue.h"

#include "core/files.h"
#include "core/hooks.h"
#include "core/limits.h"

#include <cstdint>
#include <cstring>

namespace {

char folder_a[] = "tracks/ridgeback";
char folder_b[] = "tracks/stadium";
char* folders[] = {folder_a, folder_b};

void check(const points_series& s)
{
    if (s.rider_count < 0 || s.rider_count > kMaxSeriesRiders || s.event_count < 0 ||
        s.event_count > kMaxSeriesEvents || s.events_done < 0 || s.events_done > s.event_count)
        __builtin_trap();
    for (int e = 0; e < s.event_count; ++e) {
        const series_event& ev = s.events[e];
        if (ev.track < 0 || ev.track >= track_catalogue.count)
            __builtin_trap();
        for (int c = 0; c <= s.rider_count; ++c)
            if (ev.place[c] < 0 || ev.place[c] > s.rider_count || ev.rank[c] < 0 || ev.rank[c] > s.rider_count)
                __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    file_fuzz::quiet_core();
    track_catalogue = {folders, folders, 2};
    const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
    size_t series_size = nul ? (size_t)(nul - data) : size;
    points_series s;
    file_stream* in = file_open_bytes(data, series_size, 0);
    if (in && read_series_from(&s, in, "fuzz.series")) {
        if (nul) {
            file_stream* st = file_open_bytes(nul + 1, size - series_size - 1, 0);
            if (st) {
                read_series_standings_from(&s, st);
                file_close(st);
            }
        }
        check(s);
        long long sum = 0;
        for (int c = 0; c <= s.rider_count; ++c)
            sum += series_score(&s, c);
        (void)sum;
        free_series(&s);
    }
    if (in)
        file_close(in);
    track_catalogue = {};
    core_reset_hooks();
    return 0;
}
