// Loads arbitrary bytes as the MTL file of a fixed OBJ file that uses the
// first materials on a textured quad.
#include "tests/fuzz/obj_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    return fuzzObj(fuzzMtlHost(), std::string(reinterpret_cast<const char*>(data), size));
}
