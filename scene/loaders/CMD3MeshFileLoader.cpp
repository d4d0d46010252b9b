/*
 * Picks files by name and leaves the parsing to a new CAnimatedMeshMD3, which is returned on
 * success.
 */
#include "scene/loaders/CMD3MeshFileLoader.h"

#include "scene/loaders/CAnimatedMeshMD3.h"
#include "scene/loaders/MeshFileInput.h"

namespace ulx::scene {

bool CMD3MeshFileLoader::isALoadableFileExtension(const char* fileName) const
{
    return meshfile::nameContains(fileName, ".md3");
}

IAnimatedMesh* CMD3MeshFileLoader::createMesh(io::IReadFile* file)
{
    auto* mesh = new CAnimatedMeshMD3();
    if (mesh->readFile(0, file))
        return mesh;
    // A refused mesh is given up here, partly filled or not.
    mesh->releaseReference();
    return nullptr;
}

} // namespace ulx::scene
