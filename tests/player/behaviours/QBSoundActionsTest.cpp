// The sound actions over the fake sound engine: what play (5), stop all (6)
// and stop one file (26) ask of the engine, their attributes and blocks, and
// the factory giving them the list's engine.

#include "foundation/io/CAttributes.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/CQBSoundActions.h"
#include "scene/CEmptySceneNode.h"
#include "tests/player/KestoRecordBytes.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/InMemoryWriteFile.h"
#include "tests/support/KestoNodeTestKit.h"
#include "tests/support/sound/FakeSoundEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using sonavert::test::FakeSoundEngine;

namespace {

// Runs sound actions against a fake engine that records each request as a line of text, so a test
// can compare the whole ordered list of calls. The fixture supplies a scene, its root as the run
// node and a second node, id 77 at x 10, from which the 3D cases take their offset. Later tests
// send settings through attribute bags and block bytes, and make actions through a list that holds
// the engine. Calls pile up on the one engine during a test, so they are cleared before another
// full comparison.
class QBSoundActions : public ::testing::Test
{
protected:
    QBSoundActions()
    {
        runNode = world.manager->rootNode();
        // The root is the parent and keeps the node alive, so the pointer stays usable after the
        // creating reference is released below.
        anchor = new scene::CEmptySceneNode(world.manager->rootNode(), world.manager, 77);
        anchor->setPosition(core::vector3df(10, 0, 0));
        // Brings the absolute position in line with the x of 10 just set. The 3D cases expect a
        // sound at x 11, which is this 10 plus the action's own 1.
        anchor->updateAbsoluteTransformation();
        anchor->releaseReference();
    }
    // Gives back the reference from new. The body runs before the members are destroyed, so the
    // world still exists at this point.
    ~QBSoundActions() override { engine->drop(); }

    KestoNodeWorld world;
    FakeSoundEngine* engine = new FakeSoundEngine();
    scene::ISceneNode* runNode;
    scene::ISceneNode* anchor;
};

TEST_F(QBSoundActions, PlayingIn2DIgnoresPositionDistancesAndNode)
{
    // PlayAs2D is left at its default, and the expected playFile2D call shows that the default is
    // 2D.
    CQBActionPlaySound play(engine);
    play.FileName = "click.wav";
    play.Position = core::vector3df(1, 2, 3);
    play.MinDistance = 5;
    play.MaxDistance = 9;
    play.Node.id = 77;
    play.Volume = 0.5f;
    play.Looped = true;
    play.execute(runNode, world.manager);
    // The sound starts paused and is let go only after its volume is set, so nothing is heard at
    // the wrong volume. The list is compared whole, so a call for distance 5 or 9 would fail it.
    EXPECT_EQ(engine->Calls, (std::vector<std::string>{"playFile2D click.wav looped paused track mode 0",
                                                       "sound click.wav setVolume 0.5",
                                                       "sound click.wav setPaused 0"}));
    ASSERT_NE(engine->lastSound(), nullptr);
    EXPECT_EQ(engine->lastSound()->ReferenceCount, 1) << "the action let go; the engine keeps it";
}

TEST_F(QBSoundActions, PlayingIn3DIsAtThePositionOrOffsetFromTheNode)
{
    struct Case
    {
        s32 id;
        // True takes the offset from the node the action is run on; the id then stays -1.
        bool current;
        // Only a distance above 0 reaches the engine: 100 and 500 give a call, while 0 and -1 give
        // none.
        f32 minDistance, maxDistance;
        std::vector<std::string> calls;
    };
    // In the second row node 77 stands at (10,0,0), and the position (1,2,3) added to it gives
    // (11,2,3). The first row names no node and plays at (1,2,3) itself.
    const std::vector<Case> cases{
        {-1, false, 100, -1,
         {"playFile3D boom.wav at (1,2,3) paused track mode 0", "sound boom.wav setVolume 1",
          "sound boom.wav setMinDistance 100", "sound boom.wav setPaused 0"}},
        {77, false, 0, 500,
         {"playFile3D boom.wav at (11,2,3) paused track mode 0", "sound boom.wav setVolume 1",
          "sound boom.wav setMaxDistance 500", "sound boom.wav setPaused 0"}},
        // An id that resolves to nothing plays at the position itself.
        {4242, false, -1, 0,
         {"playFile3D boom.wav at (1,2,3) paused track mode 0", "sound boom.wav setVolume 1",
          "sound boom.wav setPaused 0"}},
        {-1, true, -1, -1,
         {"playFile3D boom.wav at (11,2,3) paused track mode 0", "sound boom.wav setVolume 1",
          "sound boom.wav setPaused 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        engine->Calls.clear();
        CQBActionPlaySound play(engine);
        play.FileName = "boom.wav";
        play.PlayAs2D = false;
        play.Position = core::vector3df(1, 2, 3);
        play.Node.id = c.id;
        play.Node.currentNode = c.current;
        play.MinDistance = c.minDistance;
        play.MaxDistance = c.maxDistance;
        // The row with id 77 runs on the root, so its offset of 10 can only come from looking up
        // the id. The row for the current node runs on the anchor instead and reaches the same
        // (11,2,3) without an id.
        play.execute(c.current ? anchor : runNode, world.manager);
        EXPECT_EQ(engine->Calls, c.calls);
    }
}

TEST_F(QBSoundActions, NothingPlaysWithoutANameAnEngineANodeOrASound)
{
    // FileName is not set here, and an empty name stops the action before it asks the engine for
    // anything.
    CQBActionPlaySound empty(engine);
    empty.execute(runNode, world.manager);
    CQBActionPlaySound noEngine(nullptr);
    noEngine.FileName = "a.wav";
    noEngine.execute(runNode, world.manager);
    CQBActionPlaySound noNode(engine);
    noNode.FileName = "a.wav";
    // Either a null node or a null manager is enough to stop the action, even for a 2D sound,
    // which needs no position.
    noNode.execute(nullptr, world.manager);
    noNode.execute(runNode, nullptr);
    EXPECT_TRUE(engine->Calls.empty());
    engine->Unplayable.insert("bad.wav");
    CQBActionPlaySound bad(engine);
    bad.FileName = "bad.wav";
    bad.execute(runNode, world.manager);
    // The engine is asked once and returns no sound, so no volume or unpause call may follow.
    EXPECT_EQ(engine->Calls, (std::vector<std::string>{"playFile2D bad.wav paused track mode 0"}));
}

TEST_F(QBSoundActions, StopAllOnlyInMode0AndStopOneFileNeverAddsASource)
{
    CQBActionStopSound stop(engine);
    // The mode that does nothing runs first, so the empty list shows that the engine was not
    // touched at all.
    stop.Mode = 1;
    stop.execute(runNode, world.manager);
    EXPECT_TRUE(engine->Calls.empty());
    stop.Mode = 0;
    stop.execute(runNode, world.manager);
    EXPECT_EQ(engine->Calls, (std::vector<std::string>{"stopAll"}));

    engine->Calls.clear();
    CQBActionStopSpecificSound one(engine);
    one.FileName = "unknown.wav";
    one.execute(runNode, world.manager);
    // The lookup asks the engine not to add the file. Without that, stopping an unknown name would
    // leave a new source behind, and the count below would be 1.
    EXPECT_EQ(engine->Calls, (std::vector<std::string>{"findSource unknown.wav noadd"}));
    EXPECT_EQ(engine->sourceCount(), 0);

    engine->addFileSource("known.wav", sonavert::ESM_AUTO, false);
    one.FileName = "known.wav";
    one.execute(runNode, world.manager);
    // Earlier lookups are still in the list, so only the last entry is compared.
    EXPECT_EQ(engine->Calls.back(), "stopSource known.wav");
}

TEST_F(QBSoundActions, TheAttributesOfPlay)
{
    CQBActionPlaySound play(engine);
    play.FileName = "x.wav";
    Attributes bag;
    play.writeAttributes(bag.get(), world.manager, nullptr);
    // A 2D sound leaves out the radius, position and node keys; the 3D bag further down has all of
    // them.
    EXPECT_EQ(bag.keys(), (std::vector<std::string>{"SoundFileName", "Volume", "Looped", "PlayAs2D"}));
    // The action holds the volume as a fraction and the bag as a whole percentage, so the default
    // of 1 is written as 100.
    EXPECT_EQ(bag->fetchInt("Volume"), 100);

    play.PlayAs2D = false;
    play.Node.id = 77;
    Attributes threeD;
    play.writeAttributes(threeD.get(), world.manager, nullptr);
    EXPECT_EQ(threeD.keys(), (std::vector<std::string>{"SoundFileName", "Volume", "Looped", "PlayAs2D", "3DRadius",
                                                      "3DPosition", "Relative to Scene Node",
                                                      "Relative to which SceneNode"}));

    // Values outside 0 to 100 are clamped on reading: 150 gives 1, -20 gives 0, and 30 gives 0.3.
    for (const auto& v : {std::pair<s32, f32>{150, 1.0f}, std::pair<s32, f32>{-20, 0.0f}, std::pair<s32, f32>{30, 0.3f}}) {
        threeD->storeInt("Volume", v.first);
        play.readAttributes(threeD.get(), world.manager, nullptr);
        EXPECT_FLOAT_EQ(play.Volume, v.second) << v.first;
    }
    // As a percentage this is about 1e32, far beyond an s32, and converting such a float directly
    // is undefined in C++.
    play.Volume = 1e30f;
    Attributes huge;
    play.writeAttributes(huge.get(), world.manager, nullptr);
    EXPECT_EQ(huge->fetchInt("Volume"), std::numeric_limits<s32>::max()) << "saturated, not undefined";

    // "Relative to Scene Node" without the node's key means the list's node;
    // false clears the reference.
    Attributes relative;
    relative->appendString("SoundFileName", "y.wav");
    relative->appendBool("PlayAs2D", false);
    relative->appendBool("Relative to Scene Node", true);
    play.readAttributes(relative.get(), world.manager, nullptr);
    EXPECT_STREQ(play.FileName.c_str(), "y.wav");
    // The id was set to 77 earlier in this test, so -1 shows that the read resets it.
    EXPECT_EQ(play.Node.id, -1);
    EXPECT_TRUE(play.Node.currentNode);
    relative->storeBool("Relative to Scene Node", false);
    play.readAttributes(relative.get(), world.manager, nullptr);
    EXPECT_FALSE(play.Node.currentNode);
    EXPECT_FALSE(play.PlayAs2D);
}

TEST_F(QBSoundActions, BlocksAndTheFactoryWithTheListsEngine)
{
    auto* list = new CQBActionHandler(engine, nullptr);
    auto* play = static_cast<CQBActionPlaySound*>(list->createActionByType(EQBAT_PLAY_SOUND));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->soundEngine(), engine);
    play->FileName = "/sounds/click.wav";
    play->Looped = true;
    play->MinDistance = 30;
    play->Volume = 0.25f;
    play->PlayAs2D = false;
    play->Node.id = 12;
    play->Position = core::vector3df(1, 2, 3);
    auto* file = new InMemoryWriteFile("block.ksto");
    {
        CKestoSerializer writer(file);
        // The expected bytes hold the full path, so the writer is told to keep it.
        writer.setKeepPaths(true);
        play->writeBlock(&writer);
    }
    KestoBytes expected;
    // The leading 1 carries Looped. After the name come the minimum distance 30, the untouched
    // maximum of -1, the volume, the 2D flag, the node id, the current node flag and the position.
    // Changing this order would break reading of blocks already written.
    expected.i32(1).str("/sounds/click.wav").f32v(30).f32v(-1).f32v(0.25f).u8s({0}).i32(12).u8s({0});
    expected.floats({1, 2, 3});
    EXPECT_TRUE(sameBytes(file->bytes, expected.b));
    file->releaseReference();

    // Reading starts from the expected bytes rather than the written ones, so each direction is
    // checked on its own.
    CKestoDeserializer* reader = readerOver(expected.b);
    // Reading a block needs no engine, only playing does.
    auto* read = new CQBActionPlaySound(nullptr);
    read->readBlock(reader);
    reader->releaseReference();
    EXPECT_STREQ(read->FileName.c_str(), "/sounds/click.wav");
    EXPECT_EQ(read->Node.id, 12);
    EXPECT_EQ(read->Position, core::vector3df(1, 2, 3));
    EXPECT_TRUE(read->Looped);
    read->releaseReference();

    for (const s32 type : {EQBAT_STOP_SOUND, EQBAT_STOP_SPECIFIC_SOUND}) {
        IQBAction* made = list->createActionByType(type);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->typeId(), type);
        EXPECT_EQ(static_cast<CQBSoundActionBase*>(made)->soundEngine(), engine);
        // The clone has to take the engine along as well as the settings.
        IQBAction* copy = made->clone();
        EXPECT_EQ(static_cast<CQBSoundActionBase*>(copy)->soundEngine(), engine);
        copy->releaseReference();
        made->releaseReference();
    }
    auto* stop = new CQBActionStopSound(engine);
    stop->Mode = 1;
    const std::vector<u8> stopBytes = writtenBytes([stop](CKestoSerializer& w) { stop->writeBlock(&w); });
    // The whole block of a stop action is its mode as one integer.
    EXPECT_EQ(stopBytes, KestoBytes().i32(1).b);
    stop->releaseReference();
    // The action was made by the list but never added to it, so it has a release of its own.
    play->releaseReference();
    list->releaseReference();
}

} // namespace
