// The stock shape digest.
#include "riders/stock_shapes.h"

#include "core/digest.h"
#include "core/files.h"

#include <cstring>

const char* const stock_shape_names[stock_shape_count] = {
    "@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp", "@generic_swingarm.shp",
    "@front_wheel.shp",   "@rear_wheel.shp",         "@generic_rider.shp",
};

// The shapes of the generated data set (tools/datagen writes them with a
// fixed print format). One set ships; the other two slots repeat it until a
// second shipped set needs one.
const char* const stock_shape_digests[stock_shape_digest_count] = {
    "58741e008a85b42d69880e5347a995394759629d",
    "58741e008a85b42d69880e5347a995394759629d",
    "58741e008a85b42d69880e5347a995394759629d",
};

void stock_shapes_digest(char hex[41])
{
    ripemd160_context digest;
    ripemd160_init(&digest);
    for (const char* name : stock_shape_names) {
        file_stream* stream = file_open(name, "rb");
        if (!stream)
            continue;
        char block[1024];
        size_t n;
        while ((n = file_read(stream, block, sizeof block)) > 0)
            ripemd160_update(&digest, block, (int)n);
        file_close(stream);
    }
    ripemd160_final(&digest);
    ripemd160_hex(digest.digest, hex);
}

int stock_shapes_match(const char* hex)
{
    for (const char* expected : stock_shape_digests)
        if (strcmp(hex, expected) == 0)
            return 1;
    return 0;
}
