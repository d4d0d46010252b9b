#pragma once
// A node that places a dynamic light; its world position, direction and
// box follow the node. Main thread only.

#include "scene/ISceneNode.h"
#include "video/SLight.h"

namespace ulx::scene {

class ILightSceneNode : public ISceneNode
{
public:
    // The notifier (may be null) is told of the new child.
    ILightSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                    const core::vector3df& position = core::vector3df(0, 0, 0),
                    ISceneNodeChangeNotifier* notifier = nullptr)
        : ISceneNode(parent, sceneManager, id, position, core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), notifier)
    {
    }

    virtual void setLightData(const video::SLight& light) = 0;
    virtual const video::SLight& lightData() const = 0;
    virtual video::SLight& lightData() = 0;
    // Also sets the attenuation to (0, 1 / radius, 0).
    virtual void setRadius(f32 radius) = 0;
    virtual f32 radius() const = 0;
    // Takes effect at the next registration for drawing.
    virtual void setLightType(video::ELightType type) = 0;
    virtual video::ELightType lightType() const = 0;
    virtual void setCastShadows(bool castShadows) = 0;
    virtual bool castsShadows() const = 0;
    virtual void setLightDirection(const core::vector3df& direction, ISceneNodeChangeNotifier* notifier = nullptr) = 0;
};

} // namespace ulx::scene
