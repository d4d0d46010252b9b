// The first-person camera animator: mouse look with the pitch clamp, the
// target at the camera's distance from the origin, movement and strafing,
// the key map, jumping through a collision response, and the cursor.

#include "scene/nodes/CSceneNodeAnimatorCameraFPS.h"

#include "scene/nodes/CSceneNodeAnimatorCollisionResponse.h"

#include "StockNodeTestSupport.h"
#include "support/FakeCursorControl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ulx::scene::test {
namespace {

using ulx::test::FakeCursorControl;

// Drives the first-person animator with made-up key and mouse events, a fake cursor and chosen
// animation times, then reads the result from the camera. attach places a camera and gives it the
// animator, and the first animate call after that sets up its start state, so each test that
// measures movement or turning makes that call first. Later calls turn the view by the cursor's
// distance from the middle and move the camera by speed times elapsed milliseconds. Keys count as
// held from their press event to their release event, across several animate calls.
SEngineEvent keyEvent(const s32 keyCode, const bool pressed)
{
    SEngineEvent event{};
    event.kind = EEK_KEY;
    event.key.keyCode = keyCode;
    event.key.pressed = pressed;
    return event;
}

SEngineEvent mouseEvent(const EMouseEventKind kind)
{
    // Value-initialized, so the fields that are not set here are zero.
    SEngineEvent event{};
    event.kind = EEK_MOUSE;
    event.mouse.mouseKind = kind;
    return event;
}

class CameraFPSAnimatorTest : public StockNodeTest
{
protected:
    void SetUp() override
    {
        StockNodeTest::SetUp();
        cursor = new FakeCursorControl();
        // Off the middle on purpose: the first animate call has to centre it, and taking the
        // offset for a mouse move would turn the view.
        cursor->Relative = {0.25f, 0.75f};
    }
    void TearDown() override
    {
        cursor->releaseReference();
        StockNodeTest::TearDown();
    }

    // A camera at position looking at target, with the animator attached (the
    // camera holds it).
    CSceneNodeAnimatorCameraFPS* attach(const core::vector3df& position, const core::vector3df& target,
                                        gui::ICursorControl* cursorControl, bool noVerticalMovement = false,
                                        const SCamKeyMap* keys = nullptr, s32 keyCount = 0)
    {
        ulx::test::SCameraPlacement eye;
        eye.position = position;
        eye.target = target;
        fps = ulx::test::placeCamera(manager, eye);
        // Rotation speed 100 and movement speed 0.5 are the base of the numbers expected below:
        // 100 degrees per window width or height, and 0.5 units per millisecond.
        auto* animator = new CSceneNodeAnimatorCameraFPS(cursorControl, 100, 0.5f, 3, keys, keyCount,
                                                         noVerticalMovement);
        fps->addAnimator(animator);
        // The camera's reference remains, so the returned pointer is good only as long as the
        // camera keeps the animator.
        animator->releaseReference();
        return animator;
    }

    // The pitch and heading the camera looks along.
    core::vector3df view() const { return (fps->target() - fps->position()).directionToRotationDegrees(); }

    FakeCursorControl* cursor = nullptr;
    CCameraSceneNode* fps = nullptr;
};

TEST_F(CameraFPSAnimatorTest, TheFirstCallCentresTheCursorAndMovesNothing)
{
    CSceneNodeAnimatorCameraFPS* animator = attach(core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), cursor);
    EXPECT_TRUE(animator->wantsCameraEvents());
    EXPECT_EQ(ESNAT_CAMERA_FPS, animator->typeId());
    // Pressed before the first animate call, so the unchanged position below shows that the call
    // moves nothing even with a key held.
    EXPECT_TRUE(fps->handleEvent(keyEvent(38, true)));
    fps->animate(5000);
    ASSERT_EQ(1u, cursor->RelativeSets.size());
    EXPECT_TRUE(cursor->RelativeSets[0].equals(core::vector2df(0.5f, 0.5f)));
    EXPECT_TRUE(fps->position().equals(core::vector3df(0, 0, 0)));
    // Elapsed 0 moves nothing, keys held or not.
    fps->animate(5000);
    EXPECT_TRUE(fps->position().equals(core::vector3df(0, 0, 0)));
    // Then 10 ms at 0.5 units per ms along the view.
    fps->animate(5010);
    EXPECT_NEAR(5, fps->position().Z, 1e-4f);
    // Still one entry: a cursor that is already in the middle is not set again.
    EXPECT_EQ(1u, cursor->RelativeSets.size());
}

TEST_F(CameraFPSAnimatorTest, MouseLookHoldsThePitchWithinTheMaximumAngle)
{
    // rotate speed 100: a cursor at 0.5 + p / 100 pitches the view by p.
    const struct
    {
        const char* what;
        f32 cursorY;
        f32 pitch;
    } rows[] = {
        {"100 clamps to 88", 1.5f, 88},
        {"200 clamps to 272", 2.5f, 272},
        {"300 stays", 3.5f, 300},
        {"272 stays", 3.22f, 272},
        {"50 stays", 1.0f, 50},
        {"88 stays", 1.38f, 88},
    };
    // Pitches between 88 and 360 - 88 = 272 are not allowed. (1.5 - 0.5) * 100 = 100 falls back to
    // 88 and (2.5 - 0.5) * 100 = 200 goes on to 272, while 300 lies beyond the gap and stays. The
    // rows with 88 and 272 show that the limits themselves are allowed.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        attach(core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), cursor);
        // Centres the cursor, so that the offset set next is measured from 0.5.
        fps->animate(1000);
        cursor->Relative = {0.5f, row.cursorY};
        fps->animate(1016);
        EXPECT_NEAR(row.pitch, view().X, 2e-3f);
        EXPECT_NEAR(0, view().Y, 2e-3f);
        // The cursor went back to the middle.
        EXPECT_TRUE(cursor->Relative.equals(core::vector2df(0.5f, 0.5f)));
        // The next row attaches a new camera and overwrites fps, so the old one is taken out of
        // the tree first.
        fps->removeFromParent();
        cursor->RelativeSets.clear();
    }
}

TEST_F(CameraFPSAnimatorTest, WithoutAMouseMoveThePitchIsNotClamped)
{
    // Looking down at about 89.4 degrees, more than the maximum of 88.
    attach(core::vector3df(0, 0, 0), core::vector3df(0, -100, 1), cursor);
    fps->animate(1000);
    const f32 pitch = view().X;
    // Makes sure of the premise: with a pitch inside the limit the test would prove nothing.
    ASSERT_GT(pitch, 89);
    fps->animate(1016);
    EXPECT_NEAR(pitch, view().X, 1e-3f);
}

TEST_F(CameraFPSAnimatorTest, TheTargetLiesAtTheCamerasDistanceFromTheOriginAlongTheView)
{
    // The distance is the length of the position vector but at least 1: (0, 0, 50) gives 50, while
    // the origin and (0.5, 0, 0) both give 1. The target handed to attach is about 141 away, so
    // the animator must have replaced it.
    const struct
    {
        core::vector3df position;
        f32 distance;
    } rows[] = {{core::vector3df(0, 0, 0), 1}, {core::vector3df(0, 0, 50), 50}, {core::vector3df(0.5f, 0, 0), 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.distance);
        attach(row.position, row.position + core::vector3df(100, 0, 100), cursor);
        fps->animate(1000);
        const core::vector3df along = fps->target() - fps->position();
        EXPECT_NEAR(row.distance, along.length(), 1e-3f);
        EXPECT_NEAR(45, view().Y, 1e-3f);
        fps->removeFromParent();
    }
}

TEST_F(CameraFPSAnimatorTest, WithoutVerticalMovementForwardChangesOnlyXAndZ)
{
    for (const bool noVertical : {true, false}) {
        SCOPED_TRACE(noVertical);
        // Pitched down 45 degrees, heading 45 degrees.
        attach(core::vector3df(0, 0, 0), core::vector3df(10, -std::sqrt(200.0f), 10), cursor, noVertical);
        fps->animate(1000);
        fps->handleEvent(keyEvent(38, true));
        fps->animate(1020);
        const core::vector3df p = fps->position();
        // 20 ms at 0.5 make 10 units. Kept level, they split into 10 / sqrt(2) = 7.07 each in X
        // and Z. Along the view, the 45 degree pitch first leaves 7.07 for the horizontal part,
        // which gives 5 in each axis and 7.07 downwards.
        EXPECT_NEAR(noVertical ? 10 / std::sqrt(2.0f) : 5, p.X, 1e-3f);
        EXPECT_NEAR(p.X, p.Z, 1e-3f);
        EXPECT_NEAR(noVertical ? 0 : -10 / std::sqrt(2.0f), p.Y, 1e-3f);
        // Strafing right moves across the view, level.
        fps->handleEvent(keyEvent(38, false));
        // Forward was released first, so the next 20 ms hold sideways movement alone.
        fps->handleEvent(keyEvent(39, true));
        fps->animate(1040);
        const core::vector3df s = fps->position() - p;
        EXPECT_NEAR(0, s.Y, 1e-3f);
        EXPECT_NEAR(10, s.length(), 1e-3f);
        // Right of the heading (1, 0, 1) is (1, 0, -1), hence equal amounts with opposite signs
        // and a positive X.
        EXPECT_NEAR(-s.X, s.Z, 1e-3f);
        EXPECT_GT(s.X, 0);
        fps->removeFromParent();
    }
}

TEST_F(CameraFPSAnimatorTest, TheKeyMapTakesTheFirstEntryOfAKeyAndDropsUnknownActions)
{
    // Each entry is an action followed by a key code. Key 65 appears twice, and actions 5 and -1
    // are not known to the animator, so keys 66 and 67 are not taken.
    const SCamKeyMap keys[] = {{0, 65}, {1, 65}, {5, 66}, {-1, 67}, {3, 68}};
    CSceneNodeAnimatorCameraFPS* animator =
        attach(core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), cursor, false, keys, 5);
    const struct
    {
        s32 keyCode;
        bool consumed;
    } rows[] = {{65, true}, {66, false}, {67, false}, {68, true}, {38, false}, {74, false}};
    // Release events suffice to see whether a key is mapped, and they leave no key held for the
    // movement check. Keys 38 and 74 belong to the default map, which a given map replaces.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keyCode);
        EXPECT_EQ(row.consumed, animator->handleEvent(keyEvent(row.keyCode, false)));
    }
    fps->animate(1000);
    EXPECT_TRUE(animator->handleEvent(keyEvent(65, true)));
    fps->animate(1010);
    // 10 ms at 0.5 forward along Z, so key 65 acts through its first entry.
    EXPECT_NEAR(5, fps->position().Z, 1e-4f);

    // The clone keeps the map; setKeyMap replaces it.
    ISceneNodeAnimator* copy = animator->clone(nullptr, nullptr, nullptr);
    EXPECT_TRUE(copy->handleEvent(keyEvent(65, true)));
    EXPECT_FALSE(copy->handleEvent(keyEvent(38, true)));
    copy->releaseReference();
    // An empty map leaves key 65 without an action.
    animator->setKeyMap(nullptr, 0);
    EXPECT_FALSE(animator->handleEvent(keyEvent(65, true)));
    // Other events are not taken; mouse moves are.
    SEngineEvent user{};
    user.kind = EEK_USER;
    EXPECT_FALSE(animator->handleEvent(user));
    EXPECT_FALSE(animator->handleEvent(mouseEvent(EMK_LEFT_PRESSED)));
    EXPECT_TRUE(animator->handleEvent(mouseEvent(EMK_MOVED)));
}

TEST_F(CameraFPSAnimatorTest, TheDefaultMapUsesTheArrowsAndJ)
{
    CSceneNodeAnimatorCameraFPS* animator = attach(core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), cursor);
    for (const s32 key : {38, 40, 37, 39, 74})
        EXPECT_TRUE(animator->handleEvent(keyEvent(key, false))) << key;
    EXPECT_FALSE(animator->handleEvent(keyEvent(65, false)));
}

TEST_F(CameraFPSAnimatorTest, TheJumpKeyMakesAStandingCollisionResponseJump)
{
    attach(core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), cursor);
    fps->animate(1000);
    // The key stays held through the rest of the test, so the response added later meets a jump
    // key that is already down.
    fps->handleEvent(keyEvent(74, true));
    // Without a collision response nothing happens.
    fps->animate(1016);
    EXPECT_TRUE(fps->position().equals(core::vector3df(0, 0, 0)));

    auto* response = new CSceneNodeAnimatorCollisionResponse(manager, nullptr, fps, core::vector3df(1, 1, 1),
                                                             core::vector3df(0, -10, 0), core::vector3df(0, 0, 0),
                                                             0.0005f);
    // The animator is never handed the response; it has to find it among the camera's animators
    // during animate.
    fps->addAnimator(response);
    EXPECT_FALSE(response->isFalling());
    fps->animate(1032);
    EXPECT_TRUE(response->isFalling());
    // Given back after the last isFalling call, since the test reads the object until then.
    response->releaseReference();
}

TEST_F(CameraFPSAnimatorTest, WithoutACursorControlTheMouseDoesNotTurnTheView)
{
    CSceneNodeAnimatorCameraFPS* animator =
        attach(core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), nullptr);
    fps->animate(1000);
    // Mouse moves are taken even with no cursor control to read a position from.
    EXPECT_TRUE(animator->handleEvent(mouseEvent(EMK_MOVED)));
    fps->animate(1016);
    EXPECT_NEAR(0, view().X, 1e-4f);
    EXPECT_NEAR(0, view().Y, 1e-4f);
    // The fixture's cursor exists but was not passed on, so nothing may have reached it.
    EXPECT_TRUE(cursor->RelativeSets.empty());
}

TEST_F(CameraFPSAnimatorTest, OnlyTheEngineCameraIsAnimated)
{
    auto* animator = new CSceneNodeAnimatorCameraFPS(cursor, 100, 0.5f, 0, nullptr, 0, false);
    auto* node = new PassNode(nullptr, manager, "node", -1, nullptr);
    animator->animateNode(node, 1000);
    animator->animateNode(nullptr, 1000);
    // A first call that was acted on would have centred the cursor. The empty list therefore shows
    // that neither the plain node nor null was treated as a camera.
    EXPECT_TRUE(cursor->RelativeSets.empty());
    node->releaseReference();
    animator->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
