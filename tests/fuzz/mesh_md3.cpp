// Loads arbitrary bytes as an .md3 mesh.
#include "scene/loaders/CMD3MeshFileLoader.h"
#include "tests/fuzz/mesh_loader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzMeshLoader([](const MeshLoaderFuzzContext&) -> ulx::scene::IMeshLoader* {
        return new ulx::scene::CMD3MeshFileLoader();
    }, data, size, "fuzz.md3");
}
