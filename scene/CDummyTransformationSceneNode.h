#pragma once
// A node whose relative transformation is a matrix of its own instead of
// position, rotation and scale; draws nothing.

#include "scene/ISceneNode.h"

namespace ulx::scene {

inline constexpr u32 ESNT_DUMMY_TRANSFORMATION = makeNodeTypeId('d', 'm', 'm', 'y');

class CDummyTransformationSceneNode : public ISceneNode
{
public:
    CDummyTransformationSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id);

    void draw() override {}
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    core::matrix4 relativeTransformation() const override { return RelativeMatrix; }
    u32 typeId() const override { return ESNT_DUMMY_TRANSFORMATION; }
    ISceneNode* clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* reserved) override;

    core::matrix4& relativeMatrix() { return RelativeMatrix; }

private:
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    core::matrix4 RelativeMatrix;
};

} // namespace ulx::scene
