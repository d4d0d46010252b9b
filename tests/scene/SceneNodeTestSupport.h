/*
 * Notifications and animator calls become strings or counters that a test compares afterwards.
 * Nodes appear by id, and codes and enum values as plain numbers. The notifier keeps its own log,
 * while animators append to a list the test supplies, so several can share one and show the order
 * in which they ran.
 */
#pragma once
// Shared doubles of the scene node tests: a notifier that records what it
// is told and an animator that records its calls.

#include "scene/ISceneNode.h"
#include "scene/ISceneNodeAnimator.h"

#include <string>
#include <vector>

namespace ulx::scene::test {

// Nodes with equal ids look the same in a log, so a test should give them different ones.
inline std::string nodeLabel(const ISceneNode* node)
{
    return node ? std::to_string(node->id()) : "null";
}

class RecordingNotifier : public ISceneNodeChangeNotifier
{
public:
    void childChanged(s32 code, ISceneNode* child, ISceneNode* parent, s32 index) override
    {
        // Code 0 for child 5 of parent 1 at index 2 reads "child0 5 of 1 at 2".
        log.push_back("child" + std::to_string(code) + " " + nodeLabel(child) + " of " + nodeLabel(parent) + " at " +
                      std::to_string(index));
    }
    void animatorChanged(s32 code, ISceneNode* node, ISceneNodeAnimator* animator, s32 index) override
    {
        // The animator must not be null, as its type id is read; the node may be.
        log.push_back("animator" + std::to_string(code) + " " + std::to_string(animator->typeId()) + " on " +
                      nodeLabel(node) + " at " + std::to_string(index));
    }
    void vectorChanged(ISceneNode* node, ESceneNodeVector member, const core::vector3df& oldValue,
                       const core::vector3df& newValue) override
    {
        (void)node;
        // Only X is logged: going from (1, 2, 3) to (4, 2, 3) ends in "1.000000->4.000000", while
        // a change in Y alone shows two equal numbers.
        log.push_back("vector" + std::to_string(member) + " " + std::to_string(oldValue.X) + "->" +
                      std::to_string(newValue.X));
    }

    std::vector<std::string> log;
};

class RecordingAnimator : public ISceneNodeAnimator
{
public:
    explicit RecordingAnimator(s32 type = 50, std::vector<std::string>* calls = nullptr) : Type(type), Calls(calls) {}

    void animateNode(ISceneNode* node, u32 timeMs) override
    {
        ++Animations;
        LastTime = timeMs;
        if (Calls)
            Calls->push_back("animate " + std::to_string(Type) + " " + nodeLabel(node));
        // Has to come last: removal may drop the final reference, after which no member may be
        // touched.
        if (RemoveSelf)
            node->removeAnimator(this);
    }
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override
    {
        (void)node;
        (void)sceneManager;
        (void)reserved;
        if (!Clonable)
            return nullptr;
        auto* copy = new RecordingAnimator(Type, Calls);
        // The referenced id goes along so that replaceNodeId() can work on the clone; counters and
        // flags start afresh.
        copy->ReferencedId = ReferencedId;
        return copy;
    }
    s32 typeId() const override { return Type; }
    bool wantsCameraEvents() const override { return WantsEvents; }
    bool handleEvent(const SEngineEvent& event) override
    {
        (void)event;
        ++EventsSeen;
        return Consumes;
    }
    void replaceNodeId(s32 oldId, s32 newId) override
    {
        // With ReferencedId 12, replacing 12 by 20 gives 20, while replacing 13 changes nothing.
        if (ReferencedId == oldId)
            ReferencedId = newId;
    }

    s32 Type;
    std::vector<std::string>* Calls;
    s32 Animations = 0;
    u32 LastTime = 0;
    bool RemoveSelf = false;
    bool Clonable = true;
    bool WantsEvents = false;
    bool Consumes = false;
    s32 EventsSeen = 0;
    s32 ReferencedId = -1;
};

} // namespace ulx::scene::test
