/*
 * Checks index and vertex lists that can change their element format while filled, and the mesh
 * buffer that holds one of each. Vertices are generated from a number and compared field by field,
 * so a record read with the wrong stride or from the wrong slot shows up. The lists are tested
 * alone first, for conversion and for when storage is reallocated. The mesh buffer tests then
 * follow how it forwards queries, directs change marks and mapping hints to the chosen list, and
 * shares lists by reference count.
 */
#include "scene/CDynamicMeshBuffer.h"

#include "scene/CIndexBuffer.h"
#include "scene/CVertexBuffer.h"

#include <gtest/gtest.h>

namespace ulx::scene {
namespace {

using video::S3DVertex;
using video::S3DVertex2TCoords;
using video::S3DVertexTangents;

// Builds a vertex recognisable by its number: 3 gives position (3, 4, 5), colour 0xff000003 and
// texture coordinates (1.5, 0.75). The halves and quarters are exact in binary, so results can be
// compared for equality.
S3DVertex frontOf(const u32 i)
{
    const f32 f = static_cast<f32>(i);
    return S3DVertex(core::vector3df(f, f + 1, f + 2), core::vector3df(0, 1, 0), video::SColor(0xff000000u | i),
                     core::vector2df(f * 0.5f, f * 0.25f));
}

// Takes the base vertex by reference, so the larger kinds can be passed too. Only the fields
// shared by all kinds are compared; callers check the extra ones themselves.
void expectFront(const S3DVertex& got, const u32 i)
{
    const S3DVertex want = frontOf(i);
    EXPECT_EQ(got.position, want.position) << i;
    EXPECT_EQ(got.normal, want.normal) << i;
    EXPECT_EQ(got.color, want.color) << i;
    EXPECT_EQ(got.texCoords, want.texCoords) << i;
}

TEST(IndexBuffer, SwitchingWidthCarriesValuesAndKeepsLow16Bits)
{
    CIndexBuffer b(video::EIT_32BIT);
    b.append(70000);
    b.append(12);
    b.setMappingHint(2);
    b.markChanged();
    b.setIndexType(video::EIT_16BIT);
    ASSERT_EQ(b.indexType(), video::EIT_16BIT);
    EXPECT_EQ(b.stride(), 2u);
    ASSERT_EQ(b.size(), 2u);
    // 70000 does not fit in 16 bits and wraps to 70000 - 65536 = 4464.
    EXPECT_EQ(b.at(0), 4464u);
    // Reads the raw storage as 16-bit values, which shows that the elements were really repacked
    // and not just reported as narrower.
    EXPECT_EQ(static_cast<const u16*>(b.data())[1], 12);
    // The buffer's own fields stay.
    EXPECT_EQ(b.mappingHint(), 2);
    // The id starts at 1 and the single markChanged call made it 2, so neither appending nor
    // switching the width counts as a change.
    EXPECT_EQ(b.changeId(), 2u);

    // Widening again cannot restore the lost high bits, so the first value stays 4464, but new
    // values above 65535 fit once more.
    b.setIndexType(video::EIT_32BIT);
    b.setAt(1, 100000);
    EXPECT_EQ(b.stride(), 4u);
    EXPECT_EQ(b.at(0), 4464u);
    EXPECT_EQ(b.last(), 100000u);
}

TEST(IndexBuffer, SetCountWithinCapacityChangesOnlyTheCount)
{
    CIndexBuffer b(video::EIT_16BIT);
    b.reserve(10);
    for (u32 i = 0; i < 6; ++i)
        b.append(i + 1);
    // The block's address is kept to detect a reallocation: pointers handed out earlier stay valid
    // as long as the count remains within the capacity.
    const void* block = b.data();
    b.setCount(2);
    EXPECT_EQ(b.size(), 2u);
    EXPECT_EQ(b.capacity(), 10u);
    EXPECT_EQ(b.data(), block);
    // Growing back within the capacity exposes the old elements again, so shrinking must neither
    // clear nor free them.
    b.setCount(6);
    EXPECT_EQ(b.data(), block);
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(b.at(i), i + 1);
    // Past the capacity the storage becomes exactly that large.
    b.setCount(25);
    EXPECT_EQ(b.capacity(), 25u);
    EXPECT_EQ(b.size(), 25u);
    EXPECT_EQ(b.at(5), 6u);
    // Reserving below the count clamps it.
    b.reserve(3);
    EXPECT_EQ(b.size(), 3u);
    EXPECT_EQ(b.capacity(), 3u);
}

TEST(VertexBuffer, SetCountWithinCapacityChangesOnlyTheCount)
{
    CVertexBuffer b(video::EVT_2TCOORDS);
    b.setCount(8);
    EXPECT_EQ(b.capacity(), 8u);
    // Marks the last slot, which drops out of the count at 3 and must still hold its value when
    // the count returns to 8.
    b.at(7).position.X = 5;
    const void* block = b.data();
    b.setCount(3);
    b.setCount(8);
    EXPECT_EQ(b.data(), block);
    EXPECT_EQ(b.at(7).position.X, 5);
    // The standard record takes 36 bytes: 12 for position, 12 for normal, 4 for colour and 8 for
    // texture coordinates. The second coordinate pair adds 8.
    EXPECT_EQ(b.stride(), 44u);
}

// The old list is filled to its exact capacity, so a record read past the
// old kind's size leaves the block.
TEST(VertexBuffer, SwitchingKindKeepsTheSharedFieldsAndZeroesTheRest)
{
    CVertexBuffer b(video::EVT_STANDARD);
    b.reserve(5);
    for (u32 i = 0; i < 5; ++i)
        b.append(frontOf(i));
    ASSERT_EQ(b.capacity(), 5u);
    b.setVertexType(video::EVT_TANGENTS);
    ASSERT_EQ(b.vertexType(), video::EVT_TANGENTS);
    // The 36 shared bytes plus two vectors of 12 bytes each.
    EXPECT_EQ(b.stride(), 60u);
    ASSERT_EQ(b.size(), 5u);
    for (u32 i = 0; i < 5; ++i) {
        const auto& v = static_cast<const S3DVertexTangents*>(b.data())[i];
        expectFront(v, i);
        EXPECT_EQ(v.tangent, core::vector3df(0, 0, 0));
        EXPECT_EQ(v.binormal, core::vector3df(0, 0, 0));
    }

    // Tangents to two coordinates: the second pair is zero, not tangent bytes.
    static_cast<S3DVertexTangents&>(b.at(0)).tangent.set(7, 7, 7);
    b.setVertexType(video::EVT_2TCOORDS);
    ASSERT_EQ(b.size(), 5u);
    for (u32 i = 0; i < 5; ++i) {
        const auto& v = static_cast<const S3DVertex2TCoords*>(b.data())[i];
        expectFront(v, i);
        EXPECT_EQ(v.texCoords2, core::vector2df(0, 0));
    }
    b.setVertexType(video::EVT_STANDARD);
    expectFront(b.last(), 4);
}

TEST(DynamicMeshBuffer, UnknownKindsLeaveWorkingLists)
{
    // Neither number names a kind, so construction falls back to standard vertices and 16-bit
    // indices.
    CDynamicMeshBuffer b(static_cast<video::EVertexType>(7), static_cast<video::EIndexType>(-3));
    EXPECT_EQ(b.vertexType(), video::EVT_STANDARD);
    EXPECT_EQ(b.indexType(), video::EIT_16BIT);
    b.vertexBuffer().append(frontOf(1));
    b.indexBuffer().append(0);
    // Asking a filled list for an unknown kind must leave its type, count and contents as they
    // were.
    b.vertexBuffer().setVertexType(static_cast<video::EVertexType>(3));
    b.indexBuffer().setIndexType(static_cast<video::EIndexType>(2));
    EXPECT_EQ(b.vertexType(), video::EVT_STANDARD);
    EXPECT_EQ(b.indexType(), video::EIT_16BIT);
    EXPECT_EQ(b.vertexCount(), 1u);
    EXPECT_EQ(b.indexCount(), 1u);
    expectFront(b.vertexBuffer().at(0), 1);

    CVertexBuffer plainVertices;
    CIndexBuffer plainIndices;
    EXPECT_EQ(plainVertices.vertexType(), video::EVT_STANDARD);
    EXPECT_EQ(plainIndices.indexType(), video::EIT_16BIT);
}

TEST(DynamicMeshBuffer, ForwardsToItsBuffers)
{
    CDynamicMeshBuffer b(video::EVT_2TCOORDS, video::EIT_32BIT);
    // Before the first recalculation the box is a placeholder from -1 to 1, not the bounds of any
    // vertices.
    EXPECT_EQ(b.boundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));
    b.vertexBuffer().append(S3DVertex2TCoords(frontOf(3)));
    b.indexBuffer().append(70000);
    EXPECT_EQ(b.vertexType(), video::EVT_2TCOORDS);
    EXPECT_EQ(b.vertices(), b.vertexBuffer().data());
    EXPECT_EQ(b.vertexCount(), 1u);
    EXPECT_EQ(b.indexType(), video::EIT_32BIT);
    EXPECT_EQ(reinterpret_cast<const u32*>(b.indices())[0], 70000u);
    EXPECT_EQ(b.position(0), frontOf(3).position);
    EXPECT_EQ(b.normal(0), frontOf(3).normal);
    EXPECT_EQ(b.texCoords(0), frontOf(3).texCoords);
    EXPECT_EQ(*b.positionPointer(0), frontOf(3).position);

    // One vertex: a box of no size there.
    b.recalculateBoundingBox();
    EXPECT_EQ(b.boundingBox(), core::aabbox3df(3, 4, 5, 3, 4, 5));
    b.vertexBuffer().append(S3DVertex2TCoords(frontOf(0)));
    b.recalculateBoundingBox();
    // The vertices stand at (3, 4, 5) and (0, 1, 2), which become the upper and lower corners.
    EXPECT_EQ(b.boundingBox(), core::aabbox3df(0, 1, 2, 3, 4, 5));
    CDynamicMeshBuffer empty(video::EVT_STANDARD, video::EIT_16BIT);
    empty.recalculateBoundingBox();
    // With no vertices the box collapses to the origin instead of keeping its initial extent.
    EXPECT_EQ(empty.boundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));

    // Geometry is not appended through the mesh buffer interface.
    b.appendBuffer(&empty);
    b.append(b.vertices(), 1, nullptr, 0);
    b.removeVertices(0, 1, 0, 1);
    EXPECT_EQ(b.vertexCount(), 2u);
    EXPECT_EQ(b.indexCount(), 1u);
}

TEST(DynamicMeshBuffer, SelectionsPickTheBuffers)
{
    // One selection and the state expected of each list afterwards. A selected list goes from
    // change id 1 to 2 and from hint 0 to 1, and the other keeps its values. The unknown selection
    // 7 must act like EBT_NONE.
    struct Case
    {
        s32 which;
        u32 vertexId, indexId;
        s32 vertexHint, indexHint;
    };
    const Case cases[] = {
        {EBT_VERTEX, 2, 1, 1, 0},
        {EBT_INDEX, 1, 2, 0, 1},
        {EBT_VERTEX_AND_INDEX, 2, 2, 1, 1},
        {EBT_NONE, 1, 1, 0, 0},
        {7, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // A new buffer for each case keeps the ids and hints of one selection from carrying over
        // into the next.
        CDynamicMeshBuffer b(video::EVT_STANDARD, video::EIT_16BIT);
        ASSERT_EQ(b.vertexChangeId(), 1u);
        ASSERT_EQ(b.indexChangeId(), 1u);
        b.setDirty(c.which);
        b.setHardwareMappingHint(EHM_STATIC, c.which);
        EXPECT_EQ(b.vertexChangeId(), c.vertexId) << c.which;
        EXPECT_EQ(b.indexChangeId(), c.indexId) << c.which;
        EXPECT_EQ(b.vertexMappingHint(), c.vertexHint) << c.which;
        EXPECT_EQ(b.indexMappingHint(), c.indexHint) << c.which;
    }
}

TEST(DynamicMeshBuffer, SharedBuffersAreHeldAndNullIsRefused)
{
    auto* vertices = new CVertexBuffer(video::EVT_TANGENTS);
    // The inner scope ends the mesh buffers' lives before the final counts are read, so those show
    // whether each buffer gave back its references.
    auto* indices = new CIndexBuffer(video::EIT_32BIT);
    {
        CDynamicMeshBuffer a(video::EVT_STANDARD, video::EIT_16BIT);
        CDynamicMeshBuffer b(video::EVT_STANDARD, video::EIT_16BIT);
        a.setVertexBuffer(vertices);
        b.setVertexBuffer(vertices);
        a.setIndexBuffer(indices);
        // Setting the list already held must not add a lasting second reference.
        a.setIndexBuffer(indices);
        a.setVertexBuffer(nullptr);
        a.setIndexBuffer(nullptr);
        EXPECT_EQ(&a.vertexBuffer(), vertices);
        EXPECT_EQ(&a.indexBuffer(), indices);
        EXPECT_EQ(a.vertexType(), video::EVT_TANGENTS);
        EXPECT_EQ(a.indexType(), video::EIT_32BIT);
        // One reference belongs to this test and one to each mesh buffer holding the list: three
        // for the vertices, shared by a and b, and two for the indices, held by a alone.
        EXPECT_EQ(vertices->getReferenceCount(), 3);
        EXPECT_EQ(indices->getReferenceCount(), 2);
    }
    EXPECT_EQ(vertices->getReferenceCount(), 1);
    EXPECT_EQ(indices->getReferenceCount(), 1);
    vertices->releaseReference();
    indices->releaseReference();
}

} // namespace
} // namespace ulx::scene
