#pragma once
// Optional listener told about tree, animator and transformation changes of
// a node. Not counted; nothing in the engine passes one by itself.

#include "foundation/core/vector3d.h"

namespace ulx::scene {

class ISceneNode;
class ISceneNodeAnimator;

// Codes of the child and animator notifications.
enum ESceneNodeChange : s32 {
    ESNC_CHILD_ADDED = 1,
    ESNC_CHILD_REMOVED = 2,
    ESNC_ANIMATOR_ADDED = 3,
    ESNC_ANIMATOR_REMOVED = 4
};

// The member a vector notification is about.
enum ESceneNodeVector : s32 {
    ESNV_POSITION = 0,
    ESNV_ROTATION = 1,
    ESNV_SCALE = 2,
    ESNV_TARGET = 3,
    // A billboard's box corners, and its size as (width, height, 0).
    ESNV_BOX_MINIMUM = 4,
    ESNV_BOX_MAXIMUM = 5,
    ESNV_SIZE = 6,
    // A light's direction.
    ESNV_LIGHT_DIRECTION = 7
};

class ISceneNodeChangeNotifier
{
public:
    virtual ~ISceneNodeChangeNotifier() = default;

    virtual void childChanged(s32 code, ISceneNode* child, ISceneNode* parent, s32 index) = 0;
    virtual void animatorChanged(s32 code, ISceneNode* node, ISceneNodeAnimator* animator, s32 index) = 0;
    virtual void vectorChanged(ISceneNode* node, ESceneNodeVector member, const core::vector3df& oldValue,
                               const core::vector3df& newValue) = 0;
};

} // namespace ulx::scene
