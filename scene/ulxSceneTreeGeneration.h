#pragma once
// A number that changes whenever a node joins or leaves any node's child
// list, so a walk's result over a tree can be kept until the tree changes.

#include "foundation/core/ulxTypes.h"

namespace ulx::scene {

u64 sceneTreeGeneration();
// Called by the child-list changes of ISceneNode.
void noteSceneTreeChange();

} // namespace ulx::scene
