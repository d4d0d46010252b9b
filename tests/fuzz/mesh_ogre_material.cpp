// Loads arbitrary bytes as the material script of a fixed skinned Ogre mesh.
#include "tests/fuzz/ogre_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ogre_fuzz;
    static ulx::test::SilentLogger quiet;
    if (size > (1u << 20))
        return 0;
    const std::vector<ulx::u8> input(data, data + size);
    return check(load(fixedMesh(), input, fixedSkeleton()));
}
