#pragma once
// Reads DeleD map files (names containing ".dmf"), a text format of lines
// and ";" fields, into a static mesh of one light-mapped buffer per
// material, wrapped as an animated mesh of type 0. Steered by the scene
// manager's parameters "DMF_TexturePath", "DMF_MaterialsDir",
// "DMF_AlphaRef" and "DMF_FlipAlpha".

#include "scene/IMeshLoader.h"

namespace ulx::io {
class IFileSystem;
}

namespace ulx::scene {

class ISceneManager;

class CDMFLoader : public IMeshLoader
{
public:
    // Keeps both pointers without references; a null scene manager loads
    // no textures and sets no ambient light.
    CDMFLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem);

    bool isALoadableFileExtension(const char* fileName) const override;
    // Null for a null file or one without lines; a file whose header is
    // refused gives an empty mesh.
    IAnimatedMesh* createMesh(io::IReadFile* file) override;

private:
    ISceneManager* SceneManager;
    io::IFileSystem* FileSystem;
};

} // namespace ulx::scene
