// The animated mesh, light, sky box, billboard and 3D sound nodes end to
// end: their document, written by the scene writer with the skinned fixture
// embedded under its mesh-cache name, loaded by the document with the fake
// sound engine onto a window-less device of the null driver (driver 0) that
// records its drawing, entered as the player enters scenes and run frame by
// frame on a stopped clock; a click goes through the player's event
// handler.

#include "tests/player/nodes/KestoNodes2Document.h"

#include "foundation/os/ulxOs.h"
#include "player/CKestoDocument.h"
#include "player/CPlayer.h"
#include "player/nodes/CKestoDummyTransformationSceneNode.h"
#include "scene/ISceneCollisionManager.h"
#include "tests/player/KestoTestSupport.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeClock.h"
#include "tests/support/KestoNodeTestKit.h"
#include "tests/support/sound/FakeSoundEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using sonavert::test::FakeSoundEngine;

namespace {

// The bytes are built on the first call and kept, so the tests share one document and the writer
// runs once. The reference is const, so a test cannot change what the next one loads.
const std::vector<u8>& document()
{
    static const std::vector<u8> made = nodes2Document();
    return made;
}

// Each test gets its own device, engine and player, with the scene already entered when its body
// starts. The constructor can only use EXPECT, since gtest's fatal assertions need a function
// returning void. The tests therefore assert on manager before they touch it.
class Nodes2EndToEnd : public ::testing::Test
{
protected:
    Nodes2EndToEnd()
    {
        device = new BehaviourTestDevice(core::size2du(320, 240));
        device->Driver->maxLightCount = 8;
        player.device = device;
        // The engine pointer is held by both the fixture and the player, so a reference is added
        // before it is handed over. The destructor drops one.
        engine->grab();
        player.soundEngine = engine;
        player.document = new CKestoDocument(device, engine);
        io::IReadFile* file = fileOver(document());
        EXPECT_EQ(player.document->load(file), CKestoDocument::LOAD_OK);
        file->releaseReference();
        scene = player.document->getCurrentScene();
        if (scene)
            player.enterScene(scene);
        manager = player.currentSceneManager;
    }
    // The body runs before the members are destroyed, so player still exists when this reference
    // is dropped. The one added in the constructor is still counted then.
    ~Nodes2EndToEnd() override { engine->drop(); }

    // One frame as the main loop draws it, the clock 16 ms on.
    void frame()
    {
        // The clock moves before the real time is refreshed and the scene drawn, so the frame sees
        // the new time. With no frame() call no time passes.
        clock.advanceMs(16);
        os::updateRealTime();
        // Records are cleared first, so after the call they hold this frame's drawing alone.
        device->Driver->clearRecords();
        // Lets the driver note the scene pass with what it records, which the light and sky box
        // checks filter by. It is reset below, so the callback that captures this is not left
        // behind.
        device->Driver->passOf = [this] { return manager->currentPass(); };
        device->Driver->beginFrame(true, true, video::SColor(0), nullptr, nullptr);
        manager->drawAll(nullptr, nullptr);
        device->Driver->endFrame();
        device->Driver->passOf = nullptr;
    }
    template <class Node>
    Node* node(const char* name)
    {
        // The cast gives null for a node of another type, so a test's null check covers the kind
        // as well as the name.
        return dynamic_cast<Node*>(manager->nodeByName(name, nullptr));
    }

    // Members are built in this order and destroyed in reverse, so the clock and the node kinds
    // are there before player and outlast it.
    FakeClock clock{1000000, 200000};
    ProgramNodeKindsInstalled kinds;
    FakeSoundEngine* engine = new FakeSoundEngine();
    BehaviourTestDevice* device;
    CPlayer player;
    CKestoScene* scene = nullptr;
    scene::ISceneManager* manager = nullptr;
};

TEST(Nodes2Document, TheRecordsOfTheSixKinds)
{
    std::map<u32, int> kinds;
    // Reads the records straight from the bytes, without loading them, so a failure here points to
    // the writing and not to the player.
    for (const StoredNode& n : storedNodes(document()))
        ++kinds[n.typeId];
    // A kind with no record reads as 0 through operator[] and fails the comparison. Kinds outside
    // this list are not checked.
    for (const u32 id : {scene::EKNT_ANIMATED_MESH, scene::EKNT_DUMMY_TRANSFORMATION, scene::EKNT_LIGHT,
                         scene::EKNT_SKY_BOX, scene::EKNT_BILLBOARD, scene::EKNT_3D_SOUND, scene::EKNT_MESH})
        EXPECT_EQ(kinds[id], 1) << id;
}

TEST_F(Nodes2EndToEnd, TheAnimatedMeshPlaysNamedRangesBlendsOnceDrawnAndCarriesItsHand)
{
    ASSERT_NE(manager, nullptr);
    auto* walker = node<scene::CKestoAnimatedMeshSceneNode>("Walker");
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(walker->getMesh(), nullptr) << "the embedded fixture";
    EXPECT_EQ(walker->getMesh()->frameCount(), 31u);
    EXPECT_EQ(walker->position(), core::vector3df(-20, 0, 0)) << "the record's position, set after";
    ASSERT_EQ(walker->dummyChildren().size(), 1u);
    auto* hand = node<CKestoDummyTransformationSceneNode>("Hand");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(walker->dummyChildren()[0].node, hand);

    // The bag is first filled with the node's present values, so reading it back changes only the
    // two that are overwritten. Naming the range "walk" must set both ends, 11 and 30.
    Attributes bag;
    walker->writeAttributes(bag.get());
    bag->storeEnum("Animation", "walk", nullptr);
    bag->storeFloat("FramesPerSecond", 10);
    walker->readAttributes(bag.get());
    EXPECT_EQ(walker->startFrame(), 11);
    EXPECT_EQ(walker->endFrame(), 30);
    // A second, empty bag shows that the node itself reports the name, not that the first bag
    // still holds it.
    Attributes back;
    walker->writeAttributes(back.get());
    EXPECT_STREQ(back->fetchEnum("Animation"), "walk");
    EXPECT_FALSE(walker->isBlendRunning()) << "never drawn yet";

    frame();
    EXPECT_TRUE(walker->hasBeenDrawn());
    EXPECT_EQ(walker->worldPosition(), core::vector3df(-20, 0, 0));
    // With the frame above this makes 31 steps of 16 ms, which is the 496 ms used below.
    for (int i = 0; i < 30; ++i)
        frame();
    // 496 ms at 10 frames a second: frame 11 + 4.96, the hand at joint 1.
    const f32 f = walker->frameNumber();
    EXPECT_GT(f, 11.0f);
    // The joint stands 1 unit along x from the walker at -20, which gives -19, and its height
    // equals the frame number. One step of 16 ms at 10 frames a second is 0.16 of a frame, so the
    // tolerance of 0.2 allows for a lag of one step.
    const core::vector3df handAt = hand->absoluteTransformation().translation();
    EXPECT_NEAR(handAt.X, -20 + 1.0f, 1e-3f);
    EXPECT_NEAR(handAt.Y, f, 0.2f) << "a frame behind at most";

    // The same kind of jump now does start a blend, because the node has been drawn; before the
    // first frame the change to "walk" started none.
    walker->setCurrentFrame(25);
    EXPECT_TRUE(walker->isBlendRunning());
}

TEST_F(Nodes2EndToEnd, LightSkyBoxAndBillboardDrawAsTheirPartsSay)
{
    ASSERT_NE(manager, nullptr);
    frame();
    RecordingNullDriver* driver = device->Driver;
    ASSERT_EQ(driver->lights.size(), 1u);
    EXPECT_EQ(driver->lights[0].pass, scene::ESNRP_LIGHT);
    EXPECT_FLOAT_EQ(driver->lights[0].light.Attenuation.Y, 0.005f);
    EXPECT_EQ(driver->lights[0].light.Position, core::vector3df(0, 20, 0));

    // The sky box draws its six sides as separate buffers, so they are picked out by pass from the
    // other meshes of the frame.
    std::vector<RecordingNullDriver::MeshBufferDraw> sky;
    for (const auto& draw : driver->meshBuffers)
        if (draw.pass == scene::ESNRP_SKY_BOX)
            sky.push_back(draw);
    ASSERT_EQ(sky.size(), 6u);
    for (const auto& draw : sky) {
        // The unit corner lands at 1500.5 in x and y and at 1450.5 in z. The offset of -50 is the
        // camera's z, so the box is centred on the camera and not on the origin.
        core::vector3df corner(1, 1, 1);
        draw.world.transformPointInPlace(corner);
        EXPECT_NEAR(corner.X, 1500.5f, 0.05f);
        EXPECT_NEAR(corner.Y, 1500.5f, 0.05f);
        EXPECT_NEAR(corner.Z, -50 + 1500.5f, 0.05f);
    }

    auto* sign = node<CKestoBillboardSceneNode>("Sign");
    ASSERT_NE(sign, nullptr);
    // Corners 0 and 2 lie opposite each other, so the two fix both size and centre: x from -2 to 2
    // and y from -1 to 1.
    const video::S3DVertex* c = sign->corners();
    // Seen from (0, 0, -50) along +z: 4 x 2 around (0, 0, 10).
    EXPECT_NEAR(c[0].position.X, 2, 1e-4f);
    EXPECT_NEAR(c[0].position.Y, -1, 1e-4f);
    EXPECT_NEAR(c[2].position.X, -2, 1e-4f);
    EXPECT_NEAR(c[2].position.Y, 1, 1e-4f);
    EXPECT_NEAR(c[2].position.Z, 10, 1e-4f);
}

TEST_F(Nodes2EndToEnd, TheSoundNodeStartsLoopedPausedThenVolumeDistanceAndFollowsTheNode)
{
    ASSERT_NE(manager, nullptr);
    auto* hum = node<CKesto3DSoundSceneNode>("Hum");
    ASSERT_NE(hum, nullptr);
    EXPECT_EQ(hum->playMode(), CKesto3DSoundSceneNode::EPM_LOOPING);
    EXPECT_EQ(hum->soundEngine(), engine);
    // Marks the end of the calls made while loading, so only those of the next frame are compared.
    const size_t before = engine->Calls.size();
    frame();
    const std::vector<std::string> calls = engine->callsFrom(before);
    // Only the first four calls are fixed, and the frame may add more after them. The sound starts
    // paused and is released last, so it is not heard before its volume and distance are set.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "playFile3D /sounds/hum.wav at (3,0,0) looped paused track mode 0");
    EXPECT_EQ(calls[1], "sound /sounds/hum.wav setVolume 1");
    EXPECT_EQ(calls[2], "sound /sounds/hum.wav setMinDistance 100");
    EXPECT_EQ(calls[3], "sound /sounds/hum.wav setPaused 0");
    hum->setPosition(core::vector3df(3, 4, 5));
    frame();
    ASSERT_NE(engine->lastSound(), nullptr);
    EXPECT_EQ(engine->lastSound()->Position, core::vector3df(3, 4, 5));
    // Still one start after two frames: moving the node updates the running sound and does not
    // play it again.
    EXPECT_EQ(engine->count("playFile3D"), 1);
}

TEST_F(Nodes2EndToEnd, AClickOnTheButtonPlaysTheClickIn2D)
{
    ASSERT_NE(manager, nullptr);
    // A frame is drawn first so that the camera is up to date when the button's point is projected
    // to the screen.
    frame();
    const core::position2di over = manager->collisionManager()->screenPointOf(core::vector3df(2, 3, 0), nullptr);
    ASSERT_TRUE(over.X > 0 && over.X < 320 && over.Y > 0 && over.Y < 240);
    const size_t before = engine->Calls.size();
    device->Cursor->Position = over;
    player.handleEvent(mouseEvent(EMK_LEFT_PRESSED, over.X, over.Y));
    player.handleEvent(mouseEvent(EMK_LEFT_RELEASED, over.X, over.Y));
    // No frame is drawn after the click, so the event handling itself must start the sound. The
    // whole list is compared, so a second start or a stray call would fail.
    EXPECT_EQ(engine->callsFrom(before),
              (std::vector<std::string>{"playFile2D /sounds/click.wav paused track mode 0",
                                        "sound /sounds/click.wav setVolume 0.5",
                                        "sound /sounds/click.wav setPaused 0"}));
}

} // namespace
