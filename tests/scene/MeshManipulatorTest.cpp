/*
 * Checks the mesh manipulator on small hand-built geometry whose results can be worked out on
 * paper. Buffers come from quad or bufferOf and are gathered by meshOf; the manipulator changes
 * them in place or returns new objects, and the tests read vertices and indices back directly.
 * Once a buffer is in a mesh the tests release only the mesh, while created results are released
 * separately, after the last look at them. Welding of larger random input is compared with a plain
 * quadratic scan that defines which vertices match, so a faster search must not change what
 * merges.
 */
#include "scene/CMeshManipulator.h"

#include "scene/CMeshBuffer.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"

#include "MeshTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace ulx::scene {
namespace {

using test::bufferOf;
using test::indicesOf;
using test::meshOf;
using test::RecordingLogger;
using test::vertexAt;
using video::S3DVertex;
using video::S3DVertex2TCoords;
using video::S3DVertexTangents;
using video::SColor;

// A standard-vertex buffer that claims a vertex kind nobody knows.
class SUnknownKindBuffer : public SMeshBuffer
{
public:
    // The vertices themselves stay standard ones; only the reported kind differs. Code that
    // chooses by kind must then take its fallback: copying skips the buffer, tangent conversion
    // leaves an empty one in its place, and welding logs an error and goes on.
    video::EVertexType vertexType() const override { return static_cast<video::EVertexType>(7); }
};

// Compares component by component, not by distance, so a failure names the axis. The default
// tolerance leaves room for f32 rounding in square roots and trigonometry; a NaN component fails.
void expectNear(const core::vector3df& actual, const core::vector3df& expected, f32 tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// Takes its argument by value because normalize works in place; the caller's vector stays as it
// was.
core::vector3df unit(core::vector3df v)
{
    v.normalize();
    return v;
}

// The unit quad in the XY plane, texture coordinates equal to X and Y.
template <class T>
CMeshBuffer<T>* quad()
{
    // The triangles 0-1-2 and 0-2-3 share the diagonal 0-2, so four vertices serve six indices.
    // Both wind so that the face normal is +Z: (1,0,0) x (1,1,0) = (0,0,1). Many expected values
    // below rest on this order.
    return bufferOf<T>({vertexAt<T>(0, 0, 0, 0, 0), vertexAt<T>(1, 0, 0, 1, 0), vertexAt<T>(1, 1, 0, 1, 1),
                        vertexAt<T>(0, 1, 0, 0, 1)},
                       {0, 1, 2, 0, 2, 3});
}

class MeshManipulatorTest : public ::testing::Test
{
protected:
    ~MeshManipulatorTest() override { manipulator->releaseReference(); }
    // Googletest builds a new fixture object for each test, so each one gets its own manipulator.
    // The fixture's destructor releases it after the test body has finished with its meshes.
    IMeshManipulator* manipulator = new CMeshManipulator();
};

TEST_F(MeshManipulatorTest, NullArgumentsDoNothing)
{
    const core::matrix4 identity;
    manipulator->flipWinding(nullptr);
    manipulator->setVertexAlpha(nullptr, 1);
    manipulator->setVertexColours(nullptr, SColor(0));
    manipulator->recalculateBufferNormals(nullptr, true, true);
    manipulator->recalculateMeshNormals(nullptr, true, true);
    manipulator->scaleBuffer(nullptr, core::vector3df(2));
    manipulator->scaleMesh(nullptr, core::vector3df(2));
    manipulator->scaleMeshAlias(nullptr, core::vector3df(2));
    manipulator->scaleBufferTexCoords(nullptr, core::vector2df(2, 2), 1);
    manipulator->scaleMeshTexCoords(nullptr, core::vector2df(2, 2), 1);
    manipulator->transformBuffer(nullptr, identity);
    manipulator->transformMesh(nullptr, identity);
    manipulator->transformMeshAlias(nullptr, identity);
    manipulator->applyPlanarMapping(nullptr, 1);
    // Null in gives null out, so a caller must check the result before releasing it. The two
    // triangle counters answer 0 instead.
    EXPECT_EQ(manipulator->copyMesh(nullptr), nullptr);
    EXPECT_EQ(manipulator->createBufferCopy(nullptr), nullptr);
    EXPECT_EQ(manipulator->createTangentMesh(nullptr), nullptr);
    EXPECT_EQ(manipulator->createBufferWithTangents(nullptr), nullptr);
    EXPECT_EQ(manipulator->createBufferWithStandardVertices(nullptr), nullptr);
    EXPECT_EQ(manipulator->createTwoCoordMesh(nullptr), nullptr);
    EXPECT_EQ(manipulator->createUnsharedMesh(nullptr), nullptr);
    EXPECT_EQ(manipulator->createWeldedMesh(nullptr, 1), nullptr);
    EXPECT_EQ(manipulator->animatedMeshTriangleCount(nullptr), 0);
    EXPECT_EQ(manipulator->meshTriangleCount(nullptr), 0);
    EXPECT_EQ(manipulator->wrapAsAnimatedMesh(nullptr, 0), nullptr);
}

TEST_F(MeshManipulatorTest, FlipWindingSwapsSecondAndThirdAndTwiceRestores)
{
    // Winding lives in the indices alone, so the same result is due for two vertex kinds. Swapping
    // the last two corners turns 0,2,3 into 0,3,2 and keeps the first corner; the same swap again
    // undoes it.
    SMesh* mesh = meshOf({quad<S3DVertex>(), quad<S3DVertexTangents>()});
    manipulator->flipWinding(mesh);
    for (IMeshBuffer* b : mesh->MeshBuffers)
        EXPECT_EQ(indicesOf(b), (std::vector<u16>{0, 2, 1, 0, 3, 2}));
    manipulator->flipWinding(mesh);
    for (IMeshBuffer* b : mesh->MeshBuffers)
        EXPECT_EQ(indicesOf(b), (std::vector<u16>{0, 1, 2, 0, 2, 3}));
    mesh->releaseReference();
}

// Colours sit behind position and normal in all three kinds; each buffer
// must be walked with its own stride.
TEST_F(MeshManipulatorTest, VertexAlphaAndColoursReachEveryKind)
{
    auto* standard = quad<S3DVertex>();
    auto* two = quad<S3DVertex2TCoords>();
    auto* tangents = quad<S3DVertexTangents>();
    // Four different bytes show that only the alpha changes: 0xFF102030 with alpha 128, which is
    // 0x80, gives 0x80102030. On plain white, swapped colour channels would go unnoticed.
    for (auto& v : two->Vertices)
        v.color = SColor(0xFF102030);
    SMesh* mesh = meshOf({standard, two, tangents});

    manipulator->setVertexAlpha(mesh, 128);
    for (const auto& v : standard->Vertices)
        EXPECT_EQ(v.color.color, 0x80FFFFFFu);
    for (const auto& v : two->Vertices) {
        EXPECT_EQ(v.color.color, 0x80102030u);
        // The second coordinates lie behind the part shared with standard vertices. Walking this
        // buffer with the shorter standard stride would write colours into bytes that are not
        // colours.
        EXPECT_EQ(v.texCoords2, core::vector2df(0, 0));
    }
    for (const auto& v : tangents->Vertices)
        EXPECT_EQ(v.color.color, 0x80FFFFFFu);

    manipulator->setVertexColours(mesh, SColor(0x01020304));
    for (IMeshBuffer* b : mesh->MeshBuffers)
        for (u32 i = 0; i < b->vertexCount(); ++i) {
            // The buffer is seen through its interface here, so the record is found in bytes:
            // index times the pitch of its kind. Reading it as a standard vertex works because the
            // colour has the same offset in the three kinds.
            const u8* record = static_cast<const u8*>(b->vertices()) + i * video::vertexPitchOf(b->vertexType());
            EXPECT_EQ(reinterpret_cast<const S3DVertex*>(record)->color.color, 0x01020304u);
        }
    expectNear(tangents->Vertices[2].position, core::vector3df(1, 1, 0));
    mesh->releaseReference();
}

TEST_F(MeshManipulatorTest, FlatQuadGetsOneUnitNormalEverywhere)
{
    struct Case
    {
        bool smooth, angleWeighted;
    };
    // On a flat surface both faces have the same normal, so neither smoothing nor angle weights
    // may make a difference. The four combinations cover both switches, including weighting asked
    // for without smoothing.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
        // Tilted out of the axis planes so every component matters.
        core::matrix4 turn;
        turn.setRotationRadians(core::vector3df(0.3f, 0.7f, 0.2f));
        auto* b = quad<S3DVertex2TCoords>();
        for (auto& v : b->Vertices) {
            turn.transformPointInPlace(v.position);
            // Starts from a wrong, non-unit normal. If smoothing added face normals to the old
            // values instead of clearing them first, this remainder would bend the result.
            v.normal.set(5, 5, 5);
        }
        core::vector3df expected(0, 0, 1);
        // The quad faces +Z before the turn, so turning +Z by the same matrix gives the normal its
        // tilted positions must produce.
        turn.rotateVector(expected);
        manipulator->recalculateBufferNormals(b, c.smooth, c.angleWeighted);
        for (const auto& v : b->Vertices)
            expectNear(v.normal, expected);
        b->releaseReference();
    }
}

TEST_F(MeshManipulatorTest, NormalsWithoutSmoothingKeepTheLastTriangle)
{
    // Two triangles sharing the edge 0-1, folded: the shared vertices end
    // with the second face's normal.
    auto* b = bufferOf<S3DVertex>({vertexAt<S3DVertex>(0, 0, 0), vertexAt<S3DVertex>(1, 0, 0),
                                   vertexAt<S3DVertex>(0, 1, 0), vertexAt<S3DVertex>(0, 0, 1)},
                                  {0, 1, 2, 1, 0, 3});
    // Faces are handled in index order and each overwrites its corners. The first, 0-1-2, gives
    // (1,0,0) x (0,1,0) = (0,0,1). The second, 1-0-3, gives (-1,0,0) x (-1,0,1) = (0,1,0) and wins
    // at the shared vertices 0 and 1; vertex 2 belongs to the first alone.
    manipulator->recalculateBufferNormals(b, false, false);
    expectNear(b->Vertices[2].normal, core::vector3df(0, 0, 1));
    expectNear(b->Vertices[3].normal, core::vector3df(0, 1, 0));
    expectNear(b->Vertices[0].normal, core::vector3df(0, 1, 0));
    expectNear(b->Vertices[1].normal, core::vector3df(0, 1, 0));

    // Plain smoothing: the shared vertices take the mean direction.
    manipulator->recalculateBufferNormals(b, true, false);
    // Both face normals are added and the sum is normalised: (0,0,1) + (0,1,0) = (0,1,1), which
    // becomes about (0, 0.707, 0.707).
    expectNear(b->Vertices[0].normal, unit(core::vector3df(0, 1, 1)));

    // Smoothing without triangles clears every normal.
    b->Indices.clearAll();
    // The normals are cleared before any face is added, and normalising a zero sum has to leave
    // zero rather than NaN.
    manipulator->recalculateBufferNormals(b, true, true);
    for (const auto& v : b->Vertices)
        EXPECT_EQ(v.normal, core::vector3df(0, 0, 0));
    b->releaseReference();
}

// The angle at a corner from the two edges leaving it, computed another way
// than the law of cosines.
f32 angleAt(const core::vector3df& corner, const core::vector3df& a, const core::vector3df& b)
{
    const core::vector3df u = a - corner;
    const core::vector3df v = b - corner;
    // The cross product's length is |u||v| sin and the dot product is |u||v| cos, so the lengths
    // cancel inside atan2 and the edges need no normalising. The result runs from 0 to pi and
    // stays exact for thin corners, where an arc cosine loses digits.
    return static_cast<f32>(std::atan2(static_cast<f64>(u.cross(v).length()), static_cast<f64>(u.dot(v))));
}

// Corner k adds n * (its own angle). Mixing the three angles into the
// components of one vector would bend even a single triangle's normals.
TEST_F(MeshManipulatorTest, AngleWeightedNormalsWeighEachCornerByItsOwnAngle)
{
    const core::vector3df p0(0, 0, 0), p1(3, 0, 1), p2(0.5f, 2, 0.3f);  // scalene, oblique normal
    // X, Y and Z are not a direction here: they hold the angles at the first, second and third
    // corner, in the order of the arguments.
    const core::vector3df angles = triangleCornerAngles(p0, p1, p2);
    EXPECT_NEAR(angles.X, angleAt(p0, p1, p2), 1e-5f);
    EXPECT_NEAR(angles.Y, angleAt(p1, p2, p0), 1e-5f);
    EXPECT_NEAR(angles.Z, angleAt(p2, p0, p1), 1e-5f);
    EXPECT_NEAR(angles.X + angles.Y + angles.Z, 3.14159265f, 1e-5f);

    auto* single = bufferOf<S3DVertex>({vertexAt<S3DVertex>(p0.X, p0.Y, p0.Z), vertexAt<S3DVertex>(p1.X, p1.Y, p1.Z),
                                        vertexAt<S3DVertex>(p2.X, p2.Y, p2.Z)},
                                       {0, 1, 2});
    manipulator->recalculateBufferNormals(single, true, true);
    // With one face, a corner's sum is n times a positive angle, so normalising gives n back
    // whatever the angle was.
    const core::vector3df n = unit((p1 - p0).cross(p2 - p0));
    for (const auto& v : single->Vertices)
        expectNear(v.normal, n);
    single->releaseReference();

    // Two faces meeting at vertex 0 with different angles there.
    const core::vector3df q0(0, 0, 0), q1(4, 0, 0), q2(1, 3, 0), q3(0.5f, -1, 2);
    auto* fan = bufferOf<S3DVertex>({vertexAt<S3DVertex>(q0.X, q0.Y, q0.Z), vertexAt<S3DVertex>(q1.X, q1.Y, q1.Z),
                                     vertexAt<S3DVertex>(q2.X, q2.Y, q2.Z), vertexAt<S3DVertex>(q3.X, q3.Y, q3.Z)},
                                    {0, 1, 2, 0, 3, 1});
    manipulator->recalculateBufferNormals(fan, true, true);
    // The first face lies in the XY plane, so nA is (0,0,1). The second gives (0.5,-1,2) x (4,0,0)
    // = (0,8,4), so nB is about (0, 0.894, 0.447). At vertex 0 their weights are about 1.249 and
    // 1.351 radians; vertex 1 uses the angles at its own corner, and vertex 2 sees only the first
    // face.
    const core::vector3df nA = unit((q1 - q0).cross(q2 - q0));
    const core::vector3df nB = unit((q3 - q0).cross(q1 - q0));
    expectNear(fan->Vertices[0].normal, unit(nA * angleAt(q0, q1, q2) + nB * angleAt(q0, q3, q1)));
    expectNear(fan->Vertices[1].normal, unit(nA * angleAt(q1, q2, q0) + nB * angleAt(q1, q0, q3)));
    expectNear(fan->Vertices[2].normal, nA);
    fan->releaseReference();

    // A corner on a zero-length side weighs nothing instead of poisoning
    // the sum with NaN.
    EXPECT_EQ(triangleCornerAngles(p0, p0, p2), core::vector3df(0, 0, 0));
}

TEST_F(MeshManipulatorTest, ScalingPositionsAndTextureCoordinates)
{
    auto* a = quad<S3DVertex>();
    auto* b = quad<S3DVertex2TCoords>();
    for (auto& v : b->Vertices)
        v.texCoords2.set(1, 2);
    auto* empty = new SMeshBuffer();
    // The box is set to something no vertex explains, so the checks below can tell a reset from a
    // box left alone.
    empty->BoundingBox = core::aabbox3df(5, 5, 5, 6, 6, 6);
    SMesh* mesh = meshOf({a, b, empty});

    manipulator->scaleMesh(mesh, core::vector3df(2, -3, 4));
    expectNear(a->Vertices[2].position, core::vector3df(2, -3, 0));
    expectNear(a->Vertices[2].normal, core::vector3df(0, 0, 1));  // normals unchanged
    // The box is rebuilt from the scaled vertices. With a factor of -3, Y runs from 0 to 1 before
    // and from -3 to 0 after, so the old maximum becomes the new minimum; scaling the two box
    // corners one by one would leave them the wrong way round.
    EXPECT_EQ(a->BoundingBox, core::aabbox3df(0, -3, 0, 2, 0, 0));
    // A buffer without vertices gets the box from -1 to 1 on each axis. That box then joins the
    // mesh's box below: X from -1 to 2, Y from -3 to 1, Z from -1 to 1.
    EXPECT_EQ(empty->BoundingBox, core::aabbox3df(-1, -1, -1, 1, 1, 1));
    EXPECT_EQ(mesh->BoundingBox, core::aabbox3df(-1, -3, -1, 2, 1, 1));

    struct Case
    {
        u32 level;
        core::vector2df first, second;  // vertex 2 of b afterwards
    };
    // The rows work on the same mesh one after another, so each expects what the earlier ones
    // left. Level 0 changes nothing, level 1 scales the first set, and levels 2 and 3 the second:
    // (1,2) times (2,3) is (2,6), and once more gives (4,18). Reordering the rows changes the
    // expected values.
    const Case cases[] = {
        {0, {1, 1}, {1, 2}},
        {1, {2, 3}, {1, 2}},
        {2, {2, 3}, {2, 6}},
        {3, {2, 3}, {4, 18}},
    };
    for (const Case& c : cases) {
        manipulator->scaleMeshTexCoords(mesh, core::vector2df(2, 3), c.level);
        EXPECT_EQ(b->Vertices[2].texCoords, c.first) << c.level;
        EXPECT_EQ(b->Vertices[2].texCoords2, c.second) << c.level;
    }
    // Level 1 scaled the standard buffer once; level 2 and 3 left it alone.
    EXPECT_EQ(a->Vertices[2].texCoords, core::vector2df(2, 3));

    SMesh* none = new SMesh();
    none->BoundingBox = core::aabbox3df(3, 3, 3, 4, 4, 4);
    manipulator->scaleMeshAlias(none, core::vector3df(2));
    // A mesh without buffers falls back to the same box from -1 to 1, here through the alias.
    EXPECT_EQ(none->BoundingBox, core::aabbox3df(-1, -1, -1, 1, 1, 1));
    none->releaseReference();
    mesh->releaseReference();
}

TEST_F(MeshManipulatorTest, TransformMovesPointsAndTurnsNormals)
{
    auto* b = quad<S3DVertexTangents>();
    auto* empty = new SMeshBuffer();
    empty->BoundingBox = core::aabbox3df(5, 5, 5, 6, 6, 6);
    SMesh* mesh = meshOf({b, empty});
    core::matrix4 m;
    m.setRotationRadians(core::vector3df(0, 3.14159265f / 2, 0));  // Z turns to X
    m.setTranslation(core::vector3df(10, 0, 0));
    // A scale in the 3x3 part: normals come back normalised.
    for (int i = 0; i < 3; ++i)
        m.M[i] *= 2;

    manipulator->transformMesh(mesh, m);
    core::vector3df expected(1, 1, 0);
    // The expected point goes through the same matrix, so position must receive all of it: scale,
    // rotation and translation.
    m.transformPointInPlace(expected);
    expectNear(b->Vertices[2].position, expected);
    EXPECT_NEAR(b->Vertices[2].normal.length(), 1.0f, 1e-5f);
    expectNear(b->Vertices[2].normal, core::vector3df(1, 0, 0), 1e-5f);
    // An exact comparison holds because z is 0 in the quad and x is multiplied by a cosine that is
    // almost 0; the tiny remainder is lost when it is added to 10.
    EXPECT_EQ(b->BoundingBox.Minimum.X, 10.0f);
    EXPECT_EQ(empty->BoundingBox, core::aabbox3df(5, 5, 5, 6, 6, 6));  // no vertices: untouched
    // Unlike scaling, a transform leaves an empty buffer's box alone, and that box still counts
    // towards the mesh's. The mesh box is therefore the union of the moved quad and the box from 5
    // to 6.
    core::aabbox3df both = b->BoundingBox;
    both.includeBox(empty->BoundingBox);
    EXPECT_EQ(mesh->BoundingBox, both);
    mesh->releaseReference();
}

TEST_F(MeshManipulatorTest, PlanarMappingProjectsAlongTheDominantAxis)
{
    struct Case
    {
        core::vector3df p0, p1, p2;
        core::vector2df expected1;  // texture coordinates of p1 at resolution 2
    };
    // The coordinates are the raw positions times the resolution, with no origin taken off: in the
    // first row (x, z) of p1 is (1, 3), times 2 gives (2, 6). In the last row the normal's X and Y
    // parts are equally large, so neither dominates and (1, -1) becomes (2, -2).
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 3}, {1, 0, 0}, {2, 6}},     // plane Y = 0: (x, z)
        {{5, 0, 0}, {5, 3, 1}, {5, 0, 1}, {6, 2}},     // plane X = 5: (y, z)
        {{0, 0, 7}, {1, 3, 7}, {0, 1, 7}, {2, 6}},     // plane Z = 7: (x, y)
        {{0, 0, 0}, {1, -1, 0}, {0, 0, 1}, {2, -2}},   // normal (1, 1, 0): a tie goes to (x, y)
    };
    for (const Case& c : cases) {
        // The texture coordinates start at 9, which no row expects, so a triangle that was never
        // mapped shows up.
        auto* b = bufferOf<S3DVertex>({vertexAt<S3DVertex>(c.p0.X, c.p0.Y, c.p0.Z, 9, 9),
                                       vertexAt<S3DVertex>(c.p1.X, c.p1.Y, c.p1.Z, 9, 9),
                                       vertexAt<S3DVertex>(c.p2.X, c.p2.Y, c.p2.Z, 9, 9)},
                                      {0, 1, 2});
        SMesh* mesh = meshOf({b});
        manipulator->applyPlanarMapping(mesh, 2);
        EXPECT_NEAR(b->Vertices[1].texCoords.X, c.expected1.X, 1e-6f);
        EXPECT_NEAR(b->Vertices[1].texCoords.Y, c.expected1.Y, 1e-6f);
        mesh->releaseReference();
    }
}

TEST_F(MeshManipulatorTest, TriangleCountsAndWrapping)
{
    // Counting needs indices only, so the buffers have no vertices. The sum is 6/3 + 3/3 = 3, and
    // after the extra index 6/3 + 4/3 = 2 + 1, still 3.
    auto* six = new SMeshBuffer();
    auto* seven = new SMeshBuffer();
    for (int i = 0; i < 6; ++i)
        six->Indices.append(0);
    for (int i = 0; i < 3; ++i)
        seven->Indices.append(0);
    SMesh* mesh = meshOf({six, seven});
    EXPECT_EQ(manipulator->meshTriangleCount(mesh), 3);
    seven->Indices.append(0);  // integer division per buffer
    EXPECT_EQ(manipulator->meshTriangleCount(mesh), 3);

    SAnimatedMesh* wrapped = manipulator->wrapAsAnimatedMesh(mesh, EAMT_OBJ);
    // The wrapper shares the mesh instead of copying it and holds a reference of its own. The
    // caller keeps its reference too, so both objects are released at the end.
    EXPECT_EQ(mesh->getReferenceCount(), 2);
    EXPECT_EQ(wrapped->meshType(), EAMT_OBJ);
    EXPECT_EQ(wrapped->frameCount(), 1u);
    EXPECT_EQ(wrapped->boundingBox(), mesh->boundingBox());
    EXPECT_EQ(manipulator->animatedMeshTriangleCount(wrapped), 3);
    // Without a frame there is no mesh to ask, and the count has to be 0.
    auto* noFrames = new SAnimatedMesh();
    EXPECT_EQ(manipulator->animatedMeshTriangleCount(noFrames), 0);
    SMesh* noBuffers = new SMesh();
    EXPECT_EQ(manipulator->meshTriangleCount(noBuffers), 0);
    noBuffers->releaseReference();
    noFrames->releaseReference();
    wrapped->releaseReference();
    mesh->releaseReference();
}

TEST_F(MeshManipulatorTest, CopiesAreDeepAndKeepMaterialAndBoxes)
{
    auto* a = quad<S3DVertex>();
    a->Material.Wireframe = true;
    // Neither this box nor the mesh's box below fits the vertices. A copy that worked them out
    // afresh, instead of taking them over, would fail.
    a->BoundingBox = core::aabbox3df(-7, -7, -7, 7, 7, 7);
    auto* b = quad<S3DVertexTangents>();
    b->Vertices[1].tangent.set(1, 2, 3);
    auto* unknown = new SUnknownKindBuffer();
    SMesh* mesh = meshOf({a, unknown, b});
    mesh->BoundingBox = core::aabbox3df(1, 2, 3, 4, 5, 6);

    SMesh* copy = manipulator->copyMesh(mesh);
    ASSERT_EQ(copy->meshBufferCount(), 2u);  // the unknown kind is skipped
    EXPECT_EQ(copy->BoundingBox, mesh->BoundingBox);
    // The skipped buffer leaves no gap: source buffers 0 and 2 become copies 0 and 1, so buffer
    // numbers need not agree between a mesh and its copy.
    IMeshBuffer* ca = copy->meshBuffer(0);
    IMeshBuffer* cb = copy->meshBuffer(1);
    // The new mesh holds the only reference, so releasing the copy also frees its buffers.
    EXPECT_EQ(ca->getReferenceCount(), 1);
    EXPECT_NE(ca, a);
    EXPECT_TRUE(ca->material().Wireframe);
    EXPECT_EQ(ca->boundingBox(), a->BoundingBox);
    EXPECT_EQ(cb->vertexType(), video::EVT_TANGENTS);
    EXPECT_EQ(static_cast<SMeshBufferTangents*>(cb)->Vertices[1].tangent, core::vector3df(1, 2, 3));
    EXPECT_EQ(indicesOf(cb), indicesOf(b));
    // Writes through the copy and looks at the source: a shared vertex array would show the 9s
    // there.
    ca->position(0).set(9, 9, 9);
    EXPECT_EQ(a->Vertices[0].position, core::vector3df(0, 0, 0));
    EXPECT_EQ(manipulator->createBufferCopy(unknown), nullptr);
    copy->releaseReference();
    mesh->releaseReference();
}

// The tangent frame of a known quad: tangent along +U, binormal against +V
// (the handedness rule turns both), normal out of the quad.
TEST_F(MeshManipulatorTest, TangentFramesOfAKnownQuad)
{
    auto* source = quad<S3DVertex>();
    for (auto& v : source->Vertices) {
        v.normal.set(0, 1, 0);  // deliberately wrong
        v.color = SColor(0x11223344);
    }
    source->Material.Lighting = false;
    source->BoundingBox = core::aabbox3df(-2, -2, -2, 2, 2, 2);
    struct Case
    {
        bool recalculateNormals, smooth, angleWeighted;
    };
    // The first flag decides which normal is expected below. The last row asks for smoothing and
    // angle weights while the source normals are to be kept, so neither may cause them to be
    // recalculated.
    const Case cases[] = {{false, false, false}, {true, false, false}, {true, true, false}, {true, true, true},
                          {false, true, true}};
    for (const Case& c : cases) {
        IMeshBuffer* made = manipulator->createBufferWithTangents(source, c.recalculateNormals, c.smooth,
                                                                  c.angleWeighted);
        // The kind must be certain before the cast on the next line; another kind read as tangent
        // vertices would be walked with the wrong stride.
        ASSERT_EQ(made->vertexType(), video::EVT_TANGENTS);
        auto* t = static_cast<SMeshBufferTangents*>(made);
        ASSERT_EQ(t->vertexCount(), 6u);
        EXPECT_EQ(indicesOf(t), (std::vector<u16>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(t->BoundingBox, source->BoundingBox);
        EXPECT_FALSE(t->Material.Lighting);
        for (u32 i = 0; i < 6; ++i) {
            const S3DVertexTangents& v = t->Vertices[i];
            // New vertex i comes from the source vertex that index i names: 0 and 3 both come from
            // source 0, and 2 and 4 from source 2. Colour and position are copied, and the new
            // indices simply count up.
            EXPECT_EQ(v.position, source->Vertices[source->Indices[i]].position);
            EXPECT_EQ(v.color.color, 0x11223344u);
            expectNear(v.tangent, core::vector3df(1, 0, 0));
            expectNear(v.binormal, core::vector3df(0, -1, 0));
            expectNear(v.normal, c.recalculateNormals ? core::vector3df(0, 0, 1) : core::vector3df(0, 1, 0));
        }
        made->releaseReference();
    }

    // With smoothing a degenerate triangle contributes nothing.
    auto* flat = bufferOf<S3DVertex>({vertexAt<S3DVertex>(1, 1, 1), vertexAt<S3DVertex>(1, 1, 1),
                                      vertexAt<S3DVertex>(2, 0, 0)},
                                     {0, 1, 2});
    // Two corners coincide, so the face has no area and no direction. The sums stay zero, and
    // normalising them must not turn them into NaN.
    IMeshBuffer* made = manipulator->createBufferWithTangents(flat, true, true, true);
    for (const auto& v : static_cast<SMeshBufferTangents*>(made)->Vertices) {
        EXPECT_EQ(v.tangent, core::vector3df(0, 0, 0));
        EXPECT_EQ(v.normal, core::vector3df(0, 0, 0));
    }
    made->releaseReference();
    flat->releaseReference();

    // The mesh takes over the source buffer here, which is why the source is not released on its
    // own.
    SMesh* mesh = meshOf({source, new SUnknownKindBuffer()});
    SMesh* tangentMesh = manipulator->createTangentMesh(mesh, true, false, false);
    // Unlike copyMesh, this keeps a buffer for the unknown kind, so buffer numbers still agree
    // with the source mesh.
    ASSERT_EQ(tangentMesh->meshBufferCount(), 2u);
    EXPECT_EQ(tangentMesh->meshBuffer(1)->vertexCount(), 0u);  // unknown kind: no vertices
    EXPECT_EQ(tangentMesh->BoundingBox, mesh->BoundingBox);
    tangentMesh->releaseReference();
    mesh->releaseReference();
}

TEST_F(MeshManipulatorTest, ConversionsGiveOneVertexPerIndex)
{
    auto* two = quad<S3DVertex2TCoords>();
    for (auto& v : two->Vertices)
        v.texCoords2.set(7, 8);
    IMeshBuffer* standard = manipulator->createBufferWithStandardVertices(two);
    ASSERT_EQ(standard->vertexType(), video::EVT_STANDARD);
    EXPECT_EQ(standard->vertexCount(), 6u);
    EXPECT_EQ(indicesOf(standard), (std::vector<u16>{0, 1, 2, 3, 4, 5}));
    // Vertex 4 stands for the fifth index, which names source vertex 2 at (1,1,0); vertex 5 stands
    // for the sixth, source vertex 3, with texture coordinates (0,1).
    EXPECT_EQ(standard->position(4), core::vector3df(1, 1, 0));
    EXPECT_EQ(standard->texCoords(5), core::vector2df(0, 1));
    standard->releaseReference();

    auto* tangents = quad<S3DVertexTangents>();
    SMesh* mesh = meshOf({quad<S3DVertex>(), two, tangents});
    SMesh* converted = manipulator->createTwoCoordMesh(mesh);
    ASSERT_EQ(converted->meshBufferCount(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        ASSERT_EQ(converted->meshBuffer(i)->vertexType(), video::EVT_2TCOORDS);
        auto* b = static_cast<SMeshBufferLightMap*>(converted->meshBuffer(i));
        ASSERT_EQ(b->vertexCount(), 6u);
        // Copied whole from two-coordinate vertices, else the first ones twice.
        EXPECT_EQ(b->Vertices[2].texCoords2, i == 1 ? core::vector2df(7, 8) : core::vector2df(1, 1));
        EXPECT_EQ(b->Vertices[2].texCoords, core::vector2df(1, 1));
    }
    converted->releaseReference();

    SMesh* unshared = manipulator->createUnsharedMesh(mesh);
    ASSERT_EQ(unshared->meshBufferCount(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        IMeshBuffer* b = unshared->meshBuffer(i);
        // Unsharing keeps each buffer's own kind, while the conversion above turned all three into
        // one.
        EXPECT_EQ(b->vertexType(), mesh->meshBuffer(i)->vertexType());
        EXPECT_EQ(b->vertexCount(), 6u);
        EXPECT_EQ(indicesOf(b), (std::vector<u16>{0, 1, 2, 3, 4, 5}));
        // The second triangle starts again at source vertex 0, now as a vertex of its own, and
        // ends at source vertex 3.
        EXPECT_EQ(b->positionValue(3), core::vector3df(0, 0, 0));
        EXPECT_EQ(b->positionValue(5), core::vector3df(0, 1, 0));
    }
    EXPECT_EQ(unshared->BoundingBox, mesh->BoundingBox);
    unshared->releaseReference();
    mesh->releaseReference();
}

// Triangles that name a vertex the buffer lacks are left out instead of
// read past the vertex array.
TEST_F(MeshManipulatorTest, IndicesBeyondTheVerticesAreSkipped)
{
    auto* b = bufferOf<S3DVertex>({vertexAt<S3DVertex>(0, 0, 0), vertexAt<S3DVertex>(1, 0, 0),
                                   vertexAt<S3DVertex>(0, 1, 0)},
                                  {0, 1, 2, 0, 1, 900, 2, 1, 0});
    SMesh* mesh = meshOf({b});
    // These two work in place and leave the bad index in the mesh, so the four calls below meet it
    // as well.
    manipulator->recalculateMeshNormals(mesh, true, true);
    manipulator->applyPlanarMapping(mesh, 1);
    for (SMesh* made : {manipulator->createUnsharedMesh(mesh), manipulator->createTwoCoordMesh(mesh),
                        manipulator->createTangentMesh(mesh, true, true, true),
                        manipulator->createWeldedMesh(mesh, 0.1f)}) {
        IMeshBuffer* out = made->meshBuffer(0);
        // Nine indices go in and the middle triangle, 0-1-900, is dropped whole, leaving six.
        // Dropping only the bad index would shift the corners of the triangles after it.
        EXPECT_EQ(out->indexCount(), 6u);
        for (u32 i = 0; i < out->indexCount(); ++i)
            EXPECT_LT(out->indices()[i], out->vertexCount());
        made->releaseReference();
    }
    mesh->releaseReference();
}

TEST_F(MeshManipulatorTest, WeldingToleranceRules)
{
    struct Case
    {
        const char* what;
        S3DVertex second;
        f32 tolerance;
        bool merges;
    };
    const S3DVertex base = vertexAt<S3DVertex>(1, 2, 3, 0.5f, 0.25f, core::vector3df(0, 1, 0));
    // Copies the base vertex and lets f alter one field, so a row that stays apart can blame only
    // that field.
    auto changed = [&](auto f) {
        S3DVertex v = base;
        f(v);
        return v;
    };
    // The given tolerance governs position and normal only. Texture coordinates use a fixed one
    // near 1e-6, so 2e-6 separates even at tolerance 0.5, and colours must be equal to the last
    // bit. With a negative tolerance not even a difference of 0 is small enough, so identical
    // vertices stay apart.
    const Case cases[] = {
        {"identical", base, 0, true},
        {"position within", changed([](S3DVertex& v) { v.position.X += 0.004f; }), 0.01f, true},
        {"position outside", changed([](S3DVertex& v) { v.position.X += 0.004f; }), 0.001f, false},
        {"normal within", changed([](S3DVertex& v) { v.normal.Z = 0.05f; }), 0.1f, true},
        {"normal outside", changed([](S3DVertex& v) { v.normal.Z = 0.05f; }), 0.01f, false},
        {"uv 0.5e-6", changed([](S3DVertex& v) { v.texCoords.X += 0.5e-6f; }), 0.5f, true},
        {"uv 2e-6", changed([](S3DVertex& v) { v.texCoords.X += 2e-6f; }), 0.5f, false},
        {"colour", changed([](S3DVertex& v) { v.color = SColor(0xFFFFFFFE); }), 0.5f, false},
        {"negative tolerance", base, -1, false},
    };
    for (const Case& c : cases) {
        // The third vertex matches nothing. It shows the renumbering: when the second merges into
        // the first, the third moves from index 2 to 1.
        SMesh* mesh = meshOf({bufferOf<S3DVertex>({base, c.second, vertexAt<S3DVertex>(9, 9, 9)}, {0, 1, 2})});
        SMesh* welded = manipulator->createWeldedMesh(mesh, c.tolerance);
        IMeshBuffer* w = welded->meshBuffer(0);
        EXPECT_EQ(w->vertexCount(), c.merges ? 2u : 3u) << c.what;
        EXPECT_EQ(indicesOf(w), (c.merges ? std::vector<u16>{0, 0, 1} : std::vector<u16>{0, 1, 2})) << c.what;
        welded->releaseReference();
        mesh->releaseReference();
    }

    // Second coordinates and tangents count in their kinds.
    auto* two = bufferOf<S3DVertex2TCoords>({vertexAt<S3DVertex2TCoords>(0, 0, 0), vertexAt<S3DVertex2TCoords>(0, 0, 0)},
                                            {0, 1, 1});
    two->Vertices[1].texCoords2.X = 2e-6f;
    auto* tangents = bufferOf<S3DVertexTangents>({vertexAt<S3DVertexTangents>(0, 0, 0),
                                                  vertexAt<S3DVertexTangents>(0, 0, 0),
                                                  vertexAt<S3DVertexTangents>(0, 0, 0)},
                                                 {0, 1, 2});
    // Vertex 1 differs from vertex 0 by 0.5 in the binormal, beyond the tolerance of 0.1, and
    // stays. Vertex 2 differs by 0.05 in the tangent, within it, and merges into vertex 0, giving
    // indices 0, 1, 0.
    tangents->Vertices[1].binormal.Y = 0.5f;
    tangents->Vertices[2].tangent.Y = 0.05f;
    SMesh* mesh = meshOf({two, tangents});
    SMesh* welded = manipulator->createWeldedMesh(mesh, 0.1f);
    EXPECT_EQ(welded->meshBuffer(0)->vertexCount(), 2u);
    EXPECT_EQ(welded->meshBuffer(1)->vertexCount(), 2u);
    EXPECT_EQ(indicesOf(welded->meshBuffer(1)), (std::vector<u16>{0, 1, 0}));
    welded->releaseReference();
    mesh->releaseReference();
}

TEST_F(MeshManipulatorTest, WeldingKeepsTheCubesCornersApartByNormal)
{
    // 24 vertices: each corner of the cube three times, once per face normal.
    auto* cube = new SMeshBuffer();
    const core::vector3df normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const core::vector3df& n : normals) {
        // Two axes spanning the face.
        const core::vector3df a = n.X != 0 ? core::vector3df(0, 1, 0) : core::vector3df(1, 0, 0);
        // Perpendicular to both n and a, so n + a * s + b * t with s and t at 1 or -1 gives the
        // face's four corners. For n = (1,0,0), a is (0,1,0), b is (0,0,1) and k = 0 gives
        // (1,-1,-1).
        const core::vector3df b = n.cross(a);
        // Taken before the four appends, so it is the number of this face's first vertex and the
        // base for its indices.
        const u16 first = static_cast<u16>(cube->Vertices.size());
        for (int k = 0; k < 4; ++k) {
            // For k from 0 to 3 the pairs (s, t) are (-1,-1), (1,-1), (1,1), (-1,1). They go round
            // the edge of the face, so triangles 0-1-2 and 0-2-3 cover it without overlap.
            const f32 s = (k == 1 || k == 2) ? 1.0f : -1.0f;
            const f32 t = (k >= 2) ? 1.0f : -1.0f;
            cube->Vertices.append(S3DVertex(n + a * s + b * t, n, SColor(0xFFFFFFFF), core::vector2df(0, 0)));
        }
        for (u16 i : {0, 1, 2, 0, 2, 3})
            cube->Indices.append(static_cast<u16>(first + i));
    }
    SMesh* mesh = meshOf({cube});
    // Corners are 2 apart and normals of different faces differ by at least 1 in some component,
    // both beyond 0.5, so nothing merges and the vertex order is kept.
    SMesh* welded = manipulator->createWeldedMesh(mesh, 0.5f);
    EXPECT_EQ(welded->meshBuffer(0)->vertexCount(), 24u);
    EXPECT_EQ(indicesOf(welded->meshBuffer(0)), indicesOf(cube));
    welded->releaseReference();

    // Equal normals everywhere: the eight corners remain.
    for (auto& v : cube->Vertices)
        v.normal.set(0, 1, 0);
    // Three vertices now agree at each corner, so 24 become 8. All 36 indices remain: welding
    // renumbers triangles and does not remove them.
    welded = manipulator->createWeldedMesh(mesh, 0.5f);
    EXPECT_EQ(welded->meshBuffer(0)->vertexCount(), 8u);
    EXPECT_EQ(welded->meshBuffer(0)->indexCount(), 36u);
    welded->releaseReference();
    mesh->releaseReference();
}

// The quadratic scan exactly as described: the first earlier match decides.
template <class T>
void referenceWeld(const std::vector<T>& v, const std::vector<u16>& indices, f32 tolerance, std::vector<T>& outVertices,
                   std::vector<u16>& outIndices)
{
    std::vector<u16> redirect(v.size());
    // Goes through the vertices, not the indices, so a vertex that no index names is kept as well,
    // and the welded buffer must contain it too.
    for (size_t u = 0; u < v.size(); ++u) {
        bool found = false;
        for (size_t w = 0; w < u && !found; ++w) {
            if (v[u].position.equals(v[w].position, tolerance) && v[u].normal.equals(v[w].normal, tolerance) &&
                v[u].texCoords.equals(v[w].texCoords) && v[u].color == v[w].color) {
                // The match may itself have been merged, so its target is taken over. With
                // tolerance 1 and positions 0, 0.8 and 1.6, the second joins the first; the third
                // is too far from the first but matches the second, and so ends at the first as
                // well. Comparing with kept vertices only would give another result.
                redirect[u] = redirect[w];
                found = true;
            }
        }
        if (!found) {
            redirect[u] = static_cast<u16>(outVertices.size());
            outVertices.push_back(v[u]);
        }
    }
    for (u16 i : indices)
        outIndices.push_back(redirect[i]);
}

// Welds one buffer of these vertices and indices and compares the result
// with the scan: the same vertices byte for byte and the same indices.
// Gives the welded vertex count.
u32 expectWeldAsTheScan(IMeshManipulator* manipulator, const std::vector<S3DVertex>& vertices,
                        const std::vector<u16>& indices, f32 tolerance)
{
    auto* b = new SMeshBuffer();
    for (const S3DVertex& v : vertices)
        b->Vertices.append(v);
    for (u16 i : indices)
        b->Indices.append(i);
    SMesh* mesh = meshOf({b});
    SMesh* welded = manipulator->createWeldedMesh(mesh, tolerance);
    std::vector<S3DVertex> expectedVertices;
    std::vector<u16> expectedIndices;
    referenceWeld(vertices, indices, tolerance, expectedVertices, expectedIndices);
    auto* w = static_cast<SMeshBuffer*>(welded->meshBuffer(0));
    const u32 count = w->vertexCount();
    EXPECT_EQ(count, expectedVertices.size()) << tolerance;
    // Guards the byte comparison, which would read past the shorter array if the counts differed.
    // Bytes are compared because == would take -0 for 0 and call a copied NaN different.
    if (count == expectedVertices.size()) {
        EXPECT_EQ(std::memcmp(w->Vertices.constPointer(), expectedVertices.data(), sizeof(S3DVertex) * count), 0)
            << tolerance;
    }
    EXPECT_EQ(indicesOf(w), expectedIndices) << tolerance;
    welded->releaseReference();
    mesh->releaseReference();
    return count;
}

TEST_F(MeshManipulatorTest, WeldingMatchesTheQuadraticScan)
{
    // A fixed seed repeats the same random sequence, so a failure can be run again.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> lattice(0, 6);
    std::uniform_real_distribution<f32> jitter(-1.0f, 1.0f);
    for (f32 tolerance : {0.0f, 1e-6f, 0.01f, 0.05f, 0.3f, 1.0f, 100.0f, INFINITY}) {
        // Points near a coarse lattice, jittered around the tolerance, so
        // chains of matches that are not transitive occur.
        std::vector<S3DVertex> vertices;
        for (int i = 0; i < 1500; ++i) {
            const f32 step = 0.2f;
            // There are 7 * 7 * 7 = 343 lattice points for 1500 vertices, so many share one. Every
            // third vertex stays exactly on its point; the others move by up to 1.5 tolerances per
            // axis, which puts neighbours on both sides of the limit.
            core::vector3df p(lattice(random) * step, lattice(random) * step, lattice(random) * step);
            if (i % 3)
                p += core::vector3df(jitter(random), jitter(random), jitter(random)) *
                     (std::isfinite(tolerance) ? tolerance * 1.5f : 1.0f);
            const core::vector3df n(0, i % 7 == 0 ? 1.0f : 0.0f, 1);
            vertices.push_back(S3DVertex(p, n, SColor(i % 11 == 0 ? 0xFF000000 : 0xFFFFFFFF), core::vector2df(0, 0)));
        }
        // A few infinite and NaN positions.
        vertices[10].position.X = INFINITY;
        vertices[20].position.X = INFINITY;
        vertices[30].position.Y = NAN;
        vertices[40].position.Y = NAN;
        std::vector<u16> indices;
        for (int i = 0; i < 3000; ++i)
            indices.push_back(static_cast<u16>(random() % vertices.size()));

        // Something has to merge in each run; a weld that merged nothing would test only the
        // trivial path.
        EXPECT_LT(expectWeldAsTheScan(manipulator, vertices, indices, tolerance), 1500u) << tolerance;
    }
}

// At tolerance 0 a vertex on a cell wall looks in its own cell only: the
// matches there are the ones the scan finds, for coordinates on the walls,
// signed zeros, texture coordinates equal within the default tolerance, and
// byte copies mixed in.
TEST_F(MeshManipulatorTest, WeldingAtToleranceZeroMatchesTheQuadraticScanOnCellWalls)
{
    std::mt19937 random(777);
    // 0.0 and -0.0 are equal but differ in their bytes, so a search keyed on raw bytes alone would
    // miss that match. 1e-7 and -1e-7 lie close to zero on either side, yet match neither it nor
    // each other at tolerance 0.
    const f32 walls[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.001f, 0.002f, -0.001f, 2.0f, 1e-7f, -1e-7f};
    // The third value is within the default tolerance of 0.5 and has to match it although its
    // bytes differ; the last is 2e-6 away and must not.
    const f32 coords[] = {0.0f, 0.5f, 0.5f + 1e-7f, 0.5f - 2e-6f};
    std::vector<S3DVertex> vertices;
    for (int i = 0; i < 1200; ++i) {
        // The first vertex has nothing before it to copy, and the modulo below would divide by
        // zero. After that about one vertex in four is a copy.
        if (i > 0 && random() % 4 == 0) {
            vertices.push_back(vertices[random() % vertices.size()]);  // a byte copy
            continue;
        }
        const core::vector3df p(walls[random() % 10], walls[random() % 10], walls[random() % 10]);
        const core::vector3df n(0, random() % 2 ? 0.0f : -0.0f, 1);
        vertices.push_back(
            S3DVertex(p, n, SColor(0xFFFFFFFF), core::vector2df(coords[random() % 4], coords[random() % 4])));
    }
    // Set after the list is complete, so no copy of this vertex carries the NaN.
    vertices[50].position.Z = NAN;
    std::vector<u16> indices;
    for (int i = 0; i < 2400; ++i)
        indices.push_back(static_cast<u16>(random() % vertices.size()));

    expectWeldAsTheScan(manipulator, vertices, indices, 0.0f);
}

// Vertices with a NaN match nothing, their byte copies included; signed
// zeros and infinite coordinates match as the scan says.
TEST_F(MeshManipulatorTest, WeldingLeavesNaNVerticesAndTheirByteCopiesApart)
{
    const S3DVertex plain(1, 2, 3, 0, 1, 0, SColor(0xFFFFFFFF), 0.5f, 0.5f);
    // Six variants of one vertex. Kinds 3 and 4 differ only in the sign of a zero and belong
    // together; kinds 0, 1 and 5 carry a NaN in position, normal and texture coordinates.
    std::vector<S3DVertex> kinds(6, plain);
    kinds[0].position.Y = NAN;
    kinds[1].normal.Z = NAN;
    kinds[2].position.X = INFINITY;
    kinds[3].position.Z = -0.0f;
    kinds[4].position.Z = 0.0f;
    kinds[5].texCoords.X = NAN;
    std::vector<S3DVertex> vertices;
    // Each round starts one kind later, 0 to 5, then 1 to 5 and 0, so the three copies of a kind
    // meet different neighbours.
    for (int round = 0; round < 3; ++round)
        for (size_t k = 0; k < kinds.size(); ++k)
            vertices.push_back(kinds[(k + round) % kinds.size()]);
    std::vector<u16> indices;
    for (u16 i = 0; i < vertices.size(); ++i)
        indices.push_back(i);

    // The three NaN kinds occur three times each, so nine vertices have to stay separate. A
    // shortcut that merges equal bytes without comparing would wrongly join them.
    for (f32 tolerance : {0.0f, 1e-6f, 0.5f}) {
        expectWeldAsTheScan(manipulator, vertices, indices, tolerance);
    }
}

// Texture coordinates match within the default tolerance, so matches chain
// without being transitive: b matches a, c matches b but not a, and c must
// still find b. Byte copies of each link are mixed in.
TEST_F(MeshManipulatorTest, WeldingFollowsChainsOfNearTextureCoordinates)
{
    std::mt19937 random(4242);
    // The steps are 8e-7, below the default tolerance of about 1e-6, while two steps make 1.6e-6
    // and exceed it. Only direct neighbours in the chain match.
    const f32 chain[] = {0.5f, 0.5f + 8e-7f, 0.5f + 1.6e-6f, 0.5f + 2.4e-6f, 0.5f + 3.2e-6f};
    const f32 positions[] = {0.0f, -0.0f, 1.0f};
    std::vector<S3DVertex> vertices;
    for (int i = 0; i < 600; ++i) {
        if (i > 0 && random() % 3 == 0) {
            vertices.push_back(vertices[random() % vertices.size()]);
            continue;
        }
        const core::vector3df p(positions[random() % 3], 1.0f, positions[random() % 3]);
        vertices.push_back(S3DVertex(p, core::vector3df(0, 1, 0), SColor(0xFFFFFFFF),
                                     core::vector2df(chain[random() % 5], chain[random() % 5])));
    }
    std::vector<u16> indices;
    for (int i = 0; i < 1200; ++i)
        indices.push_back(static_cast<u16>(random() % vertices.size()));

    // Changes the tolerance for positions and normals only; the chain of texture coordinates keeps
    // its own limit in both runs.
    for (f32 tolerance : {0.0f, 1e-6f}) {
        expectWeldAsTheScan(manipulator, vertices, indices, tolerance);
    }
}

TEST_F(MeshManipulatorTest, WeldingLogsAnUnknownKindAndWeldsTheRest)
{
    // The logger is not passed to the manipulator, yet its messages arrive here, so it has to
    // exist before the weld.
    RecordingLogger log;
    // The unknown buffer comes first, so giving up at it would lose the good one. Buffer 0 of the
    // result is source buffer 1, its two equal vertices merged into one.
    SMesh* mesh = meshOf({new SUnknownKindBuffer(), bufferOf<S3DVertex>({vertexAt<S3DVertex>(0, 0, 0),
                                                                         vertexAt<S3DVertex>(0, 0, 0)},
                                                                        {0, 1, 1})});
    mesh->BoundingBox = core::aabbox3df(1, 1, 1, 2, 2, 2);
    SMesh* welded = manipulator->createWeldedMesh(mesh, 0.1f);
    // Has to stop the test on failure: the next lines read the first entry, which would not exist.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Cannot create welded mesh, vertex type unsupported");
    EXPECT_EQ(log.levels[0], ELL_ERROR);
    ASSERT_EQ(welded->meshBufferCount(), 1u);
    EXPECT_EQ(welded->meshBuffer(0)->vertexCount(), 1u);
    EXPECT_EQ(welded->BoundingBox, mesh->BoundingBox);
    welded->releaseReference();
    mesh->releaseReference();
}

} // namespace
} // namespace ulx::scene
