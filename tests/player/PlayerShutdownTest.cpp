// The player's destructor: what goes in which order, and what the player
// still reaches while the device it receives events from goes away.

#include "tests/player/PlayerTestSupport.h"

#include "foundation/os/ulxOs.h"
#include "player/CKestoDocument.h"
#include "player/CKestoScene.h"
#include "player/IQBActionHandler.h"
#include "player/IQBVariable.h"
#include "tests/support/QBActionDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using namespace ulx::test::playerkit;

namespace {

// The fixture points this at its world's trace, which puts notes from the doubles here in one
// sequence with the world's own events. While it is null, note() drops the text.
std::vector<std::string>* shutdownTrace = nullptr;

void note(const std::string& text)
{
    if (shutdownTrace)
        shutdownTrace->push_back(text);
}

// What counts here is the moment of destruction; the overrides exist to make the class complete.
// The variable below serves the same end.
class TracedActionHandler : public StubActionList
{
public:
    ~TracedActionHandler() override { note("action handler released"); }
    void runAll(scene::ISceneNode*, scene::ISceneManager*) override {}
};

class TracedVariable : public IQBVariable
{
public:
    ~TracedVariable() override { note("variable released"); }
    const char* name() const override { return "v"; }
    const core::stringc& nameString() const override { return Name; }
    bool isString() const override { return true; }
    bool isInt() const override { return false; }
    bool isFloat() const override { return false; }
    void copyFrom(const IQBVariable*) override {}
    const char* valueAsText() override { return ""; }
    s32 valueAsInt() const override { return 0; }
    f32 valueAsFloat() const override { return 0; }
    void setString(const char*) override {}
    void setInt(s32) override {}
    void setFloat(f32) override {}
    void setName(const char*) override {}
    core::stringc Name = "v";
};

class TracedBehaviour : public TypedBehaviour
{
public:
    TracedBehaviour(s32 type, const char* name) : TypedBehaviour(type), Name(name) {}
    ~TracedBehaviour() override
    {
        // A behaviour of the scene may still reach its physics world.
        const bool worldAlive = World && !*WorldReleased;
        note(Name + (World ? (worldAlive ? " released, its world alive" : " released after its world") : " released"));
    }
    std::string Name;
    // Set this together with WorldReleased, since the destructor reads through the flag as soon as
    // a world is given. Left null, as for the extension behaviour, the note is plain "released".
    RecordingPhysicsWorld* World = nullptr;
    bool* WorldReleased = nullptr;
};

// The driver logs as it goes, after the GUI and its console are gone, as the
// OpenGL driver can; what the player then holds is noted.
class LoggingDriver : public RecordingNullDriver
{
public:
    using RecordingNullDriver::RecordingNullDriver;
    ~LoggingDriver() override
    {
        // The global player is tested before its members are read, so the note can be written even
        // when no player is set.
        note(std::string("driver destroyed: script engine ") + (thePlayer && thePlayer->scriptEngine ? "kept" : "cleared") +
             ", console " + (thePlayer && thePlayer->debugConsole ? "kept" : "cleared"));
        os::logMessage("Release of dc and rc failed.", ELL_ERROR);
    }
};

class PlayerShutdown : public ::testing::Test
{
protected:
    PlayerShutdown() : executable(::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        document.scenes = {{"first"}, {"second"}};
        // With physics on, every scene entered for the first time makes a world, which gives the
        // test both recorded and retired worlds to follow.
        document.physics = true;
        shutdownTrace = &world.trace;
        world.withVR = true;
        world.makeDriver = [](io::IFileSystem* files, const core::size2du& size) -> RecordingNullDriver* {
            return new LoggingDriver(files, size);
        };
        // The callback notes two things in a row, so the trace shows whether the edit services
        // were still there at the moment the device went.
        world.onDeviceDestroyed = [] {
            note("device destroyed");
            note(ulxedit::getUlxEditServices() ? "services alive" : "services gone");
        };
    }
    // This body runs before the members are destroyed, so a destructor that runs later cannot
    // write into a trace that is already gone.
    ~PlayerShutdown() override { shutdownTrace = nullptr; }

    PlayerWorld world;
    PlayerExecutable executable;
    TestDocument document;
};

TEST_F(PlayerShutdown, ReleasesInItsOrderAndClearsWhatItReleased)
{
    executable.write(&document);
    // The first flag gives the player its debug console and the third turns VR on; both must exist
    // for their clean-up to be seen, hence the checks that follow.
    auto player = std::make_unique<CPlayer>(true, false, true, nullptr);
    ASSERT_NE(player->debugConsole, nullptr);
    ASSERT_TRUE(player->vrEnabled);

    // A scene reloaded after its first entry leaves its world behind; its
    // next entry makes another.
    player->switchToScene("second");
    // The newest world at this point is the one made for "second", at index 1. The reload retires
    // it, the next entry makes index 2, and going back to "first" makes none, so three worlds
    // exist in all.
    RecordingPhysicsWorld* retired = world.physicsWorlds.back();
    player->reloadScene("second");
    ASSERT_EQ(player->retiredPhysicsWorlds.size(), 1u);
    player->switchToScene("second");
    player->switchToScene("first");
    ASSERT_EQ(world.physicsWorlds.size(), 3u);
    // Index 0 was made when the player started and belongs to "first", the scene that is current
    // when the player is destroyed.
    RecordingPhysicsWorld* firstWorld = world.physicsWorlds[0];

    auto* behaviour = attach(player->currentSceneManager->rootNode(), new TracedBehaviour(118, "scene behaviour"));
    bool firstReleased = false;
    // The behaviour and the world share one flag: the world sets it on its release and the
    // behaviour reads it in its destructor, which tells which of the two went first.
    behaviour->World = firstWorld;
    behaviour->WorldReleased = &firstReleased;
    firstWorld->Released = &firstReleased;
    player->actionHandlers.append(new TracedActionHandler());
    // A null entry has to be skipped by the clean-up; the expected trace holds a single handler
    // release.
    player->actionHandlers.append(nullptr);
    // The creation reference passes to the player here, as with the handler and the variable;
    // nothing in the test releases them.
    player->currentExtensionScriptBehavior = new TracedBehaviour(117, "extension behaviour");
    player->variables.append(new TracedVariable());
    bool retiredReleased = false;
    retired->Released = &retiredReleased;
    // Setting up and switching scenes leave entries of their own, so the trace is emptied right
    // before the destructor runs.
    world.trace.clear();

    // The player is destroyed here rather than at the end of the scope, while the flags and the
    // trace can still be read.
    player.reset();
    const std::vector<std::string> expected = {
        "action handler released",       // 2.
        "extension behaviour released",  // 3.
        "variable released",             // 4.
        "vr deleted",                    // 6.
        "script engine released",        // 9.
        // The document's scenes go after the services object, while the
        // physics worlds still live; the document held the sound engine and
        // the device to the end.
        "scene behaviour released, its world alive",
        "sound released",
        "device destroyed", "services gone",
        "driver destroyed: script engine cleared, console cleared",
        "network released",              // 12.
        "physics released", "physics released", // 13., the scenes' records
        "physics released",              // and the retired one
    };
    // Just the entries about something released, destroyed or deleted, or about the services, are
    // compared, so other events the doubles record do not disturb the order.
    std::vector<std::string> seen;
    for (const std::string& t : world.trace)
        if (t.find("released") != std::string::npos || t.find("destroyed") != std::string::npos ||
            t.find("deleted") != std::string::npos || t.find("services") != std::string::npos)
            seen.push_back(t);
    EXPECT_EQ(seen, expected);
    // The three physics entries in the trace look alike, so this flag confirms that the retired
    // world is among those released.
    EXPECT_TRUE(retiredReleased);
    // The destructor also clears the global player pointer, so code that runs later finds null
    // instead of a dead player.
    EXPECT_EQ(thePlayer, nullptr);
    EXPECT_EQ(ulxedit::getUlxEditServices(), nullptr);
}

} // namespace
