/*
 * Serves as a lightweight node for tests that need a scene tree, a bounding box or a chosen type
 * id. Drawing only raises a count, and destruction reports through a counter the test owns. A
 * clone is a second fake with the same id, type and box, while its counts and hook record start
 * fresh.
 */
#pragma once
// A scene node kind for tests: any type id, a fixed box, clonable, and it
// counts its draws and destructions.

#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"

namespace ulx::scene {

class FakeSceneNode : public ISceneNode
{
public:
    FakeSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id = -1, u32 type = ESNT_UNKNOWN,
                  const core::vector3df& position = core::vector3df(0, 0, 0),
                  const core::vector3df& rotation = core::vector3df(0, 0, 0),
                  const core::vector3df& scale = core::vector3df(1, 1, 1), ISceneNodeChangeNotifier* notifier = nullptr)
        : ISceneNode(parent, sceneManager, id, position, rotation, scale, notifier), Type(type)
    {
    }
    ~FakeSceneNode() override
    {
        // The counter lives outside the node so it can be read after the node is gone; it must
        // outlive the node. Null means nobody is counting, and a clone starts with null.
        if (DestroyedCounter)
            ++*DestroyedCounter;
    }

    void draw() override { ++Draws; }
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    u32 typeId() const override { return Type; }

    ISceneNode* clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* reserved) override
    {
        (void)reserved;
        if (!newParent)
            newParent = Parent;
        auto* copy = new FakeSceneNode(newParent, newSceneManager ? newSceneManager : SceneManager, Id, Type);
        copy->cloneMembers(this, newSceneManager);
        copy->Box = Box;
        // With a parent, the creation reference is dropped and the parent keeps the clone alive.
        // Without one, the caller owns that reference.
        if (newParent)
            copy->releaseReference();
        return copy;
    }

    void afterCloneHook(ISceneNode* sourceChild, ISceneNode* clonedChild) override
    {
        HookPairs.append({sourceChild, clonedChild});
    }

    struct Pair
    {
        ISceneNode* Source;
        ISceneNode* Clone;
    };
    core::array<Pair> HookPairs;
    u32 Type;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    s32 Draws = 0;
    s32* DestroyedCounter = nullptr;
};

} // namespace ulx::scene
