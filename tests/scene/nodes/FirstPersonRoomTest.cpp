// End to end: a first-person camera with a collision response, in a room of
// hill planes colliding through an octree selector, driven by key events
// through the scene manager for 300 frames of 16 ms.

#include "scene/CMeshManipulator.h"
#include "scene/GeometryCreator.h"
#include "scene/ISceneNodeAnimatorCollisionResponse.h"
#include "scene/ITriangleSelector.h"

#include "StockNodeTestSupport.h"
#include "scene/CollisionTestSupport.h"
#include "support/FakeClock.h"
#include "support/FakeCursorControl.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ulx::scene::test {
namespace {

// Builds a key event with every other field zeroed, so nothing left undefined reaches the scene
// manager.
SEngineEvent keyEvent(const s32 keyCode, const bool pressed)
{
    SEngineEvent event{};
    event.kind = EEK_KEY;
    event.key.keyCode = keyCode;
    event.key.pressed = pressed;
    return event;
}

// A 200 x 200 plane facing up turned to face along inward, its centre at
// centre: the plane's X goes along across, its Z along across x inward.
SMesh* wall(IMeshManipulator* manipulator, const core::vector3df& across, const core::vector3df& inward,
            const core::vector3df& centre)
{
    // Ten by ten tiles of 20 units give the 200 x 200 plane.
    SMesh* plane = createHillPlaneMesh(core::vector2df(20, 20), core::size2du(10, 10), nullptr, 0,
                                       core::vector2df(0, 0), core::vector2df(1, 1));
    // Taking the third axis as across x inward makes the matrix a pure rotation without mirroring,
    // so the triangles keep their facing. For the wall at z = 100, (1, 0, 0) x (0, 0, -1) = (0, 1,
    // 0), which stands the plane upright.
    const core::vector3df third = across.cross(inward);
    core::matrix4 m;
    // Written as the matrix's four groups of four numbers: the axes start at 0, 4 and 8 and the
    // centre goes to 12, 13 and 14. The last number of each group is not written and keeps its
    // value from the default matrix.
    const core::vector3df columns[] = {across, inward, third, centre};
    for (u32 c = 0; c < 4; ++c)
        for (u32 r = 0; r < 3; ++r)
            m[4 * c + r] = columns[c][r];
    manipulator->transformMesh(plane, m);
    return plane;
}

TEST(FirstPersonRoom, FallsRestsKeepsWithinTheWallsAndLandsAfterAJump)
{
    ulx::test::FakeClock clock;
    // Set before the manager, camera and response are created, so all of them start from the same
    // time.
    os::setVirtualTime(10000);
    io::IFileSystem* fileSystem = io::createFileSystem();
    auto* driver = new ulx::test::RecordingNullDriver(fileSystem);
    auto* cursor = new ulx::test::FakeCursorControl();
    CStockSceneNodeCreator creator;
    ScopedStockNodes stock(&creator);
    auto* manager = new CSceneManager(driver, fileSystem, cursor);

    // Floor at y = 0 and four walls 200 high around x, z in -100 .. 100.
    auto* manipulator = new CMeshManipulator();
    const struct
    {
        // The inward vector points into the room. Each wall's centre is at height 100, so it
        // reaches from the floor at 0 up to 200.
        core::vector3df across, inward, centre;
    } planes[] = {
        {core::vector3df(1, 0, 0), core::vector3df(0, 1, 0), core::vector3df(0, 0, 0)},
        {core::vector3df(1, 0, 0), core::vector3df(0, 0, -1), core::vector3df(0, 100, 100)},
        {core::vector3df(1, 0, 0), core::vector3df(0, 0, 1), core::vector3df(0, 100, -100)},
        {core::vector3df(0, 0, 1), core::vector3df(-1, 0, 0), core::vector3df(100, 100, 0)},
        {core::vector3df(0, 0, 1), core::vector3df(1, 0, 0), core::vector3df(-100, 100, 0)},
    };
    auto* room = new SMesh();
    for (const auto& p : planes) {
        SMesh* part = wall(manipulator, p.across, p.inward, p.centre);
        // Checks the facing of every triangle after the turn, so a wall facing outwards stops the
        // test here and not as a puzzling camera position later.
        for (const core::triangle3df& t : trianglesOf(part))
            ASSERT_GT(t.normal().dot(p.inward), 0.0f);
        appendBuffers(room, part);
        part->releaseReference();
    }
    ISceneNode* roomNode = manager->addMeshNode(room, nullptr, -1, core::vector3df(0, 0, 0),
                                                core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), false);
    ASSERT_NE(nullptr, roomNode);
    ITriangleSelector* selector = manager->createOctTreeTriangleSelector(room, roomNode, 64, false);
    ASSERT_NE(nullptr, selector);
    room->releaseReference();
    manipulator->releaseReference();

    // No key map is passed, so the camera reacts to its default keys; the codes 38, 37 and 74
    // posted below depend on that.
    ICameraSceneNode* camera = manager->addCameraNodeFPS(nullptr, 100, 0.5f, -1, nullptr, 0, true, 3);
    camera->setPosition(core::vector3df(0, 60, 0));
    camera->setTarget(core::vector3df(0, 60, 100));
    // The radii fix the numbers checked at the end: 20 high means the centre rests at y = 20, and
    // 10 across means it stops at 100 - 10 = 90 from the middle.
    ISceneNodeAnimator* made = manager->createCollisionResponseAnimator(
        selector, camera, core::vector3df(10, 20, 10), core::vector3df(0, -10, 0), core::vector3df(0, 0, 0),
        0.0005f);
    auto* response = dynamic_cast<ISceneNodeAnimatorCollisionResponse*>(made);
    ASSERT_NE(nullptr, response);
    camera->addAnimator(response);
    // The camera holds its animator from here on, so the pointer can still be asked in the loop
    // whether the camera is falling.
    response->releaseReference();
    selector->releaseReference();

    f32 lowest = 1000, farthest = 0;
    f32 restingAfterFall = 0, peakOfJump = 0;
    bool landedAgain = false;
    // Keys are posted before the frame is drawn. The first 60 frames, 0.96 s, have no input and
    // leave time for the fall from 60 to 20; the gaps between the key presses let one movement end
    // before the next starts.
    for (u32 frame = 0; frame < 300; ++frame) {
        switch (frame) {
        case 60: manager->postEvent(keyEvent(38, true)); break;    // forward, into the far wall
        case 160: manager->postEvent(keyEvent(38, false)); break;
        case 161: manager->postEvent(keyEvent(37, true)); break;   // strafe left, into the side wall
        case 200: manager->postEvent(keyEvent(37, false)); break;
        case 220: manager->postEvent(keyEvent(74, true)); break;   // jump
        case 222: manager->postEvent(keyEvent(74, false)); break;
        default: break;
        }
        clock.advanceMs(16);
        // The engine's time is refreshed after the clock has moved and before drawing, so each
        // frame is 16 ms long.
        os::updateRealTime();
        manager->drawAll(nullptr, nullptr);

        const core::vector3df p = camera->position();
        lowest = std::min(lowest, p.Y);
        // The maximum is taken over all frames, so passing through a wall for a single frame would
        // show even if the camera came back.
        farthest = std::max({farthest, std::fabs(p.X), std::fabs(p.Z)});
        if (frame == 59)
            restingAfterFall = p.Y;
        // Counted only after the jump key, because the start height of 60 would otherwise meet the
        // check for more than 40 without any jump.
        if (frame > 220)
            peakOfJump = std::max(peakOfJump, p.Y);
        // Starts ten frames after the jump key, so the rest before the take-off cannot be taken
        // for the landing.
        if (frame > 230 && !response->isFalling() && std::fabs(p.Y - 20) < 0.1f)
            landedAgain = true;
    }

    EXPECT_NEAR(20, restingAfterFall, 0.1f);
    EXPECT_GT(lowest, 19.9f);
    // The ellipsoid's radius keeps the centre 10 from every wall.
    EXPECT_LT(farthest, 90.01f);
    // Shows that the camera did reach a wall; without this the upper limit would also hold for a
    // camera that never moved.
    EXPECT_GT(farthest, 89.0f);
    EXPECT_GT(camera->position().Z, 89.0f);
    // Looking along +z, left is towards -x, so strafing ends at the wall at x = -100.
    EXPECT_LT(camera->position().X, -89.0f);
    EXPECT_GT(peakOfJump, 40.0f);
    EXPECT_TRUE(landedAgain);
    EXPECT_NEAR(20, camera->position().Y, 0.1f);
    // Still looking ahead along +z after the pushes.
    const core::vector3df view = camera->target() - camera->position();
    // The walls' corrections must move the target together with the camera. If only the camera
    // were pushed back, the view would turn a little with every frame spent against the side wall.
    EXPECT_NEAR(0, view.X, 1e-2f);
    EXPECT_GT(view.Z, 0.0f);

    manager->releaseReference();
    cursor->releaseReference();
    driver->releaseReference();
    fileSystem->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
