#pragma once
// A node whose relative transformation is a matrix it carries instead of
// position, rotation and scale. Main thread only.

#include "scene/ISceneNode.h"

namespace ulx::scene {

class IDummyTransformationSceneNode : public ISceneNode
{
public:
    // Builds the node part at the origin with rotation 0 and scale 1; the
    // notifier (may be null) hears of the node joining its parent.
    IDummyTransformationSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                                  ISceneNodeChangeNotifier* notifier = nullptr);

    // The matrix itself, to change in place; it takes effect at the next
    // update of the absolute transformation.
    virtual core::matrix4& relativeMatrix() = 0;
};

} // namespace ulx::scene
