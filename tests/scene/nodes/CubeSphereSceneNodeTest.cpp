// The cube and sphere nodes: their geometry, the automatic pass, the floors
// and rebuild rules of their attributes, and their clones.

#include "scene/nodes/CCubeSceneNode.h"
#include "scene/nodes/CSphereSceneNode.h"

#include "foundation/io/IAttributes.h"

#include "StockNodeTestSupport.h"

namespace ulx::scene::test {
namespace {

// Adds cubes and spheres under the scene's root and rewrites their attributes the way a file
// would. The manager's tree holds the nodes, so the tests do not release what the two add helpers
// return.
class CubeSphereTest : public StockNodeTest
{
protected:
    // The cast gives access to size(), which the general node interface lacks here; it yields null
    // if the manager made some other kind of node.
    CCubeSceneNode* addCube(f32 size)
    {
        return dynamic_cast<CCubeSceneNode*>(manager->addCubeNode(size, nullptr, -1, core::vector3df(0, 0, 0),
                                                                  core::vector3df(0, 0, 0), core::vector3df(1, 1, 1)));
    }
    CSphereSceneNode* addSphere(f32 radius, s32 polyCount)
    {
        return dynamic_cast<CSphereSceneNode*>(manager->addSphereNode(radius, polyCount, nullptr, -1,
                                                                      core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                                                                      core::vector3df(1, 1, 1)));
    }
    // The node's attributes with some replaced.
    template <class Change>
    void readChanged(ISceneNode* node, Change change)
    {
        io::IAttributes* bag = fileSystem->createEmptyAttributes(driver);
        // Writing the node's present state first means that only the attributes touched by change
        // differ when it reads them back, so a rebuild or a new value can be traced to that
        // change.
        node->writeAttributes(bag);
        change(bag);
        node->readAttributes(bag);
        bag->releaseReference();
    }
};

TEST_F(CubeSphereTest, CubeIsTheListedTableScaledAboutItsCentre)
{
    CCubeSceneNode* cube = addCube(2);
    ASSERT_NE(nullptr, cube);
    IMesh* mesh = cube->getMesh();
    ASSERT_EQ(1u, mesh->meshBufferCount());
    IMeshBuffer* buffer = mesh->meshBuffer(0);
    // A cube has 8 corners; the other 4 vertices repeat a corner with different texture
    // coordinates. Vertices 6 and 8 are both at (-1, 1, 1), with (1, 0) and (0, 1).
    ASSERT_EQ(12u, buffer->vertexCount());
    const struct
    {
        // With size 2 the corners lie at -1 and 1, so positions and normals have the same numbers.
        // The normals point from the centre through the corner, not square to a face, and are not
        // of unit length.
        core::vector3df p, n;
        core::vector2df t;
    } expected[12] = {
        {{-1, -1, -1}, {-1, -1, -1}, {0, 1}}, {{1, -1, -1}, {1, -1, -1}, {1, 1}}, {{1, 1, -1}, {1, 1, -1}, {1, 0}},
        {{-1, 1, -1}, {-1, 1, -1}, {0, 0}},   {{1, -1, 1}, {1, -1, 1}, {0, 1}},   {{1, 1, 1}, {1, 1, 1}, {0, 0}},
        {{-1, 1, 1}, {-1, 1, 1}, {1, 0}},     {{-1, -1, 1}, {-1, -1, 1}, {1, 1}}, {{-1, 1, 1}, {-1, 1, 1}, {0, 1}},
        {{-1, 1, -1}, {-1, 1, -1}, {1, 1}},   {{1, -1, 1}, {1, -1, 1}, {1, 0}},   {{1, -1, -1}, {1, -1, -1}, {0, 0}},
    };
    for (u32 i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].p, buffer->position(i));
        EXPECT_EQ(expected[i].n, buffer->normal(i));
        EXPECT_EQ(expected[i].t, buffer->texCoords(i));
        // The colour is read from the raw vertex array, which requires the buffer to hold plain
        // S3DVertex entries.
        EXPECT_EQ(video::SColor(0xffffffff), static_cast<const video::S3DVertex*>(buffer->vertices())[i].color);
    }
    // Two triangles for each of six sides. The order of the corners makes them face outwards: for
    // 0, 2, 1 the product (2, 2, 0) x (2, 0, 0) is (0, 0, -4), pointing away from the cube on its
    // z = -1 side.
    const u16 indices[36] = {0, 2, 1, 0, 3, 2, 1, 5, 4, 1, 2, 5, 4, 6, 7, 4, 5, 6,
                             7, 3, 0, 7, 6, 3, 9, 5, 2, 9, 8, 5, 0, 11, 10, 0, 10, 7};
    ASSERT_EQ(36u, buffer->indexCount());
    EXPECT_TRUE(std::equal(indices, indices + 36, buffer->indices()));
    EXPECT_EQ(core::aabbox3df(-1, -1, -1, 1, 1, 1), cube->localBoundingBox());
    EXPECT_EQ(cube->localBoundingBox(), buffer->boundingBox());

    // The box grows from the origin even for a size that turns the cube
    // inside out.
    CCubeSceneNode* inverted = addCube(-4);
    // Half of -4 is -2, which puts the corner that is normally the minimum at +2. The box must
    // still come out with its minimum below its maximum.
    EXPECT_EQ(core::aabbox3df(-2, -2, -2, 2, 2, 2), inverted->localBoundingBox());
}

TEST_F(CubeSphereTest, CubeSizeIsReadWithItsFloorAndKeepsTheMaterial)
{
    CCubeSceneNode* cube = addCube(10);
    // Serves as a mark on the material: it must survive the geometry being built anew in every
    // case below.
    cube->material(0)->Shininess = 3;
    const struct
    {
        // The value put in the file and the size the node ends up with. Zero, negative and too
        // small positive values are all raised to 0.0001, while 3 passes unchanged and gives a box
        // from -1.5 to 1.5.
        f32 read, size;
    } cases[] = {{0, 0.0001f}, {-5, 0.0001f}, {0.00005f, 0.0001f}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        readChanged(cube, [&](io::IAttributes* bag) { bag->storeFloat("Size", c.read); });
        EXPECT_EQ(c.size, cube->size());
        const f32 h = c.size * 0.5f;
        EXPECT_EQ(core::aabbox3df(-h, -h, -h, h, h, h), cube->localBoundingBox());
        EXPECT_EQ(3.0f, cube->material(0)->Shininess);
    }
}

TEST_F(CubeSphereTest, BothIgnoreSetMeshHaveOneMaterialAndDrawInTheAutomaticPass)
{
    CCubeSceneNode* cube = addCube(2);
    CSphereSceneNode* sphere = addSphere(1, 8);
    SMesh* other = meshOf({video::EMT_SOLID});
    // Remembered before the calls to setMesh, so the comparison shows that each node still has its
    // first mesh.
    IMesh* cubeMesh = cube->getMesh();
    IMesh* sphereMesh = sphere->getMesh();
    cube->setMesh(other);
    sphere->setMesh(other);
    cube->setReadOnlyMaterials(true);
    EXPECT_EQ(cubeMesh, cube->getMesh());
    EXPECT_EQ(sphereMesh, sphere->getMesh());
    EXPECT_FALSE(cube->isReadOnlyMaterials());
    // Only the test's own reference is left, so neither node kept hold of the mesh it was offered.
    EXPECT_EQ(1, other->getReferenceCount());
    other->releaseReference();

    EXPECT_EQ(1u, cube->materialCount());
    // The cube answers any index with its one material, here 5 as well as 0, whereas the sphere
    // returns null past index 0. Callers cannot treat the two alike.
    EXPECT_EQ(cube->material(0), cube->material(5));
    EXPECT_EQ(1u, sphere->materialCount());
    // The sphere's material lives in its mesh buffer, not in the node. Replacing the mesh
    // therefore replaces the material too, which the rebuild test below relies on.
    EXPECT_EQ(&sphereMesh->meshBuffer(0)->material(), sphere->material(0));
    EXPECT_EQ(nullptr, sphere->material(1));

    // A transparent cube goes to the transparent list.
    cube->material(0)->Type = video::EMT_TRANS_ADD;
    // Switched on for the sphere alone, so the single box expected after the frame must be the
    // sphere's.
    sphere->setDebugDataVisible(1);
    drawFrame();
    const auto cubeDraws = drawsOf(cubeMesh->meshBuffer(0));
    ASSERT_EQ(1u, cubeDraws.size());
    EXPECT_EQ(ESNRP_TRANSPARENT, cubeDraws[0].pass);
    EXPECT_TRUE(cubeDraws[0].world.equals(cube->absoluteTransformation()));
    const auto sphereDraws = drawsOf(sphereMesh->meshBuffer(0));
    ASSERT_EQ(1u, sphereDraws.size());
    EXPECT_EQ(ESNRP_SOLID, sphereDraws[0].pass);
    ASSERT_EQ(1u, driver->boxes3D.size());
    EXPECT_EQ(sphereMesh->meshBuffer(0)->boundingBox(), driver->boxes3D[0].box);
    EXPECT_EQ(video::SColor(0xffffffff), driver->boxes3D[0].color);
}

TEST_F(CubeSphereTest, SphereIsRebuiltOnlyWhenItsRadiusOrACountChanges)
{
    // The cases below run in order on this one sphere, and each starts from the state the one
    // before it left.
    CSphereSceneNode* sphere = addSphere(5, 16);
    ASSERT_NE(nullptr, sphere);
    EXPECT_EQ(16u, sphere->polyCountX());
    EXPECT_EQ(16u, sphere->polyCountY());
    const struct
    {
        const char* what;
        // The second row's 5.0000005 differs from 5 by about 4.8e-7 as a float. That is too little
        // for a rebuild, yet the new radius is stored and reported.
        f32 radius;
        // Counts of 0 let the single polyCount stand in for both, as in the row with 8; when the
        // two counts are given, the 30 is ignored.
        s32 x, y, polyCount;
        // A rebuild depends on the value after the floor is applied. The radius 0 becomes 0.0001
        // and rebuilds from 7; the -3 after it also becomes 0.0001, equals what is there, and
        // rebuilds nothing.
        bool rebuilt;
        f32 expectedRadius;
        u32 expectedX, expectedY;
    } cases[] = {
        {"unchanged", 5, 16, 16, 0, false, 5, 16, 16},
        {"radius within 1e-6", 5.0000005f, 16, 16, 0, false, 5.0000005f, 16, 16},
        {"one count", 5.0000005f, 16, 12, 0, true, 5.0000005f, 16, 12},
        {"radius", 7, 16, 12, 0, true, 7, 16, 12},
        {"old files: PolyCount for both", 7, 0, 0, 8, true, 7, 8, 8},
        {"PolyCount ignored beside the counts", 7, 8, 8, 30, false, 7, 8, 8},
        {"radius floor", 0, 8, 8, 0, true, 0.0001f, 8, 8},
        {"negative radius", -3, 8, 8, 0, false, 0.0001f, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again in every round, because a rebuild in the round before has put it back to 0.
        sphere->material(0)->Shininess = 4;
        IMesh* before = sphere->getMesh();
        // Held, so a rebuilt mesh cannot take the old one's address.
        before->addReference();
        readChanged(sphere, [&](io::IAttributes* bag) {
            bag->storeFloat("Radius", c.radius);
            bag->storeInt("PolyCountX", c.x);
            bag->storeInt("PolyCountY", c.y);
            bag->appendInt("PolyCount", c.polyCount);
        });
        EXPECT_EQ(c.rebuilt, sphere->getMesh() != before);
        // A rebuilt sphere gets a fresh mesh and with it a fresh material whose shininess is 0; an
        // untouched one keeps the 4. This confirms the pointer comparison by a second route.
        EXPECT_EQ(c.rebuilt ? 0.0f : 4.0f, sphere->material(0)->Shininess);
        EXPECT_EQ(c.expectedRadius, sphere->radius());
        EXPECT_EQ(c.expectedX, sphere->polyCountX());
        EXPECT_EQ(c.expectedY, sphere->polyCountY());
        before->releaseReference();
    }
    // The mesh has the radius read.
    EXPECT_NEAR(0.0001f, sphere->localBoundingBox().Maximum.Y, 1e-6f);
}

TEST_F(CubeSphereTest, SphereCountsFromFilesGoThroughTheGeometryCreatorsLimits)
{
    CSphereSceneNode* sphere = addSphere(5, 16);
    // Both counts too low, both too high, and one of each, so a limit applied to the counts
    // separately is also tried on an uneven pair.
    for (const auto& [x, y] : {std::pair{-1, -1}, std::pair{100000, 100000}, std::pair{1, 70000}}) {
        SCOPED_TRACE(x);
        readChanged(sphere, [&](io::IAttributes* bag) {
            bag->storeInt("PolyCountX", x);
            bag->storeInt("PolyCountY", y);
        });
        const IMeshBuffer* buffer = sphere->getMesh()->meshBuffer(0);
        EXPECT_GT(buffer->vertexCount(), 0u);
        // Indices are 16 bits wide and reach vertices 0 to 65535, so a buffer of more than 65536
        // vertices could not be addressed in full.
        EXPECT_LE(buffer->vertexCount(), 65536u);
        for (u32 i = 0; i < buffer->indexCount(); ++i)
            ASSERT_LT(buffer->indices()[i], buffer->vertexCount());
    }
}

TEST_F(CubeSphereTest, ClonesKeepTheShapeAndMaterialUnderTheSameParent)
{
    CCubeSceneNode* cube = addCube(3);
    cube->setPosition(core::vector3df(1, 2, 3));
    cube->setRotation(core::vector3df(0, 45, 0));
    cube->material(0)->Shininess = 2;
    // Given no new parent, the clone goes under the parent of the original, here the root node.
    auto* cubeClone = dynamic_cast<CCubeSceneNode*>(cube->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(nullptr, cubeClone);
    EXPECT_EQ(manager->rootNode(), cubeClone->parent());
    EXPECT_EQ(3.0f, cubeClone->size());
    EXPECT_EQ(core::vector3df(0, 45, 0), cubeClone->rotation());
    EXPECT_EQ(2.0f, cubeClone->material(0)->Shininess);
    // The clone has a mesh of its own, so changing one node's geometry does not change the
    // other's.
    EXPECT_NE(cube->getMesh(), cubeClone->getMesh());

    CSphereSceneNode* sphere = addSphere(2, 6);
    sphere->material(0)->Shininess = 5;
    auto* sphereClone = dynamic_cast<CSphereSceneNode*>(sphere->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(nullptr, sphereClone);
    EXPECT_EQ(2.0f, sphereClone->radius());
    EXPECT_EQ(6u, sphereClone->polyCountY());
    EXPECT_EQ(5.0f, sphereClone->material(0)->Shininess);
    EXPECT_NE(sphere->getMesh(), sphereClone->getMesh());
    // The clone of a node without parent belongs to the caller.
    sphere->addReference();
    // Removal gives up the parent's reference; the one added just before keeps the sphere alive
    // for cloning.
    sphere->removeFromParent();
    ISceneNode* loose = sphere->clone(nullptr, nullptr, nullptr);
    EXPECT_EQ(nullptr, loose->parent());
    // With no parent to hold it, the one reference is the caller's, and releasing it below
    // destroys the clone.
    EXPECT_EQ(1, loose->getReferenceCount());
    loose->releaseReference();
    sphere->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
