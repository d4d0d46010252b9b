#pragma once
// Told when a non-looping animation of an animated mesh node has reached
// its end. Main thread only.

#include "foundation/core/IReferenceCounted.h"

namespace ulx::scene {

class IAnimatedMeshSceneNode;

class IAnimationEndReceiver : public virtual IReferenceCounted
{
public:
    // Called at every animation step the node spends past its end, until
    // its loop or loop mode changes.
    virtual void animationEnded(IAnimatedMeshSceneNode* node) = 0;
};

} // namespace ulx::scene
