// A clone of each camera, character and collision kind carries every
// setting of its block; run-time state and held nodes stay behind.

#include "tests/player/behaviours/Behaviours4Kit.h"

#include "foundation/io/CAttributes.h"
#include "player/behaviours/CKestoAnimator3rdPersonCamera.h"
#include "player/behaviours/CKestoAnimatorCameraFPS.h"
#include "player/behaviours/CKestoAnimatorCameraModelViewer.h"
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"
#include "player/behaviours/CKestoAnimatorKeyboardControlled.h"
#include "player/behaviours/KestoAnimatorFactory.h"

using namespace ulx;
using namespace ulx::test;
using ulx::core::vector3df;

namespace {

// Checks that cloning a behaviour keeps its settings, by comparing serialized records rather than
// single fields. Each original is first pushed off its defaults through its own attribute form,
// then cloned onto a camera, and both are written out as bytes. References that are not part of
// the record, such as the world selector, are checked by kind afterwards.
class Behaviours4Clone : public Behaviours4World
{
};

// Every attribute of the kind's form turned away from its default.
void changeEverySetting(scene::ISceneNodeAnimator* behaviour)
{
    Held<io::CAttributes> in(new io::CAttributes());
    behaviour->writeAttributes(in.get());
    // Runs before the optional groups are appended, so the values given to those below are read
    // back exactly as written.
    for (s32 i = 0; i < static_cast<s32>(in->count()); ++i) {
        switch (in->kindIdAt(i)) {
        case io::EAK_FLOAT:
            in->storeFloatAt(i, in->fetchFloatAt(i) + 0.25f);
            break;
        case io::EAK_BOOL:
            in->storeBoolAt(i, !in->fetchBoolAt(i));
            break;
        case io::EAK_VECTOR3D:
            in->storeVector3dAt(i, in->fetchVector3dAt(i) + vector3df(1, 2, 3));
            break;
        // Other attribute types, integers among them, keep their values.
        default:
            break;
        }
    }
    // Optional groups appear once their switch is on.
    in->appendFloat("MinZoom", 30);
    in->appendInt("MsToSlowDown", 77);
    in->appendFloat("AccelerationSpeed", 0.75f);
    behaviour->readAttributes(in.get());
}

TEST_F(Behaviours4Clone, EachKindsCloneWritesTheSameBlock)
{
    floorAndWall();
    scene::FakeSceneNode* followed = new scene::FakeSceneNode(manager->rootNode(), manager, 12);
    // The root node still holds it, so the pointer stays usable for the rest of the test.
    followed->releaseReference();
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 0, -50), vector3df(0, 0, 0));

    // These two are set up outside the array because they need the world selector, which
    // floorAndWall() has to create first.
    auto* response = new scene::CKestoAnimatorCollisionResponse(manager);
    response->setWorld(world);
    auto* follower = new scene::CKestoAnimator3rdPersonCamera(manager);
    follower->setFollowedNode(followed);
    follower->setWorldSelector(world);
    scene::ISceneNodeAnimator* kinds[] = {
        response,
        new scene::CKestoAnimatorCameraFPS(manager, device->Cursor),
        new scene::CKestoAnimatorCameraModelViewer(manager, device->Cursor, 300),
        follower,
        new scene::CKestoAnimatorKeyboardControlled(manager, device->Cursor),
    };
    for (scene::ISceneNodeAnimator* original : kinds) {
        SCOPED_TRACE(original->typeId());
        // An untouched behaviour of the same type supplies the default record to compare against.
        scene::ISceneNodeAnimator* fresh = scene::createKestoAnimator(original->typeId(), manager, nullptr, nullptr);
        const std::vector<u8> defaults = behaviourRecordBytes(fresh);
        fresh->releaseReference();
        changeEverySetting(original);
        // Guards the comparison below: if the original still had default settings, a clone that
        // copied nothing would match it too.
        EXPECT_NE(behaviourRecordBytes(original), defaults);
        scene::ISceneNodeAnimator* copy = original->clone(camera, manager, nullptr);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->typeId(), original->typeId());
        EXPECT_EQ(behaviourRecordBytes(copy), behaviourRecordBytes(original));
        // The collision response shares its world with the clone, while the third-person camera
        // drops both pointers and keeps only the followed node's id, 12.
        if (auto* c = dynamic_cast<scene::CKestoAnimatorCollisionResponse*>(copy)) {
            EXPECT_EQ(c->getWorld(), world);
        }
        if (auto* c = dynamic_cast<scene::CKestoAnimator3rdPersonCamera*>(copy)) {
            EXPECT_EQ(c->followedNode(), nullptr);
            EXPECT_EQ(c->worldSelector(), nullptr);
            EXPECT_EQ(c->followNodeId(), 12);
        }
        copy->releaseReference();
        original->releaseReference();
    }
}

} // namespace
