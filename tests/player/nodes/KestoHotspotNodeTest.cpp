// The hotspot node on the recording null driver (800 x 600): projection,
// drawing, block and attributes, and the click trigger's pick.

#include "player/nodes/CKestoHotspotNode.h"

#include "player/behaviours/CKestoAnimatorOnClick.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/CCameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "support/KestoNodeTestKit.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "video/ITexture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ulx;

namespace {

class HotspotNode : public ::testing::Test
{
protected:
    HotspotNode()
    {
        // Placed at z = -50 and looking at the origin, so a node at the origin projects to the
        // middle of the window and one at z = -100 is behind the camera.
        camera = new scene::CCameraSceneNode(world.manager->rootNode(), world.manager, -1, core::vector3df(0, 0, -50),
                                             core::vector3df(0, 0, 0));
        world.manager->setActiveCamera(camera);
        // Only the scene's reference keeps the camera alive from here on, and the next line
        // already relies on it.
        camera->releaseReference();
        camera->registerForDrawing();
        node = make(world.manager, core::vector3df(0, 0, 0));
        // Neither square nor the node's default size, so a mix-up of source and destination
        // rectangles would show.
        image = world.driver->addBlankTexture(core::size2du(16, 8), "icon", video::ECF_A8R8G8B8);
    }
    // Detached from the scene first, then the reference that came from new is dropped.
    ~HotspotNode() override
    {
        node->removeFromParent();
        node->releaseReference();
    }

    // The manager is a parameter so that tests can also build nodes in the second scene,
    // world.fresh. The caller owns the reference and has to detach and release the node.
    CKestoHotspotNode* make(scene::ISceneManager* manager, const core::vector3df& at)
    {
        return new CKestoHotspotNode(nullptr, manager->rootNode(), manager, 5, manager->collisionManager(), at);
    }

    // Records are cleared first, so the counts that follow belong to a single draw.
    void drawOnce()
    {
        world.driver->clearRecords();
        node->draw();
    }

    test::KestoNodeWorld world;
    scene::CCameraSceneNode* camera;
    CKestoHotspotNode* node;
    video::ITexture* image;
};

TEST_F(HotspotNode, TheDefaultsOfTheKind)
{
    EXPECT_EQ(node->typeId(), scene::EKNT_HOTSPOT);
    EXPECT_EQ(node->getSizeInPixels(), core::size2di(32, 32));
    EXPECT_EQ(node->automaticCulling(), scene::EAC_OFF);
    EXPECT_EQ(node->localBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));
    EXPECT_EQ(node->data().extraNumber, -1);
    EXPECT_FALSE(node->data().opensWebsite || node->data().runsScript || node->data().goesToScene);
    EXPECT_EQ(node->collisionManager(), world.manager->collisionManager());
    EXPECT_EQ(node->clone(nullptr, nullptr, nullptr), nullptr);
}

TEST_F(HotspotNode, TheIconIsCentredOnTheProjectedPointAndBehindTheCameraNothingShows)
{
    EXPECT_EQ(node->getScreenPosition(core::vector3df(0, 0, 0)), core::position2di(400, 300));
    drawOnce();
    EXPECT_TRUE(world.driver->scaledImages.empty()) << "no image, nothing drawn";

    node->setImage(image);
    drawOnce();
    ASSERT_EQ(world.driver->scaledImages.size(), 1u);
    // The 32 x 32 default size is centred on (400, 300): 400 - 16 = 384 and 300 - 16 = 284.
    EXPECT_EQ(world.driver->scaledImages[0].destination, core::recti(384, 284, 416, 316));
    // The whole 16 x 8 image is the source, stretched to the node's size.
    EXPECT_EQ(world.driver->scaledImages[0].source, core::recti(0, 0, 16, 8));
    EXPECT_FALSE(world.driver->scaledImages[0].linearFilter);
    EXPECT_TRUE(world.driver->scaledImages[0].useAlphaChannel);
    EXPECT_FALSE(world.driver->scaledImages[0].clip);

    const core::position2di offScreen(CKestoHotspotNode::OFF_SCREEN, CKestoHotspotNode::OFF_SCREEN);
    EXPECT_EQ(node->getScreenPosition(core::vector3df(0, 0, -100)), offScreen);
    node->setPosition(core::vector3df(0, 0, -100));
    // No scene pass runs between the move and the draw, so the new position is carried into the
    // absolute transformation by hand.
    node->updateAbsoluteTransformation();
    drawOnce();
    EXPECT_TRUE(world.driver->scaledImages.empty());

    // Without a camera.
    world.manager->setActiveCamera(nullptr);
    // A missing camera gives the same off-screen answer as a point behind it, so callers have one
    // value to test for.
    EXPECT_EQ(node->getScreenPosition(core::vector3df(0, 0, 0)), offScreen);
}

TEST_F(HotspotNode, AViewportOfNoSizeDrawsNothingAndOddOnesSaturate)
{
    node->setImage(image);
    // With no width there is nothing to divide the window's 800 pixels by, so the projection has
    // to answer before it scales.
    world.driver->viewportAnswered = core::recti(0, 0, 0, 600);
    const core::position2di offScreen(CKestoHotspotNode::OFF_SCREEN, CKestoHotspotNode::OFF_SCREEN);
    EXPECT_EQ(node->getScreenPosition(core::vector3df(0, 0, 0)), offScreen);
    drawOnce();
    EXPECT_TRUE(world.driver->scaledImages.empty());

    // A viewport one pixel wide scales the icon by 800; a huge size holds.
    world.driver->viewportAnswered = core::recti(0, 0, 1, 600);
    node->setSizeInPixels(INT32_MAX, -5);
    drawOnce();
    // The centre is (0, 300). Half the saturated width is 1073741823 to each side. The negative
    // height turns the rectangle over: 300 - (-2) = 302 is the top and 300 + (-2) = 298 the
    // bottom.
    ASSERT_EQ(world.driver->scaledImages.size(), 1u);
    // 800 x INT32_MAX saturates before it is halved; -5 halves to -2.
    EXPECT_EQ(world.driver->scaledImages[0].destination, core::recti(-1073741823, 302, 1073741823, 298));
}

TEST_F(HotspotNode, ItDrawsInTheTransparentPass)
{
    node->setImage(image);
    world.driver->clearRecords();
    world.manager->drawAll(nullptr, nullptr);
    // Exactly one image from a whole scene pass: the node registers itself and is not drawn a
    // second time in another pass.
    EXPECT_EQ(world.driver->scaledImages.size(), 1u);
}

test::KestoBytes hotspotBlock(bool subChunks)
{
    test::KestoBytes data;
    // The fixed part of chunk 3, in reading order: caption, a second string left empty, the extra
    // vector, number and text, then the flag byte.
    data.str("Welcome").str("").floats({1.5f, -2}).i32(7).str("extra").u8s({1});
    if (subChunks) {
        // The order 6, 4, 5 matters, because the tests compare the node's own output with these
        // bytes one by one. No separate flags are stored: a sub-chunk's presence is what turns its
        // action on.
        data.chunk(6, test::KestoBytes().str("qbxQuit();"));
        data.chunk(4, test::KestoBytes().str("Hall"));
        data.chunk(5, test::KestoBytes().str("http://example.org").str("_blank"));
    }
    test::KestoBytes block;
    // The bounding box as two corners, then width and height in pixels, all ahead of chunk 3.
    block.floats({-2, -2, -2, 2, 2, 2}).i32(48).i32(24).chunk(3, data);
    return block;
}

TEST_F(HotspotNode, TheBlockWithItsThreeOptionalSubChunks)
{
    const test::KestoBytes block = hotspotBlock(true);
    auto* fresh = make(world.fresh, {});
    test::readBlockInto(fresh, block, world.device);
    EXPECT_EQ(fresh->getSizeInPixels(), core::size2di(48, 24));
    EXPECT_EQ(fresh->localBoundingBox(), core::aabbox3df(-2, -2, -2, 2, 2, 2));
    const CKestoHotspotNode::SHotspotData& d = fresh->data();
    EXPECT_EQ(d.caption, "Welcome");
    EXPECT_EQ(d.extraVector, core::vector2df(1.5f, -2));
    EXPECT_EQ(d.extraNumber, 7);
    EXPECT_EQ(d.extraText, "extra");
    EXPECT_TRUE(d.extraFlag);
    EXPECT_TRUE(d.runsScript && d.goesToScene && d.opensWebsite);
    EXPECT_EQ(d.script, "qbxQuit();");
    EXPECT_EQ(d.sceneName, "Hall");
    EXPECT_EQ(d.website, "http://example.org");
    EXPECT_EQ(d.target, "_blank");
    // Reading and writing again must give the same bytes, which ties the writer to the reader's
    // field order and chunk numbers.
    EXPECT_TRUE(test::sameBytes(test::blockBytes(fresh, world.driver), block.b));

    // False flags write no sub-chunk, and reading one without keeps them.
    auto* plain = make(world.fresh, {});
    test::readBlockInto(plain, hotspotBlock(false), world.device);
    EXPECT_FALSE(plain->data().runsScript || plain->data().goesToScene || plain->data().opensWebsite);
    EXPECT_TRUE(test::sameBytes(test::blockBytes(plain, world.driver), hotspotBlock(false).b));

    // Goes through a complete write and read of the node, where the checks above handle the bare
    // block.
    auto* read = world.roundTrip<CKestoHotspotNode>(fresh);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->data().website, "http://example.org");
    for (CKestoHotspotNode* n : {fresh, plain}) {
        n->removeFromParent();
        n->releaseReference();
    }
}

TEST_F(HotspotNode, SubChunksEndWhereTheyBeganAndCutsKeepWhatCame)
{
    // A sub-chunk claiming more than chunk 3 holds, an unknown one, and a
    // scene name chunk longer than its string.
    test::KestoBytes data;
    data.str("c").str("").floats({0, 0}).i32(0).str("").u8s({0});
    data.chunk(9, test::KestoBytes().i32(1));
    // The integer after "A" belongs to no field. The reader has to jump to the end of the
    // sub-chunk, or it would take 12345 for the next header.
    data.chunk(4, test::KestoBytes().str("A").i32(12345));
    // The header is written by hand so that its length, 1000, can exceed what is left in chunk 3.
    data.u16v(6).i32(1000).str("too long");
    test::KestoBytes block;
    // Chunk 77 follows chunk 3 and is unknown to the node, so it has to be passed over as well.
    block.floats({-1, -1, -1, 1, 1, 1}).i32(10).i32(10).chunk(3, data).chunk(77, test::KestoBytes().i32(5));
    auto* fresh = make(world.fresh, {});
    const test::BlockRead at = test::readBlockInto(fresh, block, world.device);
    // However long a sub-chunk claims to be, reading must not run past the end of the block.
    EXPECT_LE(at.position, at.chunkEnd);
    EXPECT_TRUE(fresh->data().goesToScene);
    EXPECT_EQ(fresh->data().sceneName, "A");
    // The action is switched on by the sub-chunk's number, even though its length was wrong.
    EXPECT_TRUE(fresh->data().runsScript);

    const test::KestoBytes whole = hotspotBlock(true);
    // Steps of three do not line up with the four-byte fields, so many cuts fall inside a number
    // or a header. Nothing is expected of the values; reading just has to come to an end.
    for (size_t cut = 0; cut < whole.b.size(); cut += 3) {
        auto* part = make(world.fresh, {});
        test::KestoBytes bytes;
        bytes.raw(whole.b.data(), cut);
        test::readBlockInto(part, bytes, world.device);
        part->removeFromParent();
        part->releaseReference();
    }
    fresh->removeFromParent();
    fresh->releaseReference();
}

TEST_F(HotspotNode, TheConditionalAttributes)
{
    test::Attributes bag;
    node->writeAttributes(bag.get());
    // All three actions are off, so Website, Target, Scene and JScript are missing: those keys are
    // written only after a flag that is true.
    EXPECT_EQ(bag.keys(), (std::vector<std::string>{"Name", "Position", "Rotation", "Scale", "Visible",
                                                    "Width (pixels)", "Height (pixels)", "Caption", "Image",
                                                    "OnClick open website", "OnClick goto scene",
                                                    "OnClick execute JScript"}));
    node->setImage(image);
    test::Attributes withoutImage;
    withoutImage->appendInt("Width (pixels)", 20);
    withoutImage->appendInt("Height (pixels)", 10);
    withoutImage->appendBool("OnClick open website", true);
    withoutImage->appendString("Website", "http://example.org");
    withoutImage->appendString("Target", "_self");
    withoutImage->appendBool("OnClick goto scene", true);
    withoutImage->appendString("Scene", "Hall");
    withoutImage->appendBool("OnClick execute JScript", true);
    withoutImage->appendString("JScript", "x = 1;");
    node->readAttributes(withoutImage.get());
    // A key that is absent leaves its field alone, unlike a key that is present with no texture,
    // which is tried further down.
    EXPECT_EQ(node->data().image, image) << "a bag without Image keeps it";
    EXPECT_EQ(node->data().website, "http://example.org");
    EXPECT_EQ(node->data().sceneName, "Hall");
    EXPECT_EQ(node->data().script, "x = 1;");
    EXPECT_EQ(node->getSizeInPixels(), core::size2di(20, 10));

    test::Attributes all;
    node->writeAttributes(all.get());
    // With the actions on, each flag is followed directly by the values that belong to it.
    EXPECT_EQ(all.keys(), (std::vector<std::string>{"Name", "Position", "Rotation", "Scale", "Visible",
                                                    "Width (pixels)", "Height (pixels)", "Caption", "Image",
                                                    "OnClick open website", "Website", "Target", "OnClick goto scene",
                                                    "Scene", "OnClick execute JScript", "JScript"}));
    all->storeTexture("Image", nullptr);
    node->readAttributes(all.get());
    EXPECT_EQ(node->data().image, nullptr) << "Image set to none clears it";

    test::Attributes none;
    io::SAttributeReadWriteOptions full = test::fullAttributeSet();
    node->writeAttributes(none.get(), &full);
    // Under these options the node adds nothing at all, not even the name and position.
    EXPECT_EQ(none->count(), 0u);
}

TEST_F(HotspotNode, TheClickPickStartsAtTheProjectedPointAndNeverHitsBehindTheCamera)
{
    struct Case
    {
        s32 x, y;
        bool hit;
    } cases[] = {{400, 300, true}, {432, 332, true}, {399, 300, false}, {433, 310, false}, {384, 284, false}};
    for (const Case& c : cases)
        EXPECT_EQ(scene::CKestoAnimatorOnClick::pickTest(world.manager, node, c.x, c.y, false, true, nullptr), c.hit)
            << c.x << ", " << c.y;
    node->setPosition(core::vector3df(0, 0, -100));
    node->updateAbsoluteTransformation();
    // Clicks far outside the window must miss too, since an area laid out from the off-screen
    // position could otherwise catch them.
    EXPECT_FALSE(scene::CKestoAnimatorOnClick::pickTest(world.manager, node, -10000, -10000, false, true, nullptr));
    EXPECT_FALSE(scene::CKestoAnimatorOnClick::pickTest(world.manager, node, -9990, -9990, false, true, nullptr));
}

} // namespace
