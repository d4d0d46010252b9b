/*
 * Works on scene nodes through their type tags, ids, names and child lists. Unique ids and names
 * are found by trial, asking the scene manager whether a candidate is taken. Tests against the
 * whole scene go through a per-thread record that turns into a set of nodes once the tree has
 * stayed unchanged for a while. The clone fix-up builds on the other helpers, walking source and
 * clone side by side and moving animator references from old ids to new.
 */
#include "scene/ulxSceneNodeUtils.h"

#include "foundation/os/ulxOs.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/ulxSceneTreeGeneration.h"

#include <unordered_set>

namespace ulx::scene {

bool isMeshNodeType(const u32 typeId)
{
    return typeId == makeNodeTypeId('m', 'e', 's', 'h') || typeId == makeNodeTypeId('k', 'm', 's', 'h') ||
           typeId == makeNodeTypeId('k', 'w', 't', 'r');
}

bool isOverlayNodeType(const u32 typeId)
{
    return typeId == makeNodeTypeId('k', '2', 'd', 'o') || typeId == makeNodeTypeId('k', '2', 'd', 'm');
}

bool isTerrainTileMeshNode(const ISceneNode* node)
{
    return node && node->typeId() == makeNodeTypeId('k', 'm', 's', 'h') && node->parent() &&
           node->parent()->typeId() == makeNodeTypeId('k', 't', 'r', 'r');
}

void setRandomUniqueNodeId(ISceneNode* node, ISceneManager* sceneManager)
{
    if (!node || !sceneManager)
        return;
    for (s32 attempt = 0; attempt < 1000; ++attempt) {
        // nextRandom is positive, so the absolute value cannot overflow.
        s32 candidate = os::nextRandom();
        if (candidate < 0)
            candidate = -candidate;
        // Lifts 0 to 9 out of the low range: a draw of 7 becomes 17.
        if (candidate < 10)
            candidate += 10;
        if (!sceneManager->nodeById(candidate, nullptr)) {
            node->setId(candidate);
            return;
        }
    }
}

void setUniqueNodeName(ISceneNode* node, const char* baseName, ISceneManager* sceneManager)
{
    if (!node || !baseName || !sceneManager)
        return;
    for (s32 n = 1; n <= 10000; ++n) {
        // The number is added to the whole base name, digits included: a clone of "lamp1" is first
        // tried as "lamp11".
        core::stringc candidate(baseName);
        candidate.appendInt(n);
        if (!sceneManager->nodeByName(candidate.c_str(), nullptr)) {
            node->setNameText(candidate.c_str());
            return;
        }
    }
}

namespace {

// The node is only compared by address, never dereferenced, so a null or stale pointer may be
// asked about; a null one costs a full walk and gives false.
bool inTree(const ISceneNode* node, const ISceneNode* start)
{
    if (node == start)
        return true;
    for (const ISceneNode* child : start->children())
        if (inTree(node, child))
            return true;
    return false;
}

void collect(core::array<ISceneNode*>& out, const s32 type, ISceneNode* start, const ISceneNode* excluded)
{
    // Only the excluded node itself is left out; the search still goes on into its children.
    if (start != excluded && start->animatorOfType(type))
        out.append(start);
    for (ISceneNode* child : start->children())
        collect(out, type, child, excluded);
}

} // namespace

namespace {

void collectTree(std::unordered_set<const ISceneNode*>& out, const ISceneNode* start)
{
    out.insert(start);
    for (const ISceneNode* child : start->children())
        collectTree(out, child);
}

// The nodes of the tree below one root while no child list changes. Script
// natives test every node argument against the whole scene, so a frame of
// calls would walk it once per call; a tree that changes between checks is
// still walked, and only a run of checks on an unchanged tree lists it.
struct STreeMembers
{
    static constexpr u32 walksBeforeListing = 8;

    bool contains(const ISceneNode* node, const ISceneNode* root)
    {
        const u64 generation = sceneTreeGeneration();
        // Any change of root or tree drops the set, as it may hold nodes that have left or lack
        // ones that have joined.
        if (root != Root || generation != Generation) {
            Root = root;
            Generation = generation;
            Walks = 0;
            Listed = false;
            Nodes.clear();
        }
        if (!Listed) {
            // The first eight checks after a change walk the tree, the ninth fills the set, and
            // later ones only look it up. Listing at once would cost a full walk plus the inserts
            // on each change.
            if (++Walks <= walksBeforeListing)
                return inTree(node, root);
            collectTree(Nodes, root);
            Listed = true;
        }
        return Nodes.count(node) != 0;
    }

    const ISceneNode* Root = nullptr;
    u64 Generation = 0;
    u32 Walks = 0;
    bool Listed = false;
    std::unordered_set<const ISceneNode*> Nodes;
};

// One record per thread, so its fields need no lock.
thread_local STreeMembers sceneTreeMembers;

} // namespace

bool isSceneNodeInTree(ISceneManager* sceneManager, const ISceneNode* node, ISceneNode* start)
{
    // A given start is walked directly and leaves the record alone; otherwise alternating starts
    // would keep resetting it.
    if (start)
        return inTree(node, start);
    const ISceneNode* root = sceneManager ? sceneManager->rootNode() : nullptr;
    if (!root)
        return false;
    return sceneTreeMembers.contains(node, root);
}

void replaceNodeIdInAnimators(ISceneNode* node, const s32 oldId, const s32 newId)
{
    // fixUpClonedNodeIds relies on this test when it is called without an otherNode.
    if (!node)
        return;
    for (ISceneNodeAnimator* animator : node->animators())
        animator->replaceNodeId(oldId, newId);
}

void collectNodesWithAnimatorType(ISceneManager* sceneManager, core::array<ISceneNode*>& out, const s32 animatorType,
                                  ISceneNode* start, const ISceneNode* excluded)
{
    if (!sceneManager)
        return;
    if (!start)
        start = sceneManager->rootNode();
    if (start)
        collect(out, animatorType, start, excluded);
}

void fixUpClonedNodeIds(ISceneNode* source, ISceneNode* clone, ISceneNode* otherNode, ISceneManager* sceneManager,
                        const bool makeUniqueNames)
{
    if (!source || !clone)
        return;
    if (makeUniqueNames)
        setUniqueNodeName(clone, source->name(), sceneManager);
    setRandomUniqueNodeId(clone, sceneManager);
    // Needs the clone's new id, so it follows the draw above.
    replaceNodeIdInAnimators(clone, source->id(), clone->id());

    const auto* s = source->children().getFirst();
    const auto* c = clone->children().getFirst();
    for (; s && c; s = s->next, c = c->next) {
        ISceneNode* sourceChild = s->element;
        ISceneNode* clonedChild = c->element;
        if (!sourceChild || !clonedChild)
            continue;
        // Differing types mean the two lists no longer run in step, so pairing the remaining
        // children would move references to the wrong nodes.
        if (sourceChild->typeId() != clonedChild->typeId())
            return;
        // The child goes first: the hook and the replacements below need its final id. The clone's
        // animators learn only of its direct children here, while otherNode is passed down
        // unchanged and learns of each pair handled below the top.
        fixUpClonedNodeIds(sourceChild, clonedChild, otherNode, sceneManager, makeUniqueNames);
        clone->afterCloneHook(sourceChild, clonedChild);
        replaceNodeIdInAnimators(clone, sourceChild->id(), clonedChild->id());
        replaceNodeIdInAnimators(otherNode, sourceChild->id(), clonedChild->id());
    }
}

} // namespace ulx::scene
