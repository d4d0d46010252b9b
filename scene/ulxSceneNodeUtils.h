#pragma once
// Free helpers on nodes that the player's actions and scripts use: node-kind
// tests, unique ids and names, tree tests and the fix-up after a clone.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxMath.h"
#include "scene/ISceneNode.h"

namespace ulx::scene {

// "mesh", "kmsh" and "kwtr": the kinds that carry a static mesh.
bool isMeshNodeType(u32 typeId);
// "k2do" and "k2dm".
bool isOverlayNodeType(u32 typeId);
// A "kmsh" node whose parent is a "ktrr" node.
bool isTerrainTileMeshNode(const ISceneNode* node);

// An id that nodeById does not know, never below 10; unchanged after 1000
// colliding draws.
void setRandomUniqueNodeId(ISceneNode* node, ISceneManager* sceneManager);
// baseName followed by the first free number from 1; unchanged when all up
// to 10000 are taken.
void setUniqueNodeName(ISceneNode* node, const char* baseName, ISceneManager* sceneManager);
// True when node is start (the root when null) or lies below it.
bool isSceneNodeInTree(ISceneManager* sceneManager, const ISceneNode* node, ISceneNode* start = nullptr);
void replaceNodeIdInAnimators(ISceneNode* node, s32 oldId, s32 newId);
// Appends (without references) every node of the subtree with an animator
// of that type, except the excluded one.
void collectNodesWithAnimatorType(ISceneManager* sceneManager, core::array<ISceneNode*>& out, s32 animatorType,
                                  ISceneNode* start = nullptr, const ISceneNode* excluded = nullptr);
// After a subtree was cloned: new ids (and names), animator references moved
// to the clones, the clone hooks called.
void fixUpClonedNodeIds(ISceneNode* source, ISceneNode* clone, ISceneNode* otherNode, ISceneManager* sceneManager,
                        bool makeUniqueNames);

} // namespace ulx::scene
