// The straight flight, the circle flight and the follow-path behaviour:
// where they put their node over time, their end rules, cameras, a flight
// of no time, their blocks and attributes.

#include "tests/player/behaviours/BehaviourTestKinds.h"

#include "foundation/io/CAttributes.h"
#include "player/behaviours/CKestoAnimatorFlyCircle.h"
#include "player/behaviours/CKestoAnimatorFlyStraight.h"
#include "player/behaviours/CKestoAnimatorFollowPath.h"
#include "player/behaviours/KestoAnimatorFactory.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoPathSceneNode.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeSceneNode.h"
#include "tests/support/Held.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace ulx;
using namespace ulx::test;
using scene::CKestoAnimatorFlyCircle;
using scene::CKestoAnimatorFlyStraight;
using scene::CKestoAnimatorFollowPath;
using core::vector3df;

namespace {

// Little-endian stream bytes, built field by field.
struct Bytes
{
    std::vector<u8> b;
    // Shifts an unsigned copy and stores the lowest byte first, so the result does not depend on
    // the byte order of the machine, and negative values keep their bit pattern.
    Bytes& i32(s32 v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<u8>(static_cast<u32>(v) >> (8 * i)));
        return *this;
    }
    // Copies the bit pattern instead of converting the value: 1.0f is 0x3f800000 and becomes 0, 0,
    // 0x80, 0x3f.
    Bytes& f32s(std::initializer_list<f32> values)
    {
        for (f32 v : values) {
            u32 bits;
            std::memcpy(&bits, &v, 4);
            i32(static_cast<s32>(bits));
        }
        return *this;
    }
    Bytes& u8s(std::initializer_list<u8> values)
    {
        b.insert(b.end(), values);
        return *this;
    }
    // A four-byte length and then the characters without a terminating zero, so "p" takes five
    // bytes and an empty text four.
    Bytes& text(const char* t)
    {
        i32(static_cast<s32>(std::strlen(t)));
        b.insert(b.end(), t, t + std::strlen(t));
        return *this;
    }
    // Chunk 25 of the type around the block.
    std::vector<u8> record(s32 type) const
    {
        Bytes r;
        // The chunk number takes two bytes and the length four. The length counts the type as well
        // as the block, hence the + 4: eight floats are 32 bytes and give 36.
        r.u8s({25, 0}).i32(static_cast<s32>(b.size() + 4)).i32(type);
        r.b.insert(r.b.end(), b.begin(), b.end());
        return r.b;
    }
};

void expectNear(const vector3df& a, const vector3df& b, f32 tolerance = 1e-3f)
{
    EXPECT_NEAR(a.X, b.X, tolerance);
    EXPECT_NEAR(a.Y, b.Y, tolerance);
    EXPECT_NEAR(a.Z, b.Z, tolerance);
}

// Fixture with one device, its scene and a plain node. The tests call animateNode themselves with
// chosen times, so no frame loop is involved and time may also run backwards.
class Movements : public ::testing::Test
{
protected:
    Movements() : device(new BehaviourTestDevice()), manager(device->sceneManager())
    {
        node = addNode();
    }
    // Only the device is released here, because the nodes made by the helpers have already given
    // up their creating reference and belong to the scene.
    ~Movements() override { device->releaseReference(); }

    scene::FakeSceneNode* addNode(u32 type = scene::ESNT_UNKNOWN)
    {
        // The root node keeps the new node, so the creating reference can go at once and the
        // caller gets a pointer it must not release.
        auto* made = new scene::FakeSceneNode(manager->rootNode(), manager, -1, type);
        made->releaseReference();
        return made;
    }
    // The default open path (0,0,0), (10,5,5), (20,0,0), named "path".
    CKestoPathSceneNode* addPath(bool closed = false)
    {
        auto* path = new CKestoPathSceneNode(nullptr, manager->rootNode(), manager, -1, vector3df(0, 0, 0));
        path->releaseReference();
        // A path is open by default. The closed form is switched on through the attributes, with
        // its tightness given alongside.
        if (closed) {
            Held<io::CAttributes> in(new io::CAttributes());
            in->appendBool("IsClosedCircle", true);
            in->appendFloat("Tightness", 0.5f);
            path->readAttributes(in.get());
        }
        // The follow-path behaviour finds its path by this name, the same one that follow() sets.
        path->setNameText("path");
        path->updateAbsoluteTransformation();
        return path;
    }
    // Attaches a follow-path behaviour in the given end mode and returns it ready to be stepped by
    // hand. The node holds the only remaining reference, so the pointer lasts as long as the
    // behaviour stays on it.
    CKestoAnimatorFollowPath* follow(scene::ISceneNode* on, s32 mode, s32 timeNeeded = 5000)
    {
        auto* made = new CKestoAnimatorFollowPath(manager);
        made->setPathName("path");
        made->setTimeNeeded(timeNeeded);
        made->setWhenEndReached(mode);
        on->addAnimator(made);
        made->releaseReference();
        // The first step only attaches the node.
        made->animateNode(on, 1);
        return made;
    }

    BehaviourTestDevice* device;
    scene::ISceneManager* manager;
    scene::FakeSceneNode* node;
    // The noting actions write here through a pointer. A test clears it between its parts so that
    // each part sees only its own runs.
    std::vector<std::string> notes;
};

// ---- straight flight --------------------------------------------------------------

TEST_F(Movements, ALoopingFlightIsAtItsMiddleHalfWayThroughItsSecondPass)
{
    CKestoAnimatorFlyStraight flight(vector3df(0, 0, 0), vector3df(10, 20, -30), 10000, true, 1000, false, false,
                                     true, manager);
    // 15000 ms after the start is one full pass of 10000 and half of the next, which puts the node
    // half way.
    flight.animateNode(node, 1000 + 15000);
    expectNear(node->position(), vector3df(5, 10, -15));
    // An earlier time works as well: 2500 of 10000 is a quarter of the way. The position follows
    // from the given time alone and not from the previous step.
    flight.animateNode(node, 1000 + 2500);
    expectNear(node->position(), vector3df(2.5f, 5, -7.5f));
    EXPECT_EQ(manager->parameters()->contains("BulletPositionImpact"), false) << "a loop never ends";
}

TEST_F(Movements, AFlightOfNoTimeStaysAtItsStartWhenLoopingAndEndsAtOnceOtherwise)
{
    // A way time of 0 cannot be used as a divisor, so the looping flight has to settle on a fixed
    // place, its start, whatever the time.
    CKestoAnimatorFlyStraight looping(vector3df(1, 2, 3), vector3df(4, 5, 6), 0, true, 0, false, false, true,
                                      nullptr);
    for (u32 t : {0u, 1u, 500u, 100000u}) {
        looping.animateNode(node, t);
        EXPECT_EQ(node->position(), vector3df(1, 2, 3)) << t;
    }
    // This flight removes itself when it ends, so it must live on the heap with the node holding
    // the last reference. A local object would be destroyed twice.
    auto* once = new CKestoAnimatorFlyStraight(vector3df(1, 2, 3), vector3df(4, 5, 6), 0, false, 0, true, false,
                                               true, nullptr);
    node->addAnimator(once);
    once->releaseReference();
    // With no time to fly, the very first step at elapsed time 0 is already the end. The flight
    // may be gone after this call, so only the node is checked.
    once->animateNode(node, 0);
    EXPECT_EQ(node->position(), vector3df(4, 5, 6));
    EXPECT_EQ(node->animators().getSize(), 0u) << "removed itself";
}

TEST_F(Movements, TheEndRecordsTheImpactRunsTheListQueuesTheNodeAndRemovesTheFlight)
{
    scene::FakeSceneNode* bullet = addNode();
    auto* flight = new CKestoAnimatorFlyStraight(vector3df(0, 0, 0), vector3df(0, 0, 50), 100, false, 0, true,
                                                 false, true, manager);
    // A limit of 0 means no time limit, so the list runs whenever the flight ends.
    flight->setImpactActionList(Held<CQBActionHandler>(listOf({new NotingAction(&notes, "impact")})).get(), 0);
    bullet->addAnimator(flight);
    flight->releaseReference();
    flight->animateNode(bullet, 50);
    EXPECT_TRUE(notes.empty());
    // An elapsed time equal to the way time already counts as the end. The impact position is the
    // end point of the flight.
    flight->animateNode(bullet, 100);
    EXPECT_EQ(notes, std::vector<std::string>{"run impact"});
    EXPECT_EQ(manager->parameters()->fetchVector3d("BulletPositionImpact"), vector3df(0, 0, 50));
    EXPECT_EQ(bullet->animators().getSize(), 0u);
    // Queued, not deleted during the step.
    EXPECT_EQ(bullet->parent(), manager->rootNode());

    // A time limit below the elapsed time holds the list back; bullet mode
    // stores its values and, with no game character, finds nothing.
    notes.clear();
    // This flight is not added to the node and does not remove itself when it ends, so one object
    // can be stepped several times and the test releases it at the bottom.
    auto* late = new CKestoAnimatorFlyStraight(vector3df(0, 0, 0), vector3df(1, 0, 0), 100, false, 0, false, false,
                                               false, manager);
    late->setImpactActionList(Held<CQBActionHandler>(listOf({new NotingAction(&notes, "late")})).get(), 150);
    late->setBulletMode(node, 7);
    EXPECT_TRUE(late->bulletMode());
    EXPECT_EQ(late->shooter(), node);
    EXPECT_EQ(late->damage(), 7);
    EXPECT_FALSE(late->findImpact(node));
    late->animateNode(node, 50);
    EXPECT_TRUE(notes.empty());
    late->animateNode(node, 200);
    EXPECT_TRUE(notes.empty()) << "200 ms is past the 150 ms limit";
    // Back at 120 ms the flight is over, as 100 have passed, and still within the limit of 150, so
    // the list runs now. Being held back at 200 did not use it up.
    late->animateNode(node, 120);
    EXPECT_EQ(notes.size(), 1u);
    late->releaseReference();
}

TEST_F(Movements, MoveTargetMovesACamerasTargetAndLeavesOtherNodes)
{
    scene::ICameraSceneNode* camera =
        manager->addCameraNode(manager->rootNode(), vector3df(0, 0, -10), vector3df(0, 0, 0), -1);
    CKestoAnimatorFlyStraight flight(vector3df(0, 0, 0), vector3df(10, 0, 0), 1000, true, 0, false, true, false,
                                     nullptr);
    // Half of the 1000 ms puts the target at x = 5, while the camera itself stays at its place.
    flight.animateNode(camera, 500);
    expectNear(camera->target(), vector3df(5, 0, 0));
    expectNear(camera->position(), vector3df(0, 0, -10));
    // A plain node has no target to move, so its position must stay as set here instead of jumping
    // to the flight's line.
    node->setPositionRaw(vector3df(7, 7, 7));
    flight.animateNode(node, 500);
    EXPECT_EQ(node->position(), vector3df(7, 7, 7));
}

TEST_F(Movements, AFlightReadFromABlockMovesAlongItsStoredStartAndEnd)
{
    CKestoAnimatorFlyStraight flight(vector3df(1, 0, 0), vector3df(3, 0, 0), 200, false, 0, false, false, true,
                                     nullptr);
    const std::vector<u8> record = behaviourRecordBytes(&flight);
    // The length 33 is 4 bytes of type, two points of 12 bytes, 4 bytes of way time and 1 byte for
    // the loop flag. The start time has no place in the block.
    const std::vector<u8> expected{25, 0, 33, 0, 0, 0, 101, 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0,  0, 0x40, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 0};
    EXPECT_EQ(record, expected);
    // As the block holds no start time, the flight begins at the clock's time when it is read.
    // Starting at 5000, the step at 5100 is 100 of 200 ms, half way from x = 1 to x = 3.
    os::setVirtualTime(5000);
    auto* read = dynamic_cast<CKestoAnimatorFlyStraight*>(readBehaviourRecord(record, node, manager, device));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->start(), vector3df(1, 0, 0));
    EXPECT_EQ(read->end(), vector3df(3, 0, 0));
    EXPECT_FALSE(read->loop());
    read->animateNode(node, 5100);
    expectNear(node->position(), vector3df(2, 0, 0));
    // Tries every shortened record from the bare six-byte header up to the full one. Nothing is
    // compared; the loop only asks that reading short data comes to an end without a crash.
    for (size_t cut = 6; cut <= record.size(); ++cut) {
        std::vector<u8> part(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(cut));
        // Sets the low length byte to what is left after the header, so the chunk agrees with its
        // shortened data. One byte is enough because the full length is 33.
        part[2] = static_cast<u8>(cut - 6);
        readBehaviourRecord(part, addNode(), manager, device);
    }
    // The factory's defaults and the attribute form.
    Held<scene::ISceneNodeAnimator> made(scene::createKestoAnimator(101, manager, nullptr, nullptr));
    auto* made101 = static_cast<CKestoAnimatorFlyStraight*>(made.get());
    EXPECT_EQ(made101->end(), vector3df(100, 100, 100));
    EXPECT_EQ(made101->timeForWay(), 10000u);
    EXPECT_TRUE(made101->loop());
    Held<io::CAttributes> out(new io::CAttributes());
    flight.writeAttributes(out.get());
    ASSERT_EQ(out->count(), 4u);
    EXPECT_STREQ(out->nameAt(2), "TimeForWay");
    // Reading the attributes replaces the factory's defaults, so the end point and the loop flag
    // now match the written flight.
    made->readAttributes(out.get());
    EXPECT_EQ(made101->end(), vector3df(3, 0, 0));
    EXPECT_FALSE(made101->loop());
}

// ---- circle flight ----------------------------------------------------------------

TEST_F(Movements, ACircleLiesInThePlaneAcrossItsDirection)
{
    // With the direction along X the circle has a constant X of 5, and every point lies 2 units,
    // the radius, from the centre. The loop checks these two facts instead of exact positions.
    CKestoAnimatorFlyCircle circle(0, vector3df(5, 6, 7), 2, 0.001f, vector3df(1, 0, 0));
    for (u32 t : {0u, 400u, 1500u, 3000u, 6000u}) {
        circle.animateNode(node, t);
        EXPECT_NEAR(node->position().X, 5.0f, 1e-4f) << t;
        EXPECT_NEAR(node->position().distanceTo(vector3df(5, 6, 7)), 2.0f, 1e-4f) << t;
    }
    // (0, 0, 0) from attributes becomes the horizontal circle.
    Held<io::CAttributes> in(new io::CAttributes());
    in->appendVector3d("Center", vector3df(0, 3, 0));
    in->appendFloat("Radius", 4);
    in->appendFloat("Speed", 0.002f);
    in->appendVector3d("Direction", vector3df(0, 0, 0));
    circle.readAttributes(in.get());
    // A zero direction spans no plane, so it is replaced by the Y axis, and the circle then keeps
    // the height of its centre, 3.
    EXPECT_EQ(circle.direction(), vector3df(0, 1, 0));
    for (u32 t : {0u, 700u, 2100u}) {
        circle.animateNode(node, t);
        EXPECT_NEAR(node->position().Y, 3.0f, 1e-4f) << t;
        EXPECT_NEAR(node->position().distanceTo(vector3df(0, 3, 0)), 4.0f, 1e-4f) << t;
    }
    // The block normalises what it reads.
    CKestoAnimatorFlyCircle stored(0, vector3df(0, 0, 0), 1, 1, vector3df(0, 0, 3));
    const std::vector<u8> record = behaviourRecordBytes(&stored);
    // The centre comes first, then the direction, then radius and speed, both 1. The direction
    // given as (0, 0, 3) is already of length 1 in the written bytes.
    const std::vector<u8> expected = Bytes().f32s({0, 0, 0, 0, 0, 1, 1, 1}).record(102);
    EXPECT_EQ(record, expected);
    auto* read = dynamic_cast<CKestoAnimatorFlyCircle*>(readBehaviourRecord(record, node, manager, device));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->direction(), vector3df(0, 0, 1));
}

// The editing host's aids: the world reset to identity under an unlit
// default material, then the lines in world space, whatever world the
// driver had before.
TEST_F(Movements, TheFlightsDrawTheirAidsInWorldSpace)
{
    RecordingNullDriver* driver = device->Driver;
    // A world far from the origin. Lines drawn without resetting it would be recorded with this
    // matrix and fail the check.
    core::matrix4 moved;
    moved.setTranslation(vector3df(100, 200, 300));
    const video::SColor colour(0xff20c040u);
    // Checks the state that both aids must set: one matrix, one material, and lines recorded only
    // after them. It says nothing about how many lines there are, so each caller counts its own.
    auto expectSetUp = [&](const char* which) {
        SCOPED_TRACE(which);
        ASSERT_EQ(driver->matrices.size(), 1u);
        EXPECT_EQ(driver->matrices[0].state, video::ETS_WORLD);
        EXPECT_EQ(driver->matrices[0].matrix, core::matrix4());
        ASSERT_EQ(driver->materials.size(), 1u);
        EXPECT_FALSE(driver->materials[0].material.Lighting);
        // Comparing with a default material that differs only in its lighting makes sure that no
        // other setting was touched.
        video::SMaterial unlit;
        unlit.Lighting = false;
        EXPECT_EQ(driver->materials[0].material, unlit);
        for (const auto& line : driver->lines3D) {
            EXPECT_GT(line.sequence, driver->materials[0].sequence) << "drawn after the set-up";
            EXPECT_EQ(line.world, core::matrix4());
            EXPECT_EQ(line.color, colour);
        }
    };

    CKestoAnimatorFlyStraight flight(vector3df(1, 2, 3), vector3df(-4, 5, 6), 1000, false, 0, false, false, false,
                                     manager);
    driver->setMatrix(video::ETS_WORLD, moved);
    // Clears the records after the moved world is set, so that the one matrix counted is the one
    // drawAid sets itself.
    driver->clearRecords();
    flight.drawAid(driver, node, colour);
    expectSetUp("straight");
    ASSERT_EQ(driver->lines3D.size(), 1u);
    EXPECT_EQ(driver->lines3D[0].start, vector3df(1, 2, 3));
    EXPECT_EQ(driver->lines3D[0].end, vector3df(-4, 5, 6));

    // Direction (0, 1, 0): U = (0, 0, 1), V = (-1, 0, 0), so the point at
    // angle a is the centre + 2 (-cos a, 0, sin a).
    CKestoAnimatorFlyCircle circle(0, vector3df(1, 2, 3), 2, 0.001f, vector3df(0, 1, 0));
    driver->setMatrix(video::ETS_WORLD, moved);
    driver->clearRecords();
    // The circle's aid depends only on its own values, so it is drawn without a node.
    circle.drawAid(driver, nullptr, colour);
    expectSetUp("circle");
    // The first line is a radius from the centre to the point at angle 0, and the other 15 are
    // chords between neighbouring points.
    ASSERT_EQ(driver->lines3D.size(), 16u);
    // Points lie 22.5 degrees apart. Index 0 gives (-1, 2, 3) and index 4, at 90 degrees, gives
    // (1, 2, 5).
    auto pointAt = [](int i) {
        const f64 a = i * 2.0 * 3.14159265358979323846 / 16.0;
        return vector3df(static_cast<f32>(1 - 2 * std::cos(a)), 2, static_cast<f32>(3 + 2 * std::sin(a)));
    };
    expectNear(driver->lines3D[0].start, vector3df(1, 2, 3));
    expectNear(driver->lines3D[0].end, pointAt(0));
    for (int i = 1; i < 16; ++i) {
        SCOPED_TRACE(i);
        expectNear(driver->lines3D[static_cast<size_t>(i)].start, pointAt(i - 1));
        expectNear(driver->lines3D[static_cast<size_t>(i)].end, pointAt(i));
    }
    // The last chord, back to angle 0, is not drawn.
    expectNear(driver->lines3D.back().end, pointAt(15));

    // Without a driver nothing happens.
    flight.drawAid(nullptr, node, colour);
    circle.drawAid(nullptr, node, colour);
}

// ---- follow path ------------------------------------------------------------------

TEST_F(Movements, AfterOnePassStartAgainWrapsAndStopHoldsTheEnd)
{
    CKestoPathSceneNode* path = addPath();
    scene::FakeSceneNode* other = addNode();
    CKestoAnimatorFollowPath* again = follow(node, CKestoAnimatorFollowPath::END_START_AGAIN);
    CKestoAnimatorFollowPath* stop = follow(other, CKestoAnimatorFollowPath::END_STOP);
    // 7500 of 5000 ms is 1.5 passes. Starting again keeps the 0.5, while stopping holds the last
    // point of the path.
    again->animateNode(node, 7500);
    stop->animateNode(other, 7500);
    expectNear(node->position(), path->getPositionAt(0.5f));
    expectNear(other->position(), vector3df(20, 0, 0));
    EXPECT_EQ(again->pathNode(), path);
    // At exactly one pass the stopping mode is at the end too, so the boundary belongs to the end
    // and not to a new start.
    stop->animateNode(other, 5000);
    expectNear(other->position(), vector3df(20, 0, 0));
    // Modes outside the table leave t above 1: an open path clamps it.
    CKestoAnimatorFollowPath* odd = follow(addNode(), 9);
    odd->animateNode(odd->targetNode(), 7500);
    expectNear(odd->targetNode()->position(), path->getPositionAt(1.5f));
}

TEST_F(Movements, AClosedPathIgnoresTheModeAndWritesNone)
{
    CKestoPathSceneNode* path = addPath(true);
    CKestoAnimatorFollowPath* stop = follow(node, CKestoAnimatorFollowPath::END_STOP);
    // The stop mode would hold the end here, but on a closed path the 1.5 goes to the path
    // unchanged, which then decides where that lies.
    stop->animateNode(node, 7500);
    expectNear(node->position(), path->getPositionAt(1.5f));
    Held<io::CAttributes> out(new io::CAttributes());
    stop->writeAttributes(out.get());
    EXPECT_FALSE(out->contains("WhenEndReached"));
    EXPECT_TRUE(out->contains("TimeDisplacement"));
    // The path is written as a choice among names, so the list of literals must offer the scene's
    // path for an editor to show it.
    core::array<core::stringc> literals;
    out->fetchEnumLiterals("PathToFollow", literals);
    bool named = false;
    for (const core::stringc& literal : literals)
        named = named || literal == core::stringc("path");
    EXPECT_TRUE(named);
}

TEST_F(Movements, StartAgainAndDoActionRunsItsListAboutOncePerPass)
{
    addPath();
    CKestoAnimatorFollowPath* loop = follow(node, CKestoAnimatorFollowPath::END_START_AGAIN_AND_DO_ACTION, 1000);
    loop->setActionList(0, Held<CQBActionHandler>(listOf({new NotingAction(&notes, "pass")})).get());
    // Steps of 50 ms pass the marks at 1000, 2000, 3000, 4000 and 5000. The expected count is
    // four, hence the "about" in the test's name.
    for (u32 t = 100; t <= 5050; t += 50)
        loop->animateNode(node, t);
    EXPECT_EQ(notes.size(), 4u);
    // Editor mode moves but runs nothing; "Stop and do Action" runs once.
    manager->parameters()->storeBool("ULX_Editor", true);
    notes.clear();
    scene::FakeSceneNode* other = addNode();
    CKestoAnimatorFollowPath* once = follow(other, CKestoAnimatorFollowPath::END_STOP_AND_DO_ACTION, 1000);
    once->setActionList(0, Held<CQBActionHandler>(listOf({new NotingAction(&notes, "once")})).get());
    // Half a pass beyond the end, the node is placed at the last point but the list stays silent.
    // This step must not use up the single run, which is still due once the editor flag is off.
    once->animateNode(other, 1500);
    EXPECT_TRUE(notes.empty());
    expectNear(other->position(), vector3df(20, 0, 0));
    manager->parameters()->storeBool("ULX_Editor", false);
    // The first of these steps runs the list, and the two later ones find it done, however much
    // time has gone by.
    for (u32 t : {1600u, 1700u, 9000u})
        once->animateNode(other, t);
    EXPECT_EQ(notes, std::vector<std::string>{"run once"});
}

TEST_F(Movements, ACameraThatMovesOnlyWhenActiveParksAtTheFirstPointAndRestarts)
{
    CKestoPathSceneNode* path = addPath();
    // Lifts the path by 100 so that its first point differs from the camera's own position, which
    // makes parking visible.
    path->setPositionRaw(vector3df(0, 100, 0));
    path->updateAbsoluteTransformation();
    auto* camera = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, -1, vector3df(0, 0, 0),
                                             vector3df(0, 0, 1));
    camera->releaseReference();
    scene::ICameraSceneNode* other =
        manager->addCameraNode(manager->rootNode(), vector3df(0, 0, 0), vector3df(0, 0, 1), -1);
    manager->setActiveCamera(other);
    // Nothing here sets the rule about active cameras, so it is in force by default for a camera
    // of this kind.
    CKestoAnimatorFollowPath* ride = follow(camera, CKestoAnimatorFollowPath::END_STOP, 1000);
    // On an ordinary node 500 of 1000 ms would be half way. The inactive camera is put on the
    // first point instead.
    ride->animateNode(camera, 500);
    expectNear(camera->position(), vector3df(0, 100, 0));
    // Active from 2000 on: the pass starts there.
    manager->setActiveCamera(camera);
    ride->animateNode(camera, 2000);
    expectNear(camera->position(), vector3df(0, 100, 0));
    // Counted from the activation at 2000, this is 500 of 1000 ms. Counted from 0 the ride would
    // long be over.
    ride->animateNode(camera, 2500);
    expectNear(camera->position(), path->getPositionAt(0.5f));
    // Inactive again parks it; active again restarts the pass.
    manager->setActiveCamera(other);
    ride->animateNode(camera, 2600);
    expectNear(camera->position(), vector3df(0, 100, 0));
    manager->setActiveCamera(camera);
    // This step only sets the new start at 4000, so 4250 is a quarter of the way. Without a step
    // at the moment of activation the pass would begin later.
    ride->animateNode(camera, 4000);
    ride->animateNode(camera, 4250);
    expectNear(camera->position(), path->getPositionAt(0.25f));

    Held<io::CAttributes> out(new io::CAttributes());
    ride->writeAttributes(out.get());
    // For this camera the active-camera setting takes the place of the time displacement among the
    // attributes.
    EXPECT_TRUE(out->contains("OnlyMoveWhenCameraActive"));
    EXPECT_FALSE(out->contains("TimeDisplacement"));
    // Takes the camera out of the manager's active slot before the destructor releases the device.
    manager->setActiveCamera(nullptr);
}

TEST_F(Movements, LookingIntoTheMovementDirectionKeepsTheLastRotationAfterStop)
{
    addPath();
    CKestoAnimatorFollowPath* look = follow(node, CKestoAnimatorFollowPath::END_STOP, 1000);
    // The direction comes from the path's course at the current point. The path rises and then
    // falls, so the rotations at 300 and 999 ms differ.
    look->setLookIntoMovementDirection(true);
    look->animateNode(node, 300);
    const vector3df early = node->rotation();
    // One millisecond before the end there is still a way ahead, so this is the last rotation
    // taken from the path.
    look->animateNode(node, 999);
    const vector3df last = node->rotation();
    EXPECT_NE(early, last);
    look->animateNode(node, 1500);
    EXPECT_EQ(node->rotation(), last) << "at the end there is no direction";
    look->animateNode(node, 3000);
    EXPECT_EQ(node->rotation(), last);
}

TEST_F(Movements, AMissingPathStopsTheLookupsUntilTheSettingsAreReadAgain)
{
    CKestoAnimatorFollowPath* lost = follow(node, CKestoAnimatorFollowPath::END_STOP);
    // No path exists yet, so follow() found none. The position is set afterwards to show that
    // later steps leave the node alone.
    node->setPositionRaw(vector3df(9, 9, 9));
    lost->animateNode(node, 100);
    EXPECT_TRUE(lost->lookupFailed());
    CKestoPathSceneNode* path = addPath();
    // The path exists now, but one failed search stops further ones, so the node still stays where
    // it is.
    lost->animateNode(node, 200);
    EXPECT_EQ(node->position(), vector3df(9, 9, 9));
    Held<io::CAttributes> in(new io::CAttributes());
    in->appendString("PathToFollow", "path");
    in->appendInt("TimeNeeded(ms)", 1000);
    lost->readAttributes(in.get());
    EXPECT_FALSE(lost->lookupFailed());
    // Reading the settings clears the failure and searches at once: the path is known before any
    // further step.
    EXPECT_EQ(lost->pathNode(), path);
    lost->animateNode(node, 2000);
    expectNear(node->position(), path->getPositionAt(1.0f));
}

TEST_F(Movements, TheFollowPathBlock)
{
    CKestoAnimatorFollowPath stored(manager);
    // A negative time is kept and written as it is, so the block must carry -4 and not a corrected
    // value.
    stored.setTimeNeeded(-4);
    stored.setPathName("p");
    stored.setWhenEndReached(CKestoAnimatorFollowPath::END_STOP_AND_DO_ACTION);
    stored.setTimeDisplacement(7);
    // The handler has no actions, yet it is still a list and is written as one at the end of the
    // block.
    stored.setActionList(0, Held<CQBActionHandler>(new CQBActionHandler(nullptr, nullptr)).get());
    const std::vector<u8> record = behaviourRecordBytes(&stored);
    const std::vector<u8> expected = Bytes()
                                         .i32(-4)
                                         .u8s({0})
                                         .text("p")
                                         .u8s({1})
                                         .f32s({0, 0, 0})
                                         .u8s({4})
                                         .text("")
                                         .i32(1)
                                         .i32(7)
                                         .i32(1)
                                         .u8s({0x1d, 0, 0, 0, 0, 0})
                                         .record(106);
    EXPECT_EQ(record, expected);
    auto* read = dynamic_cast<CKestoAnimatorFollowPath*>(readBehaviourRecord(record, node, manager, device));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->timeNeeded(), -4) << "stored as read";
    EXPECT_EQ(read->timeDisplacement(), 7);
    // A second round gives the same bytes, so no field changes its value or place on the way
    // through.
    EXPECT_EQ(behaviourRecordBytes(read), record);
    for (size_t cut = 6; cut <= record.size(); ++cut) {
        std::vector<u8> part(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(cut));
        // The full length is 50, so a single byte is again enough to make the header agree with
        // the shortened data. Here the cuts also fall inside the texts and the action list.
        part[2] = static_cast<u8>(cut - 6);
        readBehaviourRecord(part, addNode(), manager, device);
    }
}

} // namespace
