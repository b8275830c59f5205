// Fuzz target: the racing-line file reader. Afterwards every slot either
// holds a path of 1 .. kMaxLinePoints points in reach with its run counts
// in range and an id of its own, or is empty; the thinning keeps that so;
// and writing the store and reading it back gives the same lines. The
// analysis and the pick over what was read have their own target
// (line_analysis), whose fixed-size dynamic programme costs more than a
// whole read.
#include "lines_fuzz.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lines_fuzz::read_input(data, size);
    prune_ai_lines();
    int lines = lines_fuzz::check_store();

    char* written = nullptr;
    size_t written_size = 0;
    if (file_stream* out = file_open_memory_output(&written, &written_size)) {
        write_lines_stream(out);
        file_close(out);
    }
    if (written) {
        lines_fuzz::make_table();
        if (file_stream* again = file_open_bytes(written, written_size, 0)) {
            if (read_lines_stream(again) != lines)
                __builtin_trap();
            file_close(again);
        }
        free(written);
    }
    if (lines_fuzz::check_store() != lines)
        __builtin_trap();
    lines_fuzz::finish();
    return 0;
}
