#pragma once
// A sphere of a given radius and tessellation made by the geometry creator;
// drawn in the automatic pass.

#include "scene/IMeshSceneNode.h"

namespace ulx::scene {

class CSphereSceneNode : public IMeshSceneNode
{
public:
    // The counts go through the geometry creator's limits when the mesh is
    // made; the node keeps them as given.
    CSphereSceneNode(f32 radius, u32 polyCountX, u32 polyCountY, ISceneNode* parent, ISceneManager* sceneManager,
                     s32 id, const core::vector3df& position = core::vector3df(0, 0, 0),
                     const core::vector3df& rotation = core::vector3df(0, 0, 0),
                     const core::vector3df& scale = core::vector3df(1, 1, 1));
    ~CSphereSceneNode() override;

    void registerForDrawing() override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override;
    video::SMaterial* material(u32 i) override;
    u32 materialCount() const override { return 1; }
    u32 typeId() const override { return ESNT_SPHERE; }
    ISceneNode* clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* reserved) override;

    // The sphere keeps its own mesh.
    void setMesh(IMesh*) override {}
    IMesh* getMesh() override { return Mesh; }
    void setReadOnlyMaterials(bool) override {}
    bool isReadOnlyMaterials() const override { return false; }

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    f32 radius() const { return Radius; }
    u32 polyCountX() const { return PolyCountX; }
    u32 polyCountY() const { return PolyCountY; }

private:
    IMesh* Mesh;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    f32 Radius;
    u32 PolyCountX;
    u32 PolyCountY;
};

} // namespace ulx::scene
