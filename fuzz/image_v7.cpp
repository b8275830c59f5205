// Fuzz target: read_v7 on a stream over the input, after the first token is
// read as the texture cache reads it.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_token_image_reader(read_v7, data, size);
}
