/*
 * Builds each kind of generated mesh and checks its vertex and index counts, positions, texture
 * coordinates, boxes and triangle facing. The helpers at the top read triangles straight from a
 * buffer's arrays, and orientation() reduces the facing of a whole range to one sign. Counts are
 * worked out by hand from the number of steps, with extra cases for zero, huge and wrapping input,
 * because indices are 16 bits wide. The terrain tests also use a recording driver and logger to
 * see which textures were requested and which messages were logged. Each mesh is owned by the test
 * that created it and must be released there.
 */
#include "scene/GeometryCreator.h"

#include "scene/CMeshBuffer.h"
#include "scene/SMesh.h"
#include "video/CImage.h"

#include "MeshTestHelpers.h"
#include "support/RecordingVideoDriver.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace ulx::scene {
namespace {

using test::RecordingLogger;
using video::S3DVertex;
using video::SColor;

// The cast is unchecked, so it suits only meshes whose buffers are SMeshBuffer. No reference is
// added: the pointer must not be used after the mesh is released.
SMeshBuffer* onlyBuffer(SMesh* mesh, u32 index = 0)
{
    return static_cast<SMeshBuffer*>(mesh->meshBuffer(index));
}

// ASSERT_LT leaves only this helper when it fails, not the calling test, and it needs a function
// that returns void.
void expectIndicesInRange(const SMeshBuffer* b)
{
    for (u16 i : b->Indices)
        ASSERT_LT(i, b->vertexCount());
}

// The cross product is left unnormalised: its length is twice the triangle's area, so it is zero
// when two corners coincide. orientation() relies on that to find triangles without an area.
core::vector3df faceNormalOf(const SMeshBuffer* b, u32 triangle)
{
    const core::vector3df& p0 = b->Vertices[b->Indices[3 * triangle]].position;
    const core::vector3df& p1 = b->Vertices[b->Indices[3 * triangle + 1]].position;
    const core::vector3df& p2 = b->Vertices[b->Indices[3 * triangle + 2]].position;
    return (p1 - p0).cross(p2 - p0);
}

// The average of the three corners gives a point on the triangle from which the outward direction
// can be judged.
core::vector3df centroidOf(const SMeshBuffer* b, u32 triangle)
{
    core::vector3df c;
    for (u32 k = 0; k < 3; ++k)
        c += b->Vertices[b->Indices[3 * triangle + k]].position;
    return c / 3.0f;
}

// +1 when every triangle with an area faces away from the axis point,
// -1 when every one faces towards it, 0 when they disagree.
int orientation(const SMeshBuffer* b, u32 firstTriangle, u32 endTriangle,
                core::vector3df (*outward)(const core::vector3df& centroid))
{
    // Zero means that no triangle with an area has been seen yet. A range made up only of
    // triangles without one therefore also returns 0, the same answer as a disagreement.
    int sign = 0;
    for (u32 t = firstTriangle; t < endTriangle; ++t) {
        const core::vector3df n = faceNormalOf(b, t);
        // Triangles that collapse to a line or a point have no usable normal and would otherwise
        // cast a random vote.
        if (n.length() < 1e-6f)
            continue;
        // Only the sign of the dot product counts. A triangle exactly edge-on to the outward
        // direction gives 0 and is counted as facing inwards.
        const int s = n.dot(outward(centroidOf(b, t))) > 0 ? 1 : -1;
        if (sign == 0)
            sign = s;
        else if (sign != s)
            return 0;
    }
    return sign;
}

// Counts below 2 are raised to 2, and large ones are lowered until the vertices fit. For 300 x 200
// the columns drop to 162: 163 * 200 + 2 = 32602 vertices, where one more column would give 32802.
// The biggest results here are 3 * 10922 + 2 and 16383 * 2 + 2, both 32768.
TEST(SphereMeshTest, CountsAndClamps)
{
    struct Case
    {
        u32 polyCountX, polyCountY;
        // The counts expected after clamping; the two above are what is passed in.
        u32 columns, rings;
    };
    const Case cases[] = {
        {1, 1, 2, 2},
        {0, 0, 2, 2},
        {3, 4, 3, 4},
        {300, 200, 162, 200},
        {200, 300, 200, 163},
        {200, 200, 200, 163},
        // One count far above the other would clamp the smaller to nothing.
        {70000, 40000, 2, 10922},
        {40000, 50000, 16382, 2},
        {2, UINT_MAX, 2, 10922},
        {UINT_MAX, 2, 16382, 2},
        // The product of these wraps in 32 bits.
        {UINT_MAX, UINT_MAX, 16382, 2},
        {65536, 65536, 16382, 2},
    };
    for (const Case& c : cases) {
        SMesh* mesh = createSphereMesh(2.0f, c.polyCountX, c.polyCountY);
        ASSERT_EQ(mesh->meshBufferCount(), 1u);
        SMeshBuffer* b = onlyBuffer(mesh);
        // Each ring has one column more than asked for, to close the texture seam, and the two
        // poles are added at the end.
        EXPECT_EQ(b->vertexCount(), (c.columns + 1) * c.rings + 2) << c.polyCountX << "x" << c.polyCountY;
        // Between the rings lie rings - 1 bands of two triangles per column, and each pole adds
        // one triangle per column. For 4 columns and 4 rings that is 72 + 24 = 96 indices, the
        // same as 6 * 4 * 4.
        EXPECT_EQ(b->indexCount(), 6 * c.columns * c.rings) << c.polyCountX << "x" << c.polyCountY;
        EXPECT_LE(b->vertexCount(), 65536u);
        expectIndicesInRange(b);
        // The mesh must hold the only reference, or releasing the mesh would leave the buffer
        // behind.
        EXPECT_EQ(b->getReferenceCount(), 1);
        mesh->releaseReference();
    }
}

TEST(SphereMeshTest, VerticesLieOnTheSphereWithSeamAndPoles)
{
    const f32 radius = 3.0f;
    const u32 a = 4, b = 4;
    SMesh* mesh = createSphereMesh(radius, a, b);
    SMeshBuffer* buffer = onlyBuffer(mesh);
    // Four rings of 4 + 1 vertices and two poles make 22.
    ASSERT_EQ(buffer->vertexCount(), 22u);
    for (const S3DVertex& v : buffer->Vertices) {
        EXPECT_NEAR(v.position.length(), radius, 1e-5f);
        // On a sphere around the origin the normal is the position divided by the radius.
        EXPECT_NEAR(v.normal.X, v.position.X / radius, 1e-5f);
        EXPECT_NEAR(v.normal.Y, v.position.Y / radius, 1e-5f);
        EXPECT_EQ(v.color.color, 0x64FFFFFFu);
    }
    // Ring 0, columns 0 to 3 at azimuth 0, 90, 180 and 270 degrees; column
    // 4 repeats column 0 with U = 1. Later rings copy U.
    const f32 expectedU[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (u32 ring = 0; ring < b; ++ring)
        for (u32 k = 0; k <= a; ++k) {
            // Vertices are stored ring by ring, a + 1 to a ring. V grows by a quarter per ring
            // from 0.25, so the last ring reaches 1, the V of the bottom pole.
            const S3DVertex& v = buffer->Vertices[ring * (a + 1) + k];
            EXPECT_NEAR(v.texCoords.X, expectedU[k], 1e-5f) << ring << "," << k;
            EXPECT_NEAR(v.texCoords.Y, (ring + 1) / 4.0f, 1e-6f);
        }
    // The seam column must match column 0 exactly, not just closely, or a crack could show between
    // them.
    EXPECT_EQ(buffer->Vertices[4].position, buffer->Vertices[0].position);
    EXPECT_NEAR(buffer->Vertices[0].position.Y, radius * std::cos(3.14159265f / 4), 1e-5f);

    // The poles follow the rings: 4 * 5 = 20 is the top and 21 the bottom.
    const S3DVertex& top = buffer->Vertices[20];
    const S3DVertex& bottom = buffer->Vertices[21];
    EXPECT_EQ(top.position, core::vector3df(0, radius, 0));
    EXPECT_EQ(top.normal, core::vector3df(0, 1, 0));
    EXPECT_EQ(top.texCoords, core::vector2df(0.5f, 0));
    EXPECT_EQ(bottom.position, core::vector3df(0, -radius, 0));
    EXPECT_EQ(bottom.texCoords, core::vector2df(0.5f, 1));

    EXPECT_EQ(buffer->BoundingBox, core::aabbox3df(-radius, -radius, -radius, radius, radius, radius));
    EXPECT_EQ(mesh->BoundingBox, buffer->BoundingBox);

    // Every triangle with an area turns the same way relative to the centre.
    EXPECT_NE(orientation(buffer, 0, buffer->indexCount() / 3, [](const core::vector3df& c) { return c; }), 0);
    mesh->releaseReference();
}

// Dropping Y leaves the radial direction, which is outward for the side of an upright cylinder at
// any height.
core::vector3df awayFromAxisY(const core::vector3df& c)
{
    return core::vector3df(c.X, 0, c.Z);
}
// The caps are flat, so they are judged against one fixed direction and the centroid is ignored.
core::vector3df up(const core::vector3df&)
{
    return core::vector3df(0, 1, 0);
}

// Each step of the side takes 4 vertices and 12 indices; a cap adds one centre vertex and 6
// indices per step. With 8 steps and both caps that makes 32 + 2 = 34 vertices and 96 + 48 + 48 =
// 192 indices.
TEST(CylinderMeshTest, CountsWithAndWithoutCaps)
{
    struct Case
    {
        u32 tesselation;
        bool closeTop, closeBottom;
        u32 vertices, indices;
    };
    // The last row is cut to 16383 steps: 16383 * 4 = 65532 vertices and 16383 * 12 = 196596
    // indices. That leaves room below 65536 for the two cap centres.
    const Case cases[] = {
        {8, false, false, 32, 96}, {8, true, true, 34, 192}, {8, true, false, 33, 144},
        {8, false, true, 33, 144}, {1, true, true, 6, 24},
        {0, true, true, 6, 24},  // no step at all would break the index loops: one step
        {100000, false, false, 65532, 196596},  // kept within 16-bit indices
    };
    for (const Case& c : cases) {
        SMesh* mesh = createCylinderMesh(1.5f, 4.0f, c.tesselation, SColor(0xFF00FF00), c.closeTop, 0.0f,
                                         c.closeBottom);
        SMeshBuffer* b = onlyBuffer(mesh);
        EXPECT_EQ(b->vertexCount(), c.vertices) << c.tesselation << c.closeTop << c.closeBottom;
        EXPECT_EQ(b->indexCount(), c.indices) << c.tesselation << c.closeTop << c.closeBottom;
        expectIndicesInRange(b);
        mesh->releaseReference();
    }
}

TEST(CylinderMeshTest, RingsCapsAndOblique)
{
    const f32 radius = 2.0f, length = 5.0f, oblique = 1.5f;
    SMesh* mesh = createCylinderMesh(radius, length, 8, SColor(0xFF00FF00), true, oblique, true);
    SMeshBuffer* b = onlyBuffer(mesh);
    ASSERT_EQ(b->vertexCount(), 34u);
    for (u32 i = 0; i < 32; ++i) {
        const S3DVertex& v = b->Vertices[i];
        // Vertices alternate between the rings: even ones lie at the bottom, odd ones at the top.
        const bool topRing = i % 2 == 1;
        EXPECT_EQ(v.position.Y, topRing ? length : 0.0f) << i;
        // The oblique offset shifts only the top ring along X. Taking it off again puts both rings
        // on the same circle, so one check covers them.
        const f32 x = v.position.X - (topRing ? oblique : 0.0f);
        EXPECT_NEAR(x * x + v.position.Z * v.position.Z, radius * radius, 1e-4f) << i;
        // Four vertices per step: angles i*45 and i*45 + 22.5 degrees.
        const f32 angle = 6.2831855f / 8 * static_cast<f32>(i / 4) + ((i % 4) >= 2 ? 6.2831855f / 16 : 0.0f);
        // Vertex 6, for example, has i / 4 = 1 and i % 4 = 2, so it sits at 45 + 22.5 = 67.5
        // degrees.
        EXPECT_NEAR(x, radius * std::cos(angle), 1e-5f) << i;
        EXPECT_NEAR(v.texCoords.Y, topRing ? 1.0f : 0.0f, 0.0f);
        // U follows the same steps as the angle: vertex 6 gets 1/8 + 1/16 = 0.1875.
        EXPECT_NEAR(v.texCoords.X, static_cast<f32>(i / 4) / 8 + ((i % 4) >= 2 ? 1.0f / 16 : 0.0f), 1e-6f);
        EXPECT_EQ(v.color.color, 0xFF00FF00u);
        if (!topRing) {
            EXPECT_NEAR(v.normal.Y, 0.0f, 0.0f);
            EXPECT_NEAR(v.normal.length(), 1.0f, 1e-6f);
        }
    }
    // The cap centres come after the 8 * 4 side vertices, bottom before top.
    const S3DVertex& bottomCentre = b->Vertices[32];
    const S3DVertex& topCentre = b->Vertices[33];
    EXPECT_EQ(bottomCentre.position, core::vector3df(0, 0, 0));
    EXPECT_EQ(bottomCentre.normal, core::vector3df(0, -1, 0));
    EXPECT_EQ(bottomCentre.texCoords, core::vector2df(1, 1));
    EXPECT_EQ(topCentre.position, core::vector3df(oblique, length, 0));
    EXPECT_EQ(topCentre.normal, core::vector3df(0, 1, 0));
    EXPECT_EQ(topCentre.texCoords, core::vector2df(0, 0));
    // The shifted top ring reaches radius + oblique = 3.5, so the box must take in the offset too.
    EXPECT_NEAR(mesh->BoundingBox.Maximum.X, radius + oblique, 1e-6f);
    EXPECT_EQ(mesh->BoundingBox.Maximum.Y, length);
    EXPECT_EQ(mesh->BoundingBox.Minimum.Y, 0.0f);
    mesh->releaseReference();

    // Without oblique the side faces all turn one way about the axis and the
    // two caps face opposite ways.
    mesh = createCylinderMesh(radius, length, 8, SColor(0xFF00FF00), true, 0.0f, true);
    b = onlyBuffer(mesh);
    // The ranges count triangles: 96 side indices give triangles 0 to 31, and each cap's 48
    // indices give 16 more, the bottom cap first.
    const int side = orientation(b, 0, 32, awayFromAxisY);
    const int bottomCap = orientation(b, 32, 48, up);
    const int topCap = orientation(b, 48, 64, up);
    EXPECT_NE(side, 0);
    // This check is needed before the next one: if both caps returned 0, comparing one with the
    // negative of the other would still pass.
    EXPECT_NE(bottomCap, 0);
    EXPECT_EQ(topCap, -bottomCap);
    mesh->releaseReference();
}

TEST(ConeMeshTest, CountsColoursAndApex)
{
    struct Case
    {
        u32 tesselation;
        bool closeBottom;
        u32 vertices, indices;
    };
    // A cone takes 2 vertices and 6 indices per step plus the apex, and the bottom adds a centre
    // and another 6 indices per step. Eight steps give 16 + 1 + 1 = 18 and 96. A tesselation of
    // zero counts as one step: 3 vertices and 6 indices.
    const Case cases[] = {{8, true, 18, 96}, {8, false, 17, 48}, {1, true, 4, 12}, {0, false, 3, 6}};
    for (const Case& c : cases) {
        SMesh* mesh = createConeMesh(1.0f, 3.0f, c.tesselation, SColor(0xFFFF0000), SColor(0xFF0000FF), 0.5f,
                                     c.closeBottom);
        SMeshBuffer* b = onlyBuffer(mesh);
        EXPECT_EQ(b->vertexCount(), c.vertices) << c.tesselation << c.closeBottom;
        EXPECT_EQ(b->indexCount(), c.indices) << c.tesselation << c.closeBottom;
        expectIndicesInRange(b);
        // The apex follows the base ring of two vertices per step, so zero must be raised to one
        // here as the creator does.
        const u32 apex = 2 * (c.tesselation ? c.tesselation : 1);
        // The oblique offset of 0.5 moves the apex along X while the base stays at Y = 0.
        EXPECT_EQ(b->Vertices[apex].position, core::vector3df(0.5f, 3.0f, 0));
        EXPECT_EQ(b->Vertices[apex].color.color, 0xFFFF0000u);
        if (c.closeBottom) {
            EXPECT_EQ(b->Vertices[apex + 1].color.color, 0xFF0000FFu);
            EXPECT_EQ(b->Vertices[apex + 1].normal, core::vector3df(0, -1, 0));
        }
        for (u32 i = 0; i < apex; ++i) {
            EXPECT_EQ(b->Vertices[i].position.Y, 0.0f);
            EXPECT_EQ(b->Vertices[i].texCoords.Y, 1.0f);
        }
        mesh->releaseReference();
    }
}

TEST(ArrowMeshTest, CylinderUnderConeFromBottomCapToApex)
{
    const f32 height = 10.0f, cylinderHeight = 6.0f, widthCylinder = 0.5f, widthCone = 1.5f;
    // The first count belongs to the cylinder and the second to the cone; they differ so that a
    // mix-up would show in the vertex counts.
    SMesh* mesh = createArrowMesh(6, 12, height, cylinderHeight, widthCylinder, widthCone, SColor(0xFF111111),
                                  SColor(0xFF222222));
    ASSERT_EQ(mesh->meshBufferCount(), 2u);
    SMeshBuffer* cylinder = onlyBuffer(mesh, 0);
    SMeshBuffer* cone = onlyBuffer(mesh, 1);
    EXPECT_EQ(cylinder->getReferenceCount(), 1);
    EXPECT_EQ(cone->getReferenceCount(), 1);
    EXPECT_EQ(cylinder->vertexCount(), 4u * 6 + 1);  // bottom cap only
    EXPECT_EQ(cone->vertexCount(), 2u * 12 + 2);
    EXPECT_EQ(cylinder->BoundingBox.Maximum.Y, cylinderHeight);
    // The cone is lifted to start exactly where the cylinder ends, and its box must have moved
    // with its vertices.
    EXPECT_EQ(cone->BoundingBox.Minimum.Y, cylinderHeight);
    EXPECT_EQ(cone->BoundingBox.Maximum.Y, height);
    // With 12 steps the base ring fills 0 to 23, which puts the apex at 24 and the bottom centre
    // at 25.
    EXPECT_EQ(cone->Vertices[24].position, core::vector3df(0, height, 0));  // the apex
    EXPECT_EQ(cone->Vertices[25].color.color, 0xFF111111u);  // the cone's bottom takes the cylinder colour
    EXPECT_EQ(mesh->BoundingBox.Minimum.Y, 0.0f);
    EXPECT_EQ(mesh->BoundingBox.Maximum.Y, height);
    // The cone is the wider part, so it alone sets the sideways extent of the mesh's box.
    EXPECT_NEAR(mesh->BoundingBox.Maximum.X, widthCone, 1e-6f);
    EXPECT_NEAR(mesh->BoundingBox.Minimum.X, -widthCone, 1e-6f);
    mesh->releaseReference();
}

TEST(HillPlaneMeshTest, FlatPlaneLayout)
{
    video::SMaterial material;
    material.Wireframe = true;
    // Four by two tiles need 5 x 3 = 15 vertices and 4 * 2 * 6 = 48 indices. The plane is centred
    // on the origin: tiles of 2 x 3 make it reach from -4 to 4 in X and from -3 to 3 in Z.
    SMesh* mesh = createHillPlaneMesh(core::vector2df(2, 3), core::size2du(4, 2), &material, 0.0f,
                                      core::vector2df(0, 0), core::vector2df(2, 1));
    SMeshBuffer* b = onlyBuffer(mesh);
    ASSERT_EQ(b->vertexCount(), 15u);
    ASSERT_EQ(b->indexCount(), 48u);
    expectIndicesInRange(b);
    EXPECT_TRUE(b->Material.Wireframe);
    for (const S3DVertex& v : b->Vertices) {
        EXPECT_EQ(v.normal, core::vector3df(0, 1, 0));
        EXPECT_EQ(v.position.Y, 0.0f);
        EXPECT_EQ(v.color.color, 0xFFFFFFFFu);
    }
    // Column by column: vertex x * 3 + y.
    EXPECT_EQ(b->Vertices[0].position, core::vector3df(-4, 0, -3));
    EXPECT_EQ(b->Vertices[2].position, core::vector3df(-4, 0, 3));
    EXPECT_EQ(b->Vertices[3].position, core::vector3df(-2, 0, -3));
    EXPECT_EQ(b->Vertices[14].position, core::vector3df(4, 0, 3));
    // V runs against Z: the vertex with the lowest Z has V = 1 and the one with the highest has V
    // = 0.
    EXPECT_EQ(b->Vertices[0].texCoords, core::vector2df(0, 1));
    EXPECT_EQ(b->Vertices[14].texCoords, core::vector2df(2, 0));
    // Vertex 4 is x = 1, y = 1. U is 1/4 of the repeat count 2, which is 0.5, and V is 1 - 1/2 =
    // 0.5.
    EXPECT_EQ(b->Vertices[4].texCoords, core::vector2df(0.5f, 0.5f));
    // The first tile uses vertices 0, 1, 3 and 4, split along the edge from 1 to 3. The order
    // within each triangle matters because it decides which side faces up.
    EXPECT_EQ(b->Indices[0], 0);
    EXPECT_EQ(b->Indices[1], 1);
    EXPECT_EQ(b->Indices[2], 3);
    EXPECT_EQ(b->Indices[3], 1);
    EXPECT_EQ(b->Indices[4], 4);
    EXPECT_EQ(b->Indices[5], 3);
    EXPECT_EQ(mesh->BoundingBox, core::aabbox3df(-4, 0, -3, 4, 0, 3));
    mesh->releaseReference();
}

TEST(HillPlaneMeshTest, HillsFollowTheSineAndCosine)
{
    const f32 hill = 2.0f;
    // Hill counts of 0 and 0.001 must give the same surface as one hill in each direction.
    SMesh* zeroHills = createHillPlaneMesh(core::vector2df(1, 1), core::size2du(8, 8), nullptr, hill,
                                           core::vector2df(0, 0.001f), core::vector2df(1, 1));
    SMesh* oneHill = createHillPlaneMesh(core::vector2df(1, 1), core::size2du(8, 8), nullptr, hill,
                                         core::vector2df(1, 1), core::vector2df(1, 1));
    SMeshBuffer* a = onlyBuffer(zeroHills);
    SMeshBuffer* b = onlyBuffer(oneHill);
    ASSERT_EQ(a->vertexCount(), b->vertexCount());
    for (u32 i = 0; i < a->vertexCount(); ++i) {
        EXPECT_EQ(a->Vertices[i].position, b->Vertices[i].position) << i;
        const core::vector3df& p = b->Vertices[i].position;
        // The plane is 8 units wide, so one hill spans a full period and the angle is X * pi / 4.
        // At X = 2, Z = 0 the height is 2 * sin(pi / 2) * cos(0) = 2.
        const f32 expected = hill * std::sin(p.X * 3.1415927f / 4) * std::cos(p.Z * 3.1415927f / 4);
        EXPECT_NEAR(p.Y, expected, 1e-5f) << i;
        EXPECT_NEAR(b->Vertices[i].normal.length(), 1.0f, 1e-5f);
    }
    zeroHills->releaseReference();
    oneHill->releaseReference();
}

TEST(HillPlaneMeshTest, EmptyAndOversizedPlanes)
{
    // No tiles: an empty buffer rather than divisions by zero.
    SMesh* empty = createHillPlaneMesh(core::vector2df(1, 1), core::size2du(0, 5), nullptr, 1.0f,
                                       core::vector2df(1, 1), core::vector2df(1, 1));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(onlyBuffer(empty)->vertexCount(), 0u);
    EXPECT_EQ(empty->BoundingBox, core::aabbox3df(0, 0, 0, 0, 0, 0));
    empty->releaseReference();

    // Zero-sized tiles: flat, never NaN.
    SMesh* point = createHillPlaneMesh(core::vector2df(0, 0), core::size2du(2, 2), nullptr, 1.0f,
                                       core::vector2df(1, 1), core::vector2df(1, 1));
    for (const S3DVertex& v : onlyBuffer(point)->Vertices)
        EXPECT_EQ(v.position, core::vector3df(0, 0, 0));
    point->releaseReference();

    RecordingLogger log;
    // 256 x 256 tiles need 257 * 257 = 66049 vertices, more than 16-bit indices can address. The
    // result is null with one error logged, so there is nothing to release.
    EXPECT_EQ(createHillPlaneMesh(core::vector2df(1, 1), core::size2du(256, 256), nullptr, 0.0f,
                                  core::vector2df(1, 1), core::vector2df(1, 1)),
              nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.levels[0], ELL_ERROR);
    SMesh* largest = createHillPlaneMesh(core::vector2df(1, 1), core::size2du(255, 255), nullptr, 0.0f,
                                         core::vector2df(1, 1), core::vector2df(1, 1));
    ASSERT_NE(largest, nullptr);
    // 255 x 255 tiles are the limit: 256 * 256 = 65536 vertices, whose highest index is 65535.
    EXPECT_EQ(onlyBuffer(largest)->vertexCount(), 65536u);
    expectIndicesInRange(onlyBuffer(largest));
    largest->releaseReference();
}

// Pixel (x, y) of the height map has grey level x + y (and a red tint that
// the average keeps): K = (3 * (x + y) + 3) / 3.
video::CImage* heightMapOf(u32 w, u32 h)
{
    auto* image = new video::CImage(video::ECF_A8R8G8B8, core::size2du(w, h));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            // The wrap at 250 keeps g + 3 at 252 or less, within an 8-bit channel.
            const u32 g = (x + y) % 250;
            image->putPixel(x, y, SColor(255, g + 3, g, g));
        }
    return image;
}

// The texture image encodes its coordinates in red and green.
video::CImage* textureOf(u32 w, u32 h)
{
    // The caller owns the returned image and must release it. Coordinates wrap at 256, so a pixel
    // names its place uniquely only in images up to that size.
    auto* image = new video::CImage(video::ECF_A8R8G8B8, core::size2du(w, h));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            image->putPixel(x, y, SColor(255, x % 256, y % 256, 7));
    return image;
}

TEST(TerrainMeshTest, BlocksShareBordersAndGetTheirOwnTextures)
{
    RecordingLogger log;
    video::RecordingVideoDriver driver;
    // At 65 x 65 the map is one row and one column larger than a block of 64, which forces narrow
    // blocks at the far edges.
    video::CImage* heights = heightMapOf(65, 65);
    video::CImage* texture = textureOf(130, 130);
    const f32 maxHeight = 51.0f;
    SMesh* mesh = createTerrainMesh(texture, heights, core::vector2df(2, 3), maxHeight, &driver,
                                    core::size2du(64, 64), false);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshBufferCount(), 4u);

    struct Block
    {
        u32 px, py, bw, bh;
    };
    // Each block begins on the last column or row of the one before, so the second starts at 63,
    // not 64, and holds just columns 63 and 64. Without that shared line there would be a gap
    // between blocks.
    const Block blocks[4] = {{0, 0, 64, 64}, {63, 0, 2, 64}, {0, 63, 64, 2}, {63, 63, 2, 2}};
    ASSERT_EQ(driver.textureRequests.size(), 4u);
    ASSERT_EQ(log.lines.size(), 4u);
    unsigned stamp = 0;
    for (u32 i = 0; i < 4; ++i) {
        const Block& k = blocks[i];
        SMeshBuffer* b = onlyBuffer(mesh, i);
        ASSERT_EQ(b->vertexCount(), k.bw * k.bh) << i;
        // Every cell between four neighbouring vertices gives two triangles: a 2 x 64 block has 1
        // * 63 cells and 378 indices.
        EXPECT_EQ(b->indexCount(), 6 * (k.bw - 1) * (k.bh - 1)) << i;
        expectIndicesInRange(b);
        EXPECT_EQ(b->vertexMappingHint(), EHM_STATIC);
        EXPECT_EQ(b->indexMappingHint(), EHM_STATIC);

        const S3DVertex& first = b->Vertices[0];
        EXPECT_EQ(first.position.X, static_cast<f32>(k.px) * 2);
        EXPECT_EQ(first.position.Z, static_cast<f32>(k.py) * 3);
        // The average grey at (x, y) is x + y + 1, and 51 / 255 makes each level 0.2 high. Block 1
        // starts at (63, 0), so its first vertex is 64 * 0.2 = 12.8 up.
        EXPECT_NEAR(first.position.Y, maxHeight / 255 * static_cast<f32>(k.px + k.py + 1), 1e-4f);
        // The coordinates stay half a cell inside the block's own texture on each side: from 0.5 /
        // 64 to 1 - 0.5 / 64 for a width of 64.
        EXPECT_NEAR(first.texCoords.X, 0.5f / static_cast<f32>(k.bw), 1e-6f);
        EXPECT_NEAR(first.texCoords.Y, 0.5f / static_cast<f32>(k.bh), 1e-6f);
        const S3DVertex& last = b->Vertices[k.bw * k.bh - 1];
        EXPECT_NEAR(last.position.X, static_cast<f32>(k.px + k.bw - 1) * 2, 1e-3f);
        EXPECT_NEAR(last.texCoords.X, 1.0f - 0.5f / static_cast<f32>(k.bw), 1e-5f);
        EXPECT_NEAR(first.normal.Y, 1.0f, 0.2f);  // face normals of a gentle slope

        const video::RecordingVideoDriver::STextureRequest& r = driver.textureRequests[i];
        unsigned stampHere = 0, number = 0;
        char tail = 0;
        // The result must be exactly 2: the extra %c would match any text left after the second
        // number and make it 3.
        ASSERT_EQ(std::sscanf(r.name.c_str(), "terrain%u_%u%c", &stampHere, &number, &tail), 2) << r.name;
        EXPECT_EQ(number, i);
        if (i == 0)
            stamp = stampHere;
        // The first number is shared by all blocks of one mesh; only the second one counts up.
        EXPECT_EQ(stampHere, stamp);
        // The texture has 130 / 65 = 2 pixels for each height map pixel, so a block's picture is
        // twice its vertex size.
        EXPECT_EQ(r.imageSize, core::size2du(k.bw * 2, k.bh * 2));
        // This pixel shows where the block's picture was cut out: for block 1 it is column 63 * 2
        // = 126 of the texture.
        EXPECT_EQ(r.firstPixel, SColor(255, (k.px * 2) % 256, (k.py * 2) % 256, 7));
        EXPECT_EQ(b->Material.layerTexture(0), r.texture);
        EXPECT_EQ(r.texture->getReferenceCount(), 2);  // the driver's and the layer's
        char expected[128];
        std::snprintf(expected, sizeof expected, "Generated terrain texture (%ux%u): %s", k.bw * 2, k.bh * 2,
                      r.name.c_str());
        EXPECT_EQ(log.lines[i], expected);
        EXPECT_EQ(log.levels[i], ELL_INFORMATION);
    }
    EXPECT_EQ(mesh->BoundingBox.Minimum.X, 0.0f);
    // The last height pixel is 64, which gives 64 * 2 = 128 in X and 64 * 3 = 192 in Z.
    EXPECT_NEAR(mesh->BoundingBox.Maximum.X, 128.0f, 1e-3f);
    EXPECT_NEAR(mesh->BoundingBox.Maximum.Z, 192.0f, 1e-3f);
    mesh->releaseReference();
    heights->releaseReference();
    texture->releaseReference();
}

TEST(TerrainMeshTest, BlockLayoutByBorderMode)
{
    struct Case
    {
        u32 mapSize;
        core::size2du block;
        bool debugBorders;
        u32 blockCount, blocksPerRow;
        u32 firstWidth, lastWidth;  // in vertices, first and last block of the first row
    };
    // With shared borders a block advances by its size less one, without them by its full size. A
    // shared size of 1 would thus never move on; raised to 2, it starts blocks at columns 0, 1, 2
    // and 3, the last only one vertex wide, which makes 4 x 4 = 16 blocks.
    const Case cases[] = {
        {65, {64, 64}, true, 4, 2, 64, 1},  // no shared borders: the last column stands alone
        {8, {4, 9}, false, 3, 3, 4, 2},     // columns 0-3, 3-6, 6-7
        {8, {4, 8}, false, 6, 3, 4, 2},     // and a second row of one vertex
        {4, {1, 1}, false, 16, 4, 2, 1},    // too small to advance: raised to 2
        {4, {0, 0}, true, 16, 4, 1, 1},
        {5, {100, 100}, false, 1, 1, 5, 5},
    };
    for (const Case& c : cases) {
        video::RecordingVideoDriver driver;
        video::CImage* heights = heightMapOf(c.mapSize, c.mapSize);
        SMesh* mesh = createTerrainMesh(heights, heights, core::vector2df(1, 1), 10.0f, &driver, c.block,
                                        c.debugBorders);
        ASSERT_EQ(mesh->meshBufferCount(), c.blockCount) << c.mapSize << "/" << c.block.Width;
        const SMeshBuffer* first = onlyBuffer(mesh, 0);
        const SMeshBuffer* last = onlyBuffer(mesh, c.blocksPerRow - 1);
        // The tiles are one unit deep, so the Z distance from first to last vertex plus one is the
        // number of rows. Vertices divided by rows is then the width, and it works for the last
        // block too because blocks in one row of the layout are equally deep.
        const u32 rows = static_cast<u32>(first->Vertices[first->vertexCount() - 1].position.Z -
                                          first->Vertices[0].position.Z) + 1;
        EXPECT_EQ(first->vertexCount() / rows, c.firstWidth) << c.mapSize << "/" << c.block.Width;
        EXPECT_EQ(last->vertexCount() / rows, c.lastWidth) << c.mapSize << "/" << c.block.Width;
        // Blocks are stored row by row, so the one after the first row must start at X = 0 again.
        if (c.blockCount > c.blocksPerRow) {
            EXPECT_EQ(onlyBuffer(mesh, c.blocksPerRow)->Vertices[0].position.X, 0.0f);
        }
        for (IMeshBuffer* b : mesh->MeshBuffers)
            expectIndicesInRange(static_cast<SMeshBuffer*>(b));
        EXPECT_EQ(driver.textureRequests.size(), c.blockCount);
        mesh->releaseReference();
        heights->releaseReference();
    }
}

TEST(TerrainMeshTest, FailuresAndMissingImages)
{
    video::RecordingVideoDriver driver;
    video::CImage* heights = heightMapOf(3, 3);
    // Either image missing gives null rather than an empty mesh.
    EXPECT_EQ(createTerrainMesh(nullptr, heights, core::vector2df(1, 1), 1, &driver, core::size2du(8, 8), false),
              nullptr);
    EXPECT_EQ(createTerrainMesh(heights, nullptr, core::vector2df(1, 1), 1, &driver, core::size2du(8, 8), false),
              nullptr);

    // The logger starts after the two null cases, so the line counts below cover only the calls
    // that follow.
    RecordingLogger log;
    driver.failTextures = true;
    SMesh* mesh = createTerrainMesh(heights, heights, core::vector2df(1, 1), 1, &driver, core::size2du(8, 8), false);
    ASSERT_EQ(mesh->meshBufferCount(), 1u);
    EXPECT_EQ(onlyBuffer(mesh)->vertexCount(), 9u);
    EXPECT_EQ(onlyBuffer(mesh)->Material.layerTexture(0), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    // The driver records a request even when it refuses it, which is where the expected name comes
    // from.
    EXPECT_EQ(log.lines[0], "Could not create terrain texture.: " + driver.textureRequests[0].name);
    EXPECT_EQ(log.levels[0], ELL_ERROR);
    mesh->releaseReference();

    // Without a driver every block logs the failure and keeps its geometry.
    mesh = createTerrainMesh(heights, heights, core::vector2df(1, 1), 1, nullptr, core::size2du(8, 8), false);
    ASSERT_EQ(mesh->meshBufferCount(), 1u);
    // The logger is still the same one, so this is the earlier line plus one for the single block.
    EXPECT_EQ(log.lines.size(), 2u);
    mesh->releaseReference();
    heights->releaseReference();
}

} // namespace
} // namespace ulx::scene
