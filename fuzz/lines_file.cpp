// Fuzz target: the racing-line file reader. Afterwards every slot either
// holds a path of 1 .. kMaxLinePoints points in reach with its run counts
// in range and an id of its own, or is empty; the thinning keeps that so;
// and writing the store and reading it back gives as many lines, as
// sound. The analysis and the pick over what was read have their own
// target (line_analysis): each costs about what a whole read does.
#include "lines_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lines_fuzz::read_input(data, size);
    prune_ai_lines();
    int lines = lines_fuzz::check_store();

    const char* text;
    size_t written;
    if (lines_fuzz::write_store(&text, &written)) {
        lines_fuzz::make_table();
        file_fuzz::input_stream again(text, written);
        if (again.stream && read_lines_stream(again.stream) != lines)
            __builtin_trap();
    }
    if (lines_fuzz::check_store() != lines)
        __builtin_trap();
    lines_fuzz::finish();
    return 0;
}
