/*
 * Picks how to fill a CQ3LevelMesh by searching the file's name for a marker, which need not stand
 * at the end of it. The level path hands the open file to the mesh, while the script path passes
 * on only its name. The file system reference taken in the constructor is given back in the
 * destructor.
 */
#include "scene/loaders/CBSPMeshFileLoader.h"

#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "scene/loaders/CQ3LevelMesh.h"
#include "scene/loaders/MeshFileInput.h"

namespace ulx::scene {

CBSPMeshFileLoader::CBSPMeshFileLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem)
    : SceneManager(sceneManager), FileSystem(fileSystem)
{
    setDebugName("CBSPMeshFileLoader");
    if (FileSystem)
        FileSystem->addReference();
}

CBSPMeshFileLoader::~CBSPMeshFileLoader()
{
    if (FileSystem)
        FileSystem->releaseReference();
}

bool CBSPMeshFileLoader::isALoadableFileExtension(const char* fileName) const
{
    return meshfile::nameContains(fileName, ".bsp") || meshfile::nameContains(fileName, ".shader");
}

IAnimatedMesh* CBSPMeshFileLoader::createMesh(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    const char* name = file->fileName();
    if (meshfile::nameContains(name, ".bsp")) {
        auto* level = new CQ3LevelMesh(FileSystem, SceneManager);
        level->shaderByName("scripts/models.shader", true);
        level->shaderByName("scripts/liquid.shader", true);
        if (level->loadFile(file))
            return level;
        // A level that fails to load is dropped here, and control goes on to the script test,
        // which a name holding both markers still passes.
        level->releaseReference();
    }
    if (meshfile::nameContains(name, ".shader")) {
        auto* level = new CQ3LevelMesh(FileSystem, SceneManager);
        level->shaderByName(name, true);
        return level;
    }
    return nullptr;
}

} // namespace ulx::scene
