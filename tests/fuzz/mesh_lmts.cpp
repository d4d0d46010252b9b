// Loads arbitrary bytes as an .lmts mesh, in either byte order.
#include "scene/loaders/CLMTSMeshFileLoader.h"
#include "tests/fuzz/mesh_loader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzMeshLoader([](const MeshLoaderFuzzContext& c) -> ulx::scene::IMeshLoader* {
        return new ulx::scene::CLMTSMeshFileLoader(c.fileSystem, c.driver, c.sceneManager->parameters());
    }, data, size, "fuzz.lmts");
}
