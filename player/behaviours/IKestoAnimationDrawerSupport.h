#pragma once
// A behaviour's picture of its working volume for an editing host. The
// player never calls it; kinds that draw something say what.

#include "video/SColor.h"

namespace ulx {
namespace video {
class IVideoDriver;
}
namespace scene {
class ISceneNode;
}
} // namespace ulx

class IKestoAnimationDrawerSupport
{
public:
    // Draws nothing unless the kind says otherwise.
    virtual void drawAid(ulx::video::IVideoDriver* driver, ulx::scene::ISceneNode* node, ulx::video::SColor colour)
    {
        (void)driver;
        (void)node;
        (void)colour;
    }

protected:
    ~IKestoAnimationDrawerSupport() = default;
};
