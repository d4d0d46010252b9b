#pragma once
// Reads DirectX X files, text or uncompressed binary, into a finalized
// CSkinnedMesh, for names ending in ".x": meshes with their normals,
// texture coordinates, colours and materials, frames as joints, skin
// weights and animation keys. A parse error keeps what was read before it.

#include "foundation/core/ulxArray.h"
#include "scene/IMeshLoader.h"
#include "scene/ISkinnedMesh.h"
#include "scene/loaders/CXFileReader.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace ulx::io {
class IFileSystem;
}

namespace ulx::scene {

class CSkinnedMesh;
class ISceneManager;
class SSkinMeshBuffer;

class CXMeshFileLoader : public IMeshLoader
{
public:
    // Keeps both pointers without references; either may be null (no
    // textures are then looked up or loaded).
    CXMeshFileLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem);
    ~CXMeshFileLoader() override;

    bool isALoadableFileExtension(const char* fileName) const override;
    // A new finalized skinned mesh with one reference, or null when the
    // header is refused.
    IAnimatedMesh* createMesh(io::IReadFile* file) override;

    // One Mesh object as read, before it becomes buffers.
    struct SXMesh
    {
        u32 MaxSkinWeightsPerVertex = 0;
        u32 MaxSkinWeightsPerFace = 0;
        u32 BoneCount = 0;
        // Per face of the file: 3 x the triangles it was cut into.
        core::array<u32> IndexCountPerFace;
        core::array<SSkinMeshBuffer*> Buffers;
        core::array<video::S3DVertex> Vertices;
        core::array<u32> Indices;
        core::array<u32> FaceMaterials;
        core::array<video::SMaterial> Materials;
        s32 AttachedJoint = -1;
        bool HasSkinning = false;
        bool HasVertexColors = false;
        // Per weight read: its joint and its place in that joint's list.
        core::array<u32> WeightJoints;
        core::array<u32> WeightSlots;
    };

    struct SXTemplateMaterial
    {
        core::stringc Name;
        video::SMaterial Material;
    };

    // Frames may nest this deep; a deeper Frame fails.
    static constexpr u32 MaxFrameDepth = 256;
    // Materials of all meshes of one file: buffer numbers are 16-bit and a
    // record's material numbers signed 16-bit, and references copy template
    // materials, so a small file could ask for millions.
    static constexpr u32 MaxMaterials = 32767;

private:
    bool readAndBuild(io::IReadFile* file);
    void resetParseState();

    bool parseTopLevel();
    bool parseDataObjectTemplate();
    bool parseDataObjectMesh(SXMesh& mesh);
    bool parseDataObjectMeshNormals(SXMesh& mesh);
    bool parseDataObjectMeshTextureCoords(SXMesh& mesh);
    bool parseDataObjectMeshVertexColors(SXMesh& mesh);
    bool parseDataObjectMeshMaterialList(SXMesh& mesh);
    bool parseDataObjectDeclData(SXMesh& mesh);
    bool parseDataObjectMaterial(video::SMaterial& material);
    bool parseDataObjectTextureFilename(core::stringc& name);
    void loadTexture(video::SMaterial& material, u32 layer, const core::stringc& name);
    // False, with the report, when the file already gave MaxMaterials.
    bool countMaterial();

    bool parseDataObjectFrame(ISkinnedMesh::SJoint* parent);
    bool parseDataObjectFrameTransformMatrix(core::matrix4& matrix);
    bool parseDataObjectXSkinMeshHeader(SXMesh& mesh);
    bool parseDataObjectSkinWeights(SXMesh& mesh);
    bool parseDataObjectAnimationSet();
    bool parseDataObjectAnimation();
    bool parseDataObjectAnimationKey(ISkinnedMesh::SJoint* joint);

    // The first joint of exactly that name, or a new one without parent.
    ISkinnedMesh::SJoint* jointNamed(const core::stringc& name, u32& index);
    // Links a joint found again to a frame's joint, unless that would give
    // it a second parent or make it its own ancestor.
    void linkToParent(ISkinnedMesh::SJoint* joint, ISkinnedMesh::SJoint* parent);

    void assemble(SXMesh& mesh);

    ISceneManager* SceneManager;
    io::IFileSystem* FileSystem;
    CSkinnedMesh* AnimatedMesh = nullptr;
    CXFileReader Reader;
    core::array<SXMesh*> Meshes;
    core::array<SXTemplateMaterial> TemplateMaterials;
    // Template material numbers by name, for the references.
    std::unordered_map<std::string, std::vector<u32>> TemplateIndex;
    u32 MaterialCount = 0;
    // The parent of every joint that frames gave one.
    std::unordered_map<const ISkinnedMesh::SJoint*, ISkinnedMesh::SJoint*> Parents;
    u32 FrameDepth = 0;
};

} // namespace ulx::scene
