// The stock animators as the scene manager makes them through the hook: the
// default animator factory by name, the create operations stamped with the
// virtual time, and the first-person and orbiting cameras with the
// manager's cursor control.

#include "scene/ISceneNodeAnimatorCameraFPS.h"
#include "scene/ISceneNodeAnimatorCameraMaya.h"
#include "scene/ISceneNodeAnimatorCollisionResponse.h"
#include "scene/ISceneNodeAnimatorFactory.h"

#include "StockNodeTestSupport.h"
#include "support/FakeClock.h"
#include "support/FakeCursorControl.h"

#include <gtest/gtest.h>

namespace ulx::scene::test {
namespace {

// Each test runs a CSceneManager over a recording driver and a fake cursor, with the virtual time
// set to 1000 before the manager exists, so animators made through the manager start at a known
// time. SetUp builds the file system, then the driver, then the manager that takes both, and
// TearDown releases them in the opposite direction. The member creator stands before stock because
// stock takes its address, and members are constructed in order of declaration. The tests then
// drive animators either directly with chosen times or through drawAll and postEvent.
class StockAnimatorHookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        os::setVirtualTime(1000);
        fileSystem = io::createFileSystem();
        driver = new RecordingNullDriver(fileSystem);
        cursor = new ulx::test::FakeCursorControl();
        // Away from the centre, so the set to 0.5, 0.5 that the first-person camera makes is a
        // real change.
        cursor->Relative = {0.2f, 0.3f};
        manager = new CSceneManager(driver, fileSystem, cursor);
        node = new PassNode(manager->rootNode(), manager, "node", -1, nullptr);
        // The root node keeps it alive from here, so node is a borrowed pointer and TearDown does
        // not release it.
        node->releaseReference();
    }
    void TearDown() override
    {
        manager->releaseReference();
        cursor->releaseReference();
        driver->releaseReference();
        fileSystem->releaseReference();
    }

    ulx::test::FakeClock clock;
    CStockSceneNodeCreator creator;
    ScopedStockNodes stock{&creator};
    io::IFileSystem* fileSystem = nullptr;
    RecordingNullDriver* driver = nullptr;
    ulx::test::FakeCursorControl* cursor = nullptr;
    CSceneManager* manager = nullptr;
    PassNode* node = nullptr;
};

TEST_F(StockAnimatorHookTest, TheDefaultFactoryMakesEveryStockKindByNameAndAttachesIt)
{
    ISceneNodeAnimatorFactory* factory = manager->defaultAnimatorFactory();
    ASSERT_NE(nullptr, factory);
    // The index doubles as the expected type id, so the order of the factory's names has to follow
    // the ids.
    for (u32 i = 0; i < factory->typeCount(); ++i) {
        const char* name = factory->typeNameAt(i);
        SCOPED_TRACE(name);
        ISceneNodeAnimator* animator = factory->createAnimatorByName(name, node);
        ASSERT_NE(nullptr, animator);
        EXPECT_EQ(static_cast<s32>(i), animator->typeId());
        EXPECT_EQ(animator, node->animatorOfType(static_cast<s32>(i)));
        // One reference belongs to the caller of the create operation and one to the node; the
        // release below gives back only the caller's.
        EXPECT_EQ(2, animator->getReferenceCount());
        animator->releaseReference();
    }
    EXPECT_EQ(9u, node->animators().getSize());
    EXPECT_NE(nullptr, dynamic_cast<ISceneNodeAnimatorCollisionResponse*>(node->animatorOfType(6)));
    EXPECT_NE(nullptr, dynamic_cast<ISceneNodeAnimatorCameraFPS*>(node->animatorOfType(7)));
    EXPECT_NE(nullptr, dynamic_cast<ISceneNodeAnimatorCameraMaya*>(node->animatorOfType(8)));
    // A name that finds no kind gives null, not some default animator.
    EXPECT_EQ(nullptr, factory->createAnimatorByName("Rotation", node));
}

TEST_F(StockAnimatorHookTest, CreateOperationsStartAtTheVirtualTimeOfCreation)
{
    ISceneNodeAnimator* rotation = manager->createRotationAnimator(core::vector3df(0, 9, 0));
    // 100 ms after the start at 1000 are ten steps of 10 ms, each turning 9 degrees: 90.
    rotation->animateNode(node, 1100);
    EXPECT_NEAR(90, node->rotation().Y, 1e-4f);
    rotation->releaseReference();

    ISceneNodeAnimator* fly = manager->createFlyStraightAnimator(core::vector3df(0, 0, 0), core::vector3df(100, 0, 0),
                                                                 1000, false);
    // 250 of the 1000 ms have passed since creation, a quarter of the 100 units.
    fly->animateNode(node, 1250);
    EXPECT_NEAR(25, node->position().X, 1e-4f);
    fly->releaseReference();

    ISceneNodeAnimator* circle = manager->createFlyCircleAnimator(core::vector3df(0, 0, 0), 10, 0.001f,
                                                                  core::vector3df(0, 1, 0));
    // No time has passed, so the node is at angle zero, X -10. A start at time 0 would already
    // have turned it by 1000 * 0.001 = 1 radian.
    circle->animateNode(node, 1000);
    EXPECT_NEAR(-10, node->position().X, 1e-4f);
    circle->releaseReference();

    // The follow spline starts when its caller says.
    core::array<core::vector3df> points;
    points.append(core::vector3df(0, 0, 0));
    points.append(core::vector3df(10, 0, 0));
    ISceneNodeAnimator* spline = manager->createFollowSplineAnimator(0, points, 1, 0.5f);
    spline->animateNode(node, 1500);
    EXPECT_NEAR(5, node->position().X, 1e-4f);
    spline->releaseReference();

    // Deleted after 5000 ms from now: the deletion queue takes the node
    // once the scene time is past 6000.
    ISceneNodeAnimator* deletion = manager->createDeleteAnimator(5000);
    node->addAnimator(deletion);
    deletion->releaseReference();
    // Removal from the tree drops the parent's reference; this one keeps the node valid for the
    // last look at its parent.
    node->addReference();
    os::setVirtualTime(6000);
    manager->drawAll(nullptr, nullptr);
    // The animator acts only when the time is past 6000. This drawAll queues the node, which still
    // has its parent afterwards; the next drawAll takes it out.
    os::setVirtualTime(6001);
    manager->drawAll(nullptr, nullptr);
    EXPECT_EQ(manager->rootNode(), node->parent());
    os::setVirtualTime(6002);
    manager->drawAll(nullptr, nullptr);
    EXPECT_EQ(nullptr, node->parent());
    node->releaseReference();
}

TEST_F(StockAnimatorHookTest, CameraAddOperationsAttachTheirAnimatorWithTheCursorControl)
{
    const SCamKeyMap keys[] = {{0, 87}, {1, 83}};
    ICameraSceneNode* fps = manager->addCameraNodeFPS(nullptr, 100, 0.5f, -1, keys, 2, true, 3);
    ASSERT_NE(nullptr, fps);
    EXPECT_EQ(fps, manager->activeCamera());
    ASSERT_EQ(1u, fps->animators().getSize());
    ISceneNodeAnimator* walker = *fps->animators().begin();
    EXPECT_EQ(ESNAT_CAMERA_FPS, walker->typeId());
    SEngineEvent w{};
    w.kind = EEK_KEY;
    w.key.keyCode = 87;
    w.key.pressed = true;
    EXPECT_TRUE(manager->postEvent(w));
    // Code 38 is not in the key map passed above, so the animator turns the event down.
    w.key.keyCode = 38;
    EXPECT_FALSE(walker->handleEvent(w));
    fps->animate(1000);
    ASSERT_EQ(1u, cursor->RelativeSets.size());
    EXPECT_TRUE(cursor->RelativeSets[0].equals(core::vector2df(0.5f, 0.5f)));

    ICameraSceneNode* maya = manager->addCameraNodeMaya(nullptr, -1500, 200, 1500, -1);
    ASSERT_NE(nullptr, maya);
    EXPECT_EQ(maya, manager->activeCamera());
    ASSERT_EQ(1u, maya->animators().getSize());
    EXPECT_EQ(ESNAT_CAMERA_MAYA, (*maya->animators().begin())->typeId());
    // The orbit reads the mouse from the manager's cursor control.
    cursor->Relative = {0.5f, 0.5f};
    SEngineEvent press{};
    press.kind = EEK_MOUSE;
    press.mouse.mouseKind = EMK_MIDDLE_PRESSED;
    EXPECT_TRUE(manager->postEvent(press));
    // This call sees the button down with the cursor at 0.5, the next one sees it at 0.6; that
    // shift of 0.1 brings the camera to X 50.
    maya->animate(1000);
    cursor->Relative = {0.6f, 0.5f};
    SEngineEvent moved = press;
    moved.mouse.mouseKind = EMK_MOVED;
    EXPECT_TRUE(manager->postEvent(moved));
    maya->animate(1016);
    EXPECT_NEAR(50, maya->position().X, 1e-3f);
}

} // namespace
} // namespace ulx::scene::test
