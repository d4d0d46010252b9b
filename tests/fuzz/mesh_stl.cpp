// Loads arbitrary bytes as an .stl mesh, text or binary.
#include "scene/loaders/CSTLMeshFileLoader.h"
#include "tests/fuzz/mesh_loader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzMeshLoader([](const MeshLoaderFuzzContext&) -> ulx::scene::IMeshLoader* {
        return new ulx::scene::CSTLMeshFileLoader();
    }, data, size, "fuzz.stl");
}
