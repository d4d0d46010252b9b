#pragma once
// Shows one static mesh with the node's own copy of its materials (or the
// mesh's, with read-only materials), in the solid and/or transparent pass by
// the materials' renderers, with the engine's debug views of a mesh.

#include "foundation/core/ulxArray.h"
#include "scene/IMeshSceneNode.h"
#include "video/SMaterial.h"

namespace ulx::scene {

class IMeshBuffer;

class CMeshSceneNode : public IMeshSceneNode
{
public:
    // mesh may be null.
    CMeshSceneNode(IMesh* mesh, ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                   const core::vector3df& position = core::vector3df(0, 0, 0),
                   const core::vector3df& rotation = core::vector3df(0, 0, 0),
                   const core::vector3df& scale = core::vector3df(1, 1, 1));
    ~CMeshSceneNode() override;

    void registerForDrawing() override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override;
    video::SMaterial* material(u32 i) override;
    u32 materialCount() const override;
    u32 typeId() const override { return ESNT_MESH; }
    ISceneNode* clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* reserved) override;

    void setMesh(IMesh* mesh) override;
    IMesh* getMesh() override { return Mesh; }
    void setReadOnlyMaterials(bool readOnly) override { ReadOnlyMaterials = readOnly; }
    bool isReadOnlyMaterials() const override { return ReadOnlyMaterials; }

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

protected:
    // Shows another mesh (or none) with the node's materials kept: the node
    // references it and releases the mesh it showed.
    void showMesh(IMesh* mesh);

private:
    void copyMaterials();
    // The material buffer i is drawn with; the buffer's own one where the
    // node has no copy for it (the mesh gained buffers after setMesh).
    const video::SMaterial& drawMaterial(u32 i, const IMeshBuffer* buffer) const;
    void drawDebugViews();
    void drawNormals();

    core::array<video::SMaterial> Materials;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    video::SMaterial ReadOnlyMaterial;
    IMesh* Mesh = nullptr;
    s32 PassCount = 0;
    bool ReadOnlyMaterials = false;
};

} // namespace ulx::scene
