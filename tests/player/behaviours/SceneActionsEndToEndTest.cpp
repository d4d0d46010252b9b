// The scene-actions document in process: loaded onto a device of driver 0
// and entered as the player enters scenes, with the fake control interface
// and script engine recording what the actions ask for. The second scene
// is entered directly, since the fake only records the switch.

#include "foundation/device/OstriluxDevice.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/CKesto2DOverlayNode.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "tests/player/behaviours/SceneActionsDocument.h"
#include "tests/player/nodes/KestoPlayedDocument.h"
#include "tests/support/FakeControlInterface.h"
#include "tests/support/FakeScriptEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace ulx;
using namespace ulx::test;

namespace {

// Built on the first call and kept for the whole run, so the tests of this file load identical
// bytes.
const std::vector<u8>& document()
{
    static const std::vector<u8> made = sceneActionsDocument();
    return made;
}

class SceneActionsEndToEnd : public PlayedDocument
{
protected:
    void SetUp() override
    {
        // Connected before the document is entered, so that a script run from the first frame on
        // is already recorded.
        control.fake().ScriptEngine = &script;
        SDeviceCreationRecord record;
        record.driverType = EDT_NULL;
        OstriluxDevice* device = createWin32DeviceFromParameters(record);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(enter(device, document()));
    }

    // Looks for a recorded call by its whole text, so "switch Level2" must match exactly. The
    // const_cast is needed because the fake is reached through a non-const accessor; the calls are
    // just read.
    bool called(const std::string& call) const
    {
        const auto& calls = const_cast<SceneActionsEndToEnd*>(this)->control.fake().Calls;
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    ControlInterfaceInstalled control;
    FakeScriptEngine script;
};

TEST_F(SceneActionsEndToEnd, TheFirstFrameListShowsTheScoreRunsTheScriptAndSwitches)
{
    auto* overlay = dynamic_cast<CKesto2DOverlayNode*>(manager->nodeById(sceneActionsOverlayId, nullptr));
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(called("switch Level2")) << "not before the first frame";
    frame();
    frame();
    EXPECT_EQ(std::string(overlay->text().c_str()), "Score: 12");
    // Two frames have run and there is still a single script, which shows that the list ran on the
    // first frame and not again on the second.
    ASSERT_EQ(script.Scripts.size(), 1u);
    EXPECT_EQ(script.Scripts[0], std::make_pair(std::string("x=1"), std::string("script")));
    EXPECT_TRUE(called("switch Level2"));

    // The web page action came through the file as written.
    scene::ISceneNode* starter = manager->nodeById(5, nullptr);
    ASSERT_NE(starter, nullptr);
    auto* first = dynamic_cast<scene::CKestoAnimatorOnFirstFrame*>(starter->animatorOfType(scene::EKAT_ON_FIRST_FRAME));
    ASSERT_NE(first, nullptr);
    auto* list = dynamic_cast<CQBActionHandler*>(first->actionList(0));
    ASSERT_NE(list, nullptr);
    // Index 3 in the written order score, text, script, web, next.
    auto* web = dynamic_cast<CQBActionOpenWebpage*>(list->action(3));
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(std::string(web->Url.c_str()), "http://example.invalid");
    EXPECT_EQ(std::string(web->Target.c_str()), "_blank");
}

TEST_F(SceneActionsEndToEnd, TheSecondSceneSavesClosesTheDeviceAndFinishesItsList)
{
    CKestoScene* level = player.document->getScene(1);
    ASSERT_NE(level, nullptr);
    player.enterScene(level);
    // The fixture's own pointers still name the start scene, so both are moved to the scene just
    // entered before any frame is run.
    scene = level;
    manager = player.currentSceneManager;
    ASSERT_NE(manager, nullptr);
    // The device must still be running here, or the false result after the quit would prove
    // nothing.
    EXPECT_TRUE(player.device->run());
    // Stops at the first frame that shows the save and gives up after 20, so a timer that never
    // fires fails the assertion below instead of hanging the test.
    for (int i = 0; i < 20 && !called("save level"); ++i)
        frame();
    ASSERT_TRUE(called("save level"));
    EXPECT_FALSE(player.device->run()) << "the quit action closed the device";
    // A null result means the action behind the quit did not run. The variable comes back with a
    // reference, released below.
    IQBVariable* after = control.fake().getVariable("afterQuit", false);
    ASSERT_NE(after, nullptr) << "the list went on after the quit";
    after->releaseReference();
}

} // namespace
