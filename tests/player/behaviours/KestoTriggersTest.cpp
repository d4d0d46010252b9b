// The key trigger, the timer and the first-frame trigger: which events and
// times run their lists, hidden and deleted nodes, the editor and a reload,
// clones, their blocks (golden bytes and every cut) and attributes.

#include "tests/player/behaviours/ClickTriggerSupport.h"

#include "foundation/io/CAttributes.h"
#include "player/behaviours/CKestoAnimatorOnFirstFrame.h"
#include "player/behaviours/CKestoAnimatorOnKeyPress.h"
#include "player/behaviours/CKestoAnimatorTimer.h"
#include "player/behaviours/KestoAnimatorFactory.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/KestoKeyNames.h"
#include "player/nodes/KestoNodeTypes.h"
#include "tests/support/FakeClock.h"

#include <cstddef>
#include <new>

using namespace ulx;
using namespace ulx::test;
using scene::CKestoAnimatorOnFirstFrame;
using scene::CKestoAnimatorOnKeyPress;
using scene::CKestoAnimatorTimer;
using core::vector3df;

namespace {

class KestoTriggers : public ClickWorld
{
protected:
    // Takes a new trigger over from the caller. The temporary Held drops its list reference at the
    // end of the statement, so the trigger must hold its own. After the release the node owns the
    // trigger, and the returned pointer is good while the node keeps it.
    template <class T>
    T* withList(T* trigger, scene::ISceneNode* node, const char* name)
    {
        trigger->setActionList(0, Held<CQBActionHandler>(listOf({new NotingAction(&notes, name)})).get());
        node->addAnimator(trigger);
        trigger->releaseReference();
        return trigger;
    }
    // Key and event are set after the trigger is attached, which works because they are compared
    // when an event arrives.
    CKestoAnimatorOnKeyPress* addKey(scene::ISceneNode* node, s32 key, s32 keyEvent, const char* name = "key")
    {
        auto* trigger = withList(new CKestoAnimatorOnKeyPress(manager, node), node, name);
        trigger->setKey(key);
        trigger->setKeyEvent(keyEvent);
        return trigger;
    }
    // A run of a list leaves one note, so clearing notes also resets this count.
    size_t runs() const { return notes.size(); }
};

TEST_F(KestoTriggers, AKeyDownTriggerFiresOnEveryDownOfItsKeyRepeatsIncluded)
{
    scene::FakeSceneNode* node = addBox();
    addKey(node, 65, CKestoAnimatorOnKeyPress::KEY_PRESSED_DOWN);
    struct Case
    {
        SEngineEvent event;
        bool fires;
    };
    // The second press of 65 comes without a release between, as a held key repeats, and fires
    // again. Code 97, a lower-case a in ASCII, is not folded to 65, and the extra arguments of the
    // fourth case make no difference.
    for (const Case& c : {Case{keyEvent(65, true), true}, Case{keyEvent(65, true), true},
                          Case{keyEvent(65, false), false}, Case{keyEvent(65, true, 'A', true, true), true},
                          Case{keyEvent(66, true), false}, Case{keyEvent(97, true), false},
                          Case{mouseEvent(EMK_LEFT_PRESSED, 1, 1), false}}) {
        notes.clear();
        // A false result means the event stays available to other receivers, even when the trigger
        // has run its list.
        EXPECT_FALSE(device->postEvent(c.event)) << "a trigger consumes nothing";
        EXPECT_EQ(runs(), c.fires ? 1u : 0u) << c.event.key.keyCode << " " << c.event.key.pressed;
    }
}

TEST_F(KestoTriggers, MouseButtonsFireOnTheirOwnButtonAndEdgeOnly)
{
    scene::FakeSceneNode* node = addBox();
    // Key codes 1 and 2 stand for the left and right mouse buttons. With five triggers on one
    // node, comparing the whole list of notes shows both that the right one ran and that the
    // others stayed quiet.
    addKey(node, 1, 1, "left up");
    addKey(node, 1, 0, "left down");
    addKey(node, 2, 0, "right down");
    // Any key event but 0 fires on the way up.
    addKey(node, 2, -7, "right up");
    // Another key code takes no mouse event.
    addKey(node, 65, 1, "A up");
    struct Case
    {
        EMouseEventKind kind;
        const char* fires;
    };
    for (const Case& c : {Case{EMK_LEFT_PRESSED, "left down"}, Case{EMK_LEFT_RELEASED, "left up"},
                          Case{EMK_RIGHT_PRESSED, "right down"}, Case{EMK_RIGHT_RELEASED, "right up"},
                          Case{EMK_MIDDLE_PRESSED, nullptr}, Case{EMK_MIDDLE_RELEASED, nullptr},
                          Case{EMK_MOVED, nullptr}, Case{EMK_WHEEL, nullptr}}) {
        SCOPED_TRACE(int(c.kind));
        notes.clear();
        device->mouse(c.kind, 700, 10);
        if (c.fires)
            EXPECT_EQ(notes, std::vector<std::string>{std::string("run ") + c.fires});
        else
            EXPECT_TRUE(notes.empty());
    }
    // Key codes 1 and 2 from the keyboard fire too: only the code is looked at.
    notes.clear();
    // A keyboard release with code 1 runs the same trigger as releasing the left button.
    device->key(1, false);
    EXPECT_EQ(notes, std::vector<std::string>{"run left up"});
}

TEST_F(KestoTriggers, ALeftUpKeyTriggerFiresBesideAClickTriggerOnTheSameRelease)
{
    scene::FakeSceneNode* clicked = addBox();
    addClick(clicked, "click");
    scene::FakeSceneNode* other = addBox(vector3df(20, 0, 0));
    // This trigger sits on a node away from the release point, yet it runs: a key trigger does not
    // care where the pointer is. The click trigger's note comes first.
    addKey(other, 1, 1, "key");
    releaseOver(vector3df(0, 0, 0));
    EXPECT_EQ(notes, (std::vector<std::string>{"run click", "run key"}));
}

TEST_F(KestoTriggers, AHiddenNodeOrParentOrTheEditorFiresNothing)
{
    scene::FakeSceneNode* parent = addBox();
    scene::FakeSceneNode* node = addBox(vector3df(0, 0, 0), parent);
    addKey(node, 65, 0);
    // Each condition is put back before the next is set, so each press is blocked by one reason
    // alone: the node hidden, its parent hidden, then the editor flag.
    node->setVisible(false);
    device->key(65, true);
    node->setVisible(true);
    parent->setVisible(false);
    device->key(65, true);
    parent->setVisible(true);
    manager->parameters()->storeBool("ULX_Editor", true);
    device->key(65, true);
    EXPECT_TRUE(notes.empty());
    manager->parameters()->storeBool("ULX_Editor", false);
    // The last press shows that the trigger was able to run the whole time. Without it the empty
    // notes above would prove little.
    device->key(65, true);
    EXPECT_EQ(runs(), 1u);
}

// Nodes of this kind all live in one block, as an allocator hands a freed
// block to the next request of the same size.
class ReusedBlockNode : public scene::FakeSceneNode
{
public:
    using FakeSceneNode::FakeSceneNode;
    // The size check guards the fixed buffer and the InUse check allows one living node at a time.
    // They are EXPECT checks because a gtest ASSERT returns without a value and cannot be used in
    // a function that returns a pointer.
    static void* operator new(std::size_t size)
    {
        EXPECT_LE(size, sizeof(Block));
        EXPECT_FALSE(InUse);
        InUse = true;
        return Block;
    }
    // The destructor has already run at this point, so marking the block as free is enough to let
    // the next node take the same address.
    static void operator delete(void*) { InUse = false; }

    // Raw bytes have no alignment of their own that suits a node, hence the alignas.
    alignas(std::max_align_t) static inline unsigned char Block[4096];
    static inline bool InUse = false;
};

TEST_F(KestoTriggers, AKeyTriggerOfADeletedNodeIgnoresANodeMadeLaterAtItsAddress)
{
    auto* first = new ReusedBlockNode(manager->rootNode(), manager, 1);
    first->releaseReference();
    // No key is set here, as the defaults are key 65 and key event 0, a press of that key.
    auto* trigger = new CKestoAnimatorOnKeyPress(manager, first);
    trigger->setActionList(0, Held<CQBActionHandler>(listOf({new NotingAction(&notes, "old")})).get());
    first->addAnimator(trigger);
    // Held takes over the creating reference, so the trigger outlives the node that is about to
    // go.
    Held<CKestoAnimatorOnKeyPress> kept(trigger);
    first->removeFromParent();
    // If something still held the first node, the second could not get its address and the test
    // would show nothing.
    ASSERT_FALSE(ReusedBlockNode::InUse);

    auto* second = new ReusedBlockNode(manager->rootNode(), manager, 2);
    second->releaseReference();
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(ReusedBlockNode::Block));
    // The trigger must see that its node is gone. Comparing the stored address alone would accept
    // the second node, since it is the same pointer value.
    device->key(65, true);
    EXPECT_TRUE(notes.empty()) << "the old trigger ran its list on the new node";
    // The trigger is still registered, so the quiet notes come from its own check of the node and
    // not from the event failing to reach it.
    EXPECT_TRUE(trigger->isRegisteredForInput());
    // Removing the second node frees the shared block again.
    second->removeFromParent();
}

TEST_F(KestoTriggers, AKeyListThatClonesItsNodeMakesOneClonePerEvent)
{
    scene::FakeSceneNode* node = addBox();
    node->setId(5);
    auto* trigger = addKey(node, 65, 0);
    // The noting action reports type 3, which makes the search and the cast below match.
    auto* action = static_cast<NotingAction*>(trigger->actionList(0)->findByType(3));
    // The step runs as part of the action list and adds a clone of the node under the root. The
    // clone brings its own trigger and a copy of this step.
    action->Step = [this](scene::ISceneNode* n, scene::ISceneManager*) { n->clone(manager->rootNode(), manager, nullptr); };
    const u32 before = manager->rootNode()->children().getSize();
    device->key(65, true);
    // If the new trigger also received the event being handled, it would clone its node in turn,
    // and so on without end.
    EXPECT_EQ(manager->rootNode()->children().getSize(), before + 1) << "the clone's trigger waits for the next event";
    device->key(65, true);
    // The second press reaches two triggers, the original and the first clone. They add one node
    // apiece, so before + 1 becomes before + 3.
    EXPECT_EQ(manager->rootNode()->children().getSize(), before + 3);
}

// Text makes a failed comparison show the differing bytes in a readable form.
std::string hex(const std::vector<u8>& bytes)
{
    std::string out;
    const char* digits = "0123456789abcdef";
    for (u8 b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

// Writes the low byte first. The cast to unsigned keeps the shifts well defined for negative
// values: -300 becomes d4 fe ff ff.
void appendInt(std::vector<u8>& b, s32 v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<u8>(static_cast<u32>(v) >> (8 * i)));
}

// Chunk 25 of the type around the block.
std::vector<u8> record(s32 type, const std::vector<u8>& block)
{
    std::vector<u8> r{25, 0};
    // The length counts the four type bytes as well as the block, but not the six bytes of id and
    // length before them.
    appendInt(r, static_cast<s32>(block.size() + 4));
    appendInt(r, type);
    r.insert(r.end(), block.begin(), block.end());
    return r;
}

// An empty list's chunk 29.
const std::vector<u8> emptyList{0x1d, 0, 0, 0, 0, 0};

// Every cut of the record reads without harm, and the whole one reads back
// to the same bytes.
template <class T>
void checkCuts(scene::ISceneManager* manager, OstriluxDevice* device, const std::vector<u8>& bytes)
{
    // The first cut keeps just the chunk id and the length field, which are needed to start
    // reading at all.
    for (size_t cut = 6; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<u8> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        const u32 length = static_cast<u32>(cut - 6);
        // The length is rewritten in full so that the shortened record is consistent in itself,
        // and the reader meets the end inside the block's fields.
        for (int i = 0; i < 4; ++i)
            part[2 + i] = static_cast<u8>(length >> (8 * i));
        // A new node for each cut keeps behaviours read from earlier cuts out of the picture.
        auto* node = new scene::FakeSceneNode(manager->rootNode(), manager, -1);
        node->releaseReference();
        scene::ISceneNodeAnimator* read = readBehaviourRecord(part, node, manager, device);
        // Below ten bytes the four-byte type is incomplete, so no animator can be chosen. From ten
        // on one is made even if its block is empty, and it must be of the expected class.
        if (cut < 10) {
            EXPECT_EQ(read, nullptr);
        } else {
            ASSERT_NE(dynamic_cast<T*>(read), nullptr);
            // Writing back is compared for the uncut record, as a shortened one would be written
            // out in full length with values filled in.
            if (cut == bytes.size()) {
                EXPECT_EQ(hex(behaviourRecordBytes(read)), hex(bytes));
            }
        }
        node->removeFromParent();
    }
}

TEST_F(KestoTriggers, BlocksOfTheThreeKinds)
{
    CKestoAnimatorOnKeyPress key(manager);
    key.setKeyEvent(1);
    key.setKey(-300);
    key.setOnlyIfCameraActive(false);
    key.setActionList(0, Held<CQBActionHandler>(new CQBActionHandler(nullptr, nullptr)).get());
    // The key event comes before the key, then the camera flag as one byte. The last int is 1 and
    // a list follows it; the timer below, which was given no list, ends in 0. The block has 23
    // bytes, so the record's length field says 27.
    std::vector<u8> keyBlock;
    appendInt(keyBlock, 1);
    appendInt(keyBlock, -300);
    keyBlock.push_back(0);
    appendInt(keyBlock, 0);
    appendInt(keyBlock, 1);
    keyBlock.insert(keyBlock.end(), emptyList.begin(), emptyList.end());
    EXPECT_EQ(hex(behaviourRecordBytes(&key)), hex(record(112, keyBlock)));
    checkCuts<CKestoAnimatorOnKeyPress>(manager, device, record(112, keyBlock));

    CKestoAnimatorTimer timer(manager);
    // A negative interval is written and read back as it is. Whether the timer runs is decided
    // later, when it is animated.
    timer.setInterval(-5);
    std::vector<u8> timerBlock;
    appendInt(timerBlock, -5);
    appendInt(timerBlock, 0);
    appendInt(timerBlock, 0);
    EXPECT_EQ(hex(behaviourRecordBytes(&timer)), hex(record(111, timerBlock)));
    checkCuts<CKestoAnimatorTimer>(manager, device, record(111, timerBlock));

    CKestoAnimatorOnFirstFrame first(manager);
    first.setAlsoOnReload(true);
    first.setActionList(0, Held<CQBActionHandler>(new CQBActionHandler(nullptr, nullptr)).get());
    // The reload flag takes a single byte, so the ints after it are not aligned and must be read
    // byte by byte or copied.
    std::vector<u8> firstBlock{1};
    appendInt(firstBlock, 0);
    appendInt(firstBlock, 1);
    firstBlock.insert(firstBlock.end(), emptyList.begin(), emptyList.end());
    EXPECT_EQ(hex(behaviourRecordBytes(&first)), hex(record(116, firstBlock)));
    checkCuts<CKestoAnimatorOnFirstFrame>(manager, device, record(116, firstBlock));
}

TEST_F(KestoTriggers, KeyAttributesNameTheKeyAndTheCameraFlagOnlyForACameraInTheTree)
{
    Held<scene::ISceneNodeAnimator> made(scene::createKestoAnimator(scene::EKAT_ON_KEY_PRESS, manager, nullptr, nullptr));
    auto* key = dynamic_cast<CKestoAnimatorOnKeyPress*>(made.get());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->key(), 65);
    EXPECT_EQ(key->keyEvent(), 0);
    EXPECT_TRUE(key->onlyIfCameraActive());
    // No node was given to the factory, so the trigger does not listen yet; being animated with a
    // node changes that below.
    EXPECT_FALSE(key->isRegisteredForInput());

    key->setKey(32);
    // A key event other than 0 means the release, so 5 is written with the name of the release
    // choice.
    key->setKeyEvent(5);
    Held<io::CAttributes> out(new io::CAttributes());
    key->writeAttributes(out.get());
    ASSERT_EQ(out->count(), 3u) << "no node: no camera flag";
    EXPECT_STREQ(out->fetchEnum("Key"), "Space");
    EXPECT_STREQ(out->fetchEnum("KeyEvent"), "Key Left Up");
    core::array<core::stringc> literals;
    out->fetchEnumLiterals("Key", literals);
    EXPECT_EQ(literals.size(), 50u);

    scene::FakeSceneNode* box = addBox();
    // Animating with a node ties the trigger to it and registers it for input. A null node undoes
    // this, as the later call shows.
    key->animateNode(box, 0);
    EXPECT_TRUE(key->isRegisteredForInput());
    out->clear();
    key->writeAttributes(out.get());
    EXPECT_FALSE(out->contains("OnlyIfCameraActive"));
    key->animateNode(nullptr, 0);
    EXPECT_FALSE(key->isRegisteredForInput());
    // The engine's own camera is no "kcam".
    key->animateNode(camera, 0);
    out->clear();
    key->writeAttributes(out.get());
    EXPECT_FALSE(out->contains("OnlyIfCameraActive"));
    // This one has the camera node type the flag is tied to, so the attribute appears.
    scene::FakeSceneNode* kcam = addBox(vector3df(0, 0, 0), nullptr, scene::EKNT_CAMERA);
    key->animateNode(kcam, 0);
    out->clear();
    key->writeAttributes(out.get());
    EXPECT_TRUE(out->contains("OnlyIfCameraActive"));
    // The trigger is not animated again after this, so writing the attributes has to find out by
    // itself that its node has left the tree.
    kcam->removeFromParent();
    out->clear();
    key->writeAttributes(out.get());
    EXPECT_FALSE(out->contains("OnlyIfCameraActive")) << "out of the tree";

    Held<io::CAttributes> in(new io::CAttributes());
    // The name is looked up in the key table, and a miss gives 255 rather than keeping the former
    // key 32.
    in->appendEnum("Key", "F1", kestoKeyNameLiterals());
    in->appendEnum("KeyEvent", "Key Pressed Down", nullptr);
    key->setOnlyIfCameraActive(false);
    key->readAttributes(in.get());
    EXPECT_EQ(key->key(), 255) << "a name not in the table";
    EXPECT_EQ(key->keyEvent(), 0);
    EXPECT_FALSE(key->onlyIfCameraActive()) << "read only when present";
    in->clear();
    // An unknown event name gives -1. As a value other than 0 it counts as a release, like the -7
    // in the mouse test.
    in->appendEnum("KeyEvent", "sideways", nullptr);
    in->appendBool("OnlyIfCameraActive", true);
    key->readAttributes(in.get());
    EXPECT_EQ(key->keyEvent(), -1);
    EXPECT_TRUE(key->onlyIfCameraActive());
}

TEST_F(KestoTriggers, ATimerRunsOnRealTimeAfterMoreThanItsIntervalAtMostOncePerFrame)
{
    // The fake clock must exist before the timers, because a timer takes the real time at its
    // construction as its last run.
    FakeClock clock(1000000, 5000);
    VirtualFrames frames(manager);
    scene::FakeSceneNode* node = addBox();
    auto* off = withList(new CKestoAnimatorTimer(manager), node, "off");
    // Intervals of zero and below switch a timer off. Both of these stay on the node during the
    // whole test, so a run of either would show up in the notes.
    off->setInterval(0);
    auto* negative = withList(new CKestoAnimatorTimer(manager), node, "negative");
    negative->setInterval(-1000);
    auto* timer = withList(new CKestoAnimatorTimer(manager), node, "timer");
    timer->setInterval(1000);
    EXPECT_EQ(timer->lastRunTime(), os::realTimeMs()) << "set at construction";

    frames.run();
    clock.advanceMs(1000);
    frames.run();
    EXPECT_TRUE(notes.empty()) << "exactly the interval is not more than it";
    // The elapsed time is now 1001, the first value above 1000. The run sets the last run time to
    // this moment.
    clock.advanceMs(1);
    frames.run();
    EXPECT_EQ(notes, std::vector<std::string>{"run timer"});
    // 3.5 intervals late: one run, and the rest is not carried over.
    clock.advanceMs(3500);
    frames.run();
    // The last run time moved to now and not on by one interval. Had 2500 ms been left over, this
    // second frame would have run the list again.
    frames.run();
    EXPECT_EQ(runs(), 2u);
    clock.advanceMs(1001);
    // The scene's virtual time stands still: the timer runs on.
    frames.run(1, 0);
    EXPECT_EQ(runs(), 3u);

    // A clone starts its interval at its construction.
    clock.advanceMs(600);
    // The original last ran 600 ms ago here. After 600 more it would be due at 1200, while the
    // clone stands at 600 and stays quiet, so it did not inherit the time.
    Held<scene::ISceneNodeAnimator> copy(timer->clone(node, manager, nullptr));
    auto* clonedTimer = dynamic_cast<CKestoAnimatorTimer*>(copy.get());
    ASSERT_NE(clonedTimer, nullptr);
    EXPECT_EQ(clonedTimer->interval(), 1000);
    EXPECT_EQ(clonedTimer->lastRunTime(), os::realTimeMs());
    notes.clear();
    clock.advanceMs(600);
    // The clone is animated by hand and no frame is run, so the original on the node adds no
    // notes.
    clonedTimer->animateNode(node, 0);
    EXPECT_TRUE(notes.empty());
    clock.advanceMs(401);
    clonedTimer->animateNode(node, 0);
    // The apostrophe marks the cloned action and proves that the clone runs its own copy of the
    // list.
    EXPECT_EQ(notes, std::vector<std::string>{"run timer'"});

    // The editor, or no node, stops it.
    notes.clear();
    clock.advanceMs(5000);
    clonedTimer->animateNode(nullptr, 0);
    manager->parameters()->storeBool("ULX_Editor", true);
    clonedTimer->animateNode(node, 0);
    EXPECT_TRUE(notes.empty());
    // A blocked call leaves the last run time alone, so it now lies 5000 ms back and the waiting
    // time is not lost.
    EXPECT_EQ(clonedTimer->lastRunTime(), os::realTimeMs() - 5000);
}

TEST_F(KestoTriggers, AFirstFrameTriggerRunsOnceAndAfterAReloadOnlyWhenAskedTo)
{
    struct Case
    {
        bool reloaded;
        bool editor;
        bool alsoOnReload;
        bool runs;
    };
    // A reload blocks the run unless the trigger asks for it, while the editor blocks it even
    // then.
    for (const Case& c : {Case{false, false, false, true}, Case{true, false, false, false},
                          Case{true, false, true, true}, Case{false, true, true, false},
                          Case{false, true, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.reloaded << c.editor << c.alsoOnReload);
        notes.clear();
        // Both parameters are set before the trigger is made and animated, so the first frame
        // already sees them.
        manager->parameters()->storeBool("ULX_Reloaded", c.reloaded);
        manager->parameters()->storeBool("ULX_Editor", c.editor);
        scene::FakeSceneNode* node = addBox();
        auto* first = withList(new CKestoAnimatorOnFirstFrame(manager), node, "first");
        first->setAlsoOnReload(c.alsoOnReload);
        for (int frame = 0; frame < 3; ++frame)
            first->animateNode(node, 0);
        EXPECT_EQ(runs(), c.runs ? 1u : 0u);
        // The first frame uses the trigger up even when the run was blocked. Leaving the editor
        // later therefore does not make it run late.
        EXPECT_TRUE(first->done()) << "used up either way";
        node->removeFromParent();
    }
    // The flags go back to false, or the reload flag and editor flag of the last case would block
    // the runs that follow.
    manager->parameters()->storeBool("ULX_Reloaded", false);
    manager->parameters()->storeBool("ULX_Editor", false);

    // A clone runs again on its own first frame; the list is not searched.
    notes.clear();
    scene::FakeSceneNode* node = addBox();
    auto* first = withList(new CKestoAnimatorOnFirstFrame(manager), node, "first");
    first->animateNode(node, 0);
    // The original is done by now, but the clone does not copy that state and runs once itself.
    Held<scene::ISceneNodeAnimator> copy(first->clone(node, manager, nullptr));
    copy->animateNode(node, 0);
    EXPECT_EQ(notes, (std::vector<std::string>{"run first", "run first'"}));
    // The list does hold an action of type 3, the one the clone test finds through the list
    // itself. This trigger answers null because it does not look inside.
    EXPECT_EQ(first->findActionOfType(3), nullptr);
    // Without a scene manager there is no list run and no check.
    CKestoAnimatorOnFirstFrame lone(nullptr);
    // Even with no manager to read parameters from, the call marks the trigger as done.
    lone.animateNode(node, 0);
    EXPECT_TRUE(lone.done());
}

TEST_F(KestoTriggers, TheFactoryMakesAllThreeWithTheirDefaults)
{
    for (s32 type : {111, 112, 116}) {
        // The factory hands out the interface for the block through this pointer. It belongs to
        // the object in made and is not released separately. Passing null, as below, is allowed
        // when it is not needed.
        IKestoSerializationSupport* block = nullptr;
        Held<scene::ISceneNodeAnimator> made(scene::createKestoAnimator(type, manager, device->Cursor, &block));
        ASSERT_NE(made.get(), nullptr) << type;
        EXPECT_EQ(made->typeId(), type);
        EXPECT_NE(block, nullptr);
    }
    Held<scene::ISceneNodeAnimator> timer(scene::createKestoAnimator(111, manager, nullptr, nullptr));
    EXPECT_EQ(static_cast<CKestoAnimatorTimer*>(timer.get())->interval(), 5000);
    Held<io::CAttributes> out(new io::CAttributes());
    timer->writeAttributes(out.get());
    // Two entries for a trigger without a list: its own setting first, then one more. The
    // first-frame trigger follows the same pattern.
    ASSERT_EQ(out->count(), 2u);
    EXPECT_STREQ(out->nameAt(0), "IntervalMS");
    Held<scene::ISceneNodeAnimator> first(scene::createKestoAnimator(116, manager, nullptr, nullptr));
    EXPECT_FALSE(static_cast<CKestoAnimatorOnFirstFrame*>(first.get())->alsoOnReload());
    out->clear();
    first->writeAttributes(out.get());
    ASSERT_EQ(out->count(), 2u);
    EXPECT_STREQ(out->nameAt(0), "AlsoOnReload");
}

} // namespace
