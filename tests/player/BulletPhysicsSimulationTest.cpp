// The physics world over Bullet: bodies falling onto a static world made
// from a real triangle selector, the shape table measured with rays, the
// step's time base and its substep cap, Euler angles both ways, ray tests
// with the sentinel point, contact records, bodies outliving their world,
// rebuilding the static world and values that are not finite.

#include "player/CBulletBody.h"
#include "player/CBulletPhysicsSimulation.h"

#include "foundation/os/ITimer.h"
#include "scene/CMetaTriangleSelector.h"
#include "scene/CTriangleSelector.h"
#include "scene/GeometryCreator.h"
#include "scene/SMesh.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSceneManager.h"
#include "tests/support/FakeSceneNode.h"
#include "tests/support/HeadlessDeviceStub.h"
#include "tests/support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace ulx;
using physics::CBulletBody;
using physics::CBulletPhysicsSimulation;

namespace {

const f32 nan = std::numeric_limits<f32>::quiet_NaN();
const f32 inf = std::numeric_limits<f32>::infinity();

// Hands out the triangles it is given, as a document's mesh might hold them.
class ListedTriangles : public scene::ITriangleSelector
{
public:
    // Takes the list by value and moves it in, so the caller's vector stays usable.
    explicit ListedTriangles(std::vector<core::triangle3df> triangles) : Triangles(std::move(triangles)) {}
    s32 triangleCount() const override { return static_cast<s32>(Triangles.size()); }
    void trianglesOnLine(core::triangle3df*, s32, s32& count, const core::line3d&, const core::matrix4*) const override
    {
        // Line and box queries find nothing. The static world still gets its triangles from this
        // class, so it must be reading them through allTriangles.
        count = 0;
    }
    void trianglesInBox(core::triangle3df*, s32, s32& count, const core::aabbox3df&,
                        const core::matrix4*) const override
    {
        count = 0;
    }
    void allTriangles(core::triangle3df* out, s32 size, s32& count, const core::matrix4*) const override
    {
        // Writes at most size triangles and drops the rest, so count never exceeds the caller's
        // buffer. The matrix is ignored: the listed coordinates are used as they stand.
        count = 0;
        for (const core::triangle3df& t : Triangles)
            if (count < size)
                out[count++] = t;
    }
    scene::ISceneNode* sceneNode() const override { return nullptr; }
    void setNodeToSkip(scene::ISceneNode*) override {}
    void setDisabled(bool) override {}
    scene::ITriangleSelector* clone(scene::ISceneNode*) const override { return nullptr; }

    std::vector<core::triangle3df> Triangles;
};

// A square of two triangles at height y, centred on (x, z), with the given
// edge length.
std::vector<core::triangle3df> square(f32 x, f32 y, f32 z, f32 edge)
{
    // Both triangles share the diagonal from a to c. square(0, 0, 0, 200) reaches from -100 to 100
    // in x and z.
    const f32 h = edge / 2;
    const core::vector3df a(x - h, y, z - h), b(x + h, y, z - h), c(x + h, y, z + h), d(x - h, y, z + h);
    return {core::triangle3df(a, b, c), core::triangle3df(a, c, d)};
}

// The world, the floor selector and the device are reference counted and held by raw pointers, so
// the destructor releases them by hand. Time passes only when a test sets the virtual clock, which
// makes the runs repeatable.
class BulletPhysics : public ::testing::Test
{
protected:
    BulletPhysics() : device(new test::HeadlessDeviceStub(SDeviceCreationRecord()))
    {
        // Steps are measured from virtual time 0, so the clock has to start there for the first
        // frame to be 16 ms long.
        timer()->setVirtualTime(0);
        // Gravity is given as a positive strength; gravity() reports it as -9.81, along negative
        // y.
        world = new CBulletPhysicsSimulation(device, 9.81f);
        // The floor: a real selector over a geometry-creator plane of two
        // triangles, 200 units wide, at height 0.
        scene::SMesh* mesh = scene::createHillPlaneMesh(core::vector2df(200, 200), core::size2du(1, 1), nullptr, 0,
                                                        core::vector2df(0, 0), core::vector2df(1, 1));
        floorNode = new scene::FakeSceneNode(sceneManager.rootNode(), &sceneManager);
        // The root node keeps the node alive from here on, and floorNode is only a borrowed
        // pointer.
        floorNode->releaseReference();
        floor = scene::CTriangleSelector::create(mesh, floorNode, false);
        mesh->releaseReference();
    }
    ~BulletPhysics() override
    {
        // Tests that end the world themselves set the pointer to null, which keeps it from being
        // released twice.
        if (world)
            world->releaseReference();
        floor->releaseReference();
        device->releaseReference();
    }

    ITimer* timer() { return device->timer(); }

    // One frame of the given length in virtual time, then the world's step.
    void frame(u32 ms = 16)
    {
        // Advances from the current virtual time, so frames add up also after a test has set the
        // clock itself.
        timer()->setVirtualTime(timer()->virtualTime() + ms);
        world->step();
    }

    // Steps until the body stops (or the bound runs out); false if it never
    // did.
    bool settle(CBulletBody* body, s32 maxFrames = 400)
    {
        // The first eleven frames are not judged, because a body that has just been dropped may
        // still be slow. A frame is 0.16 time units, so the default bound is 64 units.
        for (s32 i = 0; i < maxFrames; ++i) {
            frame();
            if (i > 10 && body->linearVelocity().length() < 1e-3f)
                return true;
        }
        return false;
    }

    CBulletBody* dropped(s32 type, const core::vector3df& size, f32 height = 10)
    {
        // The body starts at (0, height, 0) without rotation, with mass 1 and gravity on. The
        // world owns it, and the caller gets a borrowed pointer.
        return world->createBody(type, 0, height, 0, 0, 0, 0, size.X, size.Y, size.Z, 1, true);
    }

    // Members are built in this order, so the logger and the clock exist before the device and are
    // destroyed only after the destructor body has released it.
    test::RecordingLogger logger;
    test::FakeClock clock;
    OstriluxDevice* device;
    // Destroyed after the destructor body, so the floor node still has its manager while the
    // selector over it is released.
    scene::FakeSceneManager sceneManager;
    scene::FakeSceneNode* floorNode;
    scene::ITriangleSelector* floor;
    // Null once a test has released the world itself.
    CBulletPhysicsSimulation* world;
};

TEST_F(BulletPhysics, BodiesComeToRestOnTheStaticFloor)
{
    world->setWorldGeometry(floor);
    ASSERT_EQ(world->staticTriangleCount(), 2);
    struct Case
    {
        const char* name;
        s32 type;
        core::vector3df size;
        // Height of the centre at rest, which over a floor at 0 is the vertical half extent. A box
        // with y size 4 rests at 2, while type 7 takes its sizes as half extents, so 1.5 rests at
        // 1.5.
        f32 restingHeight;
    } cases[] = {
        {"sphere at its radius", 0, {2, 2, 2}, 1},
        {"box at half its height", 1, {2, 4, 2}, 2},
        {"cylinder at half its height", 2, {2, 4, 2}, 2},
        {"ellipsoid at its vertical half axis", 4, {2, 4, 2}, 2},
        {"unknown type: a box of the full sizes", 7, {1, 1.5f, 1}, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBulletBody* body = dropped(c.type, c.size);
        ASSERT_NE(body, nullptr);
        ASSERT_TRUE(settle(body));
        // The tolerance leaves room for the small gap or overlap that a contact solver keeps at
        // rest.
        EXPECT_NEAR(body->position().Y, c.restingHeight, 0.05f);
        // The next body is dropped on the same spot and would land on this one.
        world->removeBody(body);
    }
}

TEST_F(BulletPhysics, ShapesHaveTheSizesOfTheTable)
{
    // Each body floats at (0, 50, 0); rays from outside along the three
    // axes measure its extent.
    struct Case
    {
        const char* name;
        s32 type;
        // Distances from the centre to the surface along y, x and z, for a body created with sizes
        // 4, 6 and 8. The box gives 3, 2 and 4; the capsule adds its radius 2 to half of 6 and
        // reaches 5 upwards.
        f32 up, side, depth;
    } cases[] = {
        {"sphere: radius is half of x", 0, 2, 2, 2},
        {"box: half of each size", 1, 3, 2, 4},
        {"cylinder along y: x for the radius both ways", 2, 3, 2, 2},
        {"capsule: radius half of x, y between the caps", 3, 3 + 2, 2, 2},
        {"ellipsoid: x, y, x halved", 4, 3, 2, 2},
        {"type 5: the full sizes", 5, 6, 4, 8},
        {"type 7: the full sizes", 7, 6, 4, 8},
        {"negative type: the full sizes", -1, 6, 4, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without gravity and without a step the body stays exactly in place, so the rays measure
        // the shape alone.
        CBulletBody* body = world->createBody(c.type, 0, 50, 0, 0, 0, 0, 4, 6, 8, 1, false);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->shapeType(), c.type);
        core::vector3df hit;
        // The ray comes from above and stops at the near surface, at y = 53 for the box.
        ASSERT_TRUE(world->rayTest({0, 100, 0}, {0, 0, 0}, hit));
        EXPECT_NEAR(hit.Y, 50 + c.up, 0.02f);
        ASSERT_TRUE(world->rayTest({100, 50, 0}, {0, 50, 0}, hit));
        EXPECT_NEAR(hit.X, c.side, 0.02f);
        ASSERT_TRUE(world->rayTest({0, 50, 100}, {0, 50, 0}, hit));
        EXPECT_NEAR(hit.Z, c.depth, 0.02f);
        world->removeBody(body);
    }
    // The message starts with the word Warning but is logged at information level, and the level
    // is part of the check.
    EXPECT_TRUE(logger.has("Warning: Creating a box physics body for unknown type 7", ELL_INFORMATION));
    EXPECT_TRUE(logger.has("Warning: Creating a box physics body for unknown type -1", ELL_INFORMATION));
}

TEST_F(BulletPhysics, TheEllipsoidNeverTurnsNorSleeps)
{
    world->setWorldGeometry(floor);
    // Both bodies get the same starting angles, and the box shows what an ordinary body does with
    // them: it keeps its 40 degrees about y while the ellipsoid starts unturned. They stand 20
    // units apart so that they do not touch.
    CBulletBody* ellipsoid = world->createBody(4, 0, 3, 0, 30, 40, 50, 2, 4, 2, 1, true);
    CBulletBody* box = world->createBody(1, 20, 3, 0, 30, 40, 50, 2, 4, 2, 1, true);
    const core::vector3df none = ellipsoid->rotation();
    EXPECT_NEAR(none.X, 0, 1e-4f);
    EXPECT_NEAR(none.Y, 0, 1e-4f);
    EXPECT_NEAR(none.Z, 0, 1e-4f);
    EXPECT_NEAR(box->rotation().Y, 40, 1e-3f);
    // Pushed sideways it slides, and still does not turn.
    for (s32 i = 0; i < 100; ++i) {
        // Only x is forced. The vertical speed is passed back unchanged, so gravity and the floor
        // still act on the body.
        ellipsoid->setLinearVelocity(1, ellipsoid->linearVelocity().Y, 0);
        frame();
    }
    EXPECT_GT(ellipsoid->position().X, 1);
    EXPECT_NEAR(ellipsoid->rotation().length(), 0, 1e-3f);
    // At rest for a long time it stays awake: a push still moves it.
    for (s32 i = 0; i < 300; ++i)
        frame();
    // 300 frames are enough for a resting box to fall asleep, as AVelocityWakesASleepingBody
    // shows, so being awake here is special to the ellipsoid.
    EXPECT_TRUE(ellipsoid->isAwake());
}

TEST_F(BulletPhysics, ABodyWithoutGravityStaysWhereItIs)
{
    // No static geometry is set in this test, so nothing stops the other body, which falls past 0
    // well within the 60 frames.
    CBulletBody* floating = world->createBody(1, 0, 10, 0, 0, 0, 0, 2, 2, 2, 1, false);
    CBulletBody* falling = world->createBody(1, 10, 10, 0, 0, 0, 0, 2, 2, 2, 1, true);
    for (s32 i = 0; i < 60; ++i)
        frame();
    // Compared exactly: not even rounding may move a body without gravity.
    EXPECT_EQ(floating->position(), core::vector3df(0, 10, 0));
    EXPECT_LT(falling->position().Y, 0);
    EXPECT_FLOAT_EQ(world->gravity(), -9.81f);
}

TEST_F(BulletPhysics, TheFirstStepCoversTheTimeSinceTheTimerStartedAtMostTenSubsteps)
{
    // In free fall from rest the velocity counts the substeps:
    // v = g x substeps / 60, and 1 ms is 0.01 time units.
    struct Case
    {
        u32 virtualTime;
        // Whole sixtieths in the elapsed time, at most ten. 16 ms are 0.16 units or 9.6 substeps,
        // so 9 are run; 50 ms would be 30 and are cut to 10.
        s32 substeps;
    } cases[] = {{2, 1}, {6, 3}, {16, 9}, {50, 10}, {100000, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.virtualTime);
        // With gravity 6 each substep adds exactly 0.1 to the falling speed. The world is created
        // while the clock still shows the previous case's time, yet the count runs from 0: the
        // second case needs all 6 ms for its 3 substeps, as the 4 ms since creation would give 2.
        auto* fresh = new CBulletPhysicsSimulation(device, 6);
        timer()->setVirtualTime(c.virtualTime);
        fresh->step();
        // A step without bodies does not move the time base, so the next step still covers
        // everything from 0.
        EXPECT_EQ(fresh->lastStepTime(), 0u) << "no step without bodies";
        CBulletBody* body = fresh->createBody(0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, true);
        fresh->step();
        EXPECT_EQ(fresh->lastStepTime(), c.virtualTime);
        EXPECT_NEAR(body->linearVelocity().Y, -6.0f * static_cast<f32>(c.substeps) / 60.0f, 1e-4f);
        fresh->releaseReference();
    }
}

TEST_F(BulletPhysics, AStepAfterAHugeGapLeavesTheNextStepsIntact)
{
    // A first step long after the start, and a virtual time set back (the
    // unsigned difference is then almost 2^32 ms): each is cut to ten
    // substeps, and the following 16 ms frame is an ordinary one.
    for (const u32 start : {100000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(start);
        auto* fresh = new CBulletPhysicsSimulation(device, 6);
        CBulletBody* body = fresh->createBody(0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, true);
        timer()->setVirtualTime(start);
        fresh->step();
        // Ten substeps of 6 / 60 give a speed of 1; the rest of the gap is dropped instead of
        // being made up later.
        EXPECT_NEAR(body->linearVelocity().Y, -1, 1e-4f);
        // One millisecond back makes the unsigned difference 4294967295, which has to be cut in
        // the same way.
        timer()->setVirtualTime(start - 1);
        fresh->step();
        EXPECT_NEAR(body->linearVelocity().Y, -2, 1e-4f);
        for (s32 frames = 1; frames <= 3; ++frames) {
            // For the second start the clock wraps during these frames: 0xFFFFFFEF plus 32 is 15.
            // Unsigned subtraction still gives 16 ms for each frame.
            timer()->setVirtualTime(start - 1 + 16 * static_cast<u32>(frames));
            fresh->step();
        }
        // Three frames of 0.16 units: 28 substeps of 1/60, one more with
        // what was left of the last cut step.
        const f32 substeps = (-2 - body->linearVelocity().Y) * 60 / 6;
        // Three frames are 0.48 units or 28.8 substeps: 28 whole ones, or 29 when a remainder
        // under one substep was carried in. A larger backlog from the cut steps would push the
        // count past 29.
        EXPECT_GT(substeps, 27.99f);
        EXPECT_LT(substeps, 29.01f);
        EXPECT_EQ(fresh->lastStepTime(), start - 1 + 48);
        fresh->releaseReference();
    }
}

TEST_F(BulletPhysics, EulerAnglesSurviveTheRoundTrip)
{
    // The y angles stay within 90 degrees either way. Beyond that the same orientation has another
    // set of angles, and the round trip could not return the ones given.
    const core::vector3df cases[] = {{30, 40, 50}, {0, 0, 0}, {-45, 10, 170}, {10, -80, 20},
                                     {179, 5, -179}, {90, 0, 0}, {0, 0, -90}, {-120, 60, 45}};
    for (const core::vector3df& degrees : cases) {
        SCOPED_TRACE(::testing::Message() << degrees.X << ", " << degrees.Y << ", " << degrees.Z);
        // First the two conversion functions on their own, without a body between them.
        const core::vector3df back = physics::quaternionToEulerDegrees(physics::eulerDegreesToQuaternion(degrees));
        EXPECT_NEAR(back.X, degrees.X, 1e-3f);
        EXPECT_NEAR(back.Y, degrees.Y, 1e-3f);
        EXPECT_NEAR(back.Z, degrees.Z, 1e-3f);

        // Through a body and its library transform, and as the engine
        // matrix the behaviours copy onto nodes.
        CBulletBody* body = world->createBody(1, 1, 2, 3, degrees.X, degrees.Y, degrees.Z, 1, 1, 1, 1, false);
        const core::vector3df rotation = body->rotation();
        EXPECT_NEAR(rotation.X, degrees.X, 1e-3f);
        EXPECT_NEAR(rotation.Y, degrees.Y, 1e-3f);
        EXPECT_NEAR(rotation.Z, degrees.Z, 1e-3f);
        const core::matrix4 m = body->transformation();
        EXPECT_EQ(m.translation(), core::vector3df(1, 2, 3));
        core::matrix4 expected;
        expected.setRotationRadians(degrees * static_cast<f32>(0.017453292519943295));
        // Only the rotation part is compared, since expected was given no translation.
        for (s32 i = 0; i < 12; ++i)
            EXPECT_NEAR(m[static_cast<u32>(i)], expected[static_cast<u32>(i)], 1e-4f) << i;
        world->removeBody(body);
    }
    // Near a right angle about y rounding may carry the sine past 1; the
    // angle must stay a number.
    const f32 s = std::sqrt(0.5f) * 1.0000001f;
    // For this quaternion the sine of the y angle is 2 x s x s, slightly above 1, where asin gives
    // NaN unless the argument is clamped. The arcsine is very steep there, so the tolerance is
    // wider than in the round trips.
    const core::vector3df edge = physics::quaternionToEulerDegrees(core::quaternion(0, s, 0, s));
    EXPECT_FALSE(std::isnan(edge.Y));
    EXPECT_NEAR(edge.Y, 90, 0.05f);
}

TEST_F(BulletPhysics, RayTestsHitMissAndHonourTheSentinel)
{
    // A floor at -9999 whose edges are powers of two, so the hit point is
    // computed exactly.
    std::vector<core::triangle3df> triangles = square(0, 0, 0, 200);
    // The second floor is centred on (-9999, -9999, -9999), the point that rayTest takes to mean
    // no hit.
    for (const core::triangle3df& t : square(-9999, -9999, -9999, 256))
        triangles.push_back(t);
    auto* selector = new ListedTriangles(triangles);
    world->setWorldGeometry(selector);
    // The world holds its own reference to the geometry, so the test can give up its own at once.
    selector->releaseReference();

    core::vector3df hit(7, 7, 7);
    EXPECT_TRUE(world->rayTest({10, 50, 10}, {10, -50, 10}, hit));
    EXPECT_NEAR(hit.X, 10, 1e-4f);
    EXPECT_NEAR(hit.Y, 0, 1e-4f);
    EXPECT_NEAR(hit.Z, 10, 1e-4f);

    // Reset to a recognisable value, so that any write by a missing ray shows.
    hit = core::vector3df(7, 7, 7);
    EXPECT_FALSE(world->rayTest({500, 50, 500}, {500, -50, 500}, hit)) << "beside the floor";
    EXPECT_EQ(hit, core::vector3df(7, 7, 7)) << "a miss leaves the point alone";

    // Nine units off the centre the hit counts although its y is -9999, so one matching coordinate
    // does not make the sentinel.
    EXPECT_TRUE(world->rayTest({-9990, -9998, -9990}, {-9990, -10000, -9990}, hit));
    EXPECT_FLOAT_EQ(hit.Y, -9999);
    hit = core::vector3df(7, 7, 7);
    // This ray goes straight through the centre; its hit equals the sentinel in all three
    // coordinates and is reported as a miss.
    EXPECT_FALSE(world->rayTest({-9999, -9998, -9999}, {-9999, -10000, -9999}, hit))
        << "a true hit at the sentinel point reads as none";
    EXPECT_EQ(hit, core::vector3df(7, 7, 7));

    // End points with NaN or infinity are answered as a miss.
    EXPECT_FALSE(world->rayTest({nan, 0, 0}, {0, -50, 0}, hit));
    EXPECT_FALSE(world->rayTest({0, 50, 0}, {0, -inf, 0}, hit));
}

TEST_F(BulletPhysics, ContactsRecordTheStepTimeAndImpulse)
{
    world->setWorldGeometry(floor);
    CBulletBody* ball = dropped(0, {2, 2, 2}, 2);
    EXPECT_EQ(ball->lastContactTime(), 0u);
    // The loop ends with the very frame that recorded the contact, which is why the record can be
    // compared with lastStepTime below. A time of 0 means no contact yet.
    for (s32 i = 0; i < 60 && ball->lastContactTime() == 0; ++i)
        frame();
    ASSERT_NE(ball->lastContactTime(), 0u) << "it landed";
    EXPECT_EQ(ball->lastContactTime(), world->lastStepTime());
    EXPECT_GT(ball->lastContactImpulse(), 0);

    // A behaviour clears the record after reading it; a resting body gets a
    // new one with the next step.
    ball->setLastContactTime(0);
    frame();
    EXPECT_EQ(ball->lastContactTime(), world->lastStepTime());
}

TEST_F(BulletPhysics, ContactsOfTheEllipsoidAreNeverRecorded)
{
    // A ball falls onto a fixed pedestal (mass 0) with nothing else around:
    // with an ellipsoid pedestal neither body records the contact.
    for (const s32 pedestalType : {1, 4}) {
        SCOPED_TRACE(pedestalType);
        auto* fresh = new CBulletPhysicsSimulation(device, 9.81f);
        // The top of the pedestal is at y = 2 and the ball, with radius 0.5, starts at 3, so it
        // falls half a unit. Mass 0 keeps the pedestal in place even with gravity switched on.
        CBulletBody* pedestal = fresh->createBody(pedestalType, 0, 0, 0, 0, 0, 0, 4, 4, 4, 0, true);
        CBulletBody* ball = fresh->createBody(0, 0, 3, 0, 0, 0, 0, 1, 1, 1, 1, true);
        bool touched = false;
        for (s32 i = 0; i < 40; ++i) {
            timer()->setVirtualTime(timer()->virtualTime() + 16);
            fresh->step();
            // Detects the landing without the contact record, which is the thing under test. In
            // free fall the ball is far faster than this limit: around -11 at i = 6, where the
            // limit is -0.5. Only a ball that was stopped gets above it.
            touched = touched || ball->linearVelocity().Y > -0.5f * static_cast<f32>(i) / 6;
        }
        EXPECT_TRUE(touched) << "the ball was stopped by the pedestal";
        // True for the box pedestal and false for the ellipsoid, on both bodies alike, although
        // the ball is stopped in both cases.
        EXPECT_EQ(ball->lastContactTime() != 0, pedestalType == 1);
        EXPECT_EQ(pedestal->lastContactTime() != 0, pedestalType == 1);
        fresh->releaseReference();
    }
}

TEST_F(BulletPhysics, BodiesAreListedAndRemovedByPointer)
{
    CBulletBody* first = world->createBody(0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, true);
    CBulletBody* second = world->createBody(1, 0, 5, 0, 0, 0, 0, 1, 1, 1, 2, true);
    // createBody hands out a borrowed pointer. A caller that wants the body to survive its removal
    // has to add a reference.
    EXPECT_EQ(first->getReferenceCount(), 1) << "only the world holds it";
    EXPECT_EQ(world->bodyCount(), 2);
    // Bodies are listed in the order of creation, and an index outside the list gives null on
    // either side.
    EXPECT_EQ(world->body(0), first);
    EXPECT_EQ(world->body(1), second);
    EXPECT_EQ(world->body(2), nullptr);
    EXPECT_EQ(world->body(-1), nullptr);
    EXPECT_FLOAT_EQ(second->mass(), 2);

    // Unknown bodies and null change nothing.
    auto* other = new CBulletPhysicsSimulation(device, 9.81f);
    CBulletBody* stranger = other->createBody(0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, true);
    // This body belongs to the other world, so neither world may lose it, and it must not be
    // detached from its owner.
    world->removeBody(stranger);
    world->removeBody(nullptr);
    EXPECT_EQ(world->bodyCount(), 2);
    EXPECT_EQ(other->bodyCount(), 1);
    EXPECT_EQ(stranger->world(), other);
    other->releaseReference();

    // The world held the only reference, so first must not be used after this. The list closes up,
    // and second moves to index 0.
    world->removeBody(first);
    EXPECT_EQ(world->bodyCount(), 1);
    EXPECT_EQ(world->body(0), second);
    EXPECT_EQ(world->integerSetting(), 60);
    world->setIntegerSetting(7);
    EXPECT_EQ(world->integerSetting(), 7);
    EXPECT_EQ(world->physicsKind(), 1);
}

TEST_F(BulletPhysics, ABodyHeldPastItsWorldIsDestroyedCleanly)
{
    world->setWorldGeometry(floor);
    // As the rigid-body behaviour holds it: a reference of its own.
    CBulletBody* held = dropped(0, {2, 2, 2});
    // Without this reference the body would end together with the world below.
    held->addReference();
    for (s32 i = 0; i < 5; ++i)
        frame();
    const core::vector3df last = held->position();
    // The world detaches its bodies as it ends: a body that is still held then reports no world
    // but keeps its state.
    world->releaseReference();
    world = nullptr;

    EXPECT_EQ(held->world(), nullptr);
    EXPECT_EQ(held->position(), last) << "it still answers its last state";
    held->setLinearVelocity(1, 2, 3);
    EXPECT_EQ(held->linearVelocity(), core::vector3df(1, 2, 3));
    // Another world's contacts never reach it.
    auto* other = new CBulletPhysicsSimulation(device, 9.81f);
    other->setWorldGeometry(floor);
    // With radius 1 at height 1 the ball touches the floor from the start, so ten frames are
    // enough for a contact.
    CBulletBody* ball = other->createBody(0, 0, 1, 0, 0, 0, 0, 2, 2, 2, 1, true);
    for (s32 i = 0; i < 10; ++i) {
        timer()->setVirtualTime(timer()->virtualTime() + 16);
        other->step();
    }
    EXPECT_NE(ball->lastContactTime(), 0u);
    // Released while the other world is still alive, so the end of a detached body is exercised
    // beside a running world.
    held->releaseReference();
    other->releaseReference();
}

TEST_F(BulletPhysics, ARemovedBodyStillHeldNoLongerMoves)
{
    CBulletBody* held = dropped(0, {2, 2, 2});
    held->addReference();
    world->removeBody(held);
    EXPECT_EQ(held->world(), nullptr);
    EXPECT_EQ(world->bodyCount(), 0);
    // A world without bodies does not step at all, so without this one the frames below would
    // prove nothing about the removed body.
    world->createBody(0, 50, 0, 0, 0, 0, 0, 1, 1, 1, 1, true);
    for (s32 i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(held->position(), core::vector3df(0, 10, 0));
    // The world goes first; the body's own end must not reach back into it.
    world->releaseReference();
    world = nullptr;
    held->releaseReference();
}

TEST_F(BulletPhysics, TheStaticWorldFollowsItsGeometry)
{
    EXPECT_EQ(world->worldGeometry(), nullptr);
    EXPECT_EQ(world->staticTriangleCount(), 0);
    world->setWorldGeometry(floor);
    EXPECT_EQ(world->worldGeometry(), floor);
    // One reference is the fixture's and one the world's.
    EXPECT_EQ(floor->getReferenceCount(), 2) << "the world holds its geometry";
    EXPECT_EQ(world->staticTriangleCount(), 2);

    // A ball resting on the floor falls once the floor leaves the geometry
    // and the world is rebuilt, as the deletion-queue callback does it.
    auto* meta = new scene::CMetaTriangleSelector();
    meta->addSelector(floor);
    // Centred at x = 1000, far from the ball, so these two triangles add to the count but cannot
    // hold it up.
    auto* far = new ListedTriangles(square(1000, 0, 0, 10));
    meta->addSelector(far);
    far->releaseReference();
    world->setWorldGeometry(meta);
    EXPECT_EQ(world->staticTriangleCount(), 4);
    // Still two, but now the fixture and the meta selector; the world let go of the floor when its
    // geometry was replaced.
    EXPECT_EQ(floor->getReferenceCount(), 2) << "the old geometry was released, the meta one holds it";
    CBulletBody* ball = dropped(0, {2, 2, 2}, 3);
    ASSERT_TRUE(settle(ball));
    EXPECT_NEAR(ball->position().Y, 1, 0.05f);

    // Only the selector changes. The static world was built from the triangles as they were when
    // the geometry was set, so the ball keeps its support until the rebuild.
    meta->removeSelector(floor);
    for (s32 i = 0; i < 20; ++i)
        frame();
    EXPECT_NEAR(ball->position().Y, 1, 0.05f) << "nothing changes before the rebuild";
    world->rebuildStaticWorldDefault(0, 0);
    EXPECT_EQ(world->staticTriangleCount(), 2);
    for (s32 i = 0; i < 20; ++i)
        frame();
    // A sleeping body would hang in the air, so the fall also shows that the ball is awake after
    // the rebuild.
    EXPECT_LT(ball->position().Y, 0);

    // The world's own reference keeps the selector until the geometry is set to null on the next
    // line.
    meta->releaseReference();
    world->setWorldGeometry(nullptr);
    EXPECT_EQ(world->staticTriangleCount(), 0);
    EXPECT_EQ(world->worldGeometry(), nullptr);
}

TEST_F(BulletPhysics, TrianglesThatAreNotFiniteAreLeftOut)
{
    std::vector<core::triangle3df> triangles = square(0, 0, 0, 200);
    const core::vector3df fine(1, 1, 1);
    // Three triangles with one bad coordinate each, in a different corner and axis every time:
    // NaN, plus infinity and minus infinity.
    triangles.push_back(core::triangle3df({nan, 0, 0}, fine, fine));
    triangles.push_back(core::triangle3df(fine, {0, inf, 0}, fine));
    triangles.push_back(core::triangle3df(fine, fine, {0, 0, -inf}));
    auto* selector = new ListedTriangles(triangles);
    world->setWorldGeometry(selector);
    EXPECT_EQ(world->staticTriangleCount(), 2);
    // The three are reported together in one warning with their count, not one by one.
    EXPECT_TRUE(logger.has("Left out of the static physics world, not finite: 3 triangles", ELL_WARNING));
    CBulletBody* ball = dropped(0, {2, 2, 2}, 3);
    // The two good triangles still carry the ball, so the bad ones do not spoil the rest of the
    // geometry.
    ASSERT_TRUE(settle(ball));
    EXPECT_NEAR(ball->position().Y, 1, 0.05f);
    selector->releaseReference();
    world->removeBody(ball);

    // Nothing but bad triangles: no static world at all.
    auto* bad = new ListedTriangles({core::triangle3df({nan, nan, nan}, fine, fine)});
    world->setWorldGeometry(bad);
    bad->releaseReference();
    EXPECT_EQ(world->staticTriangleCount(), 0);
    core::vector3df hit;
    // The ray passes through the place of the earlier floor. A miss shows that the old static
    // world was removed and not kept when the new geometry had nothing usable.
    EXPECT_FALSE(world->rayTest({0, 50, 0}, {0, -50, 0}, hit));
}

TEST_F(BulletPhysics, BodiesWithValuesThatAreNotFiniteAreRefused)
{
    struct Case
    {
        const char* name;
        // Passed to createBody in this order, so index 7 is the y size and index 9 the mass.
        f32 values[10]; // position, rotation, size, mass
    } cases[] = {
        {"position", {nan, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
        {"position", {0, 0, inf, 0, 0, 0, 1, 1, 1, 1}},
        {"rotation", {0, 0, 0, 0, -inf, 0, 1, 1, 1, 1}},
        {"size", {0, 0, 0, 0, 0, 0, 1, nan, 1, 1}},
        {"size", {0, 0, 0, 0, 0, 0, inf, 1, 1, 1}},
        {"mass", {0, 0, 0, 0, 0, 0, 1, 1, 1, nan}},
        {"mass", {0, 0, 0, 0, 0, 0, 1, 1, 1, inf}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Covers the sphere, the box, the ellipsoid and an unknown type. All ten values are
        // checked for every type: a sphere takes only the x size, yet a NaN in its y size refuses
        // it as well.
        for (const s32 type : {0, 1, 4, 9}) {
            // Cleared for each attempt, or the message of an earlier refusal would satisfy the
            // check. Lines and levels are separate lists and have to be emptied together.
            logger.lines.clear();
            logger.levels.clear();
            const f32* v = c.values;
            EXPECT_EQ(world->createBody(type, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], true),
                      nullptr);
            EXPECT_TRUE(logger.has(
                "Could not create a physics body: its position, rotation, size or mass is not a finite number",
                ELL_ERROR));
        }
    }
    // A refused body leaves no entry behind in the world's list.
    EXPECT_EQ(world->bodyCount(), 0);

    CBulletBody* body = world->createBody(1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, false);
    body->setLinearVelocity(1, 2, 3);
    for (const core::vector3df& bad : {core::vector3df(nan, 0, 0), core::vector3df(0, inf, 0),
                                       core::vector3df(0, 0, -inf)}) {
        // A bad velocity is ignored as a whole, finite components included, and the earlier (1, 2,
        // 3) stays.
        body->setLinearVelocity(bad.X, bad.Y, bad.Z);
        EXPECT_EQ(body->linearVelocity(), core::vector3df(1, 2, 3));
    }
    frame();
    EXPECT_TRUE(std::isfinite(body->position().X));
}

TEST_F(BulletPhysics, AVelocityWakesASleepingBody)
{
    world->setWorldGeometry(floor);
    // Created at its resting height, so it has no fall to recover from before it can go to sleep.
    CBulletBody* box = dropped(1, {2, 2, 2}, 1);
    for (s32 i = 0; i < 300; ++i)
        frame();
    ASSERT_FALSE(box->isAwake()) << "at rest it went to sleep";
    // A zero velocity does not wake the box, so setting it in every frame would not keep a resting
    // body awake.
    box->setLinearVelocity(0, 0, 0);
    EXPECT_FALSE(box->isAwake()) << "no velocity, no waking";
    box->setLinearVelocity(0, 5, 0);
    EXPECT_TRUE(box->isAwake());
    frame();
    // One frame at this speed lifts the box by more than half a unit. A box that only reported
    // being awake without being simulated would stay at 1.
    EXPECT_GT(box->position().Y, 1.01f);
}

} // namespace
