#pragma once
// Reads OCT level files (names containing ".oct"): polygons sorted into one
// light-mapped buffer per (lightmap, texture) pair, the texture files they
// name and the embedded 128 x 128 lightmaps, as one static mesh wrapped as
// an animated mesh of type 9.

#include "scene/IMeshLoader.h"

namespace ulx::io {
class IFileSystem;
}

namespace ulx::scene {

class ISceneManager;

class COCTLoader : public IMeshLoader
{
public:
    // The scene manager is not referenced and must outlive the loader (null:
    // no textures); the file system is referenced.
    COCTLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem);
    ~COCTLoader() override;

    bool isALoadableFileExtension(const char* fileName) const override;
    // Null for a null file or one shorter than its tables.
    IAnimatedMesh* createMesh(io::IReadFile* file) override;

private:
    ISceneManager* SceneManager;
    io::IFileSystem* FileSystem;
};

} // namespace ulx::scene
