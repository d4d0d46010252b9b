/*
 * Checks the mesh buffers and the plain and animated meshes that hold them. Typed tests run the
 * same checks for three vertex kinds, mostly through the IMeshBuffer interface, while later tests
 * cover appending, removal, change ids and mapping hints. The mesh tests then follow reference
 * counts, since a buffer may sit in several meshes, or several times in one, and each place holds
 * its own reference. Two rules recur: editing the arrays does not advance the change ids, which
 * takes a setDirty call, and boxes are recalculated only on request.
 */
#include "scene/CMeshBuffer.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"

#include "MeshTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace ulx::scene {
namespace {

using test::bufferOf;
using test::indicesOf;
using test::meshOf;
using test::vertexAt;
using video::S3DVertex;
using video::S3DVertex2TCoords;
using video::S3DVertexTangents;

// Newly made buffers and meshes start with this box, whereas recalculating with nothing inside
// gives the zero box below.
const core::aabbox3df unitBox(-1, -1, -1, 1, 1, 1);
const core::aabbox3df zeroBox(0, 0, 0, 0, 0, 0);

// An empty fixture that only carries the type parameter; each TYPED_TEST on it is run once per
// listed vertex kind.
template <class T>
class MeshBufferKinds : public ::testing::Test
{
};
using VertexKinds = ::testing::Types<S3DVertex, S3DVertex2TCoords, S3DVertexTangents>;
TYPED_TEST_SUITE(MeshBufferKinds, VertexKinds);

TYPED_TEST(MeshBufferKinds, StartsEmptyWithUnitBoxAndFirstChangeIds)
{
    CMeshBuffer<TypeParam> b;
    const IMeshBuffer& i = b;
    // The expected type is chosen from the template parameter, so one test body serves all three
    // kinds.
    const video::EVertexType expected = std::is_same_v<TypeParam, S3DVertex>           ? video::EVT_STANDARD
                                        : std::is_same_v<TypeParam, S3DVertex2TCoords> ? video::EVT_2TCOORDS
                                                                                       : video::EVT_TANGENTS;
    EXPECT_EQ(i.vertexType(), expected);
    EXPECT_EQ(i.indexType(), video::EIT_16BIT);
    EXPECT_EQ(i.vertexCount(), 0u);
    EXPECT_EQ(i.indexCount(), 0u);
    EXPECT_EQ(i.boundingBox(), unitBox);
    EXPECT_EQ(i.vertexChangeId(), 1u);
    EXPECT_EQ(i.indexChangeId(), 1u);
    EXPECT_EQ(i.vertexMappingHint(), EHM_NEVER);
    EXPECT_EQ(i.indexMappingHint(), EHM_NEVER);
    EXPECT_TRUE(i.material() == video::SMaterial());
    EXPECT_EQ(i.getReferenceCount(), 1);
}

// The interface's checked access must walk with the kind's own stride.
TYPED_TEST(MeshBufferKinds, CheckedMemberAccessUsesTheKindsStride)
{
    auto* b = bufferOf<TypeParam>({vertexAt<TypeParam>(1, 2, 3, 0.1f, 0.2f), vertexAt<TypeParam>(4, 5, 6, 0.3f, 0.4f),
                                   vertexAt<TypeParam>(7, 8, 9, 0.5f, 0.6f)},
                                  {});
    b->Vertices[2].normal.set(0, 1, 0);
    IMeshBuffer* i = b;
    EXPECT_EQ(i->positionValue(1), core::vector3df(4, 5, 6));
    // Addresses are compared, not only values, so a pointer to a copy or to a neighbouring vertex
    // would fail.
    EXPECT_EQ(i->positionPointer(2), &b->Vertices[2].position);
    EXPECT_EQ(i->normalPointer(2), &b->Vertices[2].normal);
    EXPECT_EQ(i->texCoordsPointer(1), &b->Vertices[1].texCoords);
    EXPECT_EQ(*i->texCoordsPointer(2), core::vector2df(0.5f, 0.6f));
    EXPECT_EQ(&i->position(1), &b->Vertices[1].position);
    EXPECT_EQ(&i->normal(2), &b->Vertices[2].normal);
    EXPECT_EQ(&i->texCoords(0), &b->Vertices[0].texCoords);
    // The cases are one below the range, the first index past three vertices and one far outside.
    // Values then come back as zero and pointers as null.
    for (s32 outside : {-1, 3, 1000}) {
        EXPECT_EQ(i->positionValue(outside), core::vector3df(0, 0, 0)) << outside;
        EXPECT_EQ(i->positionPointer(outside), nullptr) << outside;
        EXPECT_EQ(i->normalPointer(outside), nullptr) << outside;
        EXPECT_EQ(i->texCoordsPointer(outside), nullptr) << outside;
    }
    b->releaseReference();
}

TYPED_TEST(MeshBufferKinds, AppendRebasesIndicesAndWidensTheBoxOnce)
{
    CMeshBuffer<TypeParam> b;
    const TypeParam first[4] = {vertexAt<TypeParam>(0, 0, 0), vertexAt<TypeParam>(1, 0, 0),
                                vertexAt<TypeParam>(0, 1, 0), vertexAt<TypeParam>(1, 1, 0)};
    const u16 firstIndices[3] = {0, 1, 2};
    b.append(first, 4, firstIndices, 3);
    // Not reset first: the initial unit box is widened.
    EXPECT_EQ(b.BoundingBox, unitBox);

    const TypeParam more[3] = {vertexAt<TypeParam>(5, 0, 0), vertexAt<TypeParam>(0, -3, 0),
                               vertexAt<TypeParam>(0, 0, 2)};
    const u16 moreIndices[3] = {0, 1, 2};
    b.append(more, 3, moreIndices, 3);
    // The second block's indices count from its own first vertex, so they are raised by the 4
    // vertices already there: 0, 1, 2 become 4, 5, 6.
    EXPECT_EQ(indicesOf(&b), (std::vector<u16>{0, 1, 2, 4, 5, 6}));
    EXPECT_EQ(b.vertexCount(), 7u);
    EXPECT_EQ(b.Vertices.getCapacity(), 7u);  // exact, no growth
    EXPECT_EQ(b.Indices.getCapacity(), 6u);
    // The unit box is widened by the points at X = 5, Y = -3 and Z = 2; the other sides stay at
    // the unit box.
    EXPECT_EQ(b.BoundingBox, core::aabbox3df(-1, -3, -1, 5, 1, 2));
    EXPECT_EQ(b.vertexChangeId(), 1u);

    // Null blocks or zero counts append nothing of that array.
    b.append(nullptr, 3, moreIndices, 0);
    b.append(more, 0, nullptr, 3);
    EXPECT_EQ(b.vertexCount(), 7u);
    EXPECT_EQ(b.indexCount(), 6u);

    // Recalculating starts from the vertices alone, so what was left of the unit box goes: the
    // lowest X and Z rise from -1 to 0.
    b.recalculateBoundingBox();
    EXPECT_EQ(b.BoundingBox, core::aabbox3df(0, -3, 0, 5, 1, 2));
    CMeshBuffer<TypeParam> empty;
    empty.recalculateBoundingBox();
    EXPECT_EQ(empty.BoundingBox, zeroBox);
}

TEST(MeshBufferTest, AppendingFromItselfIsSafe)
{
    auto* b = bufferOf<S3DVertex>({vertexAt<S3DVertex>(0, 0, 0), vertexAt<S3DVertex>(1, 0, 0),
                                   vertexAt<S3DVertex>(2, 0, 0)},
                                  {0, 1, 2});
    // The buffer's own vertex block: nothing at all, not even the indices.
    b->append(b->Vertices.constPointer(), 3, b->Indices.constPointer(), 3);
    EXPECT_EQ(b->vertexCount(), 3u);
    EXPECT_EQ(b->indexCount(), 3u);

    // Ranges inside its own arrays survive the reallocation of those arrays.
    b->append(b->Vertices.constPointer() + 1, 2, b->Indices.constPointer() + 1, 2);
    ASSERT_EQ(b->vertexCount(), 5u);
    EXPECT_EQ(b->Vertices[3].position, core::vector3df(1, 0, 0));
    EXPECT_EQ(b->Vertices[4].position, core::vector3df(2, 0, 0));
    // The appended indices 1 and 2 are raised by the 3 vertices present before the call. Reading
    // them after the arrays had moved could have given anything.
    EXPECT_EQ(indicesOf(b), (std::vector<u16>{0, 1, 2, 4, 5}));
    b->releaseReference();
}

TEST(MeshBufferTest, AppendBufferTakesOnlyTheSameKind)
{
    auto* b = bufferOf<S3DVertex>({vertexAt<S3DVertex>(0, 0, 0), vertexAt<S3DVertex>(1, 0, 0)}, {0, 1, 1});
    auto* other = bufferOf<S3DVertex>({vertexAt<S3DVertex>(0, 0, 0), vertexAt<S3DVertex>(0, 1, 0),
                                       vertexAt<S3DVertex>(0, 0, 1)},
                                      {0, 1, 2});
    // The other buffer's box counts, not its vertex positions.
    other->BoundingBox = core::aabbox3df(-4, -4, -4, 9, 9, 9);
    auto* foreign = bufferOf<S3DVertex2TCoords>({vertexAt<S3DVertex2TCoords>(5, 5, 5)}, {0, 0, 0});

    // Null, the buffer itself and a buffer of another vertex kind are each ignored without
    // changing either array.
    b->appendBuffer(nullptr);
    b->appendBuffer(b);
    b->appendBuffer(foreign);
    EXPECT_EQ(b->vertexCount(), 2u);
    EXPECT_EQ(b->indexCount(), 3u);

    b->appendBuffer(other);
    EXPECT_EQ(b->vertexCount(), 5u);
    EXPECT_EQ(b->Vertices[3].position, core::vector3df(0, 1, 0));
    EXPECT_EQ(indicesOf(b), (std::vector<u16>{0, 1, 1, 2, 3, 4}));
    // No vertex of either buffer lies near these limits, so the box can only have come from the
    // other buffer's own box.
    EXPECT_EQ(b->BoundingBox, core::aabbox3df(-4, -4, -4, 9, 9, 9));
    for (IMeshBuffer* x : std::initializer_list<IMeshBuffer*>{b, other, foreign})
        x->releaseReference();
}

// Indices above the removed range drop by the number of vertices removed, and so does one that
// pointed into it. Taking out vertices 2 and 3 turns 0, 3, 5 into 0, 1, 3. Ranges that run past
// the end are ignored whole, not shortened: 5 + 2 is more than 6 vertices.
TEST(MeshBufferTest, RemoveVerticesLowersLaterIndices)
{
    struct Case
    {
        u32 firstVertex, vertexCount, firstIndex, indexCount;
        u32 verticesLeft;
        std::vector<u16> indicesLeft;
    };
    const Case cases[] = {
        {2, 2, 0, 0, 4, {0, 1, 3}},      // indices 0, 3, 5 of six vertices
        {0, 0, 1, 1, 6, {0, 5}},         // only the index range
        {2, 2, 0, 1, 4, {1, 3}},         // both
        {5, 2, 0, 0, 6, {0, 3, 5}},      // vertex range past the end: nothing
        {0, 0, 2, 2, 6, {0, 3, 5}},      // index range past the end: nothing
        {0, 0, 0, 0, 6, {0, 3, 5}},
    };
    for (const Case& c : cases) {
        auto* b = new SMeshBuffer();
        for (u32 i = 0; i < 6; ++i)
            b->Vertices.append(vertexAt<S3DVertex>(static_cast<f32>(i), 0, 0));
        for (u16 i : {0, 3, 5})
            b->Indices.append(i);
        IMeshBuffer* i = b;
        i->removeVertices(c.firstVertex, c.vertexCount, c.firstIndex, c.indexCount);
        EXPECT_EQ(b->vertexCount(), c.verticesLeft) << c.firstVertex << "," << c.vertexCount;
        EXPECT_EQ(indicesOf(b), c.indicesLeft) << c.firstVertex << "," << c.vertexCount;
        // In the cases that drop vertices 2 and 3, old vertex 4 must have moved down to place 2.
        if (c.verticesLeft == 4) {
            EXPECT_EQ(b->Vertices[2].position.X, 4.0f);
        }
        EXPECT_EQ(b->vertexChangeId(), 1u);
        b->releaseReference();
    }
}

TEST(MeshBufferTest, MappingHintsAndChangeIdsBySelector)
{
    struct Case
    {
        s32 which;
        s32 vertexHint, indexHint;
        u32 vertexId, indexId;
    };
    // The selector is matched as a value, not as a bit mask: -1 has every bit set and still
    // selects nothing, as does 4.
    const Case cases[] = {
        {EBT_NONE, 0, 0, 1, 1}, {EBT_VERTEX, 2, 0, 2, 1}, {EBT_INDEX, 0, 2, 1, 2},
        {EBT_VERTEX_AND_INDEX, 2, 2, 2, 2}, {4, 0, 0, 1, 1}, {-1, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        // Each case needs a new buffer, because hints and ids would otherwise carry over from the
        // last one.
        SMeshBufferTangents b;
        IMeshBuffer& i = b;
        i.setHardwareMappingHint(EHM_DYNAMIC, c.which);
        i.setDirty(c.which);
        EXPECT_EQ(i.vertexMappingHint(), c.vertexHint) << c.which;
        EXPECT_EQ(i.indexMappingHint(), c.indexHint) << c.which;
        EXPECT_EQ(i.vertexChangeId(), c.vertexId) << c.which;
        EXPECT_EQ(i.indexChangeId(), c.indexId) << c.which;
    }
}

// Change ids only grow and are untouched by edits of the arrays.
TEST(MeshBufferTest, ChangeIdsCountEveryDirtyCall)
{
    SMeshBuffer b;
    for (int k = 0; k < 5; ++k)
        b.setDirty(EBT_VERTEX_AND_INDEX);
    b.setDirty(EBT_INDEX);
    const S3DVertex v = vertexAt<S3DVertex>(0, 0, 0);
    const u16 index = 0;
    b.append(&v, 1, &index, 1);
    b.removeVertices(0, 1, 0, 1);
    // Ids start at 1: five calls for both arrays make 6, and the further index call makes 7 for
    // the indices. The append and the removal add nothing.
    EXPECT_EQ(b.vertexChangeId(), 6u);
    EXPECT_EQ(b.indexChangeId(), 7u);
}

TEST(MeshTest, BuffersAreHeldByOneReferenceEach)
{
    auto* a = new SMeshBuffer();
    auto* b = new SMeshBufferLightMap();
    auto* mesh = new SMesh();
    EXPECT_TRUE(mesh->isPlainMesh());
    EXPECT_EQ(mesh->BoundingBox, unitBox);
    mesh->addMeshBuffer(a);
    mesh->addMeshBuffer(nullptr);
    mesh->addMeshBuffer(b);
    mesh->addMeshBuffer(a);
    EXPECT_EQ(mesh->meshBufferCount(), 3u);
    // The count is the creator's reference plus one for each of the two places in the mesh.
    EXPECT_EQ(a->getReferenceCount(), 3);
    EXPECT_EQ(b->getReferenceCount(), 2);

    // With three buffers the highest valid index is 2, so 3 is the first one outside.
    mesh->removeMeshBuffer(3);  // outside: nothing
    mesh->removeMeshBuffer(1);
    EXPECT_EQ(mesh->meshBufferCount(), 2u);
    EXPECT_EQ(mesh->meshBuffer(1), a);
    EXPECT_EQ(b->getReferenceCount(), 1);

    // Destroying the mesh must give back both references to the buffer it holds twice, leaving
    // only the creator's.
    mesh->releaseReference();
    EXPECT_EQ(a->getReferenceCount(), 1);
    a->releaseReference();
    b->releaseReference();
}

TEST(MeshTest, BufferSearchesRunFromTheLastBuffer)
{
    auto* first = new SMeshBuffer();
    auto* second = new SMeshBuffer();
    auto* lit = new SMeshBuffer();
    auto* tangents = new SMeshBufferTangents();
    lit->Material.Lighting = false;
    tangents->Material.Lighting = false;
    for (int i = 0; i < 10; ++i)
        tangents->Vertices.append(S3DVertexTangents());
    SMesh* mesh = meshOf({first, second, lit, tangents});

    video::SMaterial plain;
    video::SMaterial unlit;
    unlit.Lighting = false;
    video::SMaterial wire;
    wire.Wireframe = true;
    // Two buffers carry the default material; the search starts at the end, so the later one is
    // found.
    EXPECT_EQ(mesh->meshBufferWithMaterial(plain), second);
    EXPECT_EQ(mesh->meshBufferWithMaterial(unlit), tangents);
    EXPECT_EQ(mesh->meshBufferWithMaterial(wire), nullptr);

    // The limit is exclusive: the buffer has 10 vertices, so 11 accepts it and 10 does not.
    EXPECT_EQ(mesh->meshBufferWithMaterialAndType(unlit, video::EVT_TANGENTS, 11), tangents);
    EXPECT_EQ(mesh->meshBufferWithMaterialAndType(unlit, video::EVT_TANGENTS, 10), nullptr);  // below the limit
    // The tangents buffer has the same material but another vertex type, so the search passes over
    // it.
    EXPECT_EQ(mesh->meshBufferWithMaterialAndType(unlit, video::EVT_STANDARD, 1), lit);
    EXPECT_EQ(mesh->meshBufferWithMaterialAndType(plain, video::EVT_2TCOORDS, 100), nullptr);
    mesh->releaseReference();
}

TEST(MeshTest, BoxIsTheUnionOfBufferBoxesAsTheyStand)
{
    auto* a = new SMeshBuffer();
    auto* b = new SMeshBuffer();
    // The boxes are set by hand on buffers without vertices, which shows that the mesh joins the
    // boxes and does not look at the vertices.
    a->BoundingBox = core::aabbox3df(0, 0, 0, 1, 2, 3);
    b->BoundingBox = core::aabbox3df(-5, 1, 1, 0, 1, 7);
    SMesh* mesh = meshOf({a, b});
    EXPECT_EQ(mesh->BoundingBox, core::aabbox3df(-5, 0, 0, 1, 2, 7));
    // Index 0 is removed twice because the second buffer moves down into its place.
    mesh->removeMeshBuffer(0);
    mesh->removeMeshBuffer(0);
    mesh->recalculateBoundingBox();
    EXPECT_EQ(mesh->BoundingBox, zeroBox);
    mesh->releaseReference();
}

TEST(MeshTest, FlagsHintsAndDirtyReachEveryBuffer)
{
    auto* a = new SMeshBuffer();
    auto* b = new SMeshBufferTangents();
    SMesh* mesh = meshOf({a, b});

    mesh->setMaterialFlag(video::EMF_TEXTURE_WRAP, true);
    // Switching the wrap flag on sets every layer to clamping, in each buffer whatever its vertex
    // kind.
    for (IMeshBuffer* x : mesh->MeshBuffers)
        for (const video::SMaterialLayer& layer : x->material().Layers)
            EXPECT_EQ(layer.TextureWrap, video::ETW_CLAMP);
    const video::SMaterial before = a->Material;
    // A flag value of 14 must leave the whole material as it was.
    mesh->setMaterialFlag(static_cast<video::EMaterialFlag>(14), true);
    EXPECT_TRUE(a->Material == before);
    mesh->setMaterialFlag(video::EMF_LIGHTING, false);
    EXPECT_FALSE(a->Material.Lighting);
    EXPECT_FALSE(b->Material.Lighting);

    // The hint goes to the indices and the dirty mark to the vertices, so a call that reached the
    // wrong array would show.
    mesh->setHardwareMappingHint(EHM_STATIC, EBT_INDEX);
    mesh->setDirty(EBT_VERTEX);
    for (IMeshBuffer* x : mesh->MeshBuffers) {
        EXPECT_EQ(x->vertexMappingHint(), EHM_NEVER);
        EXPECT_EQ(x->indexMappingHint(), EHM_STATIC);
        EXPECT_EQ(x->vertexChangeId(), 2u);
        EXPECT_EQ(x->indexChangeId(), 1u);
    }
    mesh->releaseReference();
}

TEST(AnimatedMeshTest, WithoutFramesAnswersNothingAndHasTheZeroBox)
{
    auto* animated = new SAnimatedMesh();
    IAnimatedMesh* i = animated;
    EXPECT_EQ(i->frameCount(), 0u);
    EXPECT_EQ(i->meshBufferCount(), 0u);
    EXPECT_EQ(i->meshForFrame(0), nullptr);
    EXPECT_EQ(i->meshBuffer(0), nullptr);
    EXPECT_EQ(i->meshBufferWithMaterial(video::SMaterial()), nullptr);
    // Unlike a plain mesh, which starts with the unit box, an animated mesh without frames has the
    // zero box.
    EXPECT_EQ(i->boundingBox(), zeroBox);
    EXPECT_EQ(i->meshType(), EAMT_UNKNOWN);
    EXPECT_FALSE(i->isPlainMesh());
    i->setMaterialFlag(video::EMF_LIGHTING, false);  // no frames: nothing to do
    animated->releaseReference();
}

TEST(AnimatedMeshTest, FramesAreReferencedAndBuffersComeFromTheFirst)
{
    auto* frame0 = new SMesh();
    auto* frame1 = new SMesh();
    auto* buffer = new SMeshBuffer();
    frame0->addMeshBuffer(buffer);
    frame1->addMeshBuffer(buffer);
    // Both frames hold the buffer now, so the test gives up its own reference and need not release
    // it again.
    buffer->releaseReference();
    frame0->BoundingBox = core::aabbox3df(0, 0, 0, 1, 1, 1);
    frame1->BoundingBox = core::aabbox3df(-2, 0, 0, 0, 3, 0);

    auto* animated = new SAnimatedMesh(frame0, EAMT_SKINNED);
    // The animated mesh adds its own reference to the frame, so the test must still release the
    // one it created.
    EXPECT_EQ(frame0->getReferenceCount(), 2);
    EXPECT_EQ(animated->BoundingBox, frame0->BoundingBox);
    animated->addMesh(frame1);
    animated->addMesh(nullptr);
    animated->recalculateBoundingBox();
    // The union takes the lowest corner from (-2, 0, 0) and the highest from (1, 3, 1); the null
    // frame added above contributes nothing.
    EXPECT_EQ(animated->BoundingBox, core::aabbox3df(-2, 0, 0, 1, 3, 1));
    EXPECT_EQ(animated->frameCount(), 2u);
    EXPECT_EQ(animated->meshType(), EAMT_SKINNED);
    EXPECT_EQ(animated->meshForFrame(1, 255, -1, -1), frame1);
    // Frame numbers outside the range give null and are not clamped to the last frame or wrapped.
    EXPECT_EQ(animated->meshForFrame(2, 255, -1, -1), nullptr);
    EXPECT_EQ(animated->meshForFrame(-1, 255, -1, -1), nullptr);
    EXPECT_EQ(animated->meshBufferCount(), 1u);
    EXPECT_EQ(animated->meshBuffer(0), buffer);
    EXPECT_EQ(animated->meshBufferWithMaterial(video::SMaterial()), buffer);

    animated->setDirty(EBT_VERTEX);  // once per frame mesh, both hold the buffer
    // The id starts at 1 and goes up once through each of the two frames. Code that watches these
    // ids must look for a change, not for a step of one.
    EXPECT_EQ(buffer->vertexChangeId(), 3u);

    frame1->releaseReference();
    frame0->releaseReference();
    // After the test's release only the animated mesh's reference remains, and the last line gives
    // that up too.
    EXPECT_EQ(frame0->getReferenceCount(), 1);
    animated->releaseReference();
}

} // namespace
} // namespace ulx::scene
