#pragma once
// The collision response (behaviour 103), as far as the player hands it the
// scene's world collision selector. The behaviour itself completes the
// class.

#include "scene/ISceneNodeAnimator.h"

namespace ulx::scene {

class ITriangleSelector;

class CKestoAnimatorCollisionResponse : public ISceneNodeAnimator
{
public:
    // Holds the new selector with a reference and releases the old one.
    virtual void setWorldSelector(ITriangleSelector* selector) = 0;
};

} // namespace ulx::scene
