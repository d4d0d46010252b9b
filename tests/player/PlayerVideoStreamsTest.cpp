// The player's video streams: one per file name until it finishes, the end
// action run once while its scene is current, the faster frame pacing while
// one plays, finished streams dropped at scene entry and every stream
// stopped at shutdown.

#include "tests/player/PlayerTestSupport.h"

#include "player/IQBActionHandler.h"
#include "scene/ISceneNode.h"
#include "tests/support/FakeClock.h"
#include "tests/support/QBActionDoubles.h"
#include "video/IVideoStreamControl.h"
#include "video/VideoCreatorHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using namespace ulx::test::playerkit;

namespace {

std::vector<std::string>* streamTrace = nullptr;

void note(const std::string& text)
{
    if (streamTrace)
        streamTrace->push_back(text);
}

class FakeStream : public video::IVideoStreamControl
{
public:
    explicit FakeStream(const char* name) : Name(name) {}
    ~FakeStream() override { note("released " + Name); }
    bool play(bool) override { return true; }
    bool hasFinished() override { return Finished; }
    void stop() override { note("stop " + Name); }
    void pause() override {}
    video::ITexture* texture() override { return nullptr; }
    void update() override
    {
        ++Updates;
        note("update " + Name);
    }
    const char* fileName() override { return Name.c_str(); }

    std::string Name;
    bool Finished = false;
    s32 Updates = 0;
};

// The streams the driver made, in order; a name "missing..." gives none.
std::vector<FakeStream*>* madeStreams = nullptr;

video::IVideoStreamControl* makeStream(video::IVideoDriver*, const char* fileName)
{
    if (std::string(fileName).rfind("missing", 0) == 0)
        return nullptr;
    auto* stream = new FakeStream(fileName);
    if (madeStreams)
        madeStreams->push_back(stream);
    return stream;
}

// What an end action saw, kept apart from it: the action goes with its
// record.
struct Runs
{
    std::vector<scene::ISceneNode*> nodes;
    std::vector<scene::ISceneManager*> sceneManagers;
};

// Notes each run; a step of its own may run first.
class EndAction : public StubActionList
{
public:
    EndAction(std::string name, Runs* runs) : Name(std::move(name)), Seen(runs) {}
    ~EndAction() override { note("released " + Name); }
    void runAll(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override
    {
        if (Step)
            Step();
        // Touched after the step, as a list reads its count after each action.
        ++Count;
        if (Seen) {
            Seen->nodes.push_back(node);
            Seen->sceneManagers.push_back(sceneManager);
        }
        note("run " + Name);
    }
    std::string Name;
    Runs* Seen;
    std::function<void()> Step;
    s32 Count = 0;
};

class PlayerVideoStreams : public ::testing::Test
{
protected:
    PlayerVideoStreams() : executable(::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        document.scenes = {{"first"}, {"second"}};
        previousCreator = video::setVideoStreamCreator(&makeStream);
        madeStreams = &made;
        streamTrace = &world.trace;
    }
    ~PlayerVideoStreams() override
    {
        video::setVideoStreamCreator(previousCreator);
        madeStreams = nullptr;
        streamTrace = nullptr;
    }

    std::unique_ptr<CPlayer> start()
    {
        executable.write(&document);
        auto player = std::make_unique<CPlayer>(false, false, false, nullptr);
        world.trace.clear();
        return player;
    }

    // One frame.
    void frame(CPlayer& player)
    {
        world.device->TurnsLeft = 1;
        player.run();
    }

    // The trace entries that begin with one of the words.
    std::vector<std::string> traced(std::initializer_list<const char*> words) const
    {
        std::vector<std::string> out;
        for (const std::string& t : world.trace)
            for (const char* word : words)
                if (t.rfind(word, 0) == 0)
                    out.push_back(t);
        return out;
    }

    // A new end action that the record it is handed to owns alone.
    static EndAction* endAction(const std::string& name, Runs* runs = nullptr)
    {
        auto* action = new EndAction(name, runs);
        return action;
    }

    // Hands the action over: the caller's reference goes.
    static video::IVideoStreamControl* play(CPlayer& player, const char* file, EndAction* action)
    {
        video::IVideoStreamControl* stream = player.getVideoStream(file, true, action);
        if (action)
            action->releaseReference();
        return stream;
    }

    PlayerWorld world;
    PlayerExecutable executable;
    TestDocument document;
    std::vector<FakeStream*> made;
    video::VideoStreamCreator previousCreator;
};

TEST_F(PlayerVideoStreams, OneStreamPerFileUntilItFinishes)
{
    std::unique_ptr<CPlayer> player = start();
    video::IVideoStreamControl* intro = player->getVideoStream("intro.avi", true, nullptr);
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(player->getVideoStream("intro.avi", true, nullptr), intro);
    EXPECT_EQ(player->getVideoStream("intro.avi", false, nullptr), intro);
    EXPECT_EQ(intro->getReferenceCount(), 1) << "the caller gets no reference";

    // Names differing in case are other files.
    EXPECT_EQ(player->getVideoStream("INTRO.avi", false, nullptr), nullptr);
    video::IVideoStreamControl* upper = player->getVideoStream("INTRO.avi", true, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(upper, intro);
    EXPECT_EQ(made.size(), 2u);

    // Finished, it is dropped by the next request, which makes a new one.
    made[0]->Finished = true;
    EXPECT_EQ(player->getVideoStream("intro.avi", false, nullptr), nullptr);
    EXPECT_EQ(traced({"stop", "released"}), (std::vector<std::string>{"stop intro.avi", "released intro.avi"}));
    video::IVideoStreamControl* again = player->getVideoStream("intro.avi", true, nullptr);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(again, made[2]);
    EXPECT_EQ(player->videoStreams.size(), 2u);

    // No stream from the driver, or no name: nothing is kept.
    EXPECT_EQ(player->getVideoStream("missing.avi", true, nullptr), nullptr);
    EXPECT_EQ(player->getVideoStream(nullptr, true, nullptr), nullptr);
    EXPECT_EQ(player->videoStreams.size(), 2u);
}

TEST_F(PlayerVideoStreams, TheEndActionRunsOnceWhileItsSceneIsCurrent)
{
    struct Case
    {
        const char* name;
        // Per step: 'f' a frame, 'F' the stream finishes, '1'/'2' enter a
        // scene.
        const char* steps;
        s32 runs;
        bool released;
    } cases[] = {
        {"finishing in its scene", "ffFfff", 1, true},
        {"not finishing", "fff", 0, false},
        {"finishing elsewhere, then back", "f2Fff1ff", 0, true},
        {"back before it finishes", "f2f1Fff", 1, true},
        {"finishing elsewhere", "2Fff", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWorld local;
        streamTrace = &local.trace;
        made.clear();
        executable.write(&document);
        CPlayer player(false, false, false, nullptr);
        scene::ISceneManager* first = player.currentSceneManager;
        Runs runs;
        ASSERT_NE(play(player, "movie.avi", endAction("end", &runs)), nullptr);
        for (const char* step = c.steps; *step; ++step) {
            switch (*step) {
            case 'f':
                local.device->TurnsLeft = 1;
                player.run();
                break;
            case 'F':
                made[0]->Finished = true;
                break;
            case '1':
                player.switchToScene("first");
                break;
            case '2':
                player.switchToScene("second");
                break;
            }
        }
        EXPECT_EQ(static_cast<s32>(runs.nodes.size()), c.runs);
        if (c.runs) {
            EXPECT_EQ(runs.sceneManagers[0], first);
            EXPECT_EQ(runs.nodes[0], first->rootNode()) << "run on the scene's root node";
        }
        bool released = false;
        for (const std::string& t : local.trace)
            released = released || t == "released end";
        EXPECT_EQ(released, c.released) << "released once it has run or its stream has gone";
        streamTrace = &world.trace;
    }
}

// An end action that plays another video asks for a stream, and that drops
// the finished record whose action is running.
TEST_F(PlayerVideoStreams, AnEndActionThatPlaysAnotherVideoRunsClean)
{
    std::unique_ptr<CPlayer> player = start();
    EndAction* action = endAction("end");
    ASSERT_NE(play(*player, "first.avi", action), nullptr);
    ASSERT_NE(player->getVideoStream("second.avi", true, nullptr), nullptr);
    CPlayer* running = player.get();
    action->Step = [running] { EXPECT_NE(running->getVideoStream("next.avi", true, nullptr), nullptr); };
    made[0]->Finished = true;
    world.trace.clear();

    frame(*player);
    EXPECT_EQ(traced({"update", "stop", "released", "run"}),
              (std::vector<std::string>{"update first.avi", "stop first.avi", "released first.avi", "run end",
                                        "released end",
                                        // The walk sees the removal: the record
                                        // that moved up is updated, once, and so
                                        // is the new one.
                                        "update second.avi", "update next.avi"}));
    ASSERT_EQ(player->videoStreams.size(), 2u);
    EXPECT_STREQ(player->videoStreams[0].stream->fileName(), "second.avi");
    EXPECT_STREQ(player->videoStreams[1].stream->fileName(), "next.avi");
}

TEST_F(PlayerVideoStreams, FramesComeEveryEightMillisecondsWhileAStreamPlays)
{
    test::FakeClock clock;
    std::unique_ptr<CPlayer> player = start();
    ASSERT_NE(player->getVideoStream("intro.avi", true, nullptr), nullptr);
    struct Case
    {
        const char* name;
        bool finished;
        std::vector<u32> steps;
        // Per turn: 'd' drew, 's' slept 0 ms.
        const char* turns;
    } cases[] = {
        {"playing", false, {0, 5, 3, 8, 7, 1}, "dsddsd"},
        {"finished", true, {0, 5, 10, 1, 16, 15}, "dssdds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made[0]->Finished = c.finished;
        size_t turn = 0;
        std::string seen;
        world.device->OnTurn = [&] {
            seen += 's';
            clock.advanceMs(c.steps[turn++]);
        };
        world.device->Driver->onFrameCall = [&](const char* call) {
            if (std::string(call) == "beginFrame" && !seen.empty())
                seen.back() = 'd';
        };
        world.device->TurnsLeft = static_cast<s32>(c.steps.size());
        player->run();
        EXPECT_EQ(seen, c.turns);
    }
}

TEST_F(PlayerVideoStreams, SceneEntryDropsFinishedStreamsAndShutdownStopsEveryOne)
{
    std::unique_ptr<CPlayer> player = start();
    play(*player, "done.avi", endAction("done end"));
    play(*player, "playing.avi", endAction("playing end"));
    play(*player, "other.avi", nullptr);
    made[0]->Finished = true;

    player->switchToScene("first");
    EXPECT_EQ(traced({"stop", "released"}),
              (std::vector<std::string>{"stop done.avi", "released done.avi", "released done end"}));
    ASSERT_EQ(player->videoStreams.size(), 2u);

    world.trace.clear();
    player.reset();
    EXPECT_EQ(traced({"stop", "released"}),
              (std::vector<std::string>{"stop playing.avi", "released playing.avi", "released playing end",
                                        "stop other.avi", "released other.avi"}));
    // After the variables, before the sound engine.
    const auto at = [&](const std::string& entry) {
        return std::find(world.trace.begin(), world.trace.end(), entry) - world.trace.begin();
    };
    EXPECT_LT(at("released other.avi"), at("sound released"));
}

} // namespace
