// The movie action on a real clip: a lossless clip made with ffmpeg, played
// through the player's own video streams on a device of driver 0 (whose
// stream hook decodes files). Skipped when the clip cannot be made.

#include "foundation/device/OstriluxDevice.h"
#include "player/CPlayer.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/CQBProgramActions.h"
#include "player/behaviours/QBActionTypes.h"
#include "player/nodes/CKesto2DOverlayNode.h"
#include "scene/ISceneManager.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "tests/support/FakeControlInterface.h"
#include "tests/support/VideoClips.h"
#include "tests/support/sound/FakeSoundEngine.h"
#include "video/ITexture.h"
#include "video/IVideoStreamControl.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace ulx;
using namespace ulx::test;

namespace {

// Notes each run on a shared log.
class LoggingAction : public IQBAction
{
public:
    // The log is borrowed and clones share it, so it has to outlive the action and its copies. The
    // type id belongs to a real action kind, but nothing in these tests searches by it, and the
    // reading and writing methods are empty because the action is never stored.
    LoggingAction(std::vector<std::string>* log, std::string name) : Log(log), Name(std::move(name)) {}
    s32 typeId() const override { return EQBAT_MAKE_SCENE_NODE_INVISIBLE; }
    IQBAction* clone() const override { return new LoggingAction(Log, Name); }
    void execute(scene::ISceneNode*, scene::ISceneManager*) override { Log->push_back(Name); }
    void writeAttributes(io::IAttributes*, scene::ISceneManager*, io::SAttributeReadWriteOptions*) const override {}
    void readAttributes(io::IAttributes*, scene::ISceneManager*, io::SAttributeReadWriteOptions*) override {}
    void replaceNodeId(s32, s32) override {}
    void writeBlock(CKestoSerializer*) override {}
    void readBlock(CKestoDeserializer*) override {}
    std::vector<std::string>* Log;
    std::string Name;
};

class MovieActionOnAClip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here leaves SetUp at once and the test body does not run, but TearDown still
        // does. It therefore touches nothing that depends on the device having been created.
        if (videoClipsDir().empty())
            GTEST_SKIP() << "the clip could not be made (is ffmpeg installed?)";
        SDeviceCreationRecord record;
        record.driverType = EDT_NULL;
        player.device = createWin32DeviceFromParameters(record);
        ASSERT_NE(player.device, nullptr);
        manager = player.device->sceneManager();
        // The manager is set directly instead of entering a scene. No reference is taken for it,
        // which is why TearDown clears the pointer before the player is destroyed.
        player.currentSceneManager = manager;
        // The id 40 is the one movie() writes into its actions; that match is how a movie reaches
        // this overlay.
        overlay = new CKesto2DOverlayNode(nullptr, manager->rootNode(), manager, 40, nullptr, nullptr, {});
        overlay->releaseReference();
    }
    void TearDown() override
    {
        player.currentSceneManager = nullptr;
        sound->drop();
    }

    CQBActionPlayMovie* movie(CQBActionPlayMovie::ECommand command, const std::string& file)
    {
        // Returns an action with one reference, meant to be given to run(), which executes it once
        // and releases it. Each command is thus a separate action, and what lasts between them is
        // the player's stream and the overlay's image.
        auto* action = new CQBActionPlayMovie(sound);
        action->Command = command;
        action->FileName = file.c_str();
        action->Node.id = 40;
        return action;
    }
    void run(CQBActionPlayMovie* action)
    {
        action->execute(manager->rootNode(), manager);
        action->releaseReference();
    }

    CPlayer player;
    // Declared after the player because it is given the player's address; being destroyed in
    // reverse order, it goes first.
    ControlInterfaceInstalled control{&player};
    sonavert::test::FakeSoundEngine* sound = new sonavert::test::FakeSoundEngine();
    scene::ISceneManager* manager = nullptr;
    CKesto2DOverlayNode* overlay = nullptr;
};

TEST_F(MovieActionOnAClip, PlayShowsTheStreamsTextureAndPauseAndStopReachTheSameStream)
{
    const std::string clip = videoClip("clip32x16.avi");
    run(movie(CQBActionPlayMovie::PAUSE, clip));
    // With false as its second argument the call only looks a stream up, so asking here does not
    // create the stream it is checking for.
    EXPECT_EQ(player.getVideoStream(clip.c_str(), false, nullptr), nullptr) << "a pause creates no stream";

    run(movie(CQBActionPlayMovie::PLAY, clip));
    video::IVideoStreamControl* stream = player.getVideoStream(clip.c_str(), false, nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(stream->texture(), nullptr);
    EXPECT_EQ(overlay->image(), stream->texture());
    // The size matches the 32 by 16 clip, so the picture comes from the decoded file.
    EXPECT_EQ(stream->texture()->size(), core::size2du(32, 16));

    run(movie(CQBActionPlayMovie::PAUSE, clip));
    EXPECT_EQ(player.getVideoStream(clip.c_str(), false, nullptr), stream) << "the pause found it";
    run(movie(CQBActionPlayMovie::STOP, clip));
    // The lookup that found the stream after the pause finds none after the stop, so playing the
    // clip again would need a new stream.
    video::IVideoStreamControl* after = player.getVideoStream(clip.c_str(), false, nullptr);
    EXPECT_EQ(after, nullptr) << "the stopped stream is finished, so the player dropped it";
}

// The driver makes a stream for any name and opens the file only when it
// starts, so a missing file is a start that fails.
TEST_F(MovieActionOnAClip, AMissingFileFailsToStartAndRunsTheErrorList)
{
    const std::string missing = videoClipsDir() + "/no such clip.avi";
    std::vector<std::string> log;
    CQBActionPlayMovie* play = movie(CQBActionPlayMovie::PLAY, missing);
    auto* errors = new CQBActionHandler(nullptr, nullptr);
    auto* noted = new LoggingAction(&log, "error");
    errors->add(noted);
    noted->releaseReference();
    // The action takes its own reference to the list, so the local one can be released. It must be
    // attached before run(), which gives up the action.
    holdActionList(play->ErrorList, errors);
    errors->releaseReference();
    run(play);
    EXPECT_EQ(overlay->image(), nullptr) << "no picture";
    // Exactly one entry: the failed start runs the error list once.
    EXPECT_EQ(log, (std::vector<std::string>{"error"}));
}

} // namespace
