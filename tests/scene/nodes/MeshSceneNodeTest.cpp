// The mesh node: registration and drawing by material transparency, read-only
// materials, the debug views, its attributes and clone.

#include "scene/nodes/CMeshSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "foundation/io/IReadFile.h"
#include "scene/IMeshCache.h"
#include "scene/IMeshLoader.h"
#include "scene/SAnimatedMesh.h"

#include "StockNodeTestSupport.h"
#include "support/RecordingLogger.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

namespace ulx::scene::test {
namespace {

namespace fs = std::filesystem;

// Checks which mesh buffers the node draws, in which pass and with which material. A test builds a
// mesh, hangs a node on it, sets materials or debug bits, calls drawFrame and reads the draws that
// the driver recorded. Two sets of materials run through the tests: the node's own copies, which
// normally decide, and those of the buffers, which take over in read-only mode or where the node
// has no copy. Meshes are reference counted, so a test that builds one also gives up its own
// reference, while the node holds another.
class MeshSceneNodeTest : public StockNodeTest
{
protected:
    CMeshSceneNode* addNode(IMesh* mesh)
    {
        // A null mesh is allowed too: two tests call this with nullptr and still need a node back.
        auto* node = dynamic_cast<CMeshSceneNode*>(
            manager->addMeshNode(mesh, nullptr, -1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                                 core::vector3df(1, 1, 1), true));
        EXPECT_NE(nullptr, node);
        return node;
    }

    // (buffer index, pass) of every mesh buffer draw of the last frame.
    std::multiset<std::pair<u32, s32>> bufferPasses(IMesh* mesh) const
    {
        // A multiset keeps duplicates, so a buffer drawn twice in one pass does not compare equal
        // to one drawn once. Draws of buffers outside this mesh are left out.
        std::multiset<std::pair<u32, s32>> out;
        for (const auto& draw : driver->meshBuffers)
            for (u32 i = 0; i < mesh->meshBufferCount(); ++i)
                if (draw.buffer == mesh->meshBuffer(i))
                    out.insert({i, draw.pass});
        return out;
    }
};

TEST_F(MeshSceneNodeTest, BuffersRegisterAndDrawInThePassOfTheirMaterial)
{
    using video::EMT_SOLID;
    using video::EMT_TRANS_ADD;
    const struct
    {
        const char* what;
        std::initializer_list<video::EMaterialType> buffers;
        bool readOnly;
        // Type written to the node's own copy of material 0; in the last two cases it differs from
        // the type of the buffer, which shows whose material chose the pass.
        video::EMaterialType nodeMaterial0;
        std::multiset<std::pair<u32, s32>> drawn;
    } cases[] = {
        {"solid", {EMT_SOLID}, false, EMT_SOLID, {{0, ESNRP_SOLID}}},
        {"trans_add", {EMT_TRANS_ADD}, false, EMT_TRANS_ADD, {{0, ESNRP_TRANSPARENT}}},
        {"one of each", {EMT_SOLID, EMT_TRANS_ADD}, false, EMT_SOLID, {{0, ESNRP_SOLID}, {1, ESNRP_TRANSPARENT}}},
        {"the node's copy decides", {EMT_SOLID}, false, EMT_TRANS_ADD, {{0, ESNRP_TRANSPARENT}}},
        {"read-only: the mesh's decides", {EMT_SOLID}, true, EMT_TRANS_ADD, {{0, ESNRP_SOLID}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SMesh* mesh = meshOf(c.buffers);
        CMeshSceneNode* node = addNode(mesh);
        // This has to come before the read-only flag. Once the flag is set, material() hands out a
        // copy of the buffer's material, and the write would not reach the node's own.
        node->material(0)->Type = c.nodeMaterial0;
        node->setReadOnlyMaterials(c.readOnly);
        drawFrame();
        EXPECT_EQ(c.drawn, bufferPasses(mesh));
        // Each draw is made with the material that chose its pass.
        for (const auto& draw : driver->meshBuffers)
            EXPECT_EQ(draw.pass == ESNRP_TRANSPARENT, draw.material.Type == EMT_TRANS_ADD);
        // Takes the node out of the scene so that the frames of the later cases do not draw it.
        node->removeFromParent();
        mesh->releaseReference();
    }
}

TEST_F(MeshSceneNodeTest, ReadOnlyMaterialIsACopyOfTheBuffersOwn)
{
    SMesh* mesh = meshOf({video::EMT_SOLID});
    // Set before the node is added, so the node's own copy also starts with 3, as the end of the
    // test relies on.
    mesh->meshBuffer(0)->material().Shininess = 3;
    CMeshSceneNode* node = addNode(mesh);
    node->setReadOnlyMaterials(true);
    EXPECT_EQ(1u, node->materialCount());
    video::SMaterial* copy = node->material(0);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(3.0f, copy->Shininess);
    // Neither write may have an effect: the draw below still has to be solid with a shininess of
    // 3.
    copy->Shininess = 9;
    copy->Type = video::EMT_TRANS_ADD;
    // An index past the last material gives null.
    EXPECT_EQ(nullptr, node->material(1));

    drawFrame();
    const auto draws = drawsOf(mesh->meshBuffer(0));
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(ESNRP_SOLID, draws[0].pass);
    EXPECT_EQ(3.0f, draws[0].material.Shininess);
    EXPECT_EQ(3.0f, mesh->meshBuffer(0)->material().Shininess);
    // The node's own copies were left alone by the flag.
    node->setReadOnlyMaterials(false);
    EXPECT_EQ(3.0f, node->material(0)->Shininess);
    mesh->releaseReference();
}

TEST_F(MeshSceneNodeTest, DebugViewsAreDrawnOncePerFrameInTheirOrder)
{
    SMesh* mesh = meshOf({video::EMT_SOLID, video::EMT_TRANS_ADD});
    CMeshSceneNode* node = addNode(mesh);
    // Bit 2 asks for the normal arrows; 1, 8 and 32 between them ask for the node box, the buffer
    // boxes and the wireframe.
    node->setDebugDataVisible(1 | 2 | 8 | 32);
    // The node renders in two passes per frame, since it has a solid and a transparent buffer, yet
    // its debug views may appear in the first alone. The second frame shows that whatever tracks
    // this starts again with each frame.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        drawFrame();
        // Node box, then each buffer's box, all in the first pass drawn.
        ASSERT_EQ(3u, driver->boxes3D.size());
        EXPECT_EQ(video::SColor(0xffffffff), driver->boxes3D[0].color);
        EXPECT_EQ(mesh->boundingBox(), driver->boxes3D[0].box);
        EXPECT_EQ(video::SColor(0xffbe8080), driver->boxes3D[1].color);
        EXPECT_EQ(video::SColor(0xffbe8080), driver->boxes3D[2].color);
        for (const auto& box : driver->boxes3D)
            EXPECT_EQ(ESNRP_SOLID, box.pass);

        // The arrow is a mesh shared through the cache under this name. It is looked up after the
        // frame, and its two buffers tell arrow draws from those of the node's mesh.
        IAnimatedMesh* arrow = manager->meshCache()->meshByName("__debugnormal");
        ASSERT_NE(nullptr, arrow);
        IMesh* arrowMesh = arrow->meshForFrame(0);
        u32 arrowDraws = 0;
        u32 wireframeDraws = 0;
        u32 lastArrow = 0;
        // The largest u32, so that the first wireframe draw replaces it in std::min.
        u32 firstWireframe = ~0u;
        for (const auto& draw : driver->meshBuffers) {
            if (draw.buffer == arrowMesh->meshBuffer(0) || draw.buffer == arrowMesh->meshBuffer(1)) {
                ++arrowDraws;
                lastArrow = draw.sequence;
                // Together with the comparison after the loop this fixes the order: boxes, then
                // arrows, then wireframes.
                EXPECT_GT(draw.sequence, driver->boxes3D[2].sequence);
                EXPECT_FALSE(draw.material.Lighting);
                EXPECT_EQ(ESNRP_SOLID, draw.pass);
            } else if (draw.material.Wireframe) {
                ++wireframeDraws;
                firstWireframe = std::min(firstWireframe, draw.sequence);
                EXPECT_FALSE(draw.material.Lighting);
                EXPECT_EQ(ESNRP_SOLID, draw.pass);
            }
        }
        // Three vertices in each of two buffers, two arrow buffers each.
        EXPECT_EQ(12u, arrowDraws);
        EXPECT_EQ(2u, wireframeDraws);
        EXPECT_LT(lastArrow, firstWireframe);
        // The normal drawing still happens, each buffer in its pass.
        for (u32 i = 0; i < 2; ++i) {
            u32 plain = 0;
            // The same buffer is also drawn as a wireframe, so those draws are skipped and exactly
            // one plain draw must be left.
            for (const auto& draw : drawsOf(mesh->meshBuffer(i))) {
                if (!draw.material.Wireframe) {
                    ++plain;
                    EXPECT_EQ(i == 0 ? ESNRP_SOLID : ESNRP_TRANSPARENT, draw.pass);
                }
            }
            EXPECT_EQ(1u, plain);
        }
    }
    mesh->releaseReference();
}

TEST_F(MeshSceneNodeTest, HalfTransparencyDrawsTransAddCopiesInsteadOfTheNormalDrawing)
{
    SMesh* mesh = meshOf({video::EMT_SOLID, video::EMT_SOLID});
    CMeshSceneNode* node = addNode(mesh);
    // Marks the node's copy; the buffer's own material keeps 0. Finding 4 in the draw shows that
    // the transparent copy was made from the node's material.
    node->material(1)->Shininess = 4;
    node->setDebugDataVisible(16);
    drawFrame();
    for (u32 i = 0; i < 2; ++i) {
        const auto draws = drawsOf(mesh->meshBuffer(i));
        // One draw per buffer means that the half transparent drawing replaced the normal one and
        // was not added to it.
        ASSERT_EQ(1u, draws.size());
        EXPECT_EQ(video::EMT_TRANS_ADD, draws[0].material.Type);
        EXPECT_EQ(i == 1 ? 4.0f : 0.0f, draws[0].material.Shininess);
    }
    // The type was changed on a temporary copy, so the node's material is still solid.
    EXPECT_EQ(video::EMT_SOLID, node->material(1)->Type);
    mesh->releaseReference();
}

TEST_F(MeshSceneNodeTest, BufferAddedAfterTheMaterialsWereCopiedDrawsWithItsOwnMaterial)
{
    SMesh* mesh = meshOf({video::EMT_SOLID});
    CMeshSceneNode* node = addNode(mesh);
    EXPECT_EQ(1u, node->materialCount());
    // The mesh grows to two and then three buffers while the node stays at one material, so the
    // new indices have no copy in the node and the buffer's own material is used.
    for (const video::EMaterialType type : {video::EMT_SOLID, video::EMT_TRANS_ADD}) {
        SCOPED_TRACE(type);
        CMeshBuffer<video::S3DVertex>* added = triangleBuffer(type);
        added->Material.Shininess = 6;
        mesh->addMeshBuffer(added);
        // The mesh holds the buffer from here on, which keeps the pointer valid for the checks
        // below.
        added->releaseReference();
        // Clears the half transparency left on by the previous round.
        node->setDebugDataVisible(0);
        drawFrame();
        const auto draws = drawsOf(added);
        ASSERT_EQ(1u, draws.size());
        EXPECT_EQ(6.0f, draws[0].material.Shininess);
        EXPECT_EQ(type == video::EMT_TRANS_ADD ? ESNRP_TRANSPARENT : ESNRP_SOLID, draws[0].pass);
        // Half transparency takes the buffer's own material too.
        node->setDebugDataVisible(16);
        drawFrame();
        // Fatal, because the next lines read element 0.
        ASSERT_FALSE(drawsOf(added).empty());
        EXPECT_EQ(video::EMT_TRANS_ADD, drawsOf(added)[0].material.Type);
        EXPECT_EQ(6.0f, drawsOf(added)[0].material.Shininess);
        EXPECT_EQ(1u, node->materialCount());
    }
    mesh->releaseReference();
}

// A mesh of one buffer whose vertices carry the given normals.
SMesh* meshWithNormals(const std::vector<std::pair<core::vector3df, core::vector3df>>& positionsAndNormals)
{
    // Vertices alone are enough, as the arrows are placed per vertex and no index is needed. The
    // caller owns the one reference to the returned mesh.
    auto* buffer = new CMeshBuffer<video::S3DVertex>();
    for (const auto& [position, normal] : positionsAndNormals)
        buffer->Vertices.append(video::S3DVertex(position, normal, video::SColor(0xffffffff), core::vector2df(0, 0)));
    buffer->recalculateBoundingBox();
    auto* mesh = new SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    mesh->recalculateBoundingBox();
    return mesh;
}

TEST_F(MeshSceneNodeTest, NormalArrowsStartAtTheVertexAndPointAlongTheWorldNormal)
{
    // Pairs of position and normal. They cover a sideways normal, one along the arrow's own +Y
    // axis, one exactly opposite to it, where the axis of rotation is not determined, and one of
    // length 2, whose length must not matter for the direction.
    const std::vector<std::pair<core::vector3df, core::vector3df>> vertices = {
        {{1, 2, 3}, {1, 0, 0}},
        {{0, 1, 0}, {0, 1, 0}},
        {{2, 0, -1}, {0, -1, 0}},
        {{-1, 0, 0}, {0, 0, -2}},
        // So close to straight down that the rotation from it has no length.
        {{0, 0, 2}, {1e-5f, -1, 0}},
    };
    SMesh* mesh = meshWithNormals(vertices);
    CMeshSceneNode* node = addNode(mesh);
    // The move and the turn separate local from world results. The first vertex (1, 2, 3) turns to
    // (3, 2, -1) and moves to (8, 2, -1), and its normal (1, 0, 0) becomes (0, 0, -1).
    node->setPosition(core::vector3df(5, 0, 0));
    node->setRotation(core::vector3df(0, 90, 0));
    node->setDebugDataVisible(2);
    drawFrame();

    IMesh* arrow = manager->meshCache()->meshByName("__debugnormal")->meshForFrame(0);
    const core::matrix4& absolute = node->absoluteTransformation();
    std::vector<core::matrix4> worlds;
    // Looking at one of the arrow's two buffers gives one matrix per vertex, in vertex order, so
    // index k below fits both lists.
    for (const auto& draw : drawsOf(arrow->meshBuffer(0)))
        worlds.push_back(draw.world);
    ASSERT_EQ(vertices.size(), worlds.size());
    for (u32 k = 0; k < vertices.size(); ++k) {
        SCOPED_TRACE(k);
        core::vector3df start;
        // The arrow's origin is its tail, so it must land on the transformed vertex.
        worlds[k].transformPointInto(start, core::vector3df(0, 0, 0));
        core::vector3df expectedStart;
        absolute.transformPointInto(expectedStart, vertices[k].first);
        EXPECT_TRUE(start.equals(expectedStart, 1e-4f)) << start.X << " " << start.Y << " " << start.Z;

        // The arrow model points along +Y. Both directions are normalized before the comparison,
        // which removes the scale of the arrow and the length of the normal.
        core::vector3df direction(0, 1, 0);
        worlds[k].rotateVector(direction);
        direction.normalize();
        core::vector3df expected = vertices[k].second;
        absolute.rotateVector(expected);
        expected.normalize();
        EXPECT_TRUE(direction.equals(expected, 1e-4f)) << direction.X << " " << direction.Y << " " << direction.Z;
    }
    // The world transformation is the node's again afterwards.
    ASSERT_FALSE(driver->matrices.empty());
    // The arrows overwrite the world matrix, and what is drawn next for this node relies on having
    // it back.
    EXPECT_TRUE(driver->matrices.back().matrix.equals(absolute));
    mesh->releaseReference();
}

TEST_F(MeshSceneNodeTest, SetMeshWithTheCurrentMeshKeepsItAndNullIsIgnored)
{
    SMesh* mesh = meshOf({video::EMT_SOLID});
    CMeshSceneNode* node = addNode(mesh);
    // Leaves the node as the only owner. Setting the same mesh again must then take the new
    // reference before dropping the old one, or the mesh would be destroyed in between.
    mesh->releaseReference();
    ASSERT_EQ(1, mesh->getReferenceCount());
    // A mark that is lost if the materials are copied again, since the mesh's own value is 0.
    node->material(0)->Shininess = 2;
    node->setMesh(node->getMesh());
    EXPECT_EQ(mesh, node->getMesh());
    EXPECT_EQ(1, mesh->getReferenceCount());
    // The materials were copied again from the mesh.
    EXPECT_EQ(0.0f, node->material(0)->Shininess);
    node->setMesh(nullptr);
    EXPECT_EQ(mesh, node->getMesh());
    // Reads through the pointer once more to show that the mesh outlived the null call.
    EXPECT_EQ(1u, mesh->meshBufferCount());
}

TEST_F(MeshSceneNodeTest, CloneShowsTheSameMeshWithItsOwnMaterials)
{
    SMesh* mesh = meshOf({video::EMT_SOLID, video::EMT_SOLID});
    CMeshSceneNode* node = addNode(mesh);
    node->setPosition(core::vector3df(1, 2, 3));
    // Switching the flag on and off must leave the node's own materials in place and writable, as
    // the next line uses them.
    node->setReadOnlyMaterials(true);
    node->setReadOnlyMaterials(false);
    node->material(1)->Shininess = 5;
    // The clone is made in read-only mode, so it has to carry over both the flag and the node's
    // hidden materials.
    node->setReadOnlyMaterials(true);
    auto* clone = dynamic_cast<CMeshSceneNode*>(node->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(manager->rootNode(), clone->parent());
    EXPECT_EQ(mesh, clone->getMesh());
    // One reference each for the test, the node and the clone.
    EXPECT_EQ(3, mesh->getReferenceCount());
    EXPECT_TRUE(clone->isReadOnlyMaterials());
    EXPECT_EQ(core::vector3df(1, 2, 3), clone->position());
    node->setReadOnlyMaterials(false);
    clone->setReadOnlyMaterials(false);
    // The mesh's own value is 0, so 5 can only come from the original node's materials.
    EXPECT_EQ(5.0f, clone->material(1)->Shininess);
    EXPECT_NE(node->material(1), clone->material(1));
    clone->material(1)->Shininess = 8;
    EXPECT_EQ(5.0f, node->material(1)->Shininess);
    mesh->releaseReference();
}

// Loads any ".x" file as a mesh of one solid buffer, counting its loads.
class CountingLoader : public IMeshLoader
{
public:
    bool isALoadableFileExtension(const char* fileName) const override
    {
        const std::string name(fileName);
        // The name must be longer than the extension, so "a.x" passes and ".x" alone does not. The
        // comparison is case-sensitive.
        return name.size() > 2 && name.compare(name.size() - 2, 2, ".x") == 0;
    }
    IAnimatedMesh* createMesh(io::IReadFile*) override
    {
        // The file's content is ignored; the count is what the test watches.
        ++Loads;
        SMesh* mesh = meshOf({video::EMT_SOLID});
        auto* animated = new SAnimatedMesh(mesh);
        // The animated mesh keeps the inner mesh alive, and the caller receives the reference to
        // the animated one.
        mesh->releaseReference();
        return animated;
    }
    s32 Loads = 0;
};

TEST_F(MeshSceneNodeTest, MeshAttributeLoadsANewNameOnceAndKeepsTheMeshOtherwise)
{
    const fs::path path = fs::path(ULX_BINARY_DIR) / "mesh_node_box.x";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything opens it.
    std::ofstream(path, std::ios::binary) << "box";
    auto* loader = new CountingLoader();
    manager->addMeshLoader(loader);
    loader->releaseReference();

    CMeshSceneNode* node = addNode(nullptr);
    io::IAttributes* bag = fileSystem->createEmptyAttributes(driver);
    // Fills the bag with the node's current values first, so that the reads below change just the
    // two keys stored next.
    node->writeAttributes(bag);
    bag->storeString("Mesh", path.string().c_str());
    bag->storeBool("ReadOnlyMaterials", true);
    node->readAttributes(bag);
    EXPECT_EQ(1, loader->Loads);
    IMesh* loaded = node->getMesh();
    ASSERT_NE(nullptr, loaded);
    // Asking the manager for the same name finds the cached mesh; the count checked in the loop
    // below is still 1.
    EXPECT_EQ(loaded, manager->mesh(path.string().c_str())->meshForFrame(0));
    EXPECT_TRUE(node->isReadOnlyMaterials());

    // The same name, in any case, neither reloads nor copies the materials
    // again.
    node->setReadOnlyMaterials(false);
    // A mark that a second copying of the materials would reset to 0.
    node->material(0)->Shininess = 7;
    // Otherwise the read would switch read-only mode on again, and material(0) would show the
    // buffer's 0 instead of the node's 7.
    bag->storeBool("ReadOnlyMaterials", false);
    std::string upper = path.string();
    upper.replace(upper.size() - 2, 2, ".X");
    for (const std::string& name : {path.string(), upper}) {
        bag->storeString("Mesh", name.c_str());
        node->readAttributes(bag);
        EXPECT_EQ(1, loader->Loads);
        EXPECT_EQ(loaded, node->getMesh());
        EXPECT_EQ(7.0f, node->material(0)->Shininess);
    }

    // A name that does not load, and an empty one, leave the mesh.
    ulx::test::RecordingLogger logger;
    for (const char* name : {"missing_mesh.x", ""}) {
        bag->storeString("Mesh", name);
        node->readAttributes(bag);
        EXPECT_EQ(loaded, node->getMesh());
    }
    EXPECT_TRUE(logger.has("Could not load mesh, because file could not be opened.: missing_mesh.x", ELL_ERROR));

    // Written back: the cache's name first after the base keys.
    bag->clear();
    node->writeAttributes(bag);
    const s32 meshKey = bag->indexOf("Mesh");
    EXPECT_EQ(bag->indexOf("IsDebugObject") + 1, meshKey);
    // The name written is the one the cache holds for the mesh, not the spelling last stored in
    // the bag.
    EXPECT_STREQ(manager->meshCache()->meshName(loaded), bag->fetchString("Mesh").c_str());
    EXPECT_EQ(meshKey + 1, bag->indexOf("ReadOnlyMaterials"));
    bag->releaseReference();
    fs::remove(path);
}

TEST_F(MeshSceneNodeTest, WithoutMeshNothingIsRegisteredOrDrawn)
{
    CMeshSceneNode* node = addNode(nullptr);
    EXPECT_EQ(0u, node->materialCount());
    EXPECT_EQ(nullptr, node->material(0));
    // The default box of a node without a mesh, one unit to each side of the origin.
    EXPECT_EQ(core::aabbox3df(-1, -1, -1, 1, 1, 1), node->localBoundingBox());
    // All the debug bits used in these tests at once: each view needs a mesh, so none of them may
    // draw or fail here.
    node->setDebugDataVisible(1 | 2 | 8 | 16 | 32);
    drawFrame();
    EXPECT_TRUE(driver->meshBuffers.empty());
    EXPECT_TRUE(driver->boxes3D.empty());
    io::IAttributes* bag = fileSystem->createEmptyAttributes(driver);
    node->writeAttributes(bag);
    // The key is written even without a mesh, with an empty name, which leaves the mesh unchanged
    // when read back.
    EXPECT_STREQ("", bag->fetchString("Mesh").c_str());
    bag->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
