#pragma once
// A quad that turns to face the active camera, with one colour at its top
// edge and one at its bottom. Main thread only.

#include "foundation/core/size2d.h"
#include "scene/ISceneNode.h"
#include "video/SColor.h"

namespace ulx::scene {

class IBillboardSceneNode : public ISceneNode
{
public:
    // Builds the node part at position with rotation 0 and scale 1, telling
    // the notifier (may be null) of the new child.
    IBillboardSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                        const core::vector3df& position = core::vector3df(0, 0, 0),
                        ISceneNodeChangeNotifier* notifier = nullptr);

    // A width or height of exactly 0 is kept as 1.
    virtual void setSize(const core::size2df& size, ISceneNodeChangeNotifier* notifier = nullptr) = 0;
    virtual const core::size2df& getSize() const = 0;
    virtual void setColors(video::SColor top, video::SColor bottom) = 0;
    virtual void setColor(video::SColor colour) = 0;
    virtual void getColors(video::SColor& top, video::SColor& bottom) const = 0;
};

} // namespace ulx::scene
