// The node actions: visibility, position in each of its types, rotation,
// scale, texture, clone and delete; the animated variants handing over to
// their behaviours; ids after a clone; golden blocks and attributes.

#include "tests/player/behaviours/BehaviourTestKinds.h"

#include "foundation/io/CAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/behaviours/CKestoAnimatorFlyStraight.h"
#include "player/behaviours/CKestoAnimatorOnKeyPress.h"
#include "player/behaviours/CKestoAnimatorRotation.h"
#include "player/behaviours/CQBNodeActions.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/KestoNodeTypes.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeSceneNode.h"
#include "tests/support/Held.h"
#include "video/SMaterial.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ulx;
using namespace ulx::test;
using core::vector3df;

namespace {

// Compares each component on its own, so that a failure names the axis. It serves positions that
// went through a rotation or an interpolation, where exact equality is too strict.
void expectNear(const vector3df& a, const vector3df& b, f32 tolerance = 1e-3f)
{
    EXPECT_NEAR(a.X, b.X, tolerance);
    EXPECT_NEAR(a.Y, b.Y, tolerance);
    EXPECT_NEAR(a.Z, b.Z, tolerance);
}

// A fake node with a chosen number of real material slots, so that the texture action has
// something to change and the test can look at each slot.
class MaterialNode : public scene::FakeSceneNode
{
public:
    MaterialNode(scene::ISceneNode* parent, scene::ISceneManager* manager, u32 count)
        : FakeSceneNode(parent, manager, -1)
    {
        for (u32 i = 0; i < count; ++i)
            Materials.append(video::SMaterial());
    }
    u32 materialCount() const override { return Materials.size(); }
    // Returns null past the last slot. A negative index converted to u32 becomes a huge number and
    // is caught by the same comparison.
    video::SMaterial* material(u32 i) override { return i < Materials.size() ? &Materials[i] : nullptr; }
    // Filled once in the constructor. The pointers given out by material() point into this array,
    // so adding slots later could invalidate them.
    core::array<video::SMaterial> Materials;
};

// Gives each test its own device and scene manager and a node with id 10 below the root. Actions
// are run on that node directly, without a trigger.
class NodeActions : public ::testing::Test
{
protected:
    NodeActions() : device(new BehaviourTestDevice()), manager(device->sceneManager())
    {
        node = addNode(nullptr, 10);
    }
    ~NodeActions() override { device->releaseReference(); }

    // A null parent means the root. The creating reference is dropped at once, so the parent alone
    // keeps the node alive, and the returned pointer is good only while the node stays in the
    // scene.
    scene::FakeSceneNode* addNode(scene::ISceneNode* parent = nullptr, s32 id = -1)
    {
        auto* made = new scene::FakeSceneNode(parent ? parent : manager->rootNode(), manager, id);
        made->releaseReference();
        return made;
    }
    // Runs the action (released after) on the node, current-node flag set.
    template <class A>
    void run(A* action, scene::ISceneNode* on)
    {
        // The action works on the node passed as on, whatever id it carries. It has to come from
        // new with one reference, which is given up here, so callers must not touch it afterwards.
        action->Node.currentNode = true;
        action->execute(on, manager);
        action->releaseReference();
    }

    BehaviourTestDevice* device;
    scene::ISceneManager* manager;
    scene::FakeSceneNode* node;
    std::vector<std::string> notes;
};

// Change 2 toggles, 0 hides and 1 shows; other values such as 3 and -1 leave the flag alone.
TEST_F(NodeActions, VisibilityChangesTheNodesOwnFlag)
{
    scene::FakeSceneNode* parent = addNode();
    scene::FakeSceneNode* child = addNode(parent);
    // The parent stays hidden throughout, so a child that reads as visible proves that its own
    // flag is meant, not whether it would be drawn.
    parent->setVisible(false);
    struct Case
    {
        s32 change;
        bool before;
        bool after;
    };
    for (const Case& c : {Case{2, true, false}, Case{2, false, true}, Case{0, true, false}, Case{1, false, true},
                          Case{3, true, true}, Case{-1, false, false}}) {
        child->setVisible(c.before);
        auto* action = new CQBActionMakeSceneNodeInvisible();
        action->ChangeType = c.change;
        run(action, child);
        EXPECT_EQ(child->isVisible(), c.after) << c.change;
        EXPECT_FALSE(parent->isVisible());
    }
    // An id that resolves to nothing does nothing; null arguments neither.
    CQBActionMakeSceneNodeInvisible byId;
    byId.Node.id = 999;
    // A new action toggles by default, so a call that wrongly took effect would hide the child.
    child->setVisible(true);
    byId.execute(child, manager);
    byId.execute(nullptr, manager);
    byId.Node.currentNode = true;
    byId.execute(child, nullptr);
    EXPECT_TRUE(child->isVisible());
}

// The steps build on each other: each expected position starts from the one before.
TEST_F(NodeActions, PositionTypesMoveTheNode)
{
    // A starting point other than the origin shows that type 0 replaces the position and does not
    // add to it.
    node->setPositionRaw(vector3df(1, 2, 3));
    auto* set = new CQBActionChangeSceneNodePosition();
    set->Vector = vector3df(5, 5, 5);
    run(set, node);
    EXPECT_EQ(node->position(), vector3df(5, 5, 5));
    auto* by = new CQBActionChangeSceneNodePosition();
    by->PositionType = 1;
    by->Vector = vector3df(1, 0, -1);
    run(by, node);
    // Type 1 adds the vector: (5, 5, 5) + (1, 0, -1).
    EXPECT_EQ(node->position(), vector3df(6, 5, 4));

    scene::FakeSceneNode* other = addNode(nullptr, 20);
    other->setPositionRaw(vector3df(100, 0, 0));
    auto* relative = new CQBActionChangeSceneNodePosition();
    // Type 2 takes the other node's position plus the vector, and the node's own old position
    // drops out.
    relative->PositionType = 2;
    relative->Relative.id = 20;
    relative->Vector = vector3df(0, 1, 0);
    run(relative, node);
    EXPECT_EQ(node->position(), vector3df(100, 1, 0));
    auto* lost = new CQBActionChangeSceneNodePosition();
    lost->PositionType = 2;
    lost->Relative.id = 21;
    run(lost, node);
    EXPECT_EQ(node->position(), vector3df(100, 1, 0)) << "no relative node: stays";

    // 5 before any shot stays, after one it is relative to the impact.
    for (s32 type : {5, 6, -1}) {
        // Types 6 and -1 name no way of moving, so they leave the node where it is, impact or not.
        auto* impact = new CQBActionChangeSceneNodePosition();
        impact->PositionType = type;
        impact->Vector = vector3df(1, 1, 1);
        run(impact, node);
        EXPECT_EQ(node->position(), vector3df(100, 1, 0)) << type;
    }
    // The shoot action records its impact under this same name, so storing it here stands in for a
    // shot: (-3, 0, 0) + (1, 1, 1) gives (-2, 1, 1).
    manager->parameters()->storeVector3d("BulletPositionImpact", vector3df(-3, 0, 0));
    auto* impact = new CQBActionChangeSceneNodePosition();
    impact->PositionType = 5;
    impact->Vector = vector3df(1, 1, 1);
    run(impact, node);
    EXPECT_EQ(node->position(), vector3df(-2, 1, 1));
}

TEST_F(NodeActions, ARandomPositionLiesInTheBoxOfBothCorners)
{
    for (int i = 0; i < 50; ++i) {
        auto* area = new CQBActionChangeSceneNodePosition();
        area->PositionType = 4;
        // The corners are swapped on purpose: X and Z are larger in the first one. The action has
        // to sort them axis by axis.
        area->Vector = vector3df(10, 0, 5);
        area->SecondCorner = vector3df(0, 0, -5);
        run(area, node);
        const vector3df p = node->position();
        // The lower bound can be reached and the upper one cannot. On Y both corners are 0, so the
        // result must be exactly 0.
        EXPECT_TRUE(p.X >= 0 && p.X < 10 && p.Y == 0 && p.Z >= -5 && p.Z < 5) << p.X << " " << p.Z;
    }
    auto* point = new CQBActionChangeSceneNodePosition();
    point->PositionType = 4;
    // With equal corners the box has no size, and the random position must be that point exactly.
    point->Vector = point->SecondCorner = vector3df(3, -4, 5);
    run(point, node);
    EXPECT_EQ(node->position(), vector3df(3, -4, 5));
}

// Type 3 uses only the length of the vector. The direction comes from the node, or from the target
// if the node is a camera.
TEST_F(NodeActions, MoveIntoFacingDirectionFollowsTheTurnedXAxisOrACamerasTarget)
{
    node->setRotationRaw(vector3df(0, 90, 0));
    // The facing direction is read from the absolute transformation, so that has to be refreshed
    // after the raw rotation.
    node->updateAbsoluteTransformation();
    node->setPositionRaw(vector3df(0, 0, 0));
    auto* forward = new CQBActionChangeSceneNodePosition();
    forward->PositionType = 3;
    // Its length is sqrt(9 + 16) = 5, so the node moves 5 units along its turned X axis, not 3 up
    // and 4 ahead.
    forward->Vector = vector3df(0, 3, 4);
    run(forward, node);
    vector3df turned(1, 0, 0);
    node->absoluteTransformation().rotateVector(turned);
    expectNear(node->position(), turned * 5.0f);

    auto* camera = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, -1, vector3df(0, 0, 0),
                                             vector3df(0, 10, 0));
    camera->releaseReference();
    camera->updateAbsoluteTransformation();
    auto* towards = new CQBActionChangeSceneNodePosition();
    towards->PositionType = 3;
    towards->Vector = vector3df(2, 0, 0);
    run(towards, camera);
    // The camera looks from the origin at (0, 10, 0), and a length of 2 takes it to (0, 2, 0).
    // Following its X axis would have changed X instead.
    expectNear(camera->position(), vector3df(0, 2, 0));
}

TEST_F(NodeActions, AnimatedMovesAndTurnsHandOverOrActAtOnceWithNoTime)
{
    // Fixes the start time of both animations below. Calling animate() with explicit times does
    // not move this clock, so the turn starts at 1000 as well.
    os::setVirtualTime(1000);
    auto* instant = new CQBActionChangeSceneNodePosition();
    instant->Vector = vector3df(4, 0, 0);
    instant->MoveAnimated = true;
    instant->TimeToMoveMs = 0;
    run(instant, node);
    EXPECT_EQ(node->position(), vector3df(4, 0, 0));
    // With a time of 0 the move is done inside execute() and leaves no animator behind.
    EXPECT_EQ(node->animators().getSize(), 0u);
    auto* turnNow = new CQBActionChangeSceneNodeRotation();
    turnNow->Vector = vector3df(0, 30, 0);
    turnNow->RotateAnimated = true;
    turnNow->TimeToRotateMs = 0;
    run(turnNow, node);
    EXPECT_EQ(node->rotation(), vector3df(0, 30, 0));
    EXPECT_EQ(node->animators().getSize(), 0u);

    auto* slow = new CQBActionChangeSceneNodePosition();
    slow->PositionType = 1;
    slow->Vector = vector3df(10, 0, 0);
    slow->MoveAnimated = true;
    slow->TimeToMoveMs = 500;
    run(slow, node);
    // execute() only attaches the flight; the node starts to move with the first animate().
    EXPECT_EQ(node->position(), vector3df(4, 0, 0));
    ASSERT_EQ(node->animators().getSize(), 1u);
    auto* flight = dynamic_cast<scene::CKestoAnimatorFlyStraight*>(node->animators().getLast()->element);
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->end(), vector3df(14, 0, 0));
    // 250 of 500 ms have passed, so the node is halfway between X 4 and 14, at 9.
    node->animate(1250);
    expectNear(node->position(), vector3df(9, 0, 0));
    // The flight ends at 1500. One millisecond later the node stands exactly on the end point and
    // the animator has removed itself.
    node->animate(1501);
    EXPECT_EQ(node->position(), vector3df(14, 0, 0));
    EXPECT_EQ(node->animators().getSize(), 0u);
    EXPECT_EQ(node->parent(), manager->rootNode()) << "no scene manager: nothing deleted";

    auto* turn = new CQBActionChangeSceneNodeRotation();
    turn->RotationType = 1;
    turn->Vector = vector3df(0, 60, 0);
    turn->RotateAnimated = true;
    turn->TimeToRotateMs = 1000;
    run(turn, node);
    ASSERT_EQ(node->animators().getSize(), 1u);
    // The turn adds 60 degrees to the 30 left by the instant rotation. Halfway through its 1000 ms
    // the node stands at 60, and at the end at 90.
    node->animate(1500);
    expectNear(node->rotation(), vector3df(0, 60, 0));
    node->animate(2001);
    EXPECT_EQ(node->rotation(), vector3df(0, 90, 0));
    EXPECT_EQ(node->animators().getSize(), 0u);
}

// Type 1 multiplies the scale by component, (2, 2, 2) with (1, 0.5, 3) giving (2, 1, 6), and type
// 2 changes nothing. The texture part then sets one slot or all of them.
TEST_F(NodeActions, ScaleAndTexture)
{
    node->setScaleRaw(vector3df(2, 2, 2));
    auto* by = new CQBActionChangeSceneNodeScale();
    by->ScaleType = 1;
    by->Vector = vector3df(1, 0.5f, 3);
    run(by, node);
    EXPECT_EQ(node->scale(), vector3df(2, 1, 6));
    auto* odd = new CQBActionChangeSceneNodeScale();
    odd->ScaleType = 2;
    run(odd, node);
    EXPECT_EQ(node->scale(), vector3df(2, 1, 6));

    auto* target = new MaterialNode(manager->rootNode(), manager, 3);
    target->releaseReference();
    video::ITexture* texture =
        device->videoDriver()->addBlankTexture(core::size2du(2, 2), "t", video::ECF_A8R8G8B8);
    // The node has slots 0 to 2. 3 is the first index past the end, and no slot may change for any
    // of the three.
    for (s32 index : {3, -1, 100}) {
        auto* one = new CQBActionChangeSceneNodeTexture();
        // Change type 1 sets only the slot given by MaterialIndex.
        one->ChangeType = 1;
        one->MaterialIndex = index;
        one->setTexture(texture);
        run(one, target);
        for (u32 i = 0; i < 3; ++i)
            EXPECT_EQ(target->Materials[i].layerTexture(0), nullptr) << index;
    }
    auto* last = new CQBActionChangeSceneNodeTexture();
    last->ChangeType = 1;
    last->MaterialIndex = 2;
    last->setTexture(texture);
    run(last, target);
    EXPECT_EQ(target->Materials[2].layerTexture(0), texture);
    EXPECT_EQ(target->Materials[0].layerTexture(0), nullptr);
    // Left at its default change type, the action sets the texture in every slot.
    auto* all = new CQBActionChangeSceneNodeTexture();
    all->setTexture(texture);
    run(all, target);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(target->Materials[i].layerTexture(0), texture);
}

// The clone list runs with the clone as its current node, so the delete action in it removes the
// clone and spares the source.
TEST_F(NodeActions, AClonesListThatDeletesItsNodeQueuesTheClone)
{
    // The source is hidden so that the check on the clone shows it being made visible, not just
    // copied.
    node->setVisible(false);
    auto* remove = new CQBActionDeleteSceneNode();
    remove->Node.currentNode = true;
    auto* copy = new CQBActionCloneSceneNode();
    copy->setCloneList(Held<CQBActionHandler>(listOf({remove})).get());
    const u32 before = manager->rootNode()->children().getSize();
    run(copy, node);
    // Right after the action the clone is still in the scene: deleting only queues the node, which
    // keeps it valid while its own list is running.
    ASSERT_EQ(manager->rootNode()->children().getSize(), before + 1);
    scene::ISceneNode* clone = manager->rootNode()->children().getLast()->element;
    EXPECT_NE(clone, node);
    EXPECT_TRUE(clone->isVisible());
    EXPECT_FALSE(node->isVisible());
    EXPECT_NE(clone->id(), node->id());
    // The queued deletion is carried out when the scene is next drawn, so the test moves the clock
    // on and draws once.
    os::setVirtualTime(os::virtualTimeMs() + 10);
    manager->drawAll(nullptr, nullptr);
    EXPECT_EQ(manager->rootNode()->children().getSize(), before) << "the clone is deleted";
    EXPECT_EQ(node->parent(), manager->rootNode()) << "the source stays";
}

// Both actions name the source's id 10. In the copied list, type 0 is switched to the clone's id,
// while type 21 goes on acting on the source.
TEST_F(NodeActions, AfterACloneType0FollowsTheNewIdAndType21KeepsTheOld)
{
    auto* trigger = new scene::CKestoAnimatorOnKeyPress(manager, node);
    auto* follows = new CQBActionMakeSceneNodeInvisible();
    follows->Node.id = 10;
    auto* keeps = new CQBActionDoInTheFuture();
    keeps->Node.id = 10;
    trigger->setActionList(0, Held<CQBActionHandler>(listOf({follows, keeps})).get());
    node->addAnimator(trigger);
    // The node holds the animator by now, so the test gives up the reference from new.
    trigger->releaseReference();

    auto* copy = new CQBActionCloneSceneNode();
    run(copy, node);
    scene::ISceneNode* clone = manager->rootNode()->children().getLast()->element;
    ASSERT_NE(clone, node);
    // The clone has exactly one animator, which is what allows the unchecked cast to the key-press
    // type below.
    ASSERT_EQ(clone->animators().getSize(), 1u);
    auto* cloned = static_cast<scene::CKestoAnimatorOnKeyPress*>(clone->animators().getLast()->element);
    auto* cloned0 = static_cast<CQBActionMakeSceneNodeInvisible*>(cloned->findActionOfType(0));
    auto* cloned21 = static_cast<CQBActionMakeSceneNodeInvisible*>(cloned->findActionOfType(21));
    ASSERT_NE(cloned0, nullptr);
    ASSERT_NE(cloned21, nullptr);
    EXPECT_EQ(cloned0->Node.id, clone->id());
    EXPECT_EQ(cloned21->Node.id, 10);
    EXPECT_EQ(follows->Node.id, 10) << "the source's own list is untouched";
}

std::vector<u8> actionRecord(IQBAction* action)
{
    // The list takes over the caller's reference and is released on return, so the action must not
    // be used after this call.
    Held<CQBActionHandler> list(listOf({action}));
    return actionListBytes(list.get());
}

void appendI32(std::vector<u8>& b, s32 v)
{
    // Writes the low byte first. The cast to u32 gives negative values defined shifts: -250
    // becomes 06 FF FF FF.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<u8>(static_cast<u32>(v) >> (8 * i)));
}

void appendF32(std::vector<u8>& b, f32 v)
{
    // Copies the bits through memcpy and does not convert the value: 1.0f is stored as 00 00 80
    // 3F.
    u32 bits;
    std::memcpy(&bits, &v, 4);
    appendI32(b, static_cast<s32>(bits));
}

// Chunk 29 around one chunk 30 of the type and block.
std::vector<u8> listRecord(s32 type, const std::vector<u8>& block)
{
    // Both chunk ids are two bytes, low byte first. The action's length includes the 4 bytes of
    // its type: a block of 13 bytes gives an action length of 17, an action of 23 bytes and a list
    // of 29.
    std::vector<u8> action{0x1e, 0};
    appendI32(action, static_cast<s32>(block.size() + 4));
    appendI32(action, type);
    action.insert(action.end(), block.begin(), block.end());
    std::vector<u8> list{0x1d, 0};
    appendI32(list, static_cast<s32>(action.size()));
    list.insert(list.end(), action.begin(), action.end());
    return list;
}

// The expected blocks are put together by hand, field by field, so that a change in order or width
// fails here even if writer and reader still agree with each other.
TEST_F(NodeActions, GoldenBlocksOfTheAnimatedRandomMoveAndTheClone)
{
    auto* move = new CQBActionChangeSceneNodePosition();
    move->PositionType = 4;
    move->Node.id = 12;
    move->Vector = vector3df(1, 2, 3);
    move->SecondCorner = vector3df(-1, -2, -3);
    move->Relative.id = 44;
    move->Relative.currentNode = true;
    move->MoveAnimated = true;
    move->TimeToMoveMs = -250;
    std::vector<u8> block;
    appendI32(block, 4);
    appendI32(block, 12);
    block.push_back(0);
    for (f32 v : {1.0f, 2.0f, 3.0f, -1.0f, -2.0f, -3.0f})
        appendF32(block, v);
    block.push_back(1);
    appendI32(block, 44);
    appendI32(block, 1);
    appendI32(block, -250);
    const std::vector<u8> moveBytes = actionRecord(move);
    EXPECT_EQ(moveBytes, listRecord(1, block));
    Held<CQBActionHandler> readMove(readActionList(moveBytes));
    auto* back = dynamic_cast<CQBActionChangeSceneNodePosition*>(readMove->findByType(1));
    ASSERT_NE(back, nullptr);
    // The stored form keeps a negative time so that the bytes match when written again. Reading
    // from attributes turns it into 0 instead.
    EXPECT_EQ(back->TimeToMoveMs, -250) << "stored as read";
    EXPECT_EQ(back->SecondCorner, vector3df(-1, -2, -3));
    EXPECT_EQ(actionListBytes(readMove.get()), moveBytes);
    // A negative time moves at once.
    back->Node.currentNode = true;
    // Node id 12 does not exist in this scene, so the current-node flag is what makes the action
    // reach the node.
    back->execute(node, manager);
    EXPECT_EQ(node->animators().getSize(), 0u);

    auto* copy = new CQBActionCloneSceneNode();
    copy->Node.id = 7;
    auto* inner = new CQBActionMakeSceneNodeInvisible();
    // This inner action is left at its defaults apart from the flag, so its block also pins down
    // change type 2 and node id -1.
    inner->Node.currentNode = true;
    copy->setCloneList(Held<CQBActionHandler>(listOf({inner})).get());
    std::vector<u8> innerBlock;
    appendI32(innerBlock, 2);
    appendI32(innerBlock, -1);
    innerBlock.push_back(1);
    appendI32(innerBlock, 0);
    std::vector<u8> cloneBlock;
    appendI32(cloneBlock, 7);
    cloneBlock.push_back(0);
    appendI32(cloneBlock, 0);
    appendI32(cloneBlock, 1);
    // The clone list is stored as a complete list record with its own header, placed at the end of
    // the outer block, so its 29 bytes count towards the outer lengths.
    const std::vector<u8> nested = listRecord(0, innerBlock);
    cloneBlock.insert(cloneBlock.end(), nested.begin(), nested.end());
    const std::vector<u8> cloneBytes = actionRecord(copy);
    EXPECT_EQ(cloneBytes, listRecord(22, cloneBlock));
    Held<CQBActionHandler> readClone(readActionList(cloneBytes));
    EXPECT_EQ(actionListBytes(readClone.get()), cloneBytes);
    // Cuts the bytes at every position, including inside the nested list. No result is compared;
    // each read has to return and leave something that can be released.
    for (size_t cut = 0; cut < cloneBytes.size(); ++cut) {
        std::vector<u8> part(cloneBytes.begin(), cloneBytes.begin() + static_cast<std::ptrdiff_t>(cut));
        Held<CQBActionHandler> partial(readActionList(part));
    }
}

// The attribute that holds Vector changes its name with the position type, and reading has to cope
// with more than one of those names.
TEST_F(NodeActions, ThePositionsVectorIsNamedByItsType)
{
    struct Case
    {
        s32 type;
        const char* first;
        const char* second;
    };
    for (const Case& c : {Case{0, "Position", nullptr}, Case{1, "Vector", nullptr}, Case{2, "Position", nullptr},
                          Case{3, "Vector", nullptr}, Case{4, "MinPosition", "MaxPosition"}, Case{5, "Vector", nullptr}}) {
        CQBActionChangeSceneNodePosition move;
        move.PositionType = c.type;
        Held<io::CAttributes> out(new io::CAttributes());
        move.writeAttributes(out.get(), manager, nullptr);
        // Index 2 is the third attribute written. For type 4 it holds the first corner, and the
        // second corner follows at index 3.
        EXPECT_STREQ(out->nameAt(2), c.first) << c.type;
        if (c.second) {
            EXPECT_STREQ(out->nameAt(3), c.second);
        }
        EXPECT_EQ(out->contains("Relative to which SceneNode"), c.type == 2);
        // These actions are not animated, so the time is left out of the attributes.
        EXPECT_FALSE(out->contains("Time to move (ms)"));
    }
    // Reading takes "Vector", else "Position"; a negative time becomes 0.
    Held<io::CAttributes> in(new io::CAttributes());
    in->appendEnum("Set position type", "Move by a vector", nullptr);
    // The type read here is 1, which would be written with "Vector". Only "Position" is present,
    // so that is taken instead.
    in->appendVector3d("Position", vector3df(1, 1, 1));
    in->appendBool("Move Animated", true);
    in->appendInt("Time to move (ms)", -5);
    CQBActionChangeSceneNodePosition move;
    move.readAttributes(in.get(), manager, nullptr);
    EXPECT_EQ(move.PositionType, 1);
    EXPECT_EQ(move.Vector, vector3df(1, 1, 1));
    EXPECT_EQ(move.TimeToMoveMs, 0);
    // Now both names are in the bag with different values, and "Vector" has to win.
    in->appendVector3d("Vector", vector3df(2, 2, 2));
    move.readAttributes(in.get(), manager, nullptr);
    EXPECT_EQ(move.Vector, vector3df(2, 2, 2));
    // Both visibility kinds share one literal list.
    CQBActionDoInTheFuture later;
    Held<io::CAttributes> out(new io::CAttributes());
    later.writeAttributes(out.get(), manager, nullptr);
    EXPECT_STREQ(out->fetchEnum("Visibility change type"), "Toggle Visibility");
}

} // namespace
