#pragma once
// The game character (behaviour 113), as far as the player hands it the
// scene's world collision selector for its line-of-sight tests and its node
// variables read and change its health and speed, and the scripts' commands.
// The behaviour itself completes the class.

#include "scene/ISceneNodeAnimator.h"

namespace ulx::scene {

class ISceneNode;
class ITriangleSelector;

class CKestoAnimatorGameAI : public ISceneNodeAnimator
{
public:
    // Holds the new selector with a reference and releases the old one.
    virtual void setWorldSelector(ITriangleSelector* selector) = 0;

    // 0 means dead.
    virtual s32 health() const = 0;
    virtual void setHealth(s32 health) = 0;
    // Units per second.
    virtual f32 movementSpeed() const = 0;
    virtual void setMovementSpeed(f32 speed) = 0;
    // Lowers the health (not below 0) as a hit from `node` and runs the hit
    // or the die actions; nothing for a null node or a dead character.
    virtual void applyDamage(s32 damage, ISceneNode* node) = 0;

    // The script commands "cancel", "moveto" and "attack" for `node`.
    virtual void cancelCommand(ISceneNode* node) = 0;
    virtual void commandMoveTo(ISceneNode* node, f32 x, f32 y, f32 z) = 0;
    virtual void commandAttack(ISceneNode* node, ISceneNode* target) = 0;
};

} // namespace ulx::scene
