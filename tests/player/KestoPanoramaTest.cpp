// The panorama scene: its chunks, the panorama mesh node and hotspots found
// in its node tree, and the cube its rebuild makes.

#include "player/CKestoDocument.h"
#include "player/CKestoPanoramaScene.h"
#include "player/CKestoSerializer.h"

#include "scene/IMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "tests/player/KestoDocumentTestSupport.h"
#include "tests/player/KestoFakeKinds.h"
#include "tests/support/KestoDocumentBuilder.h"
#include "video/ITexture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ulx;
using ulx::test::DocumentTestDevice;
using ulx::test::FakeKindsRegistered;
using ulx::test::FakeMeshNode;
using ulx::test::KestoDocumentBuilder;
using ulx::test::kindId;

namespace {

using Content = std::function<void(CKestoSerializer&)>;

// Writes one node as chunk 9. The content callback runs before the chunk is closed, so records
// written in it are nested in this one and become its children.
void record(CKestoSerializer& w, u32 type, const char* name, const Content& content = nullptr)
{
    w.beginChunk(9);
    w.writeInt(static_cast<s32>(type));
    w.writeInt(1);
    w.writeCString(name);
    for (int i = 0; i < 3; ++i)
        w.writeVector3({0, 0, 0});
    w.writeByte(1);
    w.writeInt(1);
    // The two zeros are what FakeKindBlock reads: value 0 and no materials. The untyped root has
    // no fake kind behind it and so gets no block.
    if (type != scene::ESNT_UNKNOWN) {
        w.beginChunk(10);
        w.writeInt(0);
        w.writeInt(0);
        w.endChunk(10);
    }
    if (content)
        content(w);
    w.endChunk(9);
}

// The texture is referred to by name alone, so it must already be known to the driver or be
// loadable under that name.
void texture(CKestoSerializer& w, const char* name)
{
    w.beginChunk(1006);
    w.writeCString(name);
    w.endChunk(1006);
}

// Loads a one-scene document whose scene holds the given chunks. The kinds member comes first, so
// the fakes are registered before the load and withdrawn only after the document is gone.
struct Panorama
{
    explicit Panorama(const Content& chunks) : device(new DocumentTestDevice()), document(device, nullptr)
    {
        // Has to exist before the load, since the texture chunks look it up by this name.
        device->videoDriver()->addBlankTexture(core::size2du(2, 2), "#pano", video::ECF_A8R8G8B8);
        KestoDocumentBuilder doc;
        doc.header().begin(1);
        doc.scene(1, [&](CKestoSerializer& w) {
            // Each document gets this chunk first; its string is the scene's name that the first
            // test checks.
            w.beginChunk(26);
            w.writeCString("pano");
            w.writeInt(0);
            w.endChunk(26);
            chunks(w);
        });
        doc.end();
        io::IReadFile* file = doc.readFile();
        result = document.load(file);
        file->releaseReference();
        // Stays null if there is no first scene or it is of another class, so the tests check this
        // pointer before they use it.
        scene = dynamic_cast<CKestoPanoramaScene*>(document.getScene(0));
    }
    ~Panorama() { device->releaseReference(); }

    FakeKindsRegistered kinds;
    DocumentTestDevice* device;
    CKestoDocument document;
    CKestoPanoramaScene* scene = nullptr;
    s32 result = -1;
};

} // namespace

// Feeds the size, value and texture chunks but no chunk 8, so there is no node tree to search and
// the mesh node and hotspot list must stay empty.
TEST(KestoPanorama, TheChunksAreReadAndWithoutATreeNothingIsFound)
{
    Panorama p([](CKestoSerializer& w) {
        w.beginChunk(1002);
        w.writeInt(64);
        w.writeInt(128);
        w.endChunk(1002);
        w.beginChunk(1005);
        w.writeInt(2);
        w.writeInt(300);
        w.writeBool(false);
        w.endChunk(1005);
        texture(w, "#pano");
    });
    ASSERT_EQ(0, p.result);
    ASSERT_NE(nullptr, p.scene);
    EXPECT_STREQ("pano", p.scene->getName().c_str());
    EXPECT_EQ(64, p.scene->values().firstSize);
    EXPECT_EQ(128, p.scene->values().secondSize);
    EXPECT_EQ(300, p.scene->values().second);
    EXPECT_FALSE(p.scene->values().flag);
    ASSERT_NE(nullptr, p.scene->panoramaTexture());
    // The driver's list and the scene.
    EXPECT_EQ(2, p.scene->panoramaTexture()->getReferenceCount());
    EXPECT_EQ(nullptr, p.scene->panoramaMeshNode());
    EXPECT_TRUE(p.scene->hotspots().empty());

    // A reload leaves a panorama scene alone.
    KestoDocumentBuilder doc;
    // A document without any scene, which would leave nothing behind if the reload did take it
    // over.
    doc.header().begin(1).end();
    io::IReadFile* file = doc.readFile();
    // Kept for the comparison after the refused reload: the same pointer shows that the scene did
    // not get a new manager.
    scene::ISceneManager* manager = p.scene->getSceneManager();
    EXPECT_EQ(4, p.document.reloadScene(file, p.scene));
    file->releaseReference();
    EXPECT_EQ(manager, p.scene->getSceneManager());
}

// An empty name in a later chunk removes the texture set by an earlier one; it is not skipped as
// if nothing had been given.
TEST(KestoPanorama, AnEmptyTextureReferenceClearsTheTexture)
{
    Panorama p([](CKestoSerializer& w) {
        texture(w, "#pano");
        texture(w, "");
    });
    ASSERT_NE(nullptr, p.scene);
    EXPECT_EQ(nullptr, p.scene->panoramaTexture());
    // Only the driver's list still counts, so the scene has released its reference and not merely
    // forgotten the pointer.
    EXPECT_EQ(1, p.device->videoDriver()->findTextureByName("#pano")->getReferenceCount());
}

// The search goes depth first, parents before children and siblings in order. That is why "first
// mesh" wins although it lies a level below "second mesh", and why the hotspots come as "deep",
// "deeper", "top".
TEST(KestoPanorama, TheFirstMeshNodeAndEveryHotspotAreHeld)
{
    Panorama p([](CKestoSerializer& w) {
        w.beginChunk(8);
        record(w, scene::ESNT_UNKNOWN, "root", [](CKestoSerializer& r) {
            record(r, kindId("kdyt"), "group", [](CKestoSerializer& g) {
                record(g, kindId("hspt"), "deep", [](CKestoSerializer& h) { record(h, kindId("hspt"), "deeper"); });
                record(g, kindId("kmsh"), "first mesh");
            });
            record(r, kindId("kmsh"), "second mesh");
            record(r, kindId("hspt"), "top");
        });
        w.endChunk(8);
    });
    ASSERT_NE(nullptr, p.scene);
    CKestoMeshSceneNode* mesh = p.scene->panoramaMeshNode();
    ASSERT_NE(nullptr, mesh);
    EXPECT_STREQ("first mesh", mesh->name());
    // Its parent and the scene.
    EXPECT_EQ(2, mesh->getReferenceCount());
    ASSERT_EQ(3u, p.scene->hotspots().size());
    EXPECT_STREQ("deep", p.scene->hotspots()[0]->name());
    EXPECT_STREQ("deeper", p.scene->hotspots()[1]->name());
    EXPECT_STREQ("top", p.scene->hotspots()[2]->name());
    for (scene::ISceneNode* hotspot : p.scene->hotspots())
        EXPECT_EQ(2, hotspot->getReferenceCount());

    // Written and read back, the scene finds the same nodes.
    KestoDocumentBuilder doc;
    doc.header().begin(1);
    // The scene writes its own chunks into a fresh scene frame, with no help from the builder's
    // records.
    doc.scene(1, [&](CKestoSerializer& w) { p.scene->write(&w); });
    doc.end();
    // Loaded while p is alive, because the fake kinds are registered only as long as p exists.
    CKestoDocument again(p.device, nullptr);
    io::IReadFile* file = doc.readFile();
    ASSERT_EQ(0, again.load(file));
    file->releaseReference();
    auto* read = dynamic_cast<CKestoPanoramaScene*>(again.getScene(0));
    ASSERT_NE(nullptr, read);
    ASSERT_NE(nullptr, read->panoramaMeshNode());
    EXPECT_STREQ("first mesh", read->panoramaMeshNode()->name());
    EXPECT_EQ(3u, read->hotspots().size());
}

TEST(KestoPanorama, RebuildMakesTheInwardCube)
{
    Panorama p([](CKestoSerializer& w) {
        w.beginChunk(8);
        record(w, scene::ESNT_UNKNOWN, "root", [](CKestoSerializer& r) {
            record(r, kindId("kmsh"), "read mesh");
            record(r, kindId("hspt"), "spot");
        });
        w.endChunk(8);
    });
    ASSERT_NE(nullptr, p.scene);
    CKestoMeshSceneNode* read = p.scene->panoramaMeshNode();
    // Keeps the node alive through the rebuild, so that its count can be looked at afterwards.
    read->addReference();

    p.scene->rebuild();
    // The tree read before is gone; the hotspot list stays.
    EXPECT_EQ(1, read->getReferenceCount());
    // Gives back the test's own reference, by now the last one, which destroys the old node.
    read->releaseReference();
    EXPECT_EQ(1u, p.scene->hotspots().size());
    scene::ISceneNode* root = p.scene->getSceneManager()->rootNode();
    ASSERT_EQ(1u, root->children().getSize());
    auto* node = dynamic_cast<FakeMeshNode*>(*root->children().begin());
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(node, p.scene->panoramaMeshNode());
    EXPECT_EQ(-1, node->id());
    EXPECT_EQ(core::vector3df(0, 0, 0), node->position());
    EXPECT_EQ(core::vector3df(1, 1, 1), node->scale());
    EXPECT_TRUE(node->OwnMesh);
    // Its parent and the scene, as for a mesh node found by loading.
    EXPECT_EQ(2, node->getReferenceCount());

    // The cast holds because setUseOwnMesh of the fake makes an SMesh, and OwnMesh was found set
    // above.
    auto* mesh = static_cast<scene::SMesh*>(node->getMesh());
    ASSERT_EQ(6u, mesh->meshBufferCount());
    // The cube is centred on the origin with a half edge of 50, so it is 100 across.
    EXPECT_EQ(core::vector3df(-50, -50, -50), mesh->boundingBox().Minimum);
    EXPECT_EQ(core::vector3df(50, 50, 50), mesh->boundingBox().Maximum);

    // Positions are given in half edges and multiplied by 50 below: the corner 1, -1, 1 stands for
    // 50, -50, 50.
    struct Corner
    {
        f32 x, y, z, u, v;
    };
    struct Face
    {
        core::vector3df normal;
        Corner corners[4];
    };
    // Order matters here: faces are compared buffer by buffer and corners vertex by vertex. The
    // first face lies at z = 50 with the normal 0, 0, -1; for its first corner the dot product
    // with the negated position is 50, so it looks inward.
    const Face faces[6] = {
        {{0, 0, -1}, {{1, -1, 1, 1, 1}, {-1, -1, 1, 0, 1}, {-1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}}},
        {{1, 0, 0}, {{-1, -1, 1, 1, 1}, {-1, -1, -1, 0, 1}, {-1, 1, -1, 0, 0}, {-1, 1, 1, 1, 0}}},
        {{0, 0, 1}, {{-1, -1, -1, 1, 1}, {1, -1, -1, 0, 1}, {1, 1, -1, 0, 0}, {-1, 1, -1, 1, 0}}},
        {{-1, 0, 0}, {{1, -1, -1, 1, 1}, {1, -1, 1, 0, 1}, {1, 1, 1, 0, 0}, {1, 1, -1, 1, 0}}},
        {{0, -1, 0}, {{1, 1, -1, 0, 0}, {1, 1, 1, 1, 0}, {-1, 1, 1, 1, 1}, {-1, 1, -1, 0, 1}}},
        {{0, 1, 0}, {{1, -1, 1, 1, 1}, {1, -1, -1, 0, 1}, {-1, -1, -1, 0, 0}, {-1, -1, 1, 1, 0}}},
    };
    for (u32 f = 0; f < 6; ++f) {
        const scene::IMeshBuffer* buffer = mesh->meshBuffer(f);
        ASSERT_EQ(video::EVT_STANDARD, buffer->vertexType());
        ASSERT_EQ(4u, buffer->vertexCount());
        ASSERT_EQ(6u, buffer->indexCount());
        // Two triangles that share the diagonal from corner 0 to corner 2.
        const u16 indices[6] = {0, 1, 2, 0, 2, 3};
        for (u32 i = 0; i < 6; ++i)
            EXPECT_EQ(indices[i], buffer->indices()[i]);
        // The buffer gives an untyped pointer; the check of the vertex type above is what allows
        // this cast.
        const auto* vertices = static_cast<const video::S3DVertex*>(buffer->vertices());
        // Starts as a point at the origin. For the first face it ends with z from 0 to 50,
        // although all four corners have z = 50.
        core::aabbox3df box(0, 0, 0, 0, 0, 0);
        for (u32 c = 0; c < 4; ++c) {
            const Corner& corner = faces[f].corners[c];
            const video::S3DVertex& v = vertices[c];
            EXPECT_EQ(core::vector3df(corner.x * 50, corner.y * 50, corner.z * 50), v.position) << f << " " << c;
            EXPECT_EQ(core::vector2df(corner.u, corner.v), v.texCoords) << f << " " << c;
            EXPECT_EQ(faces[f].normal, v.normal) << f;
            EXPECT_EQ(0xffffffffu, v.color.color);
            // Inward: the normal points from the face towards the centre.
            EXPECT_GT(v.normal.dot(-v.position), 0.0f) << f;
            box.includePoint(v.position);
        }
        // The face's box is grown from the origin.
        EXPECT_EQ(box.Minimum, buffer->boundingBox().Minimum) << f;
        EXPECT_EQ(box.Maximum, buffer->boundingBox().Maximum) << f;
        EXPECT_TRUE(video::SMaterial() == buffer->material());
        // The mesh is the sole holder, so the rebuild has given up its own references to the
        // buffers.
        EXPECT_EQ(1, buffer->getReferenceCount());
    }

    // Without a mesh node kind the rebuild leaves an empty scene.
    const SKestoNodeKind previous = registerKestoNodeKind(kindId("kmsh"), SKestoNodeKind{});
    // The empty kind has no creator, so no node can be made. The old one must still go, both from
    // the tree and from the scene's pointer.
    p.scene->rebuild();
    EXPECT_EQ(nullptr, p.scene->panoramaMeshNode());
    // The root taken before the second rebuild is still valid here: a rebuild empties it but does
    // not replace it.
    EXPECT_TRUE(root->children().empty());
    // Puts the fake mesh kind back in place of the empty one.
    registerKestoNodeKind(kindId("kmsh"), previous);
}
