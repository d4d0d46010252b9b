// Loads arbitrary bytes as the MTL file of a fixed OBJ file that uses the
// first materials on a textured quad.
#include "tests/fuzz/obj_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const std::string obj = "mtllib fuzz.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\n"
                                   "usemtl a\nf 1/1 2/2 3/1 4/2\ng second\nusemtl b\nf 1 2 3\nusemtl c\nf 3 4 1\n";
    return fuzzObj(obj, std::string(reinterpret_cast<const char*>(data), size));
}
