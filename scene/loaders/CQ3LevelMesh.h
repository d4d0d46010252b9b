#pragma once
// A Quake 3 level read from a BSP file (magic "IBSP", version 46): its
// textures and lightmaps, faces grouped into mesh 0 by texture and lightmap
// or into mesh 1 by material when a script shader draws them, bezier
// patches tessellated at level 8, and the shader table and entity list of
// its scripts. Main thread only.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "scene/IQ3LevelMesh.h"
#include "scene/CMeshBuffer.h"
#include "scene/SMesh.h"

#include <vector>

namespace ulx::io {
class IFileSystem;
class IReadFile;
}
namespace ulx::video {
class ITexture;
class IVideoDriver;
}

namespace ulx::scene {

class ISceneManager;

class CQ3LevelMesh : public IQ3LevelMesh
{
public:
    // Loads "scripts/common.shader" through the file system. Without a scene
    // manager there is no driver and no texture is loaded.
    CQ3LevelMesh(io::IFileSystem* fileSystem, ISceneManager* sceneManager);
    ~CQ3LevelMesh() override;

    // Reads a level once; false (with a message) for a file that is not one
    // or whose lumps do not lie inside it.
    bool loadFile(io::IReadFile* file);

    u32 meshBufferCount() const override { return 0; }
    IMeshBuffer* meshBufferWithMaterial(const video::SMaterial&) const override { return nullptr; }
    IMeshBuffer* meshBuffer(u32) const override { return nullptr; }
    // Mesh 0's box; a zero box of the level's own while mesh 0 is null.
    const core::aabbox3df& boundingBox() const override;
    // Changes nothing while mesh 0 is null.
    void setBoundingBox(const core::aabbox3df& box) override;
    void setMaterialFlag(video::EMaterialFlag, bool) override {}
    void setHardwareMappingHint(s32, s32) override {}
    void setDirty(s32) override {}

    u32 frameCount() const override { return 1; }
    // Mesh 0, 1 or 2 (null before a level is read); null for other frames.
    IMesh* meshForFrame(s32 frame, s32 detailLevel = 255, s32 startFrame = -1, s32 endFrame = -1) override;
    s32 meshType() const override { return EAMT_BSP; }

    void releaseMesh(s32 index) override;
    const quake3::SShader* shaderByIndex(u32 index) override;
    const quake3::SShader* shaderByName(const char* name, bool nameIsFileName) override;
    const core::array<quake3::SShader>& entityList() override;

    // Parses script text with the shader callback, or as entity text with
    // the entity callback.
    void parseScriptText(const char* text, u32 size, bool asEntities);
    u32 shaderCount() const { return Shaders.size(); }
    // Every script file name tried so far.
    const core::array<core::stringc>& triedFiles() const { return TriedFiles; }

    static constexpr s32 patchTesselation = 8;

    // The raw records as the file gives them.
    struct SFace
    {
        s32 Texture = -1;
        s32 Type = 0;
        s32 FirstVertex = 0;
        s32 VertexCount = 0;
        s32 FirstMeshVertex = 0;
        s32 MeshVertexCount = 0;
        s32 Lightmap = -1;
        s32 PatchWidth = 0;
        s32 PatchHeight = 0;
    };
    struct SVertex
    {
        f32 Position[3];
        f32 TexCoords[2];
        f32 LightmapCoords[2];
        f32 Normal[3];
        u8 Color[4];
    };

private:
    struct STexShader
    {
        video::ITexture* Texture = nullptr;
        s32 ShaderID = -1;
    };

    void resetShaders();
    void releaseShaders();
    void releaseEntities();
    void addShaderFromScript(quake3::SVarGroupList* groups);
    void addEntityFromScript(quake3::SVarGroupList* groups);

    void loadTextures();
    s32 faceMaterial(video::SMaterial& material, const SFace& face);
    void buildMeshes();
    void addPolygon(SMeshBufferLightMap* buffer, const SFace& face, bool takeVertexColor);
    void addPatch(SMeshBufferLightMap* buffer, const SFace& face, bool takeVertexColor);
    bool spendBudget(u64 bytes);
    void removeEmptyBuffers();
    void recalculateBoundingBoxes();

    video::IVideoDriver* Driver = nullptr;
    io::IFileSystem* FileSystem = nullptr;
    core::stringc LevelName;

    core::array<STexShader> Textures;
    core::array<video::ITexture*> Lightmaps;

    std::vector<core::stringc> TextureNames;
    std::vector<u8> LightmapBytes;
    u32 LightmapCount = 0;
    std::vector<SVertex> Vertices;
    std::vector<SFace> Faces;
    std::vector<s32> MeshVertices;

    SMesh* Meshes[3] = {nullptr, nullptr, nullptr};
    core::aabbox3df EmptyBox{0, 0, 0, 0, 0, 0};

    // Separately allocated, so that records handed out stay where they are
    // while the table grows.
    core::array<quake3::SShader*> Shaders;
    core::array<core::stringc> TriedFiles;
    core::array<quake3::SShader> Entities;

    // What the built geometry may still take, in bytes: faces may name the
    // same vertices over and over, so a small file could otherwise ask for
    // any amount.
    u64 GeometryBudget = 0;
    bool BudgetReported = false;
    bool BadFaceReported = false;
};

} // namespace ulx::scene
