#pragma once
// Reads Quake 3 levels (names containing ".bsp") and shader scripts (names
// containing ".shader") into a CQ3LevelMesh.

#include "scene/IMeshLoader.h"

namespace ulx::io {
class IFileSystem;
}

namespace ulx::scene {

class ISceneManager;

class CBSPMeshFileLoader : public IMeshLoader
{
public:
    // Keeps a reference to the file system; the scene manager is not counted.
    CBSPMeshFileLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem);
    ~CBSPMeshFileLoader() override;

    bool isALoadableFileExtension(const char* fileName) const override;
    // Tests the file's own name, not lower-cased: a level with its models
    // and liquid scripts, else (".shader") a level mesh holding that script's
    // shaders. A new mesh with one reference, or null.
    IAnimatedMesh* createMesh(io::IReadFile* file) override;

private:
    ISceneManager* SceneManager;
    io::IFileSystem* FileSystem;
};

} // namespace ulx::scene
