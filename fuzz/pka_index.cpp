// Fuzz target: the ".pka" archive index reader over arbitrary bytes. Whatever
// it accepts, every member must lie inside the archive.
#include "core/files.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    file_stream* stream = file_open_bytes(data, size, 0);
    if (!stream)
        return 0;
    int added = read_pka_index_from(stream, "fuzz.pka", 2, int64_t(size));
    file_close(stream);
    if (added != file_index_count())
        abort();
    for (int i = 0; i < file_index_count(); ++i) {
        const file_index_entry* entry = file_index_entry_at(i);
        if (entry->offset < 0 || entry->size < 0 || int64_t(entry->offset) + entry->size > int64_t(size))
            abort();
    }
    file_index_reset();
    return 0;
}
