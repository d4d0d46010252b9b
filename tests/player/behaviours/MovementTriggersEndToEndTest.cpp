// Timers, key and first-frame triggers and the movements end to end: a
// document written with the scene writer and wrapped by the document
// builder, loaded onto a device of driver 0 and entered as the player enters
// scenes, then driven by the fake clock (real time) and the stopped virtual
// timer (virtual time). A timer clones its node and moves it, animated; a
// key trigger toggles another node; a node follows an open path and stops
// at its end; two first-frame triggers save variables, one of them again
// after a reload.

#include "foundation/os/ulxOs.h"
#include "player/CKestoScene.h"
#include "player/KestoKeyNames.h"
#include "player/SPublishedSettings.h"
#include "player/behaviours/CKestoAnimatorFlyStraight.h"
#include "player/behaviours/CKestoAnimatorFollowPath.h"
#include "player/behaviours/CKestoAnimatorOnFirstFrame.h"
#include "player/behaviours/CKestoAnimatorOnKeyPress.h"
#include "player/behaviours/CKestoAnimatorTimer.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/CQBActionSetOrChangeAVariable.h"
#include "player/behaviours/CQBActionStoreLoadVariable.h"
#include "player/behaviours/CQBNodeActions.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/CKestoPathSceneNode.h"
#include "scene/SMesh.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "tests/player/nodes/KestoNodesDocument.h"
#include "tests/player/nodes/KestoPlayedDocument.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeControlInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using core::vector3df;

namespace {

// The ids are written into the document and survive the load, so after entry the tests find their
// nodes by them. Clones get ids of their own and are found by name instead.
constexpr s32 spawnerId = 5;
constexpr s32 lampId = 6;
constexpr s32 switchId = 7;
constexpr s32 trackId = 8;
constexpr s32 riderId = 9;
constexpr s32 greeterId = 10;
// Used both when the document is written and when frames are timed, so the halfway point of the
// path is 1000 ms after the start and its end 2000 ms after.
constexpr s32 pathTimeMs = 2000;
const vector3df trackAt(0, 0, 40);

// A small visible quad node of the tree, for the scene writer.
CKestoMeshSceneNode* addQuadNode(scene::ISceneManager* manager, s32 id, const char* name, const vector3df& at)
{
    // The new node starts with one reference for its creator. It is given up at the end because
    // the root node holds the child, so the returned pointer is borrowed and good only while the
    // tree lives.
    auto* node = new CKestoMeshSceneNode(nullptr, nullptr, manager->rootNode(), manager, id, at);
    node->setName(name);
    auto* mesh = new scene::SMesh();
    auto* buffer = quadBuffer(-1, -1, 1, 1, video::SColor(0xffffffffu), video::EMT_SOLID);
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    // The box is computed after the buffer is in the mesh; done earlier, it would not cover the
    // quad from -1 to 1.
    mesh->recalculateBoundingBox();
    node->setOwnMesh(mesh);
    mesh->releaseReference();
    node->releaseReference();
    return node;
}

CQBActionHandler* listOfActions(std::initializer_list<IQBAction*> actions)
{
    // Takes over the caller's reference to every action: the list holds its own, so the one from
    // `new` is released here. The list itself comes back with one reference that the caller has to
    // release or pass to attach().
    auto* list = new CQBActionHandler(nullptr, nullptr);
    for (IQBAction* a : actions) {
        list->add(a);
        a->releaseReference();
    }
    return list;
}

// Adds 1 to the variable, then saves it.
CQBActionHandler* countAndSave(const char* variable)
{
    // The order in the list matters, since the save stores what the variable holds at that moment.
    // Starting from nothing, the first run adds 1 and stores "1"; a second run of the same
    // variable stores "2".
    auto* add = new CQBActionSetOrChangeAVariable();
    add->VariableName = variable;
    add->Operation = CQBActionSetOrChangeAVariable::EO_ADD;
    add->Value = "1";
    auto* save = new CQBActionStoreLoadVariable();
    save->VariableName = variable;
    save->Load = false;
    return listOfActions({add, save});
}

// Hands the behaviour and its list over to the node and releases the caller's references to both.
// The list is set before the behaviour joins the node, and a null list is allowed for behaviours
// without actions, such as the path follower.
template <class Behaviour>
void attach(scene::ISceneNode* node, Behaviour* behaviour, CQBActionHandler* list)
{
    if (list) {
        behaviour->setActionList(0, list);
        list->releaseReference();
    }
    node->addAnimator(behaviour);
    behaviour->releaseReference();
}

std::vector<u8> buildDocument()
{
    // The authoring world is separate from the device the tests load into. It lives only for this
    // function, so what the tests see has been through the written bytes.
    KestoNodeWorld author;
    scene::ISceneManager* manager = author.manager;

    // The timer: clone the node (the clone list hides the visible clone
    // again), then move the node by (10, 0, 0) over 500 ms.
    scene::ISceneNode* spawner = addQuadNode(manager, spawnerId, "Spawner", vector3df(0, 0, 0));
    auto* hideClone = new CQBActionMakeSceneNodeInvisible();
    // Inside the clone list the current node is the fresh clone, not the node that was cloned, so
    // this hides the copy and leaves the source visible.
    hideClone->Node.currentNode = true;
    auto* clone = new CQBActionCloneSceneNode();
    clone->Node.currentNode = true;
    CQBActionHandler* cloneList = listOfActions({hideClone});
    clone->setCloneList(cloneList);
    cloneList->releaseReference();
    auto* move = new CQBActionChangeSceneNodePosition();
    move->Node.currentNode = true;
    // A relative move: from (0, 0, 0) by (10, 0, 0) over 500 ms, the node should be at (5, 0, 0)
    // after 250 ms.
    move->PositionType = CQBActionChangeSceneNodePosition::MOVE_BY_VECTOR;
    move->Vector = vector3df(10, 0, 0);
    move->MoveAnimated = true;
    move->TimeToMoveMs = 500;
    auto* timer = new scene::CKestoAnimatorTimer(manager);
    timer->setInterval(1000);
    // Cloning comes before moving. The copy is therefore taken at the start position and before
    // the move gives the source its flight animator, which the clone must not have.
    attach(spawner, timer, listOfActions({clone, move}));

    // The key trigger on one node toggles another.
    addQuadNode(manager, lampId, "Lamp", vector3df(0, 5, 0));
    scene::ISceneNode* lightSwitch = addQuadNode(manager, switchId, "Switch", vector3df(0, -5, 0));
    auto* toggle = new CQBActionMakeSceneNodeInvisible();
    // The target is named by id rather than as the current node, because the trigger sits on the
    // switch while the lamp is what changes.
    toggle->Node.id = lampId;
    auto* key = new scene::CKestoAnimatorOnKeyPress(manager);
    key->setKey(getKeyCodeFromName("A"));
    key->setKeyEvent(scene::CKestoAnimatorOnKeyPress::KEY_PRESSED_DOWN);
    attach(lightSwitch, key, listOfActions({toggle}));

    // An open path of the node's default points, and a rider on it.
    auto* track = new CKestoPathSceneNode(nullptr, manager->rootNode(), manager, trackId, trackAt);
    // The follower finds its path by this name, so it has to match the text given to setPathName
    // below.
    track->setName("Track");
    track->releaseReference();
    scene::ISceneNode* rider = addQuadNode(manager, riderId, "Rider", vector3df(50, 50, 50));
    auto* follow = new scene::CKestoAnimatorFollowPath(manager);
    follow->setPathName("Track");
    follow->setTimeNeeded(pathTimeMs);
    // The value 1 makes the follower stop at the last point; the path test reads the same number
    // back after the load.
    follow->setWhenEndReached(1);
    attach(rider, follow, nullptr);

    // Two first-frame triggers; only the second runs after a reload.
    scene::ISceneNode* greeter = addQuadNode(manager, greeterId, "Greeter", vector3df(0, 0, 10));
    // The plain trigger is attached before the reload one. The last test relies on that order when
    // it asks the node for its first-frame animator and expects the plain one.
    attach(greeter, new scene::CKestoAnimatorOnFirstFrame(manager), countAndSave("greeted"));
    auto* again = new scene::CKestoAnimatorOnFirstFrame(manager);
    again->setAlsoOnReload(true);
    attach(greeter, again, countAndSave("welcomed"));

    auto* scene = new CKesto3DScene(manager);
    // The reload test asks for the scene by this name.
    scene->setName("moving");
    KestoDocumentBuilder doc;
    // The writer gets the driver before anything is written, and the calls after it follow the
    // order of the stream: header, scene, start scene, end.
    doc.writer().setVideoDriver(author.driver);
    doc.header().begin(1);
    doc.scene(CKestoScene::KIND_3D, [&](CKestoSerializer& w) { scene->write(&w); });
    doc.startScene(0);
    doc.end();
    scene->releaseReference();
    return doc.bytes();
}

const std::vector<u8>& document()
{
    // Built once, on the first call, and kept until the process ends, so the references handed out
    // stay valid and all tests load the same bytes.
    static const std::vector<u8> made = buildDocument();
    return made;
}

// Runs the loaded document on two independent clocks: the timer behaviour counts real time, while
// flights and paths follow virtual time. With the virtual timer stopped, virtual time changes only
// where a test sets it, and the destructor starts the timer again for tests that follow.
class MovementTriggersEndToEnd : public PlayedDocument
{
protected:
    MovementTriggersEndToEnd() { os::stopTimer(); }
    ~MovementTriggersEndToEnd() override { os::startTimer(); }

    void SetUp() override
    {
        SDeviceCreationRecord record;
        record.driverType = EDT_NULL;
        OstriluxDevice* device = createWin32DeviceFromParameters(record);
        ASSERT_NE(device, nullptr);
        // The reload reads the document again where the player finds it.
        if (player.executableFile)
            player.executableFile->releaseReference();
        // The fixture's file replaces the player's earlier one, whose reference was released just
        // above. The settings then describe a document that starts at offset 0 and fills the whole
        // file.
        player.executableFile = fileOver(document());
        player.settings.magic = SPublishedSettings::VALID_MAGIC;
        player.settings.documentOffset = 0;
        player.settings.documentSize = static_cast<u32>(document().size());
        // Set before the scene is entered, so loading already sees the virtual time from which the
        // tests count.
        os::setVirtualTime(virtualMs);
        ASSERT_TRUE(enter(device, document()));
    }

    // A frame at the virtual time, real time moving on by `realMs`.
    void frameAt(u32 atVirtualMs, u32 realMs = 16)
    {
        virtualMs = atVirtualMs;
        os::setVirtualTime(virtualMs);
        // frame() accounts for 16 ms of real time itself, so only the rest is added here. For 984
        // ms the clock is advanced by 968 and the frame brings the other 16.
        clock.advanceMs(realMs - 16);
        frame();
    }

    // Looks in the fixture's current manager and gives null for an unknown id. After a reload
    // `manager` has to be set anew before this is used.
    scene::ISceneNode* node(s32 id) { return manager->nodeById(id, nullptr); }
    size_t count(const std::string& call)
    {
        const auto& calls = control.fake().Calls;
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }
    std::vector<scene::ISceneNode*> nodesNamed(const char* name)
    {
        // Looks at the direct children of the root only, which is where the document's nodes and
        // the clones sit. A clone keeps its source's name, so the size is one plus the number of
        // clones.
        std::vector<scene::ISceneNode*> out;
        for (auto* it = manager->rootNode()->children().getFirst(); it; it = it->next)
            if (std::string(it->element->name()) == name)
                out.push_back(it->element);
        return out;
    }

    ControlInterfaceInstalled control;
    u32 virtualMs = 20000;
};

void expectNear(const vector3df& a, const vector3df& b, f32 tolerance = 1e-3f)
{
    EXPECT_NEAR(a.X, b.X, tolerance);
    EXPECT_NEAR(a.Y, b.Y, tolerance);
    EXPECT_NEAR(a.Z, b.Z, tolerance);
}

TEST_F(MovementTriggersEndToEnd, ATimerClonesItsNodeAndMovesItAnimatedOnRealTime)
{
    frameAt(virtualMs);
    scene::ISceneNode* spawner = node(spawnerId);
    ASSERT_NE(spawner, nullptr);
    auto* timer = dynamic_cast<scene::CKestoAnimatorTimer*>(spawner->animatorOfType(scene::EKAT_TIMER));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    ASSERT_EQ(nodesNamed("Spawner").size(), 1u);

    // Real time since the load: 16 ms so far. Nothing at 1000 ms, once
    // after more.
    frameAt(virtualMs, 984);
    EXPECT_EQ(nodesNamed("Spawner").size(), 1u) << "not more than the interval yet";
    // 16 + 984 made exactly 1000 ms, which is not enough because the timer waits for strictly more
    // than its interval. This single millisecond brings the total to 1001.
    frameAt(virtualMs, 1);
    ASSERT_EQ(nodesNamed("Spawner").size(), 2u) << "one run";
    // Both clocks are noted at the run: the flight is measured from the virtual time, the next
    // timer run from the real one.
    const u32 ranAt = virtualMs;
    const u32 ranAtReal = os::realTimeMs();
    frameAt(virtualMs, 16);
    EXPECT_EQ(nodesNamed("Spawner").size(), 2u) << "at most once per interval";

    auto* flight = dynamic_cast<scene::CKestoAnimatorFlyStraight*>(spawner->animatorOfType(scene::EKAT_FLY_STRAIGHT));
    ASSERT_NE(flight, nullptr);
    frameAt(ranAt + 250);
    expectNear(spawner->position(), vector3df(5, 0, 0));
    // One millisecond past the 500 ms of the move. By then the position is set to the exact
    // target, so it is compared for equality and not within a tolerance.
    frameAt(ranAt + 501);
    EXPECT_EQ(spawner->position(), vector3df(10, 0, 0));
    EXPECT_EQ(spawner->animatorOfType(scene::EKAT_FLY_STRAIGHT), nullptr) << "the flight removed itself";
    EXPECT_EQ(spawner->parent(), manager->rootNode()) << "a move's flight leaves its node alone";

    // The clone: a fresh id, hidden by its list, where the source was, with
    // a timer of its own and none of the source's flight.
    std::vector<scene::ISceneNode*> spawners = nodesNamed("Spawner");
    ASSERT_EQ(spawners.size(), 2u);
    // The three frames since the run took 48 ms of real time, far less than an interval, so there
    // is one clone. It is picked by comparing with the source, whatever the order of the children.
    scene::ISceneNode* copy = spawners[0] == spawner ? spawners[1] : spawners[0];
    std::set<s32> ids;
    for (auto* it = manager->rootNode()->children().getFirst(); it; it = it->next)
        if (it->element != copy)
            ids.insert(it->element->id());
    EXPECT_EQ(ids.count(copy->id()), 0u) << "fresh id " << copy->id();
    EXPECT_GE(copy->id(), 0);
    EXPECT_FALSE(copy->isVisible());
    EXPECT_TRUE(spawner->isVisible());
    EXPECT_EQ(copy->position(), vector3df(0, 0, 0));
    auto* ownTimer = dynamic_cast<scene::CKestoAnimatorTimer*>(copy->animatorOfType(scene::EKAT_TIMER));
    ASSERT_NE(ownTimer, nullptr);
    EXPECT_NE(ownTimer, timer);
    EXPECT_EQ(ownTimer->interval(), 1000);
    EXPECT_EQ(ownTimer->lastRunTime(), ranAtReal) << "its interval starts at its construction";
    EXPECT_EQ(copy->animatorOfType(scene::EKAT_FLY_STRAIGHT), nullptr);

    // The clone's timer acts on the clone once it shows; the hidden source
    // stays put.
    spawner->setVisible(false);
    copy->setVisible(true);
    const u32 secondRun = virtualMs;
    // Steps to 1001 ms after the first run, which is also when the clone's timer was made. With 48
    // ms already gone the step is 953 ms.
    frameAt(virtualMs, static_cast<u32>(ranAtReal + 1001 - os::realTimeMs()));
    // Two nodes became three, so one timer ran. Had the hidden source's timer run as well, there
    // would be four.
    EXPECT_EQ(nodesNamed("Spawner").size(), 3u);
    frameAt(secondRun + 250);
    expectNear(copy->position(), vector3df(5, 0, 0));
    EXPECT_EQ(spawner->position(), vector3df(10, 0, 0));
}

TEST_F(MovementTriggersEndToEnd, AKeyTriggerTogglesAnotherNodeOnEveryKeyDownOfItsKey)
{
    frameAt(virtualMs);
    scene::ISceneNode* lamp = node(lampId);
    ASSERT_NE(lamp, nullptr);
    // The trigger is found on the switch, not on the lamp it acts on.
    auto* trigger = dynamic_cast<scene::CKestoAnimatorOnKeyPress*>(node(switchId)->animatorOfType(scene::EKAT_ON_KEY_PRESS));
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->key(), 65);
    EXPECT_TRUE(lamp->isVisible());

    // The lamp starts visible and three key-downs arrive with no release between them, so it goes
    // hidden, shown, hidden. A trigger that ignored repeats would stay at hidden after the first.
    const bool expected[] = {false, true, false};
    for (const bool visible : expected) {
        player.handleEvent(keyEvent(65, true, u'a'));
        EXPECT_EQ(lamp->isVisible(), visible) << "a repeat counts as a key-down";
    }
    player.handleEvent(keyEvent(65, false, u'a'));
    player.handleEvent(keyEvent(66, true, u'b'));
    EXPECT_FALSE(lamp->isVisible()) << "neither a release nor another key";
    player.handleEvent(keyEvent(65, true, u'a'));
    EXPECT_TRUE(lamp->isVisible());
}

TEST_F(MovementTriggersEndToEnd, AFollowPathWithStopReachesTheLastPointAtItsTimeAndStaysThere)
{
    const u32 start = virtualMs;
    // The first step only takes the node; the path is looked up from the
    // next one on.
    frameAt(start);
    frameAt(start);
    scene::ISceneNode* rider = node(riderId);
    auto* track = dynamic_cast<CKestoPathSceneNode*>(node(trackId));
    ASSERT_NE(rider, nullptr);
    ASSERT_NE(track, nullptr);
    auto* follow = dynamic_cast<scene::CKestoAnimatorFollowPath*>(rider->animatorOfType(scene::EKAT_FOLLOW_PATH));
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->pathNode(), track);
    EXPECT_EQ(follow->whenEndReached(), 1);
    // The first draw was at `start`, and the positions below are expected at offsets from that
    // time, although the path was only found in the second frame.
    EXPECT_EQ(manager->firstDrawTime(), start);
    const vector3df last = track->getPointAbsolutePosition(track->pointCount() - 1);
    // The last of the default points lies 20 units along X from the node, so its absolute position
    // is (20, 0, 40).
    EXPECT_EQ(last, trackAt + vector3df(20, 0, 0));

    // The rider began at (50, 50, 50), well away from the track, so a match with the point at 0.5
    // can only come from the follower.
    frameAt(start + pathTimeMs / 2);
    expectNear(rider->position(), track->getPositionAt(0.5f));
    frameAt(start + pathTimeMs);
    expectNear(rider->position(), last);
    // 6100 ms is three full passes and 100 ms more. A follower that started over would be near the
    // beginning of the path, so being at the last point shows that it stopped.
    frameAt(start + 3 * pathTimeMs + 100);
    expectNear(rider->position(), last);
}

TEST_F(MovementTriggersEndToEnd, AFirstFrameTriggerRunsOnEntryAndAfterAReloadOnlyWhenAskedTo)
{
    // Entering the scene has loaded the triggers but not run them; they wait for a drawn frame.
    EXPECT_EQ(count("save greeted"), 0u) << "not before the first frame";
    frameAt(virtualMs);
    frameAt(virtualMs + 16);
    EXPECT_EQ(count("save greeted"), 1u);
    EXPECT_EQ(count("save welcomed"), 1u);
    EXPECT_EQ(control.fake().Stored["greeted"], "1");

    scene::ISceneManager* before = manager;
    player.reloadScene("moving");
    // reloadScene replaces the player's scene manager, and node() works on the fixture's pointer,
    // so it has to follow.
    manager = player.currentSceneManager;
    ASSERT_NE(manager, before) << "entered anew";
    EXPECT_TRUE(manager->parameters()->fetchBool("ULX_Reloaded"));
    frameAt(virtualMs + 16);
    frameAt(virtualMs + 16);
    EXPECT_EQ(count("save greeted"), 1u) << "used up by the reload";
    EXPECT_EQ(count("save welcomed"), 2u) << "\"AlsoOnReload\"";
    // The variable kept its value of 1 across the reload, and the second run made it 2 before
    // saving.
    EXPECT_EQ(control.fake().Stored["welcomed"], "2");
    // The plain trigger counts as done in the new scene although its list did not run there, which
    // is how it stays silent in later frames too.
    auto* plain = dynamic_cast<scene::CKestoAnimatorOnFirstFrame*>(node(greeterId)->animatorOfType(scene::EKAT_ON_FIRST_FRAME));
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->done());
}

} // namespace
