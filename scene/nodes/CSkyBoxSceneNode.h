#pragma once
// Six textured faces of a cube around the active camera, drawn in the sky
// box pass before the solid geometry. The node follows its own rotation but
// never its position: the faces always surround the camera.

#include "scene/ISceneNode.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"

namespace ulx::video {
class ITexture;
}

namespace ulx::scene {

class CSkyBoxSceneNode : public ISceneNode
{
public:
    // Any texture may be null. The faces are, in material order: front
    // (z = -1), right (x = +1), back, left, top, bottom.
    CSkyBoxSceneNode(video::ITexture* top, video::ITexture* bottom, video::ITexture* left, video::ITexture* right,
                     video::ITexture* front, video::ITexture* back, ISceneNode* parent, ISceneManager* sceneManager,
                     s32 id);

    void registerForDrawing() override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    // Null past the six faces, as a node without that material answers.
    video::SMaterial* material(u32 i) override { return i < 6 ? &Materials[i] : nullptr; }
    u32 materialCount() const override { return 6; }
    u32 typeId() const override { return ESNT_SKY_BOX; }
    ISceneNode* clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* reserved) override;

    // The four vertices of face i (below 6).
    const video::S3DVertex* faceVertices(u32 i) const { return &Vertices[4 * i]; }

private:
    core::aabbox3df Box{0, 0, 0, 0, 0, 0};
    u16 Indices[4] = {0, 1, 2, 3};
    video::S3DVertex Vertices[24];
    video::SMaterial Materials[6];
};

} // namespace ulx::scene
