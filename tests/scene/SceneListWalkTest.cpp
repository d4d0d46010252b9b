// Callbacks that change the list their caller is walking: animators that
// take other animators off their node or clear the scene during the frame,
// receivers that register, unregister or release receivers while an event
// is offered, and nodes whose draw removes a node listed for a later pass.
// Each walk runs over what the list held when it began and passes over the
// entries that left it meanwhile.

#include "scene/CSceneManager.h"

#include "foundation/os/ulxOs.h"
#include "scene/ICameraSceneNode.h"

#include "SceneManagerTestSupport.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace ulx::scene::test {
namespace {

// An animator that logs its calls and its destruction by label and runs
// what the test gives it. Like a real behaviour it still touches its own
// members after the callback returns.
class ScriptedAnimator : public ISceneNodeAnimator
{
public:
    ScriptedAnimator(std::string label, CallLog* log) : Label(std::move(label)), Log(log) {}
    ~ScriptedAnimator() override
    {
        // Logged before the callback runs, so anything the callback sets off appears after this
        // entry.
        Log->push_back("destroy " + Label);
        if (OnDestroy)
            OnDestroy();
    }

    void animateNode(ISceneNode* node, u32) override
    {
        Log->push_back("animate " + Label);
        if (OnAnimate)
            OnAnimate(node);
        // This write is valid only while the object exists. When OnAnimate drops the node's
        // reference, whoever made the call must still hold one of its own.
        ++Calls;
    }
    ISceneNodeAnimator* clone(ISceneNode*, ISceneManager*, void*) override { return nullptr; }
    // Asks to be handed the events that reach a camera; the camera tests below depend on it.
    bool wantsCameraEvents() const override { return true; }
    bool handleEvent(const SEngineEvent&) override
    {
        Log->push_back("event " + Label);
        // Without a script the answer is false, which leaves the event to the next in line.
        const bool taken = OnEvent ? OnEvent() : false;
        ++Calls;
        return taken;
    }
    void nodeRemoved() override
    {
        Log->push_back("nodeRemoved " + Label);
        if (OnRemoved)
            OnRemoved();
        ++Calls;
    }

    std::string Label;
    CallLog* Log;
    s32 Calls = 0;
    std::function<void(ISceneNode*)> OnAnimate;
    std::function<bool()> OnEvent;
    std::function<void()> OnRemoved;
    std::function<void()> OnDestroy;
};

// A pass node that logs its destruction and, once, removes another node
// from the tree when it draws.
class RemovingNode : public PassNode
{
public:
    using PassNode::PassNode;
    // Label and Log belong to the base class, so they still exist while this body runs. The entry
    // therefore comes before the base class lets go of the node's animators.
    ~RemovingNode() override { Log->push_back("destroy " + Label); }
    void draw() override
    {
        PassNode::draw();
        // The pointer is emptied before the removal, so drawing again in a later frame doesn't
        // reach for a node that may be gone.
        if (Victim)
            std::exchange(Victim, nullptr)->removeFromParent();
    }
    ISceneNode* Victim = nullptr;
};

// The attach, receiver and add helpers give up their own reference before returning. The pointers
// they return are borrowed and dangle once the list or tree lets go, and that is what makes the
// destroy entries in the log meaningful.
class SceneListWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        os::updateRealTime();
        driver = new CallLogDriver();
        manager = new CSceneManager(driver, nullptr, nullptr);
    }
    void TearDown() override
    {
        // Null when a test has already released the manager to watch its destruction.
        if (manager)
            manager->releaseReference();
        driver->releaseReference();
    }

    // The node's list holds the only reference.
    ScriptedAnimator* attach(ISceneNode* node, const char* label)
    {
        auto* animator = new ScriptedAnimator(label, &log);
        node->addAnimator(animator);
        animator->releaseReference();
        return animator;
    }
    // The receiver list holds the only reference.
    ScriptedAnimator* receiver(const char* label)
    {
        auto* animator = new ScriptedAnimator(label, &log);
        manager->registerEventReceiver(animator);
        animator->releaseReference();
        return animator;
    }
    // The tree holds the only reference.
    RemovingNode* add(const char* label, s32 pass = -1)
    {
        // With the default pass of -1 the node is not drawn, so tests about animators see no draw
        // entries in their log.
        auto* node = new RemovingNode(manager->rootNode(), manager, label, pass, &log);
        node->releaseReference();
        return node;
    }
    void nextMillisecond()
    {
        // Moving the fake clock isn't enough: the engine works with the time it took over at the
        // last updateRealTime.
        clock.advanceMs(1);
        os::updateRealTime();
    }

    CallLog log;
    ulx::test::FakeClock clock;
    CallLogDriver* driver = nullptr;
    CSceneManager* manager = nullptr;
    SEngineEvent event{};
};

// "b" was in the list when the walk began but has left it by its turn, so it is destroyed without
// being animated. "a" must outlive its own callback, after which it still counts the call.
TEST_F(SceneListWalk, AnAnimatorThatRemovesEveryAnimatorOfItsNodeEndsTheAnimatorWalk)
{
    RemovingNode* node = add("node");
    attach(node, "a")->OnAnimate = [](ISceneNode* n) { n->removeAllAnimators(); };
    attach(node, "b");

    manager->drawAll(nullptr, nullptr);
    EXPECT_EQ((CallLog{"animate a", "destroy a", "destroy b"}), log);
    EXPECT_TRUE(node->animators().empty());
}

// The sibling leaves the tree before the walk reaches it, so neither it nor its animator is
// animated. A node's entry comes before that of its animator, because the destructor body of the
// node runs before its base class releases the animators.
TEST_F(SceneListWalk, AnAnimatorThatClearsTheSceneEndsTheWalkOverItsNodesSiblings)
{
    RemovingNode* first = add("first");
    RemovingNode* sibling = add("sibling");
    attach(first, "a")->OnAnimate = [this](ISceneNode*) { manager->clear(); };
    attach(sibling, "b");

    manager->drawAll(nullptr, nullptr);
    EXPECT_EQ((CallLog{"animate a", "destroy first", "destroy a", "destroy sibling", "destroy b"}), log);
    EXPECT_TRUE(manager->children().empty());
}

// The camera is called directly, not through the manager. The script answers false, so the walk is
// ended by the emptied list and not by a taken event.
TEST_F(SceneListWalk, ACameraAnimatorThatRemovesEveryAnimatorOfTheCameraEndsTheEventWalk)
{
    ICameraSceneNode* camera = manager->addCameraNode(nullptr, core::vector3df(), core::vector3df(0, 0, 1), -1);
    attach(camera, "a")->OnEvent = [camera] {
        camera->removeAllAnimators();
        return false;
    };
    attach(camera, "b");

    EXPECT_FALSE(camera->handleEvent(event));
    EXPECT_EQ((CallLog{"event a", "destroy a", "destroy b"}), log);
}

// Each animator leaves the list while the node is telling its animators about the removal. The
// second one must still hear of it, although the first has already shortened the list.
TEST_F(SceneListWalk, AnimatorsThatDetachThemselvesWhenTheirNodeIsDeletedAreAllTold)
{
    RemovingNode* node = add("doomed");
    for (const char* label : {"a", "b"}) {
        ScriptedAnimator* animator = attach(node, label);
        animator->OnRemoved = [node, animator] { node->removeAnimator(animator); };
    }
    manager->queueNodeDeletion(node, 0);

    nextMillisecond();
    manager->drawAll(nullptr, nullptr);
    // The frame animates the node once more before it deletes it. The animators have detached
    // themselves by then, so they go before the node, the reverse of the order seen when the scene
    // is cleared.
    const CallLog expected = {"animate a",      "animate b", "nodeRemoved a", "nodeRemoved b",
                              "destroy a",      "destroy b", "destroy doomed"};
    EXPECT_EQ(expected, log);
    EXPECT_TRUE(manager->children().empty());
}

// Receivers r1 and r2 are registered in this order; r1 does `action` when
// it is offered the first event and answers false.
struct ReceiverCase
{
    // Also serves as the name of the test case, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    std::function<void(CSceneManager*, ScriptedAnimator* r1, ScriptedAnimator* r2, ScriptedAnimator* late)> action;
    // What the log holds after the first event, including receivers destroyed by it. The log is
    // then emptied, so secondEvent shows just who is still registered.
    CallLog firstEvent;
    CallLog secondEvent;
};

class SceneListWalkReceivers : public SceneListWalk, public ::testing::WithParamInterface<ReceiverCase>
{
};

TEST_P(SceneListWalkReceivers, AnEventGoesToTheReceiversRegisteredWhenItWasPosted)
{
    const ReceiverCase& c = GetParam();
    // The test keeps its own reference, so the receiver exists whether or not a case registers it.
    // It is released after the last comparison, so a "destroy late" entry can't disturb the
    // results.
    auto* late = new ScriptedAnimator("late", &log);
    ScriptedAnimator* r1 = receiver("r1");
    ScriptedAnimator* r2 = receiver("r2");
    bool done = false;
    r1->OnEvent = [&] {
        // The flag is set before the action runs, so the action happens on the first event and not
        // on the second.
        if (!std::exchange(done, true))
            c.action(manager, r1, r2, late);
        return false;
    };

    EXPECT_FALSE(manager->postEvent(event));
    EXPECT_EQ(c.firstEvent, log);
    log.clear();
    EXPECT_FALSE(manager->postEvent(event));
    EXPECT_EQ(c.secondEvent, log);
    late->releaseReference();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneListWalkReceivers,
    ::testing::Values(
        ReceiverCase{"RegistersAnother",
                     [](CSceneManager* m, ScriptedAnimator*, ScriptedAnimator*, ScriptedAnimator* late) {
                         // "late" joins while the event is under way and is not offered it; the
                         // second event reaches it after r2.
                         m->registerEventReceiver(late);
                     },
                     {"event r1", "event r2"},
                     {"event r1", "event r2", "event late"}},
        ReceiverCase{"UnregistersItself",
                     [](CSceneManager* m, ScriptedAnimator* r1, ScriptedAnimator*, ScriptedAnimator*) {
                         // r1 is kept until the event has gone round: its destruction is logged
                         // after r2 has been offered the event, not in the middle of r1's own
                         // call.
                         m->unregisterEventReceiver(r1);
                     },
                     {"event r1", "event r2", "destroy r1"},
                     {"event r2"}},
        ReceiverCase{"UnregistersTheNext",
                     [](CSceneManager* m, ScriptedAnimator*, ScriptedAnimator* r2, ScriptedAnimator*) {
                         // r2 was registered when the event was posted but is gone before its
                         // turn, so it is destroyed without seeing the event.
                         m->unregisterEventReceiver(r2);
                     },
                     {"event r1", "destroy r2"},
                     {"event r1"}},
        ReceiverCase{"ClearsTheScene",
                     [](CSceneManager* m, ScriptedAnimator*, ScriptedAnimator*, ScriptedAnimator*) {
                         // The empty second list says that clearing the scene drops the receivers
                         // as well as the nodes.
                         m->clear();
                     },
                     {"event r1", "destroy r1", "destroy r2"},
                     {}}),
    [](const ::testing::TestParamInfo<ReceiverCase>& info) { return std::string(info.param.name); });

// Destroying a receiver calls back into the manager while the manager is emptying its receiver
// list. Each one must be destroyed exactly once, in order of registration, and the list must be
// usable afterwards.
TEST_F(SceneListWalk, ClearingReleasesReceiversThatUnregisterThemselvesWhenDestroyed)
{
    for (const char* label : {"r1", "r2", "r3"}) {
        ScriptedAnimator* r = receiver(label);
        r->OnDestroy = [this, r] { manager->unregisterEventReceiver(r); };
    }
    manager->clear();
    EXPECT_EQ((CallLog{"destroy r1", "destroy r2", "destroy r3"}), log);
    log.clear();
    EXPECT_FALSE(manager->postEvent(event));
    EXPECT_TRUE(log.empty());
}

// The camera added last is the active one. Switching to the other camera drops the last reference
// in the middle of the event, yet "b" is still in the camera's list and must get its turn before
// camera and animators are destroyed.
TEST_F(SceneListWalk, TheActiveCameraLivesThroughAnEventThatSwitchesAwayFromIt)
{
    ICameraSceneNode* next = manager->addCameraNode(nullptr, core::vector3df(), core::vector3df(0, 0, 1), -1);
    ICameraSceneNode* camera = manager->addCameraNode(nullptr, core::vector3df(), core::vector3df(0, 0, 1), -1);
    ASSERT_EQ(camera, manager->activeCamera());
    camera->removeFromParent();  // the manager's active camera reference is its last
    attach(camera, "a")->OnEvent = [this, next] {
        manager->setActiveCamera(next);
        return false;
    };
    attach(camera, "b");

    EXPECT_FALSE(manager->postEvent(event));
    EXPECT_EQ((CallLog{"event a", "event b", "destroy a", "destroy b"}), log);
    EXPECT_EQ(next, manager->activeCamera());
}

// A node drawn in pass `remover` removes a node listed for the later pass
// `victim`, whose only other reference was the tree's.
struct PassCase
{
    const char* name;
    s32 remover;
    s32 victim;
};

class SceneListWalkPasses : public SceneListWalk, public ::testing::WithParamInterface<PassCase>
{
};

// Both nodes are listed for their passes before anything is drawn, and the pass list holds a
// reference. FirstThenSolid therefore logs the remover in pass 0, the victim in pass 5 and then
// the victim's destruction.
TEST_P(SceneListWalkPasses, ANodeRemovedByAnEarlierDrawIsStillDrawnAndReleasedAfterTheFrame)
{
    const PassCase& c = GetParam();
    RemovingNode* remover = add("remover", c.remover);
    remover->Victim = add("victim", c.victim);

    manager->drawAll(nullptr, nullptr);
    const CallLog expected = {"draw remover in pass " + std::to_string(c.remover),
                              "draw victim in pass " + std::to_string(c.victim), "destroy victim"};
    EXPECT_EQ(expected, log);
    log.clear();
    // The victim is no longer in the tree, so it isn't listed again, and the remover has no victim
    // left.
    manager->drawAll(nullptr, nullptr);
    EXPECT_EQ((CallLog{"draw remover in pass " + std::to_string(c.remover)}), log);
}

// The victim's pass comes after the remover's in each pair. The other way round, the victim would
// already have been drawn when it is removed.
INSTANTIATE_TEST_SUITE_P(Cases, SceneListWalkPasses,
                         ::testing::Values(PassCase{"FirstThenSolid", ESNRP_FIRST, ESNRP_SOLID},
                                           PassCase{"CameraThenLight", ESNRP_CAMERA, ESNRP_LIGHT},
                                           PassCase{"SkyBoxThenTransparent", ESNRP_SKY_BOX, ESNRP_TRANSPARENT},
                                           PassCase{"SolidThenShadow", ESNRP_SOLID, ESNRP_SHADOW},
                                           PassCase{"TransparentThenLast", ESNRP_TRANSPARENT, ESNRP_LAST}),
                         [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

// No frame follows that would empty the pass list, so releasing its entries is left to the
// destruction of the manager.
TEST_F(SceneListWalk, ANodeListedOutsideAFrameIsReleasedWithTheManager)
{
    RemovingNode* node = add("listed");
    EXPECT_TRUE(manager->registerNodeForPass(node, ESNRP_SOLID));
    node->removeFromParent();
    EXPECT_TRUE(log.empty()) << "the pass list holds the node";
    manager->releaseReference();
    // Keeps TearDown from releasing the manager a second time.
    manager = nullptr;
    EXPECT_EQ((CallLog{"destroy listed"}), log);
}

} // namespace
} // namespace ulx::scene::test
