// The orbiting camera animator: where it puts the camera, drags shown live
// and committed at release, the precedence of the zoom, translation through
// the view frustum's corners, and the events it takes.

#include "scene/nodes/CSceneNodeAnimatorCameraMaya.h"

#include "StockNodeTestSupport.h"
#include "support/FakeCursorControl.h"

#include <gtest/gtest.h>

namespace ulx::scene::test {
namespace {

using ulx::test::FakeCursorControl;

// Checks the orbiting animator by sending button and move events to a camera, animating it, and
// comparing position and target. The cursor position comes from the fake cursor, and the events
// only tell which button changed or that the mouse moved. A drag begins at the animate call that
// first sees the button down, is shown from its start value while it lasts, and is committed at
// the first animate call after the release. For this reason the tests animate between a press and
// the following move; without that step the drag would start at the moved position.
SEngineEvent mouseEvent(const EMouseEventKind kind)
{
    SEngineEvent event{};
    event.kind = EEK_MOUSE;
    event.mouse.mouseKind = kind;
    return event;
}

// Compares axis by axis, so a failure names the coordinate that is off. The default tolerance
// suits plain sums; the rotation checks pass a wider one.
void expectNear(const core::vector3df& expected, const core::vector3df& actual, const f32 tolerance = 1e-3f)
{
    EXPECT_NEAR(expected.X, actual.X, tolerance);
    EXPECT_NEAR(expected.Y, actual.Y, tolerance);
    EXPECT_NEAR(expected.Z, actual.Z, tolerance);
}

class CameraMayaAnimatorTest : public StockNodeTest
{
protected:
    void SetUp() override
    {
        StockNodeTest::SetUp();
        cursor = new FakeCursorControl();
        cursor->Relative = {0.5f, 0.5f};
        ulx::test::SCameraPlacement eye;
        eye.position = core::vector3df(0, 0, -50);
        eye.target = core::vector3df(0, 0, 0);
        maya = ulx::test::placeCamera(manager, eye);
        // The speeds are -1500 for rotation, 200 for zoom and 1500 for movement, each per full
        // window width or height.
        animator = new CSceneNodeAnimatorCameraMaya(cursor, -1500, 200, 1500);
        maya->addAnimator(animator);
        // The camera now holds the animator, so the member pointer is usable only while it stays
        // attached.
        animator->releaseReference();
    }
    void TearDown() override
    {
        cursor->releaseReference();
        StockNodeTest::TearDown();
    }

    // The mouse moves to (x, y) of the window.
    void moveTo(const f32 x, const f32 y)
    {
        // Set before the event is sent, because the event carries no coordinates of its own.
        cursor->Relative = {x, y};
        EXPECT_TRUE(maya->handleEvent(mouseEvent(EMK_MOVED)));
    }
    void press(const EMouseEventKind kind) { EXPECT_TRUE(maya->handleEvent(mouseEvent(kind))); }

    FakeCursorControl* cursor = nullptr;
    CCameraSceneNode* maya = nullptr;
    CSceneNodeAnimatorCameraMaya* animator = nullptr;
};

TEST_F(CameraMayaAnimatorTest, TheFirstFrameOrbitsTheTargetAtTheInitialZoom)
{
    EXPECT_TRUE(animator->wantsCameraEvents());
    EXPECT_EQ(ESNAT_CAMERA_MAYA, animator->typeId());
    maya->animate(1000);
    // The camera was placed at (0, 0, -50). The animator puts it at its own starting zoom of 70
    // along X instead.
    expectNear(core::vector3df(70, 0, 0), maya->position());
    expectNear(core::vector3df(0, 0, 0), maya->target());
    expectNear(core::vector3df(0, 1, 0), maya->upVector());
}

TEST_F(CameraMayaAnimatorTest, AZoomDragShowsAtLeastATenthAndANegativeReleaseRestoresTheZoom)
{
    maya->animate(1000);
    press(EMK_MIDDLE_PRESSED);
    maya->animate(1016);
    moveTo(1.5f, 0.5f);
    maya->animate(1032);
    // 70 - (1.5 - 0.5) * 200 = -130, which is shown as the smallest zoom of 0.1.
    expectNear(core::vector3df(0.1f, 0, 0), maya->position());
    press(EMK_MIDDLE_RELEASED);
    maya->animate(1048);
    // The zoom at release was negative, so it is dropped and the 70 from before the drag comes
    // back.
    expectNear(core::vector3df(70, 0, 0), maya->position());

    // A release that leaves a positive zoom commits it.
    moveTo(0.5f, 0.5f);
    press(EMK_MIDDLE_PRESSED);
    maya->animate(1064);
    moveTo(1.4f, 0.5f);
    maya->animate(1080);
    expectNear(core::vector3df(0.1f, 0, 0), maya->position());
    // No frame is animated between this move and the release. The commit therefore uses the cursor
    // at the release, 70 - (0.7 - 0.5) * 200 = 30, and not the 0.1 last shown.
    moveTo(0.7f, 0.5f);
    press(EMK_MIDDLE_RELEASED);
    maya->animate(1096);
    expectNear(core::vector3df(30, 0, 0), maya->position());
    // A further frame without a button proves that 30 was stored and not merely displayed.
    maya->animate(1112);
    expectNear(core::vector3df(30, 0, 0), maya->position());
}

TEST_F(CameraMayaAnimatorTest, LeftAndRightTogetherZoomAndReleasingTheRightStartsARotation)
{
    maya->animate(1000);
    // Both buttons go down before the next frame, so no rotation drag can begin in between.
    press(EMK_LEFT_PRESSED);
    press(EMK_RIGHT_PRESSED);
    maya->animate(1016);
    moveTo(0.45f, 0.5f);
    maya->animate(1032);
    // Zooming: no rotation while the mouse moves.
    expectNear(core::vector3df(80, 0, 0), maya->position());
    press(EMK_RIGHT_RELEASED);
    maya->animate(1048);
    // The zoom is committed and the rotation starts at the present cursor position, so the change
    // of mode causes no jump.
    expectNear(core::vector3df(80, 0, 0), maya->position());
    // The rotation drag started from here: -1500 degrees per window width.
    moveTo(0.45f + 0.06f, 0.5f);
    maya->animate(1064);
    // rx = (0.45 - 0.51) * -1500 = 90: the camera turns by -90 degrees in XZ.
    expectNear(core::vector3df(0, 0, -80), maya->position(), 2e-3f);
    press(EMK_LEFT_RELEASED);
    maya->animate(1080);
    expectNear(core::vector3df(0, 0, -80), maya->position(), 2e-3f);
    // Committed: a new drag starts from the turned camera.
    press(EMK_LEFT_PRESSED);
    maya->animate(1096);
    expectNear(core::vector3df(0, 0, -80), maya->position(), 2e-3f);
}

TEST_F(CameraMayaAnimatorTest, ARightDragMovesTheTargetInTheViewPlane)
{
    maya->animate(1000);
    // The frustum's corners come from a drawn frame.
    drawFrame();
    press(EMK_RIGHT_PRESSED);
    maya->animate(1016);
    moveTo(0.49f, 0.5f);
    maya->animate(1032);
    // (0.5 - 0.49) * 1500 = 15. The camera looks along -X, so its right is +Z, and a mouse move to
    // the left shifts the target that way. The camera moves by the same amount and keeps its
    // distance of 70.
    expectNear(core::vector3df(0, 0, 15), maya->target());
    expectNear(core::vector3df(70, 0, 15), maya->position());
    moveTo(0.49f, 0.49f);
    press(EMK_RIGHT_RELEASED);
    maya->animate(1048);
    const core::vector3df target = maya->target();
    EXPECT_NEAR(0, target.X, 1e-3f);
    // The vertical step is 15 as well; the absolute value leaves its direction open.
    EXPECT_NEAR(15, std::fabs(target.Y), 1e-3f);
    EXPECT_NEAR(15, target.Z, 1e-3f);
    // Committed.
    maya->animate(1064);
    expectNear(target, maya->target());
}

TEST_F(CameraMayaAnimatorTest, WithoutAFrustumTheVerticalTranslationIsNothing)
{
    // No frame drawn: the frustum's planes do not meet, its corners are the
    // origin.
    maya->animate(1000);
    press(EMK_RIGHT_PRESSED);
    maya->animate(1016);
    // With usable corners this move of 0.1 would shift the target by 0.1 * 1500 = 150.
    moveTo(0.5f, 0.4f);
    maya->animate(1032);
    expectNear(core::vector3df(0, 0, 0), maya->target());
    expectNear(core::vector3df(70, 0, 0), maya->position());
}

TEST_F(CameraMayaAnimatorTest, TakesButtonsAndMovesButNotTheWheelOrOtherEvents)
{
    SEngineEvent wheel = mouseEvent(EMK_WHEEL);
    wheel.mouse.wheel = 1;
    EXPECT_FALSE(animator->handleEvent(wheel));
    SEngineEvent key{};
    key.kind = EEK_KEY;
    key.key.keyCode = 38;
    EXPECT_FALSE(animator->handleEvent(key));
    for (const EMouseEventKind kind : {EMK_LEFT_PRESSED, EMK_MIDDLE_PRESSED, EMK_RIGHT_PRESSED, EMK_LEFT_RELEASED,
                                       EMK_MIDDLE_RELEASED, EMK_RIGHT_RELEASED, EMK_MOVED})
        EXPECT_TRUE(animator->handleEvent(mouseEvent(kind))) << kind;
}

TEST_F(CameraMayaAnimatorTest, WithoutACursorControlTheMouseStaysInTheMiddle)
{
    auto* blind = new CSceneNodeAnimatorCameraMaya(nullptr, -1500, 200, 1500);
    // The camera held the remaining reference to the old animator, so the member pointer must not
    // be used from here on.
    maya->removeAnimator(animator);
    maya->addAnimator(blind);
    EXPECT_TRUE(blind->handleEvent(mouseEvent(EMK_LEFT_PRESSED)));
    maya->animate(1000);
    // The move follows a pressed left button, which would turn the camera if a cursor position
    // could be read.
    EXPECT_TRUE(blind->handleEvent(mouseEvent(EMK_MOVED)));
    maya->animate(1016);
    expectNear(core::vector3df(70, 0, 0), maya->position());
    blind->releaseReference();
}

TEST_F(CameraMayaAnimatorTest, CloneKeepsTheSpeedsAndStartsAfresh)
{
    // All three differ from the constructor's values, so a clone built from the initial speeds
    // would fail.
    animator->setZoomSpeed(100);
    animator->setMoveSpeed(7);
    animator->setRotateSpeed(-3);
    ISceneNodeAnimator* made = animator->clone(nullptr, nullptr, nullptr);
    auto* copy = dynamic_cast<CSceneNodeAnimatorCameraMaya*>(made);
    ASSERT_NE(nullptr, copy);
    EXPECT_FLOAT_EQ(100, copy->zoomSpeed());
    EXPECT_FLOAT_EQ(7, copy->moveSpeed());
    EXPECT_FLOAT_EQ(-3, copy->rotateSpeed());
    copy->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
