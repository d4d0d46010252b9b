#pragma once
// Reads the engine's mesh XML (names containing ".xml" or ".ulxmesh") into
// an animated mesh of one static frame. Keeps no state between loads.

#include "scene/IMeshLoader.h"

namespace ulx::io {
class IFileSystem;
}

namespace ulx::scene {

class ISceneManager;

class CUlxMeshFileLoader : public IMeshLoader
{
public:
    // Neither is referenced; both must outlive the loader.
    CUlxMeshFileLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem);

    bool isALoadableFileExtension(const char* fileName) const override;
    // Null when the file holds no "mesh" element; otherwise a mesh with
    // one reference, which may hold no buffer.
    IAnimatedMesh* createMesh(io::IReadFile* file) override;

private:
    ISceneManager* SceneManager;
    io::IFileSystem* FileSystem;
};

} // namespace ulx::scene
