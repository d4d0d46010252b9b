// The action list: editing and searching, runs that hold their node and
// scene manager, clones, node ids, its chunk 29 (golden bytes, unknown and
// damaged content, nesting too deep), the nested-list forms and the node
// reference with its attribute form.

#include "tests/player/behaviours/BehaviourTestKinds.h"

#include "foundation/io/CAttributes.h"
#include "player/behaviours/CQBActionIf.h"
#include "player/behaviours/CQBActionSetOrChangeAVariable.h"
#include "player/behaviours/CQBActionStoreLoadVariable.h"
#include "player/behaviours/QBNodeReference.h"
#include "tests/player/KestoRecordBytes.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeSceneNode.h"
#include "tests/support/Held.h"
#include "tests/support/KestoNodeTestKit.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/sound/StubSoundEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ulx;
using namespace ulx::test;

namespace {

std::vector<s32> typesOf(const IQBActionHandler* list)
{
    // Lists the top level only; actions inside an if's then or else list do not appear. The result
    // keeps the list order.
    std::vector<s32> types;
    for (s32 i = 0; i < list->count(); ++i)
        types.push_back(list->action(i)->typeId());
    return types;
}

CQBActionSetOrChangeAVariable* setAction(const char* name, s32 operation, const char* value)
{
    // The caller owns the one reference to the new action, which listOf() takes over.
    auto* a = new CQBActionSetOrChangeAVariable();
    a->VariableName = name;
    a->Operation = operation;
    a->Value = value;
    return a;
}

TEST(QBActionList, EditsAndSearchesInListOrder)
{
    std::vector<std::string> notes;
    Held<CQBActionHandler> list(new CQBActionHandler(nullptr, nullptr));
    auto* a = new NotingAction(&notes, "a", 13);
    auto* b = new NotingAction(&notes, "b", 13);
    auto* c = new NotingAction(&notes, "c", 5);
    list->add(a);
    list->add(b);
    list->add(c);
    // A null action is ignored and takes no slot, so the count below is 3.
    list->add(nullptr);
    EXPECT_EQ(list->count(), 3);
    // One reference is the test's and one the list's.
    EXPECT_EQ(a->getReferenceCount(), 2);
    // Both a and b are of type 13, and the search returns the one added first.
    EXPECT_EQ(list->findByType(13), a) << "the first match";
    EXPECT_EQ(list->findByType(5), c);
    EXPECT_EQ(list->findByType(4), nullptr);
    EXPECT_EQ(list->action(-1), nullptr);
    EXPECT_EQ(list->action(3), nullptr);
    EXPECT_EQ(list->action(1), b);

    // The test still holds its own reference, so the pointer stays good for the second remove,
    // which finds nothing and must not release again.
    list->remove(a);
    list->remove(a);
    EXPECT_EQ(list->count(), 2) << "a second remove does nothing";
    EXPECT_EQ(a->getReferenceCount(), 1);
    // Positions outside the list change nothing. What is left is b and c, so removing position 0
    // makes c the first.
    list->removeAt(5);
    list->removeAt(-1);
    EXPECT_EQ(list->count(), 2);
    list->removeAt(0);
    EXPECT_EQ(list->action(0), c);
    for (IQBAction* x : {static_cast<IQBAction*>(a), static_cast<IQBAction*>(b), static_cast<IQBAction*>(c)})
        x->releaseReference();

    // Ids outside the table never make an action; the kinds in it land one
    // by one, so only the variable actions are named here.
    for (s32 type : {-1, 27, 1000})
        EXPECT_EQ(list->createActionByType(type), nullptr) << type << " is no action";
    for (s32 type : {16, 17, 19}) {
        // The caller owns what the factory makes: the count of 1 is that single reference, and
        // Held releases it at the end of each turn.
        Held<IQBAction> made(list->createActionByType(type));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->typeId(), type);
        EXPECT_EQ(made->getReferenceCount(), 1);
    }
    EXPECT_EQ(list->count(), 1) << "the factory leaves the list alone";
}

// Stands in for the reload action: lets the scene manager go as a reload
// does, so that only the run's own references keep it and its nodes.
TEST(QBActionList, ARunKeepsItsNodeAndSceneManagerAliveToTheEnd)
{
    std::vector<std::string> notes;
    auto* device = new BehaviourTestDevice();
    // A manager of the test's own, apart from the device's, so that the first action can let its
    // last outside reference go.
    scene::ISceneManager* manager = device->sceneManager()->createNewSceneManager(false);
    auto* node = new scene::FakeSceneNode(manager->rootNode(), manager, 20);
    s32 destroyed = 0;
    node->DestroyedCounter = &destroyed;
    // From here the manager's tree alone holds the node, so the node would die with the manager.
    node->releaseReference();

    auto* reload = new NotingAction(&notes, "reload", 20);
    // The step releases the only reference outside the run and clears the local pointer. Without
    // references taken before the first action, the next step would get a destroyed node and
    // manager.
    reload->Step = [&manager](scene::ISceneNode*, scene::ISceneManager*) {
        manager->releaseReference();
        manager = nullptr;
    };
    auto* hide = new NotingAction(&notes, "hide", 0);
    hide->Step = [&destroyed](scene::ISceneNode* n, scene::ISceneManager* m) {
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(n->sceneManager(), m);
        n->setVisible(false);
    };
    Held<CQBActionHandler> list(listOf({reload, hide}));
    list->runAll(node, manager);
    EXPECT_EQ(notes, (std::vector<std::string>{"run reload", "run hide"}));
    // The node is gone by now, so this compares addresses and does not look into it.
    EXPECT_EQ(hide->Nodes, std::vector<scene::ISceneNode*>{node}) << "the current node, the original one";
    EXPECT_EQ(destroyed, 1) << "released with the scene manager after the run";
    device->releaseReference();
}

TEST(QBActionList, AnActionAddedDuringTheRunRunsInTheSamePass)
{
    std::vector<std::string> notes;
    Held<CQBActionHandler> list(new CQBActionHandler(nullptr, nullptr));
    auto* grower = new NotingAction(&notes, "grower");
    grower->Step = [&](scene::ISceneNode*, scene::ISceneManager*) {
        // The guard keeps the list from growing without end. The grower sees a count of 1 and adds
        // one action; that action adds nothing, so the pass ends after two.
        if (list->count() < 3) {
            auto* late = new NotingAction(&notes, "late");
            list->add(late);
            late->releaseReference();
        }
    };
    list->add(grower);
    grower->releaseReference();
    // The run has to look at the count again at every step. Had it fixed the count of 1 at the
    // start, "run late" would be missing.
    list->runAll(nullptr, nullptr);
    EXPECT_EQ(notes, (std::vector<std::string>{"run grower", "run late"}));
}

TEST(QBActionList, ListsThatRunEachOtherWithoutEndStopAtADepthAndRunAgainLater)
{
    // As two characters whose hit lists shoot at each other for no damage.
    RecordingLogger log;
    Held<CQBActionHandler> first(new CQBActionHandler(nullptr, nullptr));
    Held<CQBActionHandler> second(new CQBActionHandler(nullptr, nullptr));
    s32 runs = 0;
    // `runs` is at least 1 whenever it is compared, so -1 never matches and the chain has no end
    // of its own.
    s32 limit = -1;
    auto* toSecond = new NotingAction(nullptr, "to second");
    // The steps capture the lists by reference and take no ownership, so the two lists do not keep
    // each other alive.
    toSecond->Step = [&](scene::ISceneNode*, scene::ISceneManager*) {
        ++runs;
        if (runs != limit)
            second->runAll(nullptr, nullptr);
    };
    auto* toFirst = new NotingAction(nullptr, "to first");
    toFirst->Step = [&](scene::ISceneNode*, scene::ISceneManager*) {
        ++runs;
        if (runs != limit)
            first->runAll(nullptr, nullptr);
    };
    first->add(toSecond);
    second->add(toFirst);
    toSecond->releaseReference();
    toFirst->releaseReference();

    first->runAll(nullptr, nullptr);
    // Each list holds one action, so every level of nesting counts one run. The 257th list is
    // refused with a single message, after which the chain unwinds.
    EXPECT_EQ(runs, 256);
    const std::string skipped = "Action lists run each other too deeply, a list was skipped";
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), skipped), 1);

    // The depth is given back: a chain that ends by itself runs whole.
    runs = 0;
    // The hundredth action starts no further list, so the chain ends well below the cap. If the
    // first chain had not given its levels back, this call would be refused and `runs` would stay
    // 0.
    limit = 100;
    first->runAll(nullptr, nullptr);
    EXPECT_EQ(runs, 100);
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), skipped), 1);
    EXPECT_TRUE(log.has(skipped, ELL_ERROR));
}

TEST(QBActionList, AClonedListSharesTheSoundEngineAndHasNoDevice)
{
    auto* device = new BehaviourTestDevice();
    auto* sound = new sonavert::test::StubSoundEngine();
    std::vector<std::string> notes;
    Held<CQBActionHandler> list(new CQBActionHandler(sound, device));
    EXPECT_EQ(sound->getReferenceCount(), 2);
    auto* a = new NotingAction(&notes, "a");
    a->NodeId = 25;
    list->add(a);
    a->releaseReference();

    Held<IQBActionHandler> copy(list->clone());
    auto* handler = dynamic_cast<CQBActionHandler*>(copy.get());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->soundEngine(), sound);
    EXPECT_EQ(handler->device(), nullptr);
    // One reference each for the test, the original list and the copy.
    EXPECT_EQ(sound->getReferenceCount(), 3);
    ASSERT_EQ(handler->count(), 1);
    // The actions are cloned, not shared: the copy's action is another object with the same node
    // id, held by the new list alone.
    EXPECT_NE(handler->action(0), a);
    EXPECT_EQ(static_cast<NotingAction*>(handler->action(0))->NodeId, 25);
    EXPECT_EQ(handler->action(0)->getReferenceCount(), 1);
    sound->drop();
    device->releaseReference();
}

TEST(QBActionList, NodeIdsChangeInTheListButNotInNestedLists)
{
    std::vector<std::string> notes;
    auto* direct = new NotingAction(&notes, "direct");
    auto* other = new NotingAction(&notes, "other");
    auto* nested = new NotingAction(&notes, "nested");
    direct->NodeId = 25;
    other->NodeId = 26;
    nested->NodeId = 25;
    auto* condition = new CQBActionIf();
    // The Held temporary gives up its reference at the end of the statement, so setThenList has to
    // take one of its own. That also keeps `nested` valid for the check at the end.
    condition->setThenList(Held<CQBActionHandler>(listOf({nested})).get());
    Held<CQBActionHandler> list(listOf({direct, other, condition}));
    // The replacement reaches an action's own node reference but does not go down into the lists
    // it carries. Only `direct` changes from 25 to 31; `other` has a different id.
    list->replaceNodeId(25, 31);
    EXPECT_EQ(direct->NodeId, 31);
    EXPECT_EQ(other->NodeId, 26);
    EXPECT_EQ(nested->NodeId, 25);
}

// ---- the list block ------------------------------------------------------------------

TEST(QBActionListBlock, AnEmptyListIsAnEmptyChunk29)
{
    Held<CQBActionHandler> list(new CQBActionHandler(nullptr, nullptr));
    // An empty list still writes its chunk header, with no content, so a reader finds a list there
    // and not a gap.
    EXPECT_TRUE(sameBytes(actionListBytes(list.get()), KestoBytes().chunk(29, KestoBytes()).b));
    Held<CQBActionHandler> read(roundTripActionList(list.get()));
    EXPECT_EQ(read->count(), 0);
    read->runAll(nullptr, nullptr);
}

// The three variable actions as the format stores them.
KestoBytes variableActionsListBytes()
{
    KestoBytes set;
    set.i32(16).i32(0).str("score").i32(1).i32(0).str("5");
    KestoBytes condition;
    // After the type 17 comes a flags field. With 1 in it, the block carries a presence number for
    // the else list as well as for the then list.
    condition.i32(17).i32(1).str("score").i32(2).i32(1).str("limit");
    // The then list is present, so the 1 is followed by a whole list chunk. Its save action ends
    // with a 0 byte because Load is false.
    condition.i32(1).chunk(29, KestoBytes().chunk(30, KestoBytes().i32(19).i32(0).str("score").u8s({0})));
    // The else list is absent, so its presence number stands alone.
    condition.i32(0);
    KestoBytes store;
    store.i32(19).i32(0).str("best").u8s({1});
    return KestoBytes().chunk(29, KestoBytes().chunk(30, set).chunk(30, condition).chunk(30, store));
}

TEST(QBActionListBlock, VariableActionsMatchTheGoldenBytesBothWays)
{
    auto* condition = new CQBActionIf();
    condition->VariableName = "score";
    condition->Comparison = CQBActionIf::EC_BIGGER;
    condition->ValueType = 1;
    condition->Value = "limit";
    auto* save = new CQBActionStoreLoadVariable();
    save->VariableName = "score";
    save->Load = false;
    condition->setThenList(Held<CQBActionHandler>(listOf({save})).get());
    // Load is left at its default of true, which gives the final byte 1 in the golden bytes.
    auto* load = new CQBActionStoreLoadVariable();
    load->VariableName = "best";
    Held<CQBActionHandler> list(listOf({setAction("score", 1, "5"), condition, load}));

    const std::vector<u8> golden = variableActionsListBytes().b;
    EXPECT_TRUE(sameBytes(actionListBytes(list.get()), golden));

    Held<CQBActionHandler> read(readActionList(golden));
    ASSERT_EQ(typesOf(read.get()), (std::vector<s32>{16, 17, 19}));
    // The casts here rely on the type check above, which ends the test if the kinds are not the
    // expected ones.
    auto* readSet = static_cast<CQBActionSetOrChangeAVariable*>(read->action(0));
    EXPECT_STREQ(readSet->VariableName.c_str(), "score");
    EXPECT_EQ(readSet->Operation, 1);
    EXPECT_STREQ(readSet->Value.c_str(), "5");
    auto* readIf = static_cast<CQBActionIf*>(read->action(1));
    EXPECT_EQ(readIf->Comparison, 2);
    EXPECT_EQ(readIf->ValueType, 1);
    ASSERT_NE(readIf->thenList(), nullptr);
    EXPECT_EQ(typesOf(readIf->thenList()), std::vector<s32>{19});
    EXPECT_EQ(readIf->elseList(), nullptr);
    EXPECT_TRUE(static_cast<CQBActionStoreLoadVariable*>(read->action(2))->Load);
    // Writing the read list again catches a field that is lost on reading and would not show in
    // the checks above.
    EXPECT_TRUE(sameBytes(actionListBytes(read.get()), golden)) << "written again unchanged";
}

TEST(QBActionListBlock, UnknownTypesAndOtherChunksAreSkipped)
{
    KestoBytes content;
    // Each chunk carries its own length, so the reader can skip one it does not know without
    // understanding its content. Types 99 and -1 and the chunk 77 are passed over this way, and
    // the action after them is still read.
    content.chunk(30, KestoBytes().i32(16).i32(0).str("a").i32(0).i32(0).str("3"));
    content.chunk(30, KestoBytes().i32(99).i32(1).i32(2).i32(3));
    // The content would pass as the start of an action of type 19, so a reader that did not look
    // at the chunk id would go wrong here.
    content.chunk(77, KestoBytes().i32(19));
    content.chunk(30, KestoBytes().i32(-1));
    content.chunk(30, KestoBytes().i32(19).i32(0).str("b").u8s({1}));
    RecordingLogger log;
    Held<CQBActionHandler> read(readActionList(KestoBytes().chunk(29, content).b));
    EXPECT_EQ(typesOf(read.get()), (std::vector<s32>{16, 19}));
    EXPECT_TRUE(log.has("Scene stream action of an unknown type, skipped: behaviours.ksto", ELL_WARNING));
}

TEST(QBActionListBlock, ABlockThatIsNoListLeavesTheListAsItWas)
{
    RecordingLogger log;
    auto* device = new BehaviourTestDevice();
    auto* sound = new sonavert::test::StubSoundEngine();
    std::vector<std::string> notes;
    Held<CQBActionHandler> list(listOf({new NotingAction(&notes, "kept")}));
    KestoBytes bytes;
    // An action chunk stands where a list chunk is expected, with one more number behind it. Those
    // last 4 bytes must be left unread, hence the `size() - 4` below.
    bytes.chunk(30, KestoBytes().i32(16).i32(0).str("a").i32(0).i32(0).str("3")).i32(12345);
    Held<CKestoDeserializer> reader(readerOver(bytes.b, device, sound));
    list->readBlock(reader.get());
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(reader->position(), bytes.size() - 4) << "skipped to the end of that chunk only";
    EXPECT_EQ(list->soundEngine(), nullptr) << "nothing taken from a reader whose block was refused";
    EXPECT_TRUE(log.has("Scene stream action list is not a list chunk, skipped: behaviours.ksto", ELL_WARNING));

    // A real list takes both from the reader.
    Held<CKestoDeserializer> second(readerOver(KestoBytes().chunk(29, KestoBytes()).b, device, sound));
    list->readBlock(second.get());
    EXPECT_EQ(list->soundEngine(), sound);
    EXPECT_EQ(list->device(), device);
    // This chunk is empty, so the list keeps its one action: reading neither clears nor replaces
    // what was there.
    EXPECT_EQ(list->count(), 1) << "read actions are appended";
    sound->drop();
    device->releaseReference();
}

// Every cut of a real block reads as far as it goes, without a crash, an
// overrun or a hang, and reads nothing beyond its own chunk.
TEST(QBActionListBlock, EveryCutOfABlockReadsWhatItHolds)
{
    const KestoBytes whole = variableActionsListBytes();
    RecordingLogger log;
    // Takes prefixes from no bytes at all up to one byte short of the whole, so the end falls
    // inside headers, numbers and texts alike.
    for (s32 cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<u8> bytes(whole.b.begin(), whole.b.begin() + cut);
        Held<CQBActionHandler> read(readActionList(bytes));
        EXPECT_LE(read->count(), 3);
        // Writing the result shows that whatever a cut read left behind is complete enough to be
        // serialized.
        actionListBytes(read.get());
    }
    // A chunk 29 that claims less than its actions take: the reads stop at
    // its end and the bytes after it are the next chunk's.
    std::vector<u8> shortened = whole.b;
    const s32 claimed = 20;
    // A chunk header is a 2-byte id and a 4-byte length with the low byte first, so bytes 2 to 5
    // now say 20. After 6 bytes of header the block ends at byte 26, in the middle of the first
    // action.
    shortened[2] = static_cast<u8>(claimed);
    shortened[3] = shortened[4] = shortened[5] = 0;
    shortened.resize(6 + claimed);
    const std::vector<u8> marker = KestoBytes().chunk(1, KestoBytes().i32(7)).b;
    shortened.insert(shortened.end(), marker.begin(), marker.end());
    Held<CKestoDeserializer> reader(readerOver(shortened));
    Held<CQBActionHandler> list(new CQBActionHandler(nullptr, nullptr));
    list->readBlock(reader.get());
    EXPECT_EQ(reader->position(), 6 + claimed);
    // The chunk behind the shortened one is read correctly, so no read of the broken action went
    // over the boundary.
    EXPECT_EQ(reader->readChunkHeader(), 1);
    EXPECT_EQ(reader->readInt(), 7);
}

// An if whose then list holds an if, and so on: the document decides the
// depth, the reader caps it.
KestoBytes nestedIfs(s32 depth)
{
    // Builds from the inside out: it begins with an empty list and each turn wraps the result in
    // an if inside a new list. A depth of 2 gives a list with an if, whose then list has an if,
    // whose then list is empty.
    KestoBytes list = KestoBytes().chunk(29, KestoBytes());
    for (s32 i = 0; i < depth; ++i) {
        KestoBytes condition;
        // The flags are 0, so the block ends with the then list and no else number follows.
        condition.i32(17).i32(0).str("v").i32(0).i32(0).str("1").i32(1).append(list);
        list = KestoBytes().chunk(29, KestoBytes().chunk(30, condition));
    }
    return list;
}

s32 depthOf(IQBActionHandler* list)
{
    s32 depth = 0;
    // Counts the lists that hold a single action and stops at an empty or absent one, so
    // nestedIfs(40) gives 40. The action is taken to be an if without a check, so this suits only
    // lists built that way.
    while (list && list->count() == 1) {
        ++depth;
        list = static_cast<CQBActionIf*>(list->action(0))->thenList();
    }
    return depth;
}

TEST(QBActionListBlock, ListsNestedTooDeeplyAreSkippedAndStayEmpty)
{
    {
        Held<CQBActionHandler> read(readActionList(nestedIfs(40).b));
        EXPECT_EQ(depthOf(read.get()), 40);
    }
    RecordingLogger log;
    const KestoBytes deep = nestedIfs(300);
    KestoBytes stream = deep;
    // A chunk behind the deep block shows whether the reader stands at the right place after
    // skipping.
    stream.chunk(1, KestoBytes().i32(7));
    Held<CKestoDeserializer> reader(readerOver(stream.b));
    Held<CQBActionHandler> read(new CQBActionHandler(nullptr, nullptr));
    read->readBlock(reader.get());
    // The lists up to the cap keep their if; the one below exists but is empty, because its
    // content was skipped.
    EXPECT_EQ(depthOf(read.get()), CKestoDeserializer::maxNestingDepth);
    EXPECT_TRUE(log.has("Scene stream nests its chunks too deeply, skipping the rest: behaviours.ksto", ELL_WARNING));
    EXPECT_EQ(reader->position(), deep.size()) << "the deeper lists were skipped to their chunk's end";
    EXPECT_EQ(reader->readChunkHeader(), 1);
    // Written back, the cut tree is a whole stream again.
    Held<CQBActionHandler> again(readActionList(actionListBytes(read.get())));
    EXPECT_EQ(depthOf(again.get()), CKestoDeserializer::maxNestingDepth);
}

// ---- nested lists ---------------------------------------------------------------------

TEST(QBNestedActionLists, BlocksAndAttributesCarryAListOrNone)
{
    std::vector<std::string> notes;
    Held<CQBActionHandler> list(listOf({setAction("x", 0, "1")}));
    const std::vector<u8> present = writtenBytes([&](CKestoSerializer& w) { writeNestedActionList(&w, list.get()); });
    const std::vector<u8> listBytes = actionListBytes(list.get());
    // The form is a presence number followed, when it is 1, by the ordinary list block unchanged;
    // an absent list is just the number 0.
    EXPECT_TRUE(sameBytes(present, KestoBytes().i32(1).raw(listBytes.data(), listBytes.size()).b));
    const std::vector<u8> absent = writtenBytes([](CKestoSerializer& w) { writeNestedActionList(&w, nullptr); });
    EXPECT_TRUE(sameBytes(absent, KestoBytes().i32(0).b));

    IQBActionHandler* held = nullptr;
    {
        Held<CKestoDeserializer> reader(readerOver(absent));
        // A presence of 0 reads nothing more and leaves the pointer null.
        readNestedActionList(reader.get(), held);
        EXPECT_EQ(held, nullptr);
        Held<CKestoDeserializer> again(readerOver(present));
        readNestedActionList(again.get(), held);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->count(), 1);
        // The newly made list has one reference, which belongs to `held`. As that is a plain
        // pointer, it has to be released by replacing it or by holdActionList.
        EXPECT_EQ(held->getReferenceCount(), 1);
    }

    // The bag: taken only from a counted pointer attribute.
    Attributes bag;
    writeActionListAttribute(bag.get(), "Action", list.get());
    EXPECT_EQ(bag->kindIdOf("Action"), io::EAK_REFCOUNTED_POINTER);
    EXPECT_EQ(std::u16string(bag->kindNameOf("Action")), u"userPointerRefCounted");
    EXPECT_EQ(list->getReferenceCount(), 2) << "the bag holds one";
    bag->appendInt("Number", 5);
    // An attribute of another kind or a missing one leaves the held list in place; it is not
    // cleared.
    readActionListAttribute(bag.get(), "Number", held);
    readActionListAttribute(bag.get(), "Missing", held);
    EXPECT_NE(held, list.get());
    readActionListAttribute(bag.get(), "Action", held);
    EXPECT_EQ(held, list.get());
    // The local Held, the bag and `held` each have one. The list read from the stream earlier was
    // released when this one took its place.
    EXPECT_EQ(list->getReferenceCount(), 3);
    // Passing null releases the held list and clears the pointer, which leaves the references of
    // the local Held and the bag.
    holdActionList(held, nullptr);
    EXPECT_EQ(list->getReferenceCount(), 2);
}

TEST(QBNestedActionLists, AnIfBlockWithFlagsZeroReadsOnlyTheThenList)
{
    KestoBytes condition;
    condition.i32(17).i32(0).str("v").i32(0).i32(0).str("1").i32(1).chunk(29, KestoBytes());
    KestoBytes list;
    // The second action follows the if directly. If the reader looked for an else list despite the
    // flags of 0, it would read beyond the if's content.
    list.chunk(29, KestoBytes().chunk(30, condition).chunk(30, KestoBytes().i32(19).i32(0).str("w").u8s({1})));
    Held<CQBActionHandler> read(readActionList(list.b));
    ASSERT_EQ(typesOf(read.get()), (std::vector<s32>{17, 19}));
    auto* readIf = static_cast<CQBActionIf*>(read->action(0));
    ASSERT_NE(readIf->thenList(), nullptr);
    EXPECT_EQ(readIf->elseList(), nullptr);
    EXPECT_STREQ(static_cast<CQBActionStoreLoadVariable*>(read->action(1))->VariableName.c_str(), "w");
}

// ---- the node reference -------------------------------------------------------------------

class QBNodeReferences : public ::testing::Test
{
protected:
    // The root node holds the two nodes, 12 named "door" and 25 named "lamp", after the creator's
    // reference is released. The cases below depend on these ids and names.
    QBNodeReferences() : device(new BehaviourTestDevice()), manager(device->sceneManager())
    {
        for (s32 id : {12, 25}) {
            auto* node = new scene::FakeSceneNode(manager->rootNode(), manager, id);
            node->setName(id == 12 ? "door" : "lamp");
            node->releaseReference();
        }
    }
    ~QBNodeReferences() override { device->releaseReference(); }

    std::vector<std::string> literals(const Attributes& bag, const char* name)
    {
        core::array<core::stringc> out;
        bag->fetchEnumLiterals(name, out);
        std::vector<std::string> texts;
        for (const core::stringc& t : out)
            texts.emplace_back(t.c_str());
        return texts;
    }

    // Declared before the manager, because members are initialized in this order and the manager
    // is fetched from the device.
    BehaviourTestDevice* device;
    scene::ISceneManager* manager;
};

TEST_F(QBNodeReferences, ResolveToTheRunNodeTheNodeOfTheIdOrNone)
{
    scene::ISceneNode* runNode = manager->rootNode();
    SQBNodeReference ref;
    // A fresh reference names no node: it has no usable id and the current-node flag is off.
    EXPECT_EQ(ref.resolve(runNode, manager), nullptr);
    ref.id = 12;
    EXPECT_STREQ(ref.resolve(runNode, manager)->name(), "door");
    // An id can only be looked up in a manager, so without one the result is null and not a
    // failure.
    EXPECT_EQ(ref.resolve(runNode, nullptr), nullptr);
    ref.currentNode = true;
    // The current-node flag wins over the id, which is still 12 here.
    EXPECT_EQ(ref.resolve(runNode, manager), runNode);
    ref.currentNode = false;
    ref.id = 13;
    EXPECT_EQ(ref.resolve(runNode, manager), nullptr);
    ref.replaceNodeId(13, 25);
    EXPECT_EQ(ref.id, 25);
    // The id is already 25, so replacing 13 no longer applies.
    ref.replaceNodeId(13, 40);
    EXPECT_EQ(ref.id, 25);
}

TEST_F(QBNodeReferences, TheAttributeShowsTheChoicesAndTheNodesName)
{
    struct Case
    {
        // The first three literals are there in every case; the fourth is the name of the node
        // with the reference's id, if there is one. With id 12 and the current-node flag set,
        // "door" is still offered while the value shown is the current node. The unknown id 99
        // shows an empty text.
        SQBNodeReference ref;
        const char* value;
        std::vector<std::string> literals;
    } cases[] = {
        {{12, false}, "door", {"", "<select>", "[the current scene node]", "door"}},
        {{12, true}, "[the current scene node]", {"", "<select>", "[the current scene node]", "door"}},
        {{-1, true}, "[the current scene node]", {"", "<select>", "[the current scene node]"}},
        {{99, false}, "", {"", "<select>", "[the current scene node]"}},
        {{-1, false}, "", {"", "<select>", "[the current scene node]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Attributes bag;
        writeNodeReferenceAttribute(bag.get(), "SceneNode", c.ref, manager, actionNodeReferenceForm());
        EXPECT_EQ(bag->kindIdOf("SceneNode"), io::EAK_ENUM);
        EXPECT_STREQ(bag->fetchEnum("SceneNode"), c.value);
        EXPECT_EQ(literals(bag, "SceneNode"), c.literals);
    }
}

TEST_F(QBNodeReferences, ATextReadBackChangesTheReferenceByTheFormsRule)
{
    // The null at the end marks where the literals stop.
    static const char* const twoLiterals[] = {"", "<select>", nullptr};
    const SQBNodeReferenceForm keepWhenZero{twoLiterals, -1, 3, EQBNRR_KEEP_WHEN_ZERO};
    const SQBNodeReferenceForm keepWhenZeroText{twoLiterals, -1, 0, EQBNRR_KEEP_WHEN_ZERO_TEXT};
    struct Case
    {
        // A case gives the form whose rule applies, the reference before, the text and the
        // expected result. Numbers are read leniently: " +40x" gives 40 although no such node
        // exists, and 99999999999 is held at 2147483647. A name does not select a node: "lamp"
        // keeps id 25 because that node has the name, but "door" resets it to -1.
        const SQBNodeReferenceForm* form;
        SQBNodeReference before;
        const char* text;
        SQBNodeReference after;
    } cases[] = {
        {&actionNodeReferenceForm(), {25, true}, "12", {12, false}},
        {&actionNodeReferenceForm(), {25, false}, " +40x", {40, false}},
        {&actionNodeReferenceForm(), {25, false}, "5", {-1, false}},
        {&actionNodeReferenceForm(), {25, false}, "lamp", {25, false}},
        {&actionNodeReferenceForm(), {25, false}, "door", {-1, false}},
        {&actionNodeReferenceForm(), {25, true}, "lamp", {-1, false}},
        {&actionNodeReferenceForm(), {99, false}, "", {-1, false}},
        {&actionNodeReferenceForm(), {25, false}, "[the current scene node]", {-1, true}},
        {&actionNodeReferenceForm(), {25, false}, "99999999999", {2147483647, false}},
        {&keepWhenZero, {25, false}, "12", {12, false}},
        {&keepWhenZero, {25, false}, "<select>", {25, false}},
        {&keepWhenZero, {25, false}, "5", {-1, false}},
        {&keepWhenZero, {25, false}, "-3", {-1, false}},
        {&keepWhenZeroText, {25, false}, "", {-1, false}},
        {&keepWhenZeroText, {25, false}, "lamp", {25, false}},
        {&keepWhenZeroText, {25, false}, "-3", {-1, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Attributes bag;
        // The text is stored as a plain string and not as an enum, so reading does not depend on
        // the kind that writing uses.
        bag->appendString("SceneNode", c.text);
        SQBNodeReference ref = c.before;
        // Changes the reference in place, which is why each case starts from its own copy of
        // `before`.
        readNodeReferenceAttribute(bag.get(), "SceneNode", ref, manager, *c.form);
        EXPECT_EQ(ref.id, c.after.id);
        EXPECT_EQ(ref.currentNode, c.after.currentNode);
    }

    // The form's own output, read back, leaves the reference as it was.
    for (const SQBNodeReference original : {SQBNodeReference{12, false}, SQBNodeReference{-1, true}}) {
        Attributes bag;
        writeNodeReferenceAttribute(bag.get(), "SceneNode", original, manager, actionNodeReferenceForm());
        SQBNodeReference ref = original;
        // Id 12 is written as "door", and reading that name keeps the id because it is still the
        // name of node 12. The other reference goes through the fixed literal for the current
        // node.
        readNodeReferenceAttribute(bag.get(), "SceneNode", ref, manager, actionNodeReferenceForm());
        EXPECT_EQ(ref.id, original.id);
        EXPECT_EQ(ref.currentNode, original.currentNode);
    }
}

} // namespace
