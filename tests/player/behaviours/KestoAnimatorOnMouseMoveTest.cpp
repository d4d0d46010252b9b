// The mouse-move trigger with the fake clock and cursor: the 200 ms poll,
// the first poll that only learns, enter and leave between and across polls,
// editor mode; its cursor reference, clone, lists in order, block (leave
// list first) and attributes, and the factory's defaults.

#include "tests/player/behaviours/ClickTriggerSupport.h"

#include "foundation/io/CAttributes.h"
#include "player/behaviours/CKestoAnimatorOnMouseMove.h"
#include "player/behaviours/KestoAnimatorFactory.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "tests/support/FakeClock.h"

using namespace ulx;
using namespace ulx::test;
using core::vector3df;
using scene::CKestoAnimatorOnMouseMove;

namespace {

// Checks a trigger that samples the cursor against its node and runs an enter or a leave list when
// the sampled state changes. The fixture puts one trigger on a box, gives each list an action that
// writes to the shared notes, and works out one screen point on the box and one beside it. Timing
// tests go through frameAfter, which sets the cursor, moves the clock and animates the scene, and
// then compare the notes with what the polls should have seen. The later tests look at cloning,
// reference counts, stored bytes and attributes instead.
class KestoAnimatorOnMouseMove : public ClickWorld
{
protected:
    KestoAnimatorOnMouseMove()
    {
        node = addBox();
        trigger = new CKestoAnimatorOnMouseMove(manager, nullptr, device->Cursor);
        // The factory's default is on. With it off, being inside does not depend on what else
        // stands in front of the box.
        trigger->setOcclusionTest(false);
        trigger->setActionList(CKestoAnimatorOnMouseMove::SLOT_ENTER,
                               Held<CQBActionHandler>(listOf({new NotingAction(&notes, "enter", 3)})).get());
        trigger->setActionList(CKestoAnimatorOnMouseMove::SLOT_LEAVE,
                               Held<CQBActionHandler>(listOf({new NotingAction(&notes, "leave", 3)})).get());
        node->addAnimator(trigger);
        // The node holds its own reference after addAnimator, so the one from new is given up
        // here. The raw member stays usable only while the node keeps the trigger.
        trigger->releaseReference();
        over = screenPoint(vector3df(0, 0, 0));
        away = screenPoint(vector3df(8, 0, 0));
    }

    // The pointer moves to p; the clock moves on by ms; one frame.
    void frameAfter(u64 ms, const core::position2di& p)
    {
        // The cursor has to be in place before animate, because a poll due in this frame reads it
        // there. Set afterwards, the position would count only at a later poll.
        device->Cursor->Position = p;
        clock.advanceMs(ms);
        manager->rootNode()->animate(os::virtualTimeMs());
    }

    FakeClock clock{1000000, 5000};
    scene::FakeSceneNode* node = nullptr;
    CKestoAnimatorOnMouseMove* trigger = nullptr;
    core::position2di over, away;
};

// Polls fall at 0 and 216 ms. The frame at 16 ms comes too early, and the next one, 200 ms after
// it, is 216 ms from the first poll and so sees the change to inside.
TEST_F(KestoAnimatorOnMouseMove, StayingOverTheNodeAcrossAPollRunsTheEnterListOnce)
{
    frameAfter(0, away);
    EXPECT_FALSE(trigger->isInside());
    frameAfter(16, over);
    EXPECT_TRUE(notes.empty()) << "within 200 ms of the first poll";
    frameAfter(200, over);
    EXPECT_EQ(notes, std::vector<std::string>{"run enter"});
    // At 250 ms apart each of these frames polls, so the unchanged notes show that the list runs
    // on a change of state and not on the state itself.
    for (int i = 0; i < 5; ++i)
        frameAfter(250, over);
    EXPECT_EQ(notes, std::vector<std::string>{"run enter"});
    frameAfter(250, away);
    EXPECT_EQ(notes, (std::vector<std::string>{"run enter", "run leave"}));
    EXPECT_FALSE(trigger->isInside());
}

// The frames come at 0, 50, 100, 150 and 250 ms, and only the first and the last poll. Both find
// the pointer away, so the visit at 50 and 100 ms leaves no trace.
TEST_F(KestoAnimatorOnMouseMove, EnteringAndLeavingBetweenTwoPollsRunsNothing)
{
    frameAfter(0, away);
    frameAfter(50, over);
    frameAfter(50, over);
    frameAfter(50, away);
    frameAfter(100, away);
    EXPECT_TRUE(notes.empty());
}

TEST_F(KestoAnimatorOnMouseMove, APointerRestingOverTheNodeAtTheStartRunsNoEnterList)
{
    // The first poll has no earlier state to compare with, so it stores "inside" and runs nothing.
    // That stored state is what lets the later move away count as a leave.
    frameAfter(0, over);
    EXPECT_TRUE(trigger->isInside()) << "learnt";
    frameAfter(300, over);
    EXPECT_TRUE(notes.empty());
    frameAfter(300, away);
    EXPECT_EQ(notes, std::vector<std::string>{"run leave"});
    frameAfter(300, over);
    EXPECT_EQ(notes, (std::vector<std::string>{"run leave", "run enter"}));
}

// The limit is strict: 200 ms after a poll is too early and 201 ms is enough. Changing the
// comparison to "at least 200" breaks the first check here.
TEST_F(KestoAnimatorOnMouseMove, ItPollsOnlyAfterMoreThan200msOfRealTime)
{
    frameAfter(0, away);
    // Virtual time standing still changes nothing: the poll runs on real time.
    os::stopTimer();
    frameAfter(200, over);
    EXPECT_TRUE(notes.empty()) << "exactly 200 ms later";
    frameAfter(1, over);
    EXPECT_EQ(notes, std::vector<std::string>{"run enter"});
    // The interval counts from the poll that last ran: 200 ms and then 0 ms still make 200, and
    // the next 1 ms makes 201, so the leave list runs.
    frameAfter(200, away);
    frameAfter(0, away);
    EXPECT_EQ(notes.size(), 1u);
    frameAfter(1, away);
    EXPECT_EQ(notes.size(), 2u);
    // Undoes the stop above, since the os timer is not a member of this fixture.
    os::startTimer();
}

TEST_F(KestoAnimatorOnMouseMove, ANewNodeStartsAfreshAndEditorModeRunsNothing)
{
    frameAfter(0, away);
    manager->parameters()->storeBool("ULX_Editor", true);
    // 250 ms is past the interval, so it is the editor flag that keeps the enter list from
    // running.
    frameAfter(250, over);
    EXPECT_TRUE(notes.empty());
    // Cleared before the next step, or the editor flag alone would explain why no list runs for
    // the other node.
    manager->parameters()->storeBool("ULX_Editor", false);

    // Animated for another node, it learns again at its first poll there.
    scene::FakeSceneNode* other = addBox(vector3df(0, 0, 5));
    device->Cursor->Position = over;
    clock.advanceMs(10);
    // Called directly because the trigger is attached to the first box only. The node passed in
    // becomes the target.
    trigger->animateNode(other, 0);
    EXPECT_EQ(trigger->targetNode(), other);
    EXPECT_TRUE(notes.empty());
    EXPECT_FALSE(trigger->isRegisteredForInput()) << "never registers";

    // Clicks are not its business.
    releaseOver(vector3df(0, 0, 0));
    EXPECT_TRUE(notes.empty());
}

TEST_F(KestoAnimatorOnMouseMove, ItHoldsItsCursorAndAClonePollsAfresh)
{
    // Taken while the fixture's trigger already holds the cursor, so the rise by one further down
    // belongs to the clone alone.
    const s32 references = device->Cursor->getReferenceCount();
    // Puts the source trigger in the inside state first; otherwise the clone's "not inside" would
    // not show that the state is left behind.
    frameAfter(0, over);
    scene::ISceneNode* copy = node->clone(manager->rootNode(), manager, nullptr);
    ASSERT_NE(copy, nullptr);
    auto* cloned = dynamic_cast<CKestoAnimatorOnMouseMove*>(copy->animators().getLast()->element);
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(device->Cursor->getReferenceCount(), references + 1);
    EXPECT_EQ(cloned->cursorControl(), device->Cursor);
    EXPECT_FALSE(cloned->isInside()) << "run-time state is not copied";
    EXPECT_FALSE(cloned->occlusionTest());
    ASSERT_NE(cloned->findActionOfType(3), nullptr);
    // Both actions have type 3, so the search returns whichever list it visits first. The
    // apostrophe marks a cloned action, which shows that the clone has its own copy and not the
    // source's action.
    EXPECT_EQ(static_cast<NotingAction*>(cloned->findActionOfType(3))->Name, "enter'") << "enter, then leave";
    // Removing the copy destroys it together with its trigger, which must give back the cursor
    // reference it took.
    copy->removeFromParent();
    EXPECT_EQ(device->Cursor->getReferenceCount(), references);

    EXPECT_EQ(static_cast<NotingAction*>(trigger->findActionOfType(3))->Name, "enter");
    trigger->setActionList(CKestoAnimatorOnMouseMove::SLOT_ENTER, nullptr);
    EXPECT_EQ(static_cast<NotingAction*>(trigger->findActionOfType(3))->Name, "leave");
    // With the enter list gone, the action found is the one in the leave list, so the id
    // replacement has to reach that list too.
    trigger->replaceNodeId(-1, 9);
    EXPECT_EQ(static_cast<NotingAction*>(trigger->findActionOfType(3))->NodeId, 9);

    // Without a cursor it never polls.
    CKestoAnimatorOnMouseMove blind(manager, node, nullptr);
    blind.setActionList(CKestoAnimatorOnMouseMove::SLOT_ENTER, trigger->actionList(CKestoAnimatorOnMouseMove::SLOT_LEAVE));
    blind.animateNode(node, 0);
    clock.advanceMs(300);
    device->Cursor->Position = away;
    blind.animateNode(node, 0);
    EXPECT_FALSE(blind.isInside());
    EXPECT_TRUE(notes.empty());
}

TEST_F(KestoAnimatorOnMouseMove, TheBlockHoldsTheLeaveListFirst)
{
    CKestoAnimatorOnMouseMove written(manager, nullptr, device->Cursor);
    written.setOcclusionTest(true);
    written.setActionList(CKestoAnimatorOnMouseMove::SLOT_LEAVE, Held<CQBActionHandler>(listOf({})).get());
    const std::vector<u8> record = behaviourRecordBytes(&written);
    // Numbers are little-endian. The size 24 counts what follows the 6 bytes of chunk id and size,
    // in a record of 30 bytes. A list starts with a 1 when present, followed by its own chunk, and
    // is a lone 0 when absent.
    const std::vector<u8> expected{25,   0, 24, 0, 0, 0, 110, 0, 0, 0,             // chunk 25, type id
                                   0,    1, 0,  0, 0, 0,                           // flags, reserved
                                   1,    0, 0,  0, 0x1d, 0, 0, 0, 0, 0,            // the leave list, empty
                                   0,    0, 0,  0};                                // no enter list
    EXPECT_EQ(record, expected);

    scene::FakeSceneNode* target = addBox();
    auto* read = dynamic_cast<CKestoAnimatorOnMouseMove*>(readBehaviourRecord(record, target, manager, device));
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->actionList(CKestoAnimatorOnMouseMove::SLOT_LEAVE), nullptr);
    EXPECT_EQ(read->actionList(CKestoAnimatorOnMouseMove::SLOT_ENTER), nullptr);
    EXPECT_TRUE(read->occlusionTest());
    EXPECT_FALSE(read->boundingBoxTestOnly());
    EXPECT_EQ(read->cursorControl(), device->Cursor) << "the reader asks the device";
    EXPECT_EQ(behaviourRecordBytes(read), record);
    // Every cut of the record still makes the trigger.
    for (size_t cut = 10; cut < record.size(); ++cut) {
        std::vector<u8> part(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(cut));
        // Keeps the stored size in step with the shortened record: a cut at 12 bytes leaves 6
        // after the header. The largest value is 23, so the low byte is enough.
        part[2] = static_cast<u8>(cut - 6);
        EXPECT_NE(readBehaviourRecord(part, target, manager, device), nullptr) << cut;
    }
}

TEST_F(KestoAnimatorOnMouseMove, AttributesAndTheFactorysDefaults)
{
    const s32 references = device->Cursor->getReferenceCount();
    IKestoSerializationSupport* block = nullptr;
    scene::ISceneNodeAnimator* made =
        scene::createKestoAnimator(scene::EKAT_ON_MOUSE_MOVE, manager, device->Cursor, &block);
    auto* fresh = dynamic_cast<CKestoAnimatorOnMouseMove*>(made);
    ASSERT_NE(fresh, nullptr);
    // The factory hands back the same object through a second interface, not a separate one, so
    // there is only one reference to release.
    EXPECT_EQ(block, static_cast<IKestoSerializationSupport*>(fresh));
    EXPECT_EQ(fresh->typeId(), 110);
    EXPECT_EQ(device->Cursor->getReferenceCount(), references + 1);
    EXPECT_EQ(fresh->cursorControl(), device->Cursor);
    EXPECT_EQ(fresh->targetNode(), nullptr);
    EXPECT_FALSE(fresh->boundingBoxTestOnly());
    EXPECT_TRUE(fresh->occlusionTest());
    EXPECT_EQ(fresh->actionList(0), nullptr);
    EXPECT_EQ(fresh->actionList(1), nullptr);
    EXPECT_EQ(fresh->worldSelector(), nullptr);

    Held<io::CAttributes> out(new io::CAttributes());
    fresh->writeAttributes(out.get());
    ASSERT_EQ(out->count(), 4u);
    const char* names[] = {"BoundingBoxTestOnly", "NoActionWhenOccluded", "ActionOnEnterMouse", "ActionOnLeaveMouse"};
    for (s32 i = 0; i < 4; ++i)
        EXPECT_STREQ(out->nameAt(i), names[i]);

    Held<io::CAttributes> in(new io::CAttributes());
    Held<CQBActionHandler> leave(listOf({}));
    in->appendBool("NoActionWhenOccluded", true);
    // The false under this other name must have no effect: were it read, the occlusion test would
    // end up off.
    in->appendBool("NoClickWhenOccluded", false);
    in->appendRefCountedPointer("ActionOnLeaveMouse", leave.get());
    fresh->readAttributes(in.get());
    EXPECT_TRUE(fresh->occlusionTest()) << "its own name for the flag";
    EXPECT_EQ(fresh->actionList(CKestoAnimatorOnMouseMove::SLOT_LEAVE), leave.get());
    EXPECT_EQ(fresh->actionList(CKestoAnimatorOnMouseMove::SLOT_ENTER), nullptr);
    // The last reference goes here, so the trigger is destroyed and the cursor count must return
    // to its starting value.
    made->releaseReference();
    EXPECT_EQ(device->Cursor->getReferenceCount(), references);
}

} // namespace
