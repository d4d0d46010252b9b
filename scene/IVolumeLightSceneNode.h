#pragma once
// A fake light shaft: a glowing foot with translucent slices fanning out
// from it, coloured from the foot colour to the tail colour. Main thread
// only.

#include "scene/ISceneNode.h"
#include "video/SColor.h"

namespace ulx::scene {

class IVolumeLightSceneNode : public ISceneNode
{
public:
    IVolumeLightSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                          const core::vector3df& position = core::vector3df(0, 0, 0),
                          const core::vector3df& rotation = core::vector3df(0, 0, 0),
                          const core::vector3df& scale = core::vector3df(1, 1, 1))
        : ISceneNode(parent, sceneManager, id, position, rotation, scale)
    {
    }

    // Slices across X (U) and across Z (V); each setter rebuilds the shaft.
    virtual void setSubDivideU(u32 count) = 0;
    virtual void setSubDivideV(u32 count) = 0;
    virtual u32 subDivideU() const = 0;
    virtual u32 subDivideV() const = 0;
    virtual void setFootColour(video::SColor colour) = 0;
    virtual void setTailColour(video::SColor colour) = 0;
    virtual video::SColor footColour() const = 0;
    virtual video::SColor tailColour() const = 0;
};

} // namespace ulx::scene
