// Loads arbitrary bytes as an .md2 mesh.
#include "scene/loaders/CMD2MeshFileLoader.h"
#include "tests/fuzz/mesh_loader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzMeshLoader([](const MeshLoaderFuzzContext&) -> ulx::scene::IMeshLoader* {
        return new ulx::scene::CMD2MeshFileLoader();
    }, data, size, "fuzz.md2");
}
