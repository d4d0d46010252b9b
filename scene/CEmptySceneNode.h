#pragma once
// A node without geometry: groups its children under one transformation.

#include "scene/ISceneNode.h"

namespace ulx::scene {

inline constexpr u32 ESNT_EMPTY = makeNodeTypeId('e', 'm', 't', 'y');

class CEmptySceneNode : public ISceneNode
{
public:
    CEmptySceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id);

    void draw() override {}
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    u32 typeId() const override { return ESNT_EMPTY; }
    ISceneNode* clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* reserved) override;

private:
    core::aabbox3df Box{0, 0, 0, 0, 0, 0};
};

} // namespace ulx::scene
