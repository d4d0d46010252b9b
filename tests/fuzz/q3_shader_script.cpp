// Parses arbitrary text as Quake 3 shader scripts and entity text.
#include "tests/fuzz/q3_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzQ3Script(data, size);
}
