#pragma once
// The program's camera node ("kcam"), as far as the scene's start-camera
// search uses it. The camera node itself completes the class.

#include "scene/CCameraSceneNode.h"

class CKestoCameraSceneNode : public ulx::scene::CCameraSceneNode
{
public:
    using ulx::scene::CCameraSceneNode::CCameraSceneNode;

    // "Active": the camera the scene starts with.
    virtual bool isActive() const = 0;
};
