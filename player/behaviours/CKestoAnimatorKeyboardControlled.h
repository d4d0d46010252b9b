#pragma once
// The keyboard-controlled character (behaviour 115), as far as the player's
// node variables read and set its walking speed. The behaviour itself
// completes the class.

#include "scene/ISceneNodeAnimator.h"

namespace ulx::scene {

class CKestoAnimatorKeyboardControlled : public ISceneNodeAnimator
{
public:
    // Units per millisecond when walking; the run speed is its own.
    virtual f32 moveSpeed() const = 0;
    virtual void setMoveSpeed(f32 speed) = 0;
};

} // namespace ulx::scene
