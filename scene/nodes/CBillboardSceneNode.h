#pragma once
// One textured quad at the node's world position, turned every frame to
// face the active camera; drawn in the automatic pass.

#include "scene/IBillboardSceneNode.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"

namespace ulx::scene {

class CBillboardSceneNode : public IBillboardSceneNode
{
public:
    CBillboardSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id, const core::vector3df& position,
                        const core::size2df& size, video::SColor top = video::SColor(0xffffffff),
                        video::SColor bottom = video::SColor(0xffffffff));

    void registerForDrawing() override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    // The one material, whatever the index.
    video::SMaterial* material(u32) override { return &Material; }
    u32 materialCount() const override { return 1; }
    u32 typeId() const override { return ESNT_BILLBOARD; }
    ISceneNode* clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* reserved) override;

    void setSize(const core::size2df& size, ISceneNodeChangeNotifier* notifier = nullptr) override;
    const core::size2df& getSize() const override { return Size; }
    void setColors(video::SColor top, video::SColor bottom) override;
    void setColor(video::SColor colour) override;
    void getColors(video::SColor& top, video::SColor& bottom) const override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // The quad as last drawn: vertices 1 and 2 make the top edge for an
    // upright camera.
    const video::S3DVertex* vertices() const { return Vertices; }

private:
    core::size2df Size;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    video::SMaterial Material;
    video::S3DVertex Vertices[4];
    u16 Indices[6] = {0, 2, 1, 0, 3, 2};
};

} // namespace ulx::scene
