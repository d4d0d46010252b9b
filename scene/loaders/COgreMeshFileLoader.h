#pragma once
// Reads binary Ogre meshes (names containing ".mesh", serializer versions
// 1.30, 1.40 and 1.41) with the material script and the skeleton beside
// them. Without a skeleton the result is a static mesh of one buffer per
// sub-mesh in the file's coordinates, wrapped as an animated mesh of type 5;
// with one it is a finalized skinned mesh, x mirrored and the winding
// reversed to match the mirrored bones. A chunk that does not fit its
// parent or the file ends the reading there; what was read before it is
// built.

#include "foundation/core/quaternion.h"
#include "foundation/core/vector3d.h"
#include "scene/IMeshLoader.h"
#include "video/SMaterial.h"

#include <string>
#include <vector>

namespace ulx::io {
class IFileSystem;
class IReadFile;
} // namespace ulx::io

namespace ulx::video {
class IVideoDriver;
}

namespace ulx::scene {

class CSkinnedMesh;
class IMeshBuffer;
class SMesh;

class COgreMeshFileLoader : public IMeshLoader
{
public:
    // Holds a reference to each; either may be null (no script, skeleton
    // or texture is then found).
    COgreMeshFileLoader(io::IFileSystem* fileSystem, video::IVideoDriver* driver);
    ~COgreMeshFileLoader() override;

    bool isALoadableFileExtension(const char* fileName) const override;
    // Null for another header id or version line, or a file without a mesh
    // chunk.
    IAnimatedMesh* createMesh(io::IReadFile* file) override;

    // Joints deeper than this are left at the root: the skinned mesh walks
    // its joint tree recursively.
    static constexpr u32 MaxJointDepth = 256;

    struct OgreVertexElement
    {
        u16 Source = 0;
        u16 Type = 0;
        u16 Semantic = 0;
        // In floats.
        u16 Offset = 0;
        u16 Index = 0;
    };
    struct OgreVertexBuffer
    {
        u16 BindIndex = 0;
        // In floats.
        u16 VertexSize = 0;
        std::vector<f32> Data;
    };
    struct OgreVertexData
    {
        u32 VertexCount = 0;
        std::vector<OgreVertexElement> Elements;
        std::vector<OgreVertexBuffer> Buffers;
    };
    struct OgreBoneAssignment
    {
        u32 Vertex = 0;
        u16 Bone = 0;
        f32 Weight = 0;
    };
    struct OgreTextureAlias
    {
        std::string First;
        std::string Second;
    };
    struct OgreSubMesh
    {
        std::string Material;
        bool SharesVertexData = false;
        std::vector<u32> Indices;
        OgreVertexData VertexData;
        u16 Operation = 4;
        std::vector<OgreTextureAlias> TextureAliases;
        std::vector<OgreBoneAssignment> BoneAssignments;
        bool Indices32Bit = false;
    };
    struct OgreMesh
    {
        bool SkeletallyAnimated = false;
        OgreVertexData VertexData;
        std::vector<OgreSubMesh> SubMeshes;
        std::vector<OgreBoneAssignment> BoneAssignments;
        core::vector3df BoundsMin;
        core::vector3df BoundsMax;
        f32 Radius = 0;
    };

    struct OgreTextureUnit
    {
        std::string Filename;
        std::string Alias;
        std::string Arguments[3];
    };
    struct OgrePass
    {
        video::SMaterial Material;
        OgreTextureUnit Texture;
        bool AmbientVertexColour = false;
        bool DiffuseVertexColour = false;
        bool SpecularVertexColour = false;
        bool EmissiveVertexColour = false;
        u32 MaxLights = 8;
        f32 PointSize = 1.0f;
        bool PointSprites = false;
        u32 PointSizeMin = 0;
        u32 PointSizeMax = 0;
    };
    struct OgreTechnique
    {
        std::string Name;
        std::string Scheme;
        u16 LODIndex = 0;
        std::vector<OgrePass> Passes;
    };
    struct OgreMaterial
    {
        std::string Name;
        bool ReceiveShadows = true;
        bool TransparencyCastsShadows = false;
        std::vector<f32> LODDistances;
        std::vector<OgreTechnique> Techniques;
    };

    struct OgreBone
    {
        std::string Name;
        core::vector3df Position;
        core::quaternion Orientation;
        core::vector3df Scale{1, 1, 1};
        u16 Handle = 0;
        u16 Parent = 0xFFFF;
    };
    struct OgreKeyframe
    {
        u16 BoneHandle = 0;
        f32 Time = 0;
        core::vector3df Position;
        core::quaternion Orientation;
        core::vector3df Scale{1, 1, 1};
    };
    struct OgreAnimation
    {
        std::string Name;
        f32 Length = 0;
        std::vector<OgreKeyframe> Keyframes;
    };

private:
    struct SInput;
    struct SChunk;

    bool readChunkHeader(SInput& in, SChunk& chunk, u32 parentEnd);
    void skipChunk(SInput& in, const SChunk& chunk);
    void readTopChunks(SInput& in, io::IReadFile* file);
    void readMeshChunk(SInput& in, const SChunk& chunk, OgreMesh& mesh, io::IReadFile* file);
    void readSubMeshChunk(SInput& in, const SChunk& chunk, OgreSubMesh& subMesh);
    void readVertexData(SInput& in, const SChunk& chunk, OgreVertexData& data);
    void readElementList(SInput& in, const SChunk& chunk, OgreVertexData& data);
    void readVertexBufferChunk(SInput& in, const SChunk& chunk, OgreVertexData& data);
    void readBoneAssignment(SInput& in, const SChunk& chunk, std::vector<OgreBoneAssignment>& out);

    struct SScript;
    void readMaterialScript(io::IReadFile* meshFile);
    void readTechniqueBlock(SScript& script, u32 material);
    void readPassBlock(SScript& script, OgreTechnique& technique);
    void readTextureUnit(SScript& script, OgrePass& pass, u32 unit);
    static void nextScriptToken(SScript& script, std::string& token, bool stopAtLineEnd = false);
    static bool readScriptColour(SScript& script, video::SColor& colour);
    void applySubMeshMaterial(IMeshBuffer* buffer, const std::string& name);

    bool readSkeletonFile(io::IReadFile* meshFile, const std::string& name);

    void rememberMeshDirectory(io::IReadFile* file);
    void releaseMeshRecords();
    void releaseResult();
    void buildResultMesh();
    IMeshBuffer* buildStaticBuffer(const OgreSubMesh& subMesh, const OgreVertexData& data, bool twoCoords);
    void buildSkinnedBuffer(const OgreSubMesh& subMesh, const OgreVertexData& data);
    void buildJoints();
    // The vertices a sub-mesh's buffer gets: what 16-bit indices reach, and
    // none once the load's budget is spent.
    u32 usableVertexCount(const OgreVertexData& data);

    io::IFileSystem* FileSystem;
    video::IVideoDriver* Driver;
    std::string VersionLine;
    bool Swapped = false;
    std::vector<OgreMesh> Meshes;
    std::string MeshDirectory;
    std::vector<OgreMaterial> Materials;
    std::vector<OgreBone> Bones;
    std::vector<OgreAnimation> Animations;
    SMesh* StaticResult = nullptr;
    CSkinnedMesh* SkinnedResult = nullptr;
    u32 TextureCoordinateCount = 0;
    // Shared vertex data is copied into every sub-mesh that uses it, so a
    // small file could ask for far more vertices than it holds.
    u64 VertexBudget = 0;
    bool BadChunkReported = false;
    bool BadValueReported = false;
};

} // namespace ulx::scene
