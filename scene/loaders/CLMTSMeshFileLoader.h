#pragma once
// Reads LMTS files (names containing ".lmts"): light-mapped triangle
// subsets, each one buffer of unshared two-coordinate vertices with a base
// texture and a light map, as a static mesh wrapped as an animated mesh of
// type 7. A file whose magic is stored reversed is read byte-swapped.

#include "scene/IMeshLoader.h"
#include "foundation/core/ulxString.h"
#include "video/S3DVertex.h"

#include <vector>

namespace ulx::io {
class IAttributes;
class IFileSystem;
}

namespace ulx::video {
class IVideoDriver;
}

namespace ulx::scene {

class SMesh;

class CLMTSMeshFileLoader : public IMeshLoader
{
public:
    // The file system and the driver are referenced (either may be null: no
    // textures); the parameters are not, and must outlive the loader.
    CLMTSMeshFileLoader(io::IFileSystem* fileSystem, video::IVideoDriver* driver, io::IAttributes* parameters);
    ~CLMTSMeshFileLoader() override;

    bool isALoadableFileExtension(const char* fileName) const override;
    // Null for a null file, a wrong block id or tables the file cannot hold.
    IAnimatedMesh* createMesh(io::IReadFile* file) override;

    struct SHeader
    {
        u32 MagicId = 0;
        u32 Version = 0;
        u32 HeaderSize = 0;
        u16 TextureCount = 0;
        u16 SubsetCount = 0;
        u32 TriangleCount = 0;
        u16 SubsetSize = 0;
        u16 VertexDataSize = 0;
    };
    struct STexture
    {
        core::stringc Name;
        u16 Flags = 0;
    };
    struct SSubset
    {
        u32 Offset = 0;
        u32 Count = 0;
        u16 TextureId1 = 0;
        u16 TextureId2 = 0;
    };
    struct SVertex
    {
        core::vector3df Position;
        core::vector2df TexCoords;
        core::vector2df LightmapCoords;
    };

private:
    void buildBuffers(SMesh* mesh, const char* fileName);
    void loadTextures(SMesh* mesh);
    void clearTables();

    io::IFileSystem* FileSystem;
    video::IVideoDriver* Driver;
    io::IAttributes* Parameters;
    SHeader Header;
    std::vector<STexture> Textures;
    std::vector<SSubset> Subsets;
    std::vector<SVertex> Triangles;
};

} // namespace ulx::scene
