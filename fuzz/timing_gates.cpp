// Fuzz target: the "timing_gates" reader. The lap sequences stay within the
// lap gate list, every entry names a gate, and the racing-line tables exist
// exactly when there is timing.
#include "terrain/timing_gates.h"
#include "track_fuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    track_fuzz::begin();
    {
        track_fuzz::input_stream in(data, size);
        read_timing_gates_stream(in.stream);
    }
    const int gates = track.timing_gate_count;
    if (gates < 0 || gates > max_timing_gates || track.starting_gate_count < 0 ||
        track.starting_gate_count > max_starting_gates ||
        track.first_lap_length + track.normal_lap_length > lap_gate_list_room)
        __builtin_trap();
    if ((gates > 0) != (track.racing_line_table != nullptr))
        __builtin_trap();
    int counted = 0;
    for (int i = 0; i < track.first_lap_length + track.normal_lap_length; ++i) {
        int e = track.lap_gate_list[i];
        int g = e >= flagged_gate ? e - flagged_gate : e;
        if (g < 0 || g >= gates)
            __builtin_trap();
        counted += e < flagged_gate;
    }
    if (counted != track.first_lap_sections + track.normal_lap_sections)
        __builtin_trap();
    for (int i = 0; i < track.starting_gate_count; ++i)
        if (track.gate_statue[i] >= track.statues.count || !std::isfinite(track.starting_gate_heading[i]))
            __builtin_trap();
    track_fuzz::end();
    return 0;
}
