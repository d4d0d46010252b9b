// The cameras, the character and the collision response end to end: each
// document is loaded onto a windowed device over the headless window system
// and entered as the player enters scenes; keys and pointer moves are
// injected as the desktop delivers them and reach the behaviours through
// the player's event handler.

#include "tests/player/behaviours/Behaviours4Document.h"

#include "player/behaviours/CKestoAnimatorCameraFPS.h"
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "tests/player/nodes/KestoPlayedDocument.h"
#include "tests/scene/device/DeviceTestSupport.h"
#include "tests/support/FakeControlInterface.h"
#include "tests/support/FakePhysicsWorld.h"

#include <algorithm>

using namespace ulx;
using namespace ulx::test;
using ulx::core::vector3df;

namespace {

// The headless window system for the scope: made before the player (and
// its device) and gone after them.
struct HeadlessDesktop
{
    HeadlessDesktop()
    {
        windows.setScreenSize(1024, 768);
        windows.setFrameMetrics(3, 3, 4, 4, 19);
        previousSystem = os::setWindowSystem(&windows);
        previousSoftware = setSoftwareDriverCreator(&ulx::testing::standInSoftwareDriver);
    }
    ~HeadlessDesktop()
    {
        setSoftwareDriverCreator(previousSoftware);
        os::setWindowSystem(previousSystem);
    }
    os::CHeadlessWindowSystem windows;
    os::IWindowSystem* previousSystem = nullptr;
    SoftwareDriverCreator previousSoftware = nullptr;
};

class Behaviours4EndToEnd : public ::testing::Test
{
protected:
    // A windowed device whose events go to the player, the document loaded
    // onto it and its current scene entered.
    bool open(EBehaviours4Scene kind)
    {
        SDeviceCreationRecord record;
        record.driverType = EDT_SOFTWARE;
        record.windowWidth = 320;
        record.windowHeight = 240;
        record.eventReceiver = &player;
        device = static_cast<CUlxDeviceWin32*>(createWin32DeviceFromParameters(record));
        if (!device)
            return false;
        player.device = device;
        player.document = new CKestoDocument(device, nullptr);
        io::IReadFile* file = fileOver(behaviours4Document(kind));
        const s32 result = player.document->load(file);
        file->releaseReference();
        EXPECT_EQ(result, CKestoDocument::LOAD_OK);
        scene = player.document->getCurrentScene();
        if (!scene)
            return false;
        player.enterScene(scene);
        manager = player.currentSceneManager;
        return manager != nullptr;
    }
    // The desktop's messages, then a frame as the main loop draws it, 16 ms
    // on.
    void step(u32 frames = 1)
    {
        for (u32 i = 0; i < frames; ++i) {
            device->run();
            clock.advanceMs(16);
            os::updateRealTime();
            video::IVideoDriver* driver = device->videoDriver();
            video::SColor background;
            scene->getBackgroundColour(background);
            driver->beginFrame(true, true, background, nullptr, nullptr);
            manager->drawAll(nullptr, nullptr);
            driver->endFrame();
        }
    }
    void key(u32 virtualKey, bool down)
    {
        desktop.windows.injectKey(virtualKey, down, device->windowHandle());
        device->run();
    }
    scene::ISceneNode* node(const char* name) { return manager->nodeByName(name, nullptr); }

    HeadlessDesktop desktop;
    FakeClock clock{1000000, 5000};
    ProgramNodeKindsInstalled kinds;
    CPlayer player;
    ControlInterfaceInstalled control;
    CUlxDeviceWin32* device = nullptr;
    CKestoScene* scene = nullptr;
    scene::ISceneManager* manager = nullptr;
};

TEST_F(Behaviours4EndToEnd, ASceneWithoutACameraGetsTheDefaultOneWhichMovesUnderTheKeys)
{
    ASSERT_TRUE(open(EBehaviours4Scene::NO_CAMERA));
    scene::ICameraSceneNode* camera = manager->activeCamera();
    ASSERT_NE(camera, nullptr);
    auto* look = dynamic_cast<scene::CKestoAnimatorCameraFPS*>(camera->animatorOfType(104));
    ASSERT_NE(look, nullptr);
    EXPECT_FALSE(device->cursorControl()->isVisible());
    step(2);
    const vector3df start = camera->position();
    key(os::EVK_UP, true);
    EXPECT_TRUE(look->keyDown(0));
    step(30);
    EXPECT_GT(camera->position().Z - start.Z, 30.0f);
    EXPECT_NEAR(camera->position().Y, 40.0f, 1e-3f) << "no collision response: no gravity";
    key(os::EVK_UP, false);
    const vector3df stopped = camera->position();
    step(5);
    EXPECT_EQ(camera->position(), stopped);
}

TEST_F(Behaviours4EndToEnd, TheFirstPersonCameraFallsWalksToTheWallAndJumpsOnce)
{
    ASSERT_TRUE(open(EBehaviours4Scene::FIRST_PERSON));
    scene::ICameraSceneNode* camera = manager->activeCamera();
    ASSERT_NE(camera, nullptr);
    auto* response = dynamic_cast<scene::CKestoAnimatorCollisionResponse*>(camera->animatorOfType(103));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->getWorld(), static_cast<scene::ITriangleSelector*>(player.currentWorldSelector));

    // Dropped from 40, it comes to rest with the ellipsoid on the floor.
    step(150);
    EXPECT_FALSE(response->isFalling());
    EXPECT_NEAR(camera->position().Y, 15.0f, 0.5f);
    const f32 rest = camera->position().Y;
    step(20);
    EXPECT_NEAR(camera->position().Y, rest, 1e-2f);

    // Two seconds of the forward key end in front of the wall at z = 100.
    key(os::EVK_UP, true);
    step(125);
    key(os::EVK_UP, false);
    EXPECT_GT(camera->position().Z, 80.0f);
    EXPECT_LE(camera->position().Z, 100.0f - 6.0f + 0.1f);
    // Still looking along +Z.
    const vector3df look = camera->target() - camera->position();
    EXPECT_GT(look.Z, 0.0f);
    EXPECT_NEAR(look.X, 0.0f, 1e-3f);

    // One press of Space: one rise and back to the floor.
    step(5);
    key(os::EVK_SPACE, true);
    step(1);
    key(os::EVK_SPACE, false);
    f32 highest = rest;
    int rises = 0;
    f32 previous = camera->position().Y;
    bool rising = false;
    for (int i = 0; i < 150; ++i) {
        step(1);
        const f32 y = camera->position().Y;
        highest = std::max(highest, y);
        if (y > previous + 1e-3f && !rising)
            ++rises;
        rising = y > previous + 1e-3f;
        previous = y;
    }
    EXPECT_EQ(rises, 1);
    EXPECT_GT(highest - rest, 20.0f);
    EXPECT_LT(highest - rest, 83.3f);
    EXPECT_NEAR(camera->position().Y, rest, 0.5f);
}

TEST_F(Behaviours4EndToEnd, ThePointerTurnsTheFirstPersonCamera)
{
    ASSERT_TRUE(open(EBehaviours4Scene::FIRST_PERSON));
    scene::ICameraSceneNode* camera = manager->activeCamera();
    step(3);
    desktop.windows.injectMouse(device->windowHandle(), os::EWM_MOUSEMOVE, 200, 120);
    step(1);
    const vector3df look = camera->target() - camera->position();
    EXPECT_GT(look.X, 1.0f) << "turned to the right";
    // Recentred on the window.
    const core::vector2df at = device->cursorControl()->relativePosition();
    EXPECT_NEAR(at.X, 0.5f, 0.01f);
    EXPECT_NEAR(at.Y, 0.5f, 0.01f);
}

TEST_F(Behaviours4EndToEnd, TheCharacterWalksAndTheThirdPersonCameraFollowsInFrontOfTheWall)
{
    ASSERT_TRUE(open(EBehaviours4Scene::CHARACTER));
    auto* walker = dynamic_cast<scene::CKestoAnimatedMeshSceneNode*>(node("Walker"));
    ASSERT_NE(walker, nullptr);
    scene::ICameraSceneNode* camera = manager->activeCamera();
    ASSERT_NE(camera, nullptr);
    step(5);
    EXPECT_NEAR(camera->position().Z, -60.0f, 1e-3f);

    key(os::EVK_UP, true);
    step(10);
    EXPECT_EQ(walker->startFrame(), 11) << "walk";
    EXPECT_EQ(walker->endFrame(), 30);
    EXPECT_GT(walker->position().Z, 5.0f);
    // The wall at z = -30 lies between: the camera is in front of it.
    EXPECT_GT(camera->position().Z, -30.0f);
    EXPECT_LT(camera->position().Z, walker->position().Z);
    // Past the wall's shadow it sits exactly behind.
    step(40);
    EXPECT_GT(walker->position().Z - 60.0f, -25.0f);
    EXPECT_NEAR(camera->position().Z, walker->position().Z - 60.0f, 0.1f);
    key(os::EVK_UP, false);
    step(2);
    EXPECT_EQ(walker->startFrame(), 0) << "stand";
    EXPECT_EQ(walker->endFrame(), 10);
}

TEST_F(Behaviours4EndToEnd, WithAPhysicsWorldTheCollisionResponseFollowsItsBody)
{
    FakePhysicsWorld physics;
    control.fake().PhysicsWorld = &physics;
    ASSERT_TRUE(open(EBehaviours4Scene::FIRST_PERSON));
    scene::ICameraSceneNode* camera = manager->activeCamera();
    step(3);
    ASSERT_EQ(physics.Requests.size(), 1u);
    EXPECT_EQ(physics.Requests[0].shapeType, 4);
    EXPECT_EQ(physics.Requests[0].size, vector3df(6, 24, 6));
    EXPECT_TRUE(physics.Requests[0].affectedByGravity);
    physics.Bodies[0]->Transformation.setTranslation(vector3df(7, 50, 9));
    step(1);
    EXPECT_EQ(camera->position(), vector3df(7, 53, 9));
    step(5);
    EXPECT_EQ(physics.Requests.size(), 1u);
}

} // namespace
