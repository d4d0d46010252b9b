// Scene files: a written scene against a committed golden file (checked by
// hand against the layout the format prescribes), read back into a new
// manager, and the reader's handling of unknown and malformed content.

#include "scene/CSceneManager.h"

#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "scene/CDummyTransformationSceneNode.h"
#include "scene/CEmptySceneNode.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneNodeAnimatorFactory.h"
#include "scene/ISceneNodeFactory.h"
#include "scene/ISceneUserDataHandler.h"

#include "SceneManagerTestSupport.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

namespace ulx::scene::test {
namespace {

namespace fs = std::filesystem;

constexpr u32 testNodeType = makeNodeTypeId('t', 'e', 's', 't');

// Binary mode keeps line endings untranslated, so two files can be compared byte for byte. A file
// that can't be opened streams nothing and gives an empty string, not an error, so a caller has to
// check for that itself.
std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// "testNode": a pass node with two materials.
class TestNodeFactory : public ISceneNodeFactory
{
public:
    // The back pointer is stored without taking a reference. The manager holds the factory, and a
    // counted pointer in return would keep both alive for good.
    explicit TestNodeFactory(ISceneManager* m) : Manager(m) {}
    ISceneNode* addNodeByName(const char* name, ISceneNode* parent) override
    {
        // The null test must come first, because building a std::string from a null pointer is
        // undefined.
        return name && std::string(name) == "testNode" ? addNodeByType(testNodeType, parent) : nullptr;
    }
    ISceneNode* addNodeByType(u32 type, ISceneNode* parent) override
    {
        if (type != testNodeType)
            return nullptr;
        // A null parent means the root. The constructor puts the node into the tree, so after the
        // release below the tree owns it and the returned pointer is a borrowed one.
        auto* node = new PassNode(parent ? parent : Manager->rootNode(), Manager, "", -1, nullptr);
        // Sized here, before attributes or materials are read from a file, so material(0) and
        // material(1) already exist when the reader or a test reaches for them.
        node->Materials.resize(2);
        node->releaseReference();
        return node;
    }
    u32 typeCount() const override { return 1; }
    u32 typeIdAt(u32 i) const override { return i == 0 ? testNodeType : ESNT_UNKNOWN; }
    const char* typeNameOfId(u32 type) const override { return type == testNodeType ? "testNode" : nullptr; }
    const char* typeNameAt(u32 i) const override { return i == 0 ? "testNode" : nullptr; }
    ISceneManager* Manager;
};

// "testSpin": an event animator of type 20 with a "Speed".
class TestAnimatorFactory : public ISceneNodeAnimatorFactory
{
public:
    ISceneNodeAnimator* createAnimatorByName(const char* name, ISceneNode* target) override
    {
        return name && std::string(name) == "testSpin" ? createAnimatorByType(20, target) : nullptr;
    }
    ISceneNodeAnimator* createAnimatorByType(s32 type, ISceneNode* target) override
    {
        if (type != 20)
            return nullptr;
        // Unlike the node factory, this returns the animator with its creation reference still
        // held, so the caller must release it. With a null target the animator is created but
        // attached to nothing.
        auto* animator = new EventAnimator(20, false, nullptr);
        if (target)
            target->addAnimator(animator);
        return animator;
    }
    u32 typeCount() const override { return 1; }
    s32 typeIdAt(u32 i) const override { return i == 0 ? 20 : ESNAT_UNKNOWN; }
    const char* typeNameOfId(s32 type) const override { return type == 20 ? "testSpin" : nullptr; }
    const char* typeNameAt(u32 i) const override { return i == 0 ? "testSpin" : nullptr; }
};

// One handler serves both saving and loading. The save side, userDataFor, logs nothing, so after a
// save and a load the log holds just the calls made by the load.
class UserData : public ISceneUserDataHandler
{
public:
    explicit UserData(io::IFileSystem* fileSystem) : FileSystem(fileSystem) {}
    void nodeLoaded(ISceneNode* node) override { Log.push_back(std::string("loaded ") + node->name()); }
    void readUserData(ISceneNode* node, io::IAttributes* bag) override
    {
        Log.push_back(std::string("user data of ") + node->name() + ": " + bag->fetchString("Note").c_str());
    }
    io::IAttributes* userDataFor(ISceneNode* node) override
    {
        // Null stands for "no user data". Just the node named "with data" gets a bag, so a load
        // reports user data once.
        if (std::string(node->name()) != "with data")
            return nullptr;
        // The bag goes to the caller with its creation reference. The handler keeps no pointer to
        // it.
        io::IAttributes* bag = FileSystem->createEmptyAttributes();
        bag->appendString("Note", "kept");
        return bag;
    }
    io::IFileSystem* FileSystem;
    CallLog Log;
};

// Holds the file system and the driver that a test's managers share. The tests create the managers
// themselves and release them before TearDown lets go of what those managers use.
class SceneFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fileSystem = io::createFileSystem();
        driver = new CallLogDriver(fileSystem);
    }
    void TearDown() override
    {
        driver->releaseReference();
        fileSystem->releaseReference();
    }

    // The writing and the reading manager get the same factories, since a type name in the file
    // can be turned back into an object only by a factory that knows it. Releasing the factories
    // after registration leaves the manager as their holder; the manager itself belongs to the
    // caller.
    CSceneManager* newManager()
    {
        auto* manager = new CSceneManager(driver, fileSystem, nullptr);
        auto* nodes = new TestNodeFactory(manager);
        manager->registerNodeFactory(nodes);
        nodes->releaseReference();
        auto* animators = new TestAnimatorFactory();
        manager->registerAnimatorFactory(animators);
        animators->releaseReference();
        return manager;
    }

    // A scene of every kind the manager can build without the stock nodes.
    void buildScene(CSceneManager* manager)
    {
        // The fractions used here, like the gravity of 9.5, are exact in binary floating point, so
        // they survive the trip through text and can be compared with plain equality.
        manager->setAmbientLight(video::SColorf(0.25f, 0.5f, 0.75f, 1));
        manager->setBackgroundColour(video::SColor(0xFF203040));
        manager->setGravity(9.5f);
        manager->setFog(true, video::SColor(0xFF808080), 0.25f);

        ISceneNode* group = manager->addEmptyNode(nullptr, 1);
        group->setName("group");
        group->setPosition(core::vector3df(1, 2, 3));
        auto* spin = new TestAnimatorFactory();
        // The factory attaches the animator to the group and also returns a reference, which is
        // dropped at once so that the group is its one holder. The factory is a throwaway,
        // separate from the one registered with the manager.
        spin->createAnimatorByType(20, group)->releaseReference();
        spin->releaseReference();
        ISceneNode* dummy = manager->addDummyTransformationNode(group, 2);
        dummy->setName("with data");
        ISceneNode* hidden = manager->addEmptyNode(group, 3);
        // Only this node is marked; its named child is an ordinary one. That way the test can tell
        // a skipped subtree from a single skipped node whose children move up.
        hidden->setIsDebugObject(true);
        manager->addEmptyNode(hidden, 4)->setName("below hidden");

        ISceneNode* textured = manager->addNodeByTypeName("testNode", nullptr);
        textured->setName("materials");
        // The two materials differ from their defaults in different fields, so mixing up the slots
        // on reading would show.
        textured->material(0)->Shininess = 5;
        textured->material(1)->Type = video::EMT_LIGHTMAP_ADD;

        ICameraSceneNode* camera =
            manager->addCameraNode(nullptr, core::vector3df(0, 5, -10), core::vector3df(0, 0, 0), 5);
        camera->setName("eye");
        camera->setFarValue(500);
    }

    io::IFileSystem* fileSystem = nullptr;
    CallLogDriver* driver = nullptr;
};

// Comparing with the golden file catches a format change that writer and reader make together,
// which a round trip alone would pass. The copy is then compared by tree shape, by attributes and
// by a few values fetched directly.
TEST_F(SceneFileTest, WrittenSceneMatchesTheGoldenFileAndReadsBackTheSame)
{
    CSceneManager* original = newManager();
    buildScene(original);
    UserData handler(fileSystem);
    const fs::path written = fs::path(ULX_BINARY_DIR) / "scene_file_test.ulxscene";
    ASSERT_TRUE(original->saveScene(written.string().c_str(), &handler));

    const fs::path golden = fs::path(ULX_SOURCE_DIR) / "tests" / "golden" / "scene" / "scene_file.ulxscene";
    const std::string goldenBytes = fileBytes(golden);
    // Without this check a missing golden file and an empty written one would compare as equal.
    ASSERT_FALSE(goldenBytes.empty()) << golden;
    EXPECT_EQ(goldenBytes, fileBytes(written));

    CSceneManager* copy = newManager();
    ASSERT_TRUE(copy->loadScene(written.string().c_str(), &handler));
    // A node is reported once its content is complete: its user data comes before its "loaded"
    // entry, and the child "with data" before its parent "group". The last entry has an empty name
    // and is the root, because the one other unnamed node was not written.
    EXPECT_EQ((CallLog{"user data of with data: kept", "loaded with data", "loaded group", "loaded materials",
                       "loaded eye", "loaded "}),
              handler.Log);

    // The same tree.
    const auto shape = [](ISceneNode* root) {
        std::string out;
        // A std::function is needed because the lambda calls itself through the captured name.
        const std::function<void(ISceneNode*, int)> walk = [&](ISceneNode* node, int depth) {
            // One line per node: indentation, name, id, type and number of animators. The unnamed
            // debug node at depth 2 gives two spaces, an empty name and the separating space,
            // hence the three spaces before its 3 in the text removed below.
            out += std::string(static_cast<size_t>(depth), ' ') + node->name() + " " + std::to_string(node->id()) +
                   " " + std::to_string(node->typeId()) + " " + std::to_string(node->animators().getSize()) + "\n";
            for (ISceneNode* child : node->children())
                walk(child, depth + 1);
        };
        walk(root, 0);
        return out;
    };
    std::string expectedShape = shape(original->rootNode());
    // The debug object and everything below it are not written.
    const std::string hiddenLine = "   3 " + std::to_string(ESNT_EMPTY) + " 0\n   below hidden 4 " +
                                   std::to_string(ESNT_EMPTY) + " 0\n";
    // Must be an assertion that stops the test: erase throws when it is given the npos of a failed
    // search.
    ASSERT_NE(std::string::npos, expectedShape.find(hiddenLine));
    expectedShape.erase(expectedShape.find(hiddenLine), hiddenLine.size());
    EXPECT_EQ(expectedShape, shape(copy->rootNode()));

    // The same attributes.
    const auto attributesOf = [&](ISceneNode* node) {
        io::IAttributes* bag = fileSystem->createEmptyAttributes(driver);
        node->writeAttributes(bag);
        std::string out;
        // Walking by index keeps the order of the attributes in the text, so a missing, additional
        // or reordered attribute makes the strings differ.
        for (u32 i = 0; i < bag->count(); ++i)
            out += std::string(bag->nameAt(static_cast<s32>(i))) + "=" +
                   bag->fetchStringAt(static_cast<s32>(i)).c_str() + ";";
        bag->releaseReference();
        return out;
    };
    for (const char* name : {"group", "with data", "materials", "eye"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(nullptr, copy->nodeByName(name));
        EXPECT_EQ(attributesOf(original->nodeByName(name)), attributesOf(copy->nodeByName(name)));
    }
    EXPECT_EQ(attributesOf(original), attributesOf(copy));
    EXPECT_EQ(9.5f, copy->gravity());
    // The cast holds because testSpin comes from TestAnimatorFactory, which creates nothing but
    // EventAnimator objects.
    auto* spin = static_cast<EventAnimator*>(*copy->nodeByName("group")->animators().begin());
    EXPECT_EQ(20, spin->typeId());
    ISceneNode* textured = copy->nodeByName("materials");
    EXPECT_EQ(5.0f, textured->material(0)->Shininess);
    EXPECT_EQ(video::EMT_LIGHTMAP_ADD, textured->material(1)->Type);
    // The camera read back became active.
    EXPECT_EQ(copy->nodeByName("eye"), copy->activeCamera());

    copy->releaseReference();
    original->releaseReference();
}

// Writes the text to a scratch file and loads it through the overload that takes an open file,
// without a user data handler. Calls reuse one file name, so a later call overwrites the earlier
// text. The result comes back in loaded.
std::string loadText(CSceneManager* manager, io::IFileSystem* fileSystem, const std::string& xml, bool& loaded)
{
    const fs::path path = fs::path(ULX_BINARY_DIR) / "scene_file_input.ulxscene";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is opened for reading.
    std::ofstream(path, std::ios::binary) << xml;
    io::IReadFile* file = fileSystem->createReadFile(path.string().c_str());
    loaded = manager->loadScene(file, nullptr);
    file->releaseReference();
    return path.string();
}

// Unusable pieces are placed between usable ones, so the nodes "kept" and "after" arrive only if
// the reader finds its place again after each skip.
TEST_F(SceneFileTest, UnknownNodeTypesAndElementsAreLoggedAndSkipped)
{
    CSceneManager* manager = newManager();
    manager->parameters()->storeBool("COLLADA_CreateSceneInstances", true);
    // Has to exist before the load, whose messages it collects.
    ulx::test::RecordingLogger logger;
    bool loaded = false;
    loadText(manager, fileSystem,
             "<?xml version=\"1.0\"?>\n<ulx_scene>\n"
             "<node type=\"mystery\"><attributes><string name=\"Name\" value=\"lost\"/></attributes>"
             "<animators><attributes><string name=\"Type\" value=\"testSpin\"/></attributes></animators>"
             "<node type=\"empty\"><attributes><string name=\"Name\" value=\"orphan\"/></attributes></node>"
             "</node>\n"
             "<node type=\"text\"><attributes><string name=\"Name\" value=\"no font\"/></attributes></node>\n"
             "<gadget/>\n"
             "<node type=\"empty\"><attributes><string name=\"Name\" value=\"kept\"/></attributes>"
             "<animators><attributes><string name=\"Type\" value=\"unheard of\"/></attributes>"
             "<attributes><string name=\"Type\" value=\"testSpin\"/><int name=\"Speed\" value=\"42\"/></attributes>"
             "</animators>"
             "<materials><attributes/></materials>"
             "<node type=\"empty\"/>"
             "</node>\n"
             "<node type=\"dummyTransformation\"><attributes><string name=\"Name\" value=\"after\"/></attributes>"
             "</node>\n"
             "</ulx_scene>\n",
             loaded);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(logger.has("Could not create scene node of unknown type: mystery", ELL_INFORMATION));
    EXPECT_TRUE(logger.has("Could not create scene node of unknown type: text", ELL_INFORMATION));
    EXPECT_TRUE(logger.has("Found unknown element in ostrilux scene file: gadget", ELL_INFORMATION));
    // The skipped node takes its whole element with it: "orphan" is of a known type but sits
    // inside "mystery", and it is not moved up to the root.
    EXPECT_EQ(nullptr, manager->nodeByName("lost"));
    EXPECT_EQ(nullptr, manager->nodeByName("orphan"));
    EXPECT_EQ(nullptr, manager->nodeByName("no font"));
    ISceneNode* kept = manager->nodeByName("kept");
    ASSERT_NE(nullptr, kept);
    // The node lists two animators. The unknown one is dropped and the reader goes on to the next,
    // so one remains, with its Speed of 42.
    ASSERT_EQ(1u, kept->animators().getSize());
    EXPECT_EQ(42, static_cast<EventAnimator*>(*kept->animators().begin())->Speed);
    // The self-closing child is one empty node, not the rest of the file.
    EXPECT_EQ(1u, kept->children().getSize());
    ISceneNode* after = manager->nodeByName("after");
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(manager->rootNode(), after->parent());
    // Of the five elements directly below the scene, "kept" and "after" become nodes; the mystery
    // node, the text node and the gadget leave nothing behind.
    EXPECT_EQ(2u, manager->children().getSize());
    EXPECT_TRUE(manager->parameters()->fetchBool("COLLADA_CreateSceneInstances"));
    manager->releaseReference();
}

TEST_F(SceneFileTest, UnreadableFilesFailWithTheirMessages)
{
    CSceneManager* manager = newManager();
    ulx::test::RecordingLogger logger;
    // The cast picks the overload. A bare nullptr would fit both the path and the file version.
    EXPECT_FALSE(manager->loadScene(static_cast<io::IReadFile*>(nullptr), nullptr));
    EXPECT_TRUE(logger.has("Unable to open scene file", ELL_ERROR));
    const std::string missing = std::string(ULX_BINARY_DIR) + "/no such scene";
    EXPECT_FALSE(manager->loadScene(missing.c_str(), nullptr));
    EXPECT_TRUE(logger.has("Unable to open scene file: " + missing, ELL_ERROR));
    EXPECT_FALSE(manager->saveScene(static_cast<io::IWriteFile*>(nullptr), nullptr));
    EXPECT_FALSE(manager->saveScene((std::string(ULX_BINARY_DIR) + "/no/such/folder/x").c_str(), nullptr));

    // Truncated and deeply nested scenes load what they can.
    std::string deep = "<ulx_scene>";
    // No tag is closed, so the text is cut off and nested 100000 levels deep at once. Both count
    // as loadable.
    for (int i = 0; i < 100000; ++i)
        deep += "<node type=\"empty\">";
    bool loaded = false;
    loadText(manager, fileSystem, deep, loaded);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(logger.has("Scene nodes nested too deeply, the inner ones are skipped", ELL_ERROR));
    u32 levels = 0;
    // Every node in this chain has at most one child, so following the first child down to a
    // childless node measures the depth. It is counted before the next load goes into the same
    // manager.
    for (ISceneNode* node = manager->rootNode(); !node->children().empty(); node = *node->children().begin())
        ++levels;
    EXPECT_EQ(256u, levels);
    loadText(manager, fileSystem, "<ulx_scene><node type=\"empty\"><attributes><string name=", loaded);
    EXPECT_TRUE(loaded);
    manager->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
