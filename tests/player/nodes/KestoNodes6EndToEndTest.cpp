// The mobile input pad and the hotspot end to end: a document written by
// the scene writer (in editor mode, as the authoring tool writes) with a
// pad in cursor-key mode, key triggers for "Right" going down and up, and a
// hotspot whose click targets are all set and whose click trigger has an
// empty list. It is played on a window-less device of the null driver
// (driver 0) with the GUI environment from the device base's GUI hook;
// mouse input goes through the player's event handler. Tripwire scripts
// named like the desktop's web openers stand first on PATH and note any
// call.

#include "tests/player/nodes/KestoOverlayDocument.h"

#include "foundation/device/DeviceCreatorHooks.h"
#include "gui/CGUIEnvironment.h"
#include "player/KestoKeyNames.h"
#include "player/behaviours/CKestoAnimatorOnKeyPress.h"
#include "player/nodes/CKesto2DMobileInputNode.h"
#include "player/nodes/CKestoHotspotNode.h"
#include "tests/player/nodes/KestoPlayedDocument.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace ulx;
using namespace ulx::test;

namespace {

// The ids are shared by the document's builder and the tests, which look the loaded nodes up by
// them.
constexpr s32 padId = 20;
constexpr s32 keysId = 21;
constexpr s32 markerId = 22;
constexpr s32 hotspotId = 23;

// Makes a list of one action that sets the visibility of a node: change 0 hides it and 1 shows it.
// The caller owns the returned reference.
CQBActionHandler* listShowing(s32 nodeId, s32 change)
{
    auto* list = new CQBActionHandler(nullptr, nullptr);
    auto* show = new CQBActionMakeSceneNodeInvisible();
    show->ChangeType = change;
    // The target is named by id, not by pointer, so the list can be made before the marker exists,
    // as it is in nodes6Document().
    show->Node.id = nodeId;
    list->add(show);
    show->releaseReference();
    return list;
}

// Takes over the caller's reference to list and releases it once the trigger has it, so a fresh
// list can be passed straight in and must not be released again outside.
void addKeyTrigger(scene::ISceneNode* node, s32 keyEvent, CQBActionHandler* list)
{
    auto* trigger = new scene::CKestoAnimatorOnKeyPress(node->sceneManager());
    trigger->setKey(getKeyCodeFromName("Right"));
    trigger->setKeyEvent(keyEvent);
    trigger->setOnlyIfCameraActive(false);
    trigger->setActionList(0, list);
    list->releaseReference();
    node->addAnimator(trigger);
    trigger->releaseReference();
}

std::vector<u8> nodes6Document()
{
    return overlayDocumentWith([](scene::ISceneManager* manager) {
        // The flag is on while the nodes below are made and is turned off again as the last step
        // of this callback.
        manager->parameters()->storeBool("ULX_Editor", true);
        auto* pad = new CKesto2DMobileInputNode(nullptr, manager->rootNode(), manager, padId, nullptr, nullptr,
                                                nullptr, {});
        pad->setName("Pad");
        pad->setAbsolutePosition(true);
        // The numbers are left, top, width and height, so the pad spans 100 to 300 both ways with
        // its centre at (200, 200). The press at 270 in the first test relies on this.
        pad->setPixelRect(100, 100, 200, 200);
        pad->releaseReference();

        CKesto2DOverlayNode* keys = overlayIn(manager, keysId, "Keys", 400);
        addKeyTrigger(keys, scene::CKestoAnimatorOnKeyPress::KEY_PRESSED_DOWN, listShowing(markerId, 0));
        addKeyTrigger(keys, scene::CKestoAnimatorOnKeyPress::KEY_LEFT_UP, listShowing(markerId, 1));
        keys->releaseReference();
        // Nothing more is set on the marker, so the reference returned by overlayIn() is released
        // at once.
        overlayIn(manager, markerId, "Marker", 460)->releaseReference();

        auto* hotspot = new CKestoHotspotNode(nullptr, manager->rootNode(), manager, hotspotId, nullptr, {});
        hotspot->setName("Spot");
        CKestoHotspotNode::SHotspotData& data = hotspot->data();
        data.caption = "Go";
        // All three targets are switched on together, so a click that followed one of them would
        // show as an opener call, a change of scene or a closed device.
        data.opensWebsite = data.goesToScene = data.runsScript = true;
        data.website = "http://example.org/";
        data.target = "_blank";
        data.sceneName = "Overlay scene";
        data.script = "qbxQuit();";
        auto* click = new scene::CKestoAnimatorOnClick(manager);
        // The click trigger is present but has no action to run, so it adds no effect of its own
        // to a click.
        auto* empty = new CQBActionHandler(nullptr, nullptr);
        click->setActionList(0, empty);
        empty->releaseReference();
        hotspot->addAnimator(click);
        click->releaseReference();
        hotspot->releaseReference();
        manager->parameters()->storeBool("ULX_Editor", false);
    });
}

class OverlayTestDevice : public BehaviourTestDevice
{
public:
    // The environment is created during construction, so the GUI hook must be set before a device
    // of this type is made.
    OverlayTestDevice() { createEnvironmentAndSceneManager(); }
};

// Keys the scene manager hands on after the player's receivers.
class KeyRecorder : public scene::ISceneNodeAnimator
{
public:
    void animateNode(scene::ISceneNode*, u32) override {}
    scene::ISceneNodeAnimator* clone(scene::ISceneNode*, scene::ISceneManager*, void*) override { return nullptr; }
    bool handleEvent(const SEngineEvent& event) override
    {
        if (event.kind == EEK_KEY)
            Keys.emplace_back(event.key.keyCode, event.key.pressed);
        // Returning false leaves the event unhandled, so recording does not keep a key from
        // others.
        return false;
    }
    std::vector<std::pair<s32, bool>> Keys;
};

// The order of construction matters here: the hook is installed in the initialiser list, the
// device that needs it is made in the body, and the recorder is registered last, because manager
// is known only once the scene is entered.
class Nodes6EndToEnd : public PlayedDocument
{
protected:
    Nodes6EndToEnd() : previousHook(setGUIEnvironmentCreator(&gui::createGUIEnvironment))
    {
        device = new OverlayTestDevice();
        // The result is kept for the tests to assert on, as a constructor cannot stop a test with
        // a fatal assertion.
        entered = enter(device, nodes6Document());
        if (entered) {
            recorder = new KeyRecorder();
            manager->registerEventReceiver(recorder);
        }
    }
    ~Nodes6EndToEnd() override
    {
        if (recorder)
            recorder->releaseReference();
        // Puts back the creator that was set before, so later tests in the same process do not
        // inherit this one.
        setGUIEnvironmentCreator(previousHook);
    }

    void mouse(EMouseEventKind kind, s32 x, s32 y)
    {
        // The cursor and the event carry the same point, so code that reads either one sees the
        // mouse in the same place.
        device->Cursor->Position = core::position2di(x, y);
        player.handleEvent(mouseEvent(kind, x, y));
    }

    GUIEnvironmentCreator previousHook;
    OverlayTestDevice* device = nullptr;
    KeyRecorder* recorder = nullptr;
    bool entered = false;
};

using Keys = std::vector<std::pair<s32, bool>>;

TEST_F(Nodes6EndToEnd, APressAndMovesOnThePadHoldRightAndDownAndTheRightTriggerFires)
{
    ASSERT_TRUE(entered);
    auto* pad = dynamic_cast<CKesto2DMobileInputNode*>(manager->nodeById(padId, nullptr));
    scene::ISceneNode* marker = manager->nodeById(markerId, nullptr);
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(marker, nullptr);
    // A count of 2 would mean that the document had brought in another one besides that which the
    // pad has after loading.
    EXPECT_EQ(pad->animators().getSize(), 1u) << "the written document holds no behaviour of the pad's own";
    frame();

    // The point is 70 right of and below the centre at 200, and half the pad is 100, so the
    // deflection is 70 / 100 = 0.7 on both axes. That holds the right (39) and down (40) keys
    // together.
    mouse(EMK_LEFT_PRESSED, 270, 270);
    mouse(EMK_MOVED, 270, 270);
    EXPECT_FLOAT_EQ(pad->deflectionX(), 0.7f);
    frame();
    // The press, the move to the same point and the frame give one key-down for each direction,
    // with no repeats.
    EXPECT_EQ(recorder->Keys, (Keys{{39, true}, {40, true}}));
    EXPECT_FALSE(marker->isVisible()) << "the Right trigger ran";

    // Emptied so that the next comparison sees only what the release causes.
    recorder->Keys.clear();
    mouse(EMK_LEFT_RELEASED, 270, 270);
    frame();
    EXPECT_EQ(recorder->Keys, (Keys{{39, false}, {40, false}}));
    EXPECT_TRUE(marker->isVisible()) << "the key-up trigger ran";
    EXPECT_EQ(pad->deflectionX(), 0.0f);
}

TEST_F(Nodes6EndToEnd, ClicksOnTheHotspotOpenNothingAndTheSceneStays)
{
    ASSERT_TRUE(entered);
    const std::filesystem::path folder = scratchFolder();
    const std::filesystem::path calls = folder / "calls.log";
    for (const char* opener : {"xdg-open", "sensible-browser", "x-www-browser"}) {
        const std::filesystem::path script = folder / opener;
        // The script appends its own path and arguments to the log. The log is not created here,
        // so its mere existence later shows that an opener ran.
        std::ofstream(script) << "#!/bin/sh\necho \"$0 $*\" >> '" << calls.string() << "'\n";
        // A script without execute permission would be passed over in the PATH search and could
        // not note a call.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    const char* oldPath = std::getenv("PATH");
    // Copied into a string because setenv may invalidate the pointer getenv returned. An unset
    // PATH gives null and is taken as empty.
    const std::string previousPath = oldPath ? oldPath : "";
    setenv("PATH", (folder.string() + ":" + previousPath).c_str(), 1);

    auto* hotspot = dynamic_cast<CKestoHotspotNode*>(manager->nodeById(hotspotId, nullptr));
    ASSERT_NE(hotspot, nullptr);
    // These checks show that the targets survived writing and loading, so the clicks below do not
    // stay without effect merely because the data was lost.
    EXPECT_EQ(hotspot->data().website, "http://example.org/");
    EXPECT_EQ(hotspot->data().target, "_blank");
    EXPECT_EQ(hotspot->data().sceneName, "Overlay scene");
    EXPECT_EQ(hotspot->data().script, "qbxQuit();");
    scene::ISceneManager* before = player.currentSceneManager;
    CKestoScene* current = player.document->getCurrentScene();
    frame();
    // A frame follows each press and release, so an effect put off until the next frame would show
    // as well.
    for (const auto& at : {std::pair<s32, s32>{410, 310}, {400, 300}, {432, 332}}) {
        mouse(EMK_LEFT_PRESSED, at.first, at.second);
        mouse(EMK_LEFT_RELEASED, at.first, at.second);
        frame();
    }
    // Comparing pointers also catches the scene being replaced by another instance, which a
    // comparison of names could miss.
    EXPECT_EQ(player.currentSceneManager, before);
    EXPECT_EQ(player.document->getCurrentScene(), current);
    EXPECT_FALSE(device->Closed);
    EXPECT_FALSE(std::filesystem::exists(calls)) << "a web opener was called";
    setenv("PATH", previousPath.c_str(), 1);
}

} // namespace
