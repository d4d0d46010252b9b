#pragma once
// Reads Wavefront OBJ text meshes (names containing ".obj") with the MTL
// material files they name, into one static mesh of one buffer per material
// (and group, unless "OBJ_IgnoreGroups"), wrapped as an animated mesh of
// type 3. A material whose vertices pass what 16-bit indices reach goes on
// in a further buffer of the same material.

#include "scene/IMeshLoader.h"

namespace ulx::io {
class IFileSystem;
}

namespace ulx::scene {

class ISceneManager;

class COBJMeshFileLoader : public IMeshLoader
{
public:
    // The scene manager is not referenced and must outlive the loader; the
    // file system is.
    COBJMeshFileLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem);
    ~COBJMeshFileLoader() override;

    bool isALoadableFileExtension(const char* fileName) const override;
    // Null for an empty file or one whose faces give no triangle.
    IAnimatedMesh* createMesh(io::IReadFile* file) override;

    // One material record of a load: a material (MTL name, OBJ group) and
    // the buffers its faces fill.
    struct SObjMtl;

private:
    struct SLoad;

    ISceneManager* SceneManager;
    io::IFileSystem* FileSystem;
};

} // namespace ulx::scene
