// Loads arbitrary bytes as a .b3d mesh.
#include "scene/loaders/CB3DMeshFileLoader.h"
#include "tests/fuzz/mesh_loader_fuzz.h"

// Runs the input through fuzzMeshLoader, which aborts if a loaded mesh breaks the invariants.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The lambda must capture nothing to convert to MeshLoaderMaker, a plain function pointer.
    return fuzzMeshLoader([](const MeshLoaderFuzzContext& context) -> ulx::scene::IMeshLoader* {
        return new ulx::scene::CB3DMeshFileLoader(context.sceneManager);
    }, data, size, "fuzz.b3d");
}
