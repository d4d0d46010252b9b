#pragma once
// Reads B3D files (tagged chunks: textures, brushes, a node tree with
// meshes, bone weights and keys) into a finalized CSkinnedMesh, for names
// containing ".b3d". The whole file is read into memory; every chunk must
// lie inside its parent and every read inside its chunk, else the load
// fails.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "scene/IMeshLoader.h"
#include "scene/ISkinnedMesh.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"

#include <vector>

namespace ulx::scene {

class CSkinnedMesh;
class ISceneManager;
class SSkinMeshBuffer;

class CB3DMeshFileLoader : public IMeshLoader
{
public:
    // Keeps the scene manager without a reference; its driver loads the
    // textures (none without one).
    explicit CB3DMeshFileLoader(ISceneManager* sceneManager);

    bool isALoadableFileExtension(const char* fileName) const override;
    // A new finalized skinned mesh with one reference, or null.
    IAnimatedMesh* createMesh(io::IReadFile* file) override;

    // NODE chunks nest at most this deep.
    static constexpr u32 MaxNodeDepth = 256;

private:
    struct SB3dChunk
    {
        char tag[4];
        s64 length;
        s64 startPosition;
    };
    struct SB3dTexture
    {
        core::stringc fileName;
        s32 flags = 0;
        s32 blend = 0;
        s32 unused1 = 0, unused2 = 0;
        f32 uScale = 1, vScale = 1;
        s32 unused3 = 0;
    };
    struct SB3dMaterial
    {
        video::SMaterial material;
        f32 red = 1, green = 1, blue = 1, alpha = 1;
        f32 shininess = 0;
        s32 blend = 1;
        s32 effects = 0;
        // Texture record numbers, -1 for none (records may move as the list
        // grows, so no pointers).
        s32 textures[4] = {-1, -1, -1, -1};
    };

    bool readFile();
    bool readChunkTEXS();
    bool readChunkBRUS();
    bool readChunkNODE(ISkinnedMesh::SJoint* parent, u32 depth);
    bool readChunkMESH(ISkinnedMesh::SJoint* joint);
    bool readChunkVRTS(ISkinnedMesh::SJoint* joint);
    bool readChunkTRIS(SSkinMeshBuffer* buffer, u32 bufferIndex, u32 firstVertex);
    bool readChunkBONE(ISkinnedMesh::SJoint* joint);
    bool readChunkKEYS(ISkinnedMesh::SJoint* joint);
    void loadTextures(SB3dMaterial& brush);
    // False with the message when the brush index is neither -1 nor a brush.
    bool brushAt(s32 index, SB3dMaterial*& brush);

    // Chunk stack and bounded reads: every read stays inside the top chunk.
    // Reads a chunk header and pushes it; false (with the message) when its
    // length is negative or runs past its parent or the file.
    bool pushChunk();
    void popChunk() { ChunkStack.pop_back(); }
    s64 chunkEnd() const { return ChunkStack.empty() ? s64(Data.size()) : ChunkStack.back().startPosition + ChunkStack.back().length; }
    bool insideChunk() const { return Pos < chunkEnd(); }
    void skipChunk(const char* message);
    bool readS32(s32& out);
    bool readF32(f32& out);
    bool readF32s(f32* out, u32 count);
    core::stringc readString();
    bool failed(const char* message);
    bool tagIs(const char* tag) const;

    ISceneManager* SceneManager;
    CSkinnedMesh* AnimatedMesh = nullptr;
    core::stringc FileName;
    std::vector<u8> Data;
    s64 Pos = 0;
    std::vector<SB3dChunk> ChunkStack;
    std::vector<SB3dMaterial> Materials;
    std::vector<SB3dTexture> Textures;
    std::vector<video::S3DVertex2TCoords> BaseVertices;
    // Per base vertex: its place in the buffer that holds it, and that
    // buffer's number; -1 while no triangle has used it.
    std::vector<s32> SlotMap;
    std::vector<s32> BufferMap;
    bool NormalsInFile = false;
    bool ShowWarning = true;
};

} // namespace ulx::scene
