// Events reach the triggers registered with the scene manager: in
// registration order, each trigger once per event; one registered while an
// event is offered (a trigger that clones its node registers at once) sees
// the events after it, and one unregistered meanwhile is passed over.

#include "tests/player/behaviours/BehaviourTestKinds.h"

#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeSceneNode.h"
#include "tests/support/Held.h"

#include <gtest/gtest.h>

using namespace ulx;
using namespace ulx::test;

namespace {

class BehaviourDispatch : public ::testing::Test
{
protected:
    BehaviourDispatch() : device(new BehaviourTestDevice()), manager(device->sceneManager()) {}
    ~BehaviourDispatch() override { device->releaseReference(); }

    // A node below the root with a registered trigger, both held by the
    // tree and the scene manager.
    TestTrigger* addTrigger(const char* name)
    {
        auto* node = new scene::FakeSceneNode(manager->rootNode(), manager, -1);
        auto* trigger = new TestTrigger(manager, node);
        trigger->setActionList(0, Held<CQBActionHandler>(listOf({new NotingAction(&notes, name)})).get());
        node->addAnimator(trigger);
        trigger->releaseReference();
        node->releaseReference();
        return trigger;
    }

    BehaviourTestDevice* device;
    scene::ISceneManager* manager;
    std::vector<std::string> notes;
};

TEST_F(BehaviourDispatch, EveryTriggerSeesEachEventOnceInRegistrationOrder)
{
    TestTrigger* first = addTrigger("first");
    TestTrigger* second = addTrigger("second");
    device->click(10, 10);
    EXPECT_EQ(notes, (std::vector<std::string>{"run first", "run second"}));
    EXPECT_EQ(first->Events, 2);
    EXPECT_EQ(second->Events, 2);
}

// The clone-on-click case: each release makes a clone of the node with its
// trigger, which registers in its constructor.
TEST_F(BehaviourDispatch, ATriggerRegisteredDuringAnEventSeesTheNextOne)
{
    TestTrigger* origin = addTrigger("origin");
    std::vector<TestTrigger*> all{origin};
    const auto cloneOnRelease = [&all](TestTrigger* self, const SEngineEvent& event) {
        if (event.kind != EEK_MOUSE || event.mouse.mouseKind != EMK_LEFT_RELEASED || all.size() >= 64)
            return;
        scene::ISceneNode* node = self->targetNode();
        scene::ISceneNode* copy = node->clone(node->parent(), self->sceneManager(), nullptr);
        ASSERT_NE(copy, nullptr);
        auto* made = static_cast<TestTrigger*>(copy->animators().getLast()->element);
        EXPECT_TRUE(made->isRegisteredForInput());
        all.push_back(made);
    };
    origin->OnEvent = cloneOnRelease;

    device->mouse(EMK_LEFT_RELEASED, 1, 1);
    ASSERT_EQ(all.size(), 2u) << "the clone did not see the event that made it";
    EXPECT_EQ(origin->Events, 1);
    EXPECT_EQ(all[1]->Events, 0);
    EXPECT_EQ(notes, std::vector<std::string>{"run origin"});

    device->mouse(EMK_LEFT_RELEASED, 1, 1);
    ASSERT_EQ(all.size(), 4u) << "each trigger of the event's start cloned once";
    EXPECT_EQ(origin->Events, 2);
    EXPECT_EQ(all[1]->Events, 1);
    EXPECT_EQ(all[2]->Events, 0);
    EXPECT_EQ(all[3]->Events, 0);
    EXPECT_EQ(notes, (std::vector<std::string>{"run origin", "run origin", "run origin'"}));
}

TEST_F(BehaviourDispatch, ATriggerUnregisteredByAnEarlierOneIsPassedOver)
{
    TestTrigger* first = addTrigger("first");
    TestTrigger* second = addTrigger("second");
    TestTrigger* third = addTrigger("third");
    // The second's node goes with it: only the scene manager's reference and
    // the dispatch's keep the trigger until the event is over.
    scene::ISceneNode* secondNode = second->targetNode();
    second->addReference();
    secondNode->removeFromParent();
    EXPECT_EQ(second->getReferenceCount(), 2);
    second->releaseReference();
    first->OnEvent = [second](TestTrigger*, const SEngineEvent&) { second->setTargetNode(nullptr); };

    device->mouse(EMK_LEFT_RELEASED, 1, 1);
    EXPECT_EQ(first->Events, 1);
    EXPECT_EQ(third->Events, 1);
    EXPECT_EQ(notes, (std::vector<std::string>{"run first", "run third"}));
    first->OnEvent = nullptr;
    device->mouse(EMK_LEFT_RELEASED, 1, 1);
    EXPECT_EQ(notes, (std::vector<std::string>{"run first", "run third", "run first", "run third"}));
}

// A first-frame or one-shot trigger leaves the list while it handles the
// event; the one after it still sees that event.
TEST_F(BehaviourDispatch, ATriggerThatUnregistersItselfLeavesTheNextOneItsEvent)
{
    TestTrigger* first = addTrigger("first");
    TestTrigger* second = addTrigger("second");
    first->OnEvent = [](TestTrigger* self, const SEngineEvent&) { self->setTargetNode(nullptr); };
    device->mouse(EMK_LEFT_RELEASED, 1, 1);
    EXPECT_EQ(second->Events, 1);
    EXPECT_EQ(notes, std::vector<std::string>{"run second"});
    device->mouse(EMK_LEFT_RELEASED, 1, 1);
    EXPECT_EQ(first->Events, 1);
    EXPECT_EQ(second->Events, 2);
}

TEST_F(BehaviourDispatch, ATriggerWhoseNodeLeftTheTreeStaysQuiet)
{
    TestTrigger* trigger = addTrigger("gone");
    trigger->addReference();
    trigger->targetNode()->removeFromParent();
    device->click(1, 1);
    EXPECT_EQ(trigger->Events, 2) << "still registered";
    EXPECT_TRUE(notes.empty()) << "but its node is not in the tree";
    trigger->setTargetNode(nullptr);
    trigger->releaseReference();
}

} // namespace
