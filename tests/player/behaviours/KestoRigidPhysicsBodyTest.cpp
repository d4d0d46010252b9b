// The rigid physics body over the fake world: the body it asks for, the
// node following the body with and without an offset, the impact list, the
// body's removal, its block and attributes. The real world's run is in the
// end-to-end test.

#include "tests/player/behaviours/GameCharacterKit.h"

#include "foundation/io/CAttributes.h"
#include "player/behaviours/CKestoAnimatorRigidPhysicsBody.h"
#include "tests/support/FakePhysicsWorld.h"
#include "tests/support/RecordingNullDriver.h"

#include <cmath>

using namespace ulx;
using namespace ulx::test;
using scene::CKestoAnimatorRigidPhysicsBody;
using core::vector3df;

namespace {

// Notes the bodies it is asked to remove.
class CheckingWorld : public FakePhysicsWorld
{
public:
    // Only writes down the pointer and drops no reference, so a test can still look at the body's
    // reference count after the removal.
    void removeBody(physics::CBulletBody* body) override { Removed.push_back(body); }
    std::vector<physics::CBulletBody*> Removed;
};

// Compares with a tolerance, since the matrices went through degrees, radians and an inverse
// offset and would rarely match bit for bit.
void expectSameMatrix(const core::matrix4& a, const core::matrix4& b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-4f) << "element " << i;
}

// Test bed that puts a fake physics world where the behaviour looks for one. Bodies never move by
// themselves: a test changes a body's matrix or its last contact, steps a frame and checks what
// the behaviour made of it.
class RigidBody : public GameCharacterArena
{
protected:
    RigidBody() : physics(new CheckingWorld()) { control.fake().PhysicsWorld = physics; }
    // The pointer is cleared before the reference is dropped, because the base class is torn down
    // after this and must not find a released world.
    ~RigidBody() override
    {
        control.fake().PhysicsWorld = nullptr;
        physics->releaseReference();
    }
    // The cast holds only for bodies made by the fake world. A behaviour without a body gives
    // null.
    FakePhysicsBody* fakeBody(CKestoAnimatorRigidPhysicsBody* behaviour)
    {
        return static_cast<FakePhysicsBody*>(behaviour->body());
    }
    // The body is asked for in the first frame, not here, so fields set between this call and the
    // first frame still count.
    CKestoAnimatorRigidPhysicsBody* bodyOn(scene::ISceneNode* node)
    {
        return attach(node, new CKestoAnimatorRigidPhysicsBody(manager));
    }

    // Holds the reference from new, given back in the destructor.
    CheckingWorld* physics;
};

TEST_F(RigidBody, TheBodyIsAskedForOnceWithTheScaledSize)
{
    scene::FakeSceneNode* node = boxNode(vector3df(1, 2, 3));
    node->setScaleRaw(vector3df(2, 1, 1));
    node->setRotationRaw(vector3df(0, 30, 0));
    node->updateAbsoluteTransformation();
    CKestoAnimatorRigidPhysicsBody* rigid = bodyOn(node);
    // Arrives as the body's mass unchanged: 4 stays 4 although the box measures 20 x 10 x 10, so
    // it is not multiplied by the volume.
    rigid->Density = 4;
    VirtualFrames frames(manager);
    frames.run(3, 16);
    ASSERT_EQ(physics->Requests.size(), 1u);
    const FakePhysicsWorld::SBodyRequest& asked = physics->Requests[0];
    EXPECT_EQ(asked.shapeType, 1);
    // The default size of 10 on each axis times the node's scale (2, 1, 1).
    expectNear(asked.size, vector3df(20, 10, 10));
    expectNear(asked.position, vector3df(1, 2, 3));
    expectNear(asked.rotation, vector3df(0, 30, 0));
    EXPECT_FLOAT_EQ(asked.mass, 4);
    EXPECT_TRUE(asked.affectedByGravity);
    ASSERT_TRUE(rigid->body());
    EXPECT_EQ(rigid->body()->getReferenceCount(), 2) << "the world's and the behaviour's";

    rigid->setLinearVelocity(1, 2, 3);
    EXPECT_EQ(fakeBody(rigid)->VelocitySets, std::vector<vector3df>{vector3df(1, 2, 3)});
}

TEST_F(RigidBody, WithoutAWorldThereIsNeverABody)
{
    // The world is missing in the first frame only. That frame uses up the single attempt, so
    // created() is true with no body, and the world's return brings no request.
    control.fake().PhysicsWorld = nullptr;
    scene::FakeSceneNode* node = boxNode(vector3df(1, 2, 3));
    CKestoAnimatorRigidPhysicsBody* rigid = bodyOn(node);
    VirtualFrames frames(manager);
    frames.run(1, 16);
    control.fake().PhysicsWorld = physics;
    frames.run(2, 16);
    EXPECT_TRUE(rigid->created());
    EXPECT_EQ(rigid->body(), nullptr);
    EXPECT_TRUE(physics->Requests.empty());
    // Both calls must cope with a missing body and leave the node alone.
    rigid->setLinearVelocity(1, 0, 0);
    rigid->nodeRemoved();
    expectNear(node->position(), vector3df(1, 2, 3));
}

TEST_F(RigidBody, SizesTheWorldCannotUseLeaveTheNodeWhereItIs)
{
    // One negative, one zero and one NaN component. The fake world answers each with no body, and
    // the behaviour must pass the size on without mending it.
    for (const vector3df& size : {vector3df(-10, 10, 10), vector3df(0, 1, 1), vector3df(1, std::nanf(""), 1)}) {
        SCOPED_TRACE(size.X);
        scene::FakeSceneNode* node = boxNode(vector3df(4, 5, 6));
        CKestoAnimatorRigidPhysicsBody* rigid = bodyOn(node);
        rigid->Size = size;
        VirtualFrames frames(manager);
        frames.run(2, 16);
        EXPECT_EQ(rigid->body(), nullptr);
        ASSERT_FALSE(physics->Requests.empty());
        // NaN is not equal to itself, so a plain comparison of the vectors would fail even when
        // the size was passed on correctly.
        EXPECT_TRUE(std::isnan(size.Y) ? std::isnan(physics->Requests.back().size.Y)
                                       : physics->Requests.back().size == size)
            << "asked as read";
        expectNear(node->position(), vector3df(4, 5, 6));
        node->removeFromParent();
    }
}

TEST_F(RigidBody, TheNodeFollowsTheBodyThroughTheOffset)
{
    struct Case
    {
        const char* name;
        vector3df position;
        vector3df rotation;
    };
    const Case cases[] = {
        {"no offset", {0, 0, 0}, {0, 0, 0}},
        {"a shifted body", {0, 5, 0}, {0, 0, 0}},
        {"a shifted and turned body", {1, 2, 3}, {0, 90, 0}},
        {"turned about two axes", {0, 0, 4}, {30, 0, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        physics->Requests.clear();
        scene::FakeSceneNode* node = boxNode(vector3df(10, 20, 30));
        node->setRotationRaw(vector3df(0, 20, 0));
        // The node has a turn of its own, so the offset has to be applied in the node's turned
        // axes and not in the world's.
        node->updateAbsoluteTransformation();
        CKestoAnimatorRigidPhysicsBody* rigid = bodyOn(node);
        rigid->AdditionalPosition = c.position;
        rigid->AdditionalRotation = c.rotation;
        // Taken before the first frame, as the place the node must return to once the offset is
        // undone.
        const core::matrix4 nodeBefore = node->absoluteTransformation();
        VirtualFrames frames(manager);
        frames.run(1, 16);
        FakePhysicsBody* body = fakeBody(rigid);
        ASSERT_TRUE(body);
        // The fake body starts at the asked place; give it the asked turn too.
        const FakePhysicsWorld::SBodyRequest& asked = physics->Requests.back();
        // The request holds degrees while the matrix wants radians. Setting the turn leaves the
        // translation alone, so the place is set separately afterwards.
        body->Transformation.setRotationRadians(asked.rotation * static_cast<f32>(core::degreesToRadians));
        body->Transformation.setTranslation(asked.position);
        frames.run(1, 16);
        // A body at rest keeps the node where it was.
        expectSameMatrix(node->absoluteTransformation(), nodeBefore);
        // The drawing aid shows the body where it is.
        expectSameMatrix(rigid->aidTransformationOf(node), body->Transformation);
        // A moved body moves the node by the same amount.
        body->Transformation.setTranslation(asked.position + vector3df(0, -7, 0));
        frames.run(1, 16);
        // The body went down by 7, so the node goes from 20 to 13 on Y. X and Z must stay, even
        // when the offset is turned.
        expectNear(node->worldPosition(), vector3df(10, 13, 30));
        node->removeFromParent();
    }
}

TEST_F(RigidBody, ImpactsRunTheListByIntervalAndForce)
{
    struct Case
    {
        const char* name;
        // Least time in milliseconds between two runs. Six contacts 16 ms apart all fall within
        // 1000 ms, so only the first one runs the list; 0 sets no limit.
        s32 interval;
        // An impulse has to be greater than this, not equal to it. 0 switches the comparison off,
        // or a contact with impulse 0 would not count.
        f32 minimalForce;
        std::vector<f32> impulses;
        size_t runs;
    };
    // One contact a frame (16 ms), each with its impulse.
    const Case cases[] = {
        {"one run a second", 1000, 0, {5, 5, 5, 5, 5, 5}, 1},
        {"no limit", 0, 0, {5, 5, 5, 5, 5, 5}, 6},
        {"3.2 is not above 3.2", 0, 3.2f, {3.2f, 3.2f}, 0},
        {"3.3 is", 0, 3.2f, {3.3f, 3.2f, 3.3f}, 2},
        {"a minimal force of 0 counts every contact", 0, 0, {0, 0.0001f, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> notes;
        scene::FakeSceneNode* node = boxNode(vector3df(0, 0, 0));
        CKestoAnimatorRigidPhysicsBody* rigid = bodyOn(node);
        rigid->DoActionOnImpact = true;
        rigid->TriggerMaximalEveryMs = c.interval;
        rigid->MinimalForceToTrigger = c.minimalForce;
        rigid->setActionList(0, Held<CQBActionHandler>(listOf({new NotingAction(&notes, "impact")})).get());
        VirtualFrames frames(manager);
        // The body exists only after this frame, and the contacts below are written straight into
        // it.
        frames.run(1, 16);
        ASSERT_TRUE(rigid->body());
        for (f32 impulse : c.impulses) {
            // A time other than 0 marks a contact as waiting. The behaviour sets it back to 0 even
            // when the contact is too weak or comes too soon, so a refused contact is not looked
            // at again later.
            rigid->body()->setLastContactTime(frames.now());
            rigid->body()->setLastContactImpulse(impulse);
            frames.run(1, 16);
            EXPECT_EQ(rigid->body()->lastContactTime(), 0u) << "every contact is taken";
        }
        EXPECT_EQ(notes.size(), c.runs);
        // Without a contact nothing runs.
        frames.run(1, 2000);
        EXPECT_EQ(notes.size(), c.runs);
        node->removeFromParent();
    }
}

TEST_F(RigidBody, ARemovedNodeTakesItsBodyOutOfTheWorld)
{
    scene::FakeSceneNode* node = boxNode(vector3df(0, 0, 0));
    CKestoAnimatorRigidPhysicsBody* rigid = bodyOn(node);
    VirtualFrames frames(manager);
    frames.run(1, 16);
    // Kept apart, because the behaviour forgets its pointer on removal.
    physics::CBulletBody* body = rigid->body();
    ASSERT_TRUE(body);
    rigid->nodeRemoved();
    EXPECT_EQ(physics->Removed, std::vector<physics::CBulletBody*>{body});
    EXPECT_EQ(rigid->body(), nullptr);
    EXPECT_EQ(body->getReferenceCount(), 1) << "the fake world's own";
    // A second call finds no body and must not ask the world to remove it again.
    rigid->nodeRemoved();
    EXPECT_EQ(physics->Removed.size(), 1u);
    // A clone asks for a body of its own at its first frame.
    Held<scene::ISceneNodeAnimator> copy(rigid->clone(node, manager, nullptr));
    EXPECT_EQ(static_cast<CKestoAnimatorRigidPhysicsBody*>(copy.get())->body(), nullptr);
}

TEST_F(RigidBody, TheDrawingAidDrawsEachShapeAtTheBody)
{
    scene::FakeSceneNode* node = boxNode(vector3df(3, 0, 0));
    CKestoAnimatorRigidPhysicsBody* rigid = bodyOn(node);
    rigid->AdditionalPosition = vector3df(0, 2, 0);
    rigid->Size = vector3df(4, 6, 4);
    struct Case
    {
        s32 type;
        size_t lines;
        size_t boxes;
    };
    // Type 1 is the box, with its 12 edges as lines. The unknown type 9 gives 48 lines, as types 0
    // and 3 do, instead of drawing nothing.
    for (const Case c : {Case{0, 48, 0}, Case{1, 12, 1}, Case{2, 24, 0}, Case{3, 48, 0}, Case{9, 48, 0}}) {
        SCOPED_TRACE(c.type);
        rigid->BodyType = c.type;
        // The driver keeps adding to its records, so they are emptied before each shape.
        device->Driver->lines3D.clear();
        device->Driver->boxes3D.clear();
        rigid->drawAid(device->Driver, node, video::SColor(0xffff0000));
        ASSERT_EQ(device->Driver->lines3D.size(), c.lines);
        ASSERT_EQ(device->Driver->boxes3D.size(), c.boxes);
        const core::matrix4 world = device->Driver->lines3D[0].world;
        // The node's X of 3 and the offset's Y of 2 together give the body's place, which travels
        // in the world matrix.
        expectNear(world.translation(), vector3df(3, 2, 0));
        if (c.boxes) {
            // The box itself is centred on 0 and reaches half of Size each way: (4, 6, 4) gives 2,
            // 3 and 2.
            expectNear(device->Driver->boxes3D[0].box.Minimum, vector3df(-2, -3, -2));
            expectNear(device->Driver->boxes3D[0].box.Maximum, vector3df(2, 3, 2));
        }
    }
    // With no driver or no node there is nothing to draw, and the call just has to return.
    rigid->drawAid(nullptr, node, video::SColor(0xffff0000));
    rigid->drawAid(device->Driver, nullptr, video::SColor(0xffff0000));
}

// ---- stored forms -----------------------------------------------------------------------

TEST_F(RigidBody, TheBlockIsTakenAsStored)
{
    // Order of the stored values: BodyType, Density, AdditionalPosition, AdditionalRotation, Size,
    // an integer, the impact flag as a single byte, another integer, the interval and the minimal
    // force. The fields checked below have to be read and written in exactly this order.
    LittleEndianWriter block;
    block.putSigned32(2).putFloat(-3).putFloat(1).putFloat(2).putFloat(3).putFloat(0).putFloat(90).putFloat(0);
    block.putFloat(4).putFloat(-5).putFloat(6).putSigned32(0).put8(1).putSigned32(0).putSigned32(-250).putFloat(
        -1.5f);
    const std::vector<u8> bytes = record(118, block);
    scene::FakeSceneNode* node = boxNode(vector3df(0, 0, 0));
    auto* rigid = dynamic_cast<CKestoAnimatorRigidPhysicsBody*>(readBehaviourRecord(bytes, node, manager, device));
    ASSERT_TRUE(rigid);
    EXPECT_EQ(rigid->BodyType, 2);
    EXPECT_FLOAT_EQ(rigid->Density, -3) << "not clamped here";
    EXPECT_EQ(rigid->AdditionalPosition, vector3df(1, 2, 3));
    EXPECT_EQ(rigid->AdditionalRotation, vector3df(0, 90, 0));
    EXPECT_EQ(rigid->Size, vector3df(4, -5, 6));
    EXPECT_TRUE(rigid->DoActionOnImpact);
    // Negative values survive here, while reading attributes raises them to 0. A limit added to
    // the block reader would break the byte comparison below.
    EXPECT_EQ(rigid->TriggerMaximalEveryMs, -250);
    EXPECT_FLOAT_EQ(rigid->MinimalForceToTrigger, -1.5f);
    EXPECT_EQ(behaviourRecordBytes(rigid), bytes) << "golden bytes";
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        readBehaviourRecord(std::vector<u8>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)), node,
                            manager, device);
}

TEST_F(RigidBody, AttributesClampTheDensityAndTakeARadius)
{
    auto* rigid = new CKestoAnimatorRigidPhysicsBody(manager);
    Held<scene::ISceneNodeAnimator> hold(rigid);
    struct Case
    {
        f32 density;
        f32 read;
    };
    // The density is kept between 0.00001 and 1000000: 0 and -1 are raised to the lower end,
    // 2000000 is cut to the upper one and 7 passes.
    for (const Case c : {Case{0, 0.00001f}, Case{2000000, 1000000}, Case{-1, 0.00001f}, Case{7, 7}}) {
        Held<io::CAttributes> bag(new io::CAttributes());
        rigid->writeAttributes(bag.get());
        bag->storeFloat("Density", c.density);
        rigid->readAttributes(bag.get());
        EXPECT_FLOAT_EQ(rigid->Density, c.read);
    }
    rigid->BodyType = 0;
    // A sphere is stored as one number taken from X, so the 9s are lost and reading gives 4 on all
    // three axes.
    rigid->Size = vector3df(4, 9, 9);
    Held<io::CAttributes> sphere(new io::CAttributes());
    rigid->writeAttributes(sphere.get());
    EXPECT_FALSE(sphere->contains("Size"));
    EXPECT_FALSE(sphere->contains("Action")) << "no action on impact";
    // Changed between writing and reading, so the 4s expected below can only come from the bag.
    rigid->Size = vector3df(1, 1, 1);
    rigid->readAttributes(sphere.get());
    EXPECT_EQ(rigid->Size, vector3df(4, 4, 4));

    rigid->BodyType = 3;
    // A capsule keeps its height in Y, and its X and Z both come back as 2.
    rigid->Size = vector3df(2, 8, 2);
    rigid->DoActionOnImpact = true;
    rigid->TriggerMaximalEveryMs = 40;
    Held<io::CAttributes> capsule(new io::CAttributes());
    rigid->writeAttributes(capsule.get());
    EXPECT_FLOAT_EQ(capsule->fetchFloat("Height"), 8);
    capsule->storeInt("TriggerMaximalEveryMs", -5);
    capsule->storeFloat("MinimalForceToTrigger", -2);
    rigid->readAttributes(capsule.get());
    EXPECT_EQ(rigid->Size, vector3df(2, 8, 2));
    EXPECT_EQ(rigid->TriggerMaximalEveryMs, 0);
    EXPECT_FLOAT_EQ(rigid->MinimalForceToTrigger, 0);
}

} // namespace
