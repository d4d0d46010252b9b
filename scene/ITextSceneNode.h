#pragma once
// A text shown at a 3D position: drawn on the screen at the projected point
// in the same pixel size at any distance. Main thread only.

#include "scene/ISceneNode.h"
#include "video/SColor.h"

namespace ulx::scene {

class ITextSceneNode : public ISceneNode
{
public:
    ITextSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                   const core::vector3df& position = core::vector3df(0, 0, 0))
        : ISceneNode(parent, sceneManager, id, position)
    {
    }

    virtual void setText(const wchar* text) = 0;
    virtual void setTextColor(video::SColor colour) = 0;
};

} // namespace ulx::scene
