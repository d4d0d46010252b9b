// Scenes and the node tree: the 3D scene's chunks, node records with their
// kinds, materials, metadata and behaviours, writing the tree back, the
// collision world and the start camera.

#include "player/CKestoDocument.h"
#include "player/CKestoScene.h"
#include "player/CKestoSerializer.h"
#include "player/CKestoWarningAndErrorReceiver.h"

#include "scene/CEmptySceneNode.h"
#include "scene/CMeshBuffer.h"
#include "scene/COctTreeTriangleSelector.h"
#include "scene/CSkinnedMesh.h"
#include "scene/CTriangleBBSelector.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "tests/player/KestoDocumentTestSupport.h"
#include "tests/player/KestoFakeKinds.h"
#include "tests/player/KestoTestSupport.h"
#include "tests/support/KestoDocumentBuilder.h"
#include "tests/support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace ulx;
using ulx::test::DocumentTestDevice;
using ulx::test::FakeBehaviour;
using ulx::test::FakeCameraNode;
using ulx::test::FakeKindNode;
using ulx::test::FakeKindsRegistered;
using ulx::test::FakeMeshNode;
using ulx::test::KestoDocumentBuilder;
using ulx::test::kindId;

namespace {

using Content = std::function<void(CKestoSerializer&)>;

// Away from the origin on purpose: a node that ignored its record's position stays at (0,0,0), so
// the two outcomes can't be confused.
const core::vector3df recordPosition(5, 6, 7);

// Writes one node record as chunk 9: a fixed run of fields first, then whatever sub-chunks the
// content adds. The field order is part of the format; the test that inspects written chunks reads
// the same sequence back.
void record(CKestoSerializer& w, u32 type, s32 id, const char* name, const Content& content = nullptr,
            const core::vector3df& position = recordPosition)
{
    w.beginChunk(9);
    w.writeInt(static_cast<s32>(type));
    w.writeInt(id);
    w.writeCString(name);
    w.writeVector3(position);
    // Rotation, then scale. Three different values per vector make a swapped axis or a swapped
    // vector show up in the checks.
    w.writeVector3({10, 20, 30});
    w.writeVector3({1, 2, 3});
    w.writeByte(1);
    w.writeInt(0);
    // An empty std::function tests false, so a record without content is just its fields. The
    // content runs before the chunk is closed, which is what nests its chunks inside this record.
    if (content)
        content(w);
    w.endChunk(9);
}

// The block of the fake kinds.
void block(CKestoSerializer& w, s32 value, s32 materials = 0)
{
    // Holds a value to recognise the node by and the number of material slots the node gets. The
    // materials themselves come in separate chunks 11 beside the block, so the count and the
    // number of those chunks can differ.
    w.beginChunk(10);
    w.writeInt(value);
    w.writeInt(materials);
    w.endChunk(10);
}

// One behaviour: its type id, then a value the fake behaviour reads back. The type decides whether
// the fake factory knows it; the tests use 99 as one it does not know.
void behaviour(CKestoSerializer& w, s32 type, s32 value)
{
    w.beginChunk(25);
    w.writeInt(type);
    w.writeInt(value);
    w.endChunk(25);
}

// Only the shininess is set, and it serves as a label: after loading it tells which chunk 11 ended
// up in which material slot.
void material(CKestoSerializer& w, f32 shininess)
{
    video::SMaterial m;
    m.Shininess = shininess;
    w.beginChunk(11);
    w.writeMaterial(m);
    w.endChunk(11);
}

// The fake metadata writes its own chunk, so the tag and layout stay with that class instead of
// being repeated here.
void metadata(CKestoSerializer& w, s32 entry)
{
    test::FakeMetaData data;
    data.Entries.push_back(entry);
    data.writeBlock(&w);
}

// A document of one 3D scene whose node tree holds the root's record.
void treeDocument(KestoDocumentBuilder& doc, const Content& rootContent)
{
    // The scene gets its header chunk 26 with a name and a colour, then chunk 8 around a single
    // root record. Everything a test passes in lands inside that root record, so its records
    // become children of the root.
    doc.header().begin(1);
    doc.scene(0, [&](CKestoSerializer& w) {
        w.beginChunk(26);
        w.writeCString("tree");
        w.writeInt(0);
        w.endChunk(26);
        w.beginChunk(8);
        record(w, scene::ESNT_UNKNOWN, -1, "root", rootContent);
        w.endChunk(8);
    });
    doc.end();
}

// Returns the document's own result, where 0 means success. The file arrives with a reference that
// belongs to this function, which is why it is released here and not by the callers.
s32 load(CKestoDocument& document, const KestoDocumentBuilder& doc)
{
    io::IReadFile* file = doc.readFile();
    const s32 result = document.load(file);
    file->releaseReference();
    return result;
}

// The subtree below a node as "type name(children)".
std::string dump(const scene::ISceneNode* node)
{
    // The type id is unpacked from its lowest byte up, so the id of "kdyt" prints as "kdyt" again.
    // A node with a child gives "kdyt a(kdyt b;);". The start node itself is left out, so a root
    // without children gives an empty string.
    std::string out;
    for (const scene::ISceneNode* child : node->children()) {
        const u32 t = child->typeId();
        out += std::string{char(t), char(t >> 8), char(t >> 16), char(t >> 24)} + " " + child->name();
        if (!child->children().empty())
            out += "(" + dump(child) + ")";
        out += ";";
    }
    return out;
}

// A device, the fake kinds and a document loaded from the builder.
struct LoadedTree
{
    // Loading happens in the constructor body, after all members exist. A failed load does not
    // throw, so tests must check result before they touch the tree.
    explicit LoadedTree(const KestoDocumentBuilder& doc) : device(new DocumentTestDevice()), document(device, nullptr)
    {
        result = load(document, doc);
    }
    ~LoadedTree() { device->releaseReference(); }
    scene::ISceneManager* manager() const
    {
        // Null when the document has no first scene. root() and find() use the result unchecked,
        // so they are only for trees whose load succeeded.
        CKestoScene* scene = document.getScene(0);
        return scene ? scene->getSceneManager() : nullptr;
    }
    scene::ISceneNode* root() const { return manager()->rootNode(); }
    template <class T>
    T* find(const char* name) const
    {
        // Null means either that no node has the name or that the node has another class, so one
        // null check covers both.
        return dynamic_cast<T*>(manager()->nodeByName(name));
    }

    // Declared first so that the kinds are registered before the document is built and stay
    // registered until it is gone, since members are destroyed in reverse order.
    FakeKindsRegistered kinds;
    DocumentTestDevice* device;
    CKestoDocument document;
    // Starts at a value other than the 0 of a successful load.
    s32 result = -1;
};

} // namespace

// ---- scene chunks -------------------------------------------------------------

TEST(KestoScene, TheSceneChunksReachTheSceneAndItsManager)
{
    KestoDocumentBuilder doc;
    doc.header().begin(1);
    doc.scene(0, [](CKestoSerializer& w) {
        w.beginChunk(26);
        w.writeCString("Hall");
        w.writeInt(static_cast<s32>(0xff203040u));
        w.endChunk(26);
        w.beginChunk(1007);
        w.writeVector3({1, 2, 3});
        w.writeVector3({4, 5, 6});
        w.endChunk(1007);
        // Seven values: five numbers and two flags. The chunk ends before a third flag, which the
        // checks below use to see what a missing trailing value becomes.
        w.beginChunk(24);
        w.writeInt(8);
        w.writeInt(512);
        w.writeInt(2000);
        w.writeFloat(0.25f);
        w.writeInt(3);
        w.writeBool(true);
        w.writeBool(false);
        w.endChunk(24);
        w.beginChunk(1008);
        w.writeFloat(9.5f);
        w.endChunk(1008);
        w.beginChunk(1009);
        w.writeBool(true);
        w.writeFloat(0.02f);
        w.writeInt(static_cast<s32>(0xff808080u));
        w.endChunk(1009);
    });
    // A scene whose first chunk is not its header: the chunk is still read.
    doc.scene(0, [](CKestoSerializer& w) {
        // Only the gravity is given, so this scene has no name and no colour to read.
        w.beginChunk(1008);
        w.writeFloat(1.5f);
        w.endChunk(1008);
    });
    doc.end();

    auto* device = new DocumentTestDevice();
    CKestoDocument document(device, nullptr);
    ASSERT_EQ(0, load(document, doc));
    ASSERT_EQ(2, document.sceneCount());
    auto* hall = dynamic_cast<CKesto3DScene*>(document.getScene(0));
    // The scene must really be the 3D class, because the camera defaults and the values are asked
    // of it below.
    ASSERT_NE(nullptr, hall);
    EXPECT_STREQ("Hall", hall->getName().c_str());
    video::SColor background;
    hall->getBackgroundColour(background);
    EXPECT_EQ(0xff203040u, background.color);
    EXPECT_EQ(core::vector3df(1, 2, 3), hall->defaultCameraPosition());
    EXPECT_EQ(core::vector3df(4, 5, 6), hall->defaultCameraTarget());
    EXPECT_EQ(512, hall->values().second);
    EXPECT_EQ(0.25f, hall->values().fourth);
    EXPECT_TRUE(hall->values().firstFlag);
    EXPECT_FALSE(hall->values().secondFlag);
    // Not in the chunk: reading stops at the chunk's end and the flag stays true instead of taking
    // bytes from the next chunk.
    EXPECT_TRUE(hall->values().thirdFlag);
    scene::ISceneManager* manager = hall->getSceneManager();
    ASSERT_NE(nullptr, manager);
    // Each scene fills a manager of its own. If it used the device's, two scenes of one document
    // would overwrite each other's gravity and fog.
    EXPECT_NE(device->sceneManager(), manager);
    EXPECT_EQ(9.5f, manager->gravity());
    bool fog = false;
    video::SColor fogColour;
    f32 density = 0;
    manager->fog(fog, fogColour, density);
    EXPECT_TRUE(fog);
    EXPECT_EQ(0xff808080u, fogColour.color);
    EXPECT_EQ(0.02f, density);

    CKestoScene* headless = document.getScene(1);
    // The missing header leaves an empty name, yet the scene still has a manager, and the gravity
    // chunk reached it.
    EXPECT_STREQ("", headless->getName().c_str());
    EXPECT_EQ(1.5f, headless->getSceneManager()->gravity());
    device->releaseReference();
}

// A null device means no scene manager can be made. Name, camera defaults and values live in the
// scene object and survive; what would go into a manager is dropped without failing the load.
TEST(KestoScene, WithoutADeviceScenesKeepWhatNeedsNoSceneManager)
{
    KestoDocumentBuilder doc;
    doc.header().begin(1);
    doc.scene(0, [](CKestoSerializer& w) {
        w.beginChunk(26);
        w.writeCString("Bare");
        w.writeInt(static_cast<s32>(0xff203040u));
        w.endChunk(26);
        w.beginChunk(1007);
        w.writeVector3({1, 2, 3});
        w.writeVector3({4, 5, 6});
        w.endChunk(1007);
        // There is no manager to build this tree in. The chunk still has to be passed over in
        // full, because the values chunk after it is expected to read correctly.
        w.beginChunk(8);
        record(w, scene::ESNT_UNKNOWN, -1, "root");
        w.endChunk(8);
        // Only the first of the values is present; a short chunk is accepted here too.
        w.beginChunk(24);
        w.writeInt(8);
        w.endChunk(24);
    });
    doc.end();
    CKestoDocument document(nullptr, nullptr);
    ASSERT_EQ(0, load(document, doc));
    auto* scene = dynamic_cast<CKesto3DScene*>(document.getScene(0));
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(nullptr, scene->getSceneManager());
    EXPECT_STREQ("Bare", scene->getName().c_str());
    EXPECT_EQ(core::vector3df(4, 5, 6), scene->defaultCameraTarget());
    EXPECT_EQ(8, scene->values().first);
    // Starts at 1 so that the 0 expected below proves the getter wrote to it. The colour
    // 0xff203040 from the header is not available without a manager.
    video::SColor background(1);
    scene->getBackgroundColour(background);
    EXPECT_EQ(0u, background.color);
    // Both calls need a manager to walk and answer null without one, so callers have to check the
    // result.
    EXPECT_EQ(nullptr, scene->buildCollisionWorld(true));
    EXPECT_EQ(nullptr, scene->findStartCamera());
}

// Reloading reads a second document into an existing scene object. The two documents differ in
// every field by the value 1 or 2, so each check shows which of them a field came from.
TEST(KestoScene, AReloadKeepsNameValuesAndColourAndReplacesTheTree)
{
    auto makeDocument = [](KestoDocumentBuilder& doc, const char* name, s32 value, const char* nodeName) {
        doc.header().begin(1);
        doc.scene(0, [&](CKestoSerializer& w) {
            w.beginChunk(26);
            w.writeCString(name);
            // The value sits in the lowest byte: 1 gives 0xff000001 and 2 gives 0xff000002.
            w.writeInt(static_cast<s32>(0xff000000u + u32(value)));
            w.endChunk(26);
            w.beginChunk(1007);
            w.writeVector3({f32(value), 0, 0});
            w.writeVector3({0, f32(value), 0});
            w.endChunk(1007);
            w.beginChunk(24);
            w.writeInt(value);
            w.endChunk(24);
            w.beginChunk(8);
            record(w, scene::ESNT_UNKNOWN, -1, "root", [&](CKestoSerializer& r) {
                // In the root's record chunk 10 is the ambient light, not a kind's block. The
                // floats are written as raw bits: 0x3e4ccccd is 0.2 and 0x3f800000 is 1.0, so red
                // reads back as 0.2.
                r.beginChunk(10);
                r.writeInt4(0x3e4ccccd, 0, 0, 0x3f800000);
                r.endChunk(10);
                record(r, kindId("kdyt"), 1, nodeName, [](CKestoSerializer& c) { block(c, 1); });
            });
            w.endChunk(8);
        });
        doc.end();
    };
    KestoDocumentBuilder first;
    makeDocument(first, "Before", 1, "old node");
    LoadedTree tree(first);
    ASSERT_EQ(0, tree.result);
    auto* scene = dynamic_cast<CKesto3DScene*>(tree.document.getScene(0));
    ASSERT_NE(nullptr, scene);
    // Checked before the reload, so that the later comparison shows a replacement and not a tree
    // that was never filled.
    EXPECT_EQ("kdyt old node;", dump(tree.root()));

    KestoDocumentBuilder second;
    makeDocument(second, "After", 2, "new node");
    io::IReadFile* file = second.readFile();
    // The same scene object is passed in and refilled, so pointers to the scene stay usable while
    // nodes of the old tree must not be kept.
    ASSERT_EQ(0, tree.document.reloadScene(file, scene));
    file->releaseReference();
    // Name, camera position, first value and colour are all still those of the first document: 1,
    // not 2.
    EXPECT_STREQ("Before", scene->getName().c_str());
    EXPECT_EQ(core::vector3df(1, 0, 0), scene->defaultCameraPosition());
    EXPECT_EQ(1, scene->values().first);
    video::SColor background;
    scene->getBackgroundColour(background);
    EXPECT_EQ(0xff000001u, background.color);
    // The old node is gone and not merely joined by the new one; appending would have printed
    // both.
    EXPECT_EQ("kdyt new node;", dump(tree.root()));
    EXPECT_NEAR(0.2f, scene->getSceneManager()->ambientLight().r, 1e-6f);
}

// ---- node records -------------------------------------------------------------

TEST(KestoNodeTree, TheRootRecordGivesTheRootItsFieldsAndTheAmbientLight)
{
    KestoDocumentBuilder doc;
    treeDocument(doc, [](CKestoSerializer& w) {
        // Longer than the colour: the rest is skipped.
        w.beginChunk(10);
        // Four floats in the order red, green, blue, alpha, each different so that a mixed-up
        // channel is noticed.
        w.writeFloat(0.2f);
        w.writeFloat(0.3f);
        w.writeFloat(0.4f);
        w.writeFloat(1.0f);
        w.writeInt(0x7fffffff);
        w.writeInt(-1);
        w.endChunk(10);
        // Placed right after the overlong chunk: it is read correctly only if the reader moved to
        // that chunk's end and not just past the colour.
        behaviour(w, 105, 55);
        record(w, kindId("kdyt"), 3, "child", [](CKestoSerializer& c) { block(c, 1); });
    });
    LoadedTree tree(doc);
    ASSERT_EQ(0, tree.result);
    const video::SColorf ambient = tree.manager()->ambientLight();
    EXPECT_EQ(0.2f, ambient.r);
    EXPECT_EQ(0.3f, ambient.g);
    EXPECT_EQ(0.4f, ambient.b);
    EXPECT_EQ(1.0f, ambient.a);
    EXPECT_STREQ("root", tree.root()->name());
    EXPECT_EQ(0, tree.root()->automaticCulling());
    // The root keeps its own id and transformation.
    EXPECT_EQ(core::vector3df(0, 0, 0), tree.root()->position());
    // Behaviours of the root's record go to the root.
    ASSERT_EQ(1u, tree.root()->animators().getSize());
    // The cast is valid because the registered fake factory made this behaviour. The value 55 ties
    // it to the chunk in the root's record.
    EXPECT_EQ(55, static_cast<FakeBehaviour*>(*tree.root()->animators().begin())->Value);
    EXPECT_EQ("kdyt child;", dump(tree.root()));
}

// Six kinds get identical records and differ only in whether they take over the position. Mesh,
// animated mesh and light do; terrain-like "ktrr", "ksky" and "kdyt" stay at the origin.
TEST(KestoNodeTree, EachKindTakesTheRecordsPositionByItsRule)
{
    KestoDocumentBuilder doc;
    treeDocument(doc, [](CKestoSerializer& w) {
        // The type string doubles as the node's name, so each node can be looked up by its kind
        // afterwards.
        for (const char* type : {"kmsh", "kanm", "klgh", "ktrr", "ksky", "kdyt"})
            record(w, test::kindIdOf(type), 7, type,
                   [](CKestoSerializer& c) { block(c, 9); });
    });
    LoadedTree tree(doc);
    ASSERT_EQ(0, tree.result);
    struct Case
    {
        const char* name;
        bool positioned;
    };
    for (const Case& c : {Case{"kmsh", true}, Case{"kanm", true}, Case{"klgh", true}, Case{"ktrr", false},
                          Case{"ksky", false}, Case{"kdyt", false}}) {
        scene::ISceneNode* node = tree.manager()->nodeByName(c.name);
        ASSERT_NE(nullptr, node) << c.name;
        EXPECT_EQ(c.positioned ? recordPosition : core::vector3df(0, 0, 0), node->position()) << c.name;
        // Rotation, scale, id and the absolute transformation always.
        EXPECT_EQ(core::vector3df(10, 20, 30), node->rotation()) << c.name;
        EXPECT_EQ(core::vector3df(1, 2, 3), node->scale()) << c.name;
        EXPECT_EQ(7, node->id());
        EXPECT_EQ(0, node->automaticCulling());
        // The test never asks for an update, so the absolute transformation must already be
        // current after loading. The parent is the root at the origin, hence it equals the node's
        // own position.
        EXPECT_EQ(c.positioned ? recordPosition : core::vector3df(0, 0, 0),
                  node->absoluteTransformation().translation())
            << c.name;
        // The parent holds the only reference.
        EXPECT_EQ(1, node->getReferenceCount()) << c.name;
    }
    EXPECT_EQ(1, tree.find<FakeKindNode>("kdyt")->Hooks);
    EXPECT_EQ(9, tree.find<FakeKindNode>("kdyt")->Block.value);
}

// A record whose kind can't be created is not a dead end: its own block, materials and behaviours
// are dropped, while its child records attach to the nearest ancestor that does exist.
TEST(KestoNodeTree, UnknownKindsLeaveNoNodeAndHandTheirChildrenOn)
{
    KestoDocumentBuilder doc;
    treeDocument(doc, [](CKestoSerializer& w) {
        // An engine node type, which is not a kind of the format. "first" and "second" below it
        // are expected directly under the root.
        record(w, scene::ESNT_EMPTY, 1, "engine", [](CKestoSerializer& e) {
            block(e, 1, 2);
            material(e, 1);
            behaviour(e, 105, 1);
            record(e, kindId("kdyt"), 2, "first", [](CKestoSerializer& c) { block(c, 1); });
            record(e, kindId("kdyt"), 3, "second", [](CKestoSerializer& c) {
                block(c, 1);
                // The same rule one level deeper: "grandchild" goes to "second", the closest real
                // node above it, and not up to the root.
                record(c, kindId("xxxx"), 4, "unknown",
                       [](CKestoSerializer& u) { record(u, kindId("kdyt"), 5, "grandchild", [](CKestoSerializer& g) { block(g, 1); }); });
            });
        });
        // A kind of the format without a creator registered: the same path.
        record(w, kindId("kdyt"), 6, "dummy", [](CKestoSerializer& c) { block(c, 1); });
    });
    // Uses the kind that worked above, but this document is loaded with no creators registered, so
    // neither "dummy" nor "inner" may appear.
    KestoDocumentBuilder unregistered;
    treeDocument(unregistered, [](CKestoSerializer& w) {
        record(w, kindId("kdyt"), 6, "dummy", [](CKestoSerializer& c) {
            block(c, 1);
            record(c, kindId("kdyt"), 7, "inner", [](CKestoSerializer& i) { block(i, 1); });
        });
    });

    {
        // The inner scope matters: leaving it destroys the tree together with its registration, so
        // the load after it runs without the fake kinds.
        LoadedTree tree(doc);
        ASSERT_EQ(0, tree.result);
        EXPECT_EQ("kdyt first;kdyt second(kdyt grandchild;);kdyt dummy;", dump(tree.root()));
        // The unknown record's behaviour is dropped below the root.
        EXPECT_TRUE(tree.root()->animators().empty());
    }
    auto* device = new DocumentTestDevice();
    CKestoDocument document(device, nullptr);
    ASSERT_EQ(0, load(document, unregistered));
    // Nothing is left to print, and the load still returned 0: unknown content is skipped and not
    // treated as an error.
    EXPECT_EQ("", dump(document.getScene(0)->getSceneManager()->rootNode()));
    device->releaseReference();
}

// A node is created when its block is read, so where a behaviour stands in the record decides
// whether it is kept.
TEST(KestoNodeTree, BehavioursJoinTheNodeOnlyOnceItExists)
{
    KestoDocumentBuilder doc;
    treeDocument(doc, [](CKestoSerializer& w) {
        record(w, kindId("kdyt"), 1, "node", [](CKestoSerializer& c) {
            // Comes before the block, when there is no node yet. It is lost and must not fall back
            // to the parent, which the check on the root's animators confirms.
            behaviour(c, 107, 1);
            block(c, 1);
            behaviour(c, 108, 2);
            // Unknown to the factory: skipped with its chunk.
            behaviour(c, 99, 3);
            behaviour(c, 118, 4);
        });
    });
    LoadedTree tree(doc);
    ASSERT_EQ(0, tree.result);
    scene::ISceneNode* node = tree.manager()->nodeByName("node");
    ASSERT_NE(nullptr, node);
    std::vector<std::pair<s32, s32>> seen;
    for (scene::ISceneNodeAnimator* a : node->animators()) {
        // Type and value are collected together, so the comparison below covers both order and
        // content. A count of 1 means the node alone owns the behaviour and the loader let go of
        // its reference.
        seen.push_back({a->typeId(), static_cast<FakeBehaviour*>(a)->Value});
        EXPECT_EQ(1, a->getReferenceCount());
    }
    EXPECT_EQ((std::vector<std::pair<s32, s32>>{{108, 2}, {118, 4}}), seen);
    EXPECT_TRUE(tree.root()->animators().empty());

    // Without a factory every behaviour is skipped.
    const scene::KestoAnimatorCreator previous = scene::setKestoAnimatorCreator(nullptr);
    auto* device = new DocumentTestDevice();
    CKestoDocument document(device, nullptr);
    ASSERT_EQ(0, load(document, doc));
    scene::ISceneNode* bare = document.getScene(0)->getSceneManager()->nodeByName("node");
    ASSERT_NE(nullptr, bare);
    EXPECT_TRUE(bare->animators().empty());
    device->releaseReference();
    scene::setKestoAnimatorCreator(previous);
}

// The index into the node's materials is the running number of chunk 11 within the record,
// including chunks that can't be stored.
TEST(KestoNodeTree, MaterialIndicesCountEveryMaterialChunk)
{
    KestoDocumentBuilder doc;
    treeDocument(doc, [](CKestoSerializer& w) {
        record(w, kindId("kdyt"), 1, "node", [](CKestoSerializer& c) {
            // Takes index 0 although no node exists yet, so its shininess of 1 is lost.
            material(c, 1);
            // Creates the node with three slots, 0 to 2. The chunks after it have the indices 1, 2
            // and 3; the last one lies past the slots and is ignored.
            block(c, 1, 3);
            material(c, 2);
            material(c, 3);
            material(c, 4);
        });
    });
    LoadedTree tree(doc);
    ASSERT_EQ(0, tree.result);
    FakeKindNode* node = tree.find<FakeKindNode>("node");
    ASSERT_NE(nullptr, node);
    ASSERT_EQ(3u, node->materialCount());
    // Slot 0 keeps its default. If counting began at the block, this would be 2 and every later
    // material would be one slot off.
    EXPECT_EQ(0.0f, node->material(0)->Shininess);
    EXPECT_EQ(2.0f, node->material(1)->Shininess);
    EXPECT_EQ(3.0f, node->material(2)->Shininess);
}

// All three kinds are made as the same fake class and so could hold metadata. Only "kmsh" receives
// it, which shows that the kind decides and not the class.
TEST(KestoNodeTree, MetadataIsReadForMeshNodesOnly)
{
    KestoDocumentBuilder doc;
    treeDocument(doc, [](CKestoSerializer& w) {
        for (const char* type : {"kmsh", "kwtr", "ksky"})
            record(w, test::kindIdOf(type), 1, type, [](CKestoSerializer& c) {
                block(c, 1);
                metadata(c, 41);
                // Only the first chunk 31 is read.
                metadata(c, 42);
            });
    });
    LoadedTree tree(doc);
    ASSERT_EQ(0, tree.result);
    // One entry, 41: the second chunk neither replaces the first nor adds to it.
    EXPECT_EQ(std::vector<s32>{41}, tree.find<FakeMeshNode>("kmsh")->MetaData.Entries);
    EXPECT_TRUE(tree.find<FakeMeshNode>("kwtr")->MetaData.Entries.empty());
    EXPECT_TRUE(tree.find<FakeMeshNode>("ksky")->MetaData.Entries.empty());
}

TEST(KestoNodeTree, ShortAndRepeatedChunksDoNotSpillIntoTheNextOnes)
{
    KestoDocumentBuilder doc;
    treeDocument(doc, [](CKestoSerializer& w) {
        record(w, kindId("kdyt"), 1, "node", [](CKestoSerializer& c) {
            // A block of one int where two are read.
            c.beginChunk(10);
            // The value is present and the material count is missing. The count has to come out as
            // 0 and not be taken from the header of the following chunk.
            c.writeInt(5);
            c.endChunk(10);
            // A second block makes no second node.
            block(c, 6);
            // Follows the ignored second block, so it also shows that the node made by the first
            // block is still the current one.
            behaviour(c, 107, 1);
        });
        record(w, kindId("kdyt"), 2, "next", [](CKestoSerializer& c) { block(c, 2); });
    });
    LoadedTree tree(doc);
    ASSERT_EQ(0, tree.result);
    EXPECT_EQ("kdyt node;kdyt next;", dump(tree.root()));
    FakeKindNode* node = tree.find<FakeKindNode>("node");
    ASSERT_NE(nullptr, node);
    // Still the first block's value; the 6 of the repeated block is not applied to the existing
    // node.
    EXPECT_EQ(5, node->Block.value);
    EXPECT_EQ(0u, node->materialCount());
    EXPECT_EQ(1u, node->animators().getSize());
    EXPECT_EQ(2, tree.find<FakeKindNode>("next")->Block.value);
}

// Nesting is limited so that a deeply nested stream can't recurse without bound. Too deep a branch
// is cut off, but the load succeeds and whatever follows the branch is still read.
TEST(KestoNodeTree, DeepNestingKeepsTheUpperLevelsAndSkipsTheRest)
{
    // More than the 64 levels allowed, so the chain is certain to be cut.
    const int levels = 70;
    // A std::function, because a plain lambda has no name to call itself by. Each level writes its
    // block before the nested record, so its node exists when the child is read.
    std::function<void(CKestoSerializer&, int)> nest = [&](CKestoSerializer& w, int level) {
        record(w, kindId("kdyt"), level, ("level " + std::to_string(level)).c_str(), [&](CKestoSerializer& c) {
            block(c, level);
            if (level < levels)
                nest(c, level + 1);
        });
    };
    KestoDocumentBuilder doc;
    treeDocument(doc, [&](CKestoSerializer& w) {
        nest(w, 1);
        // Comes after the whole chain. It can be found only if skipping ended exactly at the end
        // of the cut branch.
        record(w, kindId("kdyt"), 100, "sibling", [](CKestoSerializer& c) { block(c, 1); });
    });
    // Has to exist before the load, since the warning is given while reading.
    test::RecordingLogger logger;
    LoadedTree tree(doc);
    ASSERT_EQ(0, tree.result);
    int depth = 0;
    // Follows the first child at each step. The chain was written before "sibling", so it is the
    // branch that gets counted; the root itself is not, which gives 63.
    for (scene::ISceneNode* node = tree.root(); !node->children().empty(); node = *node->children().begin())
        ++depth;
    // The root's record and 63 levels below it fill the 64 the guard allows.
    EXPECT_EQ(CKestoDeserializer::maxNestingDepth - 1, depth);
    EXPECT_NE(nullptr, tree.manager()->nodeByName("sibling"));
    EXPECT_TRUE(logger.has("Scene stream nests its chunks too deeply, skipping the rest: archive", ELL_WARNING));
}

// ---- writing the tree ------------------------------------------------------------

TEST(KestoNodeTree, AWrittenTreeReadsBackWithItsStructure)
{
    FakeKindsRegistered kinds;
    auto* device = new DocumentTestDevice();
    // A separate manager, so the tree written here is not mixed with the device's own scene.
    scene::ISceneManager* manager = device->sceneManager()->createNewSceneManager(false);
    manager->setAmbientLight(video::SColorf(0.5f, 0.25f, 0.125f, 1));
    scene::ISceneNode* root = manager->rootNode();

    // The array reference accepts exactly four characters and the terminator. The x coordinate
    // repeats the id, so a node with id 3 is expected at (3,0,0) after reading.
    auto make = [&](const char (&type)[5], scene::ISceneNode* parent, s32 id, const char* name) {
        SKestoNodeArguments a;
        a.parent = parent;
        a.sceneManager = manager;
        a.id = id;
        a.position = core::vector3df(f32(id), 0, 0);
        scene::ISceneNode* node = createKestoNode(kindId(type), a);
        node->setName(name);
        // Releases the reference from creation. The pointer returned stays valid only because the
        // parent holds the node.
        node->releaseReference();
        return node;
    };
    // Lies between the root and two nodes of the format, to show that a foreign node in the middle
    // does not take its children with it.
    auto* engine = new scene::CEmptySceneNode(root, manager, 1);
    engine->setName("engine");
    engine->releaseReference();
    scene::ISceneNode* dummy = make("kdyt", engine, 2, "dummy");
    static_cast<FakeKindNode*>(dummy)->Block.value = 77;
    static_cast<FakeKindNode*>(dummy)->Block.materials.append(video::SMaterial());
    static_cast<FakeKindNode*>(dummy)->Block.materials[0].Shininess = 12;
    auto* mesh = static_cast<FakeMeshNode*>(make("kmsh", engine, 3, "mesh"));
    mesh->MetaData.Entries = {5, 6};
    mesh->Block.materials.append(video::SMaterial());
    auto* camera = static_cast<FakeCameraNode*>(make("kcam", mesh, 4, "camera"));
    camera->Active = true;
    // A debug object is left out of the written scene together with everything below it, so "below
    // hidden" must not turn up under the root.
    auto* hidden = make("kdyt", root, 5, "hidden");
    hidden->setIsDebugObject(true);
    make("kdyt", hidden, 6, "below hidden");
    scene::ISceneNode* last = make("kdyt", root, 7, "last");
    // Type 118 is written with its block and counts as a physics body for the receiver. Type 3,
    // added next, is written with its id only.
    auto* physics = new FakeBehaviour(118);
    physics->Value = 9;
    last->addAnimator(physics);
    physics->releaseReference();
    auto* rotation = new FakeBehaviour(3);
    last->addAnimator(rotation);
    rotation->releaseReference();

    auto* scene = new CKesto3DScene(manager);
    scene->setName("written");
    // The scene keeps the manager alive from here on, so the local reference is no longer needed.
    manager->releaseReference();
    auto* receiver = new CKestoWarningAndErrorReceiver();
    KestoDocumentBuilder doc;
    doc.header().begin(1);
    // Metadata and the physics notes are each switched on separately at the writer; the checks
    // below depend on both.
    doc.writer().setWriteMetaData(true);
    doc.writer().setReportPhysics(true);
    doc.writer().setWarningReceiver(receiver);
    doc.scene(0, [&](CKestoSerializer& w) { scene->write(&w); });
    // The receiver is detached before it is released further down, so the writer is not left with
    // a stale pointer.
    doc.writer().setWarningReceiver(nullptr);
    doc.end();
    // Every chunk that was begun has been ended. An open one would leave a wrong length in the
    // stream.
    EXPECT_EQ(0u, doc.writer().openChunkCount());
    // One note for the one rigid physics body.
    ASSERT_EQ(1, receiver->count());
    EXPECT_EQ(CKestoWarningData::TYPE_PHYSICS_BODY_WRITTEN, receiver->record(0)->type);
    receiver->releaseReference();
    scene->releaseReference();

    CKestoDocument document(device, nullptr);
    ASSERT_EQ(0, load(document, doc));
    CKestoScene* read = document.getScene(0);
    ASSERT_NE(nullptr, read);
    EXPECT_STREQ("written", read->getName().c_str());
    scene::ISceneManager* readManager = read->getSceneManager();
    // The engine node is not a kind of the format: its children join the root.
    EXPECT_EQ("kdyt dummy;kmsh mesh(kcam camera;);kdyt last;", dump(readManager->rootNode()));
    // 0.25 has an exact float representation, so an exact comparison is fine.
    EXPECT_EQ(0.25f, readManager->ambientLight().g);
    auto* readDummy = dynamic_cast<FakeKindNode*>(readManager->nodeByName("dummy"));
    ASSERT_NE(nullptr, readDummy);
    EXPECT_EQ(77, readDummy->Block.value);
    ASSERT_EQ(1u, readDummy->materialCount());
    EXPECT_EQ(12.0f, readDummy->material(0)->Shininess);
    EXPECT_EQ(2, readDummy->id());
    auto* readMesh = dynamic_cast<FakeMeshNode*>(readManager->nodeByName("mesh"));
    ASSERT_NE(nullptr, readMesh);
    EXPECT_EQ(core::vector3df(3, 0, 0), readMesh->position());
    EXPECT_EQ((std::vector<s32>{5, 6}), readMesh->MetaData.Entries);
    EXPECT_EQ(1u, readMesh->materialCount());
    auto* readCamera = dynamic_cast<FakeCameraNode*>(readManager->nodeByName("camera"));
    ASSERT_NE(nullptr, readCamera);
    EXPECT_TRUE(readCamera->isActive());
    // The active flag has to survive writing and reading, since the start camera is chosen by it.
    EXPECT_EQ(readCamera, read->findStartCamera());
    scene::ISceneNode* readLast = readManager->nodeByName("last");
    // The engine's behaviour was written by id only and is not read back by
    // the fake factory; the physics body kept its block.
    ASSERT_EQ(1u, readLast->animators().getSize());
    EXPECT_EQ(118, (*readLast->animators().begin())->typeId());
    EXPECT_EQ(9, static_cast<FakeBehaviour*>(*readLast->animators().begin())->Value);
    device->releaseReference();
}

// Writes single nodes and counts the chunks in the bytes, so it checks the writer alone, without
// the loader's rules in between.
TEST(KestoNodeTree, MeshNodesWriteMaterialsAndMetadataOnlyWhenAsked)
{
    FakeKindsRegistered kinds;
    auto* device = new DocumentTestDevice();
    scene::ISceneManager* manager = device->sceneManager();
    struct Case
    {
        const char* type;
        bool writeMaterials;
        bool metadataSwitch;
        u32 materialsRead;
        size_t entriesRead;
    };
    // Materials are written for mesh nodes unless the node declines, and for "kdyt", but not for
    // light or camera. Metadata needs both the kind "kmsh" and the writer's switch: the third row
    // turns the switch off and gets 0 with the entry still set.
    const Case cases[] = {{"kmsh", true, true, 2, 1},  {"kmsh", false, true, 0, 1}, {"kmsh", true, false, 2, 0},
                          {"klgh", true, true, 0, 0},  {"kcam", true, true, 0, 0},  {"kdyt", true, true, 2, 0}};
    for (const Case& c : cases) {
        SKestoNodeArguments a;
        a.parent = manager->rootNode();
        a.sceneManager = manager;
        scene::ISceneNode* node = createKestoNode(test::kindIdOf(c.type), a);
        if (auto* mesh = dynamic_cast<FakeMeshNode*>(node)) {
            mesh->WriteMaterials = c.writeMaterials;
            // One entry is enough: what gets counted is the chunk, not the entries in it.
            mesh->MetaData.Entries = {1};
            mesh->Block.materials.append(video::SMaterial());
            mesh->Block.materials.append(video::SMaterial());
        } else if (auto* plain = dynamic_cast<FakeKindNode*>(node)) {
            plain->Block.materials.append(video::SMaterial());
            plain->Block.materials.append(video::SMaterial());
        }
        auto* file = new test::InMemoryWriteFile();
        {
            // The serializer's scope ends before the bytes are looked at, so nothing is still
            // being written then.
            CKestoSerializer w(file);
            w.setWriteMetaData(c.metadataSwitch);
            w.writeSceneNode(node, manager);
        }
        // Count the chunks 11 and 31 directly below the record.
        test::KestoReader r(file->bytes);
        file->releaseReference();
        ASSERT_EQ(9, r->readChunkHeader());
        // Taken before any field is read; it marks where the record ends and bounds the loop over
        // its sub-chunks.
        const s32 end = r->currentChunkEnd();
        // Type, id, name, position, rotation, scale, a byte and an int, as in record(). All have
        // to be consumed in this order, because the first sub-chunk starts right after them.
        r->readInt();
        r->readInt();
        core::stringc name;
        r->readString(name);
        r->readVector3();
        r->readVector3();
        r->readVector3();
        r->readByte();
        r->readInt();
        u32 materials = 0;
        size_t metadataChunks = 0;
        std::vector<u16> tags;
        u16 tag;
        // Visits the direct sub-chunks only: each one is skipped whole, so chunks nested inside it
        // are not counted.
        while (r->nextSubChunk(end, tag)) {
            tags.push_back(tag);
            materials += tag == 11 ? 1 : 0;
            metadataChunks += tag == 31 ? 1 : 0;
            r->skipChunk();
        }
        EXPECT_EQ(c.materialsRead, materials) << c.type;
        EXPECT_EQ(c.entriesRead, metadataChunks) << c.type;
        // A node with a parent gets one chunk 10, its block, first.
        ASSERT_FALSE(tags.empty());
        EXPECT_EQ(10, tags[0]);
        EXPECT_EQ(1, std::count(tags.begin(), tags.end(), 10)) << c.type;
        // Here the reference from creation was kept, so two have to go: the parent's through
        // removal, then our own. The root is empty again for the next case.
        node->removeFromParent();
        node->releaseReference();
    }
    device->releaseReference();
}

// ---- collision world and start camera ----------------------------------------------

namespace {

// Gives each triangle three vertices of its own, so the index equals the vertex number. Indices
// are 16 bit, which limits this to 21845 triangles. The caller owns the returned mesh.
scene::SMesh* meshOfTriangles(int triangles)
{
    auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
    for (int i = 0; i < triangles * 3; ++i) {
        buffer->Vertices.append(video::S3DVertex(f32(i), f32(i % 3), f32(i % 5), 0, 1, 0, 0xffffffff, 0, 0));
        buffer->Indices.append(static_cast<u16>(i));
    }
    auto* mesh = new scene::SMesh();
    mesh->addMeshBuffer(buffer);
    // The mesh holds the buffer now; without this release the buffer would outlive it.
    buffer->releaseReference();
    return mesh;
}

} // namespace

// Nodes are added in pairs that differ in one property, so that each rule for joining the
// collision world has a case that passes and one that does not.
TEST(KestoScene, TheCollisionWorldTakesCollidingMeshesAndStaticSkinnedBoxes)
{
    FakeKindsRegistered kinds;
    auto* device = new DocumentTestDevice();
    scene::ISceneManager* manager = device->sceneManager()->createNewSceneManager(false);
    auto* scene = new CKesto3DScene(manager);
    manager->releaseReference();

    auto node = [&](const char (&type)[5], const char* name) {
        SKestoNodeArguments a;
        a.parent = manager->rootNode();
        a.sceneManager = manager;
        scene::ISceneNode* n = createKestoNode(kindId(type), a);
        n->setName(name);
        n->releaseReference();
        return n;
    };
    // The two sizes sit on either side of the limit: 64 triangles still get a plain selector, 65
    // get an octree.
    scene::SMesh* small = meshOfTriangles(64);
    scene::SMesh* large = meshOfTriangles(65);
    auto* plain = static_cast<FakeMeshNode*>(node("kmsh", "64"));
    plain->setMesh(small);
    auto* octree = static_cast<FakeMeshNode*>(node("kmsh", "65"));
    octree->setMesh(large);
    auto* noCollision = static_cast<FakeMeshNode*>(node("kmsh", "off"));
    noCollision->setMesh(small);
    noCollision->Collision = false;
    // Without a mesh there are no triangles to collide with, so this node is expected to add
    // nothing.
    node("kmsh", "no mesh");
    auto* own = static_cast<FakeMeshNode*>(node("kmsh", "own selector"));
    own->setMesh(small);
    // Set up beforehand to show that an existing selector is used as it is and not replaced by one
    // built from the mesh.
    scene::ITriangleSelector* ownSelector = manager->createTriangleBBSelector(own);
    own->setTriangleSelector(ownSelector);
    ownSelector->releaseReference();

    auto* skinned = new scene::CSkinnedMesh();
    skinned->setAuxiliaryBoundingBox(core::aabbox3df(-1, -2, -3, 1, 2, 3));
    // All corners of this box coincide, so it has no extent, and the static node using it must be
    // left out.
    auto* flat = new scene::CSkinnedMesh();
    flat->setAuxiliaryBoundingBox(core::aabbox3df(1, 1, 1, 1, 1, 1));
    auto* boxed = static_cast<test::FakeAnimatedMeshNode*>(node("kanm", "boxed"));
    boxed->setMesh(skinned);
    boxed->StaticMesh = true;
    auto* point = static_cast<test::FakeAnimatedMeshNode*>(node("kanm", "point"));
    point->setMesh(flat);
    point->StaticMesh = true;
    // Shares the mesh of "boxed" but is not marked static, which alone keeps it out.
    auto* moving = static_cast<test::FakeAnimatedMeshNode*>(node("kanm", "moving"));
    moving->setMesh(skinned);

    scene::IMetaTriangleSelector* world = scene->buildCollisionWorld(true);
    ASSERT_NE(nullptr, world);
    // The four are "64", "65", "own selector" and "boxed", in the order they were added. Left out
    // are "off", "no mesh", "point" and "moving".
    ASSERT_EQ(4, world->selectorCount());
    EXPECT_EQ(plain, world->selector(0)->sceneNode());
    EXPECT_EQ(nullptr, dynamic_cast<scene::COctTreeTriangleSelector*>(world->selector(0)));
    EXPECT_EQ(64, world->selector(0)->triangleCount());
    EXPECT_EQ(octree, world->selector(1)->sceneNode());
    EXPECT_NE(nullptr, dynamic_cast<scene::COctTreeTriangleSelector*>(world->selector(1)));
    EXPECT_EQ(own, world->selector(2)->sceneNode());
    EXPECT_EQ(boxed, world->selector(3)->sceneNode());
    // A skinned mesh takes part with its bounding box, not with its triangles.
    EXPECT_NE(nullptr, dynamic_cast<scene::CTriangleBBSelector*>(world->selector(3)));
    // Assigned to the nodes that had none.
    EXPECT_EQ(world->selector(0), plain->triangleSelector());
    EXPECT_EQ(world->selector(1), octree->triangleSelector());
    EXPECT_EQ(ownSelector, own->triangleSelector());
    EXPECT_EQ(world->selector(3), boxed->triangleSelector());
    EXPECT_EQ(nullptr, point->triangleSelector());
    EXPECT_EQ(nullptr, noCollision->triangleSelector());
    // The caller owns the world it gets. Selectors assigned to nodes stay with those nodes.
    world->releaseReference();

    // Without assignment the nodes keep what they have.
    plain->setTriangleSelector(nullptr);
    world = scene->buildCollisionWorld(false);
    EXPECT_EQ(4, world->selectorCount());
    EXPECT_EQ(nullptr, plain->triangleSelector());
    world->releaseReference();

    small->releaseReference();
    large->releaseReference();
    skinned->releaseReference();
    flat->releaseReference();
    scene->releaseReference();
    device->releaseReference();
}

// Order means depth first, with a node before its children and the children before its next
// sibling.
TEST(KestoScene, TheStartCameraIsTheFirstActiveOneInTreeOrder)
{
    KestoDocumentBuilder doc;
    // A camera's block is a single flag instead of the value and material count of the other
    // fakes, so block() can't be used here. The optional content goes inside the same record.
    auto camera = [](CKestoSerializer& w, const char* name, bool active, const Content& more = nullptr) {
        record(w, kindId("kcam"), 1, name, [&](CKestoSerializer& c) {
            c.beginChunk(10);
            c.writeBool(active);
            c.endChunk(10);
            if (more)
                more(c);
        });
    };
    treeDocument(doc, [&](CKestoSerializer& w) {
        // "nested" is deeper than "later" but comes first in the tree. A search level by level
        // would return "later", so this arrangement tells the two orders apart.
        camera(w, "idle", false, [&](CKestoSerializer& c) { camera(c, "nested", true); });
        camera(w, "later", true);
    });
    LoadedTree tree(doc);
    ASSERT_EQ(0, tree.result);
    CKestoCameraSceneNode* start = tree.document.getScene(0)->findStartCamera();
    ASSERT_NE(nullptr, start);
    EXPECT_STREQ("nested", start->name());

    KestoDocumentBuilder none;
    // An inactive camera is not used as a fallback: with no active one the answer is null, and the
    // caller has to handle that.
    treeDocument(none, [&](CKestoSerializer& w) { camera(w, "idle", false); });
    LoadedTree noStart(none);
    EXPECT_EQ(nullptr, noStart.document.getScene(0)->findStartCamera());
}
