// The first-person camera (104): who it moves, the look with its pitch
// clamp, horizontal movement, the glide, the consumption rules, the key map,
// the attribute and block forms.

#include "tests/player/behaviours/Behaviours4Kit.h"

#include "foundation/io/CAttributes.h"
#include "player/behaviours/CKestoAnimatorCameraFPS.h"
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"
#include "player/behaviours/KestoAnimatorFactory.h"
#include "player/nodes/KestoNodeKinds.h"

#include <cmath>

using namespace ulx;
using namespace ulx::test;
using ulx::core::vector3df;
using ulx::scene::CKestoAnimatorCameraFPS;

namespace {

// Drives a camera control through key and mouse events, a fake cursor and frames of set length,
// and checks where the camera stands and looks afterwards. Events only record state; the camera
// moves when a frame runs. The first frame an active camera gets recentres the cursor and has a
// time step of 0, so the movement tests run one frame before they measure anything. Other tests
// use the control without a node to check which events it consumes, its key map, and its attribute
// and block forms.
class CameraFPS : public Behaviours4World
{
protected:
    CKestoAnimatorCameraFPS* fps(scene::ISceneNode* node, f32 rotateSpeed = 300, f32 moveSpeed = 0.1f)
    {
        return attach(node, new CKestoAnimatorCameraFPS(manager, device->Cursor, rotateSpeed, moveSpeed, 4));
    }
    // Gives the angle in the range 0 to 360, so a view on the other side of level reads as, say,
    // 300 and not -60.
    static f32 pitchOf(scene::ICameraSceneNode* camera)
    {
        return (camera->target() - camera->position()).directionToRotationDegrees().X;
    }
};

TEST_F(CameraFPS, OnlyTheActiveKcamOutsideTheEditorMoves)
{
    VirtualFrames frames(manager);
    // An engine camera is not a "kcam".
    scene::ICameraSceneNode* engine = manager->addCameraNode(manager->rootNode(), vector3df(0, 0, 0),
                                                             vector3df(0, 0, 100), -1);
    CKestoAnimatorCameraFPS* onEngine = fps(engine);
    manager->setActiveCamera(engine);
    // Without a held key the camera would stand still anyway, and the check below would prove
    // nothing.
    onEngine->handleEvent(keyEvent(38, true));
    frames.run(3);
    EXPECT_EQ(engine->position(), vector3df(0, 0, 0));

    // A kcam that is not active: neither moved nor turned, no first update.
    CKestoCameraSceneNode* active = kcam(vector3df(100, 0, 0), vector3df(100, 0, 100));
    CKestoCameraSceneNode* idle = kcam(vector3df(0, 0, 0), vector3df(0, 0, 100), false);
    CKestoAnimatorCameraFPS* b = fps(idle);
    b->handleEvent(keyEvent(38, true));
    // Away from the centre, so the look would turn the camera if the control were running.
    device->Cursor->Relative = core::vector2df(0.9f, 0.1f);
    frames.run(3);
    EXPECT_EQ(idle->position(), vector3df(0, 0, 0));
    EXPECT_EQ(idle->target(), vector3df(0, 0, 100));
    // The fake cursor lists each relative position set on it. An empty list means the control has
    // not even recentred the cursor, the first thing it does on an active camera.
    EXPECT_TRUE(device->Cursor->RelativeSets.empty());

    // Active at last: its first step recentres and does not move (dt 0).
    manager->setActiveCamera(idle);
    frames.run(1);
    ASSERT_EQ(device->Cursor->RelativeSets.size(), 1u);
    EXPECT_EQ(idle->position(), vector3df(0, 0, 0));
    // The key pressed while the camera was idle still counts as held: 100 ms at 0.1 units per ms
    // gives 10 units along the view.
    frames.run(1, 100);
    EXPECT_NEAR(idle->position().Z, 10.0f, 1e-4f);

    // In the editor nothing moves.
    manager->parameters()->storeBool("ULX_Editor", true);
    // The key is still down, so without the editor flag this frame would add another 10 units.
    frames.run(1, 100);
    EXPECT_NEAR(idle->position().Z, 10.0f, 1e-4f);
    (void)active;
}

TEST_F(CameraFPS, ThePitchClampOfTheCentredLook)
{
    // (pitch reached, pitch kept) with a max vertical angle of 88.
    const struct
    {
        // The limit of 88 applies on both sides of level, and 272 is 360 - 88. Pitches between the
        // two are pulled to one of them: 100 goes to 88 and 200 to 272. 50 and 300 lie outside
        // that band and stay.
        f32 reached, kept;
    } cases[] = {{200, 272}, {100, 88}, {88, 88}, {50, 50}, {272, 272}, {300, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reached);
        VirtualFrames frames(manager);
        CKestoCameraSceneNode* camera = kcam(vector3df(0, 0, 0), vector3df(0, 0, 100));
        fps(camera, 100);
        // Has to come before the cursor is placed, because the first step recentres it and the
        // offset would be lost.
        frames.run(1);
        // The pitch goes down by (0.5 - y) * rotate speed from level.
        device->Cursor->Relative = core::vector2df(0.5f, 0.5f + c.reached / 100.0f);
        frames.run(1);
        EXPECT_NEAR(pitchOf(camera), c.kept, 1e-2f);
        // The cursor went back to the centre.
        EXPECT_EQ(device->Cursor->Relative, core::vector2df(0.5f, 0.5f));
        camera->removeFromParent();
    }
}

TEST_F(CameraFPS, WithoutFlyingLookingDownMovesLevelAtFullSpeed)
{
    VirtualFrames frames(manager);
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 0, 0), vector3df(0, -100, 0));
    CKestoAnimatorCameraFPS* b = fps(camera);
    Held<io::CAttributes> settings(new io::CAttributes());
    // Starting from the control's own values means that only CanFly differs when they are read
    // back.
    b->writeAttributes(settings.get());
    settings->storeBool("CanFly", false);
    b->readAttributes(settings.get());
    frames.run(1);
    b->handleEvent(keyEvent(87, true));
    frames.run(1, 100);
    EXPECT_NEAR(camera->position().Y, 0.0f, 1e-5f);
    // The view points straight down and has no level part, yet the step is the full 0.1 * 100 = 10
    // units. Just dropping the vertical part of the movement would leave the camera where it is.
    EXPECT_NEAR(camera->position().length(), 10.0f, 1e-4f);
    // Flying, the same key moves it down the view.
    settings->storeBool("CanFly", true);
    b->readAttributes(settings.get());
    // The key is still held and the height is still 0, so the whole 10 units now go into Y.
    frames.run(1, 100);
    EXPECT_NEAR(camera->position().Y, -10.0f, 1e-3f);
}

TEST_F(CameraFPS, TheGlideStartsAtHalfTheLastSpeedAndFades)
{
    VirtualFrames frames(manager);
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 0, 0), vector3df(0, 0, 100));
    CKestoAnimatorCameraFPS* b = fps(camera);
    Held<io::CAttributes> settings(new io::CAttributes());
    settings->storeBool("SmoothMoving", true);
    settings->storeBool("CanFly", true);
    settings->storeFloat("MoveSpeed", 0.1f);
    settings->storeFloat("RotateSpeed", 300);
    settings->storeFloat("MaxVerticalAngle", 88);
    b->readAttributes(settings.get());
    ASSERT_EQ(b->msToSlowDown(), 250);
    frames.run(1);
    b->handleEvent(keyEvent(38, true));
    // Two frames of 16 ms at 0.1 units per ms make the 3.2 checked below.
    frames.run(2, 16);
    const f32 z = camera->position().Z;
    EXPECT_NEAR(z, 3.2f, 1e-4f);
    b->handleEvent(keyEvent(38, false));
    // The first frame after the release already glides. It comes to 1.6 * 0.936 * 0.5 = 0.7488
    // units, the fade being taken at the end of the 16 ms.
    frames.run(1, 16);
    // 0.1 units/ms * 16 ms * (1 - 16/250) * 0.5.
    EXPECT_NEAR(camera->position().Z - z, 0.1f * 16 * (1 - 16.0f / 250) * 0.5f, 1e-4f);
    // 20 frames of 16 ms are 320 ms, past the 250 ms of the glide, so the camera must have come to
    // rest. The last check is exact because no remainder may creep on.
    frames.run(20, 16);
    const f32 settled = camera->position().Z;
    frames.run(3, 16);
    EXPECT_EQ(camera->position().Z, settled);
}

TEST_F(CameraFPS, SmoothMovingAndItsLength)
{
    // Smooth moving without a length gets 250 ms, and a negative length becomes 0. With smooth
    // moving off a given length is ignored, so 0 stands for "no glide".
    const struct
    {
        bool smooth;
        bool given;
        s32 ms;
        s32 expected;
    } cases[] = {{true, false, 0, 250}, {true, true, -5, 0}, {true, true, 120, 120}, {false, true, 120, 0}};
    for (const auto& c : cases) {
        CKestoAnimatorCameraFPS b(manager);
        Held<io::CAttributes> in(new io::CAttributes());
        in->storeBool("SmoothMoving", c.smooth);
        if (c.given)
            in->storeInt("MsToSlowDown", c.ms);
        b.readAttributes(in.get());
        EXPECT_EQ(b.msToSlowDown(), c.expected) << c.smooth << " " << c.given << " " << c.ms;
        Held<io::CAttributes> out(new io::CAttributes());
        b.writeAttributes(out.get());
        // The length is written only when it is not 0, so an output without it means that there is
        // no glide.
        EXPECT_EQ(out->contains("MsToSlowDown"), c.expected != 0);
    }
}

TEST_F(CameraFPS, WhatTheMouseEventsConsume)
{
    CKestoAnimatorCameraFPS look(manager, device->Cursor);
    Held<io::CAttributes> in(new io::CAttributes());
    look.writeAttributes(in.get());
    // Changes one switch in a full set of the control's own values, so the other settings stay as
    // constructed.
    in->storeBool("LookOnlyWhenMouseDown", true);
    look.readAttributes(in.get());
    ASSERT_TRUE(look.lookOnlyWhenMouseDown());
    FakeCursorControl& cursor = *device->Cursor;

    cursor.Relative = core::vector2df(0.2f, 0.2f);
    // A move is consumed even before a button is down; the setting limits when the camera turns,
    // not which moves are taken.
    EXPECT_TRUE(look.handleEvent(mouseEvent(EMK_MOVED, 0, 0)));
    EXPECT_TRUE(look.handleEvent(mouseEvent(EMK_LEFT_PRESSED, 0, 0)));
    // Already down: not again.
    EXPECT_FALSE(look.handleEvent(mouseEvent(EMK_LEFT_PRESSED, 0, 0)));
    // A release without motion is a click.
    EXPECT_FALSE(look.handleEvent(mouseEvent(EMK_LEFT_RELEASED, 0, 0)));
    // A release while the drag still moves is swallowed.
    look.handleEvent(mouseEvent(EMK_LEFT_PRESSED, 0, 0));
    // From 0.2 to 0.3 on both axes, which is what makes the next release the end of a drag and not
    // a click.
    cursor.Relative = core::vector2df(0.3f, 0.3f);
    look.handleEvent(mouseEvent(EMK_MOVED, 0, 0));
    EXPECT_TRUE(look.handleEvent(mouseEvent(EMK_LEFT_RELEASED, 0, 0)));
    // Motion in one direction only does not count.
    look.handleEvent(mouseEvent(EMK_LEFT_PRESSED, 0, 0));
    // Only x changes, from 0.3 to 0.5, while y stays at 0.3. The release is therefore treated as a
    // click and passed on.
    cursor.Relative = core::vector2df(0.5f, 0.3f);
    look.handleEvent(mouseEvent(EMK_MOVED, 0, 0));
    EXPECT_FALSE(look.handleEvent(mouseEvent(EMK_LEFT_RELEASED, 0, 0)));
    EXPECT_FALSE(look.handleEvent(mouseEvent(EMK_RIGHT_PRESSED, 0, 0)));
    EXPECT_FALSE(look.handleEvent(keyEvent(38, true)));

    // The centred look consumes moves only.
    CKestoAnimatorCameraFPS centred(manager, device->Cursor);
    EXPECT_FALSE(centred.handleEvent(mouseEvent(EMK_LEFT_PRESSED, 0, 0)));
    EXPECT_TRUE(centred.handleEvent(mouseEvent(EMK_MOVED, 0, 0)));
    EXPECT_FALSE(centred.handleEvent(mouseEvent(EMK_LEFT_RELEASED, 0, 0)));
}

TEST_F(CameraFPS, TheKeyMap)
{
    CKestoAnimatorCameraFPS b(manager);
    ASSERT_EQ(b.keyMap().size(), 5u);
    // Both key codes of an entry, and keys in no entry.
    const struct
    {
        // An action of -1 means that the key belongs to no entry, so the inner loop expects all
        // five actions to be up.
        s32 key;
        s32 action;
    } keys[] = {{38, 0}, {87, 0}, {40, 1}, {83, 1}, {37, 2}, {65, 2}, {39, 3}, {68, 3}, {32, 4}, {0, -1}, {74, -1}};
    for (const auto& k : keys) {
        b.handleEvent(keyEvent(k.key, true));
        for (s32 a = 0; a < 5; ++a)
            EXPECT_EQ(b.keyDown(a), a == k.action) << k.key << " " << a;
        // Released before the next key, or its action would still be down when the other rows are
        // checked.
        b.handleEvent(keyEvent(k.key, false));
    }
    // Pairs with actions outside 0 to 4 are left out.
    const scene::SCamKeyMap pairs[] = {{1, 90}, {7, 91}, {-1, 92}, {4, 93}};
    b.setKeyMap(pairs, 4);
    ASSERT_EQ(b.keyMap().size(), 2u);
    EXPECT_EQ(b.keyMap()[0].keyCode, 90);
    EXPECT_EQ(b.keyMap()[1].action, 4);
    EXPECT_EQ(b.keyMap()[1].secondKeyCode, 0);
    // A pair without a second key holds 0 there. Key code 0 must not match that empty place, or it
    // would press both mapped actions at once.
    b.handleEvent(keyEvent(0, true));
    for (s32 a = 0; a < 5; ++a)
        EXPECT_FALSE(b.keyDown(a));
}

TEST_F(CameraFPS, TheJumpKeyJumpsEveryCollisionResponseOfTheNode)
{
    VirtualFrames frames(manager);
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 0, 0), vector3df(0, 0, 100));
    CKestoAnimatorCameraFPS* b = fps(camera);
    auto* first = attach(camera, new scene::CKestoAnimatorCollisionResponse(manager));
    auto* second = attach(camera, new scene::CKestoAnimatorCollisionResponse(manager));
    frames.run(1);
    // A single key press has to reach both responses, since the control looks through the node's
    // animators and does not stop at the first one.
    b->handleEvent(keyEvent(32, true));
    frames.run(1);
    EXPECT_FLOAT_EQ(first->jumpVelocity(), 400.0f);
    EXPECT_FLOAT_EQ(second->jumpVelocity(), 400.0f);
}

TEST_F(CameraFPS, TheBlockGoldenBytesAndADocumentsKeyMap)
{
    // Made without a cursor or a node: writing the block needs neither.
    CKestoAnimatorCameraFPS b(manager, nullptr, 300, 0.1f, 4);
    // A map of one pair, different from the default, so that the five entries found after reading
    // can only be the defaults.
    const scene::SCamKeyMap pairs[] = {{0, 90}};
    b.setKeyMap(pairs, 1);
    Held<io::CAttributes> in(new io::CAttributes());
    b.writeAttributes(in.get());
    in->storeBool("CanFly", false);
    in->storeBool("LookOnlyWhenMouseDown", true);
    in->storeBool("SmoothMoving", true);
    in->storeInt("MsToSlowDown", 300);
    b.readAttributes(in.get());

    LittleEndianWriter block;
    // Maximum vertical angle, move speed, rotate speed and jump speed come first. The byte and the
    // flag number after them carry the three switches set above, flying off, look only with the
    // button down and smooth moving, and the last number is the glide length.
    block.putFloat(88).putFloat(0.1f).putFloat(300).putFloat(4).put8(1).putSigned32(3).putSigned32(300);
    const std::vector<u8> bytes = behaviourRecordBytes(&b);
    EXPECT_EQ(bytes, record(104, block));

    auto* node = new scene::FakeSceneNode(manager->rootNode(), manager);
    // The parent keeps the node alive, so the reference from new can go while the pointer is still
    // used.
    node->releaseReference();
    auto* read = dynamic_cast<CKestoAnimatorCameraFPS*>(readBehaviourRecord(bytes, node, manager, device));
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->canFly());
    EXPECT_TRUE(read->lookOnlyWhenMouseDown());
    EXPECT_EQ(read->msToSlowDown(), 300);
    EXPECT_FLOAT_EQ(read->jumpSpeed(), 4);
    // The key map is not stored: the default one.
    ASSERT_EQ(read->keyMap().size(), 5u);
    EXPECT_EQ(read->keyMap()[0].keyCode, 38);

    // Without smooth moving the length is not stored.
    LittleEndianWriter plain;
    // Flying on, looking without a button and no smooth moving are all stored as zeros, so the
    // byte or flag for flying says the opposite of canFly.
    plain.putFloat(88).putFloat(0.1f).putFloat(300).putFloat(4).put8(0).putSigned32(0);
    CKestoAnimatorCameraFPS fresh(manager);
    EXPECT_EQ(behaviourRecordBytes(&fresh), record(104, plain));
}

TEST_F(CameraFPS, TheFactoryDefaults)
{
    // The last argument is null because this caller has no use for the block interface.
    scene::ISceneNodeAnimator* made = scene::createKestoAnimator(104, manager, device->Cursor, nullptr);
    auto* b = dynamic_cast<CKestoAnimatorCameraFPS*>(made);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->rotateSpeed(), 300);
    EXPECT_FLOAT_EQ(b->moveSpeed(), 0.1f);
    EXPECT_FLOAT_EQ(b->jumpSpeed(), 4);
    EXPECT_FLOAT_EQ(b->maxVerticalAngle(), 88);
    EXPECT_TRUE(b->canFly());
    EXPECT_TRUE(b->wantsCameraEvents());
    made->releaseReference();
}

TEST_F(CameraFPS, TheDefaultCameraOfASceneWithoutOneCarriesIt)
{
    VirtualFrames frames(manager);
    scene::ICameraSceneNode* camera = createKestoDefaultCamera(manager, device->Cursor);
    ASSERT_NE(camera, nullptr);
    auto* b = dynamic_cast<CKestoAnimatorCameraFPS*>(camera->animatorOfType(104));
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->rotateSpeed(), 300);
    EXPECT_FLOAT_EQ(b->moveSpeed(), 0.1f);
    EXPECT_FLOAT_EQ(b->jumpSpeed(), 4);
    EXPECT_TRUE(b->canFly());
    EXPECT_EQ(b->keyMap().size(), 5u);
    manager->setActiveCamera(camera);
    // The caller gets a reference of its own from the creating function. It may be released here
    // because the scene still holds the camera, which is used below.
    camera->releaseReference();
    frames.run(1);
    // The key goes through the device here and not straight to handleEvent. It reports false and
    // yet takes effect, as the 10 units of movement below show.
    EXPECT_FALSE(device->key(87, true)) << "keys are never consumed";
    frames.run(1, 100);
    EXPECT_NEAR(camera->position().Z, 10.0f, 1e-3f);
}

} // namespace
