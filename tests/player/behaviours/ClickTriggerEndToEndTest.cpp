// The click road end to end inside the process: the click document, loaded
// onto a device of driver 0 and entered as the player enters scenes, takes
// mouse events through the player's event handler; the trigger's list
// changes, tests and saves variables through the fake control interface.

#include "tests/player/behaviours/ClickDocument.h"

#include "scene/IMetaTriangleSelector.h"
#include "scene/ISceneCollisionManager.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "tests/player/nodes/KestoPlayedDocument.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeControlInterface.h"

#include <algorithm>

using namespace ulx;
using namespace ulx::test;

namespace {

// Adds the fake control interface to the played document, so that what the trigger's actions do to
// variables can be read back as values and as a log of calls.
class ClickTriggerEndToEnd : public PlayedDocument
{
protected:
    // Counts whole entries of the log, not parts of them: "changed score" does not match a longer
    // text that contains it.
    size_t count(const std::string& call)
    {
        const auto& calls = control.fake().Calls;
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }
    // Goes through the player and not straight to the trigger, so a trigger that is not registered
    // for input would fail the test.
    void post(EMouseEventKind kind, const core::position2di& at) { player.handleEvent(mouseEvent(kind, at.X, at.Y)); }

    ControlInterfaceInstalled control;
};

TEST_F(ClickTriggerEndToEnd, ReleasesOverTheMeshNodeCountScoreAndGiveTheBonus)
{
    SDeviceCreationRecord record;
    record.driverType = EDT_NULL;
    record.windowWidth = 320;
    record.windowHeight = 240;
    OstriluxDevice* device = createWin32DeviceFromParameters(record);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(enter(device, clickDocument()));
    // The trigger registers for input during its first frame, so a frame has to pass before the
    // first event is posted.
    frame();

    scene::ISceneNode* target = manager->nodeByName("Target", nullptr);
    scene::ISceneNode* holder = manager->nodeByName("Holder", nullptr);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(holder, nullptr);
    auto* trigger = dynamic_cast<scene::CKestoAnimatorOnClick*>(target->animatorOfType(107));
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(trigger->isRegisteredForInput()) << "at its first frame";
    EXPECT_FALSE(trigger->occlusionTest());
    EXPECT_EQ(trigger->worldSelector(), static_cast<scene::ITriangleSelector*>(player.currentWorldSelector)) << "handed out on the first entry";

    // The square reaches from -10 to 10, so (2, 3) lies on it and x = 15 lies beside it.
    const core::position2di over = manager->collisionManager()->screenPointOf(core::vector3df(2, 3, 0), nullptr);
    const core::position2di outside = manager->collisionManager()->screenPointOf(core::vector3df(15, 0, 0), nullptr);
    ASSERT_TRUE(over.X > 0 && over.X < 320 && over.Y > 0 && over.Y < 240);

    post(EMK_LEFT_PRESSED, over);
    EXPECT_EQ(control.fake().value("score"), "missing") << "a press changes nothing";
    post(EMK_LEFT_RELEASED, over);
    EXPECT_EQ(control.fake().value("score"), "float 1");
    EXPECT_EQ(control.fake().value("bonus"), "missing");
    frame();
    post(EMK_LEFT_RELEASED, over);
    EXPECT_EQ(control.fake().value("score"), "float 2");
    // The addition leaves a number and the setting leaves the text it was given, hence "float 2"
    // beside "text 1".
    EXPECT_EQ(control.fake().value("bonus"), "text 1");
    // Two runs change and save the score twice, but the bonus is set once because 1 is not bigger
    // than 1 in the first run.
    EXPECT_EQ(count("changed score"), 2u);
    EXPECT_EQ(count("changed bonus"), 1u);
    EXPECT_EQ(count("save score"), 2u);
    EXPECT_EQ(control.fake().Stored["score"], "2");

    // The length of the whole log is the yardstick, so a logged call of another kind would be
    // noticed too.
    const size_t calls = control.fake().Calls.size();
    post(EMK_LEFT_RELEASED, outside);
    for (const core::position2di corner : {core::position2di(5, 5), core::position2di(315, 235)})
        post(EMK_LEFT_RELEASED, corner);
    // The parent is hidden and not the target itself: a node below a hidden parent must not take
    // clicks either.
    holder->setVisible(false);
    post(EMK_LEFT_RELEASED, over);
    EXPECT_EQ(control.fake().Calls.size(), calls) << "nothing ran";
    EXPECT_EQ(control.fake().value("score"), "float 2");
    // The step from 2 to 3 shows that the ignored releases were dropped and not saved up for
    // later.
    holder->setVisible(true);
    post(EMK_LEFT_RELEASED, over);
    EXPECT_EQ(control.fake().value("score"), "float 3");
}

} // namespace
