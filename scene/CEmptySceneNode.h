#pragma once
// A node without geometry: groups its children under one transformation.
// It registers for the automatic pass every frame and draws nothing.

#include "scene/ISceneNode.h"

namespace ulx::scene {

inline constexpr u32 ESNT_EMPTY = makeNodeTypeId('e', 'm', 't', 'y');

class CEmptySceneNode : public ISceneNode
{
public:
    // Automatic culling off: the node has no extent of its own.
    CEmptySceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id);

    void registerForDrawing() override;
    void draw() override {}
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    u32 typeId() const override { return ESNT_EMPTY; }
    ISceneNode* clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* reserved) override;

private:
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
};

} // namespace ulx::scene
