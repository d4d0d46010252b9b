#pragma once
// For the behaviour record target: the game character, the collision
// trigger and the rigid body act among actors. The record is read onto the
// scene's mesh node next to a second actor (a default character with a
// direct shot and a bullet shot in its attack list, the bullet a plain
// node) and a camera that walks
// through the trigger's sphere; a physics world that refuses sizes it
// cannot use hands out bodies; the frames run long enough for searches,
// attacks, bullets and patrols.

#include "kesto_behaviour_fuzz.h"

#include "player/behaviours/CKestoAnimatorGameAI.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/CQBActionShoot.h"
#include "tests/support/FakePhysicsWorld.h"
#include "tests/support/FakeSceneNode.h"

#include <cmath>

namespace ulx::fuzz {

class RefusingPhysicsWorld : public test::FakePhysicsWorld
{
public:
    physics::CBulletBody* createBody(s32 shapeType, f32 px, f32 py, f32 pz, f32 rx, f32 ry, f32 rz, f32 sx, f32 sy,
                                     f32 sz, f32 mass, bool gravity) override
    {
        for (f32 v : {px, py, pz, rx, ry, rz, mass})
            if (!std::isfinite(v))
                return nullptr;
        for (f32 size : {sx, sy, sz})
            if (!std::isfinite(size) || size <= 0)
                return nullptr;
        return FakePhysicsWorld::createBody(shapeType, px, py, pz, rx, ry, rz, sx, sy, sz, mass, gravity);
    }
};

inline void runAmongActors(const std::vector<u8>& record, BehaviourFuzzSetup& setup, bool editor)
{
    test::ControlInterfaceInstalled control;
    auto* physics = new RefusingPhysicsWorld();
    control.fake().PhysicsWorld = physics;
    scene::ISceneNode* target = nullptr;
    scene::ISceneManager* manager = freshScene(setup.device, editor, target);

    auto* pellet = new scene::FakeSceneNode(manager->rootNode(), manager, 23);
    pellet->setVisible(false);
    pellet->releaseReference();
    auto* other = new scene::FakeSceneNode(manager->rootNode(), manager, 22, scene::ESNT_UNKNOWN,
                                           core::vector3df(0, 0, 40));
    auto* actor = new scene::CKestoAnimatorGameAI(manager, nullptr, other);
    auto* list = new CQBActionHandler(nullptr, nullptr);
    auto* direct = new CQBActionShoot();
    list->add(direct);
    direct->releaseReference();
    auto* bullet = new CQBActionShoot();
    bullet->BulletMode = CQBActionShoot::SCENE_NODE_CLONE;
    bullet->BulletNodeId = 23;
    bullet->BulletSpeed = 0.2f;
    list->add(bullet);
    bullet->releaseReference();
    actor->setActionList(scene::CKestoAnimatorGameAI::SLOT_ATTACK, list);
    list->releaseReference();
    other->addAnimator(actor);
    actor->releaseReference();
    other->releaseReference();

    test::readBehaviourRecord(record, target, manager, setup.device);
    {
        test::VirtualFrames clock(manager);
        scene::ICameraSceneNode* camera = manager->activeCamera();
        for (u32 i = 0; i < 60; ++i) {
            if (camera) {
                camera->setPositionRaw(core::vector3df(0, 0, -30.0f + static_cast<f32>(i)));
                camera->updateAbsoluteTransformation();
            }
            if (i % 10 == 0 && !physics->Bodies.empty()) {
                physics->Bodies[0]->setLastContactTime(clock.now());
                physics->Bodies[0]->setLastContactImpulse(static_cast<f32>(i));
                physics->Bodies[0]->Transformation.setTranslation(core::vector3df(0, -static_cast<f32>(i), 0));
            }
            clock.run(1, i == 30 ? 2000 : 40);
        }
    }
    target->removeFromParent();
    manager->releaseReference();
    control.fake().PhysicsWorld = nullptr;
    physics->releaseReference();
}

} // namespace ulx::fuzz
