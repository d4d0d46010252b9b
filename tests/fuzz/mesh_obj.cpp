// Loads arbitrary bytes as an OBJ file; the bytes after the first zero byte,
// if any, are the MTL file "fuzz.mtl" that its mtllib lines may name.
#include "tests/fuzz/obj_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const auto [obj, mtl] = splitFuzzObj(data, size);
    return fuzzObj(obj, mtl);
}
