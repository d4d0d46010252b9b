// Shadow volumes: points per light-averted triangle with and without caps,
// the light range rule, light positions brought into the mesh, capacity for
// open meshes, and drawing in the shadow pass.

#include "CollisionTestSupport.h"
#include "scene/CShadowVolumeSceneNode.h"
#include "support/FakeSceneManager.h"

#include <gtest/gtest.h>

namespace ulx::scene {
namespace {

using core::vector3df;

// A cube of edge 1 around the origin, eight shared corners, outward faces.
SMesh* unitCube()
{
    auto* buffer = new SMeshBuffer();
    for (u32 k = 0; k < 8; ++k) {
        video::S3DVertex v;
        v.position.set((k & 4) ? 0.5f : -0.5f, (k & 1) ? 0.5f : -0.5f, (k & 2) ? 0.5f : -0.5f);
        buffer->Vertices.append(v);
    }
    // Two triangles per face, counter-clockwise seen from outside.
    const u16 faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
    for (const auto& f : faces)
        for (u16 i : {f[0], f[1], f[2], f[0], f[2], f[3]})
            buffer->Indices.append(i);
    auto* mesh = new SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    return mesh;
}

video::SLight lightAt(const vector3df& position, f32 radius = 1000, bool casts = true)
{
    video::SLight l;
    l.Position = position;
    l.Radius = radius;
    l.CastShadows = casts;
    return l;
}

class ShadowVolumeTest : public ::testing::Test
{
protected:
    ShadowVolumeTest()
    {
        driver->releaseReference();
        owner = new FakeSceneNode(smgr.rootNode(), &smgr, 1);
        owner->releaseReference();
    }
    CShadowVolumeSceneNode* shadowOf(IMesh* mesh, bool zFail)
    {
        auto* s = new CShadowVolumeSceneNode(mesh, owner, &smgr, -1, zFail, 100.0f);
        s->releaseReference();
        return s;
    }
    void place(const vector3df& at, const vector3df& scale = vector3df(1, 1, 1))
    {
        owner->setPosition(at);
        owner->setScale(scale);
        owner->updateAbsoluteTransformation();
    }

    test::CollisionDriver* driver = new test::CollisionDriver();
    FakeSceneManager smgr{driver};
    FakeSceneNode* owner;
};

TEST_F(ShadowVolumeTest, UnitCubePointCounts)
{
    SMesh* cube = unitCube();
    struct Case
    {
        vector3df light;
        bool zFail;
        s32 points;
    };
    const Case cases[] = {
        // -X, -Y, -Z face away: six triangles, eighteen edges.
        {vector3df(10, 20, 30), false, 6 * 3 * 6},
        {vector3df(10, 20, 30), true, 6 * (6 + 3 * 6)},
        // Faces side-on to the light count as averted too: ten triangles.
        {vector3df(10, 0, 0), false, 10 * 3 * 6},
        {vector3df(10, 0, 0), true, 10 * (6 + 3 * 6)},
    };
    for (const Case& c : cases) {
        driver->Lights = {lightAt(c.light)};
        CShadowVolumeSceneNode* shadow = shadowOf(cube, c.zFail);
        shadow->rebuildShadowVolumes();
        ASSERT_EQ(shadow->volumeCount(), 1);
        EXPECT_EQ(shadow->volume(0).Count, c.points) << c.light.X << " " << c.zFail;

        // Side quads: (a, b, a - E) and (b, b - E, a - E).
        const vector3df e = c.light * 100.0f;
        const CShadowVolumeSceneNode::SShadowVolume& v = shadow->volume(0);
        const s32 firstQuad = c.zFail ? v.Count / 4 : 0;
        const vector3df* q = v.Points + firstQuad;
        EXPECT_EQ(q[2], q[0] - e);
        EXPECT_EQ(q[3], q[1]);
        EXPECT_EQ(q[4], q[1] - e);
        EXPECT_EQ(q[5], q[0] - e);
        shadow->removeFromParent();
    }
    cube->releaseReference();
}

TEST_F(ShadowVolumeTest, OpenMeshAwayFromTheLightKeepsEveryQuad)
{
    // One square whose both triangles face away from the light: every
    // triangle contributes the most points it can.
    SMesh* square = test::meshOfTriangles({core::triangle3df(vector3df(-1, 0, -1), vector3df(1, 0, 1), vector3df(1, 0, -1)),
                                           core::triangle3df(vector3df(-1, 0, -1), vector3df(-1, 0, 1), vector3df(1, 0, 1))});
    driver->Lights = {lightAt(vector3df(0, -10, 0))};
    for (const bool zFail : {false, true}) {
        CShadowVolumeSceneNode* shadow = shadowOf(square, zFail);
        shadow->rebuildShadowVolumes();
        ASSERT_EQ(shadow->volumeCount(), 1);
        EXPECT_EQ(shadow->volume(0).Count, zFail ? 2 * 24 : 2 * 18);
        shadow->removeFromParent();
    }
    square->releaseReference();
}

TEST_F(ShadowVolumeTest, LightsWithinTwiceTheirRadiusThatCastShadows)
{
    SMesh* cube = unitCube();
    place(vector3df(100, 0, 0));
    CShadowVolumeSceneNode* shadow = shadowOf(cube, false);
    struct Case
    {
        video::SLight light;
        bool volume;
    };
    const Case cases[] = {
        {lightAt(vector3df(110, 0, 0), 5), true},  // exactly 2 x radius
        {lightAt(vector3df(110.01f, 0, 0), 5), false},
        {lightAt(vector3df(100, 0, 9), 5, false), false},
        {lightAt(vector3df(100, 3, 4), 2.5f), true},
    };
    for (const Case& c : cases) {
        driver->Lights = {c.light};
        shadow->rebuildShadowVolumes();
        EXPECT_EQ(shadow->volumeCount(), c.volume ? 1 : 0) << c.light.Position.X << " " << c.light.Radius;
    }
    driver->Lights.clear();
    for (const Case& c : cases)
        driver->Lights.push_back(c.light);
    shadow->rebuildShadowVolumes();
    EXPECT_EQ(shadow->volumeCount(), 2);

    // Volumes are reused from frame to frame.
    const vector3df* first = shadow->volume(0).Points;
    shadow->rebuildShadowVolumes();
    EXPECT_EQ(shadow->volume(0).Points, first);
    cube->releaseReference();
}

TEST_F(ShadowVolumeTest, LightPositionIsBroughtIntoTheMesh)
{
    SMesh* cube = unitCube();
    CShadowVolumeSceneNode* shadow = shadowOf(cube, false);

    // Moved owner: the light is seen from the mesh as at (10, 20, 30).
    place(vector3df(100, 0, 0));
    driver->Lights = {lightAt(vector3df(110, 20, 30))};
    shadow->rebuildShadowVolumes();
    ASSERT_EQ(shadow->volumeCount(), 1);
    EXPECT_EQ(shadow->volume(0).Count, 108);
    EXPECT_EQ(shadow->volume(0).Points[2], shadow->volume(0).Points[0] - vector3df(1000, 2000, 3000));

    // Without an inverse the owner's matrix itself moves the light: (1, 2, 3).
    place(vector3df(1, 2, 3), vector3df(0, 0, 0));
    driver->Lights = {lightAt(vector3df(-10, -20, -30))};
    shadow->rebuildShadowVolumes();
    ASSERT_EQ(shadow->volumeCount(), 1);
    EXPECT_EQ(shadow->volume(0).Points[2], shadow->volume(0).Points[0] - vector3df(100, 200, 300));

    // A light at the mesh's origin: facing and caps use a tiny extrusion,
    // the side quads none.
    place(vector3df(0, 0, 0));
    driver->Lights = {lightAt(vector3df(0, 0, 0))};
    shadow->removeFromParent();
    CShadowVolumeSceneNode* capped = shadowOf(cube, true);
    capped->rebuildShadowVolumes();
    ASSERT_EQ(capped->volumeCount(), 1);
    const CShadowVolumeSceneNode::SShadowVolume& v = capped->volume(0);
    EXPECT_EQ(v.Count, 6 * 24);
    EXPECT_EQ(v.Points[3], v.Points[0] - vector3df(0.0001f, 0.0001f, 0.0001f));
    EXPECT_EQ(v.Points[36 + 2], v.Points[36]);
    cube->releaseReference();
}

TEST_F(ShadowVolumeTest, IndicesWrapPastSixteenBits)
{
    // The second buffer's triangle is re-based by 65536 and wraps onto the
    // first buffer's first triangle.
    auto* big = new SMeshBuffer();
    for (u32 i = 0; i < 65536; ++i) {
        video::S3DVertex v;
        v.position.set(static_cast<f32>(i % 3), 0, static_cast<f32>(i % 3 == 2));
        big->Vertices.append(v);
    }
    for (u16 i : {0, 2, 1})
        big->Indices.append(i);
    auto* small = new SMeshBuffer();
    for (const vector3df& p : {vector3df(50, 0, 50), vector3df(51, 0, 50), vector3df(50, 0, 51)}) {
        video::S3DVertex v;
        v.position = p;
        small->Vertices.append(v);
    }
    for (u16 i : {0, 2, 1})
        small->Indices.append(i);
    auto* mesh = new SMesh();
    mesh->addMeshBuffer(big);
    mesh->addMeshBuffer(small);
    big->releaseReference();
    small->releaseReference();

    driver->Lights = {lightAt(vector3df(0, -10, 0))};
    CShadowVolumeSceneNode* shadow = shadowOf(mesh, false);
    shadow->rebuildShadowVolumes();
    ASSERT_EQ(shadow->volumeCount(), 1);
    const CShadowVolumeSceneNode::SShadowVolume& v = shadow->volume(0);
    ASSERT_EQ(v.Count, 36);
    for (s32 i = 0; i < v.Count; ++i)
        EXPECT_LT(v.Points[i].X, 40.0f) << i;
    mesh->releaseReference();
}

TEST_F(ShadowVolumeTest, DrawsItsVolumesInTheShadowPass)
{
    SMesh* cube = unitCube();
    place(vector3df(5, 0, 0));
    CShadowVolumeSceneNode* shadow = shadowOf(cube, true);
    EXPECT_EQ(shadow->typeId(), makeNodeTypeId('s', 'h', 'd', 'w'));
    EXPECT_EQ(shadow->automaticCulling(), EAC_OFF);
    EXPECT_EQ(shadow->localBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));

    shadow->draw();  // nothing built yet
    EXPECT_TRUE(driver->ShadowDraws.empty());

    driver->Lights = {lightAt(vector3df(15, 20, 30)), lightAt(vector3df(5, -20, 0))};
    shadow->rebuildShadowVolumes();
    shadow->draw();
    ASSERT_EQ(driver->ShadowDraws.size(), 2u);
    EXPECT_TRUE(driver->ShadowDraws[0].ZFail);
    EXPECT_EQ(driver->ShadowDraws[0].Points.size(), 144u);
    EXPECT_EQ(driver->World, owner->absoluteTransformation());

    smgr.Registrations.clearAll();
    shadow->registerForDrawing();
    ASSERT_EQ(smgr.Registrations.size(), 1u);
    EXPECT_EQ(smgr.Registrations[0].Node, shadow);
    EXPECT_EQ(smgr.Registrations[0].Pass, ESNRP_SHADOW);
    shadow->setVisible(false);
    shadow->registerForDrawing();
    EXPECT_EQ(smgr.Registrations.size(), 1u);

    // Without a mesh nothing is built, so nothing is drawn.
    shadow->setShadowMesh(nullptr);
    shadow->rebuildShadowVolumes();
    EXPECT_EQ(shadow->volumeCount(), 0);
    driver->ShadowDraws.clear();
    shadow->draw();
    EXPECT_TRUE(driver->ShadowDraws.empty());
    cube->releaseReference();
}

} // namespace
} // namespace ulx::scene
