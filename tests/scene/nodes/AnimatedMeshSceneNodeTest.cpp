// The animated mesh node: frames from the scene time, the frame loop, the
// end receiver, shadows, attributes and clone, MD2 animations, skinned
// meshes and the debug views.

#include "scene/nodes/CAnimatedMeshSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "scene/IAnimationEndReceiver.h"
#include "scene/IMeshCache.h"
#include "scene/CShadowVolumeSceneNode.h"
#include "scene/SSkinMeshBuffer.h"
#include "scene/loaders/CMD2MeshFileLoader.h"
#include "scene/loaders/CMD3MeshFileLoader.h"

#include "AnimatedMeshTestSupport.h"
#include "scene/SkinnedMeshTestSupport.h"
#include "scene/loaders/LoaderTestSupport.h"
#include "scene/loaders/Md2FileBuilder.h"
#include "scene/loaders/Md3FileBuilder.h"
#include "support/RecordingLogger.h"

#include <cmath>
#include <limits>
#include <string>

namespace ulx::scene::test {
namespace {

namespace md2 = ulx::test::md2;
namespace md3 = ulx::test::md3;

// Zero elapsed milliseconds times an infinite speed is NaN, so the table rows that use this value
// also check the step at 0 ms, where the frame has to be the one the playback begins on.
constexpr f32 infinity = std::numeric_limits<f32>::infinity();

// Each row runs on its own mesh, node and receiver, so no timing or end count carries over. The 12
// frames are numbered 0 to 11, which leaves the loops of up to frame 10 unclamped.
TEST_F(AnimatedMeshNodeTest, FramesFollowTheSceneTime)
{
    const struct
    {
        const char* what;
        // With a negative speed the playback begins at end and runs down: 300 ms at -0.01 from
        // frame 10 gives 10 - 3 = 7.
        s32 begin, end;
        // Frames per millisecond, as "FramesPerSecond" holds them.
        f32 speed;
        bool looping;
        // (ms after the loop began, frame)
        std::vector<std::pair<u32, f32>> steps;
        // How often the receiver is called over the whole row. Landing exactly on the last frame
        // does not count as an end: the second row reaches frame 10 at 1000 ms and is told only at
        // 2000, 2500 and 60000, which makes 3.
        u32 told;
    } cases[] = {
        {"looping: 1500 ms is 500 into a loop of 1000", 0, 10, 0.01f, true, {{250, 2.5f}, {1500, 5}}, 0},
        {"not looping: the end, told at every step past it", 0, 10, 0.01f, false,
         {{500, 5}, {1000, 10}, {2000, 10}, {2500, 10}, {60000, 10}}, 3},
        {"backwards, not looping: clamped at the start", 0, 10, -0.01f, false, {{300, 7}, {1500, 0}, {1600, 0}}, 2},
        {"backwards, looping: down from the end", 0, 10, -0.01f, true, {{300, 7}, {1300, 7}}, 0},
        {"speed 0: the start frame", 2, 8, 0, true, {{0, 2}, {5000, 2}}, 0},
        {"a loop shorter than a millisecond: the start frame", 0, 10, 100, true, {{7, 0}, {123456, 0}}, 0},
        {"a loop of 1e10 ms: no 32-bit loop length", 0, 10, 1e-9f, true, {{1000, 1e-6f}, {4000000000u, 4}}, 0},
        {"1e-30: looping", 0, 10, 1e-30f, true, {{1, 0}, {4000000000u, 0}}, 0},
        {"1e-30: not looping", 0, 10, 1e-30f, false, {{1, 0}, {4000000000u, 0}}, 0},
        {"infinity: looping stays on the start frame", 0, 10, infinity, true, {{0, 0}, {10, 0}}, 0},
        {"infinity: not looping is at the end at once", 0, 10, infinity, false, {{0, 0}, {1, 10}, {2, 10}}, 2},
        {"-infinity: not looping is at the start at once", 0, 10, -infinity, false, {{0, 10}, {1, 0}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SAnimatedMesh* mesh = framesMesh(12);
        CAnimatedMeshSceneNode* node = addNode(mesh);
        auto* receiver = new CountingEndReceiver();
        node->setAnimationEndReceiver(receiver);
        node->setLoopMode(c.looping);
        // The speed goes in through the attribute because that holds frames per millisecond as
        // they are, while setAnimationSpeed takes frames per second. Tiny and infinite values thus
        // reach the node without a conversion.
        readWithFloat(node, "FramesPerSecond", c.speed);
        // The clock has to be set before setFrameLoop, which restarts the timing at the current
        // time. The steps below count from that moment.
        os::setVirtualTime(startMs);
        node->setFrameLoop(c.begin, c.end);
        for (const auto& [after, frame] : c.steps) {
            SCOPED_TRACE(after);
            node->animate(startMs + after);
            EXPECT_NEAR(frame, node->frameNumber(), 1e-4f);
        }
        EXPECT_EQ(c.told, receiver->told);
        // A row without an expected end has no call that could have recorded a node, so lastNode
        // is compared only where one is due.
        if (c.told) {
            EXPECT_EQ(node, receiver->lastNode);
        }
        node->removeFromParent();
        // This drops the test's own reference. The node's reference has to go with the node, which
        // the live count after the loop confirms for all rows together.
        receiver->releaseReference();
        mesh->releaseReference();
    }
    EXPECT_EQ(0, CountingEndReceiver::live());
}

// The two ends are first put in order and then clamped to frames 0 to 9: (12, 3) becomes (3, 12)
// and then (3, 9). A range wholly outside the mesh shrinks to the nearest frame, so (100, 200)
// gives (9, 9) and still counts as success.
TEST_F(AnimatedMeshNodeTest, FrameLoopIsOrderedAndClampedIntoTheMesh)
{
    const struct
    {
        s32 begin, end;
        s32 start, finish;
    } cases[] = {{12, 3, 3, 9}, {-5, 100, 0, 9}, {4, 4, 4, 4}, {100, 200, 9, 9}, {-8, -2, 0, 0}};
    SAnimatedMesh* mesh = framesMesh(10);
    CAnimatedMeshSceneNode* node = addNode(mesh);
    // A new mesh plays all its frames.
    EXPECT_EQ(0, node->startFrame());
    EXPECT_EQ(9, node->endFrame());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.begin) + ", " + std::to_string(c.end));
        // Frame 6 is not among the expected start frames, so the frame check at the end of the
        // loop can pass only if setFrameLoop itself moved the node to its new start.
        node->setCurrentFrame(6);
        EXPECT_TRUE(node->setFrameLoop(c.begin, c.end));
        EXPECT_EQ(c.start, node->startFrame());
        EXPECT_EQ(c.finish, node->endFrame());
        // The timing restarts at the new start frame.
        EXPECT_EQ(f32(c.start), node->frameNumber());
    }
    // The last row left the loop at (0, 0). The full range is set again so that the clamping of
    // setCurrentFrame can be seen at both ends.
    node->setFrameLoop(0, 9);
    node->setCurrentFrame(100);
    EXPECT_EQ(9.0f, node->frameNumber());
    node->setCurrentFrame(-3);
    EXPECT_EQ(0.0f, node->frameNumber());
    mesh->releaseReference();
}

// Setting a frame amounts to placing the start of the loop in the past: frame 4 at 0.01 per ms
// means 400 ms ago. After a further 100 ms the frame is 500 * 0.01 = 5.
TEST_F(AnimatedMeshNodeTest, SetCurrentFrameRestartsTheTimingThere)
{
    const struct
    {
        const char* what;
        f32 speed;
        f32 frame;
        // (ms after the frame was set, frame)
        std::vector<std::pair<u32, f32>> steps;
    } cases[] = {
        {"0.01 per ms", 0.01f, 4, {{0, 4}, {100, 5}}},
        // 4e9 ms back: within 32 bits, but not within a signed int.
        {"1e-9 per ms", 1e-9f, 4, {{0, 4}, {200000000, 4.2f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SAnimatedMesh* mesh = framesMesh(10);
        CAnimatedMeshSceneNode* node = addNode(mesh);
        readWithFloat(node, "FramesPerSecond", c.speed);
        // At 5000 ms a start that lies 4e9 ms back falls before time zero, so the second row works
        // only if the unsigned time wraps around. Its last step spans 4.2e9 ms, still below 2^32,
        // and gives frame 4.2.
        os::setVirtualTime(5000);
        node->setCurrentFrame(c.frame);
        // The new frame can be read at once, before animate has run.
        EXPECT_EQ(c.frame, node->frameNumber());
        for (const auto& [after, frame] : c.steps) {
            node->animate(5000 + after);
            EXPECT_NEAR(frame, node->frameNumber(), 1e-4f) << after;
        }
        node->removeFromParent();
        mesh->releaseReference();
    }
}

// At speed 0 no distance in time corresponds to frame 4, so the timing starts at the moment of the
// call instead. The chosen frame is reported until the next animate computes the frame from the
// time again and comes out at the start frame.
TEST_F(AnimatedMeshNodeTest, SpeedZeroInSetCurrentFrameStartsTheLoopNow)
{
    SAnimatedMesh* mesh = framesMesh(10);
    CAnimatedMeshSceneNode* node = addNode(mesh);
    readWithFloat(node, "FramesPerSecond", 0);
    os::setVirtualTime(5000);
    node->setCurrentFrame(4);
    EXPECT_EQ(4.0f, node->frameNumber());
    node->animate(5000);
    EXPECT_EQ(0.0f, node->frameNumber());
    // A speed given later runs from the time the frame was set; changing
    // the speed does not restart the timing.
    readWithFloat(node, "FramesPerSecond", 0.01f);
    // 100 ms after the clock reading of 5000 the frame is 100 * 0.01 = 1. It is not 5, because
    // frame 4 left no trace in the timing.
    node->animate(5100);
    EXPECT_NEAR(1.0f, node->frameNumber(), 1e-4f);
    mesh->releaseReference();
}

TEST_F(AnimatedMeshNodeTest, EndReceiverIsHeldAndMayLetGoOfItselfWhenTold)
{
    SAnimatedMesh* mesh = framesMesh(4);
    CAnimatedMeshSceneNode* node = addNode(mesh);
    auto* receiver = new CountingEndReceiver();
    node->setAnimationEndReceiver(receiver);
    // Setting the same receiver again must neither add a second reference nor drop the one already
    // held. The count of 1 below covers the first case and the live check the second.
    node->setAnimationEndReceiver(receiver);
    receiver->releaseReference();
    // This stops the test if the receiver is already gone, since the next line reads its count
    // through the raw pointer.
    ASSERT_EQ(1, CountingEndReceiver::live());
    EXPECT_EQ(1, receiver->getReferenceCount());
    node->setAnimationEndReceiver(nullptr);
    EXPECT_EQ(0, CountingEndReceiver::live());

    // Told, it clears itself from the node and still counts afterwards.
    struct LettingGo : CountingEndReceiver
    {
        void animationEnded(IAnimatedMeshSceneNode* node) override
        {
            // This drops the node's reference, and the test has already given up its own. The node
            // therefore has to hold the receiver until animationEnded returns, or the counting on
            // the next line would write to a destroyed object.
            node->setAnimationEndReceiver(nullptr);
            CountingEndReceiver::animationEnded(node);
        }
    };
    auto* lettingGo = new LettingGo();
    node->setAnimationEndReceiver(lettingGo);
    lettingGo->releaseReference();
    node->setLoopMode(false);
    node->setFrameLoop(0, 3);
    node->animate(startMs + 100000);
    EXPECT_EQ(0, CountingEndReceiver::live());
    // Still past the end but now without a receiver: the node has to get through this step with
    // nobody to tell.
    node->animate(startMs + 100001);
    mesh->releaseReference();
}

// The test covers the life of a shadow in order: refused without the driver feature, created once,
// refused a second time, given a volume by a light, and released by its node. The first refusal is
// silent, while the second logs a warning.
TEST_F(AnimatedMeshNodeTest, ShadowNeedsAStencilBufferAndComesOnce)
{
    ulx::test::RecordingLogger log;
    SAnimatedMesh* mesh = framesMesh(2);
    CAnimatedMeshSceneNode* node = addNode(mesh);
    EXPECT_EQ(nullptr, node->addShadowVolumeNode());
    EXPECT_TRUE(log.lines.empty());

    // This setting is all that changes between the refusal above and the success below.
    driver->features.set(6);
    IShadowVolumeSceneNode* shadow = node->addShadowVolumeNode(nullptr, 7, false, 500);
    ASSERT_NE(nullptr, shadow);
    EXPECT_EQ(node, shadow->parent());
    EXPECT_EQ(7, shadow->id());
    EXPECT_EQ(ESNT_SHADOW_VOLUME, shadow->typeId());
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(nullptr, node->addShadowVolumeNode());
    EXPECT_TRUE(log.has("This node already has a shadow.", ELL_WARNING));

    // A light in reach gives the shadow its volume when the node draws.
    manager->addLightNode(nullptr, core::vector3df(0, 10, 0), video::SColorf(1, 1, 1), 100, -1);
    drawFrameAt(startMs);
    auto* volumes = dynamic_cast<CShadowVolumeSceneNode*>(shadow);
    ASSERT_NE(nullptr, volumes);
    EXPECT_EQ(1, volumes->volumeCount());

    // Letting go of the shadow keeps it a child and allows a new one.
    ASSERT_EQ(2, shadow->getReferenceCount());
    // Of the two references one belongs to the list of children and one to the node's own hold on
    // its shadow. This call gives up just the second, so the shadow remains a child with a count
    // of 1.
    EXPECT_TRUE(node->removeChildOrShadow(shadow));
    EXPECT_EQ(1, shadow->getReferenceCount());
    EXPECT_EQ(node, shadow->parent());
    EXPECT_NE(nullptr, node->addShadowVolumeNode());
    // Any other child goes as removeChild takes it.
    SAnimatedMesh* other = framesMesh(1);
    CAnimatedMeshSceneNode* child = addNode(other);
    // The extra reference keeps the child alive once the node has let go of it, so its parent can
    // still be read and a second removal tried. That second try returns false because the child is
    // no longer in the node.
    child->addReference();
    child->setParent(node);
    EXPECT_TRUE(node->removeChildOrShadow(child));
    EXPECT_EQ(nullptr, child->parent());
    EXPECT_FALSE(node->removeChildOrShadow(child));
    child->releaseReference();
    other->releaseReference();
    mesh->releaseReference();
}

TEST_F(AnimatedMeshNodeTest, AttributesKeepTheSpeedUnconverted)
{
    SAnimatedMesh* mesh = framesMesh(3);
    // The cache name is what ties the attributes to the mesh: writing stores this name under
    // "Mesh", and reading looks it up again, which is why the other node ends up with the very
    // same mesh object.
    manager->meshCache()->addMesh("walker.frames", mesh);
    CAnimatedMeshSceneNode* node = addNode(mesh);
    node->setAnimationSpeed(25);
    node->setLoopMode(false);
    node->setReadOnlyMaterials(true);
    EXPECT_FLOAT_EQ(25.0f, node->animationSpeed());

    io::IAttributes* bag = fileSystem->createEmptyAttributes(driver);
    node->writeAttributes(bag);
    EXPECT_STREQ("walker.frames", bag->fetchString("Mesh").c_str());
    EXPECT_FALSE(bag->fetchBool("Looping"));
    EXPECT_TRUE(bag->fetchBool("ReadOnlyMaterials"));
    // 25 frames per second are stored as 25 / 1000 = 0.025, in spite of the key's name.
    EXPECT_FLOAT_EQ(0.025f, bag->fetchFloat("FramesPerSecond"));
    // The node's keys follow the base ones.
    EXPECT_LT(bag->indexOf("Name"), bag->indexOf("Mesh"));

    // This node starts without a mesh, so the mesh it has after reading can only have come from
    // the attributes.
    CAnimatedMeshSceneNode* other = addNode(nullptr);
    other->readAttributes(bag);
    EXPECT_EQ(mesh, other->getMesh());
    EXPECT_FLOAT_EQ(25.0f, other->animationSpeed());
    EXPECT_TRUE(other->isReadOnlyMaterials());

    // A name that does not load keeps the mesh.
    bag->storeString("Mesh", "nowhere.md2");
    other->readAttributes(bag);
    EXPECT_EQ(mesh, other->getMesh());
    bag->releaseReference();
    mesh->releaseReference();
}

TEST_F(AnimatedMeshNodeTest, CloneCopiesTheAnimationAndSharesReceiverAndShadow)
{
    driver->features.set(6);
    SAnimatedMesh* mesh = framesMesh(10);
    CAnimatedMeshSceneNode* node = addNode(mesh);
    node->setPosition(core::vector3df(1, 2, 3));
    node->setFrameLoop(2, 7);
    node->setAnimationSpeed(4);
    node->setLoopMode(false);
    node->material(0)->Shininess = 5;
    auto* receiver = new CountingEndReceiver();
    node->setAnimationEndReceiver(receiver);
    IShadowVolumeSceneNode* shadow = node->addShadowVolumeNode();
    ASSERT_NE(nullptr, shadow);
    // The count is taken just before cloning, so that the check afterwards measures the clone's
    // one added reference and not the total.
    const s32 shadowReferences = shadow->getReferenceCount();

    // With no parent given, the clone goes under the same parent as the original, here the root
    // node.
    auto* clone = dynamic_cast<CAnimatedMeshSceneNode*>(node->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(manager->rootNode(), clone->parent());
    EXPECT_EQ(mesh, clone->getMesh());
    EXPECT_EQ(2, clone->startFrame());
    EXPECT_EQ(7, clone->endFrame());
    EXPECT_FLOAT_EQ(4.0f, clone->animationSpeed());
    EXPECT_EQ(core::vector3df(1, 2, 3), clone->position());
    ASSERT_EQ(1u, clone->materialCount());
    EXPECT_EQ(5.0f, clone->material(0)->Shininess);
    // Materials are copied by value: a change to the clone's must leave the original's at 5.
    clone->material(0)->Shininess = 1;
    EXPECT_EQ(5.0f, node->material(0)->Shininess);
    // One reference each is held by the test, the original node and the clone.
    EXPECT_EQ(3, receiver->getReferenceCount());
    EXPECT_EQ(shadowReferences + 1, shadow->getReferenceCount());
    // Not looping and far past the end, both nodes tell the one receiver.
    node->animate(startMs + 100000);
    clone->animate(startMs + 100000);
    EXPECT_EQ(2u, receiver->told);
    // The shadow's parent is the original node, not the clone. The call still succeeds because the
    // clone holds the shadow as its own, and it gives up that hold here.
    EXPECT_TRUE(clone->removeChildOrShadow(shadow));
    clone->removeFromParent();
    receiver->releaseReference();
    mesh->releaseReference();
}

// The node's materials are set to the reverse of the mesh's, so the pass in which a buffer is
// drawn shows which of the two decided. Buffer 0 is solid in the mesh but transparent in the node,
// and has to appear in the transparent pass.
TEST_F(AnimatedMeshNodeTest, MeshBuffersDrawInThePassOfTheNodesMaterials)
{
    auto* animated = new SAnimatedMesh();
    SMesh* frame = meshOf({video::EMT_SOLID, video::EMT_TRANS_ADD});
    animated->addMesh(frame);
    frame->releaseReference();
    CAnimatedMeshSceneNode* node = addNode(animated);
    node->material(0)->Type = video::EMT_TRANS_ADD;
    node->material(1)->Type = video::EMT_SOLID;
    drawFrameAt(startMs);
    const auto first = drawsOf(frame->meshBuffer(0));
    const auto second = drawsOf(frame->meshBuffer(1));
    ASSERT_EQ(1u, first.size());
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(ESNRP_TRANSPARENT, first[0].pass);
    EXPECT_EQ(ESNRP_SOLID, second[0].pass);
    EXPECT_TRUE(first[0].world.equals(node->absoluteTransformation()));

    // Half transparency replaces the drawing of the first pass.
    node->setDebugDataVisible(16);
    drawFrameAt(startMs);
    u32 solidPass = 0;
    for (const auto& draw : driver->meshBuffers) {
        EXPECT_EQ(video::EMT_TRANS_ADD, draw.material.Type);
        // The comparison adds 1 for a draw in the solid pass and 0 otherwise.
        solidPass += draw.pass == ESNRP_SOLID;
    }
    // Both buffers are drawn in the solid pass with the additive material, whatever their own
    // type. The transparent pass then draws the one buffer whose node material is transparent,
    // which makes three draws in this frame.
    EXPECT_EQ(2u, solidPass);
    EXPECT_EQ(3u, driver->meshBuffers.size());
    animated->releaseReference();
}

// The node takes its materials from a first frame with one buffer and then plays a frame with two.
// The second buffer has no counterpart among the node's materials and must fall back to its own,
// without an access beyond the node's list.
TEST_F(AnimatedMeshNodeTest, FrameMeshBuffersBeyondTheNodesMaterialsDrawWithTheirOwn)
{
    auto* animated = new SAnimatedMesh();
    SMesh* small = meshOf({video::EMT_SOLID});
    SMesh* large = meshOf({video::EMT_SOLID, video::EMT_TRANS_ADD});
    // The value 7 marks this buffer's own material, so the draw can be traced back to it below.
    large->meshBuffer(1)->material().Shininess = 7;
    animated->addMesh(small);
    animated->addMesh(large);
    CAnimatedMeshSceneNode* node = addNode(animated);
    ASSERT_EQ(1u, node->materialCount());
    // Without looping the node rests on the last frame, so both draws below show the larger mesh.
    node->setLoopMode(false);
    drawFrameAt(startMs + 1000);
    ASSERT_EQ(1.0f, node->frameNumber());
    // The first frame drawn with two buffers chose its passes by the
    // node's material only; from the next frame on the extra one counts.
    drawFrameAt(startMs + 1001);
    const auto extra = drawsOf(large->meshBuffer(1));
    ASSERT_EQ(1u, extra.size());
    EXPECT_EQ(7.0f, extra[0].material.Shininess);
    EXPECT_EQ(ESNRP_TRANSPARENT, extra[0].pass);
    EXPECT_EQ(1u, drawsOf(large->meshBuffer(0)).size());
    small->releaseReference();
    large->releaseReference();
    animated->releaseReference();
}

// Both meshes have a single frame and both draws happen at the same time, so the frame number does
// not change. A node that refreshed its drawn mesh only on a new frame number would still use the
// first mesh, which is destroyed by then.
TEST_F(AnimatedMeshNodeTest, NewMeshIsDrawnEvenAtTheSameFrame)
{
    SAnimatedMesh* first = framesMesh(1);
    CAnimatedMeshSceneNode* node = addNode(first);
    drawFrameAt(startMs);
    ASSERT_EQ(1u, driver->meshBuffers.size());
    SAnimatedMesh* second = framesMesh(1);
    node->setMesh(second);
    // The node held the only other reference: the first mesh and its frame
    // meshes are gone now.
    first->releaseReference();
    drawFrameAt(startMs);
    EXPECT_EQ(1u, drawsOf(second->meshForFrame(0)->meshBuffer(0)).size());
    // The total of one draw shows that nothing of the first mesh was drawn beside the second.
    EXPECT_EQ(1u, driver->meshBuffers.size());
    second->releaseReference();
}

TEST_F(AnimatedMeshNodeTest, StockHookAndFactoryMakeTheNode)
{
    SAnimatedMesh* mesh = framesMesh(2);
    ISceneNode* made = manager->addAnimatedMeshNode(mesh, nullptr, 3, core::vector3df(1, 0, 0),
                                                    core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), false);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(ESNT_ANIMATED_MESH, made->typeId());
    EXPECT_EQ(3, made->id());
    EXPECT_EQ(mesh, dynamic_cast<IAnimatedMeshSceneNode*>(made)->getMesh());
    ISceneNode* empty = manager->addNodeByTypeName("animatedMesh", nullptr);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(ESNT_ANIMATED_MESH, empty->typeId());
    EXPECT_EQ(nullptr, dynamic_cast<IAnimatedMeshSceneNode*>(empty)->getMesh());
    // Without a mesh the node draws nothing.
    drawFrameAt(startMs);
    // The single draw belongs to the node with a mesh. The empty one adds none.
    EXPECT_EQ(1u, driver->meshBuffers.size());
    mesh->releaseReference();
}

// Key frames 0-3 "stand", 4-9 "run", 10-11 "jump".
IAnimatedMesh* md2Model()
{
    // The names carry a running number within each animation: key frame 4 becomes "run1" (4 - 3)
    // and key frame 9 "run6".
    const md2::Model model = md2::grid(1, 12, [](u32 f) -> std::string {
        if (f < 4)
            return "stand" + std::to_string(f + 1);
        if (f < 10)
            return "run" + std::to_string(f - 3);
        return "jump" + std::to_string(f - 9);
    });
    CMD2MeshFileLoader loader;
    // The loader is local, while the mesh outlives it. The caller owns the returned reference and
    // has to release it.
    return loadBytes(loader, md2::write(model), "probe.md2");
}

// The mesh has four frames for each key frame, 12 * 4 = 48. An animation over key frames a to b
// therefore plays frames a * 4 to b * 4 + 3: "run", key frames 4 to 9, gives 16 to 39.
TEST_F(AnimatedMeshNodeTest, MD2AnimationsSetLoopAndSpeed)
{
    IAnimatedMesh* mesh = md2Model();
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(48u, mesh->frameCount());
    CAnimatedMeshSceneNode* node = addNode(mesh);

    EXPECT_TRUE(node->setMD2AnimationByName("run"));
    EXPECT_EQ(16, node->startFrame());
    EXPECT_EQ(39, node->endFrame());
    EXPECT_FLOAT_EQ(28.0f, node->animationSpeed());
    // "run1" is the name of a key frame, not of an animation, so it is refused like an unknown
    // name. A refusal has to leave the loop and the speed as they were.
    for (const char* unknown : {"fly", "", "run1"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(node->setMD2AnimationByName(unknown));
        EXPECT_EQ(16, node->startFrame());
        EXPECT_EQ(39, node->endFrame());
        EXPECT_FLOAT_EQ(28.0f, node->animationSpeed());
    }
    EXPECT_FALSE(node->setMD2AnimationByName(nullptr));

    // Type 1 is key frames 40 to 45, beyond this model: clamped into it.
    EXPECT_TRUE(node->setMD2AnimationByType(1));
    EXPECT_EQ(47, node->startFrame());
    EXPECT_EQ(47, node->endFrame());
    EXPECT_FLOAT_EQ(40.0f, node->animationSpeed());
    EXPECT_TRUE(node->setMD2AnimationByType(0));
    EXPECT_EQ(0, node->startFrame());
    EXPECT_EQ(47, node->endFrame());
    EXPECT_FLOAT_EQ(36.0f, node->animationSpeed());
    // The largest value would turn into -1 in a signed comparison and slip past an upper limit, so
    // it is tried along with the first numbers that are refused.
    for (const u32 beyond : {21u, 22u, 0xffffffffu}) {
        SCOPED_TRACE(beyond);
        EXPECT_FALSE(node->setMD2AnimationByType(beyond));
        EXPECT_EQ(0, node->startFrame());
        EXPECT_EQ(47, node->endFrame());
        EXPECT_FLOAT_EQ(36.0f, node->animationSpeed());
    }

    // Other meshes have no MD2 animations.
    SAnimatedMesh* frames = framesMesh(4);
    // The new mesh also resets the loop: the end goes from 47 to 3, the last of the four frames.
    node->setMesh(frames);
    EXPECT_FALSE(node->setMD2AnimationByName("run"));
    EXPECT_FALSE(node->setMD2AnimationByType(0));
    EXPECT_EQ(3, node->endFrame());
    frames->releaseReference();
    mesh->releaseReference();
}

// The two-joint mesh with a second buffer that moves rigidly with joint B.
CSkinnedMesh* skinnedWithRigidBuffer()
{
    CSkinnedMesh* mesh = makeTwoJointMesh(false);
    SSkinMeshBuffer* rigid = mesh->addMeshBuffer();
    for (const core::vector3df& p : {core::vector3df(0, 0, 0), core::vector3df(1, 0, 0), core::vector3df(0, 1, 0)})
        rigid->Vertices_Standard.append(
            video::S3DVertex(p, core::vector3df(0, 0, 1), video::SColor(0xFFFFFFFF), core::vector2df(0, 0)));
    for (u16 i : {0, 1, 2})
        rigid->Indices.append(i);
    // Index 1 is the buffer added above, which ties it as a whole to the second joint. The
    // attachment and the vertices have to be in place before finalize.
    mesh->allJoints()[1]->AttachedMeshes.append(1);
    mesh->finalize();
    return mesh;
}

TEST_F(AnimatedMeshNodeTest, SkinnedMeshBuffersDrawUnderTheirTransformationWithTheSkeleton)
{
    CSkinnedMesh* mesh = skinnedWithRigidBuffer();
    CAnimatedMeshSceneNode* node = addNode(mesh);
    EXPECT_EQ(2, node->jointCount());
    node->setPosition(core::vector3df(5, 0, 0));
    node->setRotation(core::vector3df(0, 90, 0));
    node->setAnimationSpeed(2);
    node->setDebugDataVisible(4 | 8);
    // At 2 frames per second these times give frames 0, 5 and 8, so the transformations are
    // checked at the start and in two later poses.
    for (const u32 after : {0u, 2500u, 4000u}) {
        SCOPED_TRACE(after);
        drawFrameAt(startMs + after);
        // The matrix is read after the drawing, when the node's position and rotation have gone
        // into it.
        const core::matrix4& absolute = node->absoluteTransformation();
        for (u32 b = 0; b < 2; ++b) {
            SCOPED_TRACE(b);
            SSkinMeshBuffer* buffer = mesh->meshBuffers()[b];
            const auto draws = drawsOf(buffer);
            // The drawing and the wireframe overlay.
            ASSERT_EQ(2u, draws.size());
            for (const auto& draw : draws)
                EXPECT_TRUE(draw.world.equals(absolute * buffer->Transformation, 1e-5f));
        }
        // B's rigid buffer moves with B; the key positions put B away from
        // the origin at every frame.
        EXPECT_FALSE(mesh->meshBuffers()[1]->Transformation.equals(core::matrix4()));
        std::vector<RecordingNullDriver::Line3D> bones;
        for (const auto& line : driver->lines3D)
            if (line.color == video::SColor(0xff3342ff))
                bones.push_back(line);
        // Two joints make one parent and child pair, hence a single line. The colour filter keeps
        // other debug lines out of the count.
        ASSERT_EQ(1u, bones.size());
        const ISkinnedMesh::SJoint* a = mesh->allJoints()[0];
        const ISkinnedMesh::SJoint* b = mesh->allJoints()[1];
        // The end points are in the space of the mesh. The node's place comes from the world
        // matrix alone and must not be applied to the points as well.
        EXPECT_TRUE(bones[0].start.equals(a->GlobalAnimatedMatrix.translation()));
        EXPECT_TRUE(bones[0].end.equals(b->GlobalAnimatedMatrix.translation()));
        EXPECT_TRUE(bones[0].world.equals(absolute));
    }
    // The loop of 10 frames takes 5000 ms at 0.002 frames per ms, so 4000 ms is still in the first
    // round and gives frame 8.
    EXPECT_NEAR(f32(4000 % 5000) * 0.002f, node->frameNumber(), 1e-4f);
    mesh->releaseReference();
}

// Where the arrows of a normals view start and point, in world space.
void expectArrowsOnNormals(const std::vector<RecordingNullDriver::MeshBufferDraw>& draws,
                           const std::vector<std::pair<core::vector3df, core::vector3df>>& vertices,
                           const core::matrix4& meshToWorld)
{
    // The loop below indexes the draws by vertex, so the counts have to match first. It also
    // relies on the arrows being drawn in the order of the vertices.
    ASSERT_EQ(vertices.size(), draws.size());
    for (u32 k = 0; k < vertices.size(); ++k) {
        SCOPED_TRACE(k);
        // The arrow mesh starts at its origin, so the image of (0, 0, 0) is the place where the
        // arrow stands.
        core::vector3df start;
        draws[k].world.transformPointInto(start, core::vector3df(0, 0, 0));
        core::vector3df expectedStart;
        meshToWorld.transformPointInto(expectedStart, vertices[k].first);
        EXPECT_TRUE(start.equals(expectedStart, 1e-4f)) << start.X << " " << start.Y << " " << start.Z;

        // The arrow mesh points along +Y. rotateVector leaves out the translation, and normalizing
        // removes the length, so only the direction is compared.
        core::vector3df direction(0, 1, 0);
        draws[k].world.rotateVector(direction);
        direction.normalize();
        core::vector3df expected = vertices[k].second;
        meshToWorld.rotateVector(expected);
        expected.normalize();
        EXPECT_TRUE(direction.equals(expected, 1e-4f)) << direction.X << " " << direction.Y << " " << direction.Z;
    }
}

// The normals include the hard cases for turning an arrow from +Y: already parallel, exactly
// opposite, where the axis of the turn is not determined, and almost opposite. One has length 2,
// so the arrows must not depend on unit normals.
const std::vector<std::pair<core::vector3df, core::vector3df>> normalCases = {
    {{1, 2, 3}, {1, 0, 0}},
    {{0, 1, 0}, {0, 1, 0}},
    {{2, 0, -1}, {0, -1, 0}},
    {{-1, 0, 0}, {0, 0, -2}},
    {{0, 0, 2}, {1e-5f, -1, 0}},
};

TEST_F(AnimatedMeshNodeTest, NormalArrowsFollowTheMovedNode)
{
    SMesh* frame = meshWithNormals(normalCases);
    auto* animated = new SAnimatedMesh(frame);
    frame->releaseReference();
    CAnimatedMeshSceneNode* node = addNode(animated);
    node->setPosition(core::vector3df(5, 0, 0));
    node->setRotation(core::vector3df(0, 90, 0));
    node->setDebugDataVisible(2);
    drawFrameAt(startMs);
    // The arrows are recognized by their shared mesh in the cache: each draw of its buffer is one
    // arrow.
    IMesh* arrow = manager->meshCache()->meshByName("__debugnormal")->meshForFrame(0);
    expectArrowsOnNormals(drawsOf(arrow->meshBuffer(0)), normalCases, node->absoluteTransformation());
    animated->releaseReference();
}

TEST_F(AnimatedMeshNodeTest, SkinnedNormalArrowsFollowTheBufferTransformationToo)
{
    auto* mesh = new CSkinnedMesh();
    SSkinMeshBuffer* buffer = mesh->addMeshBuffer();
    for (const auto& [position, normal] : normalCases)
        buffer->Vertices_Standard.append(
            video::S3DVertex(position, normal, video::SColor(0xFFFFFFFF), core::vector2df(0, 0)));
    mesh->finalize();
    // The turn and the shift make the buffer's place differ from the node's, so arrows that left
    // out this matrix would miss both the expected start and the direction.
    buffer->Transformation.setRotationRadians(core::vector3df(0.5f, 0, 0.25f));
    buffer->Transformation.setTranslation(core::vector3df(0, 3, 0));
    CAnimatedMeshSceneNode* node = addNode(mesh);
    node->setPosition(core::vector3df(5, 0, 0));
    node->setRotation(core::vector3df(0, 90, 0));
    node->setDebugDataVisible(2);
    drawFrameAt(startMs);
    IMesh* arrow = manager->meshCache()->meshByName("__debugnormal")->meshForFrame(0);
    expectArrowsOnNormals(drawsOf(arrow->meshBuffer(0)), normalCases,
                          node->absoluteTransformation() * buffer->Transformation);
    mesh->releaseReference();
}

TEST_F(AnimatedMeshNodeTest, TagArrowsAndTheOverlayAfterThemAreInTheNodesSpace)
{
    md3::Model model = md3::strip(1, 2, 3, 2);
    // A quarter turn about the file's x axis for the second tag.
    const f32 turned[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    // The second tag gets the same turn in every frame, while the first keeps its axes. An arrow
    // that ignored the rotation of its tag would fail on the second.
    for (auto& frame : model.TagFrames)
        std::copy(turned, turned + 9, frame[1].Axis);
    CMD3MeshFileLoader loader;
    IAnimatedMesh* mesh = loadBytes(loader, md3::write(model), "probe.md3");
    ASSERT_NE(nullptr, mesh);
    CAnimatedMeshSceneNode* node = addNode(mesh);
    node->setPosition(core::vector3df(5, 0, 0));
    node->setRotation(core::vector3df(0, 90, 0));
    // One frame per second puts the node exactly on frame 1 after 1000 ms. The tags and the mesh
    // are requested for that same frame below.
    node->setAnimationSpeed(1);
    node->setDebugDataVisible(4 | 8);
    drawFrameAt(startMs + 1000);
    ASSERT_EQ(1.0f, node->frameNumber());

    const core::matrix4& absolute = node->absoluteTransformation();
    SMD3QuaterionTagList* tags = dynamic_cast<IAnimatedMeshMD3*>(mesh)->tagList(1, 255, 0, 2);
    ASSERT_NE(nullptr, tags);
    ASSERT_EQ(2u, tags->size());
    IMesh* arrow = manager->meshCache()->meshByName("__tag_show")->meshForFrame(0);
    const auto arrows = drawsOf(arrow->meshBuffer(0));
    ASSERT_EQ(2u, arrows.size());
    for (u32 t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        // The rotation fills the matrix first and the position is put in afterwards. The product
        // with the node's matrix then takes the tag from the node's space to the world.
        core::matrix4 tag = (*tags)[t].Rotation.toMatrix();
        tag.setTranslation((*tags)[t].Position);
        EXPECT_TRUE(arrows[t].world.equals(absolute * tag, 1e-5f));
    }
    IMesh* frame = mesh->meshForFrame(1, 255, 0, 2);
    u32 overlays = 0;
    // The buffer is also drawn normally, so the overlay is picked out by its wireframe material.
    for (const auto& draw : drawsOf(frame->meshBuffer(0))) {
        if (!draw.material.Wireframe)
            continue;
        ++overlays;
        // The overlay has to follow the last arrow for the next check to mean something: the
        // arrows set their own world matrices, and the overlay must be back under the node's.
        EXPECT_GT(draw.sequence, arrows.back().sequence);
        EXPECT_TRUE(draw.world.equals(absolute));
    }
    EXPECT_EQ(1u, overlays);
    mesh->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
