#pragma once
// A text as camera-facing quads, one per character, textured from the
// pages of a bitmap font and laid out along the billboard's width. Main
// thread only.

#include "scene/IBillboardSceneNode.h"

namespace ulx::scene {

class IBillboardTextSceneNode : public IBillboardSceneNode
{
public:
    IBillboardTextSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                            const core::vector3df& position = core::vector3df(0, 0, 0))
        : IBillboardSceneNode(parent, sceneManager, id, position)
    {
    }

    virtual void setText(const wchar* text) = 0;
    virtual void setTextColor(video::SColor colour) = 0;
};

} // namespace ulx::scene
