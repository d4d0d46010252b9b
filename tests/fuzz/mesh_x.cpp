// Loads arbitrary bytes as a DirectX .x mesh, text or binary.
#include "scene/loaders/CXMeshFileLoader.h"
#include "tests/fuzz/mesh_loader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzMeshLoader([](const MeshLoaderFuzzContext& context) -> ulx::scene::IMeshLoader* {
        return new ulx::scene::CXMeshFileLoader(context.sceneManager, context.fileSystem);
    }, data, size, "fuzz.x");
}
