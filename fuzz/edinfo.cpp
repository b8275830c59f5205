// Fuzz target: the editor's "edinfo" reader, then its writer and the reader
// again: the gradients stay within the limits with as many types as points
// and finite numbers, and what was written reads back to the same text.
#include "core/limits.h"
#include "editor/editor.h"
#include "track_fuzz.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

std::string written()
{
    track_fuzz::output_stream out;
    out.write_or_trap(editor_write_edinfo_stream);
    return std::string(out.data ? out.data : "", out.size);
}

void load(const void* data, size_t size)
{
    editor_free();
    dyn_array_init(&editor.gradients, int(sizeof(editor_gradient)));
    editor.selected_gradient = editor.selected_point = -1;
    track_fuzz::input_stream in(data, size);
    editor_load_stream(in.stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    track_fuzz::begin();
    load(data, size);
    if (editor.gradients.count > kMaxEditorGradients)
        __builtin_trap();
    for (int g = 0; g < editor.gradients.count; ++g) {
        const editor_gradient* e = static_cast<const editor_gradient*>(editor.gradients.data) + g;
        if (e->points.count != e->types.count || e->points.count > kMaxGradientPoints)
            __builtin_trap();
        if (!std::isfinite(e->x0) || !std::isfinite(e->z0) || !std::isfinite(e->x1) || !std::isfinite(e->z1))
            __builtin_trap();
        const float* p = static_cast<const float*>(e->points.data);
        for (int i = 0; i < 2 * e->points.count; ++i)
            if (!std::isfinite(p[i]))
                __builtin_trap();
    }
    std::string text = written();
    load(text.data(), text.size());
    if (written() != text)
        __builtin_trap();
    editor_free();
    track_fuzz::end();
    return 0;
}
