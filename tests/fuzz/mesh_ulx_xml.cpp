// Loads arbitrary bytes as an engine mesh XML file; its materials name
// textures that the empty file system does not hold.
#include "scene/loaders/CUlxMeshFileLoader.h"
#include "tests/fuzz/mesh_loader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzMeshLoader([](const MeshLoaderFuzzContext& context) -> ulx::scene::IMeshLoader* {
        return new ulx::scene::CUlxMeshFileLoader(context.sceneManager, context.fileSystem);
    }, data, size, "fuzz.xml");
}
