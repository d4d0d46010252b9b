// The program's 3D sound node over the fake sound engine: the four play
// modes as animate runs them, the sound following the node, the attribute
// read's seven steps, removal, the block, and a null engine.

#include "player/KestoCreatorHooks.h"
#include "player/KestoRuntimeRandom.h"
#include "player/nodes/CKesto3DSoundSceneNode.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "tests/support/KestoNodeTestKit.h"
#include "tests/support/sound/FakeSoundEngine.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using sonavert::test::FakeSound;
using sonavert::test::FakeSoundEngine;

namespace {

class Kesto3DSound : public ::testing::Test
{
protected:
    // Gives up the fixture's hold on the engine in the destructor body, which runs before the
    // members are destroyed, so the world and its nodes still exist at this moment.
    ~Kesto3DSound() override { engine->drop(); }

    // Makes a node under the root and gives up its own reference, so the pointer returned is held
    // by the scene and is good until the node is removed. A null `with` already stands for the
    // fixture's engine, so a node without any engine needs the separate flag.
    CKesto3DSoundSceneNode* addSound(const char* file = "beep.wav", sonavert::ISoundEngine* with = nullptr,
                                     bool withEngine = true)
    {
        auto* node = new CKesto3DSoundSceneNode(nullptr, withEngine ? (with ? with : engine) : nullptr,
                                                world.manager->rootNode(), world.manager, 6);
        node->setFileName(file);
        node->releaseReference();
        return node;
    }

    KestoNodeWorld world;
    FakeSoundEngine* engine = new FakeSoundEngine();
};

TEST_F(Kesto3DSound, AReaderMadeNodePlaysLoopedFromItsFirstFrame)
{
    SKestoNodeArguments a;
    a.parent = world.manager->rootNode();
    a.sceneManager = world.manager;
    a.id = 4;
    a.soundEngine = engine;
    // Made by the creator the reader uses, with no play mode set afterwards, so the looping below
    // is what such a node starts with.
    auto* node = static_cast<CKesto3DSoundSceneNode*>(createKestoNode(scene::EKNT_3D_SOUND, a));
    ASSERT_NE(node, nullptr);
    node->releaseReference();
    EXPECT_EQ(node->automaticCulling(), scene::EAC_OFF);
    node->setFileName("wind.ogg");
    node->setPositionRaw(core::vector3df(1, 2, 3));
    // The sound is started paused, is given its volume and distance and is let go last, so nothing
    // is heard with the wrong settings. The order of the calls is part of what is checked.
    node->animate(16);
    EXPECT_EQ(engine->Calls, (std::vector<std::string>{"playFile3D wind.ogg at (1,2,3) looped paused track mode 0",
                                                       "sound wind.ogg setVolume 1",
                                                       "sound wind.ogg setMinDistance 100",
                                                       "sound wind.ogg setPaused 0"}));
    // The sound follows the node.
    node->setPosition(core::vector3df(5, 0, 0));
    node->animate(32);
    EXPECT_EQ(engine->Calls.back(), "sound wind.ogg setPosition (5,0,0)");
    // Still one play call after the move: the running sound is shifted, not started again.
    EXPECT_EQ(engine->count("playFile"), 1);
}

TEST_F(Kesto3DSound, RandomModePlaysAgainOneSpanAfterTheFinish)
{
    // A maximum equal to the minimum and one below it. Both leave no real span and must give the
    // same result, the first value plus 0 or 1.
    for (const auto& interval : {std::pair<s32, s32>{1000, 1000}, std::pair<s32, s32>{1000, 400}}) {
        SCOPED_TRACE(interval.second);
        CKesto3DSoundSceneNode* node = addSound();
        node->setPlayMode(CKesto3DSoundSceneNode::EPM_RANDOM);
        node->setIntervals(interval.first, interval.second);
        node->setPlayAs2D(true);
        // Seeded twice with the same number: the first time to learn the value the node is going
        // to draw, the second to rewind, so that the node draws that very value.
        seedKestoRuntimeRandom(7);
        const s32 r = kestoRuntimeRandom();
        seedKestoRuntimeRandom(7);
        // The engine keeps the calls of the previous round, so this round's calls are looked for
        // from here on.
        const size_t before = engine->Calls.size();
        node->animate(100);
        ASSERT_NE(node->sound(), nullptr);
        EXPECT_EQ(engine->callsFrom(before)[0], "playFile2D beep.wav paused track mode 0");
        // 2D in random mode: no distances.
        EXPECT_EQ(engine->count("sound beep.wav setMinDistance"), 0);
        static_cast<FakeSound*>(node->sound())->finish();
        // This frame finds the sound finished, lets it go and fixes the next time, counted from
        // the frame's time and not from the start of the sound.
        node->animate(5000);
        EXPECT_EQ(node->sound(), nullptr);
        // 6000 or 6001, depending on whether the drawn number is even or odd.
        const u32 expected = 5000u + 1000u + static_cast<u32>(r % 2);
        EXPECT_EQ(node->nextPlayTime(), expected);
        const int plays = engine->count("playFile");
        // The comparison is strict: at exactly the planned time nothing plays, one millisecond
        // later it does.
        node->animate(expected);
        EXPECT_EQ(engine->count("playFile"), plays) << "not before the time is past";
        node->animate(expected + 1);
        EXPECT_EQ(engine->count("playFile"), plays + 1);
        // Taken out so that the next round starts with its own node alone.
        node->removeFromParent();
    }
}

TEST_F(Kesto3DSound, IntervalsOfExtremeBlockIntsGiveATimeWithoutOverflow)
{
    CKesto3DSoundSceneNode* node = addSound();
    node->setPlayMode(CKesto3DSoundSceneNode::EPM_RANDOM);
    // The distance between these two is 4294967295, more than an s32 can hold, so the span can't
    // be computed in that type.
    node->setIntervals(std::numeric_limits<s32>::min(), std::numeric_limits<s32>::max());
    node->animate(10);
    static_cast<FakeSound*>(node->sound())->finish();
    node->animate(0xfffffff0u);
    EXPECT_EQ(node->sound(), nullptr);
    node = addSound();
    node->setPlayMode(CKesto3DSoundSceneNode::EPM_RANDOM);
    // The same extremes swapped: the maximum lies below the minimum, so the span falls back to the
    // small one, as with 1000 and 400 above.
    node->setIntervals(std::numeric_limits<s32>::max(), std::numeric_limits<s32>::min());
    node->animate(20);
    static_cast<FakeSound*>(node->sound())->finish();
    node->animate(0xfffffff0u);
    // The sum is 0x17fffffef, and the cast keeps the low 32 bits, 0x7fffffef. The node's time
    // wraps in the same way, plus the 0 or 1 it draws.
    const u32 base = static_cast<u32>(0xfffffff0ull + 0x7fffffffull);
    EXPECT_TRUE(node->nextPlayTime() == base || node->nextPlayTime() == base + 1) << node->nextPlayTime();
}

TEST_F(Kesto3DSound, LoopingAndPlayOnceSwitchOffWhenTheFileCannotPlay)
{
    engine->Unplayable.insert("missing.wav");
    // No mode is set because a new node loops already. After the failed start the mode is off, so
    // the file isn't tried again with each frame.
    CKesto3DSoundSceneNode* looping = addSound("missing.wav");
    looping->animate(16);
    EXPECT_EQ(looping->playMode(), CKesto3DSoundSceneNode::EPM_NOTHING);
    CKesto3DSoundSceneNode* once = addSound("");
    once->setPlayMode(CKesto3DSoundSceneNode::EPM_PLAY_ONCE);
    once->animate(16);
    EXPECT_EQ(once->playMode(), CKesto3DSoundSceneNode::EPM_NOTHING) << "also for an empty name";

    CKesto3DSoundSceneNode* played = addSound("beep.wav");
    played->setPlayMode(CKesto3DSoundSceneNode::EPM_PLAY_ONCE);
    // A minimum of 0 is not handed on to the sound, while the maximum of 40 is.
    played->setDistances(0, 40);
    played->animate(16);
    EXPECT_EQ(engine->count("sound beep.wav setMinDistance"), 0) << "0 is never passed";
    EXPECT_EQ(engine->count("sound beep.wav setMaxDistance 40"), 1);
    static_cast<FakeSound*>(played->sound())->finish();
    played->animate(32);
    // One call for missing.wav and one for beep.wav. The empty name adds none, so it was turned
    // away before the engine was asked.
    EXPECT_EQ(engine->count("playFile"), 2) << "once only (missing.wav tried once)";
}

TEST_F(Kesto3DSound, ANullEngineRunsCleanInEveryMode)
{
    // The four real modes, 0 to 3, and three numbers that are no mode. Without an engine 2 and 3
    // are switched off, while the others, the unknown numbers included, stay as they were set.
    for (const s32 mode : {-1, 0, 1, 2, 3, 4, std::numeric_limits<s32>::min()}) {
        SCOPED_TRACE(mode);
        CKesto3DSoundSceneNode* node = addSound("beep.wav", nullptr, false);
        node->setPlayMode(mode);
        node->setDebugDataVisible(8);
        for (u32 t = 0; t < 5; ++t)
            node->animate(t * 16);
        EXPECT_EQ(node->sound(), nullptr);
        if (mode == 2 || mode == 3)
            EXPECT_EQ(node->playMode(), 0) << "switched off, not retried";
        else
            EXPECT_EQ(node->playMode(), mode);
        Attributes bag;
        node->writeAttributes(bag.get());
        // With no engine there are no known sounds to choose from, so the name is written as a
        // plain string and not as a choice. Reading it back below has to accept that form.
        EXPECT_EQ(bag->kindIdOf("SoundFileName"), io::EAK_STRING);
        node->readAttributes(bag.get());
        node->removeFromParent();
    }
}

TEST_F(Kesto3DSound, TheAttributeReadRestartsOnlyForModeFileOr2D)
{
    CKesto3DSoundSceneNode* node = addSound();
    node->animate(16);
    FakeSound* first = static_cast<FakeSound*>(node->sound());
    ASSERT_NE(first, nullptr);

    // Each part writes a fresh bag from the node and changes one value, so the read sees a single
    // difference and its effect can be told apart from the rest.
    Attributes volume;
    node->writeAttributes(volume.get());
    volume->storeInt("Volume", 40);
    node->readAttributes(volume.get());
    EXPECT_EQ(node->sound(), first);
    EXPECT_FALSE(first->Stopped);
    // 40 percent reaches the sound that is already playing as 0.4, without a restart.
    EXPECT_FLOAT_EQ(first->Volume, 0.4f);

    Attributes radius;
    node->writeAttributes(radius.get());
    radius->storeFloat("3DRadius", 50);
    // The radius becomes the minimum distance, and the same read sets the maximum to 10000000.
    // Both are passed to the running sound.
    node->readAttributes(radius.get());
    EXPECT_EQ(node->minDistance(), 50.0f);
    EXPECT_EQ(node->maxDistance(), 10000000.0f);
    EXPECT_EQ(first->MinDistance, 50.0f);
    EXPECT_EQ(first->MaxDistance, 10000000.0f);
    EXPECT_EQ(node->sound(), first);

    Attributes mode;
    node->writeAttributes(mode.get());
    mode->storeEnum("PlayMode", "play_once", nullptr);
    // A changed mode stops the old sound but starts nothing itself; the new one begins with the
    // next animate.
    node->readAttributes(mode.get());
    EXPECT_TRUE(first->Stopped);
    EXPECT_EQ(node->sound(), nullptr);
    EXPECT_EQ(node->playMode(), CKesto3DSoundSceneNode::EPM_PLAY_ONCE);
    node->animate(32);
    ASSERT_NE(node->sound(), nullptr);
    EXPECT_NE(node->sound(), first);

    // Volumes outside 0..100 are clamped when read.
    for (const auto& v : {std::pair<s32, f32>{150, 1.0f}, std::pair<s32, f32>{-20, 0.0f}}) {
        Attributes bag;
        node->writeAttributes(bag.get());
        bag->storeInt("Volume", v.first);
        node->readAttributes(bag.get());
        EXPECT_EQ(node->volume(), v.second);
    }
}

TEST_F(Kesto3DSound, VolumesFromABlockAreWrittenAsASaturatedPercentage)
{
    CKesto3DSoundSceneNode* node = addSound();
    struct Case
    {
        f32 volume;
        s32 written;
    };
    // The factor is written as a percentage, so 0.5 gives 50. Values too large for an s32 stop at
    // its limits and NaN becomes 0, as converting them directly would be undefined. The setter
    // takes them unclamped, unlike the attribute read.
    const f32 inf = std::numeric_limits<f32>::infinity();
    for (const Case& c : {Case{1.0f, 100}, Case{0.5f, 50}, Case{1e30f, std::numeric_limits<s32>::max()},
                          Case{-1e30f, std::numeric_limits<s32>::min()}, Case{inf, std::numeric_limits<s32>::max()},
                          Case{std::numeric_limits<f32>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(c.volume);
        node->setVolume(c.volume);
        Attributes bag;
        node->writeAttributes(bag.get());
        EXPECT_EQ(bag->fetchInt("Volume"), c.written);
    }
}

TEST_F(Kesto3DSound, TheSimpleSetAndTheSoundNameList)
{
    // Known to the engine beforehand, so these two appear in the list of names without the node
    // having played them.
    engine->addFileSource("a.wav", sonavert::ESM_AUTO, false);
    engine->addFileSource("b.wav", sonavert::ESM_AUTO, false);
    CKesto3DSoundSceneNode* node = addSound("other.wav");
    Attributes bag;
    node->writeAttributes(bag.get());
    // The order counts as well. The radius is listed because the node plays in 3D, and the two
    // intervals are missing because it isn't in random mode.
    EXPECT_EQ(bag.keys(), (std::vector<std::string>{"Name", "Position", "Rotation", "Scale", "Visible",
                                                    "SoundFileName", "Volume", "PlayMode", "PlayAs2D", "3DRadius"}));
    core::array<core::stringc> literals;
    bag->fetchEnumLiterals("SoundFileName", literals);
    std::vector<std::string> texts;
    for (const core::stringc& l : literals)
        texts.emplace_back(l.c_str());
    // The engine's sources come first, then the empty name, then the node's own file because the
    // engine doesn't know it, and the select entry last.
    EXPECT_EQ(texts, (std::vector<std::string>{"a.wav", "b.wav", "", "other.wav", "<select>"}));
    EXPECT_STREQ(bag->fetchEnum("SoundFileName"), "other.wav");
    // The engine is asked whether it knows the file without adding it, so writing attributes
    // doesn't change the engine's sources.
    EXPECT_EQ(engine->count("findSource other.wav noadd"), 1);
    EXPECT_EQ(engine->count("findSource other.wav add"), 0);

    node->setFileName("a.wav");
    node->setPlayMode(CKesto3DSoundSceneNode::EPM_RANDOM);
    node->setPlayAs2D(true);
    Attributes random;
    node->writeAttributes(random.get());
    EXPECT_FALSE(random->contains("3DRadius"));
    EXPECT_EQ(random->fetchInt("MinTimeMsInterval"), 1000);
    EXPECT_EQ(random->fetchInt("MaxTimeMsInterval"), 5000);
    // The four are a.wav, b.wav, the empty name and the select entry. The array is used a second
    // time, and its old content doesn't add to the count.
    random->fetchEnumLiterals("SoundFileName", literals);
    EXPECT_EQ(literals.size(), 4u) << "a known name is not listed twice";

    // With the full set of options this node writes no attributes at all.
    io::SAttributeReadWriteOptions full = fullAttributeSet();
    Attributes none;
    node->writeAttributes(none.get(), &full);
    EXPECT_EQ(none->count(), 0u);
}

TEST_F(Kesto3DSound, RemovingTheNodeStopsItsSound)
{
    CKesto3DSoundSceneNode* node = addSound();
    // Keeps the node alive past its removal, which drops the scene's reference, so that its state
    // can still be checked.
    node->addReference();
    node->animate(16);
    FakeSound* sound = static_cast<FakeSound*>(node->sound());
    ASSERT_NE(sound, nullptr);
    node->removeFromParent();
    EXPECT_TRUE(sound->Stopped);
    EXPECT_EQ(node->sound(), nullptr);
    EXPECT_EQ(node->playMode(), CKesto3DSoundSceneNode::EPM_LOOPING) << "the mode is kept";
    node->releaseReference();
}

TEST_F(Kesto3DSound, TheBlockFieldByFieldAndAClone)
{
    CKesto3DSoundSceneNode* node = addSound("/sounds/beep.wav");
    node->setDistances(20, 300);
    node->setPlayMode(CKesto3DSoundSceneNode::EPM_RANDOM);
    node->setIntervals(200, 900);
    node->setVolume(0.75f);
    node->setPlayAs2D(true);
    auto* file = new InMemoryWriteFile("block.ksto");
    {
        CKestoSerializer writer(file);
        // Leaves the folder in the name, so "/sounds/beep.wav" goes into the block unshortened.
        writer.setKeepPaths(true);
        node->writeBlock(&writer);
    }
    KestoBytes expected;
    // Six floats, the file name, the minimum and maximum distance and then the mode, where random
    // is 1.
    expected.floats({-2.5f, -2.5f, -2.5f, 2.5f, 2.5f, 2.5f}).str("/sounds/beep.wav").f32v(20).f32v(300).i32(1);
    // The block has the larger interval first, 900 and then 200, although the setter takes them
    // the other way round. Swapping them when reading would turn the range upside down. Volume and
    // the 2D flag follow.
    expected.u8s({0}).i32(900).i32(200).f32v(0.75f).u8s({1}).i32(0);
    EXPECT_TRUE(sameBytes(file->bytes, expected.b));
    file->releaseReference();

    // A drive-letter reference is read as it stands.
    KestoBytes stored;
    stored.floats({-2.5f, -2.5f, -2.5f, 2.5f, 2.5f, 2.5f}).str("C:/sounds/beep.wav").f32v(20).f32v(300).i32(1);
    stored.u8s({0}).i32(900).i32(200).f32v(0.75f).u8s({1}).i32(0);
    CKesto3DSoundSceneNode* read = addSound("");
    readBlockInto(read, stored);
    EXPECT_STREQ(read->fileName().c_str(), "C:/sounds/beep.wav");
    EXPECT_EQ(read->maxDistance(), 300.0f);
    EXPECT_EQ(read->playMode(), 1);
    EXPECT_EQ(read->sound(), nullptr) << "reading starts nothing";

    // The copy gets the file, volume, minimum distance and engine of its source, but not the 300
    // set as the maximum distance.
    auto* copy = static_cast<CKesto3DSoundSceneNode*>(node->clone(world.manager->rootNode(), nullptr, nullptr));
    EXPECT_EQ(copy->soundEngine(), engine);
    EXPECT_EQ(copy->maxDistance(), -1.0f) << "the clone's maximum distance is the default";
    EXPECT_EQ(copy->minDistance(), 20.0f);
    EXPECT_EQ(copy->volume(), 0.75f);
    EXPECT_STREQ(copy->fileName().c_str(), "/sounds/beep.wav");
}

} // namespace
