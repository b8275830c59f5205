// Fuzz target: the demo reader. The input is a whole ".tqdemo" file (header,
// track line, rider block, chunks). Whatever opens is read over a run of
// tics with its riders in slots, walked back and read again; the reader
// never stores a state for a slot it was not given, never reads past the
// input and never walks back before the first chunk.
#include "file_fuzz.h"

#include "replay/demo_play.h"
#include "replay/state_history.h"

#include "core/files.h"
#include "core/hooks.h"
#include "race/session.h"
#include "riders/rider.h"

#include <cstdint>

namespace {

constexpr int kFirstSlot = 20;

void check_position(size_t size)
{
    demo_reader_position p = demo_reader_state();
    if (p.read_position < p.data_start || p.read_position > int64_t(size))
        __builtin_trap();
}

void check_slots()
{
    for (int k = 0; k < rider_slot_count; ++k) {
        bool given = k >= kFirstSlot && k < kFirstSlot + demo_rider_count();
        if (!given && history_tic(k, history_head(k)) >= 0)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    file_fuzz::quiet_core();
    race_session_reset();
    reset_state_history();
    current_tic = 0;
    if (open_demo_playback_stream(file_open_bytes(data, size, 0))) {
        int riders = demo_rider_count();
        if (riders < 0 || riders > 160)
            __builtin_trap();
        for (int k = 0; k < riders && kFirstSlot + k < rider_slot_count; ++k)
            map_demo_rider(k, kFirstSlot + k);
        for (current_tic = 0; current_tic < 1200; current_tic += 24)
            read_demo_chunks();
        check_position(size);
        seek_demo_to_tic(300);
        current_tic = 300;
        reset_state_history();
        for (int n = 0; n < 8; ++n, current_tic += 24)
            read_demo_chunks();
        check_position(size);
        seek_demo_to_tic(0);
        read_demo_chunks();
        check_position(size);
        check_slots();
        close_demo_playback();
    }
    reset_state_history();
    current_tic = 0;
    core_reset_hooks();
    return 0;
}
