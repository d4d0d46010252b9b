// Loads arbitrary bytes as an OBJ file; the bytes after the first zero byte,
// if any, are the MTL file "fuzz.mtl" that its mtllib lines may name.
#include "tests/fuzz/obj_fuzz.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t objSize = zero ? static_cast<size_t>(zero - data) : size;
    const std::string obj(reinterpret_cast<const char*>(data), objSize);
    const std::string mtl = zero ? std::string(reinterpret_cast<const char*>(zero + 1), size - objSize - 1) : "";
    return fuzzObj(obj, mtl);
}
