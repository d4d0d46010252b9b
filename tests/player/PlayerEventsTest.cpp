// The player as the device's event receiver, and the debug console.

#include "tests/player/PlayerTestSupport.h"

#include "foundation/os/ulxOs.h"
#include "player/CKestoDocument.h"
#include "player/CKestoScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using namespace ulx::test::playerkit;

namespace {

// The event starts zeroed, so fields not set here hold zero in each case.
SEngineEvent keyEvent(s32 code, bool pressed)
{
    SEngineEvent e{};
    e.kind = EEK_KEY;
    e.key.keyCode = code;
    e.key.pressed = pressed;
    return e;
}

SEngineEvent mouseEvent(EMouseEventKind kind)
{
    SEngineEvent e{};
    e.kind = EEK_MOUSE;
    e.mouse.mouseKind = kind;
    return e;
}

SEngineEvent logEvent(const char* text)
{
    SEngineEvent e{};
    e.kind = EEK_LOG_TEXT;
    e.log.text = text;
    e.log.level = ELL_INFORMATION;
    return e;
}

// Members are built in the order declared and destroyed in reverse, so the world outlives the
// executable and the document. Players are locals of the test bodies and therefore go before the
// fixture's world does.
class PlayerEvents : public ::testing::Test
{
protected:
    // Names the executable after the running test, which keeps the tests of this fixture apart.
    PlayerEvents() : executable(::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        document.scenes.push_back({"first"});
    }

    // Writes the document and then constructs the player from it, so a test must change the
    // document, the settings or the world before calling this. Only the fixture's own trace is
    // cleared of start-up entries; a test that declares a local world clears that one itself.
    std::unique_ptr<CPlayer> start(bool debug = false, bool vr = false)
    {
        executable.write(&document);
        auto player = std::make_unique<CPlayer>(debug, false, vr, nullptr);
        world.trace.clear();
        return player;
    }

    // The cast is unchecked. It fits only a player started with debug on, whose console is the
    // recording list box.
    RecordingListBox* console(CPlayer& player) { return static_cast<RecordingListBox*>(player.debugConsole); }

    PlayerWorld world;
    PlayerExecutable executable;
    TestDocument document;
};

TEST_F(PlayerEvents, LogTextIsConsumedWithAndWithoutAConsole)
{
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        // A fresh world for each pass; the player created after it uses this one, not the
        // fixture's. Being declared first, it also outlives that player.
        PlayerWorld local;
        std::unique_ptr<CPlayer> player = start(debug);
        local.trace.clear();
        EXPECT_TRUE(player->handleEvent(logEvent("plain text")));
        // A null text is consumed like any other. With a console it adds an empty line, which is
        // why the checks below find "" last and "plain text" just before it.
        EXPECT_TRUE(player->handleEvent(logEvent(nullptr)));
        EXPECT_FALSE(local.traced("postEvent device+")) << "log text goes no further";
        if (debug) {
            const std::vector<std::string> lines = console(*player)->lines();
            EXPECT_EQ(lines.back(), "");
            EXPECT_EQ(lines[lines.size() - 2], "plain text");
        }
        // The engine's logger hands its lines to the player.
        os::logMessage("from the logger", ELL_WARNING);
        if (debug) {
            EXPECT_EQ(console(*player)->lines().back(), "from the logger");
        }
    }
}

// Either half of the key stroke closes the device, and the event is then consumed, so the scene
// never sees it.
TEST_F(PlayerEvents, EscapeClosesOnPressAndReleaseWhenAsked)
{
    for (bool pressed : {true, false}) {
        PlayerWorld local;
        std::unique_ptr<CPlayer> player = start(true);
        ASSERT_TRUE(player->closeOnEscape);
        // 27 is the key code of Escape.
        EXPECT_TRUE(player->handleEvent(keyEvent(27, pressed)));
        EXPECT_TRUE(local.device->Closed) << pressed;
        EXPECT_FALSE(local.traced("postEvent device+"));
    }
    // Turned off, Escape is a key like any other.
    PlayerWorld local;
    std::unique_ptr<CPlayer> player = start(true);
    // Debug mode switches closing on during construction, as the assertion above shows, so it can
    // be turned off only afterwards.
    player->closeOnEscape = false;
    player->keyDownHandler = "down";
    local.trace.clear();
    EXPECT_FALSE(player->handleEvent(keyEvent(27, true)));
    EXPECT_FALSE(local.device->Closed);
    // The script handler runs before the scene is asked, and the handler does not consume the
    // event.
    EXPECT_EQ(local.trace, (std::vector<std::string>{"call down(27)", "postEvent device+"}));
}

// Which handler an event calls, and that the scene sees every input event.
TEST_F(PlayerEvents, InputHandlersByKindAndState)
{
    struct Case
    {
        const char* name;
        SEngineEvent event;
        // Compared with the whole trace, so an additional call or a swapped order fails too. The
        // handlers get 0, 1 and 2 for the left, right and middle button; moves and the wheel call
        // none of the four and go only to the scene.
        std::vector<std::string> trace;
    } cases[] = {
        {"key press", keyEvent(65, true), {"call keyDown(65)", "postEvent device+"}},
        {"key release", keyEvent(66, false), {"call keyUp(66)", "postEvent device+"}},
        {"left press", mouseEvent(EMK_LEFT_PRESSED), {"call mouseDown(0)", "postEvent device+"}},
        {"right press", mouseEvent(EMK_RIGHT_PRESSED), {"call mouseDown(1)", "postEvent device+"}},
        {"middle press", mouseEvent(EMK_MIDDLE_PRESSED), {"call mouseDown(2)", "postEvent device+"}},
        {"left release", mouseEvent(EMK_LEFT_RELEASED), {"call mouseUp(0)", "postEvent device+"}},
        {"right release", mouseEvent(EMK_RIGHT_RELEASED), {"call mouseUp(1)", "postEvent device+"}},
        {"middle release", mouseEvent(EMK_MIDDLE_RELEASED), {"call mouseUp(2)", "postEvent device+"}},
        {"move", mouseEvent(EMK_MOVED), {"postEvent device+"}},
        {"wheel", mouseEvent(EMK_WHEEL), {"postEvent device+"}},
    };
    std::unique_ptr<CPlayer> player = start();
    player->keyDownHandler = "keyDown";
    player->keyUpHandler = "keyUp";
    player->mouseDownHandler = "mouseDown";
    player->mouseUpHandler = "mouseUp";
    for (const Case& c : cases) {
        // The player and its handlers are shared by all cases, so each one needs an empty trace to
        // start from.
        world.trace.clear();
        EXPECT_FALSE(player->handleEvent(c.event)) << c.name;
        EXPECT_EQ(world.trace, c.trace) << c.name;
    }

    // Without handlers only the scene is asked; its answer is the player's.
    player->keyDownHandler = "";
    player->mouseUpHandler = "";
    world.trace.clear();
    // Makes the scene claim the event, to show that its answer is passed on as the result of
    // handleEvent.
    static_cast<scene::FakeSceneManager*>(player->currentSceneManager)->OnEvent = [](const SEngineEvent&) {
        return true;
    };
    EXPECT_TRUE(player->handleEvent(keyEvent(65, true)));
    EXPECT_TRUE(player->handleEvent(mouseEvent(EMK_LEFT_RELEASED)));
    EXPECT_EQ(world.trace, (std::vector<std::string>{"postEvent device+", "postEvent device+"}));
}

// The key handler does not depend on a scene: it is still called, then the event is reported as
// not taken.
TEST_F(PlayerEvents, WithoutASceneManagerNothingTakesTheEvent)
{
    document.scenes.clear();
    std::unique_ptr<CPlayer> player = start();
    player->keyDownHandler = "keyDown";
    EXPECT_FALSE(player->handleEvent(keyEvent(65, true)));
    EXPECT_EQ(world.trace, std::vector<std::string>{"call keyDown(65)"});
}

TEST_F(PlayerEvents, F11TogglesTheHeadSetsDistortionAndGoesOn)
{
    // The head set must be present before the player is constructed, because VR is enabled during
    // start-up.
    world.withVR = true;
    std::unique_ptr<CPlayer> player = start(false, true);
    ASSERT_TRUE(player->vrEnabled);
    // 122 is the key code of F11. The press must not toggle, or one stroke would switch the
    // distortion twice and end where it began.
    EXPECT_FALSE(player->handleEvent(keyEvent(122, true)));
    EXPECT_EQ(world.vr->Toggles, 0) << "only the release";
    EXPECT_FALSE(player->handleEvent(keyEvent(122, false)));
    EXPECT_EQ(world.vr->Toggles, 1);
    EXPECT_TRUE(world.traced("postEvent device+"));
}

// The box measures 400 by 150 at most, cut to the window: 300 by 100 gives a box of just that
// size. In VR it moves left and down from the top right corner. For 801 by 603 that corner is
// (401, 0, 801, 150); moved by 400 and 150 it becomes (1, 150, 401, 300).
TEST_F(PlayerEvents, TheConsoleSitsTopRightAndShowsOnceItHasALine)
{
    struct Case
    {
        const char* name;
        u32 width, height;
        bool vr;
        core::recti rect;
    } cases[] = {
        {"wide", 800, 600, false, core::recti(400, 0, 800, 150)},
        {"narrow", 300, 100, false, core::recti(0, 0, 300, 100)},
        {"VR", 800, 600, true, core::recti(0, 150, 400, 300)},
        {"VR, odd sizes", 801, 603, true, core::recti(1, 150, 401, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWorld local;
        local.withVR = c.vr;
        // The window size travels in the executable's settings, so it has to be set before start()
        // writes them.
        executable.settings.windowWidth = static_cast<s32>(c.width);
        executable.settings.windowHeight = static_cast<s32>(c.height);
        std::unique_ptr<CPlayer> player = start(true, c.vr);
        ASSERT_EQ(local.device->GUI->ListBoxes.size(), 1u);
        RecordingListBox* box = console(*player);
        ASSERT_EQ(box, local.device->GUI->ListBoxes[0]);
        EXPECT_EQ(box->Rect, c.rect);
        EXPECT_EQ(local.device->GUI->ListBoxIds[0], -1);
        EXPECT_TRUE(local.device->GUI->ListBoxBackgrounds[0]);
        EXPECT_TRUE(box->AutoScroll);
        ASSERT_FALSE(box->Items.empty());
        EXPECT_EQ(box->lines()[0], "Quindlebox Debug Console");
    }

    // Invisible until the first line.
    PlayerWorld local;
    // The settings belong to the fixture and still hold the 801 by 603 of the last case, so they
    // are put back.
    executable.settings.windowWidth = 800;
    executable.settings.windowHeight = 600;
    std::unique_ptr<CPlayer> player = start(true);
    RecordingListBox* box = console(*player);
    EXPECT_EQ(box->lines(), std::vector<std::string>{"Quindlebox Debug Console"});
    EXPECT_FALSE(box->isVisible());
    player->printToConsole(u"first", false);
    EXPECT_TRUE(box->isVisible());
    // The selection follows the newest line; the title has index 0, so the first printed line is
    // 1.
    EXPECT_EQ(box->Selected, 1);
}

// The second argument of printToConsole marks script output, which skips the check for repeated
// lines.
TEST_F(PlayerEvents, ALineAmongTheLastTenIsNotShownAgain)
{
    std::unique_ptr<CPlayer> player = start(true);
    RecordingListBox* box = console(*player);
    // Keeps the title alone, so that the counts below don't depend on what start-up printed.
    box->Items.resize(1);
    player->printToConsole(u"repeated", false);
    // Nine more lines make "repeated" the oldest of the last ten. Printing it again is therefore
    // dropped, and the box stays at the title plus ten, 11 items.
    for (int i = 0; i < 9; ++i)
        player->printToConsole((u"other " + std::u16string(1, static_cast<char16_t>(u'0' + i))).c_str(), false);
    player->printToConsole(u"repeated", false);
    EXPECT_EQ(box->Items.size(), 11u) << "still among the last ten";
    // One more line pushes "repeated" to eleventh from the end, out of reach of the check. The
    // count is then the title, the first "repeated", ten others and the second "repeated": 13.
    player->printToConsole(u"other 9", false);
    player->printToConsole(u"repeated", false);
    EXPECT_EQ(box->Items.size(), 13u) << "ten other lines later it is shown again";
    EXPECT_EQ(box->lines().back(), "repeated");
    player->printToConsole(u"repeated", true);
    EXPECT_EQ(box->Items.size(), 14u) << "script output may repeat";
    // A null text adds nothing here, even as script output, unlike a null log text, which gives an
    // empty line.
    player->printToConsole(nullptr, true);
    EXPECT_EQ(box->Items.size(), 14u);
    EXPECT_EQ(box->Selected, 13);
}

TEST_F(PlayerEvents, TheConsoleKeepsTheNewestThirtyOneLines)
{
    std::unique_ptr<CPlayer> player = start(true);
    RecordingListBox* box = console(*player);
    box->Items.resize(1);
    for (int i = 0; i < 40; ++i)
        player->printToConsole((u"line " + std::u16string(1, static_cast<char16_t>(u'A' + i))).c_str(), true);
    ASSERT_EQ(box->Items.size(), 31u);
    EXPECT_EQ(box->lines().front(), std::string("line ") + static_cast<char>('A' + 9)) << "the title went first";
    EXPECT_EQ(box->lines().back(), std::string("line ") + static_cast<char>('A' + 39));
    // Removing lines from the front shifts the indexes, so the selection must end on the last of
    // 31, index 30.
    EXPECT_EQ(box->Selected, 30);
}

// A click trigger whose actions reload the scene it belongs to: the old scene
// manager, its nodes and the trigger go while postEvent still walks them.
TEST_F(PlayerEvents, AnEventMayReloadTheSceneThatHandlesIt)
{
    std::unique_ptr<CPlayer> player = start();
    // These raw pointers into the old scene are valid only until handleEvent returns. The checks
    // after it touch the player's new scene manager alone.
    auto* old = static_cast<scene::FakeSceneManager*>(player->currentSceneManager);
    scene::ISceneNode* root = old->rootNode();
    auto* trigger = attach(root, new TypedBehaviour(107));
    bool reloaded = false;
    old->OnEvent = [&, old, trigger, root](const SEngineEvent&) {
        thePlayer->reloadScene("first");
        // The switch is immediate: the player already points to a new scene manager while the old
        // one is still handling the event.
        reloaded = player->currentSceneManager != old;
        // What the trigger and the scene manager do after their actions ran.
        return trigger->typeId() == 107 && old->rootNode() == root && !root->animators().empty() &&
               old->Name == "device+";
    };
    // True here means that each check in the callback held, so the old trigger, root node and
    // scene manager were all still alive after the reload. Freeing them inside reloadScene would
    // leave postEvent walking dead objects.
    EXPECT_TRUE(player->handleEvent(mouseEvent(EMK_LEFT_RELEASED)));
    EXPECT_TRUE(reloaded);
    ASSERT_NE(player->currentSceneManager, nullptr);
    // The reloaded scene carries this flag among its parameters, which tells it from a first load.
    EXPECT_TRUE(player->currentSceneManager->parameters()->fetchBool("ULX_Reloaded"));
}

} // namespace
