#pragma once
// An animated mesh drawn inside a sunken frame with the current view and
// projection, an identity world matrix and the viewer's material, at 50
// frames a second. Main thread only.

#include "gui/IGUIElement.h"
#include "video/SMaterial.h"

namespace ulx::scene {
class IAnimatedMesh;
}

namespace ulx::gui {

class IGUIMeshViewer : public IGUIElement
{
public:
    IGUIMeshViewer(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_MESH_VIEWER, environment, parent, id, rectangle)
    {
    }

    // The viewer references the mesh; null shows none.
    virtual void setMesh(scene::IAnimatedMesh* mesh) = 0;
    virtual scene::IAnimatedMesh* mesh() const = 0;
    // Copied.
    virtual void setMaterial(const video::SMaterial& material) = 0;
    virtual const video::SMaterial& material() const = 0;
};

} // namespace ulx::gui
