// Loads arbitrary bytes as a .my3d mesh; the light maps it stores become
// textures of the null driver, dropped again before the next input.
#include "scene/loaders/CMY3DMeshFileLoader.h"
#include "tests/fuzz/mesh_loader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzMeshLoader([](const MeshLoaderFuzzContext& c) -> ulx::scene::IMeshLoader* {
        c.driver->clearTextures();
        return new ulx::scene::CMY3DMeshFileLoader(c.sceneManager, c.fileSystem);
    }, data, size, "fuzz.my3d");
}
