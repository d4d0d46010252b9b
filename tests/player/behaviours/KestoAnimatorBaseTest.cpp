// The behaviour base through a small test kind: editor mode, registration
// for input once only, clones with fresh run-time state and their own lists,
// node ids reaching every list, actions found in slot order; the factory
// and its arguments; and the scene reader's step for chunk 25.

#include "tests/player/behaviours/BehaviourTestKinds.h"

#include "foundation/io/IAttributes.h"
#include "player/KestoCreatorHooks.h"
#include "player/behaviours/KestoAnimatorFactory.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "scene/ulxSceneNodeUtils.h"
#include "tests/player/KestoRecordBytes.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeSceneNode.h"
#include "tests/support/Held.h"

#include <gtest/gtest.h>

#include <climits>

using namespace ulx;
using namespace ulx::test;

namespace {

// Holds the device through the one reference made by new and borrows the scene manager from it.
// The destructor body drops that reference before the members go, so notes, whose address the
// noting actions keep, is still alive while the release runs.
class KestoAnimatorBase : public ::testing::Test
{
protected:
    KestoAnimatorBase() : device(new BehaviourTestDevice()), manager(device->sceneManager()) {}
    ~KestoAnimatorBase() override { device->releaseReference(); }

    // A node below the root, held by it.
    scene::ISceneNode* addNode(s32 id, const char* name = "")
    {
        // The parent takes its own reference in the constructor. Once the creator's reference is
        // released below, the returned pointer is borrowed and is good only while something else,
        // normally the tree, holds the node.
        auto* node = new scene::FakeSceneNode(manager->rootNode(), manager, id);
        node->setName(name);
        node->releaseReference();
        return node;
    }

    // Declared before manager because members are initialised in declaration order and manager's
    // initialiser calls through this pointer.
    BehaviourTestDevice* device;
    scene::ISceneManager* manager;
    std::vector<std::string> notes;
};

TEST_F(KestoAnimatorBase, NothingRunsWhileTheSceneIsEdited)
{
    scene::ISceneNode* node = addNode(20);
    TestTrigger trigger(manager);
    // The temporary Held drops its reference at the end of this statement, so setActionList has to
    // take one of its own. After that the trigger's slot is what keeps the list alive.
    trigger.setActionList(0, Held<CQBActionHandler>(listOf({new NotingAction(&notes, "a")})).get());

    EXPECT_FALSE(trigger.isEditorMode()) << "a missing parameter is false";
    manager->parameters()->storeBool("ULX_Editor", true);
    EXPECT_TRUE(trigger.isEditorMode());
    // The slot is filled and the node is valid, so the editor flag is the one thing that differs
    // between this refused call and the accepted one below.
    EXPECT_FALSE(trigger.runActionList(0, node));
    manager->parameters()->storeBool("ULX_Editor", false);
    EXPECT_TRUE(trigger.runActionList(0, node));
    EXPECT_EQ(notes, std::vector<std::string>{"run a"});

    // Without a node, a list or a scene manager nothing fires either.
    EXPECT_FALSE(trigger.runActionList(0, nullptr));
    // Slot 1 exists but is empty, while slot 7 lies beyond the two slots this kind has. Both must
    // be refused in the same way.
    EXPECT_FALSE(trigger.runActionList(1, node));
    EXPECT_FALSE(trigger.runActionList(7, node));
    // A trigger with no scene manager cannot look up the editor parameter and reports false. The
    // list must still not run, so the null manager has to be refused by itself and not by way of
    // editor mode.
    TestTrigger alone(nullptr);
    alone.setActionList(0, trigger.actionList(0));
    EXPECT_FALSE(alone.isEditorMode());
    EXPECT_FALSE(alone.runActionList(0, node));
    EXPECT_EQ(notes.size(), 1u);
}

TEST_F(KestoAnimatorBase, RegistersForInputOnceAndUntilItsNodeIsNull)
{
    scene::ISceneNode* node = addNode(20);
    auto* trigger = new TestTrigger(manager);
    // One reference comes from new and one from the node, hence the 2 expected below. Registration
    // later adds a third.
    node->addAnimator(trigger);
    EXPECT_FALSE(trigger->isRegisteredForInput()) << "no node yet";
    EXPECT_EQ(trigger->getReferenceCount(), 2);

    VirtualFrames frames(manager);
    // The frames hand the trigger its node, which is when it registers. Three of them also show
    // that later frames do not register it again: the count ends at 3, not 5.
    frames.run(3);
    EXPECT_TRUE(trigger->isRegisteredForInput());
    EXPECT_EQ(trigger->getReferenceCount(), 3) << "the scene manager holds one reference";
    trigger->registerForInput();
    EXPECT_EQ(trigger->getReferenceCount(), 3);

    device->click(5, 5);
    // A click is two events. A trigger registered twice would have counted 4.
    EXPECT_EQ(trigger->Events, 2) << "one press and one release, each offered once";

    // Clearing the target is what unregisters. The scene manager's reference goes with it, so the
    // count drops from 3 to 2 and the next click is not counted.
    trigger->setTargetNode(nullptr);
    EXPECT_FALSE(trigger->isRegisteredForInput());
    EXPECT_EQ(trigger->getReferenceCount(), 2);
    device->click(5, 5);
    EXPECT_EQ(trigger->Events, 2);
    trigger->releaseReference();
}

TEST_F(KestoAnimatorBase, AClonedTriggerRegistersAtOnceWithFreshStateAndListsOfItsOwn)
{
    scene::ISceneNode* node = addNode(20);
    scene::ISceneNode* other = addNode(21);
    // Taken before the first trigger exists, so that the + 2 expected further down covers the
    // original and the clone.
    const s32 cursorReferences = device->Cursor->getReferenceCount();
    // Given a node, the constructor registers at once. No frame runs before the click below, yet
    // both its events are counted.
    auto* trigger = new TestTrigger(manager, node, device->Cursor);
    trigger->Value = 42;
    trigger->setActionList(0, Held<CQBActionHandler>(listOf({new NotingAction(&notes, "a")})).get());
    trigger->setActionList(1, Held<CQBActionHandler>(listOf({new NotingAction(&notes, "b")})).get());
    device->click(1, 1);
    ASSERT_EQ(trigger->Events, 2);

    // The clone comes back with a reference that belongs to the caller, which Held gives up at the
    // end of the test.
    Held<scene::ISceneNodeAnimator> clone(trigger->clone(other, manager, nullptr));
    auto* copy = dynamic_cast<TestTrigger*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isRegisteredForInput()) << "before its first frame";
    EXPECT_EQ(copy->targetNode(), other);
    EXPECT_EQ(copy->Value, 42);
    // Value is a setting and is copied. Events is run-time state: the original stands at 2 here
    // and the clone must start from 0.
    EXPECT_EQ(copy->Events, 0);
    for (u32 slot = 0; slot < 2; ++slot) {
        ASSERT_NE(copy->actionList(slot), nullptr);
        EXPECT_NE(copy->actionList(slot), trigger->actionList(slot));
        // A count of 1 means the clone's slot is the sole holder, so the list was copied and not
        // shared.
        EXPECT_EQ(copy->actionList(slot)->getReferenceCount(), 1);
        EXPECT_EQ(copy->actionList(slot)->count(), 1);
    }
    EXPECT_EQ(device->Cursor->getReferenceCount(), cursorReferences + 2) << "one per trigger";

    // Changing the original's list leaves the clone's alone.
    trigger->actionList(0)->removeAt(0);
    // "run a" is left from the first click. This one finds the original's slot 0 list empty and
    // adds just the clone's "run a'", the mark telling the copied action from its source.
    device->click(1, 1);
    EXPECT_EQ(notes, (std::vector<std::string>{"run a", "run a'"}));
    EXPECT_EQ(copy->Events, 2);

    // Registered triggers are also held by the scene manager. Clearing both targets ends that, so
    // the release below and the Held clone drop the last references.
    trigger->setTargetNode(nullptr);
    copy->setTargetNode(nullptr);
    trigger->releaseReference();
}

TEST_F(KestoAnimatorBase, NodeIdsAndActionSearchesReachEveryListInSlotOrder)
{
    TestTrigger trigger(manager);
    auto* first = new NotingAction(&notes, "first", 13);
    auto* second = new NotingAction(&notes, "second", 13);
    auto* only = new NotingAction(&notes, "only", 5);
    first->NodeId = 25;
    second->NodeId = 25;
    only->NodeId = 26;
    trigger.setActionList(1, Held<CQBActionHandler>(listOf({first})).get());
    EXPECT_EQ(trigger.findActionOfType(13), first) << "an empty slot is passed over";
    // Now both slots hold an action of type 13. The one in slot 0 stands behind an action of type
    // 5, so the search must walk the whole list before it goes on to slot 1.
    trigger.setActionList(0, Held<CQBActionHandler>(listOf({only, second})).get());

    EXPECT_EQ(trigger.findActionOfType(13), second) << "slot 0 is asked first";
    EXPECT_EQ(trigger.findActionOfType(5), only);
    EXPECT_EQ(trigger.findActionOfType(99), nullptr);

    // Id 25 occurs in both slots, once behind an action with another id. The 26 must stay, as the
    // change is by matching id.
    trigger.replaceNodeId(25, 31);
    EXPECT_EQ(first->NodeId, 31);
    EXPECT_EQ(second->NodeId, 31);
    EXPECT_EQ(only->NodeId, 26);

    // The engine's fix-up after a clone goes through replaceNodeId too.
    scene::ISceneNode* node = addNode(31);
    node->addAnimator(&trigger);
    scene::replaceNodeIdInAnimators(node, 31, 40);
    EXPECT_EQ(first->NodeId, 40);
    // The trigger is a stack object and the node outlives this scope, so the node has to let go of
    // it here. Otherwise it would keep a pointer to a destroyed trigger.
    node->removeAnimator(&trigger);
}

TEST_F(KestoAnimatorBase, ListsAreHeldWithAReferenceAndReplacedSafely)
{
    Held<CQBActionHandler> list(listOf({}));
    {
        TestTrigger trigger(manager);
        EXPECT_EQ(trigger.actionListSlots(), 2u);
        trigger.setActionList(0, list.get());
        // Setting the same list again must balance: one reference from Held and one from the slot
        // make 2, not 3.
        trigger.setActionList(0, list.get());
        EXPECT_EQ(list->getReferenceCount(), 2);
        trigger.setActionList(5, list.get());
        EXPECT_EQ(list->getReferenceCount(), 2) << "a slot the kind does not have";
        EXPECT_EQ(trigger.actionList(5), nullptr);
    }
    // The trigger's destructor gave back the slot's reference, leaving Held's.
    EXPECT_EQ(list->getReferenceCount(), 1);
}

TEST_F(KestoAnimatorBase, DrawsNoAidAndKeepsTheAnimatorDefaults)
{
    TestTrigger trigger(manager);
    // drawAid, restart and nodeRemoved have no result to compare. They must simply return for a
    // trigger without a target node.
    trigger.drawAid(device->Driver, nullptr, video::SColor(0xffffffffu));
    EXPECT_FALSE(trigger.wantsCameraEvents());
    EXPECT_FALSE(trigger.handleEvent(keyEvent(65, true)));
    trigger.restart();
    trigger.nodeRemoved();
}

// ---- the factory ------------------------------------------------------------------

TEST(KestoAnimatorFactory, AnIdItDoesNotBuildMakesNothingAndLeavesTheOutArgumentAlone)
{
    auto* device = new BehaviourTestDevice();
    const s32 cursorReferences = device->Cursor->getReferenceCount();
    // An address that is compared and not dereferenced. Starting from null would not tell an
    // untouched argument from one set to null.
    IKestoSerializationSupport* sentinel = reinterpret_cast<IKestoSerializationSupport*>(&device);
    // 99 and 119 are the neighbours of the range 100 to 118 that the next test walks.
    for (s32 id : {INT_MIN, -1, 0, 5, 10, 99, 119, 1000, INT_MAX}) {
        SCOPED_TRACE(id);
        IKestoSerializationSupport* block = sentinel;
        EXPECT_EQ(scene::createKestoAnimator(id, device->sceneManager(), device->Cursor, &block), nullptr);
        EXPECT_EQ(block, sentinel);
        EXPECT_EQ(scene::createKestoAnimator(id, nullptr, nullptr, nullptr), nullptr);
    }
    EXPECT_EQ(device->Cursor->getReferenceCount(), cursorReferences);
    // KestoAnimatorRecords swaps this hook and puts it back in its destructor, so the check holds
    // in whatever order the tests run.
    EXPECT_EQ(scene::kestoAnimatorCreator(), &scene::createKestoAnimator) << "the reader's hook starts with it";
    device->releaseReference();
}

TEST(KestoAnimatorFactory, HandsEachKindItsArguments)
{
    auto* device = new BehaviourTestDevice();
    scene::ISceneManager* manager = device->sceneManager();
    // With the timer stopped the virtual time stays where it is set, so nowMs can be compared
    // exactly. The timer is global and must be started again at the end; the checks between are
    // EXPECTs, so a failed one does not skip that.
    os::stopTimer();
    os::setVirtualTime(123456);
    for (s32 id = 100; id <= 118; ++id) {
        SCOPED_TRACE(id);
        const scene::SKestoAnimatorArguments a = scene::kestoAnimatorArguments(id, manager, device->Cursor);
        // Ids 100 to 102 get the time and no scene manager, the rest the reverse. So 101 gets
        // 123456 and null, 104 gets 0, the manager and the cursor, and 107 gets 0 and the manager
        // alone.
        const bool now = id <= 102;
        const bool cursor = id == 104 || id == 105 || id == 110 || id == 114 || id == 115;
        EXPECT_EQ(a.nowMs, now ? 123456u : 0u);
        EXPECT_EQ(a.sceneManager, now ? nullptr : manager);
        EXPECT_EQ(a.cursorControl, cursor ? device->Cursor : nullptr);
    }
    for (s32 id : {-1, 5, 99, 119}) {
        const scene::SKestoAnimatorArguments a = scene::kestoAnimatorArguments(id, manager, device->Cursor);
        EXPECT_EQ(a.sceneManager, nullptr);
        EXPECT_EQ(a.cursorControl, nullptr);
        EXPECT_EQ(a.nowMs, 0u);
    }
    os::startTimer();
    device->releaseReference();
}

// ---- the reader's step for chunk 25 -----------------------------------------------------

// Makes test triggers for id 107 and counts every call.
s32 factoryCalls = 0;
// Matches the creator hook's signature so that it can stand in for the real factory. The result
// carries the reference made by new, which the caller must release; block points at the same
// object and adds none.
scene::ISceneNodeAnimator* makeTestTrigger(s32 typeId, scene::ISceneManager* sceneManager, gui::ICursorControl*,
                                           IKestoSerializationSupport** block)
{
    // Counted before the type check, so refused ids count too.
    ++factoryCalls;
    if (typeId != TestTrigger::TYPE)
        return nullptr;
    auto* trigger = new TestTrigger(sceneManager);
    if (block)
        *block = trigger;
    return trigger;
}

class KestoAnimatorRecords : public KestoAnimatorBase
{
protected:
    // The hook is global. The old one is kept and restored in the destructor, so later tests meet
    // the real factory again.
    KestoAnimatorRecords() : previous(scene::setKestoAnimatorCreator(&makeTestTrigger)) { factoryCalls = 0; }
    ~KestoAnimatorRecords() override { scene::setKestoAnimatorCreator(previous); }

    // The fixed fields of a node record.
    static KestoBytes nodeFields(u32 typeId, s32 id, const char* name)
    {
        KestoBytes b;
        b.i32(static_cast<s32>(typeId)).i32(id).str(name);
        b.floats({0, 0, 0, 0, 0, 0, 1, 1, 1}).u8s({1}).i32(1);
        return b;
    }
    // A trigger's block: its value and two absent lists.
    static KestoBytes triggerRecord(s32 value)
    {
        return KestoBytes().i32(TestTrigger::TYPE).i32(value).i32(0).i32(0);
    }

    void readRoot(const KestoBytes& record)
    {
        Held<CKestoDeserializer> reader(readerOver(KestoBytes().chunk(CHUNK_NODE, record).b, device));
        // An ASSERT in a helper leaves the helper, not the test, so the caller's own checks still
        // run after a failure here.
        ASSERT_EQ(reader->readChunkHeader(), CHUNK_NODE);
        reader->readSceneNode(manager->rootNode(), manager, 0);
        // Reaching the end shows that skipped chunks were stepped over by exactly their length.
        EXPECT_TRUE(reader->isEndOfFile());
    }

    scene::KestoAnimatorCreator previous;
};

TEST_F(KestoAnimatorRecords, AnEngineAnimatorMakesNothingAndTheNextChunkIsRead)
{
    KestoBytes root = nodeFields(0, -1, "root");
    // The two ints after the type belong to nobody once the factory refuses id 5. Unless the
    // reader skips to the chunk's end, it would take 77 for the start of the next chunk.
    root.chunk(CHUNK_BEHAVIOUR, KestoBytes().i32(5).i32(77).i32(78));
    root.chunk(CHUNK_BEHAVIOUR, triggerRecord(9));
    readRoot(root);
    const auto& animators = manager->rootNode()->animators();
    ASSERT_EQ(animators.getSize(), 1u);
    auto* trigger = dynamic_cast<TestTrigger*>(animators.getLast()->element);
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->Value, 9);
    // The reader must release the factory's reference after attaching the trigger.
    EXPECT_EQ(trigger->getReferenceCount(), 1) << "the node's only";
    EXPECT_EQ(factoryCalls, 2);
}

TEST_F(KestoAnimatorRecords, ARecordThatMadeNoNodeSkipsItsBehavioursWhole)
{
    KestoBytes child = nodeFields(scene::makeNodeTypeId('z', 'z', 'z', 'z'), 3, "unknown");
    child.chunk(CHUNK_NODE_DATA, KestoBytes().i32(1));
    child.chunk(CHUNK_BEHAVIOUR, triggerRecord(1));
    KestoBytes root = nodeFields(0, -1, "root");
    root.chunk(CHUNK_NODE, child);
    // Stands after the child on purpose of the check: it is reached only if the child's record was
    // skipped whole. The values 1 and 2 tell which record the surviving trigger came from.
    root.chunk(CHUNK_BEHAVIOUR, triggerRecord(2));
    readRoot(root);
    EXPECT_EQ(factoryCalls, 1) << "only the root's record asked the factory";
    ASSERT_EQ(manager->rootNode()->animators().getSize(), 1u);
    EXPECT_EQ(static_cast<TestTrigger*>(manager->rootNode()->animators().getLast()->element)->Value, 2);
}

TEST_F(KestoAnimatorRecords, ABehaviourRoundTripsThroughTheWriterAndTheReader)
{
    scene::ISceneNode* node = addNode(20);
    scene::ISceneNode* target = addNode(21);
    auto* trigger = new TestTrigger(manager);
    trigger->Value = -5;
    trigger->setActionList(1, Held<CQBActionHandler>(listOf({})).get());
    node->addAnimator(trigger);
    trigger->releaseReference();

    // Taken while the trigger hangs on node 20. It is then read onto node 21, so the original
    // stays as it was for the writer's check at the end.
    const std::vector<u8> record = behaviourRecordBytes(trigger);
    auto* read = dynamic_cast<TestTrigger*>(readBehaviourRecord(record, target, manager, device));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Value, -5);
    EXPECT_EQ(read->actionList(0), nullptr);
    ASSERT_NE(read->actionList(1), nullptr);
    // An absent list comes back as null and an empty one as a list with no entries. The two must
    // not be merged, or the bytes compared next would differ.
    EXPECT_EQ(read->actionList(1)->count(), 0);
    EXPECT_EQ(behaviourRecordBytes(read), record);

    // The writer's own loop over a node's behaviours gives the same record.
    const std::vector<u8> written = writtenBytes([node](CKestoSerializer& w) { w.writeBehaviours(node); });
    EXPECT_EQ(written, record);
    // With no node to attach to, the same good record yields nothing.
    EXPECT_EQ(readBehaviourRecord(record, nullptr, manager, device), nullptr);
}

} // namespace
