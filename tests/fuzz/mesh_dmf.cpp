// Loads arbitrary bytes as a .dmf map; its colour materials become textures
// of the null driver, dropped again before the next input.
#include "scene/loaders/CDMFLoader.h"
#include "tests/fuzz/mesh_loader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzMeshLoader([](const MeshLoaderFuzzContext& c) -> ulx::scene::IMeshLoader* {
        c.driver->clearTextures();
        return new ulx::scene::CDMFLoader(c.sceneManager, c.fileSystem);
    }, data, size, "fuzz.dmf");
}
