// The empty and dummy transformation nodes: what they register, the dummy's
// own matrix, their culling, attributes and clones.

#include "scene/CDummyTransformationSceneNode.h"
#include "scene/CEmptySceneNode.h"

#include "foundation/io/IAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "scene/CSceneManager.h"

#include "support/RecordingNullDriver.h"
#include "support/SceneFrame.h"

#include <gtest/gtest.h>

namespace ulx::scene::test {
namespace {

// Each test gets its own file system, recording driver and scene manager with a camera already
// placed, so nothing drawn or registered in one test reaches another.
class EmptyDummyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fileSystem = io::createFileSystem();
        driver = new ulx::test::RecordingNullDriver(fileSystem);
        manager = new CSceneManager(driver, fileSystem, nullptr);
        // A camera must exist before the first frame; the frame tests below place their nodes
        // relative to it.
        ulx::test::placeCamera(manager, {});
    }
    void TearDown() override
    {
        // Release runs in the reverse order of creation: the manager was built on the driver and
        // the file system, and the driver on the file system.
        manager->releaseReference();
        driver->releaseReference();
        fileSystem->releaseReference();
    }
    // Nodes listed for the solid pass in the last frame.
    s32 drawFrame()
    {
        ulx::test::drawFrame(manager, driver);
        // The count is read back from the manager's parameters after the frame has run, so it
        // describes that frame only.
        return manager->parameters()->fetchInt("drawn");
    }
    std::string written(ISceneNode* node, const char* key)
    {
        io::IAttributes* bag = fileSystem->createEmptyAttributes(driver);
        node->writeAttributes(bag);
        // The text is copied into a std::string here because the bag it came from is released on
        // the next line.
        std::string value = bag->fetchStringAt(bag->indexOf(key)).c_str();
        bag->releaseReference();
        return value;
    }

    io::IFileSystem* fileSystem = nullptr;
    ulx::test::RecordingNullDriver* driver = nullptr;
    CSceneManager* manager = nullptr;
};

TEST_F(EmptyDummyTest, EmptyNodeIsRegisteredEveryFrameWhereverItIsAndDrawsNothing)
{
    ISceneNode* empty = manager->addEmptyNode(nullptr, 1);
    // Far behind the camera: culling is off.
    empty->setPosition(core::vector3df(0, 0, -5000));
    EXPECT_EQ(EAC_OFF, empty->automaticCulling());
    EXPECT_EQ(core::aabbox3df(-1, -1, -1, 1, 1, 1), empty->localBoundingBox());
    // Two frames show that registration is repeated and that the count does not pile up: it is 1
    // both times.
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(1, drawFrame());
        EXPECT_TRUE(driver->meshBuffers.empty());
        EXPECT_TRUE(driver->primitives.empty());
        EXPECT_TRUE(driver->boxes3D.empty());
        EXPECT_TRUE(driver->lines3D.empty());
    }
    // Its children register through it; an invisible one takes them along.
    manager->addEmptyNode(empty, 2);
    EXPECT_EQ(2, drawFrame());
    // Hiding the parent takes the count from 2 to 0, not to 1, although the child itself is still
    // visible.
    empty->setVisible(false);
    EXPECT_EQ(0, drawFrame());
}

TEST_F(EmptyDummyTest, DummyMatrixMovesItsChildrenWhateverItsPositionSays)
{
    // The cast is needed because relativeMatrix() is called on the concrete type; the manager
    // hands back the node's base type.
    auto* dummy = static_cast<CDummyTransformationSceneNode*>(manager->addDummyTransformationNode(nullptr, 1));
    ISceneNode* child = manager->addEmptyNode(dummy, 2);
    child->setPosition(core::vector3df(0, 1, 0));
    EXPECT_TRUE(dummy->relativeMatrix().knownIdentity);
    EXPECT_EQ(EAC_OFF, dummy->automaticCulling());

    dummy->setPosition(core::vector3df(100, 0, 0));
    dummy->setRotation(core::vector3df(0, 90, 0));
    dummy->setScale(core::vector3df(3, 3, 3));
    // Position, rotation and scale were set to other values first, so a result of (5, 0, 0) can
    // come only from the matrix. The child adds its own (0, 1, 0) and ends at (5, 1, 0), unturned
    // and unscaled.
    dummy->relativeMatrix().setTranslation(core::vector3df(5, 0, 0));
    // Only the child registers: the dummy itself is never listed.
    EXPECT_EQ(1, drawFrame());
    EXPECT_EQ(core::vector3df(5, 0, 0), dummy->worldPosition());
    EXPECT_EQ(core::vector3df(5, 1, 0), child->worldPosition());
    EXPECT_TRUE(dummy->relativeTransformation().equals(dummy->relativeMatrix()));
}

TEST_F(EmptyDummyTest, EmptyClonesAndDummyDoesNot)
{
    ISceneNode* empty = manager->addEmptyNode(nullptr, 7);
    empty->setPosition(core::vector3df(1, 2, 3));
    ISceneNode* copy = empty->clone(nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dynamic_cast<CEmptySceneNode*>(copy));
    EXPECT_EQ(manager->rootNode(), copy->parent());
    EXPECT_EQ(7, copy->id());
    EXPECT_EQ(core::vector3df(1, 2, 3), copy->position());
    EXPECT_EQ(EAC_OFF, copy->automaticCulling());

    ISceneNode* dummy = manager->addDummyTransformationNode(empty, 8);
    // The dummy yields null instead of a copy, so callers that clone nodes must check the result.
    EXPECT_EQ(nullptr, dummy->clone(nullptr, nullptr, nullptr));
    // Cloning the empty node leaves its dummy child out.
    ISceneNode* second = empty->clone(nullptr, nullptr, nullptr);
    EXPECT_TRUE(second->children().empty());
}

TEST_F(EmptyDummyTest, BothWriteCullingOffAndOnlyTheBaseKeys)
{
    ISceneNode* empty = manager->addEmptyNode(nullptr, 1);
    ISceneNode* dummy = manager->addDummyTransformationNode(nullptr, 2);
    for (ISceneNode* node : {empty, dummy}) {
        EXPECT_EQ("false", written(node, "AutomaticCulling"));
        io::IAttributes* bag = fileSystem->createEmptyAttributes(driver);
        node->writeAttributes(bag);
        // Indices start at zero, so a count of one more than the index of this key means it is the
        // last one written, and neither node type adds keys after it.
        EXPECT_EQ(static_cast<u32>(bag->indexOf("IsDebugObject")) + 1, bag->count());
        bag->releaseReference();
    }
}

} // namespace
} // namespace ulx::scene::test
