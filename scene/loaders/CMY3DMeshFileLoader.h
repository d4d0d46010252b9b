#pragma once
// Reads MY3D files (names containing ".my3d"): id-tagged blocks of
// materials, with texture and light-map file names or light maps stored in
// the file, and meshes of unshared triangles, into a static mesh of
// light-mapped buffers per material, wrapped as an animated mesh of type 0.
// "MY3D_TexturePath" names the folder of second textures and light maps.

#include "foundation/core/ulxString.h"
#include "scene/IMeshLoader.h"

#include <vector>

namespace ulx::io {
class IFileSystem;
}

namespace ulx::video {
class ITexture;
}

namespace ulx::scene {

class IMeshBuffer;
class ISceneManager;

namespace levelfile {
class Cursor;
}

class CMY3DMeshFileLoader : public IMeshLoader
{
public:
    // The scene manager is kept without a reference (null: nothing loads);
    // the file system is referenced.
    CMY3DMeshFileLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem);
    ~CMY3DMeshFileLoader() override;

    bool isALoadableFileExtension(const char* fileName) const override;
    // Null, after an error message, for a file that breaks its layout.
    IAnimatedMesh* createMesh(io::IReadFile* file) override;

    struct SMyMaterialHeader
    {
        core::stringc Name;
        u32 Index = 0;
        // Alpha, red, green, blue from the low bytes.
        u32 Ambient = 0, Diffuse = 0, Emissive = 0, Specular = 0;
        f32 Transparency = 0;
        u32 TextureCount = 0;
    };
    struct SMyMaterialEntry
    {
        SMyMaterialHeader Header;
        core::stringc Texture1FileName = "null";
        core::stringc Texture2FileName = "null";
        video::ITexture* Texture1 = nullptr;
        video::ITexture* Texture2 = nullptr;
        s32 MaterialType = 0;
    };
    struct SMyMeshBufferEntry
    {
        u32 MaterialIndex = 0;
        IMeshBuffer* MeshBuffer = nullptr;
    };

private:
    SMyMaterialEntry* findMaterialEntry(u32 index);
    video::ITexture* readEmbeddedLightMap(levelfile::Cursor& in);

    ISceneManager* SceneManager;
    io::IFileSystem* FileSystem;
    std::vector<SMyMaterialEntry> MaterialEntries;
    std::vector<SMyMeshBufferEntry> MeshBufferEntries;
};

} // namespace ulx::scene
