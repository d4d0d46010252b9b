// Loads arbitrary bytes as a Quake 3 level.
#include "tests/fuzz/q3_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzBsp(data, size);
}
