/*
 * Picks files by name and leaves the parsing to a new CAnimatedMeshMD2, which is returned on
 * success.
 */
#include "scene/loaders/CMD2MeshFileLoader.h"

#include "scene/loaders/CAnimatedMeshMD2.h"
#include "scene/loaders/MeshFileInput.h"

namespace ulx::scene {

bool CMD2MeshFileLoader::isALoadableFileExtension(const char* fileName) const
{
    return meshfile::nameContains(fileName, ".md2");
}

IAnimatedMesh* CMD2MeshFileLoader::createMesh(io::IReadFile* file)
{
    auto* mesh = new CAnimatedMeshMD2();
    if (mesh->loadFile(file))
        return mesh;
    // A refused mesh is given up here, partly filled or not.
    mesh->releaseReference();
    return nullptr;
}

} // namespace ulx::scene
