#pragma once
// For the behaviour record target: the camera, character and collision
// kinds act on an active "kcam" in a world of triangles. The record is read
// onto such a camera and onto the scene's mesh node, the world selector is
// handed out as the player does, a third-person camera without a node of
// its own follows the mesh node, and frames run with the keys, pointer
// moves, drags and wheel notches those kinds listen to.

#include "kesto_behaviour_fuzz.h"

#include "player/behaviours/CKestoAnimator3rdPersonCamera.h"
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"
#include "player/behaviours/CKestoAnimatorOnClick.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/ITriangleSelector.h"

namespace ulx::fuzz {

inline void handOutWorld(scene::ISceneNode* node, scene::ITriangleSelector* world, scene::ISceneNode* followed)
{
    for (scene::ISceneNodeAnimator* behaviour : node->animators()) {
        if (auto* response = dynamic_cast<scene::CKestoAnimatorCollisionResponse*>(behaviour))
            response->setWorld(world);
        if (auto* follower = dynamic_cast<scene::CKestoAnimator3rdPersonCamera*>(behaviour)) {
            follower->setWorldSelector(world);
            if (!follower->followedNode())
                follower->setFollowedNode(followed);
        }
        if (auto* click = dynamic_cast<scene::CKestoAnimatorOnClick*>(behaviour))
            click->setWorldSelector(world);
    }
}

inline void runOnCameraInWorld(const std::vector<u8>& record, BehaviourFuzzSetup& setup, bool editor)
{
    scene::ISceneNode* target = nullptr;
    scene::ISceneManager* manager = freshScene(setup.device, editor, target);
    auto* camera = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, 21, core::vector3df(0, 5, -50),
                                             core::vector3df(0, 5, 0));
    manager->setActiveCamera(camera);
    camera->releaseReference();

    scene::IMetaTriangleSelector* world = manager->createMetaTriangleSelector();
    if (auto* mesh = dynamic_cast<CKestoMeshSceneNode*>(target)) {
        scene::ITriangleSelector* own = manager->createTriangleSelector(mesh->getMesh(), target, false);
        if (own) {
            world->addSelector(own);
            own->releaseReference();
        }
    }
    manager->setWorldSelector(world);

    test::readBehaviourRecord(record, camera, manager, setup.device);
    test::readBehaviourRecord(record, target, manager, setup.device);
    handOutWorld(camera, world, target);
    handOutWorld(target, world, target);

    test::VirtualFrames clock(manager);
    const s32 keys[] = {38, 87, 37, 39, 40, 32, 16};
    for (u32 i = 0; i < 8; ++i) {
        setup.device->Cursor->Relative = core::vector2df(0.1f * static_cast<f32>(i), 0.9f - 0.1f * static_cast<f32>(i));
        manager->postEvent(test::mouseEvent(i % 2 ? EMK_LEFT_PRESSED : EMK_LEFT_RELEASED, 400, 300));
        manager->postEvent(test::mouseEvent(EMK_MOVED, 10 * s32(i), 5));
        manager->postEvent(test::mouseEvent(EMK_WHEEL, 400, 300, i % 3 ? -1.0f : 2.0f));
        manager->postEvent(test::keyEvent(keys[i % 7], i < 6, 0, i % 2 == 1));
        clock.run(1, i == 5 ? 1000 : 16);
    }
    world->releaseReference();
    manager->releaseReference();
}

} // namespace ulx::fuzz
