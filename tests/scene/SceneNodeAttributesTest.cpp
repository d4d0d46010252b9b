// The attribute form of nodes and cameras: a small tree written to
// attribute XML and read back into fresh nodes, and what absent or unknown
// values do.

#include "scene/CCameraSceneNode.h"
#include "support/FakeSceneManager.h"
#include "support/InMemoryWriteFile.h"

#include "foundation/io/CAttributes.h"
#include "foundation/io/CXMLWriter.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/IUlxXMLReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ulx::scene {
namespace {

// Holds the creation reference of an attribute bag and gives it up at the end of the scope, also
// when an ASSERT macro leaves the function early.
struct Bag
{
    Bag() : bag(new io::CAttributes) {}
    ~Bag() { bag->releaseReference(); }
    io::CAttributes* operator->() const { return bag; }
    io::CAttributes* bag;
};

// Every node's bag as one "attributes" element of a document, in tree order.
std::string writeTree(const std::vector<ISceneNode*>& nodes)
{
    // The file is released only after its text has been copied out, so the returned string does
    // not depend on it.
    auto* file = new test::InMemoryWriteFile("memory");
    auto* writer = new io::CXMLWriter(file);
    writer->writeXMLHeader();
    writer->writeElement(u"scene", false);
    writer->writeLineBreak();
    for (ISceneNode* node : nodes) {
        // A fresh bag for each node keeps the keys of one out of the element of the next. The
        // elements lie flat under "scene" and say nothing about parents.
        Bag bag;
        node->writeAttributes(bag.bag);
        EXPECT_TRUE(bag->writeXml(writer));
    }
    writer->writeClosingTag(u"scene");
    writer->releaseReference();
    std::string bytes = file->text();
    file->releaseReference();
    return bytes;
}

// Gives the nth "attributes" element to the nth node, so the list needs the same order as the one
// passed to writeTree(). It returns void because the ASSERT macros need that.
void readTree(const std::string& xml, const std::vector<ISceneNode*>& nodes)
{
    io::IReadFile* file = io::makeMemoryReadFile(xml.data(), static_cast<s32>(xml.size()), "tree.xml", false);
    io::IXMLReader* reader = io::makeXMLReader(file);
    file->releaseReference();
    size_t next = 0;
    while (reader->read()) {
        // Passes over the "scene" element, closing tags and white space, which carry no bag.
        if (reader->nodeType() != io::EXNK_ELEMENT || core::stringw(reader->nodeName()) != u"attributes")
            continue;
        // Stops before indexing past the list when the document has more elements than nodes; the
        // check after the loop catches too few.
        ASSERT_LT(next, nodes.size());
        Bag bag;
        ASSERT_TRUE(bag->readXml(reader, true));
        nodes[next++]->readAttributes(bag.bag);
    }
    EXPECT_EQ(nodes.size(), next);
    reader->releaseReference();
}

TEST(SceneNodeAttributesTest, TreeWithACameraSurvivesAttributeXml)
{
    FakeSceneManager smgr;
    // Each vector has three different components, so a mixed-up axis would show after reading.
    FakeSceneNode* group = new FakeSceneNode(smgr.rootNode(), &smgr, 12, ESNT_UNKNOWN, core::vector3df(1.5f, -2, 3),
                                             core::vector3df(10, 20, 30), core::vector3df(2, 1, 0.5f));
    // The two escaped bytes are one accented letter in UTF-8, which takes the name through the XML
    // text as more than ASCII.
    group->setNameText("Group \xc3\xa9");
    group->setVisible(false);
    group->setAutomaticCulling(EAC_FRUSTUM_BOX);
    group->setDebugDataVisible(9);
    group->setIsDebugObject(true);
    auto* camera = new CCameraSceneNode(group, &smgr, 13, core::vector3df(0, 5, -10), core::vector3df(0, 0, 40));
    camera->setNameText("Eye");
    camera->setUpVector(core::vector3df(0, 0, 1));
    // 0.75, 1.5, 0.25 and 900 are exact in binary floating point, so the values read back can be
    // compared with EXPECT_EQ.
    camera->setFieldOfView(0.75f);
    camera->setAspectRatio(1.5f);
    camera->setNearValue(0.25f);
    camera->setFarValue(900.0f);
    camera->setTargetRotationBinding(true);

    const std::string xml = writeTree({group, camera});

    // The copies start with id -1 and none of the values set above, so a match below has to come
    // from the XML.
    FakeSceneNode* groupCopy = new FakeSceneNode(nullptr, &smgr, -1);
    auto* cameraCopy = new CCameraSceneNode(groupCopy, &smgr, -1);
    readTree(xml, {groupCopy, cameraCopy});

    EXPECT_STREQ(group->name(), groupCopy->name());
    EXPECT_EQ(12, groupCopy->id());
    EXPECT_TRUE(group->position().equals(groupCopy->position()));
    EXPECT_TRUE(group->rotation().equals(groupCopy->rotation()));
    EXPECT_TRUE(group->scale().equals(groupCopy->scale()));
    EXPECT_FALSE(groupCopy->isVisible());
    EXPECT_EQ(EAC_FRUSTUM_BOX, groupCopy->automaticCulling());
    EXPECT_EQ(9, groupCopy->debugDataVisible());
    EXPECT_TRUE(groupCopy->isDebugObject());
    // Reading refreshes the absolute matrix.
    EXPECT_TRUE(groupCopy->absoluteTransformation().equals(group->relativeTransformation(), 1e-5f));

    EXPECT_STREQ("Eye", cameraCopy->name());
    EXPECT_EQ(13, cameraCopy->id());
    EXPECT_TRUE(camera->position().equals(cameraCopy->position()));
    EXPECT_TRUE(camera->target().equals(cameraCopy->target()));
    EXPECT_TRUE(camera->upVector().equals(cameraCopy->upVector()));
    EXPECT_EQ(0.75f, cameraCopy->fieldOfView());
    EXPECT_EQ(1.5f, cameraCopy->aspectRatio());
    EXPECT_EQ(0.25f, cameraCopy->nearValue());
    EXPECT_EQ(900.0f, cameraCopy->farValue());
    EXPECT_TRUE(cameraCopy->targetAndRotationBound());
    // The projection is rebuilt from the values read.
    EXPECT_TRUE(cameraCopy->projectionMatrix().equals(camera->projectionMatrix()));
    // The camera hangs under a moved, turned and scaled group, so its world position differs from
    // the local one; the frustum has to follow the world position.
    EXPECT_TRUE(cameraCopy->viewFrustum()->cameraPosition.equals(cameraCopy->worldPosition()));

    // All four were made with new, so the test gives up its own reference to each, children
    // included.
    for (ISceneNode* n : std::vector<ISceneNode*>{group, camera, groupCopy, cameraCopy})
        n->releaseReference();
}

// Reading is not a merge: a missing key resets its property to the bag's empty value. Only a
// missing "Id" leaves the node's value alone.
TEST(SceneNodeAttributesTest, AbsentKeysGiveTheBagsEmptyValuesExceptTheId)
{
    FakeSceneManager smgr;
    // Starts from values that differ from the empty ones, so each reset is visible: position (1,
    // 2, 3) has to become (0, 0, 0).
    FakeSceneNode* node = new FakeSceneNode(nullptr, &smgr, 44, ESNT_UNKNOWN, core::vector3df(1, 2, 3));
    node->setNameText("Named");
    node->setIsDebugObject(true);
    Bag empty;
    node->readAttributes(empty.bag);
    EXPECT_EQ(44, node->id());
    EXPECT_STREQ("", node->name());
    EXPECT_FALSE(node->isVisible());
    EXPECT_TRUE(node->position().equals(core::vector3df(0, 0, 0)));
    // An absent scale becomes zero, not one, so a partial bag flattens the node.
    EXPECT_TRUE(node->scale().equals(core::vector3df(0, 0, 0)));
    EXPECT_EQ(-1, node->automaticCulling());
    EXPECT_FALSE(node->isDebugObject());

    Bag unknown;
    // "octree" names no culling mode and ends as -1, just like an absent key. "Id" is present this
    // time, so 44 gives way to 5.
    unknown->appendEnum("AutomaticCulling", "octree", nullptr);
    unknown->appendInt("Id", 5);
    node->readAttributes(unknown.bag);
    EXPECT_EQ(-1, node->automaticCulling());
    EXPECT_EQ(5, node->id());

    // A mode outside the list is written so that it reads back the same.
    Bag written;
    node->writeAttributes(written.bag);
    // Puts a valid mode in between, so the -1 checked below can only come from the written bag.
    node->setAutomaticCulling(EAC_BOX);
    node->readAttributes(written.bag);
    EXPECT_EQ(-1, node->automaticCulling());
    node->releaseReference();
}

// The node's nine keys come first, then the camera's seven. A new key, or one that moves, has to
// be entered in this list at its place.
TEST(SceneNodeAttributesTest, WritesTheKeysInOrder)
{
    FakeSceneManager smgr;
    auto* camera = new CCameraSceneNode(nullptr, &smgr, 1);
    Bag bag;
    camera->writeAttributes(bag.bag);
    const std::vector<std::string> expected = {"Name", "Id", "Position", "Rotation", "Scale", "Visible",
                                               "AutomaticCulling", "DebugDataVisible", "IsDebugObject", "Target",
                                               "UpVector", "Fovy", "Aspect", "ZNear", "ZFar", "Binding"};
    // Has to stop the test on a mismatch, since the loop uses the bag's count to index the
    // expected list.
    ASSERT_EQ(expected.size(), bag->count());
    for (u32 i = 0; i < bag->count(); ++i)
        EXPECT_EQ(expected[i], bag->nameAt(static_cast<s32>(i)));
    // The mode is stored as text, and a camera whose culling was not touched writes "box".
    EXPECT_STREQ("box", bag->fetchEnum("AutomaticCulling"));
    camera->releaseReference();
}

} // namespace
} // namespace ulx::scene
