#pragma once
// The mesh viewer the environment's addMeshViewer makes. It uses only the
// mesh interfaces: the GUI links no scene library.

#include "gui/IGUIMeshViewer.h"

namespace ulx::video {
class IVideoDriver;
}

namespace ulx::gui {

class CGUIMeshViewer : public IGUIMeshViewer
{
public:
    CGUIMeshViewer(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle);
    ~CGUIMeshViewer() override;

    // The frame with a skin, then the mesh's frame of the virtual time into
    // the frame's inside, with the driver's viewport restored afterwards.
    void draw() override;

    void setMesh(scene::IAnimatedMesh* mesh) override;
    scene::IAnimatedMesh* mesh() const override { return Mesh; }
    void setMaterial(const video::SMaterial& material) override { Material = material; }
    const video::SMaterial& material() const override { return Material; }

private:
    void drawMesh(video::IVideoDriver* driver);

    video::SMaterial Material;
    scene::IAnimatedMesh* Mesh = nullptr;
};

} // namespace ulx::gui
