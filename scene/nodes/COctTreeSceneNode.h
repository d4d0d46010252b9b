#pragma once
// Draws a static mesh through an octree: the mesh's buffers are copied into
// chunks of the first buffer's vertex kind, their triangles sorted into
// nested boxes, and each frame only the triangles of boxes not wholly
// outside the camera's frustum are drawn, one draw per material and pass.
// The node keeps no reference to the mesh.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "scene/ISceneNode.h"
#include "scene/nodes/OctTree.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"

#include <memory>
#include <vector>

namespace ulx::scene {

class IMesh;
class IMeshBuffer;

class COctTreeSceneNode : public ISceneNode
{
public:
    static constexpr u32 typeIdValue = makeNodeTypeId('o', 'c', 't', 't');

    COctTreeSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id, s32 minimalPolysPerNode = 512);
    ~COctTreeSceneNode() override;

    // Replaces any earlier tree; false only for a null mesh.
    bool createTree(IMesh* mesh);
    void deleteTree();

    void registerForDrawing() override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    video::SMaterial* material(u32 i) override;
    u32 materialCount() const override { return Materials.size(); }
    u32 typeId() const override { return typeIdValue; }

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // The vertex kind of the filled tree, -1 without one.
    s32 vertexType() const { return VertexType; }
    s32 minimalPolysPerNode() const { return MinimalPolysPerNode; }
    // Cells of the filled tree; 0 without one.
    s32 cellCount() const;
    // How many times the tree was built, for tests of the attribute reading.
    u32 buildCount() const { return BuildCount; }

private:
    template <class T>
    void appendChunk(const IMeshBuffer* buffer, std::vector<typename OctTree<T>::SMeshChunk>& chunks);
    template <class T>
    void drawTree(OctTree<T>& tree, const std::vector<typename OctTree<T>::SMeshChunk>& chunks,
                  const SCameraFrustum& frustum, bool transparentPass);
    bool isTransparent(const video::SMaterial& material) const;

    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    std::unique_ptr<OctTree<video::S3DVertex>> StandardTree;
    std::vector<OctTree<video::S3DVertex>::SMeshChunk> StandardChunks;
    std::unique_ptr<OctTree<video::S3DVertex2TCoords>> TwoCoordsTree;
    std::vector<OctTree<video::S3DVertex2TCoords>::SMeshChunk> TwoCoordsChunks;
    std::unique_ptr<OctTree<video::S3DVertexTangents>> TangentsTree;
    std::vector<OctTree<video::S3DVertexTangents>::SMeshChunk> TangentsChunks;
    s32 VertexType = -1;
    core::array<video::SMaterial> Materials;
    core::stringc MeshName;
    s32 MinimalPolysPerNode;
    s32 PassCount = 0;
    u32 BuildCount = 0;
};

} // namespace ulx::scene
