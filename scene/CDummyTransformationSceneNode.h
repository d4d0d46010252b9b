#pragma once
// A node whose relative transformation is a matrix of its own instead of
// position, rotation and scale; draws nothing.

#include "scene/IDummyTransformationSceneNode.h"

namespace ulx::scene {

inline constexpr u32 ESNT_DUMMY_TRANSFORMATION = makeNodeTypeId('d', 'm', 'm', 'y');

class CDummyTransformationSceneNode : public IDummyTransformationSceneNode
{
public:
    // Automatic culling off: the node has no extent of its own.
    CDummyTransformationSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id);

    void draw() override {}
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    core::matrix4 relativeTransformation() const override { return RelativeMatrix; }
    u32 typeId() const override { return ESNT_DUMMY_TRANSFORMATION; }

    core::matrix4& relativeMatrix() override { return RelativeMatrix; }

private:
    core::matrix4 RelativeMatrix;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
};

} // namespace ulx::scene
