// The main loop and its frames: the order of the frame's steps, inactive
// windows, VR frames, the clear colour, the pending camera, the caption and
// the pacing.

#include "tests/player/PlayerTestSupport.h"

#include "player/CKestoDocument.h"
#include "player/CKestoScene.h"
#include "scene/ulxSceneNodeUtils.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using namespace ulx::test::playerkit;

namespace {

// Two scenes with different backgrounds let a test tell from the clear colour which one was
// entered. Physics is on, so that its step appears in the trace.
class PlayerFrame : public ::testing::Test
{
protected:
    PlayerFrame() : executable(::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        document.scenes.push_back({"first", 0xff112233u});
        document.scenes.push_back({"second", 0xff445566u});
        document.physics = true;
    }

    // Tests must finish changing the document and the world before this call, since the
    // constructor already runs the start-up. The trace is cleared afterwards and holds only what
    // the test itself causes.
    std::unique_ptr<CPlayer> start(bool debug = false, bool vr = false)
    {
        executable.write(&document);
        auto player = std::make_unique<CPlayer>(debug, false, vr, nullptr);
        world.trace.clear();
        return player;
    }

    // Runs the given number of turns.
    void run(CPlayer& player, s32 turns)
    {
        // The loop ends when the turns are used up, so a test can call this repeatedly and look at
        // the state between frames.
        world.device->TurnsLeft = turns;
        player.run();
    }

    // The trace from the first entry with the prefix on.
    std::vector<std::string> from(const std::string& prefix) const
    {
        // Once an entry starts with the prefix, it and everything after it are kept, whatever they
        // start with. Without a match the result is empty, so a missing step shows up as a failed
        // comparison.
        std::vector<std::string> out;
        bool on = false;
        for (const std::string& t : world.trace) {
            on = on || t.rfind(prefix, 0) == 0;
            if (on)
                out.push_back(t);
        }
        return out;
    }

    PlayerWorld world;
    PlayerExecutable executable;
    TestDocument document;
};

TEST_F(PlayerFrame, StepsInTheirOrder)
{
    // Flag 1 adds the frame rate to the caption, which gives the last step of the frame something
    // to trace.
    document.captionFlags = 1;
    std::unique_ptr<CPlayer> player = start();
    ASSERT_NE(player->activePhysicsWorld, nullptr);
    scene::ICameraSceneNode* camera = player->currentSceneManager->activeCamera();
    ASSERT_NE(camera, nullptr);
    // An unusual up vector shows that the listener takes it from the camera instead of using a
    // fixed one.
    camera->setUpVector(core::vector3df(0, 0, 1));
    camera->updateAbsoluteTransformation();

    // A camera that becomes active once this frame is over.
    auto* next = new scene::CCameraSceneNode(player->currentSceneManager->rootNode(), player->currentSceneManager, 7,
                                             core::vector3df(0, 0, 0), core::vector3df(0, 0, 1), nullptr);
    // Drops the creator's reference; the camera lives on through the root node it was attached to.
    next->releaseReference();
    // Only queued here. If it became active at once, the listener would be placed by the new
    // camera instead of the old one.
    player->setPendingActiveCamera(next);
    bool flagDuringFrameFunctions = false;
    // Samples the flag only during the frame functions, since other script calls say nothing about
    // it. It must be set there and cleared again by the end of the frame.
    world.script->OnCall = [&](const char* name) {
        if (std::string(name) == "qbxInternalCallFrameEventFunctions")
            flagDuringFrameFunctions = player->inFrameEvents;
    };

    // The caption is set again only when it changed.
    world.device->Driver->fpsAnswered = 60;
    run(*player, 1);
    const std::vector<std::string> expected = {
        "http",                                       // 3.
        "beginFrame",                                 // 4.
        "physics step",                               // 6.
        "drawAll device+",                            // 8.
        "call qbxInternalCallFrameEventFunctions",    // 9.
        "gui drawAll",                                // 10.
        "endFrame",                                   // 11.
        "listener",                                   // 12.
        "caption Title - FPS:60",                     // 14.
    };
    // The numbers skip the steps that leave no trace. The change of camera, step 13, is checked
    // through the scene manager below.
    EXPECT_EQ(from("http"), expected);
    EXPECT_TRUE(flagDuringFrameFunctions);
    EXPECT_FALSE(player->inFrameEvents);

    // The listener stands still and keeps the camera's up vector.
    ASSERT_EQ(world.sound->Listeners.size(), 1u);
    const RecordingSoundEngine::Listener& l = world.sound->Listeners[0];
    EXPECT_EQ(l.position, core::vector3df(1, 2, 3));
    EXPECT_EQ(l.look, core::vector3df(3, 3, 3));
    EXPECT_EQ(l.velocity, core::vector3df(0, 0, 0));
    EXPECT_EQ(l.up, core::vector3df(0, 0, 1));

    // 13., after the listener took the old camera.
    EXPECT_EQ(player->currentSceneManager->activeCamera(), next);
    // The pending camera is used once and forgotten, so later frames don't set it again.
    EXPECT_EQ(player->pendingCamera, nullptr);
}

// An inactive window gives up 100 ms on each turn and does nothing else: not even web requests or
// physics go on.
TEST_F(PlayerFrame, AnInactiveWindowOnlySleeps)
{
    std::unique_ptr<CPlayer> player = start();
    world.device->Active = false;
    run(*player, 3);
    EXPECT_EQ(world.device->Sleeps, (std::vector<u32>{100, 100, 100}));
    for (const char* step : {"http", "beginFrame", "physics step", "drawAll device+",
                             "call qbxInternalCallFrameEventFunctions", "gui drawAll"})
        EXPECT_FALSE(world.traced(step)) << step;

    world.device->Active = true;
    // Removes the three earlier sleeps, so that the last check speaks for the active turn alone.
    world.device->Sleeps.clear();
    run(*player, 1);
    EXPECT_TRUE(world.traced("beginFrame")) << "an active window draws at once";
    EXPECT_TRUE(world.device->Sleeps.empty());
}

TEST_F(PlayerFrame, TheHeadSetDrawsInPlaceOfScenesFrameFunctionsAndGUI)
{
    world.withVR = true;
    std::unique_ptr<CPlayer> player = start(true, true);
    ASSERT_TRUE(player->vrEnabled);
    run(*player, 1);
    // The head set's drawing takes the place between physics and the end of the frame. Web
    // requests, physics and the listener still run, while the scene, the frame functions and the
    // GUI must not be drawn or called a second time.
    EXPECT_EQ(from("http"), (std::vector<std::string>{"http", "beginFrame", "physics step", "vr drawFrame",
                                                      "endFrame", "listener"}));
}

TEST_F(PlayerFrame, TheEnteredScenesBackgroundClearsTheFrame)
{
    std::unique_ptr<CPlayer> player = start();
    // Returns the clear colours of the frames begun since the last call and empties the record, so
    // each comparison covers only the run just before it.
    auto colours = [&] {
        std::vector<u32> out;
        for (const auto& call : world.device->Driver->frameCalls)
            if (call.begin)
                out.push_back(call.color.color);
        world.device->Driver->clearRecords();
        return out;
    };
    // Throws away the frames drawn during start-up.
    colours();
    run(*player, 1);
    EXPECT_EQ(colours(), std::vector<u32>{0xff112233u});

    // A switch from inside the frame: the document's start scene stays the
    // first, the clear colour follows the scene entered.
    world.script->OnCall = [&](const char*) { player->switchToScene("second"); };
    // The frame functions run after the frame has begun, so a switch made there comes too late for
    // this frame's colour. It still clears with 0xff112233, and the next one with 0xff445566.
    run(*player, 1);
    // Otherwise the next run would switch scenes again.
    world.script->OnCall = nullptr;
    EXPECT_EQ(colours(), std::vector<u32>{0xff112233u});
    run(*player, 1);
    // The document's own current scene is not a guide to what is on screen; it stays at the start
    // scene after a switch.
    EXPECT_STREQ(player->document->getCurrentScene()->getName().c_str(), "first");
    EXPECT_EQ(colours(), std::vector<u32>{0xff445566u});
}

TEST_F(PlayerFrame, NoSceneClearsToOpaqueBlack)
{
    document.scenes.clear();
    std::unique_ptr<CPlayer> player = start();
    ASSERT_EQ(player->currentSceneManager, nullptr);
    world.device->Driver->clearRecords();
    run(*player, 1);
    // One begin and one end: a frame is drawn even without a scene.
    ASSERT_EQ(world.device->Driver->frameCalls.size(), 2u);
    EXPECT_EQ(world.device->Driver->frameCalls[0].color.color, 0xff000000u);
    // Physics, scene drawing and listener drop out although the document asks for physics, while
    // the frame functions and the GUI go on.
    EXPECT_EQ(from("http"), (std::vector<std::string>{"http", "beginFrame", "call qbxInternalCallFrameEventFunctions",
                                                      "gui drawAll", "endFrame"}));
}

TEST_F(PlayerFrame, APendingCameraWaitsUntilItLiesInTheCurrentTree)
{
    std::unique_ptr<CPlayer> player = start();
    // Scenes are counted from zero, so this is "second", whose tree is not current yet.
    scene::ISceneManager* second = player->document->getScene(1)->getSceneManager();
    auto* elsewhere = new scene::CCameraSceneNode(second->rootNode(), second, 3, core::vector3df(0, 0, 0),
                                                  core::vector3df(0, 0, 1), nullptr);
    elsewhere->releaseReference();
    scene::ICameraSceneNode* before = player->currentSceneManager->activeCamera();

    player->setPendingActiveCamera(elsewhere);
    player->setPendingActiveCamera(nullptr);
    EXPECT_EQ(player->pendingCamera, elsewhere) << "null is ignored";
    // Two whole frames pass without the camera being used or dropped: it keeps waiting as long as
    // its tree is not the current one.
    run(*player, 2);
    EXPECT_EQ(player->pendingCamera, elsewhere);
    EXPECT_EQ(player->currentSceneManager->activeCamera(), before);

    // The switch makes the camera's tree current, and the next frame then activates it.
    player->switchToScene("second");
    run(*player, 1);
    EXPECT_EQ(player->pendingCamera, nullptr);
    EXPECT_EQ(second->activeCamera(), elsewhere);
}

TEST_F(PlayerFrame, TheCaptionChangesOnlyWhenItsTextDoes)
{
    // With a clock under the test's control, the number of frames drawn doesn't depend on the
    // speed of the machine.
    test::FakeClock clock;
    struct Case
    {
        const char* name;
        bool debug;
        s32 flags;
        std::vector<std::string> captions;
    } cases[] = {
        {"plain", false, 0, {"Quindlebox Engine, Loading...", "Title"}},
        {"debug", true, 0, {"Quindlebox Engine, Loading...", "Title - Testing. Press ESCAPE to close"}},
        {"frame rate", false, 1,
         {"Quindlebox Engine, Loading...", "Title - FPS:7", "Title - FPS:30", "Title - FPS:31"}},
        {"debug and frame rate", true, 1,
         {"Quindlebox Engine, Loading...", "Title - Testing. Press ESCAPE to close - FPS:7",
          "Title - Testing. Press ESCAPE to close - FPS:30", "Title - Testing. Press ESCAPE to close - FPS:31"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWorld local;
        document.captionFlags = c.flags;
        executable.write(&document);
        // The frame rate of the start-up, then of each frame.
        local.deviceFps = 7;
        CPlayer player(c.debug, false, false, nullptr);
        // Each rate appears twice, so four frames may produce only two new captions, FPS:30 and
        // FPS:31.
        const std::vector<s32> rates = {30, 30, 31, 31};
        size_t turn = 0;
        // Advancing 16 ms reaches the frame interval on every turn, so each turn draws and none is
        // lost to waiting. There are as many turns as rates, which keeps the index in range.
        local.device->OnTurn = [&] {
            local.device->Driver->fpsAnswered = rates[turn++];
            clock.advanceMs(16);
        };
        local.device->TurnsLeft = static_cast<s32>(rates.size());
        player.run();
        std::vector<std::string> captions;
        for (const core::stringw& caption : local.device->Captions)
            captions.push_back(narrowText(caption.c_str()));
        EXPECT_EQ(captions, c.captions);
        // The remembered text has to match the last caption set, because the next comparison is
        // made against it.
        EXPECT_STREQ(player.lastCaption.c_str(), c.captions.back().c_str());
    }
}

// A turn draws once the time since the last frame reaches the interval. With 16 ms, the steps 0,
// 5, 10, 1 draw first, then wait at 5 and 15 and draw at 16; the following 16 draws and 15 waits.
// With 8 ms, 5 waits, 5 + 3 draws, 8 draws, 7 waits and 7 + 1 draws.
TEST_F(PlayerFrame, FramesArePacedBySixteenOrEightMilliseconds)
{
    test::FakeClock clock;
    struct Case
    {
        const char* name;
        bool vr;
        // Milliseconds the clock moves before each turn, one entry per letter in the string below.
        std::vector<u32> steps;
        // Per turn: 'd' drew, 's' slept 0 ms.
        const char* turns;
    } cases[] = {
        {"sixteen", false, {0, 5, 10, 1, 16, 15}, "dssdds"},
        {"eight with VR", true, {0, 5, 3, 8, 7, 1}, "dsddsd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWorld local;
        local.withVR = c.vr;
        executable.write(&document);
        CPlayer player(false, false, c.vr, nullptr);
        ASSERT_EQ(player.vrEnabled, c.vr);
        size_t turn = 0;
        std::string seen;
        // Each turn is first noted as waiting; a frame begun during it turns the letter into 'd'.
        local.device->OnTurn = [&] {
            seen += 's';
            clock.advanceMs(c.steps[turn++]);
        };
        local.device->Driver->onFrameCall = [&](const char* call) {
            // A frame begun before the first turn would have no letter to change, hence the test
            // for empty.
            if (std::string(call) == "beginFrame" && !seen.empty())
                seen.back() = 'd';
        };
        local.device->TurnsLeft = static_cast<s32>(c.steps.size());
        player.run();
        EXPECT_EQ(seen, c.turns);
        // A turn that waits sleeps for 0 ms, giving up its time slice without oversleeping the
        // next frame.
        for (u32 slept : local.device->Sleeps)
            EXPECT_EQ(slept, 0u);
    }
}

} // namespace
