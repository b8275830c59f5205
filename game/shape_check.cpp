// The stock-shape digest and its expected values.
#include "game/shape_check.h"

#include "core/digest.h"
#include "core/files.h"
#include "platform/log.h"

#include <array>
#include <cstring>

const char* const kStockShapeFiles[7] = {
    "@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp", "@generic_swingarm.shp",
    "@front_wheel.shp",   "@rear_wheel.shp",         "@generic_rider.shp",
};

namespace {

// The digests of the stock shapes we ship. The default data holds no shapes
// yet, so nothing matches until the riders bring them and their digests.
constexpr std::array<const char*, 0> kExpectedShapeDigests{};

} // namespace

void stock_shape_digest(char hex[41])
{
    ripemd160_context context;
    ripemd160_init(&context);
    for (const char* name : kStockShapeFiles) {
        file_stream* stream = file_open(name, "rb");
        if (!stream)
            continue;
        char block[1024];
        size_t n;
        while ((n = file_read(stream, block, sizeof block)) > 0)
            ripemd160_update(&context, block, int(n));
        file_close(stream);
    }
    ripemd160_final(&context);
    ripemd160_hex(context.digest, hex);
}

int check_stock_shapes()
{
    char hex[41];
    stock_shape_digest(hex);
    for (const char* expected : kExpectedShapeDigests)
        if (strcmp(hex, expected) == 0)
            return 1;
    log_printf("Fixed file mismatch\n");
    return 0;
}
