// Loads arbitrary bytes as a Milkshape .ms3d mesh.
#include "scene/loaders/CMS3DMeshFileLoader.h"
#include "tests/fuzz/mesh_loader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzMeshLoader([](const MeshLoaderFuzzContext& context) -> ulx::scene::IMeshLoader* {
        return new ulx::scene::CMS3DMeshFileLoader(context.driver);
    }, data, size, "fuzz.ms3d");
}
