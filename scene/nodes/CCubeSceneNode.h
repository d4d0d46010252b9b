#pragma once
// An axis-aligned cube of a given edge length centred on the node's origin,
// built into a mesh of its own; drawn in the automatic pass.

#include "scene/IMeshSceneNode.h"
#include "scene/SMesh.h"

namespace ulx::scene {

template <class T>
class CMeshBuffer;

class CCubeSceneNode : public IMeshSceneNode
{
public:
    CCubeSceneNode(f32 size, ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                   const core::vector3df& position = core::vector3df(0, 0, 0),
                   const core::vector3df& rotation = core::vector3df(0, 0, 0),
                   const core::vector3df& scale = core::vector3df(1, 1, 1));

    void registerForDrawing() override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override;
    // The one material, whatever the index.
    video::SMaterial* material(u32 i) override;
    u32 materialCount() const override { return 1; }
    u32 typeId() const override { return ESNT_CUBE; }
    ISceneNode* clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* reserved) override;

    // The cube keeps its own mesh.
    void setMesh(IMesh*) override {}
    IMesh* getMesh() override { return &Mesh; }
    void setReadOnlyMaterials(bool) override {}
    bool isReadOnlyMaterials() const override { return false; }

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    f32 size() const { return Size; }

private:
    void buildVertices();

    // Held by value: the node keeps the only reference the mesh owns itself
    // with, so it is never released to zero.
    SMesh Mesh;
    CMeshBuffer<video::S3DVertex>* Buffer;
    f32 Size;
};

} // namespace ulx::scene
